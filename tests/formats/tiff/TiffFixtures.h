#pragma once

// TIFF files written with libtiff from known samples, and the rows the library must give for them.

#include <cstdint>
#include <string>
#include <vector>

namespace Ovin {
class Image;
}

namespace TiffTesting {

struct Variant {
    const char* name;
    std::uint16_t photometric;
    std::uint16_t bitsPerSample;
    std::uint16_t samplesPerPixel;
    std::uint16_t planar = 1;
    std::uint16_t compression = 1;
    bool tiled = false;
    std::uint16_t sampleFormat = 1;
    std::uint16_t extraSample = 0xFFFF; ///< the kind of one extra sample, or none
    bool bigEndian = false;
    int width = 37;
    int height = 29;
    int tileEdge = 16;
    int rowsPerStrip = 5;
};

/// The stored sample `c` of pixel (x, y), within the variant's bits.
std::uint32_t sampleAt(const Variant& v, int x, int y, int c);
/// Writes the variant; false when libtiff refuses it.
bool writeVariant(const Variant& v, const std::string& path);
/// The rows frame `plane` of the variant must give, top to bottom, each of `DataModel::bytesPerRow` bytes.
std::vector<std::uint8_t> expectedRows(const Variant& v, int plane, int rowBytes);
/// The palette written for palette variants, 16 bits a value.
std::uint16_t paletteValue(int channel, int index);

/// Pixels as libtiff's own RGBA reader gives them, top row first, four bytes a pixel; empty when it cannot.
std::vector<std::uint8_t> libtiffRgba(const std::string& path, int directory, int& width, int& height);

/// The first `bands` samples of each pixel of a window of `image`, row after row.
std::vector<std::uint8_t> imageWindow(const Ovin::Image& image, int x, int y, int width, int height, int bands);

} // namespace TiffTesting
