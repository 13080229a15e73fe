#pragma once

// Float-to-byte conversions of the point filters, safe on NaN and on values far outside a byte.

#include <cmath>
#include <cstdint>

namespace InternalFilters::Rounding {

/// Nearest integer, ties to even, limited to [lo, hi]; NaN gives lo.
inline int nearestEven(double value, int lo, int hi)
{
    if (!(value >= lo))
        return lo;
    if (value >= hi)
        return hi;
    return int(std::nearbyint(value));
}

inline std::uint8_t nearestEvenByte(double value)
{
    return std::uint8_t(nearestEven(value, 0, 255));
}

/// Integer part of a non-negative value, limited to [0, 255]; NaN gives 0.
inline std::uint8_t truncatedByte(double value)
{
    if (!(value >= 0.0))
        return 0;
    if (value >= 255.0)
        return 255;
    return std::uint8_t(value);
}

} // namespace InternalFilters::Rounding
