#pragma once

#include <array>
#include <cstdint>

// Context tables of the sub-block decoder, indexed by bits of a coefficient's state word.

namespace Sid {

/// Bits of the state word kept for every coefficient of a sub-block.
enum SubblockStateBit : std::uint32_t {
    kLowerRightSig = 0x0001,
    kLowerLeftSig = 0x0002,
    kUpperRightSig = 0x0004,
    kUpperLeftSig = 0x0008,
    kRightSig = 0x0010,
    kLeftSig = 0x0020,
    kUpperSig = 0x0040,
    kLowerSig = 0x0080,
    kRightPositive = 0x0100,
    kLeftPositive = 0x0200,
    kUpperPositive = 0x0400,
    kLowerPositive = 0x0800,
    kRefined = 0x1000,
    kSignificant = 0x2000,
};

using ContextTable = std::array<std::uint8_t, 256>;

/// The context of a coefficient's decision in a coded plane, by its state word's bits 0..7, 12 and 13:
/// significance when not significant, else refinement. `kInsignificant` is added to the first.
using DecisionTable = std::array<std::uint8_t, 0x3100>;
inline constexpr std::uint32_t kDecisionBits = 0x30FF;
inline constexpr std::uint8_t kInsignificant = 0x20;

struct Gen3ContextTables {
    /// Significance contexts by the neighbour bits 0..7: LL and LH bands, HL bands, HH bands.
    static const ContextTable ll_sig_cntxt;
    static const ContextTable hl_sig_cntxt;
    static const ContextTable hh_sig_cntxt;
    /// Sign context and predicted sign by bits 4..11 of the state word.
    static const ContextTable sign_cntxt;
    static const ContextTable est_sign;
    /// First-refinement context by the neighbour bits 0..7.
    static const ContextTable mag_refine_cntxt;
    /// Decision contexts of the three band kinds, in the order of the significance tables above.
    static const DecisionTable ll_decision;
    static const DecisionTable hl_decision;
    static const DecisionTable hh_decision;
};

} // namespace Sid
