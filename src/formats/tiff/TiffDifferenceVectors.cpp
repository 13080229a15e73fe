// Vector bodies of the running sums that undo horizontal differencing: a sixteen-byte step starts at a whole
// pixel, sums its bytes by shifts and adds the last pixel summed before it; the next step starts after its last
// whole pixel.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "formats/tiff/TiffDifferenceVectors.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "formats/tiff/TiffDifferenceVectors.h"

#include <array>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace TiffDifferenceVectors::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

void sumPlain(unsigned char* row, std::size_t from, std::size_t bytes, std::size_t stride)
{
    for (std::size_t i = from < stride ? stride : from; i < bytes; ++i)
        row[i] = static_cast<unsigned char>(row[i] + row[i - stride]);
}

#if HWY_TARGET == HWY_SCALAR
void SumDifferences(unsigned char* row, std::size_t bytes, std::size_t stride)
{
    sumPlain(row, 0, bytes, stride);
}
#else
template <std::size_t Stride> void sumRow(unsigned char* row, std::size_t bytes)
{
    const hn::Full128<std::uint8_t> d;
    constexpr std::size_t kLanes = 16;
    constexpr std::size_t kStep = kLanes / Stride * Stride;
    // Each lane takes the sum of its own sample in the step's last pixel.
    alignas(16) std::array<std::uint8_t, kLanes> last{};
    for (std::size_t lane = 0; lane < kLanes; ++lane)
        last[lane] = static_cast<std::uint8_t>(kStep - Stride + lane % Stride);
    const auto lastPixel = hn::Load(d, last.data());
    auto carry = hn::Zero(d);
    std::size_t i = 0;
    if (bytes >= kLanes) {
        // Each step's bytes are loaded before the step before stores over them, so that no load waits on a store.
        auto differences = hn::LoadU(d, row);
        for (;;) {
            auto sums = hn::Add(differences, hn::ShiftLeftBytes<Stride>(d, differences));
            if constexpr (2 * Stride < kLanes)
                sums = hn::Add(sums, hn::ShiftLeftBytes<2 * Stride>(d, sums));
            if constexpr (4 * Stride < kLanes)
                sums = hn::Add(sums, hn::ShiftLeftBytes<4 * Stride>(d, sums));
            if constexpr (8 * Stride < kLanes)
                sums = hn::Add(sums, hn::ShiftLeftBytes<8 * Stride>(d, sums));
            sums = hn::Add(sums, carry);
            const bool more = i + kStep + kLanes <= bytes;
            if (more)
                differences = hn::LoadU(d, row + i + kStep);
            hn::StoreU(sums, d, row + i);
            carry = hn::TableLookupBytes(sums, lastPixel);
            i += kStep;
            if (!more)
                break;
        }
        // The bytes a step holds past its whole pixels are summed too.
        i += kLanes - kStep;
    }
    sumPlain(row, i, bytes, Stride);
}

void SumDifferences(unsigned char* row, std::size_t bytes, std::size_t stride)
{
    switch (stride) {
    case 1: sumRow<1>(row, bytes); break;
    case 2: sumRow<2>(row, bytes); break;
    case 3: sumRow<3>(row, bytes); break;
    case 4: sumRow<4>(row, bytes); break;
    default: sumPlain(row, 0, bytes, stride); break;
    }
}
#endif

} // namespace TiffDifferenceVectors::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace TiffDifferenceVectors {
HWY_EXPORT(SumDifferences);
} // namespace TiffDifferenceVectors

void sumDifferencesVector(unsigned char* row, std::size_t bytes, std::size_t stride)
{
    HWY_DYNAMIC_DISPATCH(TiffDifferenceVectors::SumDifferences)(row, bytes, stride);
}
#endif
