#pragma once

// Whole-row bodies of the convolution and the median. Each takes, for every window row j, a pointer to the
// sample under cell (j, 0) of output pixel 0, so that cell (j, i) of pixel x is rows[j][x + i].

#include <cstdint>

namespace InternalFilters::RowKernels {

/// Scratch that the row bodies reuse, sized once for a row width.
struct Scratch {
    std::int32_t* sums32;
    std::int16_t* sums16;
    std::uint8_t* lows;
    std::uint8_t* mids;
    std::uint8_t* highs;
    std::uint32_t* histogram; ///< 256 entries
};

/// sum(value x weight) over the rows that are not null, divided by `divisor` (not 0) toward zero, clamped to a
/// byte: the convolution of a window whose missing rows and columns are abyss, when those columns read as 0.
void convolve(const std::uint8_t* const* rows, int rowCount, int colCount, const std::int32_t* kernel, int divisor,
              int width, std::uint8_t* out, const Scratch& scratch);

/// The median of each window, the lower middle value for an even count; every row pointer is set.
void median(const std::uint8_t* const* rows, int rowCount, int colCount, int width, std::uint8_t* out,
            const Scratch& scratch);

} // namespace InternalFilters::RowKernels
