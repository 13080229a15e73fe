#pragma once

#include <ovin/transform/Resampler.h>

#include <cstdint>
#include <vector>

// The tap rule that the horizontal and vertical tables share.

namespace Ovin::Taps {

struct Span {
    double scale;        ///< output extent over input extent
    double halfWidth;    ///< of the tap range, in input samples
    double inverseScale; ///< 1 / scale, read when reducing
};

Span span(const Resampler& kernel, double scale, int inputCount);
/// Reflects `j` about sample 0 (not repeated) and about sample n - 1 (repeated) until it lies in 0 to n - 1.
std::int64_t reflect(std::int64_t j, std::int64_t n);
/// The weights of output sample `outputIndex` at the positions first, first + 1, … before reflection, zeros kept,
/// into `weights`; returns the first position. `scratch` holds the unrounded weights; both are reused between calls.
std::int64_t dense(const Resampler& kernel, int outputIndex, const Span& span, std::vector<float>& weights,
                   std::vector<double>& scratch);
/// Appends the nonzero weights of a `dense` result that starts at `first` to `taps[count]` on, in order, at their
/// reflected positions.
void appendReflected(std::int64_t first, const std::vector<float>& weights, int inputCount, Contributer* taps,
                     int& count);
/// Appends the taps of output sample `outputIndex` to `taps[count]` on.
void build(const Resampler& kernel, int inputCount, int outputIndex, const Span& span, Contributer* taps, int& count,
           std::vector<float>& weights, std::vector<double>& scratch);

} // namespace Ovin::Taps
