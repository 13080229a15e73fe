/*
 * Turns a filter curve and a scale into taps, the weighted input positions that are summed for
 * each output sample. The span of the filter is worked out first, then the curve is sampled at
 * every position under it, the weights are brought to a sum of one, and positions outside the
 * input are folded back inside. Column taps go into one pool shared by all outputs, while row taps
 * are built for one output at a time. Callers size their buffers beforehand from the tap bounds
 * computed here.
 */
#include <ovin/transform/Resampler.h>

#include "base/Rounding.h"
#include "transform/Taps.h"

#include <ovin/base/StringBuffer.h>
#include <ovin/rows/ImageFilterException.h>

#include <climits>
#include <cmath>
#include <numbers>

namespace Ovin {

namespace {

/// The largest half-width whose tap count, 2 round(1 + h) + 1, a 32-bit count holds.
constexpr double kLargestHalf = (INT32_MAX - 4) / 2.0;
/// The same for a minimum width, which callers take three times.
constexpr double kLargestWidthHalf = (INT32_MAX / 3 - 4) / 2.0;

// Throws a pointer, so handlers have to catch `ImageFilterException*`.
[[noreturn]] void refuse(const char* stage)
{
    throw new ImageFilterException(AsciiStringBuffer(stage), ImageFilterException::kStageFailure);
}

double sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

} // namespace

double TriangleResampler::filter(double t) const
{
    const double a = std::fabs(t);
    return a < 1.0 ? 1.0 - a : 0.0;
}

// Computes 2a^3 - 3a^2 + 1, which falls from 1 at the centre through 0.5 at a = 0.5 to 0 at a = 1.
double CubicResampler::filter(double t) const
{
    const double a = std::fabs(t);
    return a < 1.0 ? (2.0 * a - 3.0) * a * a + 1.0 : 0.0;
}

// The two pieces meet at a = 0.5, where both give 0.5.
double BellResampler::filter(double t) const
{
    const double a = std::fabs(t);
    if (a < 0.5)
        return 0.75 - a * a;
    if (a < 1.5)
        return 0.5 * (a - 1.5) * (a - 1.5);
    return 0.0;
}

// Gives 2/3 at the centre and 1/6 at a distance of 1, so it smooths even at a scale of 1.
double BSplineResampler::filter(double t) const
{
    const double a = std::fabs(t);
    if (a < 1.0)
        return 0.5 * a * a * a - a * a + 2.0 / 3.0;
    if (a < 2.0)
        return (2.0 - a) * (2.0 - a) * (2.0 - a) / 6.0;
    return 0.0;
}

double Lanczos3Resampler::filter(double t) const
{
    const double a = std::fabs(t);
    return a < 3.0 ? sinc(a) * sinc(a / 3.0) : 0.0;
}

// Dips below zero between 1 and 2, about -0.035 at 1.5, so weighted sums can leave the range of
// the samples.
double MitchellResampler::filter(double t) const
{
    const double a = std::fabs(t);
    if (a < 1.0)
        return (7.0 * a * a * a - 12.0 * a * a + 16.0 / 3.0) / 6.0;
    if (a < 2.0)
        return (-(7.0 / 3.0) * a * a * a + 12.0 * a * a - 20.0 * a + 32.0 / 3.0) / 6.0;
    return 0.0;
}

// The caller owns the result, which is null for a type not listed.
Resampler* Resampler::create(Resample::FilterTypes type, double threshold)
{
    switch (type) {
    case Resample::kTriangle: return new TriangleResampler(threshold);
    case Resample::kCubic: return new CubicResampler(threshold);
    case Resample::kBell: return new BellResampler(threshold);
    case Resample::kBSpline: return new BSplineResampler(threshold);
    case Resample::kLanczos3: return new Lanczos3Resampler(threshold);
    case Resample::kMitchell: return new MitchellResampler(threshold);
    default: return nullptr;
    }
}

// Upper bound on the taps of one output. A width of 3 at scale 0.5 gives a half-width of 6 and
// room for 15, while `dense` visits 13 positions around a whole centre.
std::int64_t Resampler::reservation(double scale) const
{
    const double w = width();
    const double half = scale < 1.0 ? w / scale : w;
    // A reduction so strong that one sample's taps could not be counted is refused, as is a scale of 0 or less.
    if (!(scale > 0) && !std::isnan(scale))
        refuse("Resampler");
    if (!(half < kLargestHalf))
        refuse("Resampler");
    return 2 * roundToEven<std::int64_t>(1.0 + half) + 1;
}

// Packs the taps of all outputs end to end: counts of 5 and 6 put the lists at pool offsets 0, 5
// and 11. The lists point into `pool`, which must outlive them and have room for every tap, as
// nothing here checks its size.
void Resampler::setColumns(const double& scale, int inputCount, int outputCount, ContributerList* lists,
                           Contributer* pool) const
{
    if (outputCount <= 0)
        return;
    const Taps::Span span = Taps::span(*this, scale, inputCount);
    Contributer* next = pool;
    std::vector<float> weights;
    std::vector<double> scratch;
    for (int i = 0; i < outputCount; ++i) {
        int count = 0;
        Taps::build(*this, inputCount, i, span, next, count, weights, scratch);
        lists[i] = ContributerList{next, count};
        next += count;
    }
}

// `inverseScale` comes before `scale` in the parameters, but Span takes scale, half-width and
// inverse in that order.
void YResampleContributers(Resampler* kernel, int inputCount, int outputIndex, const double& inverseScale,
                           const double& scale, const double& halfWidth, Contributer* taps, int& count)
{
    count = 0;
    std::vector<float> weights;
    std::vector<double> scratch;
    Taps::build(*kernel, inputCount, outputIndex, Taps::Span{scale, halfWidth, inverseScale}, taps, count, weights,
                scratch);
}

int ResampleFilter::minimumInputWidth(int inputExtent, int outputExtent, Resample::FilterTypes type)
{
    // Division in double lets a zero extent reach the check below, which refuses it before
    // anything is narrowed to int.
    const double r = static_cast<double>(outputExtent) / static_cast<double>(inputExtent);
    double support = 3.0;
    switch (type) {
    case Resample::kTriangle:
    case Resample::kCubic: support = 1.0; break;
    case Resample::kBell: support = 1.5; break;
    case Resample::kBSpline:
    case Resample::kMitchell: support = 2.0; break;
    default: break;
    }
    const double half = r < 1.0 ? support / r : support;
    // No extent, or a reduction whose width an int cannot hold, is refused.
    if (inputExtent < 1 || outputExtent < 1 || !(half < kLargestWidthHalf))
        refuse("ResampleFilter");
    return static_cast<int>(2 * roundToEven<std::int64_t>(1.0 + half) + 1);
}

namespace Taps {

// The filter width is capped at the input count before it is stretched: width 3 over 2 samples at
// scale 0.5 gives a half-width of 4.
Span span(const Resampler& kernel, double scale, int inputCount)
{
    const double w = kernel.width();
    const double fw = w < inputCount ? w : static_cast<double>(inputCount);
    Span result{scale, fw, 1.0};
    if (scale < 1.0) {
        result.halfWidth = fw / scale;
        result.inverseScale = 1.0 / scale;
    }
    return result;
}

// The left edge mirrors without repeating sample 0, and the right edge repeats the last sample:
// for n = 5, -1 gives 1, 5 gives 4 and 6 gives 3. The loop handles positions that need several
// folds. `n` must be at least 1, or no position is in range.
std::int64_t reflect(std::int64_t j, std::int64_t n)
{
    while (j < 0 || j >= n) {
        if (j < 0)
            j = -j;
        if (j >= n)
            j = 2 * n - 1 - j;
    }
    return j;
}

std::int64_t dense(const Resampler& kernel, int outputIndex, const Span& span, std::vector<float>& weights,
                   std::vector<double>& scratch)
{
    const bool reducing = span.scale < 1.0;
    const double c = outputIndex / span.scale;
    const std::int64_t first = roundToEven<std::int64_t>(c - span.halfWidth);
    const std::int64_t last = roundToEven<std::int64_t>(c + span.halfWidth);
    const auto count = static_cast<std::size_t>(last - first + 1);
    scratch.resize(count);
    weights.resize(count);
    double sum = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        const double t = c - static_cast<double>(first + static_cast<std::int64_t>(k));
        // When reducing, the curve is stretched and lowered alike. For a triangle at scale 0.5,
        // output 3 has centre 6, and positions 4 to 8 weigh 0, 0.25, 0.5, 0.25 and 0.
        scratch[k] = reducing ? kernel.filter(t / span.inverseScale) / span.inverseScale : kernel.filter(t);
        sum += scratch[k];
    }
    // A zero sum cannot be divided by, and sums within 1e-6 of one leave the weights as they are.
    const bool normalise = sum != 0.0 && std::fabs(sum - 1.0) > 1e-6;
    for (std::size_t k = 0; k < count; ++k)
        weights[k] = static_cast<float>(normalise ? scratch[k] / sum : scratch[k]);
    return first;
}

// Appends from `count` on, so callers zero it first. Positions folded onto the same sample stay
// separate taps.
void appendReflected(std::int64_t first, const std::vector<float>& weights, int inputCount, Contributer* taps,
                     int& count)
{
    for (std::size_t k = 0; k < weights.size(); ++k) {
        if (weights[k] == 0.0f)
            continue;
        const std::int64_t j = first + static_cast<std::int64_t>(k);
        taps[count++] = Contributer{weights[k], static_cast<std::int32_t>(reflect(j, inputCount))};
    }
}

void build(const Resampler& kernel, int inputCount, int outputIndex, const Span& span, Contributer* taps, int& count,
           std::vector<float>& weights, std::vector<double>& scratch)
{
    // `dense` fills `weights` while the arguments are evaluated. The vector is passed by
    // reference, so `appendReflected` sees the new values.
    appendReflected(dense(kernel, outputIndex, span, weights, scratch), weights, inputCount, taps, count);
}

} // namespace Taps

} // namespace Ovin
