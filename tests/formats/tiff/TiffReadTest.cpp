/*
 * Writes small TIFF files, reads them back through TiffFormatCodec and compares the rows with
 * pixels known from the source or from libtiff's own reader. Most tests follow one path: write a
 * file, open it with openFile, take a frame, then pull its rows with readRows or its tiles with
 * getTileData. The helpers crop and padded bring both sides to the same stride and clear unused
 * bits, so that padding can't cause a mismatch. Later tests change bytes of a finished file
 * through entryOf and expect the file to be refused, or a read to fail at a definite row.
 */
#include "formats/tiff/TiffCCITT.h"
#include "formats/tiff/TiffFixtures.h"
#include "formats/tiff/TiffReadFileFrame.h"
#include "formats/tiff/TiffRowIterators.h"

#include "support/Files.h"
#include "support/MemoryStream.h"
#include "support/Rows.h"
#include "support/Thrown.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/base/OVINException.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/codec/FormatCodecPropertySets.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/formats/tiff/TiffFormatCodec.h>
#include <ovin/formats/tiff/TiffUtils.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/DataModel.h>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <typeinfo>

using namespace TiffTesting;
using Ovin::DataModelAttributes;
using Ovin::ReadImageFileFrameInterface;

namespace {

using Bytes = std::vector<std::uint8_t>;

using Testing::pathSpec;

// The caller owns the result. The specifier lives only for this call, while the file is read long
// after it. A path that doesn't exist still gives an object, one with zero frames.
std::unique_ptr<Ovin::ReadImageFileInterface> openFile(const TiffFormatCodec& codec, const std::string& path)
{
    const auto spec = pathSpec(path);
    return std::unique_ptr<Ovin::ReadImageFileInterface>(codec.openImage(&spec));
}

// The stride of a row as the frame delivers it, which can differ from the file's: three 8-bit RGB
// samples arrive in 32-bit pixels.
int rowBytesOf(ReadImageFileFrameInterface& frame, int columns)
{
    return Ovin::DataModel::bytesPerRow(columns, frame.bitsPerPixel());
}

/// Every row through the frame's own iterator; empty without one.
Bytes readRows(ReadImageFileFrameInterface& frame)
{
    // A new iterator starts at the first row, so repeated calls on one frame read the whole image
    // each time.
    std::unique_ptr<Ovin::RowIteratorInterface> rows(frame.getRowIterator());
    if (!rows)
        return {};
    // dimensions fills the height first and the width second; both are ints, so swapping them
    // would still compile.
    int height = 0, width = 0;
    frame.dimensions(height, width);
    const int bytes = rowBytesOf(frame, width);
    Ovin::DataBuffer row(bytes);
    Bytes all;
    rows->beginReadingRows();
    for (int y = 0; y < height; ++y) {
        // getRow doesn't move on by itself; without incrementRowPointer the same row would be read
        // again.
        rows->getRow(&row);
        all.insert(all.end(), row.dataPtr(), row.dataPtr() + bytes);
        rows->incrementRowPointer();
    }
    rows->doneReadingRows();
    return all;
}

// Cuts a rectangle out of rows that are rowBytes apart and returns it packed, without padding
// between rows. In 1-bit data the bits past the width are cleared in the last byte: for a width of
// 26 the mask is 0xFF00 >> 2, cut to 0xC0, which keeps two pixels.
Bytes crop(const Bytes& rows, int rowBytes, int bitsPerPixel, int top, int left, int height, int width)
{
    // Whole bytes only: callers start regions on a multiple of 8 pixels.
    const int first = left * bitsPerPixel / 8;
    // Rounded up to whole bytes: 26 one-bit pixels take 4 bytes, 5 pixels of 32 bits take 20.
    const int count = (width * bitsPerPixel + 7) / 8;
    Bytes out;
    for (int y = top; y < top + height; ++y) {
        const auto* row = &rows[std::size_t(y) * rowBytes + first];
        out.insert(out.end(), row, row + count);
        if (bitsPerPixel == 1 && (width & 7))
            out.back() &= std::uint8_t(0xFF00 >> (width & 7));
    }
    return out;
}

/// Packed 1-bit rows of `width` pixels, each widened to `rowBytes` with zeros.
Bytes padded(const Bytes& packed, int width, int rowBytes)
{
    // For 203 pixels this is 26 bytes, of which the last holds 3 pixels and is masked with 0xE0.
    // rowBytes must not be smaller than this, or the padding size below would wrap to a huge
    // number. An incomplete row at the end of the input is dropped.
    const int bytes = (width + 7) / 8;
    Bytes out;
    for (std::size_t at = 0; at + bytes <= packed.size(); at += std::size_t(bytes)) {
        out.insert(out.end(), packed.begin() + std::ptrdiff_t(at), packed.begin() + std::ptrdiff_t(at + bytes));
        if (width & 7)
            out.back() &= std::uint8_t(0xFF00 >> (width & 7));
        out.resize(out.size() + std::size_t(rowBytes - bytes), 0);
    }
    return out;
}

// After the name come photometric, bits per sample, samples per pixel, planar configuration,
// compression, tiled, sample format, extra sample and big-endian, then width, height, tile edge
// and rows per strip. Fields left out take the defaults of Variant. The names become test names
// and file-independent labels, so they must stay distinct after dashes turn into underscores.
const Variant kVariants[] = {
    {"bitonal-black", PHOTOMETRIC_MINISBLACK, 1, 1},
    {"bitonal-white-packbits", PHOTOMETRIC_MINISWHITE, 1, 1, 1, COMPRESSION_PACKBITS},
    {"bitonal-g4", PHOTOMETRIC_MINISWHITE, 1, 1, 1, COMPRESSION_CCITTFAX4},
    {"bitonal-g3-be", PHOTOMETRIC_MINISBLACK, 1, 1, 1, COMPRESSION_CCITTFAX3, false, 1, 0xFFFF, true},
    {"bitonal-tiled-lzw", PHOTOMETRIC_MINISBLACK, 1, 1, 1, COMPRESSION_LZW, true},
    {"gray8-white", PHOTOMETRIC_MINISWHITE, 8, 1},
    {"gray8-deflate-tiled", PHOTOMETRIC_MINISWHITE, 8, 1, 1, COMPRESSION_ADOBE_DEFLATE, true},
    {"gray8-lzw-be", PHOTOMETRIC_MINISBLACK, 8, 1, 1, COMPRESSION_LZW, false, 1, 0xFFFF, true},
    {"gray8-tiled", PHOTOMETRIC_MINISBLACK, 8, 1, 1, COMPRESSION_NONE, true},
    {"gray2", PHOTOMETRIC_MINISBLACK, 2, 1},
    {"gray4-white-lzw", PHOTOMETRIC_MINISWHITE, 4, 1, 1, COMPRESSION_LZW},
    {"gray3", PHOTOMETRIC_MINISBLACK, 3, 1},
    {"gray5-deflate", PHOTOMETRIC_MINISBLACK, 5, 1, 1, COMPRESSION_ADOBE_DEFLATE},
    {"gray3-tiled", PHOTOMETRIC_MINISBLACK, 3, 1, 1, COMPRESSION_NONE, true},
    {"gray2-white-tiled-lzw", PHOTOMETRIC_MINISWHITE, 2, 1, 1, COMPRESSION_LZW, true},
    {"palette4-tiled", PHOTOMETRIC_PALETTE, 4, 1, 1, COMPRESSION_NONE, true},
    {"gray7-white", PHOTOMETRIC_MINISWHITE, 7, 1},
    {"data12-be", PHOTOMETRIC_MINISBLACK, 12, 1, 1, COMPRESSION_NONE, false, 1, 0xFFFF, true},
    {"gray16", PHOTOMETRIC_MINISBLACK, 16, 1},
    {"gray16-deflate-be", PHOTOMETRIC_MINISBLACK, 16, 1, 1, COMPRESSION_ADOBE_DEFLATE, false, 1, 0xFFFF, true},
    {"signed16-lzw", PHOTOMETRIC_MINISBLACK, 16, 1, 1, COMPRESSION_LZW, false, SAMPLEFORMAT_INT},
    {"gray8x3", PHOTOMETRIC_MINISBLACK, 8, 3},
    {"gray16x2-planar", PHOTOMETRIC_MINISBLACK, 16, 2, PLANARCONFIG_SEPARATE},
    {"gray8x2-planar-deflate", PHOTOMETRIC_MINISBLACK, 8, 2, PLANARCONFIG_SEPARATE, COMPRESSION_ADOBE_DEFLATE},
    {"rgb", PHOTOMETRIC_RGB, 8, 3},
    {"rgb-be-tiled", PHOTOMETRIC_RGB, 8, 3, 1, COMPRESSION_NONE, true, 1, 0xFFFF, true},
    {"rgb-deflate-tiled", PHOTOMETRIC_RGB, 8, 3, 1, COMPRESSION_ADOBE_DEFLATE, true},
    {"rgb-lzw", PHOTOMETRIC_RGB, 8, 3, 1, COMPRESSION_LZW},
    {"rgb-planar", PHOTOMETRIC_RGB, 8, 3, PLANARCONFIG_SEPARATE},
    {"rgb-planar-lzw", PHOTOMETRIC_RGB, 8, 3, PLANARCONFIG_SEPARATE, COMPRESSION_LZW},
    {"rgb-planar-tiled", PHOTOMETRIC_RGB, 8, 3, PLANARCONFIG_SEPARATE, COMPRESSION_PACKBITS, true},
    {"rgba", PHOTOMETRIC_RGB, 8, 4, 1, COMPRESSION_NONE, false, 1, EXTRASAMPLE_UNASSALPHA},
    {"rgba-tiled-deflate", PHOTOMETRIC_RGB, 8, 4, 1, COMPRESSION_ADOBE_DEFLATE, true, 1, EXTRASAMPLE_UNASSALPHA},
    {"rgba-planar", PHOTOMETRIC_RGB, 8, 4, PLANARCONFIG_SEPARATE, COMPRESSION_NONE, false, 1, EXTRASAMPLE_UNASSALPHA},
    {"rgb-associated", PHOTOMETRIC_RGB, 8, 4, 1, COMPRESSION_LZW, false, 1, EXTRASAMPLE_ASSOCALPHA},
    {"palette8", PHOTOMETRIC_PALETTE, 8, 1},
    {"palette8-tiled", PHOTOMETRIC_PALETTE, 8, 1, 1, COMPRESSION_LZW, true},
    {"palette4", PHOTOMETRIC_PALETTE, 4, 1, 1, COMPRESSION_PACKBITS},
    {"palette1", PHOTOMETRIC_PALETTE, 1, 1},
    {"palette1-tiled", PHOTOMETRIC_PALETTE, 1, 1, 1, COMPRESSION_NONE, true},
    {"palette16", PHOTOMETRIC_PALETTE, 16, 1},
    {"palette12-lzw", PHOTOMETRIC_PALETTE, 12, 1, 1, COMPRESSION_LZW},
    {"palette16-deflate-be", PHOTOMETRIC_PALETTE, 16, 1, 1, COMPRESSION_ADOBE_DEFLATE, false, 1, 0xFFFF, true},
    {"gray-alpha", PHOTOMETRIC_MINISBLACK, 8, 2, 1, COMPRESSION_NONE, false, 1, EXTRASAMPLE_UNASSALPHA},
    {"gray-associated-white-lzw", PHOTOMETRIC_MINISWHITE, 8, 2, 1, COMPRESSION_LZW, false, 1, EXTRASAMPLE_ASSOCALPHA},
    {"gray-alpha-planar-tiled", PHOTOMETRIC_MINISBLACK, 8, 2, PLANARCONFIG_SEPARATE, COMPRESSION_NONE, true, 1,
     EXTRASAMPLE_UNASSALPHA},
    {"rgb-associated-planar", PHOTOMETRIC_RGB, 8, 4, PLANARCONFIG_SEPARATE, COMPRESSION_NONE, false, 1,
     EXTRASAMPLE_ASSOCALPHA},
    {"float", PHOTOMETRIC_MINISBLACK, 32, 1, 1, COMPRESSION_NONE, false, SAMPLEFORMAT_IEEEFP},
    {"float-deflate-be", PHOTOMETRIC_MINISBLACK, 32, 1, 1, COMPRESSION_ADOBE_DEFLATE, false, SAMPLEFORMAT_IEEEFP,
     0xFFFF, true},
    {"int32-lzw", PHOTOMETRIC_MINISBLACK, 32, 1, 1, COMPRESSION_LZW, false, SAMPLEFORMAT_INT},
    {"int32-tiled", PHOTOMETRIC_MINISBLACK, 32, 1, 1, COMPRESSION_NONE, true, SAMPLEFORMAT_INT},
    {"wide-rows", PHOTOMETRIC_MINISBLACK, 8, 1, 1, COMPRESSION_NONE, false, 1, 0xFFFF, false, 301, 7, 16, 3},
};

// Holds no state; it only ties the parameter type to the suite, and each variant gets its own
// directory and file in the test body.
class TiffVariants : public testing::TestWithParam<Variant> {};

// Reads one variant as whole rows, as a sub-region and tile by tile, the last two only where the
// frame says it supports them. All three are compared with the same expectedRows, so a fault in
// one route can't hide behind another.
TEST_P(TiffVariants, EveryRouteGivesTheSourcePixels)
{
    const Variant& v = GetParam();
    Testing::TempDir dir;
    const std::string path = dir.file("variant.tif");
    ASSERT_TRUE(writeVariant(v, path));
    TiffFormatCodec codec(1);
    auto file = openFile(codec, path);
    // The two gray interpretations have the values 0 and 1, lower than RGB, palette and the rest,
    // so one comparison covers both.
    const bool gray = v.photometric <= PHOTOMETRIC_MINISBLACK;
    // Gray with an alpha is one RGBA frame, other gray samples a frame each.
    const bool alpha = v.extraSample == EXTRASAMPLE_ASSOCALPHA || v.extraSample == EXTRASAMPLE_UNASSALPHA;
    // Worked through: gray8x3 gives 3 frames and gray16x2-planar gives 2, but 8-bit gray with an
    // alpha gives 1. RGB and palette variants give 1 whatever their sample count.
    const int frames = gray && v.samplesPerPixel > 1 && !(alpha && v.bitsPerSample == 8) ? v.samplesPerPixel : 1;
    ASSERT_EQ(file->numFrames(), frames);
    for (int plane = 0; plane < frames; ++plane) {
        std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(plane));
        ASSERT_TRUE(frame) << plane;
        int height = 0, width = 0;
        frame->dimensions(height, width);
        EXPECT_EQ(width, v.width);
        EXPECT_EQ(height, v.height);
        // The stride follows the frame's own pixel size, so it is worked out anew for every plane.
        const int rowBytes = rowBytesOf(*frame, width);
        // The frame answers with an enumerator; this turns it into the number of bits that the
        // byte arithmetic below needs.
        const int bits = Ovin::DataModel::bitsPerPixel(frame->bitsPerPixel());
        const Bytes expected = expectedRows(v, plane, rowBytes);
        EXPECT_EQ(readRows(*frame), expected) << "rows, plane " << plane;
        if (frame->isSupportedAccessMethod(ReadImageFileFrameInterface::kAccessSubRegion)) {
            std::unique_ptr<Ovin::RowIteratorInterface> iterator(frame->getRowIterator());
            auto* region = dynamic_cast<Ovin::SubRegionRowIteratorInterface*>(iterator.get());
            ASSERT_TRUE(region);
            // Column 8 begins on a whole byte at every depth, as crop requires. The end row and
            // column are inclusive, so an image 301 wide and 7 high gives a region of 291 columns
            // and 3 rows.
            region->setStart(3, 8);
            region->setEnd(height - 2, width - 3);
            const int w = region->numColumns(), h = region->numRows();
            // Only bytes that hold pixels are compared; the buffer is larger because the iterator
            // may be given a padded stride.
            const int bytes = (w * bits + 7) / 8;
            Ovin::DataBuffer row(Ovin::DataModel::bytesPerRow(w, frame->bitsPerPixel()));
            Bytes got;
            region->beginReadingRows();
            for (int y = 0; y < h; ++y) {
                region->getRow(&row);
                got.insert(got.end(), row.dataPtr(), row.dataPtr() + bytes);
                // crop clears the same trailing bits in the expected rows, so bits beyond the
                // region's last column don't count.
                if (bits == 1 && (w & 7))
                    got.back() &= std::uint8_t(0xFF00 >> (w & 7));
                region->incrementRowPointer();
            }
            EXPECT_EQ(got, crop(expected, rowBytes, bits, 3, 8, h, w)) << "sub-region";
        }
        if (frame->isSupportedAccessMethod(ReadImageFileFrameInterface::kAccessDirectTiles)) {
            // getTileData belongs to the concrete frame class, not to the general frame interface.
            auto* tiles = dynamic_cast<TiffReadFileFrame*>(frame.get());
            ASSERT_TRUE(tiles);
            const int edge = tiles->getTileSize(0);
            ASSERT_EQ(edge, v.tileEdge);
            const int tileRow = Ovin::DataModel::bytesPerRow(edge, frame->bitsPerPixel());
            // A tile buffer is a full edge by edge square even where the tile hangs over the
            // border of the image.
            Bytes tile(std::size_t(tileRow) * edge, 0xFF);
            // The loops run while a tile's first row or column lies inside the image, so partial
            // tiles at the right and bottom are read too.
            for (int ty = 0; ty * edge < height; ++ty)
                for (int tx = 0; tx * edge < width; ++tx) {
                    ASSERT_TRUE(tiles->getTileData(unsigned(ty), unsigned(tx), tile.data()));
                    // The part of the tile inside the image: with an edge of 16 and a width of 37,
                    // the third tile has w = 37 - 32 = 5.
                    const int h = std::min(edge, height - ty * edge), w = std::min(edge, width - tx * edge);
                    const Bytes inside = crop(tile, tileRow, bits, 0, 0, h, w);
                    EXPECT_EQ(inside, crop(expected, rowBytes, bits, ty * edge, tx * edge, h, w))
                        << "tile " << ty << "," << tx;
                    // The buffer is filled with ones first, so that what a read leaves shows.
                    const int used = Ovin::DataModel::bytesPerRow(w, frame->bitsPerPixel());
                    // Everything outside the image must have been set to zero: in rows that hold
                    // image data the bytes from the used stride onwards, in rows below the image
                    // the whole row.
                    for (int r = 0; r < edge; ++r)
                        for (int b = r < h ? used : 0; b < tileRow; ++b)
                            ASSERT_EQ(tile[std::size_t(r) * tileRow + b], 0) << "outside the image, row " << r;
                    // Filled again for the next tile, or zeros left by this one would pass for
                    // zeros written by the next.
                    std::fill(tile.begin(), tile.end(), 0xFF);
                }
        }
    }
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name, so the dashes are
// replaced.
INSTANTIATE_TEST_SUITE_P(Generated, TiffVariants, testing::ValuesIn(kVariants),
                         [](const testing::TestParamInfo<Variant>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

/// Lossy and ink variants: every route equals libtiff's RGBA reader.
TEST(TiffVariantsRgba, JpegColourAndInksEqualLibtiff)
{
    // JPEG changes the pixel values and inks need converting, so expectedRows can't serve as the
    // reference here. The size of 37 by 29 leaves partial tiles at both borders, and strips of 16
    // rows suit the block heights that JPEG needs.
    const Variant variants[] = {
        {"ycbcr-jpeg", PHOTOMETRIC_YCBCR, 8, 3, 1, COMPRESSION_JPEG, false, 1, 0xFFFF, false, 37, 29, 16, 16},
        {"ycbcr-jpeg-tiled", PHOTOMETRIC_YCBCR, 8, 3, 1, COMPRESSION_JPEG, true, 1, 0xFFFF, true, 37, 29, 16, 16},
        {"rgb-jpeg-tiled", PHOTOMETRIC_RGB, 8, 3, 1, COMPRESSION_JPEG, true, 1, 0xFFFF, false, 37, 29, 16, 16},
        {"cmyk", PHOTOMETRIC_SEPARATED, 8, 4},
        {"cmyk-lzw-tiled", PHOTOMETRIC_SEPARATED, 8, 4, 1, COMPRESSION_LZW, true},
        {"cmyk-planar", PHOTOMETRIC_SEPARATED, 8, 4, PLANARCONFIG_SEPARATE, COMPRESSION_ADOBE_DEFLATE},
    };
    Testing::TempDir dir;
    TiffFormatCodec codec(1);
    for (const Variant& v : variants) {
        const std::string path = dir.file(std::string(v.name) + ".tif");
        ASSERT_TRUE(writeVariant(v, path)) << v.name;
        int width = 0, height = 0;
        // Also fills in width and height, which the rest of the loop relies on. An empty result
        // means that libtiff itself could not read the file.
        const Bytes want = libtiffRgba(path, 0, width, height);
        ASSERT_FALSE(want.empty()) << v.name;
        auto file = openFile(codec, path);
        std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
        ASSERT_TRUE(frame) << v.name;
        ASSERT_EQ(frame->dataModel(), DataModelAttributes::kModelRgb);
        const int rowBytes = rowBytesOf(*frame, width);
        Bytes rows = readRows(*frame);
        // Both sides are 4 bytes a pixel; crop removes any row padding from the frame's rows
        // before the comparison.
        EXPECT_EQ(crop(rows, rowBytes, 32, 0, 0, height, width), want) << v.name;
        // Stripped variants have no direct tiles, and for them the row comparison is the whole
        // test.
        if (!frame->isSupportedAccessMethod(ReadImageFileFrameInterface::kAccessDirectTiles))
            continue;
        auto* tiles = dynamic_cast<TiffReadFileFrame*>(frame.get());
        const int edge = tiles->getTileSize(0);
        const int tileRow = rowBytesOf(*frame, edge);
        Bytes tile(std::size_t(tileRow) * edge);
        for (int ty = 0; ty * edge < height; ++ty)
            for (int tx = 0; tx * edge < width; ++tx) {
                ASSERT_TRUE(tiles->getTileData(unsigned(ty), unsigned(tx), tile.data()));
                const int h = std::min(edge, height - ty * edge), w = std::min(edge, width - tx * edge);
                // Tiles are compared with the rows, which were just matched to libtiff's output,
                // so agreement here carries over to libtiff as well.
                EXPECT_EQ(crop(tile, tileRow, 32, 0, 0, h, w), crop(rows, rowBytes, 32, ty * edge, tx * edge, h, w))
                    << v.name << " tile " << ty << "," << tx;
            }
    }
}

TEST(TiffFrames, ModelsFollowTheDirectory)
{
    // What a directory should turn into: the model, the size a pixel takes in memory, and how many
    // of those bits carry data.
    struct Case {
        Variant variant;
        DataModelAttributes::DataModelType model;
        DataModelAttributes::BitsPerPixel bits;
        int used;
    };
    // Size and used bits differ on purpose. 4-bit gray sits in 8-bit pixels with 4 used, while
    // 5-bit gray reports all 8. 12-bit data takes 16 bits with 12 used. RGB takes 32 bits with 24
    // used, or 32 once there is an alpha. A 16-bit palette image comes out as RGB, not as a
    // palette.
    const Case cases[] = {
        {{"a", PHOTOMETRIC_MINISWHITE, 1, 1}, DataModelAttributes::kModelBitonal, DataModelAttributes::kBits1, 1},
        {{"b", PHOTOMETRIC_MINISBLACK, 4, 1}, DataModelAttributes::kModelGray, DataModelAttributes::kBits8, 4},
        {{"c", PHOTOMETRIC_MINISBLACK, 12, 1}, DataModelAttributes::kModelData, DataModelAttributes::kBits16, 12},
        {{"d", PHOTOMETRIC_RGB, 8, 3}, DataModelAttributes::kModelRgb, DataModelAttributes::kBits32, 24},
        {{"e", PHOTOMETRIC_RGB, 8, 4, 1, 1, false, 1, EXTRASAMPLE_UNASSALPHA},
         DataModelAttributes::kModelRgb,
         DataModelAttributes::kBits32,
         32},
        {{"f", PHOTOMETRIC_RGB, 8, 4, 1, 1, false, 1, EXTRASAMPLE_ASSOCALPHA},
         DataModelAttributes::kModelRgb,
         DataModelAttributes::kBits32,
         32},
        // Two colours that are not black and white.
        {{"g", PHOTOMETRIC_PALETTE, 1, 1}, DataModelAttributes::kModelPalette, DataModelAttributes::kBits8, 1},
        {{"j", PHOTOMETRIC_MINISBLACK, 5, 1}, DataModelAttributes::kModelGray, DataModelAttributes::kBits8, 8},
        {{"k", PHOTOMETRIC_PALETTE, 16, 1}, DataModelAttributes::kModelRgb, DataModelAttributes::kBits32, 24},
        {{"l", PHOTOMETRIC_MINISBLACK, 8, 2, 1, 1, false, 1, EXTRASAMPLE_ASSOCALPHA},
         DataModelAttributes::kModelRgb,
         DataModelAttributes::kBits32,
         32},
        {{"h", PHOTOMETRIC_PALETTE, 8, 1}, DataModelAttributes::kModelPalette, DataModelAttributes::kBits8, 8},
        {{"i", PHOTOMETRIC_MINISBLACK, 32, 1, 1, 1, false, SAMPLEFORMAT_IEEEFP},
         DataModelAttributes::kModelData,
         DataModelAttributes::kBits32,
         32},
    };
    Testing::TempDir dir;
    TiffFormatCodec codec(1);
    for (const Case& c : cases) {
        const std::string path = dir.file(std::string(c.variant.name) + ".tif");
        ASSERT_TRUE(writeVariant(c.variant, path));
        auto file = openFile(codec, path);
        std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
        ASSERT_TRUE(frame) << c.variant.name;
        EXPECT_EQ(frame->dataModel(), c.model) << c.variant.name;
        EXPECT_EQ(frame->bitsPerPixel(), c.bits) << c.variant.name;
        EXPECT_EQ(frame->bitsUsedPerPixel(), c.used) << c.variant.name;
    }
}

TEST(TiffFrames, PaletteEntriesComeAsHighBytes)
{
    Testing::TempDir dir;
    const std::string path = dir.file("palette.tif");
    ASSERT_TRUE(writeVariant({"p", PHOTOMETRIC_PALETTE, 8, 1}, path));
    TiffFormatCodec codec(1);
    auto file = openFile(codec, path);
    std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
    ASSERT_EQ(frame->numPaletteEntries(), 256);
    Bytes rgb(256 * 3);
    // The buffer takes three bytes an entry, red, green and blue in turn, so 256 entries need 768
    // bytes.
    frame->getPaletteEntries(256, rgb.data());
    // TIFF colour maps hold 16-bit values; the frame must return the upper byte of each, so 0x1234
    // would come back as 0x12.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(rgb[std::size_t(i) * 3 + c], paletteValue(c, i) >> 8);
}

TEST(TiffFrames, IteratorChoiceFollowsLayout)
{
    // Holding the type_info by reference is enough, since such objects exist until the program
    // ends.
    struct Case {
        Variant variant;
        const std::type_info& type;
    };
    // Layout, depth and compression decide the class. For the large RGB cases the 10 MiB limit,
    // 10,485,760 bytes, is passed only when counting 4 bytes a pixel: 2000 * 1400 * 4 is
    // 11,200,000, but three bytes a pixel would give 8,400,000. The 8-bit gray case reaches
    // 11,200,000 with its 8000 columns.
    const Case cases[] = {
        {{"a", PHOTOMETRIC_MINISBLACK, 8, 1}, typeid(TiffRowIteratorUC8Bit)},
        {{"b", PHOTOMETRIC_MINISBLACK, 8, 1, 1, COMPRESSION_LZW}, typeid(TiffEncodedRowIterator_8_8Bit)},
        {{"c", PHOTOMETRIC_MINISBLACK, 8, 1, 1, COMPRESSION_NONE, true}, typeid(TiffTileRowIterator_8_8Bit)},
        {{"d", PHOTOMETRIC_MINISBLACK, 4, 1, 1, COMPRESSION_LZW}, typeid(TiffRowIterator_2n4_8Bit)},
        {{"e", PHOTOMETRIC_RGB, 8, 3}, typeid(TiffRowIteratorUC32Bit)},
        {{"f", PHOTOMETRIC_RGB, 8, 3, 1, COMPRESSION_ADOBE_DEFLATE}, typeid(TiffEncodedRowIterator32Bit)},
        {{"g", PHOTOMETRIC_MINISWHITE, 1, 1, 1, COMPRESSION_CCITTFAX4}, typeid(TiffRowIterator1Bit)},
        {{"h", PHOTOMETRIC_MINISBLACK, 32, 1, 1, COMPRESSION_LZW, false, SAMPLEFORMAT_IEEEFP},
         typeid(TiffEncodedRowIterator32BitFloat)},
        // Strips above 10 MiB once decoded: RGB stored together goes by scanlines, separate planes whole.
        {{"i", PHOTOMETRIC_RGB, 8, 3, 1, COMPRESSION_ADOBE_DEFLATE, false, 1, 0xFFFF, false, 2000, 1400, 16, 1400},
         typeid(TiffRowIteratorMonoRgb)},
        {{"j", PHOTOMETRIC_RGB, 8, 3, 2, COMPRESSION_ADOBE_DEFLATE, false, 1, 0xFFFF, false, 2000, 1400, 16, 1400},
         typeid(TiffEncodedRowIterator32Bit)},
        {{"k", PHOTOMETRIC_MINISBLACK, 8, 1, 1, COMPRESSION_ADOBE_DEFLATE, false, 1, 0xFFFF, false, 8000, 1400, 16,
          1400},
         typeid(TiffRowIteratorMono8bit)},
    };
    Testing::TempDir dir;
    TiffFormatCodec codec(1);
    for (const Case& c : cases) {
        const std::string path = dir.file(std::string(c.variant.name) + ".tif");
        ASSERT_TRUE(writeVariant(c.variant, path));
        auto file = openFile(codec, path);
        std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
        std::unique_ptr<Ovin::RowIteratorInterface> rows(frame->getRowIterator());
        ASSERT_TRUE(rows);
        // Dereferencing gives the type of the object itself and not of the interface. The match is
        // exact, so a class derived from the expected one would fail.
        EXPECT_EQ(typeid(*rows), c.type) << c.variant.name;
        // The iterator was only needed for its type; readRows makes another one and checks that
        // the chosen class also delivers the right pixels.
        rows.reset();
        const int rowBytes = rowBytesOf(*frame, c.variant.width);
        EXPECT_EQ(readRows(*frame), expectedRows(c.variant, 0, rowBytes)) << c.variant.name;
    }
}

/// Rows of CCITT data through the codec's own decoder, for every CCITT compression and fill order.
TEST(TiffCCITT, OwnDecoderEqualsLibtiff)
{
    // t4 is written only for Group 3 data, where it selects one- or two-dimensional coding.
    struct Case {
        std::uint16_t compression;
        std::uint32_t t4;
        std::uint16_t fill;
        std::uint16_t photometric;
    };
    const Case cases[] = {
        {COMPRESSION_CCITTFAX4, 0, FILLORDER_MSB2LSB, PHOTOMETRIC_MINISWHITE},
        {COMPRESSION_CCITTFAX4, 0, FILLORDER_LSB2MSB, PHOTOMETRIC_MINISBLACK},
        {COMPRESSION_CCITTFAX3, 0, FILLORDER_MSB2LSB, PHOTOMETRIC_MINISWHITE},
        {COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, FILLORDER_MSB2LSB, PHOTOMETRIC_MINISWHITE},
        {COMPRESSION_CCITTRLE, 0, FILLORDER_MSB2LSB, PHOTOMETRIC_MINISBLACK},
    };
    Testing::TempDir dir;
    TiffFormatCodec codec(1);
    // 203 is not a multiple of 8: each row takes 26 bytes and the last byte holds 3 pixels, so
    // handling of the unused bits is tested too.
    const int width = 203, height = 40;
    for (const Case& c : cases) {
        const std::string path = dir.file("ccitt.tif");
        std::filesystem::remove(path);
        // Runs of black and white that change from row to row.
        Bytes stored(std::size_t((width + 7) / 8) * height, 0);
        // Row y has runs of 3 + y % 7 pixels, so 3 to 9, and the starting colour flips every 5
        // rows. Row 0 starts with three clear pixels and then three set ones; row 5 has runs of 8
        // and starts with set pixels. Bits are placed from the top of each byte downwards.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (((x / (3 + y % 7)) + y / 5) % 2)
                    stored[std::size_t(y) * ((width + 7) / 8) + x / 8] |= std::uint8_t(0x80 >> (x % 8));
        TIFF* out = TIFFOpen(path.c_str(), "w");
        ASSERT_TRUE(out);
        TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, c.photometric);
        // Must come before the Group 3 options, because libtiff knows that tag only once the CCITT
        // codec has been chosen.
        TIFFSetField(out, TIFFTAG_COMPRESSION, c.compression);
        TIFFSetField(out, TIFFTAG_FILLORDER, c.fill);
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 16);
        if (c.compression == COMPRESSION_CCITTFAX3)
            TIFFSetField(out, TIFFTAG_GROUP3OPTIONS, c.t4);
        // The rows go in with the leftmost pixel in the top bit for both fill orders; the fill
        // order concerns only the bytes in the file.
        for (int y = 0; y < height; ++y)
            ASSERT_GE(TIFFWriteScanline(out, &stored[std::size_t(y) * ((width + 7) / 8)], y, 0), 0);
        TIFFClose(out);

        auto file = openFile(codec, path);
        std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
        // The decoder below needs the frame's context, which only the concrete class offers.
        auto* tiff = dynamic_cast<TiffReadFileFrame*>(frame.get());
        ASSERT_TRUE(tiff);
        const Bytes viaLibtiff = readRows(*frame);
        // Built by hand because the frame picks its iterator itself. It shares the frame's
        // context, so the frame has to stay alive while it reads.
        TiffRowIterator1BitCCITT own(tiff->context(), height, width);
        const int rowBytes = (width + 7) / 8;
        Ovin::DataBuffer row(rowBytes);
        Bytes viaOwn;
        for (int y = 0; y < height; ++y) {
            own.getRow(&row);
            viaOwn.insert(viaOwn.end(), row.dataPtr(), row.dataPtr() + rowBytes);
            own.incrementRowPointer();
        }
        // Rows are delivered with a set bit for black. Data stored as min-is-white already look
        // like that, and min-is-black data must be inverted. The inversion also sets the unused
        // bits of each last byte, which padded clears again.
        Bytes want = stored;
        if (c.photometric == PHOTOMETRIC_MINISBLACK)
            for (auto& b : want)
                b = std::uint8_t(~b);
        // The frame's rows are compared at the frame's stride, and the other decoder's at the
        // packed 26 bytes, where padded only masks the last byte of each row.
        EXPECT_EQ(viaLibtiff, padded(want, width, rowBytesOf(*frame, width))) << c.compression;
        EXPECT_EQ(padded(viaOwn, width, rowBytes), padded(want, width, rowBytes))
            << c.compression << " fill " << c.fill;
    }
}

TEST(TiffFile, ScreensDirectoriesIntoFrames)
{
    Testing::TempDir dir;
    const std::string path = dir.file("multi.tif");
    {
        TIFF* out = TIFFOpen(path.c_str(), "w");
        // Writes one complete 8 by 2 directory. TIFFWriteDirectory then starts an empty one, so
        // every tag has to be set again on each call. The 64-byte row is enough for the widest
        // case, 8 pixels of two 16-bit samples, which needs 32 bytes.
        const auto directory = [&](std::uint16_t photometric, std::uint16_t bits, std::uint16_t spp,
                                   std::uint16_t compression, std::uint32_t subfile) {
            TIFFSetField(out, TIFFTAG_IMAGEWIDTH, 8);
            TIFFSetField(out, TIFFTAG_IMAGELENGTH, 2);
            TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, bits);
            TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, spp);
            TIFFSetField(out, TIFFTAG_PHOTOMETRIC, photometric);
            TIFFSetField(out, TIFFTAG_COMPRESSION, compression);
            TIFFSetField(out, TIFFTAG_SUBFILETYPE, subfile);
            TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            Bytes row(64, 0);
            TIFFWriteScanline(out, row.data(), 0, 0);
            TIFFWriteScanline(out, row.data(), 1, 0);
            TIFFWriteDirectory(out);
        };
        directory(PHOTOMETRIC_RGB, 8, 3, COMPRESSION_NONE, 0);
        directory(PHOTOMETRIC_RGB, 8, 2, COMPRESSION_NONE, 0);        // too few colour samples
        directory(PHOTOMETRIC_MINISBLACK, 16, 2, COMPRESSION_LZW, 0); // two gray frames
        directory(PHOTOMETRIC_SEPARATED, 8, 3, COMPRESSION_NONE, 0);  // separated needs four inks
        directory(PHOTOMETRIC_MINISBLACK, 8, 1, COMPRESSION_NONE, FILETYPE_REDUCEDIMAGE);
        TIFFClose(out);
    }
    TiffFormatCodec withLzw(1), withoutLzw(0);
    auto file = openFile(withLzw, path);
    // One RGB frame, two gray planes and the reduced image make 4; the two unusable directories
    // are skipped. Without LZW the gray planes go as well, which leaves 2.
    EXPECT_EQ(file->numFrames(), 4);
    EXPECT_EQ(openFile(withoutLzw, path)->numFrames(), 2);
    // Frames are numbered across directories: 0 is the RGB image, 1 and 2 are the gray planes and
    // 3 is the reduced image.
    std::unique_ptr<ReadImageFileFrameInterface> plane1(file->getFrame(2));
    ASSERT_TRUE(plane1);
    EXPECT_EQ(plane1->bitsPerPixel(), DataModelAttributes::kBits16);
    // An index past the last frame or below zero gives null and no exception.
    EXPECT_EQ(file->getFrame(4), nullptr);
    EXPECT_EQ(file->getFrame(-1), nullptr);
    EXPECT_EQ(withLzw.isDecodableFile(pathSpec(path), nullptr), Ovin::ImageFormatCodec::kDecodable);
    const Ovin::FileSpecifier missing = pathSpec(dir.file("missing.tif"));
    EXPECT_EQ(withLzw.isDecodableFile(missing, nullptr), Ovin::ImageFormatCodec::kNotDecodable);
    // Opening a missing file doesn't fail as such; it shows as a file without frames.
    EXPECT_EQ(openFile(withLzw, dir.file("missing.tif"))->numFrames(), 0);
}

TEST(TiffFrames, AnEmptySubRegionWritesNothing)
{
    Testing::TempDir dir;
    const std::string path = dir.file("region.tif");
    ASSERT_TRUE(writeVariant({"r", PHOTOMETRIC_MINISWHITE, 1, 1}, path));
    TiffFormatCodec codec(1);
    auto file = openFile(codec, path);
    std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
    std::unique_ptr<Ovin::RowIteratorInterface> iterator(frame->getRowIterator());
    auto* region = dynamic_cast<Ovin::SubRegionRowIteratorInterface*>(iterator.get());
    ASSERT_TRUE(region);
    // Start column 20 lies to the right of end column 10, so the region has no columns although
    // its rows are in order.
    region->setStart(0, 20);
    region->setEnd(2, 10); // ends before it starts
    Ovin::DataBuffer row(8);
    // A pattern other than zero, so that a row cleared by the read would show up as well as one
    // filled with pixels.
    std::memset(row.dataPtr(), 0x5A, 8);
    region->beginReadingRows();
    region->getRow(&row);
    EXPECT_EQ(Bytes(row.dataPtr(), row.dataPtr() + 8), Bytes(8, 0x5A));
}

TEST(TiffFile, StreamsShareOneOpenStream)
{
    Testing::TempDir dir;
    const std::string path = dir.file("stream.tif");
    const Variant v{"s", PHOTOMETRIC_MINISBLACK, 8, 3, 1, COMPRESSION_LZW};
    ASSERT_TRUE(writeVariant(v, path));
    // Declared before the file and its frames, so it is destroyed after them; they read from it
    // for as long as they exist.
    Testing::MemoryStream stream(Testing::readBytes(path));
    TiffFormatCodec codec(1);
    // openImage also takes a file specifier; the cast picks the stream overload.
    std::unique_ptr<Ovin::ReadImageFileInterface> file(
        codec.openImage(static_cast<Ovin::DataStreamInterface*>(&stream)));
    ASSERT_EQ(file->numFrames(), 3);
    std::unique_ptr<ReadImageFileFrameInterface> first(file->getFrame(0));
    std::unique_ptr<ReadImageFileFrameInterface> second(file->getFrame(1));
    // Releasing one frame must not close or disturb the stream that its sibling still reads.
    first.reset(); // the other frame still reads the stream
    // A frame opened from a stream offers whole rows only, so the second plane is checked through
    // readRows.
    EXPECT_FALSE(second->isSupportedAccessMethod(ReadImageFileFrameInterface::kAccessSubRegion));
    EXPECT_EQ(readRows(*second), expectedRows(v, 1, rowBytesOf(*second, v.width)));

    // The cast chooses the stream overload for a null pointer, which must end in an exception. The
    // delete only matters if the call returned after all.
    auto failure = Testing::thrownBy<Ovin::OVINException>(
        [&] { delete codec.openImage(static_cast<Ovin::DataStreamInterface*>(nullptr)); });
    EXPECT_TRUE(failure);
    EXPECT_EQ(codec.writeImage(static_cast<Ovin::DataStreamInterface*>(&stream)), nullptr);
}

TEST(TiffFile, SparseStripsReadAsZeros)
{
    Testing::TempDir dir;
    const std::string path = dir.file("sparse.tif");
    TIFF* out = TIFFOpen(path.c_str(), "w");
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, 8);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, 4);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 2);
    // Two rows of 8 bytes, one full strip. The image has 4 rows, so the directory still lists a
    // second strip without data.
    Bytes strip(16, 7);
    TIFFWriteEncodedStrip(out, 0, strip.data(), 16); // strip 1 never written
    TIFFClose(out);
    TiffFormatCodec codec(1);
    auto file = openFile(codec, path);
    std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
    ASSERT_TRUE(frame);
    // Rows 0 and 1 hold the value 7 and the two rows of the absent strip are expected as zeros,
    // not as an error.
    Bytes want(32, 0);
    std::fill(want.begin(), want.begin() + 16, 7);
    EXPECT_EQ(readRows(*frame), want);
}

TEST(TiffFile, UncompressedStripsReadInAnyOrder)
{
    // Larger than one read of the file, with a strip that was never written.
    Testing::TempDir dir;
    const std::string path = dir.file("raw.tif");
    // 700 rows at 90 a strip make 8 strips, the last with 700 - 630 = 70 rows. A full strip is
    // 90,090 bytes and the odd width makes the stored row differ from a padded one.
    const int width = 1001, height = 700, rowsPerStrip = 90;
    TIFF* out = TIFFOpen(path.c_str(), "w");
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    const int bytes = Ovin::DataModel::bytesPerRow(width, Ovin::DataModelAttributes::kBits8);
    // Starts as zeros, which is already the right answer for row padding and for the strip that is
    // left out.
    Bytes want(std::size_t(bytes) * height, 0);
    for (int strip = 0; strip * rowsPerStrip < height; ++strip) {
        const int rows = std::min(rowsPerStrip, height - strip * rowsPerStrip);
        Bytes data(std::size_t(rows) * width);
        // The strip number is part of the pattern, so data read from the wrong strip would not
        // match.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(i * 13 + strip * 7);
        // Strip 3 covers rows 270 to 359. It gets no data, and want keeps its zeros there.
        if (strip == 3)
            continue;
        TIFFWriteEncodedStrip(out, strip, data.data(), tmsize_t(data.size()));
        // The file's rows are packed at 1001 bytes, whereas want uses the frame's stride, so they
        // are copied one by one.
        for (int r = 0; r < rows; ++r)
            std::copy_n(data.begin() + r * width, width, want.begin() + (strip * rowsPerStrip + r) * bytes);
    }
    TIFFClose(out);
    TiffFormatCodec codec(1);
    auto file = openFile(codec, path);
    std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
    ASSERT_TRUE(frame);
    EXPECT_EQ(readRows(*frame), want);
    std::unique_ptr<Ovin::RowIteratorInterface> iterator(frame->getRowIterator());
    auto* region = dynamic_cast<Ovin::SubRegionRowIteratorInterface*>(iterator.get());
    ASSERT_TRUE(region);
    Ovin::DataBuffer row(bytes);
    Bytes upwards(want.size());
    // Reads single-row regions from the bottom up, so each read lies before the previous one in
    // the file. Start and end name the same row because the end is inclusive, and beginReadingRows
    // is called after each change of region.
    for (int y = height - 1; y >= 0; --y) {
        region->setStart(y, 0);
        region->setEnd(y, width - 1);
        region->beginReadingRows();
        region->getRow(&row);
        std::copy_n(row.dataPtr(), bytes, upwards.begin() + std::size_t(y) * bytes);
    }
    EXPECT_EQ(upwards, want);
}

TEST(TiffCodec, AnswersItsQuestions)
{
    TiffFormatCodec codec(3);
    // The argument is brought into the range 0 to 2: 3 gives 1, 2 stays as it is and -1 gives 0.
    EXPECT_EQ(codec.patentedEncodingEnabled(), 1);
    EXPECT_EQ(TiffFormatCodec(2).patentedEncodingEnabled(), 2);
    EXPECT_EQ(TiffFormatCodec(-1).patentedEncodingEnabled(), 0);
    unsigned major = 0, minor = 0, revision = 0;
    codec.getLibVersionInfo(major, minor, revision);
    EXPECT_EQ(std::tuple(major, minor, revision), std::tuple(1u, 5u, 103u));
    Ovin::StringBuffer name;
    codec.getPrivateTagName(42113, name);
    EXPECT_STREQ(reinterpret_cast<const char*>(name.data()), "$TIFF_Private_Tag#42113");
    EXPECT_TRUE(codec.getTiffPropertyName(TiffFormatCodec::kTiffIdCompression, name));
    // An id that the codec has no name for is answered with false.
    EXPECT_FALSE(codec.getTiffPropertyName(TiffFormatCodec::TiffId(17), name));
    EXPECT_FALSE(codec.isSupportedProperty(Ovin::kPropertyCodecSpecific, nullptr));
    EXPECT_FALSE(codec.isSupportedProperty(Ovin::kPropertyCorrelation, nullptr));
    Testing::TempDir dir;
    const std::string path = dir.file("probe.tif");
    // A path where no file exists yet is valid, and asking must not leave a file behind. Below, an
    // existing file with other content is not valid, and asking must not remove it.
    EXPECT_TRUE(codec.isValidFileName(pathSpec(path)));
    EXPECT_FALSE(std::filesystem::exists(path));
    Testing::writeText(path, "x");
    EXPECT_FALSE(codec.isValidFileName(pathSpec(path)));
    EXPECT_TRUE(std::filesystem::exists(path));
    // Byte order is reversed within 2 and within 4 bytes.
    EXPECT_EQ(TiffUtils::swab1(0x1234), 0x3412);
    EXPECT_EQ(TiffUtils::swab1l(0x12345678u), 0x78563412u);
}

} // namespace

namespace {

/// Classic little-endian TIFF only: the offset of the first directory's entry for `tag`, or 0.
std::size_t entryOf(const Bytes& file, std::uint16_t tag)
{
    // Reads n bytes with the lowest first, so 38 01 gives 0x0138. There is no bounds check: the
    // file must hold its complete first directory.
    const auto at = [&](std::size_t p, int n) {
        std::uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | file[p + std::size_t(i)];
        return v;
    };
    // Bytes 4 to 7 of the header hold the directory's offset. There a 2-byte entry count is
    // followed by 12-byte entries: tag at 0, type at 2, count at 4, value at 8. The tests that
    // edit files rely on these positions.
    const std::size_t ifd = at(4, 4);
    for (std::uint32_t i = 0; i < at(ifd, 2); ++i) {
        const std::size_t entry = ifd + 2 + 12 * std::size_t(i);
        if (at(entry, 2) == tag)
            return entry;
    }
    // Zero can't be a real entry, since the header occupies the start of the file.
    return 0;
}

} // namespace

// Cuts a palette file at every length from about the start of its directory up to one byte short.
// Each cut file must either have no frames or give the same model and rows as the whole one;
// anything between the two would be a wrong image without an error.
TEST(TiffFile, FilesCutShortAreRefusedOrWhole)
{
    // The colour map's values come last in the file: cut short, libtiff drops the tag and would read the
    // palette image as gray.
    Testing::TempDir dir;
    const std::string path = dir.file("whole.tif");
    ASSERT_TRUE(writeVariant({"palette", PHOTOMETRIC_PALETTE, 8, 1, 1, COMPRESSION_ADOBE_DEFLATE}, path));
    const Bytes whole = Testing::readBytes(path);
    TiffFormatCodec codec(1);
    auto file = openFile(codec, path);
    std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
    ASSERT_TRUE(frame);
    const Bytes want = readRows(*frame);
    const auto model = frame->dataModel();
    // The width is among the lowest tags, so its entry lies near the start of the directory. Cuts
    // from here on pass through the directory and the values stored after it, including the 1536
    // bytes of the colour map.
    const std::size_t ifd = entryOf(whole, TIFFTAG_IMAGEWIDTH) & ~std::size_t(1);
    ASSERT_GT(ifd, 0u);
    for (std::size_t length = ifd; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        const std::string cut = dir.file("cut.tif");
        Testing::writeBytes(cut, std::span(whole.data(), length));
        auto shorter = openFile(codec, cut);
        // Being refused is one of the two allowed outcomes; the checks below are for files that
        // still open.
        if (shorter->numFrames() == 0)
            continue;
        std::unique_ptr<ReadImageFileFrameInterface> part(shorter->getFrame(0));
        ASSERT_TRUE(part);
        EXPECT_EQ(part->dataModel(), model);
        EXPECT_EQ(readRows(*part), want);
    }
}

TEST(TiffFile, StrileArraysShorterThanTheImageAreRefused)
{
    // libtiff fills the missing entries as empty striles, so a grown height would read as rows of zeros.
    struct Case {
        const char* name;
        bool tiled;
    };
    for (const Case& c : {Case{"strips", false}, Case{"tiles", true}}) {
        SCOPED_TRACE(c.name);
        Testing::TempDir dir;
        const std::string path = dir.file("grown.tif");
        ASSERT_TRUE(writeVariant(
            {"g", PHOTOMETRIC_MINISBLACK, 8, 1, 1, COMPRESSION_ADOBE_DEFLATE, c.tiled, 1, 0xFFFF, false, 37, 40, 16, 5},
            path));
        TiffFormatCodec codec(1);
        // The file must open before the edit, or the refusal afterwards would prove nothing about
        // the height.
        EXPECT_EQ(openFile(codec, path)->numFrames(), 1);
        Bytes bytes = Testing::readBytes(path);
        const std::size_t length = entryOf(bytes, TIFFTAG_IMAGELENGTH);
        ASSERT_GT(length, 0u);
        // One more strip or tile down than the arrays hold, in a value of the entry's own type.
        const std::uint32_t grown = c.tiled ? 49 : 45;
        // The entry's value starts at offset 8 with its low byte first. 40 rows in strips of 5
        // need 8 strips, and 45 need a ninth; in tiles of 16 they need 3 down, and 49 need a
        // fourth. Both heights fit in one byte.
        bytes[length + 8] = std::uint8_t(grown);
        bytes[length + 9] = 0;
        Testing::writeBytes(path, bytes);
        EXPECT_EQ(openFile(codec, path)->numFrames(), 0);
    }
    {
        // libtiff takes RowsPerStrip from an entry of any integer type, a BYTE one too.
        SCOPED_TRACE("rows per strip as a byte");
        Testing::TempDir dir;
        const std::string path = dir.file("bytes.tif");
        ASSERT_TRUE(writeVariant(
            {"g", PHOTOMETRIC_MINISBLACK, 8, 1, 1, COMPRESSION_NONE, false, 1, 0xFFFF, false, 37, 40, 16, 20}, path));
        Bytes bytes = Testing::readBytes(path);
        const std::size_t rows = entryOf(bytes, TIFFTAG_ROWSPERSTRIP);
        ASSERT_GT(rows, 0u);
        // Two strips of 20 rows become eight of 5, more than the arrays hold.
        bytes[rows + 2] = TIFF_BYTE;
        // The type is a 2-byte field, so its high byte is cleared as well. The count stays 1 and
        // the value moves to the single byte at offset 8.
        bytes[rows + 3] = 0;
        bytes[rows + 8] = 5;
        Testing::writeBytes(path, bytes);
        TiffFormatCodec codec(1);
        EXPECT_EQ(openFile(codec, path)->numFrames(), 0);
    }
}

TEST(TiffFile, TileArraysUnderStripTagsMustHoldEveryTile)
{
    // libtiff reads a tiled image's arrays from strip tags as well, and fills the tiles they lack as empty.
    Testing::TempDir dir;
    const std::string path = dir.file("tiles.tif");
    ASSERT_TRUE(writeVariant(
        {"g", PHOTOMETRIC_MINISBLACK, 8, 1, 1, COMPRESSION_ADOBE_DEFLATE, true, 1, 0xFFFF, false, 37, 40, 16, 5},
        path));
    Bytes bytes = Testing::readBytes(path);
    // Only the tag number of each entry is replaced, low byte first; type, count and values stay,
    // so the same arrays are now found under the strip tags.
    for (const auto& [tile, strip] : {std::pair{TIFFTAG_TILEOFFSETS, TIFFTAG_STRIPOFFSETS},
                                      std::pair{TIFFTAG_TILEBYTECOUNTS, TIFFTAG_STRIPBYTECOUNTS}}) {
        const std::size_t entry = entryOf(bytes, tile);
        ASSERT_GT(entry, 0u);
        bytes[entry] = std::uint8_t(strip);
        bytes[entry + 1] = std::uint8_t(strip >> 8);
    }
    Testing::writeBytes(path, bytes);
    TiffFormatCodec codec(1);
    // With the height unchanged the arrays are complete, 3 tiles across by 3 down, and the file
    // must still be accepted.
    EXPECT_EQ(openFile(codec, path)->numFrames(), 1);
    // One more tile down than the arrays hold.
    const std::size_t length = entryOf(bytes, TIFFTAG_IMAGELENGTH);
    ASSERT_GT(length, 0u);
    // A height of 49 needs 3 by 4 tiles, 12 in all, while the arrays hold 9.
    bytes[length + 8] = 49;
    bytes[length + 9] = 0;
    Testing::writeBytes(path, bytes);
    EXPECT_EQ(openFile(codec, path)->numFrames(), 0);
}

TEST(TiffFile, StripsAndTilesThatCannotHoldTheirDeclaredSizeAreRefused)
{
    // Sizes edited upwards that the stored bytes cannot decode to: deflate, LZW and PackBits within their
    // greatest expansion, uncompressed data within the file. Data of a compression that has no decoder is
    // refused as well, before each of its declared planes is opened.
    struct Case {
        // Each edit is a tag and the value to store in its entry; one case may need several, as
        // tile width and tile length do.
        const char* name;
        std::uint16_t compression;
        bool tiled;
        std::vector<std::pair<std::uint16_t, std::uint16_t>> edits;
    };
    // Each strip was written as 37 by 20 pixels, 740 bytes. A width of 60000 would make it
    // 1,200,000 bytes and 32767 samples would make it 24,247,580. A tile grows from 256 bytes to
    // 16,777,216. The stored data stay as they were.
    const std::vector<Case> cases = {
        {"deflate strips", COMPRESSION_ADOBE_DEFLATE, false, {{TIFFTAG_IMAGEWIDTH, 60000}}},
        {"LZW strips", COMPRESSION_LZW, false, {{TIFFTAG_SAMPLESPERPIXEL, 32767}}},
        {"uncompressed strips", COMPRESSION_NONE, false, {{TIFFTAG_IMAGEWIDTH, 60000}}},
        {"samples of deflate strips", COMPRESSION_ADOBE_DEFLATE, false, {{TIFFTAG_SAMPLESPERPIXEL, 32767}}},
        {"samples of PackBits strips", COMPRESSION_PACKBITS, false, {{TIFFTAG_SAMPLESPERPIXEL, 32767}}},
        {"a compression without a decoder", COMPRESSION_NONE, false, {{TIFFTAG_COMPRESSION, 65535}}},
        {"deflate tiles", COMPRESSION_ADOBE_DEFLATE, true, {{TIFFTAG_TILEWIDTH, 4096}, {TIFFTAG_TILELENGTH, 4096}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::TempDir dir;
        const std::string path = dir.file("edited.tif");
        ASSERT_TRUE(writeVariant(
            {"g", PHOTOMETRIC_MINISBLACK, 8, 1, 1, c.compression, c.tiled, 1, 0xFFFF, false, 37, 40, 16, 20}, path));
        TiffFormatCodec codec(1);
        // Shows that the unedited file is readable with this compression, so that the refusal
        // below comes from the edit.
        EXPECT_EQ(openFile(codec, path)->numFrames(), 1);
        Bytes bytes = Testing::readBytes(path);
        // 60000 is 0xEA60 and is stored as 60 EA 00 00. The two zeros are the upper half of a
        // long, or unused bytes after a short.
        for (const auto& [tag, value] : c.edits) {
            const std::size_t entry = entryOf(bytes, tag);
            ASSERT_GT(entry, 0u);
            // A short or a long, little-endian, either way held in the entry itself.
            for (int i = 0; i < 4; ++i)
                bytes[entry + 8 + std::size_t(i)] = std::uint8_t(i < 2 ? value >> (8 * i) : 0);
        }
        Testing::writeBytes(path, bytes);
        EXPECT_EQ(openFile(codec, path)->numFrames(), 0);
    }
}

/// A fax strip of fewer rows than its image declares, read through the row iterators of whole strips and through
/// the one that decodes a row at a time: a failure that names the first row it lacks, and no made-up rows.
TEST(TiffCCITT, AStripShortOfItsRowsFailsAtTheFirstRowItLacks)
{
    Testing::TempDir dir;
    TiffFormatCodec codec(1);
    // 40 rows are written and 56 are declared afterwards, so row 40 is the first one without data.
    const int width = 203, height = 40, declared = 56;
    for (const std::uint16_t compression : {COMPRESSION_CCITTFAX4, COMPRESSION_CCITTFAX3, COMPRESSION_CCITTRLE}) {
        SCOPED_TRACE(compression);
        const std::string path = dir.file("short.tif");
        TIFF* out = TIFFOpen(path.c_str(), "w");
        ASSERT_TRUE(out);
        TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(out, TIFFTAG_COMPRESSION, compression);
        // All rows go into one strip, so the file has a single entry in its strip arrays.
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, height);
        Bytes row(std::size_t((width + 7) / 8));
        for (int y = 0; y < height; ++y) {
            // The mask leaves the lower four pixels of every byte clear, which gives rows of
            // changing runs.
            for (std::size_t b = 0; b < row.size(); ++b)
                row[b] = std::uint8_t((y * 7 + int(b) * 13) & 0xF0);
            ASSERT_GE(TIFFWriteScanline(out, row.data(), std::uint32_t(y), 0), 0);
        }
        TIFFClose(out);
        // The image and its one strip declare more rows than the data hold.
        Bytes bytes = Testing::readBytes(path);
        // Both tags change together. With a longer image alone, 56 rows at 40 a strip would call
        // for a second strip, and the file would be refused before any row is decoded. One byte is
        // enough, since 40 and 56 both fit in it.
        for (const std::uint16_t tag : {std::uint16_t(TIFFTAG_IMAGELENGTH), std::uint16_t(TIFFTAG_ROWSPERSTRIP)}) {
            const std::size_t entry = entryOf(bytes, tag);
            ASSERT_GT(entry, 0u);
            bytes[entry + 8] = std::uint8_t(declared);
        }
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the codec opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

        auto file = openFile(codec, path);
        std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
        auto* tiff = dynamic_cast<TiffReadFileFrame*>(frame.get());
        ASSERT_TRUE(tiff);
        std::unique_ptr<Ovin::RowIteratorInterface> whole(frame->getRowIterator());
        // Takes the declared height, not the written one, so that it goes on asking for rows after
        // the data have ended.
        TiffRowIterator1BitCCITT byRow(tiff->context(), declared, width);
        // The strip decoded whole fails at its first row, the one decoded row by row at the row it lacks.
        for (auto [iterator, failsAt] :
             {std::pair<Ovin::RowIteratorInterface*, int>{whole.get(), 0}, {&byRow, height}}) {
            // The lambda below captures this copy, because not every compiler lets a lambda
            // capture a structured binding.
            Ovin::RowIteratorInterface* rows = iterator;
            // Each iterator states its own row size, so the buffer is made to fit the one under
            // test.
            Ovin::DataBuffer buffer(rows->rowBytes());
            int y = 0;
            std::unique_ptr<Ovin::FormatCodecException> failure;
            // The loop stops at the first exception, but y is still incremented once more. A
            // failure at row 40 leaves y at 41, hence the y - 1 below.
            for (; y < declared && !failure; ++y) {
                failure = Testing::thrownBy<Ovin::FormatCodecException>([&] { rows->getRow(&buffer); });
                rows->incrementRowPointer();
            }
            // Running through all 56 rows without an exception would mean that missing rows had
            // been made up.
            ASSERT_TRUE(failure);
            EXPECT_EQ(y - 1, failsAt);
            // Both iterators must name row 40, even the one that decodes the whole strip and so
            // already fails when row 0 is requested.
            EXPECT_EQ(Testing::messageOf(*failure), "the CCITT data ends before row 40 of 56");
        }
    }
}
