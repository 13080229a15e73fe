#pragma once

#include <cmath>
#include <concepts>
#include <limits>
#include <utility>

namespace Ovin {

/// The nearest value of `Result`.
template <std::integral Result = int, std::integral Value> constexpr Result saturate(Value value)
{
    using Limits = std::numeric_limits<Result>;
    if (std::cmp_less(value, Limits::min()))
        return Limits::min();
    return std::cmp_greater(value, Limits::max()) ? Limits::max() : static_cast<Result>(value);
}

/// Drops the fraction and saturates; NaN gives 0.
template <std::integral Result = int, std::floating_point Real> constexpr Result saturate(Real value)
{
    using Limits = std::numeric_limits<Result>;
    if (value >= static_cast<Real>(Limits::max()))
        return Limits::max();
    if (value > static_cast<Real>(Limits::min()))
        return static_cast<Result>(value);
    return value <= static_cast<Real>(Limits::min()) ? Limits::min() : 0;
}

/// Rounds to the nearest integer, ties to even, and saturates; NaN gives 0.
template <std::integral Result = int, std::floating_point Real> Result roundToEven(Real value)
{
    return saturate<Result>(std::rint(value));
}

/// floor(value + 0.5), saturated; NaN gives 0.
template <std::integral Result = int, std::floating_point Real> Result roundHalfUp(Real value)
{
    return saturate<Result>(std::floor(value + Real(0.5)));
}

} // namespace Ovin
