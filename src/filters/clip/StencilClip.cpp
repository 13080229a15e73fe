/*
 * Turns an image into a span provider that reports, row by row, the runs of pixels that differ
 * from a key. It keeps its own copy of the image; begin() opens a fresh reader on it, nextRow()
 * loads the following row into a shared buffer and end() closes the reader. Loading a row scans it
 * once to count its runs, then rewinds, so the count is known before the first span is asked for.
 * begin() must come first, as no spans are given without a reader.
 */
#include <ovin/filters/clip/StencilClip.h>

#include "base/ByteOrder.h"

#include <algorithm>
#include <cstdint>

namespace InternalFilters {

using Ovin::DataModelAttributes;

namespace {

int pixelBitsOf(DataModelAttributes::BitsPerPixel bits)
{
    switch (bits) {
    case DataModelAttributes::kBits1: return 1;
    case DataModelAttributes::kBits8: return 8;
    case DataModelAttributes::kBits16: return 16;
    case DataModelAttributes::kBits32: return 32;
    // Other depths give -1, for which getNextSpan() finds no runs.
    default: return -1;
    }
}

} // namespace

StencilClip::StencilClip(Ovin::Image* stencil, Ovin::ImagePixel key) : key_(key)
{
    if (stencil == nullptr)
        return;
    stencil_ = std::make_unique<Ovin::Image>(*stencil);
    const Ovin::Size size = stencil_->size();
    width_ = std::max(size.width, 0);
    height_ = std::max(size.height, 0);
    pixelBits_ = pixelBitsOf(stencil_->dataModel().bitsPerPixel());
    bounds_ = Ovin::BoundingBox(0, 0, width_ - 1, height_ - 1);
    rowBuffer_.setSize(Ovin::DataModel::bytesPerRow(width_, stencil_->dataModel().bitsPerPixel()));
}

StencilClip::~StencilClip() = default;

OvinFilters::SpanProviderInterface* StencilClip::clone() const
{
    if (!stencil_)
        return new StencilClip(nullptr, key_);
    // The clone starts without a reader, so its row position is independent of this one's.
    return new StencilClip(stencil_.get(), key_);
}

void StencilClip::readRow()
{
    reader_->getNextRow(rowBuffer_);
    count_ = 0;
    position_ = 0;
    int x = 0, length = 0;
    // position_ must be 0 before counting and again after it, or callers would find the row
    // already used up.
    while (getNextSpan(x, length))
        ++count_;
    position_ = 0;
}

void StencilClip::begin()
{
    row_ = 0;
    count_ = 0;
    position_ = 0;
    reader_.reset();
    if (!stencil_)
        return;
    reader_.reset(stencil_->read(stencil_->size(), Ovin::Offset(0, 0)));
    if (!reader_)
        return;
    // The reader may need longer rows than the constructor allowed for, so the buffer grows before
    // the first row is read.
    if (reader_->bytesPerRow() > rowBuffer_.numBytes())
        rowBuffer_.setSize(reader_->bytesPerRow());
    readRow();
}

void StencilClip::end()
{
    row_ = 0;
    count_ = 0;
    reader_.reset();
}

bool StencilClip::nextRow()
{
    ++row_;
    count_ = 0;
    position_ = 0;
    if (row_ >= height_ || !reader_)
        return false;
    readRow();
    return true;
}

bool StencilClip::getNextSpan(int& x, int& length)
{
    length = 0;
    if (row_ >= height_ || !reader_)
        return false;
    int position = position_;
    bool found = false;
    switch (pixelBits_) {
    case 1: found = getNextRunOne(position, length); break;
    case 8: found = getNextRunEight(position, length); break;
    case 16: found = getNextRunSixteen(position, length); break;
    case 32: found = getNextRunThirtytwo(position, length); break;
    default: return false;
    }
    // Saved even when nothing is found: it then stands at width_, so further calls on this row
    // also fail.
    position_ = position;
    if (!found)
        return false;
    x = position;
    position_ = position + length;
    return true;
}

template <class Value> bool StencilClip::nextRun(int& position, int& length) const
{
    // The whole pixel value must match the key, the fourth byte of 32-bit pixels included. With
    // 8-bit pixels 0 0 5 7 0 9 and key 0, the first call gives position 2, length 2 and the next
    // position 5, length 1.
    const auto key = Ovin::loadUnaligned<Value>(key_.data());
    const unsigned char* row = rowBuffer_.dataPtr();
    auto at = [row](int x) { return Ovin::loadUnaligned<Value>(row + std::size_t(x) * sizeof(Value)); };
    int x = position;
    while (x < width_ && at(x) == key)
        ++x;
    position = x;
    if (x >= width_)
        return false;
    int end = x + 1;
    while (end < width_ && at(end) != key)
        ++end;
    length = end - x;
    return true;
}

bool StencilClip::getNextRunEight(int& position, int& length) const
{
    return nextRun<std::uint8_t>(position, length);
}

bool StencilClip::getNextRunSixteen(int& position, int& length) const
{
    return nextRun<std::uint16_t>(position, length);
}

bool StencilClip::getNextRunThirtytwo(int& position, int& length) const
{
    return nextRun<std::uint32_t>(position, length);
}

bool StencilClip::getNextRunOne(int& position, int& length) const
{
    // With a key of 1 set bits are the background and the runs are clear bits.
    const unsigned background = key_.data()[0] == 1 ? 1 : 0;
    const unsigned char* row = rowBuffer_.dataPtr();
    auto bit = [row](int x) { return unsigned(row[x >> 3] >> (7 - (x & 7))) & 1; };
    const unsigned char skip = background ? 0xFF : 0x00;
    int x = position;
    while (x < width_) {
        // Whole bytes are skipped only when all 8 pixels lie within the width, so padding bits
        // after the row never count.
        if ((x & 7) == 0 && x + 8 <= width_ && row[x >> 3] == skip) {
            x += 8;
            continue;
        }
        if (bit(x) != background)
            break;
        ++x;
    }
    position = x;
    if (x >= width_)
        return false;
    int end = x + 1;
    while (end < width_) {
        // The cast brings ~skip, an int, back to one byte; without it the comparison would never
        // hold.
        if ((end & 7) == 0 && end + 8 <= width_ && row[end >> 3] == std::uint8_t(~skip)) {
            end += 8;
            continue;
        }
        if (bit(end) == background)
            break;
        ++end;
    }
    length = end - x;
    return true;
}

} // namespace InternalFilters
