/*
 * Delivers an image region as rows of gray or four-byte pixels, pulling separate band lines from a
 * reader. Region and scaled size are chosen first; `beginReadingRows` turns them into the reader's
 * view and sizes one line buffer per band; each `getRow` then decodes one line and lays it out.
 * Rows come strictly in sequence, as the reader keeps the position.
 */
#include "formats/common/RasterRowIterator.h"

#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/pixel/DataBuffer.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <numeric>

namespace InternalFormats {
namespace {

[[noreturn]] void throwCorrupt()
{
    throw new Ovin::FormatCodecException(Ovin::AsciiStringBuffer("Corrupt image file"),
                                         Ovin::FormatCodecException::kCorruptImageFile);
}

} // namespace

RasterRowIterator::RasterRowIterator(RasterReader* reader, int rows, int columns, Pixels pixels)
    : reader_(reader), rows_(rows), columns_(columns), pixels_(pixels)
{
    setRegionToExtents();
}

// The delegated constructor stores the raw pointer before `owned_` takes the reader over; the
// reader object itself does not move, so `reader_` stays good.
RasterRowIterator::RasterRowIterator(std::unique_ptr<RasterReader> reader, int rows, int columns, Pixels pixels)
    : RasterRowIterator(reader.get(), rows, columns, pixels)
{
    owned_ = std::move(reader);
}

void RasterRowIterator::setRegionToExtents()
{
    startRow_ = startColumn_ = 0;
    endRow_ = rows_ - 1;
    endColumn_ = columns_ - 1;
}

void RasterRowIterator::setStart(int row, int column)
{
    // The inner max keeps the upper bound at 0 for an image without rows, since std::clamp needs
    // its bounds in order.
    startRow_ = std::clamp(row, 0, std::max(rows_ - 1, 0));
    startColumn_ = std::clamp(column, 0, std::max(columns_ - 1, 0));
}

void RasterRowIterator::setEnd(int row, int column)
{
    endRow_ = std::clamp(row, 0, std::max(rows_ - 1, 0));
    endColumn_ = std::clamp(column, 0, std::max(columns_ - 1, 0));
}

bool RasterRowIterator::setScaledSize(const Ovin::Size& size)
{
    if (size.width < 1 || size.height < 1 || (pixels_ != Pixels::Gray && size.width > INT_MAX / 4))
        return false;
    scaledWidth_ = size.width;
    scaledHeight_ = size.height;
    scaled_ = true;
    return true;
}

void RasterRowIterator::beginReadingRows()
{
    currentRow_ = startRow_;
    // Cleared first, so that after a refused view `getRow` throws instead of going on with an
    // earlier one.
    viewSet_ = false;
    int bands[4];
    // The enumerator's value is the band count: Rgb is 3, which asks for bands 0, 1 and 2.
    const std::size_t count = std::size_t(pixels_);
    std::iota(bands, bands + count, 0);
    if (!reader_ || numColumns() < 1 || numRows() < 1 ||
        !reader_->setView(std::span<const int>(bands, count), startColumn_, startRow_, endColumn_, endRow_,
                          numColumns(), numRows()))
        throwCorrupt();
    lines_.assign(count, std::vector<std::uint8_t>(std::size_t(numColumns())));
    viewSet_ = true;
}

void RasterRowIterator::getRow(Ovin::DataBuffer* row)
{
    if (!viewSet_)
        throwCorrupt();
    std::uint8_t* pointers[4] = {};
    for (std::size_t b = 0; b < lines_.size(); ++b)
        pointers[b] = lines_[b].data();
    // Decoded before the buffer is looked at, so a null `row` still uses up one line.
    if (!reader_->readLine(std::span<std::uint8_t* const>(pointers, lines_.size())))
        throwCorrupt();
    if (!row || !row->dataPtr())
        return;
    unsigned char* out = row->dataPtr();
    if (pixels_ == Pixels::Gray) {
        std::memcpy(out, pointers[0], std::size_t(std::clamp(row->numBytes(), 0, numColumns())));
        return;
    }
    // Only whole pixels are written: a 10-byte buffer takes at most 2 and its last 2 bytes stay as
    // they were.
    const int pixels = std::min(numColumns(), row->numBytes() / 4);
    const std::uint8_t* alpha = pixels_ == Pixels::Rgba ? pointers[3] : nullptr;
    for (int x = 0; x < pixels; ++x) {
        out[4 * x] = pointers[0][x];
        out[4 * x + 1] = pointers[1][x];
        out[4 * x + 2] = pointers[2][x];
        out[4 * x + 3] = alpha ? alpha[x] : 255;
    }
}

} // namespace InternalFormats
