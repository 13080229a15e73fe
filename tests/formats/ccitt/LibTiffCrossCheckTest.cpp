// Our coder against an independent one: images coded by libtiff decode with ours, and ours decode with it.

#include <ovin/formats/ccitt/CCITTDecoder.h>
#include <ovin/formats/ccitt/CCITTEncoder.h>

#include <gtest/gtest.h>

#include "formats/ccitt/BilevelRows.h"
#include "support/Files.h"

#include <tiffio.h>

#include <memory>
#include <string>

namespace {

using namespace CCITT;
using Testing::BilevelRows;
using Testing::Bytes;

// A way of coding and the TIFF tags that describe it.
struct Coding {
    const char* name;
    EncodeMethod method;
    // Goes to our encoder alone; libtiff learns the same choice from group3Options.
    EncodeFlags flags;
    int compression;
    // Written for COMPRESSION_CCITTFAX3 alone, so the Group 4 entry leaves it at 0.
    uint32_t group3Options;
};

// Each entry states one coding twice, once for our coder and once in TIFF terms, and the two
// halves must agree: EolFillBits goes with GROUP3OPT_FILLBITS and Group3TwoD with
// GROUP3OPT_2DENCODING. Rle is missing because its rows are byte aligned in TIFF and need a
// decoder mode of their own, so it has a separate test.
const Coding kCodings[] = {
    {"Group 3 1-D", Group3OneD, NoFlags, COMPRESSION_CCITTFAX3, 0},
    {"Group 3 1-D with fill bits", Group3OneD, EolFillBits, COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS},
    {"Group 3 2-D", Group3TwoD, NoFlags, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING},
    {"Group 3 2-D with fill bits", Group3TwoD, EolFillBits, COMPRESSION_CCITTFAX3,
     GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS},
    {"Group 4", Group4, NoFlags, COMPRESSION_CCITTFAX4, 0},
};

// Closing a TIFF opened for writing also writes out its pending data and directory, so the file is
// complete only once its owner is gone. A unique_ptr does not call this for a null handle.
struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using Tiff = std::unique_ptr<TIFF, TiffCloser>;

// Opens a new TIFF and describes the image in it; of `rows` it uses just the width and height, and
// the caller writes the strip. The result is null when the file cannot be created.
Tiff createTiff(const std::string& path, const BilevelRows& rows, int compression, uint32_t group3Options,
                int fillOrder)
{
    Tiff tiff(TIFFOpen(path.c_str(), "w"));
    if (!tiff)
        return tiff;
    TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, uint32_t(rows.width));
    TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, uint32_t(rows.height));
    TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
    // A zero bit is white, as in BilevelRows, so the pixels need no inversion either way.
    TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Puts all rows into a single strip, which lets the callers read and write the whole code as
    // strip 0.
    TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, uint32_t(rows.height));
    // Must come before the Group 3 options: libtiff knows that tag only after the codec it belongs
    // to has been chosen.
    TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tiff.get(), TIFFTAG_FILLORDER, fillOrder);
    if (compression == COMPRESSION_CCITTFAX3)
        TIFFSetField(tiff.get(), TIFFTAG_GROUP3OPTIONS, group3Options);
    return tiff;
}

// Codes `rows` with libtiff and returns the strip's coded bytes.
Bytes libtiffCoded(const BilevelRows& rows, int compression, uint32_t group3Options, int fillOrder)
{
    Testing::TempDir dir;
    const std::string path = dir.file("coded.tif");
    {
        // The inner block closes the file before it is opened again for reading; until then the
        // strip may not be on disk.
        Tiff tiff = createTiff(path, rows, compression, group3Options, fillOrder);
        if (!tiff)
            return {};
        for (int y = 0; y < rows.height; ++y)
            if (TIFFWriteScanline(tiff.get(), const_cast<std::uint8_t*>(rows.row(y)), uint32_t(y), 0) != 1)
                return {};
    }
    Tiff tiff(TIFFOpen(path.c_str(), "r"));
    if (!tiff)
        return {};
    Bytes coded(std::size_t(TIFFGetStrileByteCount(tiff.get(), 0)));
    // The raw call returns the strip as stored, without decoding it or turning its bits, so the
    // caller must decode with the fill order the file was written in. A short read gives an empty
    // result, which the tests reject.
    if (TIFFReadRawStrip(tiff.get(), 0, coded.data(), tmsize_t(coded.size())) != tmsize_t(coded.size()))
        return {};
    return coded;
}

// Stores coded bytes as the one strip of a TIFF and decodes them with libtiff.
BilevelRows libtiffDecoded(const Bytes& coded, int width, int height, int compression, uint32_t group3Options,
                           int fillOrder)
{
    // Serves first as the source of the dimensions and then as the buffer for the decoded rows. On
    // failure an empty image is returned instead, so the comparison in the test fails.
    BilevelRows rows{width, height, Bytes(std::size_t((width + 7) / 8) * std::size_t(height))};
    Testing::TempDir dir;
    const std::string path = dir.file("ours.tif");
    {
        Tiff tiff = createTiff(path, rows, compression, group3Options, fillOrder);
        if (!tiff ||
            TIFFWriteRawStrip(tiff.get(), 0, const_cast<std::uint8_t*>(coded.data()), tmsize_t(coded.size())) < 0)
            return {};
    }
    Tiff tiff(TIFFOpen(path.c_str(), "r"));
    if (!tiff)
        return {};
    for (int y = 0; y < height; ++y)
        if (TIFFReadScanline(tiff.get(), rows.row(y), uint32_t(y), 0) != 1)
            return {};
    return rows;
}

class LibTiff : public testing::Test {
protected:
    // The handler is global to the process, so setting it once before the first test of the suite
    // is enough. Warnings are silenced, while errors are still reported.
    static void SetUpTestSuite() { TIFFSetWarningHandler(nullptr); }
};

// Widths and run lengths that reach the long make-up codes, odd widths and noise.
struct Image {
    int width;
    int height;
    double meanRun;
};
// The images of 2600 and 5100 pixels have long enough runs to pass 2560, the longest make-up code,
// and the one of 411 pixels with a mean run of 1 is close to noise.
const Image kImages[] = {{1728, 40, 30},  {1, 9, 1},    {13, 17, 2}, {2600, 6, 900},
                         {5100, 4, 4000}, {411, 33, 1}, {64, 20, 5}};

TEST_F(LibTiff, ItsCodedStripsDecodeWithOurs)
{
    // The three tests start at 100, 200 and 300 and use at most 5 * 2 * 7 = 70 seeds each, so they
    // do not share images.
    std::uint32_t seed = 100;
    for (const Coding& coding : kCodings)
        for (int fillOrder : {FILLORDER_MSB2LSB, FILLORDER_LSB2MSB})
            for (const Image& image : kImages) {
                const BilevelRows rows = Testing::randomRows(image.width, image.height, image.meanRun, ++seed);
                const Bytes coded = libtiffCoded(rows, coding.compression, coding.group3Options, fillOrder);
                ASSERT_FALSE(coded.empty()) << coding.name;
                // Both sides have to name the same bit order, since the coded bytes pass between
                // them unchanged.
                const FillOrder order = fillOrder == FILLORDER_LSB2MSB ? LsbToMsb : MsbToLsb;
                EXPECT_EQ(Testing::decode(coded, rows.width, rows.height, coding.method, order).bytes, rows.bytes)
                    << coding.name << ", fill order " << fillOrder << ", width " << image.width;
            }
}

// Strips of this compression hold no EOLs, and each row starts on a new byte. The decoder is told
// so by mode 0x1110; without it the padding bits after a row would be read as code.
TEST_F(LibTiff, ItsModifiedHuffmanStripsDecodeWithOursByteAligned)
{
    std::uint32_t seed = 200;
    for (const Image& image : kImages) {
        const BilevelRows rows = Testing::randomRows(image.width, image.height, image.meanRun, ++seed);
        const Bytes coded = libtiffCoded(rows, COMPRESSION_CCITTRLE, 0, FILLORDER_MSB2LSB);
        ASSERT_FALSE(coded.empty());
        EXPECT_EQ(Testing::decode(coded, rows.width, rows.height, Rle, MsbToLsb, 0x1110).bytes, rows.bytes)
            << "width " << image.width;
    }
}

TEST_F(LibTiff, DecodesOurCodedStrips)
{
    std::uint32_t seed = 300;
    for (const Coding& coding : kCodings)
        for (FillOrder order : {MsbToLsb, LsbToMsb})
            for (const Image& image : kImages) {
                const BilevelRows rows = Testing::randomRows(image.width, image.height, image.meanRun, ++seed);
                // The flags shape our stream, and the tags written by libtiffDecoded must describe
                // that same stream, which is why both come from one Coding entry.
                const Bytes coded = Testing::encode(rows, coding.method, order, coding.flags);
                const int fillOrder = order == LsbToMsb ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB;
                EXPECT_EQ(
                    libtiffDecoded(coded, rows.width, rows.height, coding.compression, coding.group3Options, fillOrder)
                        .bytes,
                    rows.bytes)
                    << coding.name << ", fill order " << fillOrder << ", width " << image.width;
            }
}

} // namespace
