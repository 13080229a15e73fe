#pragma once

#include <cstdint>

namespace Ovin {

/// One colour of four bytes in the order red, green, blue, alpha; alpha 255 is opaque and 0 transparent.
/// Palettes and colour tables are arrays of it.
struct RgbColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;

    constexpr RgbColor() = default;
    constexpr RgbColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255)
        : red(r), green(g), blue(b), alpha(a)
    {}

    constexpr bool operator==(const RgbColor&) const = default;
};

static_assert(sizeof(RgbColor) == 4);

} // namespace Ovin
