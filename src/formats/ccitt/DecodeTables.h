#pragma once

// Lookup tables of the decoder, indexed by the next input bits with the first of them in the least
// significant position. Every index whose low bits begin with a code word holds that code word's entry.

#include "formats/ccitt/CodeTables.h"

#include <array>
#include <cstdint>

namespace CCITT::Codes {

enum class State : std::uint8_t {
    Invalid,
    Pass,
    Horizontal,
    Vertical0,
    VerticalRight,
    VerticalLeft,
    Extension,
    WhiteTerminating,
    BlackTerminating,
    WhiteMakeUp,
    BlackMakeUp,
    CommonMakeUp,
    EndOfLine,
};

struct Entry {
    State state = State::Invalid;
    std::uint8_t width = 0;  ///< bits of the code word
    std::uint16_t param = 0; ///< run length, or the offset of a vertical mode
};

template <int Bits> struct LookupTable {
    std::array<Entry, 1 << Bits> entries{};
    bool overlapping = false; ///< two code words claim one index: the code lists are wrong

    constexpr void add(Code word, State state, int param)
    {
        unsigned low = 0;
        for (int i = 0; i < word.length; ++i)
            low |= unsigned((word.value >> (word.length - 1 - i)) & 1) << i;
        for (unsigned high = 0; high < (1u << (Bits - word.length)); ++high) {
            Entry& entry = entries[low | high << word.length];
            overlapping |= entry.state != State::Invalid;
            entry = Entry{state, std::uint8_t(word.length), std::uint16_t(param)};
        }
    }
};

/// A run table of one colour, with eleven zero bits read as the start of an EOL.
template <int Bits> constexpr LookupTable<Bits> runTable(const RunCodes& codes, State terminating, State makeUp)
{
    LookupTable<Bits> table;
    for (int i = 0; i < kRunEntries; ++i) {
        const State state = i < kTerminatingRuns ? terminating : i < 91 ? makeUp : State::CommonMakeUp;
        table.add(codes[i], state, i < kTerminatingRuns ? i : (i - 63) * kMakeUpStep);
    }
    table.add(code("00000000000"), State::EndOfLine, 0);
    return table;
}

constexpr LookupTable<7> modeTable()
{
    LookupTable<7> table;
    table.add(kPass, State::Pass, 0);
    table.add(kHorizontal, State::Horizontal, 0);
    table.add(kVertical[3], State::Vertical0, 0);
    for (int offset = 1; offset <= 3; ++offset) {
        table.add(kVertical[3 - offset], State::VerticalRight, offset);
        table.add(kVertical[3 + offset], State::VerticalLeft, offset);
    }
    table.add(code("0000001"), State::Extension, 0);
    table.add(code("0000000"), State::EndOfLine, 0);
    return table;
}

inline constexpr auto kWhiteTable = runTable<12>(kWhiteCodes, State::WhiteTerminating, State::WhiteMakeUp);
inline constexpr auto kBlackTable = runTable<13>(kBlackCodes, State::BlackTerminating, State::BlackMakeUp);
inline constexpr auto kModeTable = modeTable();

static_assert(!kWhiteTable.overlapping && !kBlackTable.overlapping && !kModeTable.overlapping,
              "every index starts with one code word at most");

} // namespace CCITT::Codes
