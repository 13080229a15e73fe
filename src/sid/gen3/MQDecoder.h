#pragma once

#include <cstdint>

// The binary adaptive arithmetic decoder of the sub-block bit planes. Decisions are inline so that the
// plane loops keep the registers in locals; `MQDecoder` holds one run's registers and its 19 contexts.

namespace Sid {

/// Replaces an exhausted input buffer: sets `*pointer` to the next byte and `*length` to the bytes there.
using MQRefill = void (*)(const std::uint8_t** pointer, std::int32_t* length);

/// One row of the probability estimation table.
struct MQStateRow {
    std::uint16_t qe;
    std::uint8_t nlps;
    std::uint8_t nmps;
    std::uint8_t switchMps;
};

inline constexpr int kMQStates = 47;
// clang-format off
inline constexpr MQStateRow static_state_table[kMQStates] = {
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

/// The registers of one decoding run.
struct MQState {
    std::uint32_t a = 0;         // interval, 0x8000..0xFFFF between decisions
    std::uint32_t c = 0;         // code register aligned with a
    std::uint8_t previousFF = 0; // the byte in `current` is 0xFF
    std::uint8_t mask = 0;       // bit of `current` that the next shift takes in
    MQRefill refill = nullptr;
    std::int32_t length = 0;
    const std::uint8_t* pointer = nullptr;
    const std::uint8_t* end = nullptr; // last byte of the current buffer
    std::uint8_t current = 0;
    std::uint16_t* qe = nullptr; // per-context arrays, for `mqDecodeWithSpeedup`
    std::uint8_t* stateIndex = nullptr;
    std::uint8_t* mps = nullptr;
    std::uint32_t batchDone = 0;
};

/// Context numbers: 0..8 significance, 9..13 sign, 14..16 refinement, 17 run length, 18 uniform.
inline constexpr int kMQContexts = 19;

/// Starts one codeword segment at `state.pointer` with `state.length` bytes. Contexts are not touched.
void mqInitDecoding(MQState& state);

/// Decodes `count` code words: a context number times two, or 0xFFFF followed by a run length of
/// decisions in context 0. Each decision is stored as one byte at `*out`, which advances.
void mqDecodeWithSpeedup(MQState& state, std::uint32_t count, const std::uint16_t* codes, std::uint8_t** out);

/// Frees the context arrays named in the state with `free`, for callers that allocated them so.
void mqEndDecoding(MQState& state);

/// The refill that ends every segment with an endless run of one bits: 0xFF after a byte below 0xFF,
/// else 0x7F, then alternating.
void terminateRead(const std::uint8_t** pointer, std::int32_t* length);

extern const std::uint8_t byteFF;
extern const std::uint8_t byte7F;

/// Replaces the exhausted buffer. Kept out of line so that the registers of a decoding loop never have
/// their address taken and can stay in registers.
void mqRefill(MQState& s);

/// Shifts until the interval is normalised, taking in input bits one at a time.
inline void mqRenormalize(MQState& s)
{
    do {
        s.a <<= 1;
        s.c <<= 1;
        if (s.current & s.mask)
            s.c |= 1;
        s.mask >>= 1;
        if (s.mask == 0) {
            s.mask = 0x80;
            if (s.pointer == s.end) {
                mqRefill(s);
            } else {
                ++s.pointer;
            }
            s.current = *s.pointer;
            if (s.previousFF) {
                if (s.current & 0x80)
                    s.c += 1;
                s.mask = 0x40;
            }
            s.previousFF = s.current == 0xFF;
        }
    } while (s.a < 0x8000);
}

/// Decodes one decision in context `cx` of the three arrays.
inline int mqDecide(MQState& s, std::uint16_t* qe, std::uint8_t* index, std::uint8_t* mps, int cx)
{
    const std::uint32_t q = qe[cx];
    const MQStateRow& row = static_state_table[index[cx]];
    int bit;
    s.a -= q;
    if (s.c >= q) {
        s.c -= q;
        if (s.a >= 0x8000)
            return mps[cx];
        if (s.a >= q) {
            bit = mps[cx];
            index[cx] = row.nmps;
        } else {
            bit = 1 - mps[cx];
            if (row.switchMps)
                mps[cx] = static_cast<std::uint8_t>(1 - mps[cx]);
            index[cx] = row.nlps;
        }
    } else {
        if (s.a < q) {
            bit = mps[cx];
            index[cx] = row.nmps;
        } else {
            bit = 1 - mps[cx];
            if (row.switchMps)
                mps[cx] = static_cast<std::uint8_t>(1 - mps[cx]);
            index[cx] = row.nlps;
        }
        s.a = q;
    }
    qe[cx] = static_state_table[index[cx]].qe;
    mqRenormalize(s);
    return bit;
}

/// One run's registers and the 19 contexts of a sub-block component. Not copyable state of any
/// interest: a new sub-block component calls `resetContexts`.
class MQDecoder {
public:
    MQDecoder();
    virtual ~MQDecoder() = default;

    /// The contexts' starting states: context 0 state 4, 17 state 3, 18 state 46, the others state 0.
    void resetContexts();
    /// Starts a segment of `length` bytes; the refill is `terminateRead`.
    void start(const std::uint8_t* data, std::uint32_t length);
    /// Forgets the segment.
    void finish();
    int decide(int cx) { return mqDecide(state, qe, stateIndex, mps, cx); }

    MQState state;
    std::uint16_t qe[kMQContexts];
    std::uint8_t stateIndex[kMQContexts];
    std::uint8_t mps[kMQContexts];
};

} // namespace Sid
