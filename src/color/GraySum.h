#pragma once

// Gray levels from integer channels: 0.299 R + 0.587 G + 0.114 B + 0.5, rounded to nearest, ties to even, with the
// weights and 0.5 taken as the nearest doubles and the sum formed in extended precision, left to right. The
// precision matters: in doubles white loses a level. Equal channels keep their value.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Ovin::Gray {

/// The weighed sum as the definition forms it; the reference for the fast forms below.
inline int longSum(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    const long double t = ((static_cast<long double>(red) * 0.299 + static_cast<long double>(0.5)) +
                           static_cast<long double>(green) * 0.587) +
                          static_cast<long double>(blue) * 0.114;
    return static_cast<int>(std::lrintl(t));
}

/// 1000 times the sum of the weighed channels, exact in integers.
constexpr std::uint32_t scaledSum(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    return 299 * red + 587 * green + 114 * blue;
}

/// The same level for channels of up to 16 bits. Apart from a multiple of 1000, where the rounding meets a tie
/// and the extended sum decides, the level is the scaled sum divided by 1000 and rounded up.
inline int sum(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    const std::uint32_t scaled = scaledSum(red, green, blue);
    if (scaled % 1000 == 0)
        return longSum(red, green, blue);
    return static_cast<int>((scaled + 999) / 1000);
}

/// Levels of a row of 8-bit RGB pixels, 4 bytes each; `RedFirst` tells the channel order. The scaled sums and their
/// division by 1000, rounded up, are formed in floats, exact for these integers, so that the loop vectorises; the
/// rare ties are settled afterwards.
template <bool RedFirst> [[gnu::always_inline]] inline void row8(const std::uint8_t* in, std::uint8_t* out, int width)
{
    constexpr float kFirst = RedFirst ? 299.0f : 114.0f;
    constexpr float kLast = RedFirst ? 114.0f : 299.0f;
    constexpr int kChunk = 64;
    for (int start = 0; start < width; start += kChunk) {
        const int end = width - start < kChunk ? width : start + kChunk;
        int ties = 0;
        for (int x = start; x < end; ++x) {
            std::uint32_t word;
            std::memcpy(&word, in + 4 * x, 4);
            const float scaled = kFirst * static_cast<float>(word & 255) +
                                 587.0f * static_cast<float>((word >> 8) & 255) +
                                 kLast * static_cast<float>((word >> 16) & 255);
            const auto level = static_cast<int>((scaled + 999.0f) * 0.001f);
            out[x] = static_cast<std::uint8_t>(level);
            ties |= static_cast<float>(level) * 1000.0f == scaled;
        }
        if (ties == 0)
            continue;
        for (int x = start; x < end; ++x) {
            const std::uint8_t* pixel = in + 4 * x;
            const std::uint32_t red = pixel[RedFirst ? 0 : 2], blue = pixel[RedFirst ? 2 : 0];
            if (static_cast<std::uint32_t>(out[x]) * 1000 == scaledSum(red, pixel[1], blue))
                out[x] = static_cast<std::uint8_t>(longSum(red, pixel[1], blue));
        }
    }
}

/// The same, compiled once more for wider vectors where the processor has them.
void row8(const std::uint8_t* in, std::uint8_t* out, int width, bool redFirst);

/// round(255 x value) held to 0 to 255; NaN gives 0.
inline std::uint8_t unitToByte(double value)
{
    const double scaled = 255.0 * value;
    if (!(scaled > 0.0))
        return 0;
    if (scaled >= 255.0)
        return 255;
    return static_cast<std::uint8_t>(std::lrint(scaled));
}

/// The level of float or half channels, without the 0.5 of the integer sum.
inline std::uint8_t unitLevel(double red, double green, double blue)
{
    return unitToByte(0.299 * red + 0.587 * green + 0.114 * blue);
}

} // namespace Ovin::Gray
