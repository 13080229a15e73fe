#include "sid/gen3/MQDecoder.h"

#include <algorithm>
#include <cstdlib>

namespace Sid {

// clang-format off
const MQStateRow static_state_table[kMQStates] = {
    {0x5601, 1, 1, 1},   {0x3401, 6, 2, 0},   {0x1801, 9, 3, 0},   {0x0AC1, 12, 4, 0},  {0x0521, 29, 5, 0},
    {0x0221, 33, 38, 0}, {0x5601, 6, 7, 1},   {0x5401, 14, 8, 0},  {0x4801, 14, 9, 0},  {0x3801, 14, 10, 0},
    {0x3001, 17, 11, 0}, {0x2401, 18, 12, 0}, {0x1C01, 20, 13, 0}, {0x1601, 21, 29, 0}, {0x5601, 14, 15, 1},
    {0x5401, 14, 16, 0}, {0x5101, 15, 17, 0}, {0x4801, 16, 18, 0}, {0x3801, 17, 19, 0}, {0x3401, 18, 20, 0},
    {0x3001, 19, 21, 0}, {0x2801, 19, 22, 0}, {0x2401, 20, 23, 0}, {0x2201, 21, 24, 0}, {0x1C01, 22, 25, 0},
    {0x1801, 23, 26, 0}, {0x1601, 24, 27, 0}, {0x1401, 25, 28, 0}, {0x1201, 26, 29, 0}, {0x1101, 27, 30, 0},
    {0x0AC1, 28, 31, 0}, {0x09C1, 29, 32, 0}, {0x08A1, 30, 33, 0}, {0x0521, 31, 34, 0}, {0x0441, 32, 35, 0},
    {0x02A1, 33, 36, 0}, {0x0221, 34, 37, 0}, {0x0141, 35, 38, 0}, {0x0111, 36, 39, 0}, {0x0085, 37, 40, 0},
    {0x0049, 38, 41, 0}, {0x0025, 39, 42, 0}, {0x0015, 40, 43, 0}, {0x0009, 41, 44, 0}, {0x0005, 42, 45, 0},
    {0x0001, 43, 45, 0}, {0x5601, 46, 46, 0},
};
// clang-format on

const std::uint8_t byteFF = 0xFF;
const std::uint8_t byte7F = 0x7F;

void terminateRead(const std::uint8_t** pointer, std::int32_t* length)
{
    const bool lastWasFF = *pointer && **pointer == 0xFF;
    *pointer = lastWasFF ? &byte7F : &byteFF;
    *length = 1;
}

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
        s.c = ((b0 << 8) | b1) >> 1;
        s.mask = 0x01;
        s.current = static_cast<std::uint8_t>(b1);
        s.previousFF = b1 == 0xFF;
    } else {
        s.c = (b1 & 0x80) ? (0x100u << 7) | (b1 & 0x7F) : (0xFFu << 7) | (b1 & 0x7F);
        const std::uint8_t b2 = nextByte(s);
        s.mask = 0x80;
        s.current = b2;
        s.previousFF = b2 == 0xFF;
    }
    s.a = 0x8000;
}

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
            n -= k + 1;
        }
    }
    s.batchDone = 0;
    state = s;
    *out = o;
}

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
    for (int cx = 0; cx < kMQContexts; ++cx)
        qe[cx] = static_state_table[stateIndex[cx]].qe;
}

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
