#pragma once

// Uncompressed TIFF files of random samples, written byte by byte so that the tests of a host do not depend on the
// writers they exercise.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace NoiseFiles {

inline void put16(std::vector<std::uint8_t>& out, unsigned value)
{
    out.push_back(std::uint8_t(value));
    out.push_back(std::uint8_t(value >> 8));
}

inline void put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

/// An uncompressed TIFF of random samples, which no codec can squeeze much, in one strip or, when `tiled`, in one
/// tile of the whole image; 32-bit samples are floating-point heights.
inline void writeNoiseTiff(const std::string& path, int width, int height, int samples, int bits, bool tiled = false)
{
    const bool heights = bits == 32;
    std::mt19937 random(7);
    const std::uint32_t bytes = std::uint32_t(width) * std::uint32_t(height) * std::uint32_t(samples * bits / 8);
    struct Tag {
        unsigned tag, type;
        std::uint32_t value;
    };
    const int count = heights ? 10 : 9;
    const int entries = count + (tiled ? 1 : 0);
    const std::uint32_t bitsAt = 8 + 2 + 12 * std::uint32_t(entries) + 4;
    const std::uint32_t dataAt = bitsAt + 2 * std::uint32_t(samples);
    const Tag tags[] = {{256, 4, std::uint32_t(width)},
                        {257, 4, std::uint32_t(height)},
                        {258, 3, samples == 1 ? std::uint32_t(bits) : bitsAt},
                        {259, 3, 1},
                        {262, 3, samples == 1 ? 1u : 2u},
                        {273, 4, dataAt},
                        {277, 3, std::uint32_t(samples)},
                        {278, 4, std::uint32_t(height)},
                        {279, 4, bytes},
                        {339, 3, 3}};
    // A tile takes the strip's three tags: its width and length, offset and byte count, in tag order.
    const Tag tileTags[] = {
        {322, 4, std::uint32_t(width)}, {323, 4, std::uint32_t(height)}, {324, 4, dataAt}, {325, 4, bytes}};
    std::vector<Tag> layout;
    for (const Tag& tag : std::span(tags, std::size_t(count)))
        if (!tiled || (tag.tag != 273 && tag.tag != 278 && tag.tag != 279))
            layout.push_back(tag);
    if (tiled)
        layout.insert(layout.end() - (heights ? 1 : 0), std::begin(tileTags), std::end(tileTags));
    std::vector<std::uint8_t> out{'I', 'I', 42, 0};
    put32(out, 8);
    put16(out, unsigned(layout.size()));
    for (const Tag& tag : layout) {
        put16(out, tag.tag);
        put16(out, tag.type);
        put32(out, tag.tag == 258 ? std::uint32_t(samples) : 1);
        if (tag.type == 3) {
            put16(out, tag.value);
            put16(out, 0);
        } else {
            put32(out, tag.value);
        }
    }
    put32(out, 0);
    for (int i = 0; i < samples; ++i)
        put16(out, unsigned(bits));
    std::uniform_real_distribution<float> elevation(-100.0f, 4000.0f);
    for (std::uint32_t i = 0; i < bytes; i += heights ? 4 : 1) {
        if (heights) {
            const float value = elevation(random);
            std::uint32_t bitsOf = 0;
            std::memcpy(&bitsOf, &value, sizeof bitsOf);
            put32(out, bitsOf);
        } else {
            out.push_back(std::uint8_t(random()));
        }
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
}

} // namespace NoiseFiles
