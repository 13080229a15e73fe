/*
 * Delivers the rows of a region of a SID image, at full size or reduced by a power of two. The
 * caller sets the region and scaled size first; beginReadingRows() then fixes the level, the row
 * size and the strip height from them. getRow() copies out of a decoded strip, and
 * incrementRowPointer() only marks when the next strip is due, so decoding happens on the first
 * getRow() of each strip. Rows are counted in the chosen level's pixels while the region stays in
 * full-size pixels. doneReadingRows() releases the strip.
 */
#include "formats/sid/SidRowIterator.h"

#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/pixel/DataBuffer.h>

#include "formats/common/InternalAutoLock.h"
#include "sid/stage/SceneBuffer.h"
#include "sid/support/LevelMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// A strip holds at most this many bytes of delivered rows, and at least this many rows.
constexpr std::int64_t kStripBytes = 200 * 1048576;
// The row minimum wins over the byte limit: once a row is longer than 209715200 / 10 = 20971520
// bytes, a strip of ten rows exceeds kStripBytes.
constexpr std::int64_t kLeastStripRows = 10;

// Throws a pointer to a new exception object, so a handler has to catch it by pointer.
[[noreturn]] void throwCorrupt()
{
    throw new Ovin::FormatCodecException(Ovin::AsciiStringBuffer("Corrupt image file"),
                                         Ovin::FormatCodecException::kCorruptImageFile);
}

} // namespace

SidRowIteratorUC::SidRowIteratorUC(Sid::ImageStage* image, int height, int width, int depth)
    : image_(image), height_(height), width_(width), depth_(depth)
{
    setRegionToExtents();
}

SidRowIteratorUC::~SidRowIteratorUC() = default;

// The shifts copy the highest set bit into all lower ones, and subtracting half leaves that bit
// alone: 6 becomes 7, then 7 - 3 = 4. Zero gives zero.
unsigned SidRowIteratorUC::floorPowerOf2(unsigned value)
{
    value |= value >> 1;
    value |= value >> 2;
    value |= value >> 4;
    value |= value >> 8;
    value |= value >> 16;
    return value - (value >> 1);
}

unsigned SidRowIteratorUC::ceilingPowerOf2(unsigned value)
{
    if (value == 0)
        return 0;
    // Subtracting 1 first lets an exact power map to itself: 4 becomes 3, stays 3 and returns 4,
    // while 5 becomes 4, fills to 7 and returns 8. A value above 0x80000000 would wrap to 0.
    value -= 1;
    value |= value >> 1;
    value |= value >> 2;
    value |= value >> 4;
    value |= value >> 8;
    value |= value >> 16;
    return value + 1;
}

// Picks the reduction level for a wanted height, first by exact match and then by the nearest
// power of two. 1000 rows to 250 match level 2 at once, since 1000 >> 2 is 250.
int SidRowIteratorUC::levelFor(int regionRows, int scaledHeight, int deepest)
{
    if (deepest < 0 || regionRows < 1 || scaledHeight < 1)
        return 0;
    deepest = std::min(deepest, 30);
    // A height that a level gives exactly takes the first such level.
    for (int i = 0; i <= deepest; ++i)
        if ((regionRows >> i) == scaledHeight)
            return i;
    // Adding a half before rounding leans towards the stronger reduction: 1000 / 300 is 3.33,
    // which becomes 3.83 and rounds to 4.
    const double ratio = std::nearbyint(double(regionRows) / double(scaledHeight) + 0.5);
    const unsigned r = ratio >= 4294967295.0 ? 0x80000000u : static_cast<unsigned>(ratio);
    const unsigned f = floorPowerOf2(r), c = ceilingPowerOf2(r);
    // A tie goes to the larger power. 1000 rows to 180 give 6, which lies 2 from both 4 and 8, so
    // 8 is chosen, or level 3.
    const unsigned chosen = c - r <= r - f ? c : f;
    for (int i = 0; i <= deepest; ++i)
        if ((1u << i) == chosen)
            return i;
    // The chosen power lies beyond what the image offers, so its deepest level is used.
    return deepest;
}

void SidRowIteratorUC::setRegionToExtents()
{
    startRow_ = startColumn_ = 0;
    // Region ends are inclusive, so a height of 0 gives an end of -1 and numRows() returns 0.
    endRow_ = height_ - 1;
    endColumn_ = width_ - 1;
}

void SidRowIteratorUC::setStart(int row, int column)
{
    // The inner max keeps the clamp's upper bound from falling below its lower one when the image
    // has no rows or columns.
    startRow_ = std::clamp(row, 0, std::max(height_ - 1, 0));
    startColumn_ = std::clamp(column, 0, std::max(width_ - 1, 0));
}

void SidRowIteratorUC::getStart(int& row, int& column) const
{
    row = startRow_;
    column = startColumn_;
}

void SidRowIteratorUC::setEnd(int row, int column)
{
    endRow_ = std::clamp(row, 0, std::max(height_ - 1, 0));
    endColumn_ = std::clamp(column, 0, std::max(width_ - 1, 0));
}

void SidRowIteratorUC::getEnd(int& row, int& column) const
{
    row = endRow_;
    column = endColumn_;
}

bool SidRowIteratorUC::setScaledSize(const Ovin::Size& size)
{
    scaledWidth_ = size.width;
    scaledHeight_ = size.height;
    // Both sides must be positive and strictly smaller than the whole image, not the region.
    // Otherwise the request is refused and rows come at full size.
    scaled_ = size.width > 0 && size.height > 0 && size.width < width_ && size.height < height_;
    return scaled_;
}

int SidRowIteratorUC::numColumns() const
{
    return scaled_ ? scaledWidth_ : std::max(endColumn_ - startColumn_ + 1, 0);
}

int SidRowIteratorUC::numRows() const
{
    return scaled_ ? scaledHeight_ : std::max(endRow_ - startRow_ + 1, 0);
}

int SidRowIteratorUC::rowBytes() const
{
    return static_cast<int>(std::int64_t{numColumns()} * depth_ / 8);
}

// Uses the column count fixed by beginReadingRows(), whereas rowBytes() follows the current
// settings. Strip offsets must use this one to agree with the allocated strip.
int SidRowIteratorUC::scaledRowBytes() const
{
    return static_cast<int>(std::int64_t{columns_} * depth_ / 8);
}

void SidRowIteratorUC::beginReadingRows()
{
    level_ = 0;
    if (scaled_ && image_)
        level_ =
            levelFor(endRow_ - startRow_ + 1, scaledHeight_, Sid::LevelMath::magToLevel(image_->getMinMagnification()));
    scaleFactor_ = 1 << level_;
    // Converts the first row to the level's pixels: row 100 at factor 4 starts at row 25.
    currentRow_ = scaled_ ? startRow_ / scaleFactor_ : startRow_;
    columns_ = numColumns();
    rows_ = numRows();
    const std::int64_t rowBytes = std::int64_t{columns_} * depth_ / 8;
    // With 20000 columns of 32 bits a row takes 80000 bytes, so a strip holds 209715200 / 80000 =
    // 2621 rows, then no more than the rows to deliver.
    std::int64_t stripRows = rowBytes > 0 ? kStripBytes / rowBytes : kLeastStripRows;
    stripRows = std::max(stripRows, kLeastStripRows);
    stripRows = std::min<std::int64_t>(stripRows, std::max(rows_, 1));
    stripRows_ = static_cast<int>(stripRows);
    try {
        strip_.assign(static_cast<std::size_t>(stripRows * rowBytes), 0xFF);
        navigator_ = image_ ? std::make_unique<Sid::Navigator>(*image_) : nullptr;
    } catch (const std::bad_alloc&) {
        throwCorrupt();
    }
    rowInStrip_ = 0;
    stripNeeded_ = true;
    reading_ = true;
}

void SidRowIteratorUC::decodeStrip()
{
    rowInStrip_ = 0;
    stripNeeded_ = false;
    // Whatever the level's image does not cover stays white (and opaque).
    std::fill(strip_.begin(), strip_.end(), std::uint8_t{0xFF});
    if (!navigator_ || columns_ < 1)
        return;
    // The scene is given in the level's pixels, and the magnification tells the decoder which
    // level that is: factor 4 is 0.25.
    const double mag = 1.0 / scaleFactor_;
    // The strip starts on a whole column of the level.
    const int levelColumn = startColumn_ / scaleFactor_;
    const Sid::Scene wanted(levelColumn, currentRow_, columns_, stripRows_, mag);
    Sid::Status status = Sid::kSuccess;
    try {
        navigator_ = std::make_unique<Sid::Navigator>(*image_, wanted);
        // Clipping may shrink the scene or move its start; a region wholly outside the image
        // leaves a white strip and is not an error.
        if (!navigator_->clipToImage())
            return;
        const Sid::Scene& scene = navigator_->getScene();
        const int cols = scene.getNumCols(), rows = scene.getNumRows();
        // Where the clipped scene begins inside the strip. The test below makes sure the copy
        // stays within the strip's rows and columns before copyStrip() writes.
        const int dx = scene.getUpperLeftCol() - startColumn_ / scaleFactor_;
        const int dy = scene.getUpperLeftRow() - currentRow_;
        if (cols < 1 || rows < 1 || dx < 0 || dy < 0 || dx + cols > columns_ || dy + rows > stripRows_)
            return;
        Sid::SceneBuffer buffer(image_->getPixelProps(), static_cast<unsigned>(cols), static_cast<unsigned>(rows),
                                nullptr);
        {
            // The lock covers only the decoder's read; copying from the local buffer needs none.
            const InternalFormats::AutoMutexLocker lock;
            status = image_->read(scene, buffer);
        }
        if (status == Sid::kSuccess)
            copyStrip(buffer, dx, dy);
    } catch (const std::bad_alloc&) {
        status = Sid::kOutOfMemory;
    } catch (const Sid::UtilException& e) {
        status = e.getStatus();
    }
    if (status != Sid::kSuccess)
        throwCorrupt();
}

void SidRowIteratorUC::copyStrip(const Sid::SceneBuffer& buffer, int dx, int dy)
{
    const std::size_t rowBytes = static_cast<std::size_t>(scaledRowBytes());
    // Counted in pixels, and of the buffer's whole width, which can be more than the window's
    // columns; stepping by the window width would then skew the rows.
    const std::size_t pitch = buffer.getTotalNumCols();
    const unsigned cols = buffer.getWindowNumCols();
    const unsigned rows = buffer.getWindowNumRows();
    const int pixelBytes = depth_ / 8;
    std::uint8_t* first = strip_.data() + std::size_t(dy) * rowBytes + std::size_t(dx) * std::size_t(pixelBytes);
    if (depth_ != 32) {
        // One band: rows as they lie, samples in memory order.
        const auto* from = static_cast<const std::uint8_t*>(buffer.getWindowBandData(0));
        const std::size_t bytes = std::size_t(cols) * std::size_t(pixelBytes);
        for (unsigned r = 0; r < rows; ++r)
            std::memcpy(first + r * rowBytes, from + r * pitch * std::size_t(pixelBytes), bytes);
        return;
    }
    // Red, green and blue into the first three bytes of each pixel; the fourth keeps its opaque 0xFF.
    const auto* red = static_cast<const std::uint8_t*>(buffer.getWindowBandData(0));
    const auto* green = static_cast<const std::uint8_t*>(buffer.getWindowBandData(1));
    const auto* blue = static_cast<const std::uint8_t*>(buffer.getWindowBandData(2));
    for (unsigned r = 0; r < rows; ++r) {
        std::uint8_t* to = first + r * rowBytes;
        const std::size_t at = r * pitch;
        for (unsigned c = 0; c < cols; ++c) {
            to[4 * c] = red[at + c];
            to[4 * c + 1] = green[at + c];
            to[4 * c + 2] = blue[at + c];
        }
    }
}

void SidRowIteratorUC::getRow(Ovin::DataBuffer* row)
{
    if (!reading_ || !row)
        throwCorrupt();
    // The strip is decoded from currentRow_, which has already advanced to the strip's first row
    // when this flag is set.
    if (stripNeeded_)
        decodeStrip();
    const std::size_t bytes = static_cast<std::size_t>(scaledRowBytes());
    if (bytes)
        std::memcpy(row->dataPtr(), strip_.data() + std::size_t(rowInStrip_) * bytes, bytes);
}

// Does not check for the end of the region, so the caller counts rows with numRows(). Leaving
// decoding to getRow() means that stepping past the last row decodes nothing.
bool SidRowIteratorUC::incrementRowPointer()
{
    ++rowInStrip_;
    ++currentRow_;
    if (rowInStrip_ >= stripRows_)
        stripNeeded_ = true;
    return true;
}

void SidRowIteratorUC::doneReadingRows()
{
    navigator_.reset();
    strip_.clear();
    strip_.shrink_to_fit();
    // From here getRow() throws until beginReadingRows() is called again; the region and scaled
    // size are kept.
    reading_ = false;
}
