// Vector body of the row shear. The shares are looked up sixteen table entries at a time with byte shuffles,
// one chunk of the row at a time into a buffer on the stack, and then combined with the source.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "blit/ShearBytes.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "blit/ShearBytes.h"

#include <algorithm>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace Ovin::Blit::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

/// The table's entries for the bytes of `value`, sixteen entries at a time.
template <class D> hn::Vec<D> LookUp(D d, unsigned char const* table, hn::Vec<D> value)
{
    auto share = hn::Zero(d);
    const auto sixteen = hn::Set(d, std::uint8_t{16});
    for (int part = 0; part < 16; ++part) {
        const auto entries = hn::LoadDup128(d, table + 16 * part);
        share = hn::IfThenElse(hn::Lt(value, sixteen), hn::TableLookupBytes(entries, value), share);
        value = hn::Sub(value, sixteen);
    }
    return share;
}

/// `into[i]` = table[from[i]] for i below `count`.
template <class D>
void LookUpRun(D d, unsigned char const* table, unsigned char const* from, std::uint8_t* into, std::size_t count)
{
    const std::size_t lanes = hn::Lanes(d);
    std::size_t i = 0;
    for (; lanes >= 16 && i + lanes <= count; i += lanes) // the shuffles need whole 16-byte blocks
        hn::StoreU(LookUp(d, table, hn::LoadU(d, from + i)), d, into + i);
    for (; i < count; ++i)
        into[i] = table[from[i]];
}

/// `to[i]` = from[i] − given[i] + taken[i] for i below `length`, from the top down, each block read before the store
/// that could overwrite it.
template <class D>
void Combine(D d, unsigned char const* from, std::uint8_t const* given, std::uint8_t const* taken, unsigned char* to,
             std::size_t length)
{
    const std::size_t lanes = hn::Lanes(d);
    std::size_t top = length;
    for (; top >= lanes; top -= lanes) {
        const std::size_t at = top - lanes;
        const auto kept = hn::Sub(hn::LoadU(d, from + at), hn::LoadU(d, given + at));
        hn::StoreU(hn::Add(kept, hn::LoadU(d, taken + at)), d, to + at);
    }
    while (top-- > 0)
        to[top] = static_cast<std::uint8_t>(from[top] - given[top] + taken[top]);
}

void ShearBytes(unsigned char* destination, unsigned char const* source, unsigned char const* table, std::size_t bytes,
                std::size_t neighbour)
{
    using Byte = std::uint8_t;
    const hn::ScalableTag<Byte> d;
    constexpr std::size_t kChunk = 2048;
    constexpr std::size_t kMostLanes = 256;
    HWY_ALIGN Byte shares[kChunk + kMostLanes + 8];

    Byte carry[4] = {};
    std::size_t end = bytes;
    while (end > 0) {
        const std::size_t start = end > kChunk ? end - kChunk : 0;
        const std::size_t length = end - start;
        unsigned char const* from = source + start;
        unsigned char* to = destination + start;
        // The whole chunk's shares first; nothing in it has been written yet.
        LookUpRun(d, table, from, shares, length);
        std::copy(carry, carry + neighbour, shares + length);
        std::copy(shares, shares + neighbour, carry);
        Combine(d, from, shares, shares + neighbour, to, length);
        end = start;
    }
}

void ShareBytesRightward(unsigned char* destination, unsigned char const* source, unsigned char const* table,
                         std::size_t bytes, std::size_t neighbour, unsigned char const* edge)
{
    using Byte = std::uint8_t;
    const hn::ScalableTag<Byte> d;
    constexpr std::size_t kChunk = 2048;
    constexpr std::size_t kMostLanes = 256;
    HWY_ALIGN Byte shares[kChunk + kMostLanes + 16];

    std::size_t end = bytes;
    while (end > 0) {
        // A chunk that does not start the row has at least a pixel before it.
        const std::size_t start = end > kChunk + 8 ? end - kChunk : 0;
        const std::size_t length = end - start;
        unsigned char const* from = source + start;
        unsigned char* to = destination + start;
        // The shares of the pixels before each byte first, those of the byte `neighbour` before it: the edge's
        // before the row. Nothing before the chunk's end has been written yet.
        unsigned char const* shared = start == 0 ? from : from - neighbour;
        Byte* into = start == 0 ? shares + neighbour : shares;
        const std::size_t count = start == 0 ? length : length + neighbour;
        if (start == 0)
            std::copy(edge, edge + neighbour, shares);
        LookUpRun(d, table, shared, into, count);
        Combine(d, from, shares + neighbour, shares, to, length);
        end = start;
    }
}

} // namespace Ovin::Blit::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace Ovin::Blit {

HWY_EXPORT(ShearBytes);

void shearBytesVector(unsigned char* destination, unsigned char const* source, unsigned char const* table,
                      std::size_t bytes, std::size_t neighbour)
{
    HWY_DYNAMIC_DISPATCH(ShearBytes)(destination, source, table, bytes, neighbour);
}

HWY_EXPORT(ShareBytesRightward);

void shareBytesRightwardVector(unsigned char* destination, unsigned char const* source, unsigned char const* table,
                               std::size_t bytes, std::size_t neighbour, unsigned char const* edge)
{
    HWY_DYNAMIC_DISPATCH(ShareBytesRightward)(destination, source, table, bytes, neighbour, edge);
}

} // namespace Ovin::Blit
#endif
