// Vector body of the four-column stitch: four rows of four pixels are loaded, turned in registers, and stored as
// four pixels of each of the four destination rows.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "blit/TurnFours.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "blit/TurnFours.h"

#include <cstdint>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace Ovin::Blit::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

/// Pixel by pixel, from pixel `i` on.
inline void turnPixels(unsigned char const* source, std::ptrdiff_t stride, bool leftward, unsigned char* const* rows,
                       bool backward, int i, int count)
{
    for (; i < count; ++i)
        for (int j = 0; j < 4; ++j)
            std::memcpy(rows[j] + (backward ? -4 : 4) * std::ptrdiff_t(i),
                        source + i * stride + (leftward ? -4 : 4) * j, 4);
}

#if HWY_TARGET != HWY_SCALAR // which holds one pixel a vector
template <bool Leftward, bool Backward>
HWY_INLINE void turnBlocks(unsigned char const* source, std::ptrdiff_t stride, unsigned char* const* rows, int count)
{
    const hn::FixedTag<std::uint8_t, 16> bytes;
    const hn::FixedTag<std::uint32_t, 4> pixels;
    const hn::FixedTag<std::uint64_t, 2> pairs;
    // A row of the block, its pixels in column order.
    auto load = [&](int row) {
        unsigned char const* at = source + std::ptrdiff_t(row) * stride;
        const auto v = hn::BitCast(pixels, hn::LoadU(bytes, Leftward ? at - 12 : at));
        return Leftward ? hn::Reverse(pixels, v) : v;
    };
    auto store = [&](hn::Vec<decltype(pixels)> column, unsigned char* row, int i) {
        if (Backward)
            hn::StoreU(hn::BitCast(bytes, hn::Reverse(pixels, column)), bytes, row - std::ptrdiff_t(i + 3) * 4);
        else
            hn::StoreU(hn::BitCast(bytes, column), bytes, row + std::ptrdiff_t(i) * 4);
    };
    auto half = [&](hn::Vec<decltype(pixels)> v) { return hn::BitCast(pairs, v); };
    // Held apart from `rows`, which the byte stores could otherwise change for all the compiler knows.
    unsigned char* const to0 = rows[0];
    unsigned char* const to1 = rows[1];
    unsigned char* const to2 = rows[2];
    unsigned char* const to3 = rows[3];
    for (int i = 0; i + 4 <= count; i += 4) {
        const auto r0 = load(i), r1 = load(i + 1), r2 = load(i + 2), r3 = load(i + 3);
        const auto low01 = half(hn::InterleaveLower(pixels, r0, r1)), low23 = half(hn::InterleaveLower(pixels, r2, r3));
        const auto high01 = half(hn::InterleaveUpper(pixels, r0, r1));
        const auto high23 = half(hn::InterleaveUpper(pixels, r2, r3));
        store(hn::BitCast(pixels, hn::InterleaveLower(pairs, low01, low23)), to0, i);
        store(hn::BitCast(pixels, hn::InterleaveUpper(pairs, low01, low23)), to1, i);
        store(hn::BitCast(pixels, hn::InterleaveLower(pairs, high01, high23)), to2, i);
        store(hn::BitCast(pixels, hn::InterleaveUpper(pairs, high01, high23)), to3, i);
    }
}
#endif

void TurnFours(unsigned char const* source, std::ptrdiff_t stride, bool leftward, unsigned char* const* rows,
               bool backward, int count)
{
    int i = 0;
#if HWY_TARGET != HWY_SCALAR
    if (leftward)
        backward ? turnBlocks<true, true>(source, stride, rows, count)
                 : turnBlocks<true, false>(source, stride, rows, count);
    else
        backward ? turnBlocks<false, true>(source, stride, rows, count)
                 : turnBlocks<false, false>(source, stride, rows, count);
    i = count - count % 4;
#endif
    turnPixels(source, stride, leftward, rows, backward, i, count);
}

} // namespace Ovin::Blit::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace Ovin::Blit {

HWY_EXPORT(TurnFours);

void turnFours(unsigned char const* source, std::ptrdiff_t stride, bool leftward, unsigned char* const* rows,
               bool backward, int count)
{
    HWY_DYNAMIC_DISPATCH(TurnFours)(source, stride, leftward, rows, backward, count);
}

} // namespace Ovin::Blit
#endif
