#pragma once

#include <ovin/pixel/DataModelAttributes.h>
#include <ovin/pixel/ImagePixel.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// A one-pixel-at-a-time model of rows of 1 to 128 bits, against which the blitters are compared.

namespace Testing {

using Ovin::DataModelAttributes;

/// One pixel: bit 0 of byte 0 for 1-bit rows, else the pixel's bytes in memory order.
struct Pixel {
    std::array<std::uint8_t, 16> bytes{};
    friend bool operator==(Pixel const&, Pixel const&) = default;
};

inline int pixelBytes(int bits)
{
    return bits / 8;
}

/// Bytes that hold `pixels` pixels.
inline std::size_t rowBytes(int bits, int pixels)
{
    return bits == 1 ? (static_cast<std::size_t>(pixels) + 7) / 8 : static_cast<std::size_t>(pixels) * bits / 8;
}

inline Pixel pixelAt(std::uint8_t const* row, int bits, long index)
{
    Pixel pixel;
    if (bits == 1)
        pixel.bytes[0] = (row[index / 8] >> (7 - index % 8)) & 1;
    else
        std::memcpy(pixel.bytes.data(), row + index * pixelBytes(bits), pixelBytes(bits));
    return pixel;
}

inline void putPixel(std::uint8_t* row, int bits, long index, Pixel const& pixel)
{
    if (bits == 1) {
        const auto mask = static_cast<std::uint8_t>(0x80 >> (index % 8));
        row[index / 8] = pixel.bytes[0] ? (row[index / 8] | mask) : (row[index / 8] & ~mask);
    } else {
        std::memcpy(row + index * pixelBytes(bits), pixel.bytes.data(), pixelBytes(bits));
    }
}

/// How a blitter finds transparent source pixels: not at all, by a key (for 1-bit rows: 0 bits), or by alpha 0.
enum class Transparency { kNone, kKey, kAlpha };

struct Kind {
    int bits;
    Transparency transparency;

    bool transparent() const { return transparency != Transparency::kNone; }
    std::string name() const
    {
        static const char* const names[] = {"opaque", "keyed", "alpha"};
        return std::to_string(bits) + "-bit " + names[static_cast<int>(transparency)];
    }
};

/// Every size with every transparency it has; 128 bits only where asked.
inline std::vector<Kind> everyKind(bool with128)
{
    std::vector<Kind> kinds;
    for (int bits : {1, 8, 16, 32, 64, 128}) {
        if (bits == 128 && !with128)
            continue;
        kinds.push_back({bits, Transparency::kNone});
        kinds.push_back({bits, Transparency::kKey});
        if (bits == 32)
            kinds.push_back({bits, Transparency::kAlpha});
    }
    return kinds;
}

inline DataModelAttributes::BitsPerPixel sizeOf(int bits)
{
    switch (bits) {
    case 1: return DataModelAttributes::kBits1;
    case 8: return DataModelAttributes::kBits8;
    case 16: return DataModelAttributes::kBits16;
    case 32: return DataModelAttributes::kBits32;
    case 64: return DataModelAttributes::kBits64;
    default: return DataModelAttributes::kBits128;
    }
}

/// A buffer with random guard bytes on both sides and its start at a random offset from any alignment. The
/// model works on a copy of the whole storage, so comparing storages also checks the guards.
class Guarded {
public:
    Guarded(std::size_t bytes, std::mt19937& random) : front_(16 + random() % 8), storage_(front_ + bytes + 16)
    {
        for (auto& byte : storage_)
            byte = static_cast<std::uint8_t>(random());
    }

    std::uint8_t* data() { return storage_.data() + front_; }
    std::vector<std::uint8_t>& storage() { return storage_; }
    std::uint8_t* inside(std::vector<std::uint8_t>& copy) const { return copy.data() + front_; }

private:
    std::size_t front_;
    std::vector<std::uint8_t> storage_;
};

/// Draws source pixels so that the transparency of `kind` has something to skip, and 1-bit rows have runs.
class PixelSource {
public:
    PixelSource(Kind kind, std::mt19937& random) : kind_(kind), random_(random)
    {
        for (int i = 0; i < pixelBytes(kind.bits); ++i)
            key_.bytes[i] = static_cast<std::uint8_t>(random());
    }

    Pixel key() const { return key_; }

    /// The key pixel that a caller passes for this kind to the stitcher factory (`forCopier` false) or to the
    /// copier factory (true).
    Ovin::ImagePixel keyPixel(bool forCopier) const
    {
        auto type = DataModelAttributes::kPixel128;
        switch (kind_.bits) {
        case 8: type = DataModelAttributes::kPixel8; break;
        case 16: type = DataModelAttributes::kPixel16; break;
        case 32:
            type = kind_.transparency == Transparency::kAlpha
                       ? (forCopier ? DataModelAttributes::kPixelRgba : DataModelAttributes::kPixelGray)
                       : DataModelAttributes::kPixel32;
            break;
        case 64: type = DataModelAttributes::kPixel64; break;
        default: break;
        }
        return Ovin::ImagePixel(type, key_.bytes.data(), 16);
    }

    bool skips(Pixel const& pixel) const
    {
        switch (kind_.transparency) {
        case Transparency::kNone: return false;
        case Transparency::kAlpha: return pixel.bytes[3] == 0;
        case Transparency::kKey: return kind_.bits == 1 ? pixel.bytes[0] == 0 : pixel == key_;
        }
        return false;
    }

    Pixel next()
    {
        Pixel pixel;
        if (kind_.bits == 1) {
            if (runLeft_-- <= 0) {
                runLeft_ = static_cast<int>(random_() % 4 == 0 ? random_() % 200 : random_() % 24);
                runValue_ ^= 1;
            }
            pixel.bytes[0] = static_cast<std::uint8_t>(runValue_);
            return pixel;
        }
        if (kind_.transparency == Transparency::kKey && random_() % 3 == 0)
            return key_;
        for (int i = 0; i < pixelBytes(kind_.bits); ++i)
            pixel.bytes[i] = static_cast<std::uint8_t>(random_());
        if (kind_.transparency == Transparency::kAlpha)
            pixel.bytes[3] = static_cast<std::uint8_t>(random_() % 3 == 0 ? 0 : 1 + random_() % 2 * 254);
        return pixel;
    }

    /// Fills `pixels` pixels of `row` from pixel `from` on.
    void fill(std::uint8_t* row, long from, long pixels)
    {
        for (long i = 0; i < pixels; ++i)
            putPixel(row, kind_.bits, from + i, next());
    }

private:
    Kind kind_;
    std::mt19937& random_;
    Pixel key_;
    int runLeft_ = 0;
    int runValue_ = 0;
};

inline int uniform(std::mt19937& random, int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(random);
}

} // namespace Testing
