#pragma once

// The code words of ITU-T T.4, from which both the encoder's code tables and the decoder's lookup tables
// are built at compile time.

#include <array>
#include <cstdint>
#include <string_view>

namespace CCITT::Codes {

/// A code word: `length` bits, the first of them the most significant bit of `value`.
struct Code {
    std::uint16_t length = 0;
    std::uint16_t value = 0;
};

constexpr Code code(std::string_view bits)
{
    Code result{std::uint16_t(bits.size()), 0};
    for (char bit : bits)
        result.value = std::uint16_t(result.value << 1 | (bit == '1'));
    return result;
}

// Terminating codes of runs 0 to 63.
inline constexpr std::string_view kWhiteTerminating[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100",
};

inline constexpr std::string_view kBlackTerminating[64] = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",         "0010",
    "00011",        "000101",       "000100",       "0000100",      "0000101",      "0000111",      "00000100",
    "00000111",     "000011000",    "0000010111",   "0000011000",   "0000001000",   "00001100111",  "00001101000",
    "00001101100",  "00000110111",  "00000101000",  "00000010111",  "00000011000",  "000011001010", "000011001011",
    "000011001100", "000011001101", "000001101000", "000001101001", "000001101010", "000001101011", "000011010010",
    "000011010011", "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111", "000001100100",
    "000001100101", "000001010010", "000001010011", "000000100100", "000000110111", "000000111000", "000000100111",
    "000000101000", "000001011000", "000001011001", "000000101011", "000000101100", "000001011010", "000001100110",
    "000001100111",
};

// Make-up codes of runs 64, 128, ... 1728.
inline constexpr std::string_view kWhiteMakeUp[27] = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",  "01100101",  "01101000",
    "01100111",  "011001100", "011001101", "011010010", "011010011", "011010100", "011010101", "011010110", "011010111",
    "011011000", "011011001", "011011010", "011011011", "010011000", "010011001", "010011010", "011000",    "010011011",
};

inline constexpr std::string_view kBlackMakeUp[27] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",  "000000110100",
    "000000110101",  "0000001101100", "0000001101101", "0000001001010", "0000001001011", "0000001001100",
    "0000001001101", "0000001110010", "0000001110011", "0000001110100", "0000001110101", "0000001110110",
    "0000001110111", "0000001010010", "0000001010011", "0000001010100", "0000001010101", "0000001011010",
    "0000001011011", "0000001100100", "0000001100101",
};

// Make-up codes of runs 1792, 1856, ... 2560, shared by both colours.
inline constexpr std::string_view kCommonMakeUp[13] = {
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011", "000000010100", "000000010101",
    "000000010110", "000000010111", "000000011100", "000000011101", "000000011110", "000000011111",
};

inline constexpr int kTerminatingRuns = 64;
inline constexpr int kMakeUpStep = 64;
inline constexpr int kLongestMakeUp = 2560;
/// Entries of a run table: runs 0 to 63, then make-ups 64 to 2560 in steps of 64.
inline constexpr int kRunEntries = kTerminatingRuns + 27 + 13;

/// The code of entry i: terminating run i below 64, else make-up (i - 63) × 64.
using RunCodes = std::array<Code, kRunEntries>;

constexpr RunCodes runCodes(const std::string_view (&terminating)[64], const std::string_view (&makeUp)[27])
{
    RunCodes codes{};
    for (int i = 0; i < 64; ++i)
        codes[i] = code(terminating[i]);
    for (int i = 0; i < 27; ++i)
        codes[64 + i] = code(makeUp[i]);
    for (int i = 0; i < 13; ++i)
        codes[91 + i] = code(kCommonMakeUp[i]);
    return codes;
}

inline constexpr RunCodes kWhiteCodes = runCodes(kWhiteTerminating, kWhiteMakeUp);
inline constexpr RunCodes kBlackCodes = runCodes(kBlackTerminating, kBlackMakeUp);

inline constexpr Code kEol = code("000000000001");
inline constexpr Code kPass = code("0001");
inline constexpr Code kHorizontal = code("001");
/// Vertical modes by b1 - a1 + 3: VR3, VR2, VR1, V0, VL1, VL2, VL3.
inline constexpr Code kVertical[7] = {code("0000011"), code("000011"), code("011"),    code("1"),
                                      code("010"),     code("000010"), code("0000010")};

/// Each byte with its bits in reverse order.
inline constexpr std::array<std::uint8_t, 256> kReversed = [] {
    std::array<std::uint8_t, 256> table{};
    for (int value = 0; value < 256; ++value) {
        int reversed = 0;
        for (int bit = 0; bit < 8; ++bit)
            reversed |= ((value >> bit) & 1) << (7 - bit);
        table[value] = std::uint8_t(reversed);
    }
    return table;
}();

} // namespace CCITT::Codes
