// The CRC-32 folded sixteen bytes at a time: the remainder of the bytes so far is kept as a 128-bit value whose
// CRC is theirs, and each step multiplies it forward past the next block and adds that block in. The last value's
// sixteen bytes and the tail shorter than a block go through zlib.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "formats/png/CrcVectors.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "formats/png/CrcVectors.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace CrcVectors::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// Where carry-less multiplication would be emulated, zlib's tables are quicker.
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128 && HWY_TARGET != HWY_SSSE3
using D = hn::Full128<std::uint64_t>;
using V = hn::Vec<D>;

/// `x` carried past `k`'s distance: its low half times the low constant, its high half times the high one.
V fold(V x, V k)
{
    return hn::Xor(hn::CLMulLower(x, k), hn::CLMulUpper(x, k));
}

V block(const unsigned char* at)
{
    const D d;
    return hn::BitCast(d, hn::LoadU(hn::Repartition<std::uint8_t, D>(), at));
}

// x^(k·8 + 32) modulo the polynomial, bit-reflected: for four blocks (512 bits) and for one (128 bits).
constexpr std::uint64_t kFour[2] = {0x154442bd4, 0x1c6e41596};
constexpr std::uint64_t kOne[2] = {0x1751997d0, 0x0ccaa009e};

std::uint32_t Crc32(std::uint32_t crc, const unsigned char* bytes, std::size_t count)
{
    if (count < 64)
        return std::uint32_t(::crc32_z(crc, bytes, count));
    const D d;
    const V four = hn::LoadU(d, kFour);
    const V one = hn::LoadU(d, kOne);
    std::uint64_t first[2];
    std::memcpy(first, bytes, sizeof first);
    first[0] ^= std::uint32_t(~crc);
    V a = hn::LoadU(d, first);
    V b = block(bytes + 16), c = block(bytes + 32), e = block(bytes + 48);
    std::size_t at = 64;
    for (; at + 64 <= count; at += 64) {
        a = hn::Xor(fold(a, four), block(bytes + at));
        b = hn::Xor(fold(b, four), block(bytes + at + 16));
        c = hn::Xor(fold(c, four), block(bytes + at + 32));
        e = hn::Xor(fold(e, four), block(bytes + at + 48));
    }
    a = hn::Xor(fold(a, one), b);
    a = hn::Xor(fold(a, one), c);
    a = hn::Xor(fold(a, one), e);
    for (; at + 16 <= count; at += 16)
        a = hn::Xor(fold(a, one), block(bytes + at));
    unsigned char rest[16];
    hn::StoreU(hn::BitCast(hn::Repartition<std::uint8_t, D>(), a), hn::Repartition<std::uint8_t, D>(), rest);
    // The 128-bit value stands for the bytes so far with the running value already taken in.
    const uLong folded = ::crc32_z(0xFFFFFFFFUL, rest, sizeof rest);
    return std::uint32_t(::crc32_z(folded, bytes + at, count - at));
}
#else
std::uint32_t Crc32(std::uint32_t crc, const unsigned char* bytes, std::size_t count)
{
    return std::uint32_t(::crc32_z(crc, bytes, count));
}
#endif

} // namespace CrcVectors::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace CrcVectors {
HWY_EXPORT(Crc32);
} // namespace CrcVectors

std::uint32_t crc32Vector(std::uint32_t crc, const unsigned char* bytes, std::size_t count)
{
    return HWY_DYNAMIC_DISPATCH(CrcVectors::Crc32)(crc, bytes, count);
}
#endif
