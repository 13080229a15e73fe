#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Plain pixels and bytes for the test encoders: no type of the library, so the encoders share nothing
// with what they test.

namespace SidEncoding {

using Bytes = std::vector<std::uint8_t>;

/// Band-sequential samples of 8 or 16 bits.
struct Raster {
    int width = 0;
    int height = 0;
    int bands = 1;
    int bits = 8;
    std::vector<std::uint32_t> samples;

    Raster() = default;
    Raster(int w, int h, int b, int bitsPerSample = 8)
        : width(w),
          height(h),
          bands(b),
          bits(bitsPerSample),
          samples(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * static_cast<std::size_t>(b))
    {}
    std::uint32_t& at(int band, int x, int y)
    {
        return samples[(static_cast<std::size_t>(band) * height + y) * width + x];
    }
    std::uint32_t at(int band, int x, int y) const
    {
        return samples[(static_cast<std::size_t>(band) * height + y) * width + x];
    }
    /// The window (x, y, w, h) of every band.
    Raster crop(int x, int y, int w, int h) const;
    bool operator==(const Raster&) const = default;
};

/// A smooth picture with some edges and texture, the same on every run.
Raster testPicture(int width, int height, int bands, int bits = 8, unsigned seed = 1);

/// Big-endian writing into a byte vector.
void put8(Bytes& b, unsigned v);
void put16(Bytes& b, unsigned v);
void put32(Bytes& b, std::uint32_t v);
void put64(Bytes& b, std::uint64_t v);
void patch32(Bytes& b, std::size_t at, std::uint32_t v);

/// One classical metadata record of a single value; `type` is the stored type code.
struct MetadataValue {
    const char* key;
    int type;
    std::uint32_t value;
};
/// A classical metadata block: header, the records, the empty key that ends it.
Bytes metadataBlock(const std::vector<MetadataValue>& values);

/// One classical metadata record of a vector of values: 16-bit unsigned (type 2) or double (type 7) numbers, or
/// one text (type 5).
struct MetadataVector {
    std::string key;
    int type;
    std::vector<double> numbers;
    std::string text;
};
Bytes metadataBlock(const std::vector<MetadataVector>& values);

} // namespace SidEncoding
