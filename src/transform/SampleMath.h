#pragma once

#include <ovin/transform/Resampler.h>

#include "base/Rounding.h"

#include <cstdint>

// The per-sample arithmetic of the resampling passes: float weights, double sums in tap order, one rounding half
// up. The horizontal passes form each product in double, the vertical ones in float.

namespace Ovin::SampleMath {

template <bool FloatProducts> inline double product(float weight, float value)
{
    if constexpr (FloatProducts)
        return static_cast<double>(weight * value);
    else
        return static_cast<double>(weight) * static_cast<double>(value);
}

/// One RGBA output pixel whose taps may include holes (alpha 0). `pixelOf(k)` is tap k's input pixel. Without
/// holes the four bytes are summed alike. Among holes, each hole takes colour and alpha of its nearest tap that
/// is no hole, and the alpha is held within the alphas of the taps that are no holes: a translucent edge beside
/// holes never comes out more opaque than it is, and one of opaque taps comes out at 255 exactly.
template <bool FloatProducts, class PixelOf>
inline void holePixel(const Contributer* taps, int count, PixelOf pixelOf, std::uint8_t* out)
{
    int holes = 0;
    std::uint8_t lo = 255;
    std::uint8_t hi = 0;
    for (int k = 0; k < count; ++k) {
        const std::uint8_t a = pixelOf(k)[3];
        holes += a == 0;
        if (a != 0) {
            lo = a < lo ? a : lo;
            hi = a > hi ? a : hi;
        }
    }
    if (holes == 0) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < count; ++k)
                sum += product<FloatProducts>(taps[k].weight, pixelOf(k)[c]);
            out[c] = roundHalfUp<std::uint8_t>(sum);
        }
        return;
    }
    if (holes == count) {
        const std::uint8_t* p = pixelOf(0);
        out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 0;
        return;
    }
    double sum[4] = {0.0, 0.0, 0.0, 0.0};
    double solidWeight = 0.0;
    double holeWeight = 0.0;
    int lastHole = 0;
    for (int k = 0; k < count; ++k) {
        const float w = taps[k].weight;
        const std::uint8_t* p = pixelOf(k);
        if (p[3] != 0) {
            solidWeight += w;
        } else {
            lastHole = k;
            holeWeight += w;
            for (int d = 1; d < count; ++d) {
                if (k + d < count && pixelOf(k + d)[3] != 0) {
                    p = pixelOf(k + d);
                    break;
                }
                if (k - d >= 0 && pixelOf(k - d)[3] != 0) {
                    p = pixelOf(k - d);
                    break;
                }
            }
        }
        for (int c = 0; c < 4; ++c)
            sum[c] += product<FloatProducts>(w, p[c]);
    }
    if (holeWeight >= solidWeight) {
        const std::uint8_t* p = pixelOf(lastHole);
        out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 0;
        return;
    }
    for (int c = 0; c < 3; ++c)
        out[c] = roundHalfUp<std::uint8_t>(sum[c]);
    const std::uint8_t alpha = roundHalfUp<std::uint8_t>(sum[3]);
    out[3] = alpha < lo ? lo : alpha > hi ? hi : alpha;
}

/// One float output sample without no-data: the weighted sum held within the samples it is made from.
template <bool FloatProducts, class ValueOf>
inline float floatSample(const Contributer* taps, int count, ValueOf valueOf)
{
    double sum = 0.0;
    float lo = valueOf(0);
    float hi = lo;
    for (int k = 0; k < count; ++k) {
        const float v = valueOf(k);
        sum += product<FloatProducts>(taps[k].weight, v);
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    if (sum < lo)
        return lo;
    if (sum > hi)
        return hi;
    return static_cast<float>(sum);
}

/// Whether a sample is the no-data value `noData`: a NaN no-data value is every NaN.
inline bool isNoData(double sample, double noData)
{
    return sample == noData || (noData != noData && sample != sample);
}

/// One float output sample with the no-data value `noData`: the weight of missing samples goes to the strongest
/// valid tap, and the sample is missing when they weigh more than half. `vertical` adds the vertical passes'
/// test of a result equal to `noData`.
template <bool FloatProducts, class ValueOf>
inline float noDataSample(const Contributer* taps, int count, ValueOf valueOf, double noData, bool vertical)
{
    int missing = 0;
    for (int k = 0; k < count; ++k)
        missing += isNoData(static_cast<double>(valueOf(k)), noData);
    if (missing == 0)
        return floatSample<FloatProducts>(taps, count, valueOf);
    if (missing == count)
        return static_cast<float>(noData);
    double sum = 0.0;
    double total = 0.0;
    double missingWeight = 0.0;
    float lo = 0.0f;
    float hi = 0.0f;
    float strongest = 0.0f;
    float strongestWeight = 0.0f;
    bool any = false;
    for (int k = 0; k < count; ++k) {
        const float w = taps[k].weight;
        const float v = valueOf(k);
        total += w;
        if (isNoData(static_cast<double>(v), noData)) {
            missingWeight += w;
            continue;
        }
        sum += product<FloatProducts>(w, v);
        if (!any || v < lo)
            lo = v;
        if (!any || v > hi)
            hi = v;
        if (!any || w > strongestWeight) {
            strongest = v;
            strongestWeight = w;
        }
        any = true;
    }
    if (2.0 * missingWeight > total)
        return static_cast<float>(noData);
    const double r = sum + static_cast<double>(strongest) * missingWeight;
    if (vertical && r == noData)
        return static_cast<float>(noData);
    if (r < lo)
        return lo;
    if (r > hi)
        return hi;
    return static_cast<float>(r);
}

} // namespace Ovin::SampleMath
