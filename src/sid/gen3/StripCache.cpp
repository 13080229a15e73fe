/*
 * Serves single rows of a band's coefficients out of a strip that is decoded as a whole and kept,
 * one per band. fill_line and copy_line both go through prepareBuffer, which returns the kept
 * strip when it covers the row and has exactly the same columns. Otherwise decode reads the strip
 * from the source and applies the inverse colour transform. info_ is held by reference and must
 * outlive the cache.
 */
#include "sid/gen3/StripCache.h"

#include "sid/gen3/DecodeBase.h"
#include "sid/gen3/Gen3Status.h"

#include <algorithm>
#include <new>

namespace Sid {

Status StripCache::create(const Gen3PipelineInfo& info, std::unique_ptr<StripCache>& out)
{
    std::unique_ptr<StripCache> cache(new (std::nothrow) StripCache(info));
    if (!cache)
        return kGen3NoMemory;
    cache->transform_ = Gen3ColorTransformStuff::create(info.colorTransform, info.components);
    if (!cache->transform_)
        return kGen3NoMemory;
    // The stored transform is swapped for its inverse once, here, so that decode can apply it as
    // it stands.
    if (cache->transform_->active) {
        const Gen3ColorTransform inverse = Gen3ColorTransformSupport::getInverse(cache->transform_->transform);
        if (inverse == kTransformInvalid || info.components < 3)
            return kGen3BadRequest;
        cache->transform_->transform = inverse;
    }
    cache->subblockSize_ = info.subblockSize;
    cache->components_ = info.components;
    try {
        // Slots start null; prepareBuffer allocates a band's buffer when it is first asked for.
        cache->strips_.resize(info.bands.size());
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    }
    out = std::move(cache);
    return kSuccess;
}

Status StripCache::decode(Buffer& buffer, const DecodeBase* source, std::uint8_t band)
{
    const GeomRect<int, true> rect(static_cast<int>(buffer.firstColumn), static_cast<int>(buffer.firstRow),
                                   static_cast<int>(buffer.lastColumn), static_cast<int>(buffer.lastRow));
    if (const Status status = source->input_coef(buffer.data.data(), band, rect))
        return status;
    if (!transform_->active)
        return kSuccess;
    return Gen3ColorTransformSupport::doTransform(
        transform_->transform, buffer.data.data(), components_, buffer.width(),
        static_cast<int>(buffer.lastRow - buffer.firstRow + 1), 1, static_cast<int>(buffer.width()));
}

Status StripCache::prepareBuffer(Buffer*& out, const DecodeBase* source, std::uint8_t band, std::uint32_t row,
                                 std::uint32_t x0, std::uint32_t x1)
{
    const Gen3BandInfo& b = info_.bands[band];
    // Strips start at multiples of subblockSize_ and the last is cut at the band's height: size
    // 64, height 150 and row 130 give rows 128 to 149. The row must lie inside the band.
    const std::uint32_t first = row - row % subblockSize_;
    const std::uint32_t last = static_cast<std::uint32_t>(std::min<std::uint64_t>(first + subblockSize_, b.height) - 1);
    std::unique_ptr<Buffer>& slot = strips_[band];
    if (slot && slot->firstColumn == x0 && slot->lastColumn == x1 && row >= slot->firstRow && row <= slot->lastRow) {
        out = slot.get();
        return kSuccess;
    }
    try {
        if (!slot || slot->firstColumn != x0 || slot->lastColumn != x1) {
            slot.reset();
            slot = std::make_unique<Buffer>();
            slot->components = static_cast<std::int16_t>(components_);
            slot->firstColumn = x0;
            slot->lastColumn = x1;
        }
        slot->firstRow = first;
        slot->lastRow = last;
        const std::size_t plane = std::size_t{slot->width()} * (last - first + 1);
        // The block only grows, so a shorter last strip reuses it. The component pointers are
        // still set anew, since plane changes with the strip's height and resize may move the
        // storage.
        if (slot->block.size() < plane * components_)
            slot->block.resize(plane * components_);
        slot->data.resize(components_);
        for (std::size_t c = 0; c < components_; ++c)
            slot->data[c] = slot->block.data() + c * plane;
    } catch (const std::bad_alloc&) {
        slot.reset();
        return kGen3NoMemory;
    }
    if (const Status status = decode(*slot, source, band)) {
        // The slot already carries the new row range, so keeping it would let the next request hit
        // on coefficients that were not decoded.
        slot.reset();
        return status;
    }
    out = slot.get();
    return kSuccess;
}

Status StripCache::fill_line(int** lines, const DecodeBase* source, std::uint8_t band, std::uint32_t row,
                             std::uint32_t x0, std::uint32_t x1)
{
    return copy_line(lines, 0, source, band, row, x0, x1);
}

Status StripCache::copy_line(int** lines, int step, const DecodeBase* source, std::uint8_t band, std::uint32_t row,
                             std::uint32_t x0, std::uint32_t x1)
{
    Buffer* buffer = nullptr;
    if (const Status status = prepareBuffer(buffer, source, band, row, x0, x1))
        return status;
    const std::size_t offset = std::size_t{row - buffer->firstRow} * buffer->width();
    for (std::size_t c = 0; c < components_; ++c) {
        const int* from = buffer->data[c] + offset;
        if (step == 0) {
            // Writes through this pointer change the kept strip, and it holds only until the
            // band's strip is decoded again or replaced.
            lines[c] = const_cast<int*>(from);
            continue;
        }
        // The entries between the steps stay untouched: with step 2, value 3 goes to lines[c][6].
        for (std::uint32_t k = 0; k < buffer->width(); ++k)
            lines[c][static_cast<std::ptrdiff_t>(k) * step] = from[k];
    }
    return kSuccess;
}

} // namespace Sid
