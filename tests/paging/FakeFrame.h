/*
 * Stands in for an image file in the pager tests, with a frame of computed pixels, an iterator
 * over its rows, a paged file around the frame and a builder of expected tiles. Row reads, tile
 * reads and expected tiles share one pixel formula, so misplaced data shows up in a comparison. A
 * reader takes an iterator from the frame, narrows its region, calls beginReadingRows, and then
 * alternates getRow and incrementRowPointer. Iterators and files refer to the frame without owning
 * it, so it must outlive them.
 */
#pragma once

#include "paging/PagedFile.h"

#include <ovin/codec/DirectTileReadInterface.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/DataModel.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace Testing {

/// An 8-bit frame whose pixel at (x, y) is a known function of both, read by regions or by square tiles. It counts
/// the passes over its rows and the iterators alive.
class FakeFrame final : public Ovin::ReadImageFileFrameInterface, public Ovin::DirectTileReadInterface {
public:
    // With the default tileEdge of 0 the frame offers no real tile size and serves rows only.
    FakeFrame(int width, int height, int tileEdge = 0) : width_(width), height_(height), tileEdge_(tileEdge) {}

    // Values run from 1 to 251 and never reach 0, so a pixel differs from the zero fill outside
    // the image. At (100, 50) the sum is 1350, the remainder 95 and the pixel 96.
    static unsigned char pixel(int x, int y) { return static_cast<unsigned char>((x * 7 + y * 13) % 251 + 1); }

    std::atomic<int> passes = 0;
    std::atomic<int> iteratorsAlive = 0;
    // The default matches no row, since rows count from 0.
    std::atomic<int> failAtRow = -1; ///< a row whose reading throws
    // Pairs of tile row and tile column in the order asked for. Unlike the counters this is not
    // atomic, so tiles must not be read from several threads at once.
    std::vector<std::pair<unsigned, unsigned>> tilesRead;
    std::atomic<bool> tilesFail = false;

    bool isSupportedAccessMethod(AccessMethod method) const override { return method != kAccessReducedRegion; }
    int index() const override { return 0; }
    void dimensions(int& rows, int& columns) const override
    {
        rows = height_;
        columns = width_;
    }
    Ovin::DataModelAttributes::DataModelType dataModel() const override
    {
        return Ovin::DataModelAttributes::kModelGray;
    }
    Ovin::DataModelAttributes::BitsPerPixel bitsPerPixel() const override { return Ovin::DataModelAttributes::kBits8; }
    int bitsUsedPerPixel() const override { return 8; }
    Ovin::DataModelAttributes::DataType dataType() const override { return Ovin::DataModelAttributes::kDataUnsigned; }
    Ovin::DataModelAttributes::BitFields bitFields() const override { return Ovin::DataModelAttributes::kFieldsNone; }
    Ovin::Orientation dataOrientation() override { return Ovin::kOrientationNormal; }
    int numPaletteEntries() override { return 0; }
    void getPaletteEntries(int, unsigned char*) override {}
    // Defined further down, where the iterator class is complete.
    Ovin::RowIteratorInterface* getRowIterator() override;
    bool canProvideTileSize(int size, int*) const override { return size == tileEdge_; }
    Ovin::FormatCodecPropertySetIterator* newPropertySetIterator() override { return nullptr; }
    Ovin::FormatCodecPropertyInterface* getProperty(Ovin::PropertyIdentifier) override { return nullptr; }
    Ovin::FormatCodecPropertyInterface* getProperty(const Ovin::StringBuffer&) override { return nullptr; }

    int getTileSize(int) override { return tileEdge_; }
    bool getTileData(unsigned tileRow, unsigned tileColumn, unsigned char* data) override
    {
        // Noted before the failure check, so refused reads are listed too.
        tilesRead.emplace_back(tileRow, tileColumn);
        if (tilesFail)
            return false;
        // A row may be longer than the tile is wide; the bytes beyond the edge are set to zero.
        const int rowBytes = Ovin::DataModel::bytesPerRow(tileEdge_, Ovin::DataModelAttributes::kBits8);
        for (int y = 0; y < tileEdge_; ++y)
            for (int x = 0; x < rowBytes; ++x) {
                // Tile (1, 3) with an edge of 256 starts at pixel (768, 256). In an image 1000
                // wide its first 232 columns hold pixels and the rest become zero.
                int px = static_cast<int>(tileColumn) * tileEdge_ + x, py = static_cast<int>(tileRow) * tileEdge_ + y;
                data[y * rowBytes + x] = x < tileEdge_ && px < width_ && py < height_ ? pixel(px, py) : 0;
            }
        return true;
    }

    int width_;
    int height_;
    int tileEdge_;
};

class FakeRegionIterator final : public Ovin::SubRegionRowIteratorInterface {
public:
    explicit FakeRegionIterator(FakeFrame& frame) : frame_(frame) { ++frame_.iteratorsAlive; }
    ~FakeRegionIterator() override { --frame_.iteratorsAlive; }

    int rowBytes() const override { return numColumns(); }
    void getRow(Ovin::DataBuffer* row) override
    {
        // Thrown before any byte of the row is written.
        if (row_ == frame_.failAtRow)
            throw std::runtime_error("unreadable row");
        // Both end columns are included. The first pixel of the region goes to byte 0, so the
        // buffer needs numColumns bytes.
        for (int x = startColumn_; x <= endColumn_; ++x)
            row->dataPtr()[x - startColumn_] = FakeFrame::pixel(x, row_);
    }
    // Moves first and then tells whether the row is still inside: for rows 5 to 7 it returns true,
    // true and false. The first row must be read before the first call.
    bool incrementRowPointer() override { return ++row_ <= endRow_; }
    int numRows() const override { return endRow_ - startRow_ + 1; }
    int numColumns() const override { return endColumn_ - startColumn_ + 1; }
    void beginReadingRows() override
    {
        // A pass is counted here and not when the iterator is made. The region has to be set
        // before, because the current row is taken from it now.
        ++frame_.passes;
        row_ = startRow_;
    }
    void doneReadingRows() override {}
    void setRegionToExtents() override
    {
        startRow_ = startColumn_ = 0;
        endRow_ = frame_.height_ - 1;
        endColumn_ = frame_.width_ - 1;
    }
    void setStart(int row, int column) override
    {
        // Positions outside the image are moved to its border and not refused: with a height of
        // 700, row 767 becomes 699.
        startRow_ = std::clamp(row, 0, frame_.height_ - 1);
        startColumn_ = std::clamp(column, 0, frame_.width_ - 1);
    }
    void getStart(int& row, int& column) const override
    {
        row = startRow_;
        column = startColumn_;
    }
    void setEnd(int row, int column) override
    {
        endRow_ = std::clamp(row, 0, frame_.height_ - 1);
        endColumn_ = std::clamp(column, 0, frame_.width_ - 1);
    }
    void getEnd(int& row, int& column) const override
    {
        row = endRow_;
        column = endColumn_;
    }

private:
    FakeFrame& frame_;
    // All zero means a region of one pixel, which is why getRowIterator widens it before handing
    // the iterator out.
    int startRow_ = 0, startColumn_ = 0, endRow_ = 0, endColumn_ = 0, row_ = 0;
};

inline Ovin::RowIteratorInterface* FakeFrame::getRowIterator()
{
    // The caller owns the iterator and must delete it; only then does iteratorsAlive go down
    // again.
    auto* rows = new FakeRegionIterator(*this);
    rows->setRegionToExtents();
    return rows;
}

/// Hands a frame to a group and notes when the group lets go of it.
class FakeFile final : public Ovin::PagedFile {
public:
    // Both references must outlive the file, as its destructor still writes to closed.
    FakeFile(Ovin::ReadImageFileFrameInterface& frame, bool& closed) : frame_(frame), closed_(closed) {}
    ~FakeFile() override { closed_ = true; }
    Ovin::ReadImageFileFrameInterface* frame() override { return &frame_; }

private:
    Ovin::ReadImageFileFrameInterface& frame_;
    bool& closed_;
};

/// The tile of an 8-bit image at (row, column) as the pagers lay it out, zero outside the image.
inline std::vector<unsigned char> expectedTile(int width, int height, int edge, int row, int column)
{
    const int rowBytes = Ovin::DataModel::bytesPerRow(edge, Ovin::DataModelAttributes::kBits8);
    // Starting from zero means that padding and pixels outside the image need no further step.
    std::vector<unsigned char> tile(static_cast<std::size_t>(edge) * rowBytes, 0);
    for (int y = 0; y < edge; ++y)
        for (int x = 0; x < edge; ++x) {
            int px = column * edge + x, py = row * edge + y;
            if (px < width && py < height)
                tile[static_cast<std::size_t>(y) * rowBytes + x] = FakeFrame::pixel(px, py);
        }
    return tile;
}

} // namespace Testing
