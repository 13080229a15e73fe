/*
 * Resizes single rows by nearest neighbour, for 1-bit pixels and for pixels of 1 to 16 whole
 * bytes. A worker is used in a fixed order: `init` builds the Scaler's table for a pair of widths,
 * `setRows` points the worker at a source and a target row, and `scaleRow` fills the target by
 * walking the table. That table holds either source indices or replication counts, so code reading
 * it must first know which.
 */
#include "transform/RowPixel.h"

#include "base/Rounding.h"

#include <cmath>
#include <cstring>

namespace Ovin {

void Scaler::initialize(int source, int target, bool buildTable)
{
    source_ = source;
    target_ = target;
    ratio_ = static_cast<double>(source) / target;
    table_.clear();
    twofold_ = false;
    if (!buildTable)
        return;
    // Widened to 64 bits because doubling a large `source` could overflow an int.
    twofold_ = static_cast<std::int64_t>(target) >= 2 * static_cast<std::int64_t>(source);
    if (twofold_) {
        buildCounts();
        return;
    }
    table_.resize(static_cast<std::size_t>(target));
    // Entry 0 keeps the zero that `resize` gives it. For source 3 and target 5 the positions 0.6,
    // 1.2, 1.8 and 2.4 round to 1, 1, 2, 2, so the table is 0, 1, 1, 2, 2.
    for (int j = 1; j < target; ++j) {
        const std::int32_t s = roundHalfUp(static_cast<double>(j) * source / target);
        table_[static_cast<std::size_t>(j)] = s < source ? s : source - 1;
    }
}

void Scaler::setToExpanding()
{
    if (twofold_)
        return;
    twofold_ = true;
    buildCounts();
}

// Each count is the difference of two rounded running totals, so the counts add up to exactly
// `target_`. For source 3 and target 7 the totals are 0, 2, 5, 7 and the counts 2, 3, 2.
void Scaler::buildCounts()
{
    table_.assign(static_cast<std::size_t>(source_), 0);
    auto total = [&](int k) { return roundHalfUp(static_cast<double>(k) * target_ / source_); };
    for (int i = 0; i < source_; ++i)
        table_[static_cast<std::size_t>(i)] = total(i + 1) - total(i);
}

void RowPixel::init(int sourceWidth, int targetWidth)
{
    scaler_.initialize(sourceWidth, targetWidth, true);
}

// Keeps the bare pointers, so both buffers must stay in place until the last `scaleRow` on them.
void RowPixel::setRows(const unsigned char* source, unsigned char* target)
{
    source_ = source;
    target_ = target;
}

std::unique_ptr<RowPixel> RowPixel::newRowPixel(DataModelAttributes::BitsPerPixel bpp)
{
    switch (bpp) {
    case DataModelAttributes::kBits1: return std::make_unique<RowPixelOne>();
    case DataModelAttributes::kBits8: return std::make_unique<RowPixelEight>();
    case DataModelAttributes::kBits16: return std::make_unique<RowPixelSixteen>();
    case DataModelAttributes::kBits32: return std::make_unique<RowPixelThirtyTwo>();
    case DataModelAttributes::kBits64: return std::make_unique<RowPixelSixtyFour>();
    case DataModelAttributes::kBits128: return std::make_unique<RowPixelBytes<16>>();
    default: return nullptr;
    }
}

template <int Bytes> void RowPixelBytes<Bytes>::copyPixel(int source, int target)
{
    std::memcpy(target_ + static_cast<std::size_t>(target) * Bytes, source_ + static_cast<std::size_t>(source) * Bytes,
                Bytes);
}

template <int Bytes> void RowPixelBytes<Bytes>::scaleRow()
{
    const std::int32_t* table = scaler_.table().data();
    const unsigned char* in = source_;
    unsigned char* out = target_;
    if (!scaler_.expandingTwofold()) {
        const int width = scaler_.target();
        for (int j = 0; j < width; ++j)
            std::memcpy(out + static_cast<std::size_t>(j) * Bytes, in + static_cast<std::size_t>(table[j]) * Bytes,
                        Bytes);
        return;
    }
    const int sources = scaler_.source();
    for (int i = 0; i < sources; ++i) {
        unsigned char pixel[Bytes];
        std::memcpy(pixel, in + static_cast<std::size_t>(i) * Bytes, Bytes);
        for (int k = table[i]; k > 0; --k, out += Bytes)
            std::memcpy(out, pixel, Bytes);
    }
}

// The member bodies live in this source file, so other sources can link only against the sizes
// instantiated here.
template class RowPixelBytes<1>;
template class RowPixelBytes<2>;
template class RowPixelBytes<4>;
template class RowPixelBytes<8>;
template class RowPixelBytes<16>;

void RowPixelOne::init(int sourceWidth, int targetWidth)
{
    RowPixel::init(sourceWidth, targetWidth);
    sourceWidth_ = sourceWidth;
    targetWidth_ = targetWidth;
    // Equal widths also take the counts, each being 1, which makes `scaleRow` a plain OR of the
    // source into the target.
    if (scaler_.expandingTwofold() || targetWidth >= sourceWidth) {
        scaler_.setToExpanding();
        copier_ = true;
    } else {
        copier_ = false;
        // From 100 pixels, a target of 40 is below 50 and samples with the wider masks; a target
        // of 60 uses the two-bit ones.
        masks_ = targetWidth < (sourceWidth >> 1) ? msucBits3 : msucBits2;
    }
}

void RowPixelOne::setRows(const unsigned char* source, unsigned char* target)
{
    RowPixel::setRows(source, target);
    std::memset(target, 0, static_cast<std::size_t>(targetWidth_ + 7) / 8);
}

void RowPixelOne::copyPixel(int source, int target)
{
    if (sourceBit(source))
        target_[target >> 3] |= static_cast<unsigned char>(0x80 >> (target & 7));
}

void RowPixelOne::scaleRow()
{
    const std::int32_t* table = scaler_.table().data();
    if (copier_) {
        int position = 0;
        int x = 0;
        while (x < sourceWidth_) {
            // A blank byte draws nothing, but its eight counts must still move the output
            // position. The width test leaves a partial last byte to the bitwise path.
            if ((x & 7) == 0 && x + 8 <= sourceWidth_ && source_[x >> 3] == 0) {
                for (int k = 0; k < 8; ++k)
                    position += table[x + k];
                x += 8;
                continue;
            }
            if (!sourceBit(x)) {
                position += table[x++];
                continue;
            }
            int run = 0;
            while (x < sourceWidth_ && sourceBit(x))
                run += table[x++];
            for (int p = position; p < position + run; ++p)
                target_[p >> 3] |= static_cast<unsigned char>(0x80 >> (p & 7));
            position += run;
        }
        return;
    }
    const int lastByte = (sourceWidth_ - 1) >> 3;
    // Keeps padding bits out of the neighbour test. With a width of 10 the last byte is 1 and the
    // mask 0xC0, so sampling pixel 9 narrows 0x60 to 0x40.
    const auto lastValid = static_cast<std::uint8_t>(0xFF << (7 - ((sourceWidth_ - 1) & 7)));
    for (int j = 0; j < targetWidth_; ++j) {
        const int s = table[j];
        std::uint8_t mask = masks_[s & 7];
        if ((s >> 3) == lastByte)
            mask &= lastValid;
        if (source_[s >> 3] & mask)
            target_[j >> 3] |= static_cast<unsigned char>(0x80 >> (j & 7));
    }
}

} // namespace Ovin
