#pragma once

#include "sid/gen3/MQDecoder.h"

#include <array>
#include <bit>
#include <cstdint>

// The decoder's registers held by value for the plane loops, with the input taken whole bytes at a time.

namespace Sid {

/// A context as `MQRun` keeps it: Qe in bits 32..47, so that it compares with the registers there
/// as they stand; the state index times two plus the MPS in the low byte.
using MQContext = std::uint64_t;

/// The contexts after an MPS exchange and after an LPS exchange, by the low byte of a context.
struct MQTransition {
    MQContext mps;
    MQContext lps;
};
inline constexpr MQContext mqContext(int state, int mps)
{
    return MQContext{static_state_table[state].qe} << 32 | static_cast<MQContext>(2 * state + mps);
}

inline constexpr std::array<MQTransition, 2 * kMQStates> mqTransitions = [] {
    std::array<MQTransition, 2 * kMQStates> table{};
    for (int state = 0; state < kMQStates; ++state)
        for (int mps = 0; mps < 2; ++mps) {
            const MQStateRow& row = static_state_table[state];
            table[2 * state + mps] = {mqContext(row.nmps, mps), mqContext(row.nlps, row.switchMps ? 1 - mps : mps)};
        }
    return table;
}();

/// The same table flat: the context after an MPS exchange at 2i, after an LPS exchange at 2i + 1.
inline constexpr std::array<MQContext, 4 * kMQStates> mqNext = [] {
    std::array<MQContext, 4 * kMQStates> table{};
    for (std::size_t i = 0; i < mqTransitions.size(); ++i) {
        table[2 * i] = mqTransitions[i].mps;
        table[2 * i + 1] = mqTransitions[i].lps;
    }
    return table;
}();

/// The same decoding as `mqDecide` and `mqRenormalize`, bit for bit on any input, with the registers
/// held by value so that a loop keeps them in machine registers, and the input taken whole bytes at a
/// time, up to three where no carry can come. Both registers sit in the upper half of a 64-bit word;
/// below the code register lie the input bits that are not yet shifted in. Taken from an `MQDecoder`
/// after `start` and stored back when the run ends.
class MQRun {
public:
    explicit MQRun(MQState& state)
        : a_(std::uint64_t{state.a} << 32),
          bits_(std::countr_zero(static_cast<unsigned>(state.mask)) + 1),
          pointer_(state.pointer),
          state_(state)
    {
        const std::uint32_t pending = state.current & ((2u << (bits_ - 1)) - 1);
        c_ = std::uint64_t{state.c} << 32 | std::uint64_t{pending} << (32 - bits_);
    }

    /// Writes the registers back, as the bit-serial steps would have left them.
    void store() const
    {
        state_.a = static_cast<std::uint32_t>(a_ >> 32);
        state_.c = static_cast<std::uint32_t>(c_ >> 32);
        // The bytes read ahead bring eight bits each: the current byte is the one they follow.
        const int ahead = (bits_ - 1) / 8;
        const std::uint8_t* current = pointer_ - ahead;
        state_.mask = static_cast<std::uint8_t>(1u << (bits_ - 8 * ahead - 1));
        state_.current = *current;
        state_.previousFF = *current == 0xFF;
        state_.pointer = current;
    }

    /// One decision in `context`, which adapts.
    int decide(MQContext& context)
    {
        const MQContext w = context;
        const std::uint64_t q = w & ~std::uint64_t{0xFF};
        a_ -= q;
        if (c_ >= q) [[likely]] {
            c_ -= q;
            if (a_ & kHalf) [[likely]]
                return static_cast<int>(w & 1);
            return exchange(context, w, a_ >= q);
        }
        // The conditional exchange: the MPS when the interval left is the larger one.
        const bool isMps = a_ < q;
        a_ = q;
        return exchange(context, w, isMps);
    }

    /// The same as `decide`, without branches on the registers: faster for contexts whose two
    /// outcomes are about as likely, where the branches would be mispredicted.
    int decideEvenly(MQContext& context)
    {
        int bit;
        context = decideWithout(context, bit);
        return bit;
    }

    /// One decision in a context of value `w`, without branches on the registers; returns the
    /// context's new value and sets `bit`. The plane loops keep the value of their last context in a
    /// register, so that a run of decisions in one context does not wait on memory.
    MQContext decideWithout(MQContext w, int& bit)
    {
        // Selections by masks of all ones or all zeros, which the compiler leaves without branches.
        const std::uint64_t q = w & ~std::uint64_t{0xFF};
        const std::uint64_t a = a_ - q;
        const std::uint64_t upper = c_ >= q;
        const std::uint64_t lps = upper ^ (a >= q);
        const std::uint64_t keep = upper & (a >> 47);
        const std::uint64_t upperMask = 0 - upper;
        const MQContext changed = mqNext[2 * (w & 0xFF) + lps];
        c_ -= q & upperMask;
        a_ = q ^ ((a ^ q) & upperMask);
        renormalize();
        bit = static_cast<int>((w ^ lps) & 1);
        return changed ^ ((changed ^ w) & (0 - keep));
    }

private:
    static constexpr std::uint64_t kHalf = std::uint64_t{0x8000} << 32;

    int exchange(MQContext& context, MQContext w, bool isMps)
    {
        const MQTransition& next = mqTransitions[w & 0xFF];
        context = isMps ? next.mps : next.lps;
        renormalize();
        return static_cast<int>((w & 1) ^ (isMps ? 0 : 1));
    }

    void renormalize()
    {
        // A lies in 1..0xFFFF here, so the count is 0..15.
        int n = __builtin_clzll(a_) - 16;
        a_ <<= n;
        if (n >= bits_) [[unlikely]] {
            do {
                c_ <<= bits_;
                n -= bits_;
                takeByte();
            } while (n >= bits_);
        }
        c_ <<= n;
        bits_ -= n;
    }

    // Called when every bit of the current byte is in the code register, as the bit-serial steps fetch.
    void takeByte()
    {
        const bool previousFF = *pointer_ == 0xFF;
        if (pointer_ == state_.end) {
            const std::uint8_t* next = pointer_;
            state_.refill(&next, &state_.length);
            pointer_ = next;
            state_.end = next + state_.length - 1;
        } else {
            ++pointer_;
        }
        const std::uint32_t byte = *pointer_;
        if (previousFF) {
            // A byte after 0xFF carries into the code register and brings seven bits.
            c_ += std::uint64_t{byte >> 7} << 32;
            c_ |= std::uint64_t{byte & 0x7F} << 25;
            bits_ = 7;
        } else {
            c_ |= std::uint64_t{byte} << 24;
            bits_ = 8;
        }
        // Up to two more bytes of the same buffer while none of them follows 0xFF, so that they bring
        // eight bits each and no carry: fewer stops to take input.
        while (bits_ <= 16 && pointer_ != state_.end && *pointer_ != 0xFF) {
            ++pointer_;
            c_ |= std::uint64_t{*pointer_} << (24 - bits_);
            bits_ += 8;
        }
    }

    std::uint64_t a_;
    std::uint64_t c_;
    int bits_; // input bits not yet shifted in, 1..24, of the bytes up to the one at `pointer_`
    const std::uint8_t* pointer_;
    MQState& state_;
};

/// The contexts of `mq` packed for a run, and back.
void mqPackContexts(const MQDecoder& mq, MQContext* contexts);
void mqUnpackContexts(const MQContext* contexts, MQDecoder& mq);

} // namespace Sid
