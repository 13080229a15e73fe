#pragma once

#include <cstdint>

/// Byte swapping by record layouts, and the line scanning of the text side files.
class CorrelationUtils {
public:
    CorrelationUtils() = delete;

    /// The number of segment types; `swab_segment` does nothing for a type outside 0 to `kSegmentTypes` - 1.
    static constexpr int kSegmentTypes = 20;
    /// The layout of a resource file's raster header (208 bytes).
    static constexpr int kRasterHeaderSegment = 2;

    /// Swaps `block` in place by the layout of segment type `type`. The block must be as long as the layout.
    static void swab_segment(char* block, int type);
    /// Walks one layout from `layout`, swapping the elements at `*cursor` and advancing it: `s` 16-bit words,
    /// `l` 32-bit words, `d` doubles, `c` bytes left alone, each after an optional count, and groups "(...)"
    /// with a count applied that many times. Returns where it stopped (the end, or the ")" closing a group),
    /// null at a character outside the grammar; `count` 0 returns `layout` at once.
    static unsigned char* DecodeSequence(unsigned char* layout, int count, unsigned char** cursor);
    /// The bytes that the layout of a segment type covers.
    static int segmentBytes(int type);

    static void swabns(std::uint16_t* words, int n);
    static void swabn(std::uint16_t* words, std::uint16_t n);
    static void swabnl(std::uint32_t* words, int n);
    static void swabnd(double* values, int n);
    static std::uint16_t swab1(std::uint16_t value);
    static std::uint32_t swab1l(std::uint32_t value);

    /// Just past the first line end at or after `p` (the first LF, else the first CR) and any further CR and LF;
    /// null when `p` holds neither.
    static const char* getNextWordPtr(const char* p);
    /// Copies the next line from `cursor` into `line` without its CRs and moves `cursor` past its LF. False at
    /// the end of the text. `line` is cleared first and must hold the whole remaining text and a terminator.
    static bool returnALine(char*& cursor, char*& line);
};
