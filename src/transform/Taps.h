#pragma once

#include <ovin/transform/Resampler.h>

#include <cstdint>

// The tap rule that the horizontal and vertical tables share.

namespace Ovin::Taps {

struct Span {
    double scale;        ///< output extent over input extent
    double halfWidth;    ///< of the tap range, in input samples
    double inverseScale; ///< 1 / scale, read when reducing
};

/// Nearest integer, ties to even; saturating, and 0 for NaN.
std::int64_t roundEven(double value);
Span span(const Resampler& kernel, double scale, int inputCount);
/// Reflects `j` about sample 0 (not repeated) and about sample n - 1 (repeated) until it lies in 0 to n - 1.
std::int64_t reflect(std::int64_t j, std::int64_t n);
/// Appends the taps of output sample `outputIndex` to `taps[count]` on.
void build(const Resampler& kernel, int inputCount, int outputIndex, const Span& span, Contributer* taps, int& count);

} // namespace Ovin::Taps
