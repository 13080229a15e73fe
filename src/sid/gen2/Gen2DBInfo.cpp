/*
 * Holds the geometry of a wavelet image split into sub-bands and blocks, and reads its headers and
 * blocks from a stream. Gen2FileDBInfo::init reads the file header, sizes the sub-band table
 * through the base init, then fills it with one Gen2FileSubbandInfo per sub-band that has blocks.
 * Block rectangles become sorted row and column starts, so a region maps to a range of grid cells
 * and from there to block numbers. Gen2BlockIter walks those numbers and has getBlock load each
 * block when it is reached. The sub-bands of a file share its one stream, so code here seeks
 * before it reads a header or data.
 */
#include "sid/gen2/Gen2DBInfo.h"

#include "sid/gen2/Gen2Steps.h"

#include "sid/support/IOStreamUtils.h"

#include <algorithm>
#include <limits>

namespace Sid {

using Gen2Steps::ceilHalf;

namespace {

// Kept in 64 bits so that range checks compare without narrowing and the multiples taken in
// shiftUp do not overflow.
constexpr std::int64_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kIntMin = std::numeric_limits<std::int32_t>::min();

bool fitsInt(std::int64_t v)
{
    return v >= kIntMin && v <= kIntMax;
}

/// v * 2^shift for v >= 0, saturating far beyond the int range.
std::int64_t shiftUp(std::int64_t v, int shift)
{
    if (v == 0)
        return 0;
    // From a shift of 32 on, a non-zero v lands beyond the int range whatever its size, so a fixed
    // value of about 2^33 stands for the product. It still fails fitsInt, and sums made with it
    // stay within 64 bits.
    if (shift >= 32)
        return v > 0 ? kIntMax * 4 : kIntMin * 4;
    return v * (std::int64_t{1} << shift);
}

/// floor(v / 2^shift), arithmetic.
std::int64_t shiftDown(std::int64_t v, int shift)
{
    // Shifting a 64-bit value by 64 or more is undefined, hence the cap. The result rounds towards
    // minus infinity: -5 shifted by 1 gives -3.
    return v >> std::min(shift, 62);
}

/// Position of v among the starts s[0 .. n]: 0 at or before s[0], n - 1 at or after s[n].
unsigned int cellOf(std::uint32_t v, const std::vector<std::uint32_t>& s)
{
    // Needs at least two starts, that is one cell; getRowColBoundForSupport returns before calling
    // this when the grid has no rows or columns.
    const std::size_t n = s.size() - 1;
    if (v <= s[0])
        return 0;
    // upper_bound would give n here, one past the last cell. With starts 0, 64, 100 the value 63
    // falls in cell 0, 64 in cell 1, and 100 or more is held at cell 1.
    if (v >= s[n])
        return static_cast<unsigned int>(n - 1);
    return static_cast<unsigned int>(std::upper_bound(s.begin(), s.end(), v) - s.begin() - 1);
}

} // namespace

// Cuts the sub-band along the edges of its blocks. Two blocks covering x 0..63 and 64..99 give the
// column starts 0, 64, 100: two columns, with the last entry closing the grid. The lists begin
// with 0, so the grid starts at the origin even when no block does. With no blocks there is a
// single start, hence no cells, and the support is empty.
Status Gen2SubbandInfo::init(const std::uint8_t* ditherBytes, unsigned int blocks, const Gen2Rect* rects)
{
    dither_ = {ditherBytes[0], ditherBytes[1]};
    blocks_ = blocks;
    std::vector<std::uint32_t> cols{0};
    std::vector<std::uint32_t> rows{0};
    // Sorting first keeps the insertions linear in the number of blocks.
    cols.reserve(2 * std::size_t{blocks} + 1);
    rows.reserve(2 * std::size_t{blocks} + 1);
    for (unsigned int k = 0; k < blocks; ++k) {
        cols.push_back(static_cast<std::uint32_t>(rects[k].x0));
        // x1 is inclusive, so the next column starts one further. The cast comes before the
        // addition, which keeps x1 = 2^31 - 1 from overflowing a signed int.
        cols.push_back(static_cast<std::uint32_t>(rects[k].x1) + 1);
        rows.push_back(static_cast<std::uint32_t>(rects[k].y0));
        rows.push_back(static_cast<std::uint32_t>(rects[k].y1) + 1);
    }
    for (auto* starts : {&cols, &rows}) {
        std::sort(starts->begin(), starts->end());
        starts->erase(std::unique(starts->begin(), starts->end()), starts->end());
    }
    colStarts_ = std::move(cols);
    rowStarts_ = std::move(rows);

    support_ = blocks > 0 ? rects[0] : Gen2Rect::empty();
    for (unsigned int k = 1; k < blocks; ++k) {
        support_.x0 = std::min(support_.x0, rects[k].x0);
        support_.y0 = std::min(support_.y0, rects[k].y0);
        support_.x1 = std::max(support_.x1, rects[k].x1);
        support_.y1 = std::max(support_.y1, rects[k].y1);
    }

    cells_.clear();
    cells_.reserve(blocks);
    // Each block is entered under the cell of its top-left corner, even when it spans several
    // cells. Both corner coordinates were put into the start lists above, so lower_bound finds
    // them exactly.
    for (unsigned int k = 0; k < blocks; ++k) {
        const auto c = std::lower_bound(colStarts_.begin(), colStarts_.end(), static_cast<std::uint32_t>(rects[k].x0));
        const auto r = std::lower_bound(rowStarts_.begin(), rowStarts_.end(), static_cast<std::uint32_t>(rects[k].y0));
        cells_.emplace_back(cellKey(static_cast<unsigned int>(r - rowStarts_.begin()),
                                    static_cast<unsigned int>(c - colStarts_.begin())),
                            k);
    }
    // A later block entered in the same cell replaces an earlier one.
    std::stable_sort(cells_.begin(), cells_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<std::uint64_t, std::uint32_t>> unique;
    unique.reserve(cells_.size());
    for (const auto& cell : cells_) {
        if (!unique.empty() && unique.back().first == cell.first)
            unique.back() = cell;
        else
            unique.push_back(cell);
    }
    cells_ = std::move(unique);
    return kSuccess;
}

// Builds the same grid from sizes instead of rectangles, as running sums: widths 64 and 36 give
// the starts 0, 64, 100 and a support ending at x = 99. No block is tied to a cell here, so the
// cell list is left empty.
Status Gen2SubbandInfo::init(const std::uint8_t* ditherBytes, unsigned int blocks, unsigned int rows,
                             const unsigned int* rowHeights, unsigned int columns, const unsigned int* columnWidths)
{
    dither_ = {ditherBytes[0], ditherBytes[1]};
    blocks_ = blocks;
    rowStarts_.assign(1, 0);
    colStarts_.assign(1, 0);
    for (unsigned int i = 0; i < rows; ++i)
        rowStarts_.push_back(rowStarts_.back() + rowHeights[i]);
    for (unsigned int i = 0; i < columns; ++i)
        colStarts_.push_back(colStarts_.back() + columnWidths[i]);
    support_ = Gen2Rect(0, 0, static_cast<int>(colStarts_.back()) - 1, static_cast<int>(rowStarts_.back()) - 1);
    cells_.clear();
    return kSuccess;
}

// The reverse of the init from sizes: differences of neighbouring starts give the sizes back, one
// fewer than there are starts.
void Gen2SubbandInfo::buildSidletRowCol(std::vector<unsigned int>& rowHeights,
                                        std::vector<unsigned int>& columnWidths) const
{
    rowHeights.clear();
    columnWidths.clear();
    for (std::size_t i = 1; i < rowStarts_.size(); ++i)
        rowHeights.push_back(rowStarts_[i] - rowStarts_[i - 1]);
    for (std::size_t i = 1; i < colStarts_.size(); ++i)
        columnWidths.push_back(colStarts_[i] - colStarts_[i - 1]);
}

bool Gen2SubbandInfo::getIndexForRowCol(unsigned int row, unsigned int column, unsigned int& block) const
{
    // Checked before the key is made: a key packs row and column into one number, so a column past
    // the end would name a cell of a later row.
    if (row >= getNumRows() || column >= getNumColumns())
        return false;
    const std::uint64_t key = cellKey(row, column);
    // Pairs compare by key first and block number second, so pairing the key with block 0 finds
    // the entry whatever block it holds. A cell in which no block begins has no entry, and the
    // lookup returns false.
    const auto it = std::lower_bound(cells_.begin(), cells_.end(), std::make_pair(key, std::uint32_t{0}));
    if (it == cells_.end() || it->first != key)
        return false;
    block = it->second;
    return true;
}

// Searches linearly because the cells are sorted by key, not by block number. Returns false,
// leaving row and column untouched, for a block that a later one replaced in its cell.
bool Gen2SubbandInfo::getRowColForIndex(unsigned int block, unsigned int& row, unsigned int& column) const
{
    for (const auto& cell : cells_) {
        if (cell.second == block) {
            row = static_cast<unsigned int>(cell.first / getNumColumns());
            column = static_cast<unsigned int>(cell.first % getNumColumns());
            return true;
        }
    }
    return false;
}

Gen2Rect Gen2SubbandInfo::getBlockSupport(unsigned int block) const
{
    unsigned int row = 0;
    unsigned int column = 0;
    getRowColForIndex(block, row, column);
    return getBlockSupport(row, column);
}

Gen2Rect Gen2SubbandInfo::getBlockSupport(unsigned int row, unsigned int column) const
{
    if (row >= getNumRows() || column >= getNumColumns())
        return Gen2Rect::empty();
    // The starts hold one entry more than there are cells, so the + 1 index is valid for the last
    // row and column. The - 1 turns the next start into an inclusive end.
    return Gen2Rect(static_cast<int>(colStarts_[column]), static_cast<int>(rowStarts_[row]),
                    static_cast<int>(colStarts_[column + 1] - 1), static_cast<int>(rowStarts_[row + 1] - 1));
}

bool Gen2SubbandInfo::getRowColBoundForSupport(const Gen2Rect& r, unsigned int& firstRow, unsigned int& lastRow,
                                               unsigned int& firstColumn, unsigned int& lastColumn) const
{
    if (getNumRows() == 0 || getNumColumns() == 0)
        return false;
    firstRow = cellOf(static_cast<std::uint32_t>(r.y0), rowStarts_);
    lastRow = cellOf(static_cast<std::uint32_t>(r.y1), rowStarts_);
    firstColumn = cellOf(static_cast<std::uint32_t>(r.x0), colStarts_);
    lastColumn = cellOf(static_cast<std::uint32_t>(r.x1), colStarts_);
    // cellOf clamps to the nearest cell, so a region wholly outside still gets indices. With
    // starts 0, 64, 100 the range 150..200 yields column 1, which covers 64..99; the intersection
    // is then empty and the result false.
    const Gen2Rect cells(static_cast<int>(colStarts_[firstColumn]), static_cast<int>(rowStarts_[firstRow]),
                         static_cast<int>(colStarts_[lastColumn + 1] - 1),
                         static_cast<int>(rowStarts_[lastRow + 1] - 1));
    return !(cells & r).isEmpty();
}

// The mutex is recursive so that a thread already holding it through beginDecodeX can call lockX
// again.
Gen2DBInfo::Gen2DBInfo(bool lockDuringDecode, bool dithered)
    : dithered_(dithered), lockDuringDecode_(lockDuringDecode), mutex_(UtilMutex::kRecursive)
{}

Gen2DBInfo::~Gen2DBInfo() = default;

Status Gen2DBInfo::init(unsigned int width, unsigned int height, unsigned int levels, unsigned int bands,
                        const std::uint8_t* version)
{
    width_ = width;
    height_ = height;
    levels_ = levels;
    bands_ = bands;
    version_ = {version[0], version[1], version[2]};
    virtualSupport_ = Gen2Rect(0, 0, static_cast<int>(width) - 1, static_cast<int>(height) - 1);
    virtualScale_ = 0;
    hasVirtualSupport_ = false;
    subbands_.clear();
    // Three detail sub-bands for each level plus one low-pass band: 5 levels give 16 entries. They
    // start out null, and a sub-band without data stays null.
    subbands_.resize(3 * std::size_t{levels} + 1);
    return kSuccess;
}

Status Gen2DBInfo::setSubbandInfo(unsigned int index, Gen2SubbandInfo* info)
{
    // Takes ownership before the index is checked, so info is deleted when the index is out of
    // range.
    std::unique_ptr<Gen2SubbandInfo> owned(info);
    if (index >= subbands_.size())
        return kGen2BadFormat;
    subbands_[index] = std::move(owned);
    return kSuccess;
}

void Gen2DBInfo::setVirtualSupport(const Gen2Rect& rect, int scale)
{
    virtualSupport_ = rect;
    virtualScale_ = scale;
    hasVirtualSupport_ = true;
}

// Accepts major version 0 with any minor number, and 1.0 and 1.1.
Status Gen2DBInfo::checkVersion(const std::uint8_t* version)
{
    return version[0] == 0 || (version[0] == 1 && version[1] <= 1) ? kSuccess : kGen2BadVersion;
}

// Rounds up in both directions: the range 0..99 with records 64 wide gives (99 + 64) / 64 = 2.
// Widening to 64 bits first keeps the subtraction from overflowing. The record dimensions must not
// be zero.
std::int64_t Gen2DBInfo::getNumRecords(const Gen2Rect& r, const GeomDim<int>& d)
{
    return ((std::int64_t{r.x1} - r.x0 + d.width) / d.width) * ((std::int64_t{r.y1} - r.y0 + d.height) / d.height);
}

// Index 0 is the low-pass band; 1 to 3 belong to the coarsest level and the last three to the
// finest. For 101 x 80 with 2 levels, index 1 splits the 51 x 40 band one level down and is 25 x
// 20, while index 4 splits the image itself and is 50 x 40. The index must not exceed 3 * levels.
void Gen2DBInfo::getSubbandSize(unsigned int index, unsigned int width, unsigned int height, unsigned int levels,
                                std::int64_t& bandWidth, std::int64_t& bandHeight)
{
    // The size of the low-pass band `level` levels down.
    const auto low = [](std::int64_t v, unsigned int level) {
        for (unsigned int k = 0; k < level; ++k)
            v = (v + 1) / 2;
        return v;
    };
    if (index == 0) {
        bandWidth = low(width, levels);
        bandHeight = low(height, levels);
        return;
    }
    const unsigned int parent = levels - 1 - (index - 1) / 3;
    const std::int64_t w = low(width, parent);
    const std::int64_t h = low(height, parent);
    // An odd length gives its extra sample to the low-pass half, so the two halves add up to the
    // parent: 51 = 26 + 25.
    switch ((index - 1) % 3) {
    case 0: bandWidth = w / 2, bandHeight = (h + 1) / 2; break;
    case 1: bandWidth = (w + 1) / 2, bandHeight = h / 2; break;
    default: bandWidth = w / 2, bandHeight = h / 2; break;
    }
}

// Finds which samples of the half-size band are needed to rebuild the parent region: the region is
// widened by a margin on both sides, halved, then cut to the band. In a parent 100 wide with xOdd
// 0, x1 = 99 gives (99 + 3) / 2 = 51, cut to 49.
Gen2Rect Gen2DBInfo::getChildSupport(const Gen2Rect& parent, int width, int height, int xOdd, int yOdd)
{
    const std::int64_t lowX = xOdd == 0 ? 3 : 5;
    const std::int64_t lowY = yOdd == 0 ? 3 : 5;
    std::int64_t x0 = ceilHalf(parent.x0 - lowX);
    std::int64_t x1 = (std::int64_t{parent.x1} + 3) / 2;
    std::int64_t y0 = ceilHalf(parent.y0 - lowY);
    std::int64_t y1 = (std::int64_t{parent.y1} + 3) / 2;
    const std::int64_t childWidth = xOdd == 0 ? (std::int64_t{width} + 1) / 2 : width / 2;
    const std::int64_t childHeight = yOdd == 0 ? (std::int64_t{height} + 1) / 2 : height / 2;
    // Asks for at least five samples each way. This comes before the clipping, so the range can
    // still end up shorter at an edge of a small band.
    x1 = std::max(x1, x0 + 4);
    y1 = std::max(y1, y0 + 4);
    x0 = std::max<std::int64_t>(x0, 0);
    x1 = std::min(x1, childWidth - 1);
    y0 = std::max<std::int64_t>(y0, 0);
    y1 = std::min(y1, childHeight - 1);
    return Gen2Rect(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1));
}

// Scales the virtual support by 2^-s, so a positive s shrinks it and a negative s enlarges it. The
// work is done in 64 bits, and false, with out untouched, means the result does not fit in ints.
bool Gen2DBInfo::getVirtualSupport(int s, Gen2Rect& out) const
{
    const Gen2Rect& vs = virtualSupport_;
    std::int64_t x0, y0, x1, y1;
    if (s >= 0) {
        x0 = shiftDown(vs.x0, s);
        y0 = shiftDown(vs.y0, s);
        // Shrinking scales the distance to the last sample, not the count: 0..100 at s = 1 becomes
        // 0..50, so 101 samples round up to 51.
        x1 = x0 + shiftDown(std::int64_t{vs.x1} - vs.x0, s);
        y1 = y0 + shiftDown(std::int64_t{vs.y1} - vs.y0, s);
    } else {
        // The limit also avoids negating the smallest int. Nothing is lost by it, since shiftUp
        // saturates from 32 on.
        const int u = s < -40 ? 40 : -s;
        x0 = shiftUp(vs.x0, u);
        y0 = shiftUp(vs.y0, u);
        // Enlarging scales the count, because each sample becomes a run of 2^u: 0..100 at s = -1
        // becomes 0..201.
        x1 = x0 + shiftUp(std::int64_t{vs.x1} - vs.x0 + 1, u) - 1;
        y1 = y0 + shiftUp(std::int64_t{vs.y1} - vs.y0 + 1, u) - 1;
    }
    const std::int64_t t = std::int64_t{s} + virtualScale_;
    const std::int64_t w = width_;
    const std::int64_t h = height_;
    if (t >= 0) {
        const int shift = static_cast<int>(std::min<std::int64_t>(t, 40));
        if (x1 >= shiftUp(w - 1, shift) + 1)
            x1 = shiftUp(w - 1, shift);
        if (y1 >= shiftUp(h - 1, shift) + 1)
            y1 = shiftUp(h - 1, shift);
    } else {
        // Enlarged by 2^-t, an image of width w ends at w * 2^-t - 1, so a width of 100 at t = -1
        // cuts x1 to 199.
        const int shift = static_cast<int>(std::min<std::int64_t>(-t, 40));
        if (x1 >= shiftUp(w, shift))
            x1 = shiftUp(w, shift) - 1;
        if (y1 >= shiftUp(h, shift))
            y1 = shiftUp(h, shift) - 1;
    }
    // The extents are tested as well as the corners: a negative x0 with a large x1 can pass corner
    // by corner and still be wider than an int.
    if (!fitsInt(x0) || !fitsInt(y0) || !fitsInt(x1) || !fitsInt(y1) || x1 - x0 + 1 > kIntMax || y1 - y0 + 1 > kIntMax)
        return false;
    out = Gen2Rect(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1));
    return true;
}

Gen2Rect Gen2DBInfo::getVirtualSupport(int scale) const
{
    Gen2Rect out = Gen2Rect::empty();
    return getVirtualSupport(scale, out) ? out : Gen2Rect::empty();
}

Status Gen2DBInfo::getDimsAtScale(int scale, unsigned int& width, unsigned int& height) const
{
    Gen2Rect v;
    if (!getVirtualSupport(scale, v))
        return kGen2OutsideSupport;
    width = static_cast<unsigned int>(v.getWidth());
    height = static_cast<unsigned int>(v.getHeight());
    return kSuccess;
}

// Scene coordinates count from the top-left corner of the virtual support at this scale. With the
// support starting at x = 100, scene columns 0..49 become 100..149. Both outputs are written even
// on failure, when real may still hold the scene rectangle unchanged.
Status Gen2DBInfo::getRealSupport(const Gen2Rect& scene, int scale, Gen2Rect& real, int& realScale) const
{
    Gen2Rect v;
    realScale = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{scale} + virtualScale_, kIntMin, kIntMax));
    real = scene;
    if (!getVirtualSupport(scale, v))
        return kGen2OutsideSupport;
    const std::int64_t r[4] = {std::int64_t{scene.x0} + v.x0, std::int64_t{scene.y0} + v.y0,
                               std::int64_t{scene.x1} + v.x0, std::int64_t{scene.y1} + v.y0};
    for (std::int64_t c : r)
        if (!fitsInt(c))
            return kGen2OutsideSupport;
    real = Gen2Rect(static_cast<int>(r[0]), static_cast<int>(r[1]), static_cast<int>(r[2]), static_cast<int>(r[3]));
    // The intersection equals real just when real lies wholly within the support; a partial
    // overlap is refused.
    return !real.isEmpty() && (real & v) == real ? kSuccess : kGen2OutsideSupport;
}

// Pairs with endDecodeX: each successful call needs its matching end, on the same thread. Both do
// nothing when locking during decoding is off, as it is for Gen2FileDBInfo.
Status Gen2DBInfo::beginDecodeX()
{
    return lockDuringDecode_ ? lockX() : kSuccess;
}

Status Gen2DBInfo::endDecodeX()
{
    return lockDuringDecode_ ? unlockX() : kSuccess;
}

Status Gen2DBInfo::lockX()
{
    return mutex_.lock();
}

Status Gen2DBInfo::unlockX()
{
    return mutex_.unlock();
}

Gen2FileDBInfo::Gen2FileDBInfo(IOStreamInf* stream, bool dithered, bool keepOpen, bool cacheBlocks)
    : Gen2DBInfo(false, dithered), stream_(stream), keepOpen_(keepOpen), cacheBlocks_(cacheBlocks)
{}

Gen2FileDBInfo::~Gen2FileDBInfo()
{
    // clone() sets this flag for the stream it duplicated, which has no other owner.
    if (ownsStream_)
        IOStreamUtils::closeStream(stream_);
}

Status Gen2FileDBInfo::openStream()
{
    if (stream_ == nullptr)
        return kGen2StreamFailed;
    if (stream_->isOpen())
        return kSuccess;
    return stream_->open() == kSuccess ? kSuccess : kGen2StreamFailed;
}

// Does nothing when the stream is to stay open, is null or is already closed, so both the success
// and the failure paths of init can call it unconditionally.
Status Gen2FileDBInfo::closeStream()
{
    if (keepOpen_ || stream_ == nullptr || !stream_->isOpen())
        return kSuccess;
    return stream_->close() == kSuccess ? kSuccess : kGen2StreamFailed;
}

Status Gen2FileDBInfo::getMetadataOffset(IOStreamInf& stream, std::uint32_t& offset)
{
    Gen2FileHeader header;
    const Status status = header.read(stream);
    if (status == kSuccess)
        offset = header.getMetadataOffset();
    return status;
}

Status Gen2FileDBInfo::init()
{
    if (const Status status = openStream())
        return status;
    // Closes the stream but returns the error that led here, not the result of closing.
    auto fail = [this](Status status) {
        closeStream();
        return status;
    };
    // The header is at the start of the stream, which for an embedded image is a window onto another.
    streamEnd_ = IOStreamUtils::getEndPos(*stream_);
    if (streamEnd_ < 0 || stream_->seek(0, kSeekFromStart) != kSuccess)
        return fail(kGen2StreamFailed);
    Gen2FileHeader header;
    if (const Status status = header.read(*stream_))
        return fail(status);
    metadataOffset_ = header.getMetadataOffset();
    // Must come before the sub-bands: it sizes the table that setSubbandInfo fills, and sets the
    // dimensions, levels and bands that the init of each sub-band reads. It also resets the
    // virtual support to the full image, so setVirtualSupport has to follow it.
    Gen2DBInfo::init(header.getWidth(), header.getHeight(), header.getNumLevels(), header.getNumBands(),
                     header.getVersion().data());
    if (header.hasVirtualSupport())
        setVirtualSupport(header.getVirtualSupport(), header.getVirtualSupportScale());

    const unsigned int count = header.getNumSubbands();
    for (unsigned int i = 0; i < count; ++i) {
        const std::uint32_t offset = header.getSubbandOffset(i);
        // An offset of 0 marks a sub-band that is not in the file; its entry stays null.
        if (offset == 0)
            continue;
        if (stream_->seek(offset, kSeekFromStart) != kSuccess)
            return fail(kGen2StreamFailed);
        Gen2SubbandHeader subbandHeader;
        if (const Status status = subbandHeader.read(*stream_))
            return fail(status);
        if (subbandHeader.getNumBlocks() == 0)
            continue;
        // The data of the last block have no following block to bound them. They end at the next
        // sub-band present, else at the metadata, else 2 bytes before the end of the stream. With
        // sub-band offsets 1000, 0, 5000 the first ends at 5000.
        std::uint32_t dataEnd = 0;
        for (unsigned int j = i + 1; j < count && dataEnd == 0; ++j)
            dataEnd = header.getSubbandOffset(j);
        if (dataEnd == 0)
            dataEnd = metadataOffset_;
        if (dataEnd == 0)
            dataEnd = static_cast<std::uint32_t>(std::clamp<std::int64_t>(streamEnd_ - 2, 0, 0xFFFFFFFF));
        auto info = std::make_unique<Gen2FileSubbandInfo>(i, *this, *stream_, offset);
        if (const Status status = info->init(cacheBlocks_, dataEnd, subbandHeader))
            return fail(status);
        setSubbandInfo(i, info.release());
    }
    return closeStream();
}

// Reads the headers again through a duplicate stream, so the copy shares no state of this object.
// The caller owns the result; null means that duplicating or reading failed.
Gen2DBInfo* Gen2FileDBInfo::clone()
{
    if (stream_ == nullptr)
        return nullptr;
    IOStreamInf* copy = stream_->duplicate();
    if (copy == nullptr)
        return nullptr;
    auto other = std::make_unique<Gen2FileDBInfo>(copy, isDithered(), keepOpen_, cacheBlocks_);
    // Set before init, so that the duplicate is also closed when init fails and the new object is
    // destroyed.
    other->ownsStream_ = true;
    return other->init() == kSuccess ? other.release() : nullptr;
}

Gen2FileSubbandInfo::~Gen2FileSubbandInfo() = default;

Status Gen2FileSubbandInfo::init(bool cacheBlocks, std::uint32_t dataEnd, const Gen2SubbandHeader& header)
{
    const unsigned int bands = getDBInfo().getNumBands();
    const unsigned int blocks = header.getNumBlocks();
    const std::uint64_t end = std::uint64_t{headerOffset_} + Gen2SubbandHeader::getBlockOffset(bands, blocks);
    // Checking that the whole block table lies within the stream comes before the vectors are
    // sized, so a false block count cannot ask for more entries than the file could hold.
    if (end > static_cast<std::uint64_t>(file_.getStreamEnd()))
        return kGen2ShortRead;
    std::vector<Gen2Rect> rects(blocks);
    dataStarts_.assign(std::size_t{blocks} + 1, 0);
    if (stream_.seek(headerOffset_ + 8, kSeekFromStart) != kSuccess)
        return kGen2StreamFailed;
    Gen2BlockHeader block(bands);
    for (unsigned int k = 0; k < blocks; ++k) {
        if (const Status status = block.read(stream_))
            return status;
        rects[k] = block.getRect();
        dataStarts_[k] = block.getDataStart();
    }
    // The extra entry closes the list, so dataAfter finds an end for the last block too.
    dataStarts_[blocks] = dataEnd;
    // Blocks that leave part of the declared sub-band uncovered mean data missing from the file: together they
    // must span it and hold at least its area.
    std::int64_t bandWidth = 0;
    std::int64_t bandHeight = 0;
    const Gen2DBInfo& db = getDBInfo();
    Gen2DBInfo::getSubbandSize(getIndex(), db.getWidth(), db.getHeight(), db.getNumLevels(), bandWidth, bandHeight);
    if (bandWidth > 0 && bandHeight > 0) {
        // The bounds start inverted, so the first block inside the band replaces them all. In a
        // band of 100 x 50, blocks of 64 x 50 and 36 x 50 reach x = 99 and sum to 3200 + 1800 =
        // 5000, which passes; the first alone stops at x = 63 and fails.
        std::int64_t x0 = bandWidth, y0 = bandHeight, x1 = -1, y1 = -1, area = 0;
        for (const Gen2Rect& r : rects) {
            const std::int64_t left = std::max<std::int64_t>(r.x0, 0), top = std::max<std::int64_t>(r.y0, 0);
            const std::int64_t right = std::min<std::int64_t>(r.x1, bandWidth - 1);
            const std::int64_t bottom = std::min<std::int64_t>(r.y1, bandHeight - 1);
            // A block wholly outside the band adds neither extent nor area.
            if (left > right || top > bottom)
                continue;
            x0 = std::min(x0, left), y0 = std::min(y0, top), x1 = std::max(x1, right), y1 = std::max(y1, bottom);
            area += (right - left + 1) * (bottom - top + 1);
        }
        if (x0 != 0 || y0 != 0 || x1 != bandWidth - 1 || y1 != bandHeight - 1 || area < bandWidth * bandHeight)
            return kGen2MissingData;
    }
    if (const Status status = Gen2SubbandInfo::init(header.getDither(), blocks, rects.data()))
        return status;
    // An empty cache_ is how getBlock knows that caching is off.
    if (cacheBlocks)
        cache_.resize(blocks);
    return kSuccess;
}

Status Gen2FileSubbandInfo::seekBlock(unsigned int block)
{
    const std::uint64_t offset =
        std::uint64_t{headerOffset_} + Gen2SubbandHeader::getBlockOffset(getDBInfo().getNumBands(), block);
    return stream_.seek(static_cast<std::int64_t>(offset), kSeekFromStart) == kSuccess ? kSuccess : kGen2StreamFailed;
}

std::uint32_t Gen2FileSubbandInfo::dataAfter(unsigned int block) const
{
    // A block without data has no start; the data that follow are those of the next block that has.
    for (std::size_t k = std::size_t{block} + 1; k < dataStarts_.size(); ++k)
        if (dataStarts_[k] != 0)
            return dataStarts_[k];
    return 0;
}

// Loads block k, or hands out the cached one. When callerOwns comes back false, the block belongs
// to this sub-band and must not be deleted by the caller.
Status Gen2FileSubbandInfo::getBlock(unsigned int k, Gen2Block*& out, bool& callerOwns)
{
    out = nullptr;
    callerOwns = true;
    if (k >= getNumBlocks())
        return kGen2BadFormat;
    if (!cache_.empty() && cache_[k]) {
        out = cache_[k].get();
        callerOwns = false;
        return kSuccess;
    }
    if (const Status status = seekBlock(k))
        return status;
    const unsigned int bands = getDBInfo().getNumBands();
    Gen2BlockHeader header(bands);
    if (const Status status = header.read(stream_))
        return status;
    // From here on out is set even when an error is returned. The caller then owns a partly filled
    // block and has to delete it, as Gen2BlockIter does.
    out = new Gen2Block(bands);
    out->set(k, header.getRect());
    // Computed in 64 bits, since x1 - x0 + 1 can exceed an int when the corners lie far apart.
    const std::int64_t w = std::int64_t{header.getRect().x1} - header.getRect().x0 + 1;
    const std::int64_t h = std::int64_t{header.getRect().y1} - header.getRect().y0 + 1;
    if (w > std::numeric_limits<std::int32_t>::max() || h > std::numeric_limits<std::int32_t>::max())
        return kGen2BadFormat;
    const GeomDim<int> dims(static_cast<int>(w), static_cast<int>(h));
    for (unsigned int b = 0; b < bands; ++b) {
        const std::uint32_t offset = header.getDataOffset(b);
        if (offset == 0)
            continue;
        // The data of a band end where the next band of this block that has data begins, or else
        // at the first data of a later block. With band offsets 500, 0, 800 the first band ends at
        // 800.
        std::uint32_t end = 0;
        for (unsigned int c = b + 1; c < bands && end == 0; ++c)
            end = header.getDataOffset(c);
        if (end == 0)
            end = dataAfter(k);
        auto band = std::make_unique<FileBand>(*this, end);
        if (stream_.seek(offset, kSeekFromStart) != kSuccess)
            return kGen2StreamFailed;
        if (const Status status = band->data().read(stream_, dims, file_.getStreamEnd()))
            return status;
        if (const Status status = band->checkOffsets())
            return status;
        out->setBand(b, band.release());
    }
    if (!cache_.empty()) {
        // Errors have returned by now, so the cache holds just blocks whose bands were all read.
        cache_[k].reset(out);
        callerOwns = false;
    }
    return kSuccess;
}

// Reads into one buffer shared by all calls on this sub-band, so the pointer handed out holds only
// until the next call, which may overwrite or reallocate it. On failure data is null.
Status Gen2FileSubbandInfo::fillData(std::uint32_t offset, std::uint64_t length, const std::uint8_t*& data)
{
    data = nullptr;
    // The sum is made in 64 bits so that it cannot wrap at 4 GiB, and the test comes before the
    // buffer grows to the requested length.
    if (std::uint64_t{offset} + length > static_cast<std::uint64_t>(file_.getStreamEnd()))
        return kGen2ShortRead;
    if (buffer_.size() < length)
        buffer_.resize(static_cast<std::size_t>(length));
    if (stream_.seek(offset, kSeekFromStart) != kSuccess)
        return kGen2StreamFailed;
    if (stream_.read(buffer_.data(), static_cast<std::uint32_t>(length)) != length)
        return kGen2ShortRead;
    data = buffer_.data();
    return kSuccess;
}

Gen2BlockIter::~Gen2BlockIter()
{
    release();
}

// Deletes the current block only when the iterator owns it; a cached one stays with its sub-band.
void Gen2BlockIter::release()
{
    if (currentOwned_)
        delete current_;
    current_ = nullptr;
    currentOwned_ = true;
}

// Collects the block numbers row by row and then loads the first block. A region that meets no
// cell is not an error: the result is kSuccess with a null current block.
Status Gen2BlockIter::begin(const Gen2Rect& r)
{
    release();
    pending_.clear();
    nextPending_ = 0;
    unsigned int firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
    if (!subband_.getRowColBoundForSupport(r, firstRow, lastRow, firstColumn, lastColumn))
        return kSuccess;
    for (unsigned int row = firstRow; row <= lastRow; ++row)
        subband_.forEachBlockInRow(row, firstColumn, lastColumn, [this](std::uint32_t k) { pending_.push_back(k); });
    return next();
}

// The end of the walk is kSuccess with a null current block, so callers must test the block as
// well as the status. The position advances before the outcome is known, so a call after a failed
// read goes on with the following block.
Status Gen2BlockIter::next()
{
    release();
    if (nextPending_ >= pending_.size())
        return kSuccess;
    bool callerOwns = true;
    const Status status = subband_.getBlock(pending_[nextPending_++], current_, callerOwns);
    // Recorded even on failure, so that release() frees a block that getBlock left half read.
    currentOwned_ = callerOwns;
    return status;
}

} // namespace Sid
