#pragma once

// Bitonal rows: eight pixels a byte, pixel x in bit 7 - (x mod 8) of byte x / 8.

#include <cstdint>

namespace Ovin::Bits {

inline bool pixel(const std::uint8_t* row, int x)
{
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

/// One byte a pixel, `set` for a set bit and `clear` for a clear one.
inline void unpack(const std::uint8_t* in, std::uint8_t* out, int width, std::uint8_t set, std::uint8_t clear)
{
    const int whole = width & ~7;
    for (int x = 0; x < whole; x += 8) {
        const unsigned byte = in[x >> 3];
        for (int bit = 0; bit < 8; ++bit)
            out[x + bit] = (byte >> (7 - bit)) & 1 ? set : clear;
    }
    for (int x = whole; x < width; ++x)
        out[x] = pixel(in, x) ? set : clear;
}

/// Levels of 128 and above become set bits; the unused low bits of the last byte are 0.
inline void pack(const std::uint8_t* in, std::uint8_t* out, int width)
{
    const int whole = width & ~7;
    for (int x = 0; x < whole; x += 8) {
        unsigned byte = 0;
        for (int bit = 0; bit < 8; ++bit)
            byte |= unsigned(in[x + bit] >> 7) << (7 - bit);
        out[x >> 3] = static_cast<std::uint8_t>(byte);
    }
    if (whole < width) {
        unsigned byte = 0;
        for (int x = whole; x < width; ++x)
            byte |= unsigned(in[x] >> 7) << (7 - (x & 7));
        out[whole >> 3] = static_cast<std::uint8_t>(byte);
    }
}

} // namespace Ovin::Bits
