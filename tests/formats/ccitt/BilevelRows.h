#pragma once

#include <ovin/formats/ccitt/CCITTDecoder.h>
#include <ovin/formats/ccitt/CCITTEncoder.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string_view>
#include <vector>

namespace Testing {

using Bytes = std::vector<std::uint8_t>;

/// Packed bilevel rows of one width, a set bit black.
struct BilevelRows {
    int width = 0;
    int height = 0;
    Bytes bytes;

    int rowBytes() const { return (width + 7) / 8; }
    std::uint8_t* row(int y) { return bytes.data() + std::size_t(y) * rowBytes(); }
    const std::uint8_t* row(int y) const { return bytes.data() + std::size_t(y) * rowBytes(); }
    void set(int x, int y, bool black)
    {
        std::uint8_t& byte = row(y)[x / 8];
        const auto mask = std::uint8_t(0x80 >> (x % 8));
        byte = black ? byte | mask : byte & ~mask;
    }
    bool black(int x, int y) const { return row(y)[x / 8] & (0x80 >> (x % 8)); }
};

/// Rows of runs whose lengths average `meanRun` pixels, and each row partly like the one above it, as in
/// scanned documents; `meanRun` 1 gives noise. Bits beyond the width are 0.
inline BilevelRows randomRows(int width, int height, double meanRun, std::uint32_t seed)
{
    BilevelRows rows{width, height, Bytes(std::size_t((width + 7) / 8) * std::size_t(height))};
    std::mt19937 random(seed);
    std::geometric_distribution<int> runLength(std::min(1.0 / meanRun, 0.999));
    std::bernoulli_distribution copyAbove(0.6);
    for (int y = 0; y < height; ++y) {
        if (y > 0 && copyAbove(random)) {
            // The row above, with its changes moved by a few pixels.
            std::uniform_int_distribution<int> shift(-3, 3);
            const int by = shift(random);
            for (int x = 0; x < width; ++x) {
                const int from = std::clamp(x + by, 0, width - 1);
                rows.set(x, y, rows.black(from, y - 1));
            }
            continue;
        }
        bool black = std::bernoulli_distribution(0.3)(random);
        for (int x = 0; x < width;) {
            const int length = 1 + runLength(random);
            for (int end = std::min(width, x + length); x < end; ++x)
                rows.set(x, y, black);
            black = !black;
        }
    }
    return rows;
}

/// Bytes from a text of '0' and '1', first bit in the most significant bit, the last byte padded with 0.
inline Bytes bitsToBytes(std::string_view bits)
{
    Bytes bytes((bits.size() + 7) / 8);
    for (std::size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1')
            bytes[i / 8] |= std::uint8_t(0x80 >> (i % 8));
    return bytes;
}

inline Bytes reversedBits(Bytes bytes)
{
    for (auto& byte : bytes) {
        std::uint8_t reversed = 0;
        for (int bit = 0; bit < 8; ++bit)
            reversed |= std::uint8_t(((byte >> bit) & 1) << (7 - bit));
        byte = reversed;
    }
    return bytes;
}

/// Codes `rows` in one block.
inline Bytes encode(const BilevelRows& rows, CCITT::EncodeMethod method, CCITT::FillOrder order = CCITT::MsbToLsb,
                    CCITT::EncodeFlags flags = CCITT::NoFlags)
{
    std::unique_ptr<CCITTEncoder> encoder(CCITTEncoder::construct());
    encoder->setupEncoder(method, order, flags, rows.width);
    Bytes coded(rows.bytes.size() * 16 + std::size_t(rows.height) * 8 + 64);
    int written = 0;
    if (!encoder->encodeBlock(rows.bytes.data(), int(rows.bytes.size()), coded.data(), int(coded.size()), written))
        return {};
    coded.resize(std::size_t(written));
    return coded;
}

/// Decodes `height` rows from a block; bits beyond the width are left 0.
inline BilevelRows decode(const Bytes& coded, int width, int height, CCITT::EncodeMethod method,
                          CCITT::FillOrder order = CCITT::MsbToLsb, unsigned mode = 0)
{
    BilevelRows rows{width, height, Bytes(std::size_t((width + 7) / 8) * std::size_t(height))};
    std::unique_ptr<CCITTDecoder> decoder(CCITTDecoder::construct());
    decoder->setupDecoder(method, order, mode, width);
    decoder->decodeBlock(coded.data(), int(coded.size()), rows.bytes.data(), int(rows.bytes.size()));
    return rows;
}

} // namespace Testing
