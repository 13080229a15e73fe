/*
 * Swaps the byte order of georeference segments and reads text line by line. A segment's structure
 * is given by a layout string, which `walk` interprets both to swap the fields in place and,
 * without data, to add up their size, so the two cannot disagree. The remaining functions swap
 * plain arrays or single values, or step through text held in memory.
 */
#include "georef/CorrelationUtils.h"

#include "base/ByteOrder.h"

#include <array>
#include <cstring>

namespace {

// Comes to 208 bytes: 8 for the four leading shorts and 200 for the group.
constexpr const char* kRasterHeader = "ssss(2d2ddssssssl144c)";

// The index is the segment type. A number repeats the item after it: `s` is 2 bytes, `l` 4, `d` 8
// and `c` a single byte that is never swapped. Type 3 is thus 8 + 1024 = 1032 bytes. An empty
// layout means zero bytes and nothing to swap.
constexpr std::array<const char*, CorrelationUtils::kSegmentTypes> kSegmentLayouts{
    "",                              // 0
    "",                              // 1
    kRasterHeader,                   // 2
    "ssss256l",                      // 3
    "2d2ddssssssl144c",              // 4
    "2cs4c20d",                      // 5
    "ssss(2d2d2d2dddsscc144c16c2c)", // 6
    "",                              // 7
    kRasterHeader,                   // 8
    "",                              // 9
    kRasterHeader,                   // 10
    "",                              // 11
    "s256c",                         // 12
    "ss256l",                        // 13
    "ssss(ddddddsssssss50c144c)",    // 14
    "s6cl4cd32c32c",                 // 15
    "",                              // 16
    "",                              // 17
    "ddddddsssssss50c144c",          // 18
    "s256c256c256c",                 // 19
};

/// Walks a layout as `DecodeSequence` does, swapping at `base` + `offset`; a null `base` only counts.
const char* walk(const char* layout, unsigned char* base, std::size_t& offset)
{
    const char* at = layout;
    // A closing parenthesis ends the walk as the terminator does, which is how a nested call
    // returns to its group.
    while (*at != 0 && *at != ')') {
        int n = 0;
        bool counted = false;
        while (*at >= '0' && *at <= '9') {
            n = n * 10 + (*at++ - '0');
            counted = true;
        }
        // A letter without a number stands for one item.
        if (!counted)
            n = 1;
        switch (*at) {
        case 's':
            if (base)
                Ovin::byteSwapEach<std::uint16_t>(base + offset, n);
            offset += 2 * std::size_t(n);
            break;
        case 'l':
            if (base)
                Ovin::byteSwapEach<std::uint32_t>(base + offset, n);
            offset += 4 * std::size_t(n);
            break;
        case 'd':
            if (base)
                Ovin::byteSwapEach<std::uint64_t>(base + offset, n);
            offset += 8 * std::size_t(n);
            break;
        case 'c': offset += std::size_t(n); break;
        case '(': {
            const char* close = at + 1;
            // Each repeat walks the same layout text again while `offset` runs on through the
            // data.
            for (int i = 0; i < n; ++i) {
                close = walk(at + 1, base, offset);
                if (close == nullptr || *close != ')')
                    return nullptr;
            }
            // `at` now stands on the closing parenthesis, and the increment below steps past it.
            at = close;
            break;
        }
        // Fields before an unknown letter have already been swapped and counted.
        default: return nullptr;
        }
        ++at;
    }
    return at;
}

} // namespace

void CorrelationUtils::swab_segment(char* block, int type)
{
    // No length is passed, so the block must hold at least `segmentBytes(type)` bytes. A second
    // call restores the original order.
    if (block == nullptr || type < 0 || type >= kSegmentTypes)
        return;
    std::size_t offset = 0;
    walk(kSegmentLayouts[std::size_t(type)], reinterpret_cast<unsigned char*>(block), offset);
}

unsigned char* CorrelationUtils::DecodeSequence(unsigned char* layout, int count, unsigned char** cursor)
{
    if (count == 0)
        return layout;
    // The cursor moves past the bytes covered, 8 for "2sl", and the result points to where the
    // walk stopped in the layout, or is null if it was malformed.
    std::size_t offset = 0;
    const char* stop = walk(reinterpret_cast<const char*>(layout), *cursor, offset);
    *cursor += offset;
    return stop ? layout + (stop - reinterpret_cast<const char*>(layout)) : nullptr;
}

int CorrelationUtils::segmentBytes(int type)
{
    if (type < 0 || type >= kSegmentTypes)
        return 0;
    // The null base makes `walk` count without touching data.
    std::size_t bytes = 0;
    walk(kSegmentLayouts[std::size_t(type)], nullptr, bytes);
    return int(bytes);
}

void CorrelationUtils::swabns(std::uint16_t* words, int n)
{
    Ovin::byteSwapEach<std::uint16_t>(words, n);
}

void CorrelationUtils::swabn(std::uint16_t* words, std::uint16_t n)
{
    swabns(words, n);
}

void CorrelationUtils::swabnl(std::uint32_t* words, int n)
{
    Ovin::byteSwapEach<std::uint32_t>(words, n);
}

void CorrelationUtils::swabnd(double* values, int n)
{
    // The doubles are swapped as 64-bit words.
    Ovin::byteSwapEach<std::uint64_t>(values, n);
}

std::uint16_t CorrelationUtils::swab1(std::uint16_t value)
{
    return Ovin::byteSwapped(value);
}

std::uint32_t CorrelationUtils::swab1l(std::uint32_t value)
{
    return Ovin::byteSwapped(value);
}

const char* CorrelationUtils::getNextWordPtr(const char* p)
{
    if (p == nullptr)
        return nullptr;
    // A line feed anywhere ahead is preferred, and a carriage return counts only in text without
    // one.
    const char* end = std::strchr(p, '\n');
    if (end == nullptr)
        end = std::strchr(p, '\r');
    if (end == nullptr)
        return nullptr;
    // Skips the whole run, so blank lines are passed over. At the end of the text the result
    // points to the terminator, not null.
    while (*end == '\n' || *end == '\r')
        ++end;
    return end;
}

bool CorrelationUtils::returnALine(char*& cursor, char*& line)
{
    // `line` must already be a terminated string and have room for the longest line, as no size is
    // passed.
    for (char* c = line; *c != 0; ++c)
        *c = 0;
    // At the end of the text `line` has been emptied.
    if (cursor == nullptr || *cursor == 0)
        return false;
    char* out = line;
    // Carriage returns are dropped wherever they stand, so "a\r\nb" gives "a" and leaves the
    // cursor on "b".
    for (; *cursor != 0 && *cursor != '\n'; ++cursor)
        if (*cursor != '\r')
            *out++ = *cursor;
    *out = 0;
    if (*cursor == '\n')
        ++cursor;
    // A blank line also returns true, with empty text, so false means only that no text is left.
    return true;
}
