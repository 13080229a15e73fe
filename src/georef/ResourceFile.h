#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

// The records of resource files. All numbers are little-endian.

class SideFileReader;

inline constexpr int kResourceHeaderBytes = 40;
inline constexpr int kResourceEntryBytes = 16;
inline constexpr int kRasterHeaderBytes = 208;
inline constexpr int kResourceVersion1Bytes = 264;
inline constexpr int kResourceVersion2Bytes = 174;

/// The georeference parameters of a version-1 raster header.
struct ImageParms {
    double insertionX = 0;
    double insertionY = 0;
    double scale = 1;
    double pixelsPerUnit = 1;
    double rotationDegrees = 0;
    std::int16_t quarterTurns = 0;
    std::uint16_t colorIndex = 0;
};

/// What a version-2 file holds.
struct ResourceVersion2 {
    double insertionX = 0;
    double insertionY = 0;
    double scaleX = 1;
    double scaleY = 1;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    /// Written 1 for a colour whose alpha is 0; a colour read back is opaque when it is not 0.
    bool alphaFlag = false;
};

/// Scrambles and unscrambles a raster header in place.
void rh_encode(std::span<std::uint8_t, kRasterHeaderBytes> block);
void rh_decode(std::span<std::uint8_t, kRasterHeaderBytes> block);

/// A whole version-1 file with one raster header for an image of that size (cut to 16 bits).
std::array<std::uint8_t, kResourceVersion1Bytes> resourceVersion1File(int rows, int columns, const ImageParms& parms);
/// A whole version-2 file.
std::array<std::uint8_t, kResourceVersion2Bytes> resourceVersion2File(const ResourceVersion2& contents);

/// The parameters of an unscrambled raster header, swapped first when `littleEndian` is false.
ImageParms imageParmsOf(std::span<std::uint8_t, kRasterHeaderBytes> block, bool littleEndian);

/// Reads a resource file: `version1` is called with the parameters of each raster header in turn. The version
/// (1 or 2) when the file was read completely; nothing for another magic or version, or a short read.
/// `version2` is filled for a version-2 file.
std::optional<int> readResourceFile(const SideFileReader& file, const std::function<void(const ImageParms&)>& version1,
                                    ResourceVersion2& version2);
