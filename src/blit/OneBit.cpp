#include "blit/OneBit.h"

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

void copy(unsigned char* destination, int destinationBit, unsigned char const* source, int sourceBit, int count)
{
    if (count <= 0)
        return;
    if (destinationBit % 8 == 0 && sourceBit % 8 == 0) {
        const int whole = count / 8;
        std::memcpy(destination + destinationBit / 8, source + sourceBit / 8, static_cast<std::size_t>(whole));
        const int done = whole * 8;
        copyRun(source, sourceBit + done, destination, destinationBit + done, count - done);
    } else {
        copyRun(source, sourceBit, destination, destinationBit, count);
    }
}

} // namespace Ovin::Blit::OneBit
