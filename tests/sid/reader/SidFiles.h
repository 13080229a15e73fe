#pragma once

#include "../gen3/Gen3Bytes.h"
#include "sid/gen3/Gen3ImageInfo.h"

#include <bit>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

// Generation-3 containers laid out field by field: images of random coded planes in the interleaved
// layout, georeference records, and embedded generation-2 files.

namespace SidFiles {

using Gen3Bytes::Bytes;
using Gen3Bytes::Writer;

/// One image of a container. Its planes are random, from a plane near the samples' top bit down to the
/// last, so that pixels take every value of their range.
struct Image {
    std::uint32_t number = 0;
    std::uint32_t width = 12;
    std::uint32_t height = 9;
    std::uint8_t levels = 1;
    std::uint16_t bands = 1; // 1 gray, 3 colour
    std::uint16_t block = 4;
    bool sixteenBits = false;
    std::uint32_t seed = 1;
    std::uint64_t planeCount = 0; // the planeset's count of coded planes, which only feeds an estimate
};

/// A length code of the short form.
inline void code(Writer& w, bool hasData, bool raw, std::uint64_t value)
{
    std::uint8_t first = static_cast<std::uint8_t>((hasData ? 0x80 : 0) | (raw ? 0x40 : 0) | (value & 0x1F));
    value >>= 5;
    if (value)
        first |= 0x20;
    w.u8(first);
    for (int byte = 1; value; ++byte) {
        if (byte == 3) {
            w.u8(value & 0xFF);
            return;
        }
        w.u8((value & 0x7F) | (value > 0x7F ? 0x80 : 0));
        value >>= 7;
    }
}

/// The sub-block grid of each sub-band, from the image's own table.
inline std::vector<std::pair<std::uint32_t, std::uint32_t>> subbandBlocks(const Image& image)
{
    const Sid::Gen3ImageInfo info(
        0, image.width, image.height, image.levels, image.bands, 32, image.block, Sid::kGen3DataUint8, 0, 0,
        Sid::kGen3ColorGray, Sid::kGen3ColorGray, Sid::kTransformNone, Sid::kGen3Wavelet53, Sid::kGen3SubblockPlain, 0,
        Sid::kGen3BacFirst, Sid::kGen3BoundarySymmetric, false, Sid::kGen3OrderNone, Sid::kGen3StyleNotSet);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> grids;
    for (int s = 0; s < info.getNumSubbands(); ++s) {
        const Sid::Gen3SubbandInfo& b = info.getSubband(static_cast<std::uint8_t>(s));
        grids.emplace_back(b.subblockColumns, b.subblockRows);
    }
    return grids;
}

inline Bytes headerContent(const Image& image)
{
    Writer header;
    const bool colour = image.bands == 3;
    header.u64(2).u32(image.width).u32(image.height).u8(image.levels).u16(image.bands).u8(32).u16(image.block);
    header.u8(image.sixteenBits ? 16 : 8).u32(0).u32(image.sixteenBits ? 65535 : 255);
    header.u8(colour ? 10 : 1).u8(colour ? 8 : 1).u8(colour ? 10 : 1).u32(0).u8(0).u8(1);
    return header.bytes;
}

inline Bytes planesetContent(const Image& image)
{
    std::mt19937 random(image.seed);
    Writer w;
    w.u8(5).u8(0).u64(image.planeCount);
    std::uint64_t run = 0;
    const auto grids = subbandBlocks(image);
    const int top = image.sixteenBits ? 16 : 24; // the plane of the samples' top bit
    for (std::size_t s = 0; s < grids.size(); ++s) {
        const std::uint32_t count = grids[s].first * grids[s].second;
        const bool empty = s != 0 && (s - 1) % 4 == 0;
        for (std::uint32_t i = 0; i < count; ++i)
            for (int c = 0; c < image.bands; ++c) {
                const int first = empty || random() % 9 == 0 ? 32 : top + static_cast<int>(random() % 3);
                for (int k = 0; k < 32; ++k) {
                    if (k < first) {
                        ++run;
                        continue;
                    }
                    if (run)
                        code(w, false, false, run);
                    run = 0;
                    Bytes bytes(1 + random() % 6);
                    for (auto& b : bytes)
                        b = static_cast<std::uint8_t>(random());
                    code(w, true, random() % 4 == 0, bytes.size());
                    w.raw(bytes);
                }
            }
    }
    if (run)
        code(w, false, false, run);
    return w.bytes;
}

inline std::uint64_t bitsOf(double v)
{
    return std::bit_cast<std::uint64_t>(v);
}

/// A metadata packet of the image's georeference record: corners and resolutions.
inline Bytes georefPacket(std::uint32_t number, double xUL, double yUL, double xRes, double yRes)
{
    Writer record;
    record.u8(1);
    for (const double v : {xUL, yUL, xUL + 10 * xRes, yUL - 10 * yRes, xRes, yRes})
        record.u64(bitsOf(v));
    Writer content;
    content.u32(record.size()).raw(record.bytes);
    return Gen3Bytes::packet(2, number, 0, 0, content.bytes, 3);
}

/// The packets of one coded image.
inline Bytes imagePackets(const Image& image)
{
    Writer w;
    w.raw(Gen3Bytes::packet(1, image.number, 0, 0, headerContent(image)));
    w.raw(Gen3Bytes::packet(4, image.number, 0, 0, planesetContent(image)));
    return w.bytes;
}

} // namespace SidFiles
