/*
 * Decodes binary decisions from MQ-coded bytes, the adaptive arithmetic coding used by JPEG 2000.
 * Initialisation loads the interval and code registers from the first bytes, and the batch decoder
 * then turns a list of context codes into one output byte per decision. Bytes come through a
 * refill callback when a buffer is used up, so reading can go on past the end of the data.
 */
#include "sid/gen3/MQDecoder.h"

#include <algorithm>
#include <cstdlib>

namespace Sid {

const std::uint8_t byteFF = 0xFF;
const std::uint8_t byte7F = 0x7F;

// Stands in for data that have run out, one byte per call: FF, or 7F if the last byte read was FF.
// After a final 12 it yields FF, 7F, FF, 7F and so on without end. The 7F has its top bit clear,
// as the bit stuffing after an FF requires.
void terminateRead(const std::uint8_t** pointer, std::int32_t* length)
{
    const bool lastWasFF = *pointer && **pointer == 0xFF;
    *pointer = lastWasFF ? &byte7F : &byteFF;
    *length = 1;
}

// The callback sees the old pointer, still on the last byte read, before it is replaced. It must
// supply at least one byte, since `end` is the address of the last byte and not one past it.
void mqRefill(MQState& s)
{
    const std::uint8_t* pointer = s.pointer;
    std::int32_t length = s.length;
    s.refill(&pointer, &length);
    s.pointer = pointer;
    s.length = length;
    s.end = pointer + length - 1;
}

namespace {

// The byte after the current one, refilling at the end of the buffer.
std::uint8_t nextByte(MQState& s)
{
    if (s.pointer == s.end) {
        mqRefill(s);
    } else {
        ++s.pointer;
    }
    return *s.pointer;
}

} // namespace

void mqInitDecoding(MQState& s)
{
    if (s.length <= 0 || !s.pointer)
        mqRefill(s);
    s.end = s.pointer + s.length - 1;
    const std::uint32_t b0 = *s.pointer;
    const std::uint32_t b1 = nextByte(s);
    if (b0 != 0xFF) {
        // Takes 15 bits, leaving the lowest bit of the second byte for later, which the mask 0x01
        // marks: 12 35 gives 0x091A with one bit, 1, unread.
        s.c = ((b0 << 8) | b1) >> 1;
        s.mask = 0x01;
        s.current = static_cast<std::uint8_t>(b1);
        s.previousFF = b1 == 0xFF;
    } else {
        // After an FF the next byte's top bit is a carry position, so the result equals (0xFF <<
        // 7) + b1: 7F gives 0x7FFF and 85 gives 0x8005. The second byte is then used up, so a
        // third is fetched and the mask starts at its top bit.
        s.c = (b1 & 0x80) ? (0x100u << 7) | (b1 & 0x7F) : (0xFFu << 7) | (b1 & 0x7F);
        const std::uint8_t b2 = nextByte(s);
        s.mask = 0x80;
        s.current = b2;
        s.previousFF = b2 == 0xFF;
    }
    s.a = 0x8000;
}

// A code other than 0xFFFF is one decision in context code >> 1. The value 0xFFFF announces a run,
// and the entry after it is the number of decisions in context 0. The output needs room for all of
// them. Registers are worked on in a local copy and stored back at the end.
void mqDecodeWithSpeedup(MQState& state, std::uint32_t count, const std::uint16_t* codes, std::uint8_t** out)
{
    MQState s = state;
    std::uint8_t* o = *out;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint16_t code = codes[i];
        if (code != 0xFFFF) {
            *o++ = static_cast<std::uint8_t>(mqDecide(s, s.qe, s.stateIndex, s.mps, code >> 1));
            continue;
        }
        if (++i >= count)
            break;
        std::uint32_t n = codes[i];
        while (n > 0) {
            if (s.mps[0] == 1) {
                *o++ = static_cast<std::uint8_t>(mqDecide(s, s.qe, s.stateIndex, s.mps, 0));
                --n;
                continue;
            }
            const std::uint32_t q = s.qe[0];
            // Counts the decisions that keep the interval at 0x8000 or more and the code register
            // from going below zero; each is a plain 0. With a = 0xC000, c = 0x2500 and q = 0x1000
            // that is min(0x4000, 0x2500) / 0x1000 = 2. The interval must be at least 0x8000 here,
            // or the unsigned subtraction wraps.
            const std::uint32_t k = std::min(s.a - 0x8000, s.c) / q;
            if (n <= k) {
                std::fill_n(o, n, std::uint8_t{0});
                o += n;
                s.a -= n * q;
                s.c -= n * q;
                n = 0;
                break;
            }
            std::fill_n(o, k, std::uint8_t{0});
            o += k;
            s.a -= k * q;
            s.c -= k * q;
            *o++ = static_cast<std::uint8_t>(mqDecide(s, s.qe, s.stateIndex, s.mps, 0));
            // The k zeros plus the decision just decoded; n was greater than k, so this cannot
            // wrap. That decision may have changed the context, so q is read afresh in the next
            // round.
            n -= k + 1;
        }
    }
    s.batchDone = 0;
    state = s;
    *out = o;
}

// The three tables must come from malloc or be null. Clearing the pointers makes a second call
// harmless.
void mqEndDecoding(MQState& state)
{
    std::free(state.qe);
    std::free(state.stateIndex);
    std::free(state.mps);
    state.qe = nullptr;
    state.stateIndex = nullptr;
    state.mps = nullptr;
}

MQDecoder::MQDecoder()
{
    state.refill = terminateRead;
    resetContexts();
}

void MQDecoder::resetContexts()
{
    for (int cx = 0; cx < kMQContexts; ++cx) {
        stateIndex[cx] = 0;
        mps[cx] = 0;
    }
    stateIndex[0] = 4;
    stateIndex[17] = 3;
    stateIndex[18] = 46;
    // Caches each context's probability from its state, so it has to follow the state assignments
    // above.
    for (int cx = 0; cx < kMQContexts; ++cx)
        qe[cx] = static_state_table[stateIndex[cx]].qe;
}

// Keeps a pointer to the caller's bytes, which must stay readable until decoding ends. Contexts
// are not reset, so what they learned carries over unless resetContexts is called.
void MQDecoder::start(const std::uint8_t* data, std::uint32_t length)
{
    state.pointer = data;
    state.length = static_cast<std::int32_t>(length);
    mqInitDecoding(state);
}

void MQDecoder::finish()
{
    state.pointer = nullptr;
    state.end = nullptr;
    state.length = 0;
}

} // namespace Sid
