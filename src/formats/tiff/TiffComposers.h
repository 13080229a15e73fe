#pragma once

// Gathering a frame's rows into the strips and tiles libtiff writes, and converting rows in place to the
// directory's pixel layout on their way there.

#include <tiffio.h>

#include <cstdint>
#include <vector>

/// Converts a row to the layout written, in place or into another buffer.
class TiffPrepareRow {
public:
    explicit TiffPrepareRow(int width) : width_(width) {}
    virtual ~TiffPrepareRow() = default;
    /// `to` is `from`, or does not overlap it.
    virtual void prepareRow(const unsigned char* from, unsigned char* to) const = 0;
    void prepareRow(unsigned char* row) const { prepareRow(row, row); }

protected:
    int width_;
};

/// Four-byte pixels to their first three bytes.
class TiffCompress32to24 final : public TiffPrepareRow {
public:
    using TiffPrepareRow::prepareRow;
    using TiffPrepareRow::TiffPrepareRow;
    void prepareRow(const unsigned char* from, unsigned char* to) const override;
};

/// Byte pixels to two four-bit pixels a byte, the first in the high nibble.
class TiffCompress8to4 final : public TiffPrepareRow {
public:
    using TiffPrepareRow::prepareRow;
    using TiffPrepareRow::TiffPrepareRow;
    void prepareRow(const unsigned char* from, unsigned char* to) const override;
};

/// Exchanges the first and third byte of each four-byte pixel.
class TiffRgbatoBgra final : public TiffPrepareRow {
public:
    using TiffPrepareRow::prepareRow;
    using TiffPrepareRow::TiffPrepareRow;
    void prepareRow(const unsigned char* from, unsigned char* to) const override;
};

/// Gathers rows into strips of the directory's RowsPerStrip. Every write's failure is kept: once one failed,
/// later rows are dropped and `finish` answers false.
class TiffStripComposer {
public:
    TiffStripComposer(TIFF* tiff, std::int64_t rowBytes);
    /// False when the strip that this row completed could not be written.
    bool appendRow(const unsigned char* row);
    /// Where the next row goes, `rowBytes` long, for the caller to fill and then commit.
    unsigned char* nextRow() { return buffer_.data() + std::size_t(rows_) * std::size_t(rowBytes_); }
    /// Takes the row filled at `nextRow`; false as `appendRow`.
    bool commitRow();
    /// Writes the last, partial strip; false when any write failed.
    bool finish();
    bool failed() const { return failed_; }

private:
    TIFF* tiff_;
    std::int64_t rowBytes_;
    std::uint32_t rowsPerStrip_ = 1;
    std::uint32_t strip_ = 0;
    std::uint32_t rows_ = 0;
    std::vector<unsigned char> buffer_;
    bool failed_ = false;
};

/// Gathers rows into rows of tiles of the directory's TileWidth and TileLength; bytes right of the image and rows
/// below it are zero.
class TiffTileComposer {
public:
    TiffTileComposer(TIFF* tiff, std::int64_t rowBytes, std::int64_t tileRowBytes);
    bool appendRow(const unsigned char* row);
    /// Writes a partly filled last row of tiles; false when any write failed.
    bool finish();
    bool failed() const { return failed_; }

private:
    bool writeTileRow();

    TIFF* tiff_;
    std::int64_t rowBytes_;
    std::int64_t tileRowBytes_;
    std::uint32_t tileLength_ = 0;
    std::uint32_t tilesAcross_ = 0;
    std::uint32_t rowInTile_ = 0;
    std::uint32_t tileRow_ = 0;
    std::int64_t tileBytes_ = 0;
    std::vector<unsigned char> buffer_;
    bool failed_ = false;
};
