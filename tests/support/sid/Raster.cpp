/*
 * Makes the pictures and the byte blocks that the encoders work from. testPicture computes its
 * samples from position and seed alone, and crop copies a window out of a raster. The put
 * functions build on one another down to put8, which fixes big-endian order, and both
 * metadataBlock overloads pass a lambda to block, which frames the records they append.
 */
#include "support/sid/Raster.h"

#include <cmath>
#include <cstring>

namespace SidEncoding {

Raster Raster::crop(int x, int y, int w, int h) const
{
    // The window must lie inside the raster, as at() checks no bounds.
    Raster out(w, h, bands, bits);
    for (int b = 0; b < bands; ++b)
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                out.at(b, c, r) = at(b, x + c, y + r);
    return out;
}

Raster testPicture(int width, int height, int bands, int bits, unsigned seed)
{
    Raster out(width, height, bands, bits);
    const double top = bits == 8 ? 255.0 : 65535.0;
    // Unsigned arithmetic wraps, so a seed gives the same sequence everywhere. The state runs on
    // through rows and bands: a narrower picture is not a crop of a wider one, since its noise
    // falls differently.
    unsigned state = seed * 2654435761u + 12345u;
    for (int b = 0; b < bands; ++b)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                state = state * 1103515245u + 12345u;
                const double noise = ((state >> 16) & 15) / 15.0 - 0.5;
                double v = 0.5 + 0.3 * std::sin(0.21 * x + 0.7 * b) * std::cos(0.17 * y - 0.3 * b) +
                           ((x / 7 + y / 5 + b) % 3 == 0 ? 0.15 : 0.0) + 0.04 * noise;
                // A bright diagonal gives a hard edge: at 8 bits, 0.95 * 255 = 242.25 is stored as
                // 242.
                if (x == y)
                    v = 0.95;
                if (v < 0)
                    v = 0;
                if (v > 1)
                    v = 1;
                out.at(b, x, y) = static_cast<std::uint32_t>(std::lround(v * top));
            }
    return out;
}

void put8(Bytes& b, unsigned v)
{
    // Keeps the low eight bits, which put16 relies on when it passes v whole.
    b.push_back(static_cast<std::uint8_t>(v));
}
void put16(Bytes& b, unsigned v)
{
    put8(b, v >> 8);
    put8(b, v);
}
void put32(Bytes& b, std::uint32_t v)
{
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}
void put64(Bytes& b, std::uint64_t v)
{
    put32(b, static_cast<std::uint32_t>(v >> 32));
    put32(b, static_cast<std::uint32_t>(v));
}
void patch32(Bytes& b, std::size_t at, std::uint32_t v)
{
    // Overwrites four bytes that must already be there; b does not grow.
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

namespace {

// A record's head: its key, stored type and one dimension of `count` values.
void putRecordHead(Bytes& out, const std::string& key, int type, std::uint32_t count)
{
    // For a three-letter key the head takes 4 + 3 + 1 + 4 * 4 = 24 bytes. count goes out twice,
    // before and after the 1 for the single dimension.
    put32(out, 0);
    for (const char c : key)
        put8(out, static_cast<unsigned char>(c));
    put8(out, 0);
    put32(out, static_cast<std::uint32_t>(type));
    put32(out, count);
    put32(out, 1);
    put32(out, count);
}

// The block's header, then what `records` puts, then the empty key that ends it.
template <typename Records> Bytes block(const Records& records)
{
    Bytes out;
    put16(out, 1);
    put16(out, 0);
    records(out);
    // The same zero word that opens a record, then a key that ends at once.
    put32(out, 0);
    put8(out, 0);
    return out;
}

} // namespace

Bytes metadataBlock(const std::vector<MetadataValue>& values)
{
    return block([&](Bytes& out) {
        for (const MetadataValue& m : values) {
            putRecordHead(out, m.key, m.type, 1);
            // The type code alone sets the width: one byte for 1 and 8, two for 2 and 9, four for
            // the others.
            switch (m.type) {
            case 1:
            case 8: put8(out, m.value); break;
            case 2:
            case 9: put16(out, m.value); break;
            default: put32(out, m.value); break;
            }
        }
    });
}

Bytes metadataBlock(const std::vector<MetadataVector>& values)
{
    return block([&](Bytes& out) {
        for (const MetadataVector& m : values) {
            if (m.type == 5) {
                // A text counts as one value whatever its length; its closing zero marks the end.
                putRecordHead(out, m.key, m.type, 1);
                for (const char c : m.text)
                    put8(out, static_cast<unsigned char>(c));
                put8(out, 0);
                continue;
            }
            putRecordHead(out, m.key, m.type, static_cast<std::uint32_t>(m.numbers.size()));
            for (const double number : m.numbers) {
                if (m.type == 2) {
                    put16(out, static_cast<unsigned>(number));
                } else {
                    // Types other than 2 and 5 are stored as the eight bytes of the double, most
                    // significant first: 1.0 gives 3F F0 and six zeros.
                    std::uint64_t bits;
                    std::memcpy(&bits, &number, 8);
                    put64(out, bits);
                }
            }
        }
    });
}

} // namespace SidEncoding
