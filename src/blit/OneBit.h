#pragma once

// Run routines over 1-bit rows: eight pixels a byte, most significant bit first, so pixel i is the bit with mask
// 0x80 >> (i % 8) of byte i / 8. Positions may fall anywhere within a byte. Bitonal rows are mostly uniform, so
// everything here works run by run and fills or skips whole bytes where it can.

namespace Ovin::Blit::OneBit {

/// Counts the run of equal bits that starts at the cursor (`byte`, `bit` 0 to 7), at most `limit` (≥ 1) of
/// them; sets `value` to the run's bit and leaves the cursor on the first pixel after the run. Reads only bytes
/// that hold a bit within the limit.
int getRun(unsigned char const*& byte, int& bit, int& value, int limit);

/// Sets (`value` not 0) or clears bits `position` to `position + count - 1` of `row`; other bits keep theirs.
void putRun(void* row, int value, int position, int count);

/// Copies `count` bits, whole destination bytes at a time where it can.
void copy(unsigned char* destination, int destinationBit, unsigned char const* source, int sourceBit, int count);

/// OR-s `count` bits into the destination, whole destination bytes at a time where it can.
void transparentCopy(unsigned char* destination, int destinationBit, unsigned char const* source, int sourceBit,
                     int count);

/// Copies `count` bits turned round: destination bit `destinationBit + i` receives source bit
/// `sourceBit + count - 1 - i`.
void reverseCopy(unsigned char* destination, int destinationBit, unsigned char const* source, int sourceBit, int count);

/// As `reverseCopy`, OR-ing the bits into the destination.
void reverseTransparentCopy(unsigned char* destination, int destinationBit, unsigned char const* source, int sourceBit,
                            int count);

/// Copies `count` bits run by run (note that the source comes first).
void copyRun(void const* source, int sourceBit, void* destination, int destinationBit, int count);

/// As `copyRun`, writing only the runs of 1 bits: the source is OR-ed into the destination.
void transparentCopyRun(void const* source, int sourceBit, void* destination, int destinationBit, int count);

/// Calls `visit(value, length)` for each run of the `count` bits from `sourceBit` on, in order.
template <class Visit> void forEachRun(void const* source, int sourceBit, int count, Visit&& visit)
{
    auto const* byte = static_cast<unsigned char const*>(source) + sourceBit / 8;
    int bit = sourceBit % 8;
    while (count > 0) {
        int value = 0;
        const int length = getRun(byte, bit, value, count);
        visit(value, length);
        count -= length;
    }
}

} // namespace Ovin::Blit::OneBit
