#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Ovin::Blit {

// Pixels of 8 to 128 bits are moved and compared as whole words. Caller rows may have any alignment, so every
// access goes through memcpy, which the compiler turns into one unaligned move.

struct Word128 {
    std::uint64_t low, high;
    friend bool operator==(Word128, Word128) = default;
};

template <int Bytes> struct WordOf;
template <> struct WordOf<1> {
    using type = std::uint8_t;
};
template <> struct WordOf<2> {
    using type = std::uint16_t;
};
template <> struct WordOf<4> {
    using type = std::uint32_t;
};
template <> struct WordOf<8> {
    using type = std::uint64_t;
};
template <> struct WordOf<16> {
    using type = Word128;
};

template <int Bytes> using Word = typename WordOf<Bytes>::type;

template <int Bytes> inline Word<Bytes> load(unsigned char const* pixel)
{
    if constexpr (Bytes == 1) {
        return *pixel; // a plain byte access, which the vectoriser handles better than a one-byte memcpy
    } else {
        Word<Bytes> word;
        std::memcpy(&word, pixel, Bytes);
        return word;
    }
}

template <int Bytes> inline void store(unsigned char* pixel, Word<Bytes> word)
{
    if constexpr (Bytes == 1)
        *pixel = word;
    else
        std::memcpy(pixel, &word, Bytes);
}

/// Byte offset of pixel `index`; 64 bits, since index × size can pass 2^31 in large tiles.
template <int Bytes> constexpr std::ptrdiff_t at(int index)
{
    return static_cast<std::ptrdiff_t>(index) * Bytes;
}

// Transparency tests: whether a source pixel is left out.

/// Every pixel is copied.
struct Opaque {
    static constexpr bool kOpaque = true;
    bool skips(unsigned char const*) const { return false; }
};

/// A pixel equal to the key in all its bits is transparent.
template <int Bytes> struct KeyTest {
    static constexpr bool kOpaque = false;
    Word<Bytes> key;
    bool skips(unsigned char const* pixel) const { return load<Bytes>(pixel) == key; }
};

/// An RGBA pixel with alpha (byte 3) 0 is transparent.
struct AlphaTest {
    static constexpr bool kOpaque = false;
    bool skips(unsigned char const* pixel) const { return pixel[3] == 0; }
};

/// Moves `count` pixels from `source` to `destination`, each stepping by its own number of bytes (negative to go
/// backward), leaving out those that `test` skips.
template <int Bytes, class Test>
inline void copyStepping(unsigned char* destination, std::ptrdiff_t destinationStep, unsigned char const* source,
                         std::ptrdiff_t sourceStep, int count, Test const& test)
{
    for (int i = 0; i < count; ++i) {
        unsigned char const* from = source + i * sourceStep;
        if (!test.skips(from))
            std::memcpy(destination + i * destinationStep, from, Bytes);
    }
}

/// Forward run from `source` to `destination`; one block copy when nothing is skipped.
template <int Bytes, class Test>
inline void copyForward(unsigned char* destination, unsigned char const* source, int count, Test const& test)
{
    if constexpr (Test::kOpaque) {
        if (count > 0)
            std::memcpy(destination, source, static_cast<std::size_t>(count) * Bytes);
    } else {
        copyStepping<Bytes>(destination, Bytes, source, Bytes, count, test);
    }
}

/// Destination pixel i receives source pixel `count - 1 - i`. The two runs do not overlap, which lets the
/// compiler turn whole vectors round.
template <int Bytes>
inline void copyReversed(unsigned char* __restrict destination, unsigned char const* __restrict source, int count)
{
    int i = 0;
    if constexpr (Bytes == 1) {
        // Eight bytes at a time: the vectoriser leaves a byte reversal alone, and a swap of a word's bytes is one
        // instruction.
        for (; i + 8 <= count; i += 8)
            store<8>(destination + i, __builtin_bswap64(load<8>(source + count - 8 - i)));
    }
    for (; i < count; ++i)
        store<Bytes>(destination + at<Bytes>(i), load<Bytes>(source + at<Bytes>(count - 1 - i)));
}

/// Stores the `Bytes` bytes at `value` into `count` pixels from `destination` on.
template <int Bytes> inline void fill(unsigned char* destination, unsigned char const* value, int count)
{
    if constexpr (Bytes == 1) {
        if (count > 0)
            std::memset(destination, *value, static_cast<std::size_t>(count));
    } else {
        const Word<Bytes> word = load<Bytes>(value);
        for (int i = 0; i < count; ++i)
            store<Bytes>(destination + at<Bytes>(i), word);
    }
}

} // namespace Ovin::Blit
