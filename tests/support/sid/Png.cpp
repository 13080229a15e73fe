/*
 * Writes a raster as a PNG of three chunks, IHDR, IDAT and IEND, and reads such a file back. Both
 * directions share one layout of the unpacked data: each row is a zero filter byte followed by its
 * samples pixel by pixel, so the bands are interleaved on the way out and separated on the way in.
 * zlib does the packing and the checksums.
 */
#include "support/sid/Png.h"

#include <zlib.h>

#include <stdexcept>
#include <string>

namespace SidEncoding {

namespace {

void chunk(Bytes& out, const char* type, const Bytes& data)
{
    // The length counts the data alone, while the checksum covers the type and the data.
    put32(out, static_cast<std::uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

std::uint32_t get32(const Bytes& b, std::size_t at)
{
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) |
           b[at + 3];
}

} // namespace

Bytes pngOf(const Raster& image)
{
    if (image.bits != 8 || (image.bands != 1 && image.bands != 3))
        throw std::runtime_error("8-bit gray or RGB");
    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put32(header, static_cast<std::uint32_t>(image.width));
    put32(header, static_cast<std::uint32_t>(image.height));
    // Bit depth 8, then colour type 2 for RGB or 0 for gray; the zeros choose deflate, the
    // standard filter set and no interlacing.
    header.insert(header.end(), {8, static_cast<std::uint8_t>(image.bands == 3 ? 2 : 0), 0, 0, 0});
    chunk(out, "IHDR", header);
    Bytes rows;
    for (int y = 0; y < image.height; ++y) {
        rows.push_back(0); // no filter
        for (int x = 0; x < image.width; ++x)
            for (int b = 0; b < image.bands; ++b)
                rows.push_back(static_cast<std::uint8_t>(image.at(b, x, y)));
    }
    // size goes in as the room available and comes back as the bytes used, hence the resize after
    // packing.
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    Bytes packed(size);
    if (compress2(packed.data(), &size, rows.data(), static_cast<uLong>(rows.size()), 9) != Z_OK)
        throw std::runtime_error("compression failed");
    packed.resize(size);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", {});
    return out;
}

Raster rasterOfPng(const Bytes& png)
{
    // 33 bytes are the 8-byte signature and a whole IHDR chunk: 4 length, 4 type, 13 data, 4
    // checksum. Width, height and colour type then lie at 16, 20 and 25.
    if (png.size() < 33 || std::string(png.begin() + 12, png.begin() + 16) != "IHDR")
        return {};
    const int width = static_cast<int>(get32(png, 16)), height = static_cast<int>(get32(png, 20));
    const int bands = png[25] == 2 ? 3 : 1;
    Bytes packed;
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const std::uint32_t length = get32(png, at);
        if (std::string(png.begin() + at + 4, png.begin() + at + 8) == "IDAT")
            packed.insert(packed.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
        // Length, type and checksum add 12 bytes to the data of each chunk.
        at += 12 + length;
    }
    // A 2 x 3 RGB picture unpacks to 3 * (1 + 2 * 3) = 21 bytes; another size is refused below.
    Bytes rows(static_cast<std::size_t>(height) * (1 + width * bands));
    uLongf size = static_cast<uLongf>(rows.size());
    if (uncompress(rows.data(), &size, packed.data(), static_cast<uLong>(packed.size())) != Z_OK || size != rows.size())
        return {};
    Raster out(width, height, bands);
    for (int y = 0; y < height; ++y) {
        if (rows[static_cast<std::size_t>(y) * (1 + width * bands)] != 0)
            return {};
        for (int x = 0; x < width; ++x)
            for (int b = 0; b < bands; ++b)
                out.at(b, x, y) = rows[static_cast<std::size_t>(y) * (1 + width * bands) + 1 + x * bands + b];
    }
    return out;
}

} // namespace SidEncoding
