#pragma once

// A JPEG 2000 file of palette indices, made by GDAL, for tests that read one.

#include <gdal.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Testing {

/// Writes `path`: `width` by `height` indices `index(x, y)` into the RGB `colours`, lossless, in three
/// resolutions. False when GDAL has no JPEG 2000 driver, or cannot write the file.
template <class Index>
bool writePaletteJpeg2000(const std::string& path, int width, int height,
                          const std::vector<std::array<std::uint8_t, 3>>& colours, Index index)
{
    GDALAllRegister();
    GDALDriverH jp2 = GDALGetDriverByName("JP2OpenJPEG");
    if (jp2 == nullptr)
        return false;
    GDALDatasetH memory = GDALCreate(GDALGetDriverByName("MEM"), "", width, height, 1, GDT_Byte, nullptr);
    if (memory == nullptr)
        return false;
    std::vector<std::uint8_t> indices(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            indices[std::size_t(y) * std::size_t(width) + std::size_t(x)] = static_cast<std::uint8_t>(index(x, y));
    const bool filled = GDALRasterIO(GDALGetRasterBand(memory, 1), GF_Write, 0, 0, width, height, indices.data(), width,
                                     height, GDT_Byte, 0, 0) == CE_None;
    GDALColorTableH table = GDALCreateColorTable(GPI_RGB);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const GDALColorEntry entry{colours[i][0], colours[i][1], colours[i][2], 255};
        GDALSetColorEntry(table, static_cast<int>(i), &entry);
    }
    GDALSetRasterColorTable(GDALGetRasterBand(memory, 1), table);
    GDALDestroyColorTable(table);
    const char* options[] = {"REVERSIBLE=YES", "QUALITY=100", "RESOLUTIONS=3", nullptr};
    GDALDatasetH made =
        filled ? GDALCreateCopy(jp2, path.c_str(), memory, FALSE, const_cast<char**>(options), nullptr, nullptr)
               : nullptr;
    GDALClose(memory);
    if (made == nullptr)
        return false;
    GDALClose(made);
    return true;
}

} // namespace Testing
