#pragma once

// The most that compressed bytes can decode to. A header that declares more than its data can hold is damaged,
// and is refused before the memory it asks for is taken.

#include <cstdint>
#include <limits>

namespace InternalFormats {

/// Deflate codes at best 258 bytes in one bit pair of a fixed-code match, so one byte of a stream gives at most
/// 1032; the stream's header, trailer and block headers only lower that.
constexpr std::uint64_t kDeflateExpansion = 1032;

/// An LZW code takes at least 9 bits and stands for at most one string of the table, which holds fewer than
/// 5120 entries, each at most one byte longer than an earlier one.
constexpr std::uint64_t kLzwExpansion = 5120 * 8 / 9 + 1;

/// A PackBits run takes a count byte and the byte it repeats, at most 128 times.
constexpr std::uint64_t kPackBitsExpansion = 64;

/// Whether `compressedBytes` of data compressed with at most `expansion` bytes out for each byte in can
/// decode to `decodedBytes`.
constexpr bool decodedSizeFits(std::uint64_t compressedBytes, std::uint64_t decodedBytes, std::uint64_t expansion)
{
    // A few bytes decode to a little more than their share: a block may end on a byte's first bits.
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() / expansion;
    return compressedBytes >= limit || decodedBytes <= (compressedBytes + 1) * expansion;
}

} // namespace InternalFormats
