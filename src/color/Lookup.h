#pragma once

#include <ovin/pixel/RgbColor.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace Ovin {

/// A colour table as 32-bit words in memory order, which a lookup loop reads faster than the colours themselves.
inline std::array<std::uint32_t, 256> wordsOf(const std::array<RgbColor, 256>& colours)
{
    std::array<std::uint32_t, 256> words;
    std::memcpy(words.data(), colours.data(), sizeof words);
    return words;
}

/// Pixel x of `out` becomes the word of byte x of `in`.
inline void lookUp(const std::uint32_t* words, const std::uint8_t* in, std::uint8_t* out, int width)
{
    for (int x = 0; x < width; ++x) {
        const std::uint32_t word = words[in[x]];
        std::memcpy(out + 4 * x, &word, 4);
    }
}

} // namespace Ovin
