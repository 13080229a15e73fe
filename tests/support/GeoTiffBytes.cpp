/*
 * Builds a TIFF by hand: header, one directory of 13 entries, the arrays those entries point to,
 * and the single pixel. Offsets are computed first, so the arrays must be appended in exactly the
 * order assumed there.
 */
#include "support/GeoTiffBytes.h"

#include <cstring>

namespace Testing {

Bytes onePixelGeoTiff(std::initializer_list<std::uint16_t> keyDirectory)
{
    return onePixelGeoTiff(std::vector<std::uint16_t>(keyDirectory), {0, 0, 0, 100, 200, 0});
}

Bytes onePixelGeoTiff(const std::vector<std::uint16_t>& keyDirectory, const std::vector<double>& ties)
{
    Bytes bytes{'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put = [&bytes](std::uint64_t value, int size) {
        // Low byte first, as the "II" header declares: 266 in four bytes is 10, 1, 0, 0.
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    auto putDouble = [&put](double value) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        put(bits, 8);
    };
    constexpr int kEntries = 13;
    const auto words = static_cast<std::uint32_t>(keyDirectory.size());
    // Header, entry count, entries and the closing link take 8 + 2 + 156 + 4 = 170 bytes. With 8
    // key words and 6 tie values the scale is at 186, the ties at 210, the double at 258 and the
    // pixel at 266.
    const std::uint32_t extra = 8 + 2 + 12 * kEntries + 4;
    const auto tieCount = static_cast<std::uint32_t>(ties.size());
    const std::uint32_t keys = extra, scale = keys + 2 * words, tie = scale + 24, doubles = tie + 8 * tieCount,
                        pixel = doubles + 8;
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    // TIFF wants entries in ascending tag order; keep kEntries equal to their number.
    const Entry entries[kEntries] = {
        {256, 3, 1, 1},
        {257, 3, 1, 1},
        {258, 3, 1, 8},
        {259, 3, 1, 1},
        {262, 3, 1, 1},
        {273, 4, 1, pixel},
        {277, 3, 1, 1},
        {278, 3, 1, 1},
        {279, 4, 1, 1},
        {33550, 12, 3, scale},
        {33922, 12, tieCount, tie},
        {34735, 3, words, keys},
        {34736, 12, 1, doubles},
    };
    put(kEntries, 2);
    for (const Entry& entry : entries) {
        put(entry.tag, 2);
        put(entry.type, 2);
        put(entry.count, 4);
        put(entry.value, 4);
    }
    put(0, 4);
    for (std::uint16_t word : keyDirectory)
        put(word, 2);
    for (double value : {1.0, 1.0, 0.0})
        putDouble(value);
    for (double value : ties)
        putDouble(value);
    putDouble(2.0);
    bytes.push_back(0);
    return bytes;
}

} // namespace Testing
