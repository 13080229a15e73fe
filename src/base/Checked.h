#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <utility>

namespace Ovin {

/// The product of all factors as a `Result`, or nothing when it, or a step on the way, does not fit.
template <std::integral Result = std::int64_t, std::integral... Factors>
constexpr std::optional<Result> checkedProduct(Factors... factors)
{
    Result product = 1;
    if ((__builtin_mul_overflow(product, factors, &product) || ...))
        return std::nullopt;
    return product;
}

/// The sum of all terms as a `Result`, or nothing when it, or a step on the way, does not fit.
template <std::integral Result = std::int64_t, std::integral... Terms>
constexpr std::optional<Result> checkedSum(Terms... terms)
{
    Result sum = 0;
    if ((__builtin_add_overflow(sum, terms, &sum) || ...))
        return std::nullopt;
    return sum;
}

/// `value` as a `Result`, or nothing when it does not fit.
template <std::integral Result, std::integral Value> constexpr std::optional<Result> checkedCast(Value value)
{
    if (!std::in_range<Result>(value))
        return std::nullopt;
    return static_cast<Result>(value);
}

/// The quotient rounded up, for `count` >= 0 and `unit` > 0. Cannot overflow.
template <std::integral T> constexpr T divideRoundingUp(T count, std::type_identity_t<T> unit)
{
    return count / unit + (count % unit != 0);
}

} // namespace Ovin
