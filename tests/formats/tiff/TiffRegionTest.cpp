// Windows of compressed strip and tiled files through an image of the file, against GDAL reading the same window.

#include "formats/tiff/TiffFixtures.h"
#include "formats/tiff/TiffReadFileFrame.h"
#include "image/ImageFixture.h"

#include "support/Files.h"

#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/formats/tiff/TiffFormatCodec.h>
#include <ovin/image/Image.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/rows/RowProviderInterface.h>

#include <gdal.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

using namespace TiffTesting;
using Testing::Bytes;

namespace {

/// The window's samples as GDAL reads them, band after band interleaved by pixel; empty when it cannot.
Bytes gdalWindow(const std::string& path, int x, int y, int width, int height, int bands)
{
    GDALAllRegister();
    GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
    if (!dataset)
        return {};
    Bytes out(std::size_t(width) * height * bands);
    int list[4] = {1, 2, 3, 4};
    const CPLErr failed = GDALDatasetRasterIO(dataset, GF_Read, x, y, width, height, out.data(), width, height,
                                              GDT_Byte, bands, list, bands, std::int64_t(width) * bands, 1);
    GDALClose(dataset);
    return failed == CE_None ? out : Bytes{};
}

class TiffRegions : public Testing::ImageSession {
protected:
    TiffRegions() { session->registerFormatCodec(codec); }

    TiffFormatCodec codec{1};
};

// Above a million pixels an image of the file reads a window straight from the file, whatever the compression or
// the planes: the pixels are GDAL's, one window after another, side by side, again, at the edges and in the last,
// partial strip, and from a copy of the image. Once the copy is changed, its windows are its own.
TEST_F(TiffRegions, WindowsOfCompressedFilesEqualGdal)
{
    const Variant variants[] = {
        {"gray-deflate", PHOTOMETRIC_MINISBLACK, 8, 1, 1, COMPRESSION_ADOBE_DEFLATE, false, 1, 0xFFFF, false, 1300, 900,
         16, 7},
        {"rgb-deflate-rows", PHOTOMETRIC_RGB, 8, 3, 1, COMPRESSION_ADOBE_DEFLATE, false, 1, 0xFFFF, false, 1300, 900,
         16, 1},
        {"rgb-lzw", PHOTOMETRIC_RGB, 8, 3, 1, COMPRESSION_LZW, false, 1, 0xFFFF, false, 1300, 900, 16, 300},
        {"rgb-planar-deflate", PHOTOMETRIC_RGB, 8, 3, 2, COMPRESSION_ADOBE_DEFLATE, false, 1, 0xFFFF, false, 1300, 900,
         16, 5},
        {"rgb-planar-tiled", PHOTOMETRIC_RGB, 8, 3, 2, COMPRESSION_ADOBE_DEFLATE, true, 1, 0xFFFF, false, 1300, 900,
         48},
        {"palette-packbits", PHOTOMETRIC_PALETTE, 8, 1, 1, COMPRESSION_PACKBITS, false, 1, 0xFFFF, true, 1300, 900, 16,
         64},
    };
    struct Window {
        int x, y, width, height;
    };
    const Window windows[] = {{611, 333, 300, 200}, {911, 333, 300, 200}, {611, 333, 300, 200}, {0, 0, 1300, 3},
                              {1299, 899, 1, 1},    {5, 250, 17, 640},    {1003, 894, 297, 6}};
    Testing::TempDir dir;
    for (const Variant& v : variants) {
        const std::string path = dir.file(std::string(v.name) + ".tif");
        ASSERT_TRUE(writeVariant(v, path)) << v.name;
        Ovin::FileReadDescriptor file(
            Ovin::FileSpecifier(Ovin::AsciiStringBuffer(path.c_str()), Ovin::FileSpecifier::kPath));
        // Strips and separate planes give rows, not tiles of their own.
        EXPECT_EQ(file.loadMethod(), Ovin::FileReadDescriptor::kMethodRows) << v.name;
        Ovin::Image image(file);
        EXPECT_FALSE(image.isModified()) << v.name << ": decoded whole";
        const int bands = v.photometric == PHOTOMETRIC_RGB ? 3 : 1;
        for (const Window& w : windows) {
            // GDAL gives palette indices, as the image does.
            const Bytes want = gdalWindow(path, w.x, w.y, w.width, w.height, bands);
            ASSERT_FALSE(want.empty()) << v.name;
            EXPECT_EQ(imageWindow(image, w.x, w.y, w.width, w.height, bands), want)
                << v.name << " window at " << w.x << "," << w.y;
        }
        const Window& w = windows[1];
        const Bytes want = gdalWindow(path, w.x, w.y, w.width, w.height, bands);
        Ovin::Image copy(image);
        EXPECT_EQ(imageWindow(copy, w.x, w.y, w.width, w.height, bands), want) << v.name << ": the copy";
        copy.clear();
        EXPECT_EQ(imageWindow(copy, w.x, w.y, w.width, w.height, bands), Bytes(want.size(), 0))
            << v.name << ": the copy cleared";
        EXPECT_EQ(imageWindow(image, w.x, w.y, w.width, w.height, bands), want) << v.name << ": beside its copy";
    }
}

/// A classic little-endian TIFF of one directory, gray, whose strips all point at the same deflate bytes.
Bytes sharedStripFile(int width, int height, int rowsPerStrip, const Bytes& strip)
{
    const int strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    Bytes out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put16 = [&](unsigned v) {
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
    };
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(std::uint8_t(v >> (8 * i)));
    };
    const std::uint32_t entries = 10;
    const std::uint32_t arrays = 8 + 2 + entries * 12 + 4;
    const std::uint32_t counts = arrays + 4 * std::uint32_t(strips);
    const std::uint32_t data = counts + 4 * std::uint32_t(strips);
    put16(entries);
    auto entry = [&](unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
        put16(tag);
        put16(type);
        put32(count);
        put32(value);
    };
    entry(256, 4, 1, std::uint32_t(width));
    entry(257, 4, 1, std::uint32_t(height));
    entry(258, 3, 1, 8);
    entry(259, 3, 1, COMPRESSION_ADOBE_DEFLATE);
    entry(262, 3, 1, PHOTOMETRIC_MINISBLACK);
    entry(273, 4, std::uint32_t(strips), arrays);
    entry(277, 3, 1, 1);
    entry(278, 4, 1, std::uint32_t(rowsPerStrip));
    entry(279, 4, std::uint32_t(strips), counts);
    entry(284, 3, 1, PLANARCONFIG_CONTIG);
    put32(0);
    for (int s = 0; s < strips; ++s)
        put32(data);
    for (int s = 0; s < strips; ++s)
        put32(std::uint32_t(strip.size()));
    out.insert(out.end(), strip.begin(), strip.end());
    return out;
}

// A vast file of a few kilobytes: a window costs the strips it touches, not the whole picture in swap.
TEST_F(TiffRegions, AWindowOfAVastFileDecodesOnlyItsStrips)
{
    constexpr int kEdge = 100000;
    constexpr int kRows = 64;
    Testing::TempDir dir;
    // The deflate bytes of one strip, as libtiff writes them: pixel (x, y) is (x + y) mod 256.
    const std::string one = dir.file("one.tif");
    {
        TIFF* tiff = TIFFOpen(one.c_str(), "wl");
        ASSERT_TRUE(tiff);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(kEdge));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(kRows));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(kRows));
        Bytes rows(std::size_t(kEdge) * kRows);
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kEdge; ++x)
                rows[std::size_t(y) * kEdge + x] = std::uint8_t(x + y);
        ASSERT_GT(TIFFWriteEncodedStrip(tiff, 0, rows.data(), tmsize_t(rows.size())), 0);
        TIFFClose(tiff);
    }
    Bytes strip;
    {
        TIFF* tiff = TIFFOpen(one.c_str(), "r");
        ASSERT_TRUE(tiff);
        strip.resize(std::size_t(TIFFGetStrileByteCount(tiff, 0)));
        ASSERT_EQ(TIFFReadRawStrip(tiff, 0, strip.data(), tmsize_t(strip.size())), tmsize_t(strip.size()));
        TIFFClose(tiff);
    }
    const std::string path = dir.file("vast.tif");
    const Bytes bytes = sharedStripFile(kEdge, kEdge, kRows, strip);
    ASSERT_LT(bytes.size(), 64u << 10);
    Testing::writeBytes(path, bytes);

    Ovin::FileReadDescriptor file(
        Ovin::FileSpecifier(Ovin::AsciiStringBuffer(path.c_str()), Ovin::FileSpecifier::kPath));
    Ovin::Image image(file);
    EXPECT_FALSE(image.isModified());
    const int x = 51234, y = 70011, side = 256;
    Bytes want(std::size_t(side) * side);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            want[std::size_t(r) * side + c] = std::uint8_t(x + c + (y + r) % kRows);
    const Bytes got = imageWindow(image, x, y, side, side, 1);
    EXPECT_EQ(got, want);
    EXPECT_EQ(gdalWindow(path, x, y, side, side, 1), want);
    // The swap file holds the window's tiles at most: a picture decoded whole would be 10 GB.
    std::uintmax_t swapped = 0;
    for (const auto& item : std::filesystem::recursive_directory_iterator(directory.path()))
        if (item.is_regular_file())
            swapped += item.file_size();
    EXPECT_LT(swapped, std::uintmax_t(64) << 20);
}

// Deflate and PackBits strips of more than 10 MiB are read a scanline at a time: a window decodes the rows of its
// strips down to its last, so that it costs neither the whole picture in swap nor a whole strip in memory; LZW
// strips of that size are decoded whole, those of the window alone. Windows in the first strip, across two strips,
// back up in the first again, and at the last pixel, are GDAL's.
TEST_F(TiffRegions, WindowsOfLargeCompressedStripsEqualGdal)
{
    const Variant variants[] = {
        {"gray-deflate-large", PHOTOMETRIC_MINISBLACK, 8, 1, 1, COMPRESSION_ADOBE_DEFLATE, false, 1, 0xFFFF, false,
         4400, 2600, 16, 2400},
        {"rgb-packbits-large", PHOTOMETRIC_RGB, 8, 3, 1, COMPRESSION_PACKBITS, false, 1, 0xFFFF, false, 2700, 2100, 16,
         1000},
        {"gray-lzw-large", PHOTOMETRIC_MINISBLACK, 8, 1, 1, COMPRESSION_LZW, false, 1, 0xFFFF, false, 4400, 2600, 16,
         2400},
    };
    Testing::TempDir dir;
    for (const Variant& v : variants) {
        const std::string path = dir.file(std::string(v.name) + ".tif");
        ASSERT_TRUE(writeVariant(v, path)) << v.name;
        Ovin::FileReadDescriptor file(
            Ovin::FileSpecifier(Ovin::AsciiStringBuffer(path.c_str()), Ovin::FileSpecifier::kPath));
        Ovin::Image image(file);
        EXPECT_FALSE(image.isModified()) << v.name;
        const int bands = v.photometric == PHOTOMETRIC_RGB ? 3 : 1;
        const int strip = v.rowsPerStrip;
        struct Window {
            int x, y, width, height;
        };
        const Window windows[] = {{0, 0, 16, 16},
                                  {v.width - 300, strip - 10, 300, 20},
                                  {10, 5, 16, 16},
                                  {33, 7, 40, 3},
                                  {v.width - 1, v.height - 1, 1, 1}};
        for (const Window& w : windows) {
            const Bytes want = gdalWindow(path, w.x, w.y, w.width, w.height, bands);
            ASSERT_FALSE(want.empty()) << v.name;
            EXPECT_EQ(imageWindow(image, w.x, w.y, w.width, w.height, bands), want)
                << v.name << " window at " << w.x << "," << w.y;
        }
    }
    std::uintmax_t swapped = 0;
    for (const auto& item : std::filesystem::recursive_directory_iterator(directory.path()))
        if (item.is_regular_file())
            swapped += item.file_size();
    EXPECT_LT(swapped, std::uintmax_t(8) << 20);
}

// Regions read one after another, each with an iterator of its own as an image of the file does, decode each strip
// they touch once.
TEST(TiffRegionCache, EachStripIsDecodedOnce)
{
    const Variant v{"gray-lzw", PHOTOMETRIC_MINISBLACK, 8, 1, 1, COMPRESSION_LZW, false, 1, 0xFFFF, false, 300, 200, 16,
                    12};
    Testing::TempDir dir;
    const std::string path = dir.file("strips.tif");
    ASSERT_TRUE(writeVariant(v, path));
    TiffFormatCodec codec(1);
    const Ovin::FileSpecifier spec(Ovin::AsciiStringBuffer(path.c_str()), Ovin::FileSpecifier::kPath);
    std::unique_ptr<Ovin::ReadImageFileInterface> opened(codec.openImage(&spec));
    ASSERT_TRUE(opened);
    std::unique_ptr<Ovin::ReadImageFileFrameInterface> frame(opened->getFrame(0));
    auto* tiff = dynamic_cast<TiffReadFileFrame*>(frame.get());
    ASSERT_TRUE(tiff);
    ASSERT_TRUE(frame->isSupportedAccessMethod(Ovin::ReadImageFileFrameInterface::kAccessSubRegion));
    const Bytes expected = expectedRows(v, 0, v.width);
    // Bands of 32 rows in two halves across, the left halves first: strips of 12 rows straddle the bands.
    std::set<int> strips;
    for (int half = 0; half < 2; ++half)
        for (int top = 0; top < v.height; top += 32) {
            std::unique_ptr<Ovin::RowIteratorInterface> rows(frame->getRowIterator());
            auto* region = dynamic_cast<Ovin::SubRegionRowIteratorInterface*>(rows.get());
            ASSERT_TRUE(region);
            const int left = half * 150, bottom = std::min(top + 31, v.height - 1);
            region->setStart(top, left);
            region->setEnd(bottom, left + 149);
            Ovin::DataBuffer row(Ovin::DataModel::bytesPerRow(150, frame->bitsPerPixel()));
            region->beginReadingRows();
            for (int y = top; y <= bottom; ++y) {
                strips.insert(y / v.rowsPerStrip);
                region->getRow(&row);
                ASSERT_EQ(std::memcmp(row.dataPtr(), &expected[std::size_t(y) * v.width + left], 150), 0)
                    << "row " << y << " from " << left;
                region->incrementRowPointer();
            }
        }
    EXPECT_EQ(tiff->decodedCache().decodes(), static_cast<long long>(strips.size()));
}

} // namespace
