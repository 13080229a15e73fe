// Vector body of the widening of three-byte pixels to four: whole vectors of pixels de-interleaved into red,
// green and blue and interleaved again with an opaque alpha.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "formats/tiff/TiffWidenRgb.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "formats/tiff/TiffWidenRgb.h"

#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace TiffWiden::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

void WidenRgb(const unsigned char* from, unsigned char* out, std::size_t pixels)
{
    const hn::ScalableTag<std::uint8_t> d;
    const std::size_t lanes = hn::Lanes(d);
    const auto alpha = hn::Set(d, std::uint8_t{255});
    std::size_t i = 0;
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

} // namespace TiffWiden::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace TiffWiden {
HWY_EXPORT(WidenRgb);
} // namespace TiffWiden

void widenRgbVector(const unsigned char* from, unsigned char* out, std::size_t pixels)
{
    HWY_DYNAMIC_DISPATCH(TiffWiden::WidenRgb)(from, out, pixels);
}
#endif
