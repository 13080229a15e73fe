#pragma once

#include "formats/tiff/TiffRowEngine.h"

#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/formats/ccitt/CCITTDecoder.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// How a directory's CCITT data is coded.
struct TiffCcittCoding {
    std::uint16_t compression = COMPRESSION_CCITTFAX4;
    std::uint32_t t4Options = 0;
    std::uint16_t fillOrder = FILLORDER_MSB2LSB;
};

/// Decodes the rows of CCITT strips or tiles of a directory, one code stream after another, as the stored bits (a
/// set bit black in a min-is-white frame). What it throws names the row of the image.
class TiffCcittRows {
public:
    /// Rows of `width` pixels of a directory of `height` rows. Throws `FormatCodecException*` "Corrupt image file"
    /// when no decoder can be made.
    TiffCcittRows(const TiffCcittCoding& coding, int width, std::int64_t height);
    ~TiffCcittRows();
    TiffCcittRows(const TiffCcittRows&) = delete;
    TiffCcittRows& operator=(const TiffCcittRows&) = delete;

    /// Starts the code stream of `count` bytes at `data`, which stay alive while its rows are decoded; its first
    /// row is row `firstRow` of the image.
    void start(const unsigned char* data, int count, std::int64_t firstRow);
    /// Lets go of the code stream's bytes; rows may be decoded again only after `start`.
    void stop() { stream_.reset(); }
    /// Decodes the next row into `rowBytes()` bytes at `out`. Throws `FormatCodecException*` naming the row when
    /// the code stream ends before it or is damaged in it: a strip of fewer rows than its image declares, or of
    /// runs beyond the width, is damage, and no row of it is made up.
    void decode(unsigned char* out);
    int rowBytes() const { return rowBytes_; }

private:
    [[noreturn]] void damaged(const std::string& what) const;

    std::unique_ptr<CCITTDecoder> decoder_;
    std::unique_ptr<DecodeBlockStream> stream_;
    int rowBytes_;
    std::int64_t height_;
    std::int64_t row_ = 0;
};

/// Decodes CCITT strip or tile `index` of the handle's directory whole into `bytes` bytes at `into`, which hold
/// whole rows. `raw` holds the stored bytes. Throws `FormatCodecException*` for data that cannot be decoded.
void decodeTiffCcittStrile(TIFF* tiff, bool tiled, std::uint32_t index, unsigned char* into, tmsize_t bytes,
                           std::vector<unsigned char>& raw);

/// Rows of a CCITT-compressed bitonal frame, decoded one at a time from the compressed strip, which is all that is
/// held. Strips are independent code streams.
class TiffRowIterator1BitCCITT final : public Ovin::RowIteratorInterface {
public:
    /// Reads strip 0. Throws `FormatCodecException*` "Corrupt image file" when it cannot be read.
    TiffRowIterator1BitCCITT(const TiffFrameContext& context, int rows, int columns);
    ~TiffRowIterator1BitCCITT() override;

    int rowBytes() const override { return rowBytes_; }
    /// Throws `FormatCodecException*` for a strip that cannot be read or decoded, naming the row.
    void getRow(Ovin::DataBuffer* row) override;
    bool incrementRowPointer() override;
    int numRows() const override { return rows_; }
    int numColumns() const override { return columns_; }
    void beginReadingRows() override {}
    void doneReadingRows() override {}

private:
    /// Reads the next strip and starts the decoder on it; false when no strip is left.
    bool getNextStrip();

    TiffFrameContext context_;
    int rows_;
    int columns_;
    int rowBytes_;
    int rowsPerStrip_;
    int rowWithinStrip_ = 0;
    std::uint32_t nextStrip_ = 0;
    bool sparseStrip_ = false;
    std::vector<unsigned char> raw_;
    TiffCcittRows decoder_;
};
