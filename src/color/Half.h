#pragma once

#include <Imath/half.h>

#include <cstdint>

namespace Ovin::Half {

/// The binary16 pattern nearest to `value`, ties to even.
inline std::uint16_t bits(float value)
{
    return Imath::half(value).bits();
}

inline float value(std::uint16_t bits)
{
    Imath::half half;
    half.setBits(bits);
    return static_cast<float>(half);
}

constexpr std::uint16_t kOne = 0x3C00;

} // namespace Ovin::Half
