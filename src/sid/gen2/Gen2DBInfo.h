#pragma once

#include "sid/gen2/Gen2File.h"
#include "sid/support/IOStream.h"
#include "sid/support/UtilMutex.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// The in-memory index of a generation-2 file: geometry, virtual support and one sub-band info per stored
// sub-band, with the blocks of each on a grid of cells. One decode at a time per database info: they
// share one stream position and, per sub-band, one record buffer.

namespace Sid {

class Gen2DBInfo;

/// A block with one band per image band, null where the block holds no data for it.
class Gen2Block {
public:
    explicit Gen2Block(unsigned int bands) : bands_(bands) {}

    void set(unsigned int blockNumber, const Gen2Rect& rect)
    {
        number_ = blockNumber;
        rect_ = rect;
    }
    /// Takes `band`, deleting the one held before.
    void setBand(unsigned int band, Gen2Band* b) { bands_.at(band).reset(b); }

    unsigned int getNumBands() const { return static_cast<unsigned int>(bands_.size()); }
    unsigned int getBlockNumber() const { return number_; }
    const Gen2Rect& getRect() const { return rect_; }
    Gen2Band* getBand(unsigned int band) const { return bands_[band].get(); }

private:
    unsigned int number_ = 0;
    Gen2Rect rect_ = Gen2Rect::empty();
    std::vector<std::unique_ptr<Gen2Band>> bands_;
};

/// One stored sub-band: its dither parameters and where its blocks lie. A block is entered in the cell
/// of its top-left corner; the cells are kept sparsely, so a grid of K blocks costs memory linear in K.
class Gen2SubbandInfo {
public:
    Gen2SubbandInfo(unsigned int index, Gen2DBInfo& db) : index_(index), db_(db) {}
    virtual ~Gen2SubbandInfo() = default;
    Gen2SubbandInfo(const Gen2SubbandInfo&) = delete;
    Gen2SubbandInfo& operator=(const Gen2SubbandInfo&) = delete;

    /// The grid from the blocks' rectangles.
    Status init(const std::uint8_t* ditherBytes, unsigned int blocks, const Gen2Rect* blockRects);
    /// The grid from row heights and column widths; no block is entered in it.
    Status init(const std::uint8_t* ditherBytes, unsigned int blocks, unsigned int rows, const unsigned int* rowHeights,
                unsigned int columns, const unsigned int* columnWidths);
    /// The row heights and column widths of the grid.
    void buildSidletRowCol(std::vector<unsigned int>& rowHeights, std::vector<unsigned int>& columnWidths) const;

    virtual bool getIndexForRowCol(unsigned int row, unsigned int column, unsigned int& block) const;
    virtual bool getRowColForIndex(unsigned int block, unsigned int& row, unsigned int& column) const;
    /// Loads block `block`; `callerOwns` says whether the caller deletes it. After a failure `out` may
    /// hold the partly read block, which the caller deletes when it owns it.
    virtual Status getBlock(unsigned int block, Gen2Block*& out, bool& callerOwns) = 0;

    Gen2Rect getBlockSupport(unsigned int block) const;
    Gen2Rect getBlockSupport(unsigned int row, unsigned int column) const;
    /// The cells that meet `r`; true when they do.
    bool getRowColBoundForSupport(const Gen2Rect& r, unsigned int& firstRow, unsigned int& lastRow,
                                  unsigned int& firstColumn, unsigned int& lastColumn) const;
    /// The blocks entered in the cells of one row between two columns, left to right.
    template <class F>
    void forEachBlockInRow(unsigned int row, unsigned int firstColumn, unsigned int lastColumn, F&& visit) const;

    unsigned int getIndex() const { return index_; }
    Gen2DBInfo& getDBInfo() const { return db_; }
    const std::uint8_t* getDither() const { return dither_.data(); }
    unsigned int getNumBlocks() const { return blocks_; }
    const Gen2Rect& getSupport() const { return support_; }
    unsigned int getNumRows() const
    {
        return rowStarts_.empty() ? 0 : static_cast<unsigned int>(rowStarts_.size() - 1);
    }
    unsigned int getNumColumns() const
    {
        return colStarts_.empty() ? 0 : static_cast<unsigned int>(colStarts_.size() - 1);
    }

private:
    std::uint64_t cellKey(unsigned int row, unsigned int column) const
    {
        return std::uint64_t{row} * getNumColumns() + column;
    }

    unsigned int index_;
    Gen2DBInfo& db_;
    std::array<std::uint8_t, 2> dither_ = {0, 0};
    unsigned int blocks_ = 0;
    Gen2Rect support_ = Gen2Rect::empty();
    std::vector<std::uint32_t> rowStarts_;
    std::vector<std::uint32_t> colStarts_;
    /// Occupied cells by key, ascending, with the block entered there.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> cells_;
};

template <class F>
void Gen2SubbandInfo::forEachBlockInRow(unsigned int row, unsigned int firstColumn, unsigned int lastColumn,
                                        F&& visit) const
{
    const std::uint64_t first = cellKey(row, firstColumn);
    const std::uint64_t last = cellKey(row, lastColumn);
    auto it = std::lower_bound(cells_.begin(), cells_.end(), std::make_pair(first, std::uint32_t{0}));
    for (; it != cells_.end() && it->first <= last; ++it)
        visit(it->second);
}

/// The database info's index of a file: the image geometry and its sub-bands.
class Gen2DBInfo {
public:
    Gen2DBInfo(bool lockDuringDecode, bool dithered);
    virtual ~Gen2DBInfo();
    Gen2DBInfo(const Gen2DBInfo&) = delete;
    Gen2DBInfo& operator=(const Gen2DBInfo&) = delete;

    Status init(unsigned int width, unsigned int height, unsigned int levels, unsigned int bands,
                const std::uint8_t* version);
    /// Takes the sub-band info.
    Status setSubbandInfo(unsigned int index, Gen2SubbandInfo* info);
    void setVirtualSupport(const Gen2Rect& rect, int scale);
    void setIsDithered(bool dithered) { dithered_ = dithered; }

    /// 0 for major 0, or major 1 with minor 0 or 1; 8105 otherwise.
    static Status checkVersion(const std::uint8_t* version);
    /// The d-sized cells that cover r.
    static std::int64_t getNumRecords(const Gen2Rect& r, const GeomDim<int>& d);
    /// The size of sub-band `index` of an image of `width` x `height` pixels and `levels` levels: the coarsest
    /// low-pass band first, then the three detail bands of each level, coarsest first.
    static void getSubbandSize(unsigned int index, unsigned int width, unsigned int height, unsigned int levels,
                               std::int64_t& bandWidth, std::int64_t& bandHeight);
    /// The region of a child needed to rebuild `parent`, a region of a band of `width` x `height`.
    static Gen2Rect getChildSupport(const Gen2Rect& parent, int width, int height, int xOdd, int yOdd);

    /// The virtual support at level `scale`; false when it does not fit 32 bits.
    bool getVirtualSupport(int scale, Gen2Rect& out) const;
    /// The same, empty when it does not fit.
    Gen2Rect getVirtualSupport(int scale) const;
    /// 8117 when the size does not fit 32 bits.
    Status getDimsAtScale(int scale, unsigned int& width, unsigned int& height) const;
    /// `scene` at level `scale` in stored coordinates at `realScale`; 8117 when it reaches outside.
    Status getRealSupport(const Gen2Rect& scene, int scale, Gen2Rect& real, int& realScale) const;

    virtual Status beginDecodeX();
    virtual Status endDecodeX();
    virtual Status lockX();
    virtual Status unlockX();
    /// An independent database info over the same data, owned by the caller, or null.
    virtual Gen2DBInfo* clone() = 0;
    virtual Status openStream() { return kSuccess; }
    virtual Status closeStream() { return kSuccess; }

    unsigned int getWidth() const { return width_; }
    unsigned int getHeight() const { return height_; }
    unsigned int getNumLevels() const { return levels_; }
    unsigned int getNumBands() const { return bands_; }
    bool hasVirtualSupport() const { return hasVirtualSupport_; }
    const Gen2Rect& getVirtualSupportRect() const { return virtualSupport_; }
    int getVirtualSupportScale() const { return virtualScale_; }
    bool isDithered() const { return dithered_; }
    const std::array<std::uint8_t, 3>& getVersion() const { return version_; }
    unsigned int getNumSubbands() const { return static_cast<unsigned int>(subbands_.size()); }
    /// Null where the sub-band is not stored, or beyond the table.
    Gen2SubbandInfo* getSubbandInfo(std::int64_t index) const
    {
        return index >= 0 && static_cast<std::uint64_t>(index) < subbands_.size()
                   ? subbands_[static_cast<std::size_t>(index)].get()
                   : nullptr;
    }

private:
    unsigned int width_ = 0;
    unsigned int height_ = 0;
    unsigned int levels_ = 0;
    unsigned int bands_ = 0;
    bool hasVirtualSupport_ = false;
    Gen2Rect virtualSupport_ = Gen2Rect::empty();
    int virtualScale_ = 0;
    bool dithered_;
    bool lockDuringDecode_;
    std::array<std::uint8_t, 3> version_ = {0, 0, 0};
    std::vector<std::unique_ptr<Gen2SubbandInfo>> subbands_;
    UtilMutex mutex_;
};

/// A database info read from a stream, which it does not own unless it made it by `clone`.
class Gen2FileDBInfo final : public Gen2DBInfo {
public:
    Gen2FileDBInfo(IOStreamInf* stream, bool dithered, bool keepOpen, bool cacheBlocks);
    ~Gen2FileDBInfo() override;

    /// Reads the header and every sub-band's block headers.
    Status init();
    Gen2DBInfo* clone() override;
    /// 8103 when the stream cannot be opened.
    Status openStream() override;
    /// Leaves the stream open with keep-open; 8103 when the close fails.
    Status closeStream() override;

    std::uint32_t getMetadataOffset() const { return metadataOffset_; }
    std::int64_t getStreamEnd() const { return streamEnd_; }
    /// The metadata offset of the header at the stream's position (0 without one).
    static Status getMetadataOffset(IOStreamInf& stream, std::uint32_t& offset);

private:
    IOStreamInf* stream_;
    bool ownsStream_ = false;
    bool keepOpen_;
    bool cacheBlocks_;
    std::uint32_t metadataOffset_ = 0;
    std::int64_t streamEnd_ = -1;
};

/// A sub-band read from a file: block headers on demand, records through one reused buffer.
class Gen2FileSubbandInfo final : public Gen2SubbandInfo {
public:
    Gen2FileSubbandInfo(unsigned int index, Gen2FileDBInfo& db, IOStreamInf& stream, std::uint32_t headerOffset)
        : Gen2SubbandInfo(index, db), file_(db), stream_(stream), headerOffset_(headerOffset)
    {}
    ~Gen2FileSubbandInfo() override;

    /// Reads the block headers; `dataEnd` is where the sub-band's data end. 8101 when the block headers
    /// would reach beyond the stream; 8107 when the blocks do not cover the sub-band that the file header declares.
    Status init(bool cacheBlocks, std::uint32_t dataEnd, const Gen2SubbandHeader& header);
    Status getBlock(unsigned int block, Gen2Block*& out, bool& callerOwns) override;
    /// Reads `length` bytes at `offset` into the record buffer. 8101 when they reach beyond the stream.
    Status fillData(std::uint32_t offset, std::uint64_t length, const std::uint8_t*& data);

private:
    Status seekBlock(unsigned int block);
    /// Where the data after block `block` begin.
    std::uint32_t dataAfter(unsigned int block) const;

    Gen2FileDBInfo& file_;
    IOStreamInf& stream_;
    std::uint32_t headerOffset_;
    std::vector<std::uint32_t> dataStarts_;
    std::vector<std::unique_ptr<Gen2Block>> cache_;
    std::vector<std::uint8_t> buffer_;
};

/// Visits the blocks whose top-left cells meet a rectangle: block rows top to bottom, each left to
/// right. The current block is valid until the next move.
class Gen2BlockIter {
public:
    explicit Gen2BlockIter(Gen2SubbandInfo& subband) : subband_(subband) {}
    ~Gen2BlockIter();
    Gen2BlockIter(const Gen2BlockIter&) = delete;
    Gen2BlockIter& operator=(const Gen2BlockIter&) = delete;

    Status begin(const Gen2Rect& r);
    Status next();
    Gen2Block* getCurrent() const { return current_; }

private:
    void release();

    Gen2SubbandInfo& subband_;
    Gen2Block* current_ = nullptr;
    bool currentOwned_ = true;
    std::vector<std::uint32_t> pending_;
    std::size_t nextPending_ = 0;
};

} // namespace Sid
