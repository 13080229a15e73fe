#pragma once

#include <ovin/pixel/RgbColor.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace Ovin {

static_assert(std::endian::native == std::endian::little, "colour words are read in little-endian order");

/// A colour table as 32-bit words in memory order, which a lookup loop reads faster than the colours themselves.
inline std::array<std::uint32_t, 256> wordsOf(const std::array<RgbColor, 256>& colours)
{
    std::array<std::uint32_t, 256> words;
    std::memcpy(words.data(), colours.data(), sizeof words);
    return words;
}

/// Pixel x of `out` becomes the word of byte x of `in`. Eight indices are read at once: the stores to `out` may
/// alias `in` as far as the compiler knows, which would otherwise cost a load for every index.
inline void lookUp(const std::uint32_t* words, const std::uint8_t* in, std::uint8_t* out, int width)
{
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        std::uint64_t indices;
        std::memcpy(&indices, in + x, 8);
        std::uint32_t pixels[8];
        for (int k = 0; k < 8; ++k)
            pixels[k] = words[(indices >> (8 * k)) & 255];
        std::memcpy(out + 4 * x, pixels, sizeof pixels);
    }
    for (; x < width; ++x) {
        const std::uint32_t word = words[in[x]];
        std::memcpy(out + 4 * x, &word, 4);
    }
}

} // namespace Ovin
