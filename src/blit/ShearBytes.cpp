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

void ShearBytes(unsigned char* destination, unsigned char const* source, unsigned char const* table, std::size_t bytes,
                std::size_t neighbour)
{
    using Byte = std::uint8_t;
    const hn::ScalableTag<Byte> d;
    const std::size_t lanes = hn::Lanes(d);
    constexpr std::size_t kChunk = 2048;
    constexpr std::size_t kMostLanes = 256;
    HWY_ALIGN Byte shares[kChunk + kMostLanes + 8];

    auto lookUp = [&](hn::Vec<decltype(d)> value) {
        auto share = hn::Zero(d);
        const auto sixteen = hn::Set(d, Byte{16});
        for (int part = 0; part < 16; ++part) {
            const auto entries = hn::LoadDup128(d, table + 16 * part);
            share = hn::IfThenElse(hn::Lt(value, sixteen), hn::TableLookupBytes(entries, value), share);
            value = hn::Sub(value, sixteen);
        }
        return share;
    };

    Byte carry[4] = {};
    std::size_t end = bytes;
    while (end > 0) {
        const std::size_t start = end > kChunk ? end - kChunk : 0;
        const std::size_t length = end - start;
        unsigned char const* from = source + start;
        unsigned char* to = destination + start;
        // The whole chunk's shares first; nothing in it has been written yet.
        std::size_t i = 0;
        for (; lanes >= 16 && i + lanes <= length; i += lanes) // the shuffles need whole 16-byte blocks
            hn::Store(lookUp(hn::LoadU(d, from + i)), d, shares + i);
        for (; i < length; ++i)
            shares[i] = table[from[i]];
        std::copy(carry, carry + neighbour, shares + length);
        std::copy(shares, shares + neighbour, carry);
        // Then from the top down, each block read before the store that could overwrite it.
        std::size_t top = length;
        for (; top >= lanes; top -= lanes) {
            const std::size_t at = top - lanes;
            const auto kept = hn::Sub(hn::LoadU(d, from + at), hn::LoadU(d, shares + at));
            hn::StoreU(hn::Add(kept, hn::LoadU(d, shares + at + neighbour)), d, to + at);
        }
        while (top-- > 0)
            to[top] = static_cast<Byte>(from[top] - shares[top] + shares[top + neighbour]);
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

} // namespace Ovin::Blit
#endif
