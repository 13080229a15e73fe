/*
 * Builds the lookup tables that turn the neighbour bits of a coefficient's state word into context
 * numbers and a predicted sign. The context numbers share one range without overlap: significance
 * uses 0 to 8, sign 9 to 13 and refinement 14 to 16. The decision tables merge significance and
 * refinement, so one lookup serves a coefficient in either state. The builders are constexpr, so
 * the tables are constant-initialised and ready before any dynamic initialiser runs.
 */
#include "sid/gen3/Gen3ContextTables.h"

#include <bit>

namespace Sid {

namespace {

enum class SigKind { kLowPass, kHorizontalHigh, kDiagonal };

// h and v run from 0 to 2 and d from 0 to 4. With h=1, v=0, d=2 the low-pass rules give 6; the
// horizontal-high kind swaps h and v first and gives 3.
constexpr int significanceContext(int h, int v, int d, SigKind kind)
{
    if (kind == SigKind::kHorizontalHigh) {
        const int t = h;
        h = v;
        v = t;
    }
    if (kind == SigKind::kDiagonal) {
        const int hv = h + v;
        if (d >= 3)
            return 8;
        if (d == 2)
            return hv >= 1 ? 7 : 6;
        if (d == 1)
            return hv >= 2 ? 5 : hv == 1 ? 4 : 3;
        return hv >= 2 ? 2 : hv;
    }
    if (h == 2)
        return 8;
    if (h == 1)
        return v >= 1 ? 7 : d >= 1 ? 6 : 5;
    if (v >= 1)
        return v == 2 ? 4 : 3;
    return d >= 2 ? 2 : d;
}

constexpr ContextTable significanceTable(SigKind kind)
{
    ContextTable table{};
    for (int s = 0; s < 256; ++s) {
        const int h = ((s & kRightSig) != 0) + ((s & kLeftSig) != 0);
        const int v = ((s & kUpperSig) != 0) + ((s & kLowerSig) != 0);
        const int d = std::popcount(static_cast<unsigned>(s & 0x0F));
        table[s] = static_cast<std::uint8_t>(significanceContext(h, v, d, kind));
    }
    return table;
}

// A neighbour's contribution to the sign sums: +1 significant and positive, -1 significant and
// negative, 0 not significant. `bits` is the state word shifted right by 4.
constexpr int contribution(int bits, int sig, int positive)
{
    return (bits & sig) ? ((bits & positive) ? 1 : -1) : 0;
}

constexpr int clip(int v)
{
    return v > 1 ? 1 : v < -1 ? -1 : v;
}

// Context and prediction by horizontal sum (rows 1, 0, -1) and vertical sum (columns 1, 0, -1).
constexpr std::uint8_t kSignContext[3][3] = {{13, 12, 11}, {10, 9, 10}, {11, 12, 13}};
// Negating both sums keeps the context and flips the prediction, so opposite neighbourhoods share
// statistics; only the all-zero centre predicts 0 for both.
constexpr std::uint8_t kSignPrediction[3][3] = {{0, 0, 0}, {0, 0, 1}, {1, 1, 1}};

constexpr ContextTable signTable(bool prediction)
{
    ContextTable table{};
    for (int bits = 0; bits < 256; ++bits) {
        // Two positive neighbours sum to 2 and clip to 1, which selects row 0; opposite signs
        // cancel to 0, just like two insignificant neighbours.
        const int h = clip(contribution(bits, kRightSig >> 4, kRightPositive >> 4) +
                           contribution(bits, kLeftSig >> 4, kLeftPositive >> 4));
        const int v = clip(contribution(bits, kUpperSig >> 4, kUpperPositive >> 4) +
                           contribution(bits, kLowerSig >> 4, kLowerPositive >> 4));
        table[bits] = prediction ? kSignPrediction[1 - h][1 - v] : kSignContext[1 - h][1 - v];
    }
    return table;
}

constexpr ContextTable refineTable()
{
    ContextTable table{};
    for (int s = 0; s < 256; ++s)
        table[s] = s == 0 ? 14 : 15;
    return table;
}

constexpr DecisionTable decisionTable(SigKind kind)
{
    const ContextTable significance = significanceTable(kind);
    const ContextTable refinement = refineTable();
    DecisionTable table{};
    for (int s = 0; s < 256; ++s) {
        // Contexts stay below 0x20, so the OR acts as an addition: 8 becomes 0x28.
        table[s] = significance[s] | kInsignificant;
        table[kRefined | s] = table[s]; // never reached: only significant coefficients are refined
        table[kSignificant | s] = refinement[s];
        // Later refinements ignore the neighbours. The highest index written here is 0x30FF, the
        // last entry of the table.
        table[kSignificant | kRefined | s] = 16;
    }
    return table;
}

} // namespace

const ContextTable Gen3ContextTables::ll_sig_cntxt = significanceTable(SigKind::kLowPass);
const ContextTable Gen3ContextTables::hl_sig_cntxt = significanceTable(SigKind::kHorizontalHigh);
const ContextTable Gen3ContextTables::hh_sig_cntxt = significanceTable(SigKind::kDiagonal);
const ContextTable Gen3ContextTables::sign_cntxt = signTable(false);
const ContextTable Gen3ContextTables::est_sign = signTable(true);
const ContextTable Gen3ContextTables::mag_refine_cntxt = refineTable();
const DecisionTable Gen3ContextTables::ll_decision = decisionTable(SigKind::kLowPass);
const DecisionTable Gen3ContextTables::hl_decision = decisionTable(SigKind::kHorizontalHigh);
const DecisionTable Gen3ContextTables::hh_decision = decisionTable(SigKind::kDiagonal);

} // namespace Sid
