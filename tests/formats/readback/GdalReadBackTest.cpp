// What the PNG and JPEG writers store, read back by GDAL: the same pixels, and the same corners through the
// world file written beside the image.

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/codec/ImageFormatCodec.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/codec/WriteImageFileFrameInterface.h>
#include <ovin/codec/WriteImageFileInterface.h>
#include <ovin/formats/jfif/JfifFormatCodec.h>
#include <ovin/formats/png/PngFormatCodec.h>
#include <ovin/pixel/DataBuffer.h>

#include "support/Files.h"
#include "support/MemoryStream.h"
#include "support/Rows.h"

#include <gdal.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Ovin;
using Testing::Bytes;
using Testing::pathSpec;
using Testing::VectorRows;

namespace {

// The width is no multiple of 8, so a bitonal row takes (37 + 7) / 8 = 5 bytes and its last byte
// holds 5 pixels. It also differs from the height, so swapped dimensions would fail the size
// checks.
constexpr int kWidth = 37;
constexpr int kHeight = 29;
// Lower-left corner and ground size of a pixel.
constexpr double kLeft = 500000.0;
constexpr double kBottom = 4100000.0;
constexpr double kPixel = 30.0;

enum class Model { kBitonal, kGray, kPalette, kRgb, kRgba };

struct Case {
    const char* name;
    bool png;
    Model model;
    bool plainCorrelation; ///< hand the writer a georeference that is not its own side-file entry
};

// Gives the stride that `sourcePixels`, `expected` and the row source must share: 5 bytes for
// bitonal, 37 for gray and palette, 148 for colour.
int rowBytesOf(Model m)
{
    switch (m) {
    case Model::kBitonal: return (kWidth + 7) / 8;
    case Model::kGray:
    case Model::kPalette: return kWidth;
    // RGB takes four bytes a pixel like RGBA, which matches the 32 bits per pixel that `describe`
    // declares.
    default: return 4 * kWidth;
    }
}

/// Smooth content, so that JPEG's loss stays small.
Bytes sourcePixels(Model m)
{
    // Starts at zero because the bitonal case only ever sets bits.
    Bytes out(std::size_t(rowBytesOf(m)) * kHeight, 0);
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = out.data() + std::size_t(y) * std::size_t(rowBytesOf(m));
        for (int x = 0; x < kWidth; ++x) {
            switch (m) {
            case Model::kBitonal:
                // A checkerboard of 4 by 4 pixel squares, packed with the leftmost pixel in the
                // high bit: at x = 5, y = 0 the sum 1 + 0 is odd, so bit 0x80 >> 5 = 0x04 of byte
                // 0 is set.
                if ((x / 4 + y / 4) % 2)
                    row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
                break;
            // The largest value is 4 * 36 + 3 * 28 = 228, so the ramp never wraps; a jump from 255
            // to 0 would be a hard edge for JPEG.
            case Model::kGray: row[x] = std::uint8_t(4 * x + 3 * y); break;
            // Indices stay within 0 to 3, the four entries of `kPalette`.
            case Model::kPalette: row[x] = std::uint8_t((x + y) % 4); break;
            default:
                // None of the channels wraps: the first reaches 5 * 36 = 180, the second 7 * 28 =
                // 196, and the third falls from 200 to 128.
                row[4 * x] = std::uint8_t(5 * x);
                row[4 * x + 1] = std::uint8_t(7 * y);
                row[4 * x + 2] = std::uint8_t(200 - 2 * x);
                // Alpha falls from 255 to 171 down the image; for RGB the fourth byte is padding
                // and is never compared.
                row[4 * x + 3] = m == Model::kRgba ? std::uint8_t(255 - 3 * y) : 0;
                break;
            }
        }
    }
    return out;
}

// Red, green and blue triples for indices 0 to 3. The writer and `expected` both use this table,
// so they cannot drift apart.
const unsigned char kPalette[12] = {10, 20, 30, 200, 100, 50, 0, 255, 0, 90, 90, 90};

/// The value GDAL must give for band `b` at (x, y).
int expected(Model m, const Bytes& pixels, int x, int y, int b)
{
    const std::uint8_t* row = pixels.data() + std::size_t(y) * std::size_t(rowBytesOf(m));
    switch (m) {
    // A set bit must come back as 0 and a clear one as 1. The shift mirrors the packing in
    // `sourcePixels`: x = 5 reads bit 7 - 5 = 2, which is 0x04.
    case Model::kBitonal: return (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 1; // GDAL gives 1-bit samples
    case Model::kGray: return row[x];
    // The index picks a triple and the band picks a byte in it: index 1, band 2 gives kPalette[5]
    // = 50.
    case Model::kPalette: return kPalette[3 * row[x] + b];
    default: return row[4 * x + b];
    }
}

// A palette counts as three bands because the comparison is made on expanded colours, although the
// file itself has one.
int bandsOf(Model m)
{
    return m == Model::kRgba ? 4 : m == Model::kRgb || m == Model::kPalette ? 3 : 1;
}

void describe(WriteImageFileFrameInterface& frame, Model m)
{
    switch (m) {
    case Model::kBitonal: frame.setDataModel(DataModelAttributes::kModelBitonal); break;
    case Model::kGray: frame.setDataModel(DataModelAttributes::kModelGray); break;
    case Model::kPalette: frame.setDataModel(DataModelAttributes::kModelPalette); break;
    default: frame.setDataModel(DataModelAttributes::kModelRgb); break;
    }
    // The height comes first here, unlike in `VectorRows` and `MemoryRows`.
    frame.setDimensions(kHeight, kWidth);
    frame.setBitsPerPixel(m == Model::kBitonal ? 1 : m == Model::kRgb || m == Model::kRgba ? 32 : 8);
    // RGB and RGBA share a data model and a pixel size; the bits used, 24 against 32, are what
    // tells them apart here.
    frame.setBitsUsedPerPixel(m == Model::kBitonal ? 1 : m == Model::kRgb ? 24 : m == Model::kRgba ? 32 : 8);
    if (m == Model::kPalette) {
        frame.setNumPaletteEntries(4);
        frame.setPaletteEntries(kPalette);
    }
}

/// Gives the frame its georeference: through its own world-file entry, or as a plain georeference.
void georeference(WriteImageFileFrameInterface& frame, bool plain)
{
    // The frame's own entry is fetched in both cases, but it is filled in and handed back only
    // when `plain` is false.
    std::unique_ptr<FormatCodecPropertyInterface> own(frame.getProperty(kPropertyCorrelation));
    std::unique_ptr<FormatCodecCorrelation> correlation;
    if (plain)
        correlation = std::make_unique<FormatCodecCorrelation>();
    else
        correlation.reset(dynamic_cast<FormatCodecCorrelation*>(own.release()));
    // Fails when the frame offers no entry or one of another class, before the pointer is used
    // below.
    ASSERT_TRUE(correlation);
    correlation->setInsertionPoint(Point3d(kLeft, kBottom, 0.0));
    correlation->setResolution(Vector2d(kPixel, kPixel));
    EXPECT_TRUE(frame.setProperty(correlation.get()));
}

/// The codec's own decoding of the file, in GDAL's band layout.
std::vector<Bytes> ourBands(const ImageFormatCodec& codec, const std::string& path, Model m)
{
    const FileSpecifier spec = pathSpec(path);
    // The file, frame and iterator are destroyed in reverse order, so each goes before the object
    // it came from.
    std::unique_ptr<ReadImageFileInterface> file(codec.openImage(&spec));
    std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(0));
    std::unique_ptr<RowIteratorInterface> rows(frame->getRowIterator());
    std::vector<Bytes> bands(std::size_t(bandsOf(m)), Bytes(std::size_t(kWidth) * kHeight));
    DataBuffer row(rows->rowBytes());
    rows->beginReadingRows();
    for (int y = 0; y < kHeight; ++y) {
        // The first row is current once reading begins, so 29 rows take 28 steps; stepping before
        // row 0 would shift the image up by one.
        if (y > 0)
            rows->incrementRowPointer();
        rows->getRow(&row);
        // Splits the row into planes: a gray row has one byte a pixel, a colour row four, of which
        // the first `bandsOf(m)` are taken.
        for (int x = 0; x < kWidth; ++x)
            for (int b = 0; b < bandsOf(m); ++b)
                bands[std::size_t(b)][std::size_t(y) * kWidth + x] =
                    frame->dataModel() == DataModelAttributes::kModelGray ? row.dataPtr()[x] : row.dataPtr()[4 * x + b];
    }
    rows->doneReadingRows();
    return bands;
}

// Each case writes a file into its own directory, lets GDAL open it, then checks size, band count,
// pixels and transform in that order, because the later checks rely on the earlier ones.
TEST(GdalReadBack, PngAndJpegGivePixelsAndCorners)
{
    const PngFormatCodec png;
    const JfifFormatCodec jpeg;
    // Both formats are tried with a plain georeference and with the writer's own entry.
    const Case cases[] = {
        {"png bitonal", true, Model::kBitonal, false}, {"png gray", true, Model::kGray, true},
        {"png palette", true, Model::kPalette, false}, {"png rgb", true, Model::kRgb, false},
        {"png rgba", true, Model::kRgba, true},        {"jpeg gray", false, Model::kGray, false},
        {"jpeg rgb", false, Model::kRgb, true},
    };
    // GDAL has no drivers until this call, so it must precede `GDALOpen`.
    GDALAllRegister();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::TempDir dir;
        const ImageFormatCodec& codec = c.png ? static_cast<const ImageFormatCodec&>(png) : jpeg;
        const std::string path = dir.file(c.png ? "written.png" : "written.jpg");
        const Bytes pixels = sourcePixels(c.model);
        {
            // The inner block destroys the frame and the writer before GDAL opens the path.
            std::unique_ptr<WriteImageFileInterface> writer(codec.writeImage());
            ASSERT_TRUE(writer->setFileName(pathSpec(path)));
            std::unique_ptr<WriteImageFileFrameInterface> frame(writer->newWriteImageFileFrameInterface());
            describe(*frame, c.model);
            georeference(*frame, c.plainCorrelation);
            if (c.model == Model::kRgba) {
                // Needed for the RGBA case, where GDAL must find four bands; it is set before the
                // frame is written.
                PngTransparency alpha(6);
                ASSERT_TRUE(frame->setProperty(&alpha));
            }
            VectorRows rows(kWidth, kHeight, rowBytesOf(c.model), pixels);
            ASSERT_TRUE(writer->writeImageFileFrame(frame.get(), &rows));
        }
        GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
        ASSERT_TRUE(dataset);
        ASSERT_EQ(GDALGetRasterXSize(dataset), kWidth);
        ASSERT_EQ(GDALGetRasterYSize(dataset), kHeight);
        // GDAL expands a palette itself here, band by band, through the colour table.
        GDALColorTableH table = GDALGetRasterColorTable(GDALGetRasterBand(dataset, 1));
        const int bands = GDALGetRasterCount(dataset);
        ASSERT_EQ(bands, c.model == Model::kPalette ? 1 : bandsOf(c.model));
        // PNG is lossless and is held against the source pixels. JPEG is not, so it is held
        // against our own decoding; for PNG this stays empty and is not indexed.
        const std::vector<Bytes> ours = c.png ? std::vector<Bytes>{} : ourBands(codec, path, c.model);
        // For a palette image the three passes read the same band 1 and take a different colour
        // component each time.
        for (int b = 0; b < bandsOf(c.model); ++b) {
            Bytes band(std::size_t(kWidth) * kHeight);
            ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, c.model == Model::kPalette ? 1 : b + 1), GF_Read, 0, 0,
                                   kWidth, kHeight, band.data(), kWidth, kHeight, GDT_Byte, 0, 0),
                      CE_None);
            // Keeps the largest difference, so a bad band gives one failure instead of up to 37 *
            // 29 = 1073.
            int worst = 0;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    int value = band[std::size_t(y) * kWidth + x];
                    if (c.model == Model::kPalette) {
                        const GDALColorEntry* entry = GDALGetColorEntry(table, value);
                        value = b == 0 ? entry->c1 : b == 1 ? entry->c2 : entry->c3;
                    }
                    // JPEG: our reader and GDAL's both decode with the accurate integer inverse DCT.
                    const int want =
                        c.png ? expected(c.model, pixels, x, y, b) : ours[std::size_t(b)][std::size_t(y) * kWidth + x];
                    worst = std::max(worst, std::abs(value - want));
                }
            }
            // PNG must match exactly; two JPEG decoders may differ by one level.
            EXPECT_LE(worst, c.png ? 0 : 1) << "band " << b;
        }
        double transform[6];
        ASSERT_EQ(GDALGetGeoTransform(dataset, transform), CE_None);
        EXPECT_DOUBLE_EQ(transform[0], kLeft);
        // GDAL's origin is the upper-left corner, while the georeference gives the lower-left:
        // 4100000 + 29 * 30 = 4100870. Rows run downward, hence the negative pixel height below.
        EXPECT_DOUBLE_EQ(transform[3], kBottom + kHeight * kPixel);
        EXPECT_DOUBLE_EQ(transform[1], kPixel);
        EXPECT_DOUBLE_EQ(transform[5], -kPixel);
        EXPECT_DOUBLE_EQ(transform[2], 0.0);
        EXPECT_DOUBLE_EQ(transform[4], 0.0);
        GDALClose(dataset);
    }
}

TEST(GdalReadBack, AGeoreferenceWithoutASideFileIsRefused)
{
    // A stream has no side files, so a georeference cannot be kept and the writers say so.
    const PngFormatCodec png;
    const JfifFormatCodec jpeg;
    for (const ImageFormatCodec* codec :
         {static_cast<const ImageFormatCodec*>(&png), static_cast<const ImageFormatCodec*>(&jpeg)}) {
        Testing::MemoryStream out;
        // Writing to a stream is a separate interface of the codec, reached by a cast; the test
        // stops if a codec lacks it.
        const auto* streaming = dynamic_cast<const ImageFormatCodecStreamingInterface*>(codec);
        ASSERT_TRUE(streaming);
        std::unique_ptr<WriteImageFileInterface> writer(streaming->writeImage(&out));
        std::unique_ptr<WriteImageFileFrameInterface> frame(writer->newWriteImageFileFrameInterface());
        // The frame is fully described first, as in the file test, so that the missing side file
        // is what sets this case apart.
        describe(*frame, Model::kGray);
        FormatCodecCorrelation plain;
        plain.setInsertionPoint(Point3d(kLeft, kBottom, 0.0));
        // The refusal is a false return from `setProperty`, before any row is supplied.
        EXPECT_FALSE(frame->setProperty(&plain));
    }
}

} // namespace
