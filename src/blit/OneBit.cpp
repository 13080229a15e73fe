#include "blit/OneBit.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace Ovin::Blit::OneBit {

namespace {

int bitAt(unsigned char byte, int bit)
{
    return (byte >> (7 - bit)) & 1;
}

} // namespace

int getRun(unsigned char const*& byte, int& bit, int& value, int limit)
{
    value = bitAt(*byte, bit);
    int count = 0;
    if (bit != 0) {
        for (; bit < 8 && count < limit; ++bit, ++count)
            if (bitAt(*byte, bit) != value)
                return count;
        if (bit < 8)
            return count;
        ++byte;
        bit = 0;
    }
    const unsigned char uniform = value ? 0xFF : 0x00;
    const std::uint64_t uniformWord = value ? ~std::uint64_t{0} : 0;
    for (std::uint64_t word; limit - count >= 64; byte += 8, count += 64) {
        std::memcpy(&word, byte, sizeof word);
        if (word != uniformWord)
            break;
    }
    for (; limit - count >= 8 && *byte == uniform; ++byte)
        count += 8;
    while (count < limit) {
        if (bitAt(*byte, bit) != value)
            return count;
        ++count;
        if (++bit == 8) {
            ++byte;
            bit = 0;
        }
    }
    return count;
}

void putRun(void* row, int value, int position, int count)
{
    if (count <= 0)
        return;
    auto* byte = static_cast<unsigned char*>(row) + position / 8;
    const int bit = position % 8;
    auto apply = [value](unsigned char& target, unsigned mask) {
        if (value)
            target = static_cast<unsigned char>(target | mask);
        else
            target = static_cast<unsigned char>(target & ~mask);
    };
    if (count <= 8 - bit) {
        apply(*byte, ((0xFFu >> (8 - count)) << (8 - bit - count)) & 0xFFu);
        return;
    }
    apply(*byte++, 0xFFu >> bit);
    const int whole = (count + bit - 8) / 8;
    std::memset(byte, value ? 0xFF : 0x00, static_cast<std::size_t>(whole));
    byte += whole;
    if (const int rest = (count + bit) % 8)
        apply(*byte, (0xFFu << (8 - rest)) & 0xFFu);
}

void copyRun(void const* source, int sourceBit, void* destination, int destinationBit, int count)
{
    forEachRun(source, sourceBit, count, [&](int value, int length) {
        putRun(destination, value, destinationBit, length);
        destinationBit += length;
    });
}

void transparentCopyRun(void const* source, int sourceBit, void* destination, int destinationBit, int count)
{
    forEachRun(source, sourceBit, count, [&](int value, int length) {
        if (value)
            putRun(destination, 1, destinationBit, length);
        destinationBit += length;
    });
}

namespace {

/// Copies (or with `kOr`, OR-s in) `count` bits. The first bits go run by run up to a byte boundary of the
/// destination; whole destination bytes are then each made of two source bytes, or copied as they are when the
/// source is aligned too; the last bits go run by run again.
template <bool kOr>
void copyBits(unsigned char* destination, int destinationBit, unsigned char const* source, int sourceBit, int count)
{
    if (count <= 0)
        return;
    auto byRuns = kOr ? transparentCopyRun : copyRun;
    const int head = std::min((8 - destinationBit % 8) % 8, count);
    byRuns(source, sourceBit, destination, destinationBit, head);
    destinationBit += head;
    sourceBit += head;
    count -= head;

    const int whole = count / 8;
    unsigned char* to = destination + destinationBit / 8;
    unsigned char const* from = source + sourceBit / 8;
    const int shift = sourceBit % 8;
    if (shift == 0 && !kOr) {
        std::memcpy(to, from, static_cast<std::size_t>(whole));
    } else if (shift == 0) {
        for (int i = 0; i < whole; ++i)
            to[i] = static_cast<unsigned char>(to[i] | from[i]);
    } else {
        // from[i + 1] still holds bits of the run: the last whole byte takes its top `shift` bits.
        for (int i = 0; i < whole; ++i) {
            const auto bits = static_cast<unsigned char>(from[i] << shift | from[i + 1] >> (8 - shift));
            to[i] = kOr ? static_cast<unsigned char>(to[i] | bits) : bits;
        }
    }
    byRuns(source, sourceBit + 8 * whole, destination, destinationBit + 8 * whole, count - 8 * whole);
}

/// The byte with its bits in the opposite order.
constexpr auto kReversed = [] {
    std::array<unsigned char, 256> table{};
    for (int byte = 0; byte < 256; ++byte)
        for (int bit = 0; bit < 8; ++bit)
            if (byte & (1 << bit))
                table[byte] = static_cast<unsigned char>(table[byte] | (0x80 >> bit));
    return table;
}();

/// The eight bits from bit `position` on; reads the second byte only when the bits reach into it.
unsigned char eightBits(unsigned char const* row, int position)
{
    unsigned char const* byte = row + position / 8;
    const int shift = position % 8;
    return shift == 0 ? *byte : static_cast<unsigned char>(byte[0] << shift | byte[1] >> (8 - shift));
}

/// Destination bit `destinationBit + i` receives source bit `sourceBit + count - 1 - i` (or, with `kOr`, is
/// OR-ed with it). Whole destination bytes are made of eight source bits turned round.
template <bool kOr>
void reverseBits(unsigned char* destination, int destinationBit, unsigned char const* source, int sourceBit, int count)
{
    int last = sourceBit + count - 1; // the source bit for the next destination bit
    auto oneBit = [&](int at) {
        const int value = (source[last / 8] >> (7 - last % 8)) & 1;
        if (!kOr || value)
            putRun(destination, value, at, 1);
        --last;
    };
    const int head = std::min((8 - destinationBit % 8) % 8, count);
    for (int i = 0; i < head; ++i)
        oneBit(destinationBit + i);
    destinationBit += head;
    count -= head;
    unsigned char* to = destination + destinationBit / 8;
    const int whole = count / 8;
    for (int i = 0; i < whole; ++i, last -= 8) {
        const unsigned char bits = kReversed[eightBits(source, last - 7)];
        to[i] = kOr ? static_cast<unsigned char>(to[i] | bits) : bits;
    }
    for (int i = 8 * whole; i < count; ++i)
        oneBit(destinationBit + i);
}

} // namespace

void copy(unsigned char* destination, int destinationBit, unsigned char const* source, int sourceBit, int count)
{
    copyBits<false>(destination, destinationBit, source, sourceBit, count);
}

void transparentCopy(unsigned char* destination, int destinationBit, unsigned char const* source, int sourceBit,
                     int count)
{
    copyBits<true>(destination, destinationBit, source, sourceBit, count);
}

void reverseCopy(unsigned char* destination, int destinationBit, unsigned char const* source, int sourceBit, int count)
{
    reverseBits<false>(destination, destinationBit, source, sourceBit, count);
}

void reverseTransparentCopy(unsigned char* destination, int destinationBit, unsigned char const* source, int sourceBit,
                            int count)
{
    reverseBits<true>(destination, destinationBit, source, sourceBit, count);
}

} // namespace Ovin::Blit::OneBit
