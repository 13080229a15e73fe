/*
 * Blends RGBA runs at a fixed opacity through two 256-entry tables, filled at construction, so
 * that each colour byte costs two lookups and an addition. The row splitter needs setSourceRow
 * before copy, since it reads from the row kept there; the blender gets both runs with each call.
 */
#include "blit/RgbaBlenders.h"

#include <algorithm>
#include <cstddef>

namespace Ovin::Blit {

namespace {

/// i × weight / 255 rounded to nearest; it never falls halfway, so rounding up from .5 is exact.
std::uint8_t weighted(int i, int weight)
{
    // For i = 100 and weight = 128 the quotient is 50.2, and (25600 + 255) / 510 gives 50.
    return static_cast<std::uint8_t>((2 * i * weight + 255) / 510);
}

constexpr std::ptrdiff_t kPixel = 4;

} // namespace

BlendWeights::BlendWeights(int opacity)
{
    const int weight = std::clamp(opacity, 0, 255);
    for (int i = 0; i < 256; ++i) {
        source_[i] = weighted(i, weight);
        // The two weights add up to 255, so a source share is at most `weight` and a destination
        // share at most 255 - `weight`: their sum always fits a byte.
        destination_[i] = weighted(i, 255 - weight);
    }
}

template <bool kTransparent> void RgbaBlendRowSplitterOf<kTransparent>::setSourceRow(unsigned char* row, int width)
{
    row_ = row;
    width_ = width;
}

template <bool kTransparent>
void RgbaBlendRowSplitterOf<kTransparent>::copy(unsigned char* destination, int first, int sourceStart, int count)
{
    if (count <= 0)
        return;
    unsigned char const* source = row_ + kPixel * sourceStart;
    // Reversed, with first = 10 and count = 4, source pixel 0 goes to pixel 13 and source pixel 3
    // to pixel 10.
    unsigned char* to = destination + kPixel * (reverse_ ? first + count - 1 : first);
    const std::ptrdiff_t step = reverse_ ? -kPixel : kPixel;
    for (int i = 0; i < count; ++i)
        if (!kTransparent || source[kPixel * i + 3] != 0)
            weights_.blend(to + step * i, source + kPixel * i);
}

template <bool kTransparent>
void RgbaBlenderOf<kTransparent>::copy(unsigned char* destination, int destinationStart, unsigned char* source,
                                       int sourceStart, int count)
{
    unsigned char* to = destination + kPixel * destinationStart;
    unsigned char const* from = source + kPixel * sourceStart;
    for (int i = 0; i < count; ++i)
        if (!kTransparent || from[kPixel * i + 3] != 0)
            weights_.blend(to + kPixel * i, from + kPixel * i);
}

template <bool kTransparent>
void RgbaBlenderOf<kTransparent>::draw(unsigned char* destination, int destinationStart, ImagePixel value, int count)
{
    // The colour is the same for the whole run, so its shares are looked up once. Its alpha is not
    // consulted, even in the transparent variant.
    const auto shares = weights_.sourceShares(value.data());
    unsigned char* to = destination + kPixel * destinationStart;
    for (int i = 0; i < count; ++i)
        for (int channel = 0; channel < 3; ++channel) {
            unsigned char& byte = to[kPixel * i + channel];
            byte = static_cast<unsigned char>(shares[channel] + weights_.destinationShare(byte));
        }
}

// The member bodies are defined in this file, so a variant used elsewhere must be instantiated
// here.
template class RgbaBlendRowSplitterOf<false>;
template class RgbaBlendRowSplitterOf<true>;
template class RgbaBlenderOf<false>;
template class RgbaBlenderOf<true>;

} // namespace Ovin::Blit
