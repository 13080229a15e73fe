// Vector bodies of the widening of three-byte pixels to four and of the narrowing back: whole vectors of pixels
// de-interleaved into their samples and interleaved again with an opaque alpha, or without the fourth sample.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "formats/common/RgbVectors.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "formats/common/RgbVectors.h"

#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace RgbVectors::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

void WidenRgb(const unsigned char* from, unsigned char* out, std::size_t pixels)
{
    const hn::ScalableTag<std::uint8_t> d;
    const std::size_t lanes = hn::Lanes(d);
    const auto alpha = hn::Set(d, std::uint8_t{255});
    std::size_t i = 0;
    // Each step loads its pixels before it stores them, and stores below where the next step loads as long as
    // `from` lies at least `pixels` bytes above `out`: the row may be widened in place from there.
    for (; i + lanes <= pixels; i += lanes) {
        hn::Vec<decltype(d)> red, green, blue;
        hn::LoadInterleaved3(d, from + 3 * i, red, green, blue);
        hn::StoreInterleaved4(red, green, blue, alpha, d, out + 4 * i);
    }
    for (; i < pixels; ++i) {
        out[4 * i] = from[3 * i];
        out[4 * i + 1] = from[3 * i + 1];
        out[4 * i + 2] = from[3 * i + 2];
        out[4 * i + 3] = 255;
    }
}

void NarrowRgb(const unsigned char* from, unsigned char* out, std::size_t pixels)
{
    const hn::ScalableTag<std::uint8_t> d;
    const std::size_t lanes = hn::Lanes(d);
    std::size_t i = 0;
    // Each step loads its pixels before it stores them, and stores below where the next step loads, so `out` may
    // be `from`.
    for (; i + lanes <= pixels; i += lanes) {
        hn::Vec<decltype(d)> red, green, blue, fourth;
        hn::LoadInterleaved4(d, from + 4 * i, red, green, blue, fourth);
        hn::StoreInterleaved3(red, green, blue, d, out + 3 * i);
    }
    for (; i < pixels; ++i) {
        const unsigned char r = from[4 * i], g = from[4 * i + 1], b = from[4 * i + 2];
        out[3 * i] = r;
        out[3 * i + 1] = g;
        out[3 * i + 2] = b;
    }
}

} // namespace RgbVectors::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace RgbVectors {
HWY_EXPORT(WidenRgb);
HWY_EXPORT(NarrowRgb);
} // namespace RgbVectors

void widenRgbVector(const unsigned char* from, unsigned char* out, std::size_t pixels)
{
    HWY_DYNAMIC_DISPATCH(RgbVectors::WidenRgb)(from, out, pixels);
}

void narrowRgbVector(const unsigned char* from, unsigned char* out, std::size_t pixels)
{
    HWY_DYNAMIC_DISPATCH(RgbVectors::NarrowRgb)(from, out, pixels);
}
#endif
