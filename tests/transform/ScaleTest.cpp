/*
 * Checks scaling without interpolation against results worked out by hand: small rasters go
 * through the scale filter, and each output pixel is compared with the source pixel it should come
 * from. Whole-byte pixels are copied unchanged, while bitonal reduction combines pixels with OR so
 * that thin marks survive. The bitonal tests set single bits only and rely on new rasters starting
 * at 0.
 */
#include <ovin/color/BitonalModel.h>
#include <ovin/rows/ImageFilterException.h>
#include <ovin/transform/Scale.h>

#include "Fixtures.h"

#include <gtest/gtest.h>

using namespace Ovin;
using namespace Testing;
using Attributes = DataModelAttributes;

namespace {

/// One row of 8-bit pixels 0, 1, 2, ... scaled to `target` columns.
std::vector<int> columnsOf(int width, int target)
{
    // Each pixel holds its own column number, so the output reads as a list of source columns.
    // Beyond 256 columns the numbers would repeat.
    Raster in(Size(width, 1), DataModel(Attributes::kDataUnsigned, Attributes::kBits8, 8));
    for (int x = 0; x < width; ++x)
        in.row(0)[x] = static_cast<std::uint8_t>(x);
    const Raster out = drain(newScaleFilter(new RasterSource(in), Size(target, 1)));
    return std::vector<int>(out.row(0), out.row(0) + target);
}

// The leftmost pixel is the highest bit: x = 9 is byte 1 shifted right by 6.
bool bit(const Raster& r, int x, int y)
{
    return (r.row(y)[x / 8] >> (7 - x % 8)) & 1;
}

} // namespace

TEST(Scale, PicksTheWorkedSourcePixels)
{
    // Reduction takes column round(x * 10 / 4): 0, 2.5, 5, 7.5 become 0, 3, 5, 8. Going from 3 to
    // 5 follows the same rule, but 2 to 5 repeats pixels: round(k * 5 / 2) ends the runs at 3 and
    // 5.
    EXPECT_EQ(columnsOf(10, 4), (std::vector<int>{0, 3, 5, 8}));
    EXPECT_EQ(columnsOf(2, 5), (std::vector<int>{0, 0, 0, 1, 1}));
    EXPECT_EQ(columnsOf(3, 5), (std::vector<int>{0, 1, 1, 2, 2}));
    EXPECT_EQ(columnsOf(4, 4), (std::vector<int>{0, 1, 2, 3}));

    Raster tall(Size(1, 3), DataModel(Attributes::kDataUnsigned, Attributes::kBits32, 32));
    for (int y = 0; y < 3; ++y)
        tall.set<std::uint32_t>(0, y, 0x01020304u * static_cast<std::uint32_t>(y + 1));
    const Raster out = drain(newScaleFilter(new RasterSource(tall), Size(1, 7)));
    const int rows[] = {0, 0, 1, 1, 1, 2, 2};
    for (int y = 0; y < 7; ++y)
        EXPECT_EQ(out.at<std::uint32_t>(0, y), tall.at<std::uint32_t>(0, rows[y])) << y;
}

TEST(Scale, WholeBytePixelsOfEverySizeAreCopiedWhole)
{
    for (auto bpp : {Attributes::kBits16, Attributes::kBits64, Attributes::kBits128}) {
        const int bytes = DataModel::bitsPerPixel(bpp) / 8;
        Raster in(Size(5, 3), DataModel(Attributes::kDataUnsigned, bpp, bytes * 8));
        for (std::size_t i = 0; i < in.bytes.size(); ++i)
            in.bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
        // Columns grow while rows shrink: output row 1 takes source row round(1 * 3 / 2) = 2.
        const Raster out = drain(newScaleFilter(new RasterSource(in), Size(12, 2)));
        // 5 -> 12 replicates: counts round(k * 12 / 5) differences 2, 3, 2, 3, 2.
        const int source[] = {0, 0, 1, 1, 1, 2, 2, 3, 3, 3, 4, 4};
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(0, std::memcmp(out.row(1) + x * bytes, in.row(2) + source[x] * bytes, bytes)) << bytes;
    }
}

TEST(Scale, BitonalReductionOrsRows)
{
    Raster in(Size(8, 100), BitonalModel());
    // Rows 2, 5, 7 and 15 set the bits 0x20, 0x04, 0x01 and 0x01. Output row 0 must be 0x24, so
    // row 7 leaking into it would show as 0x01.
    for (int y : {2, 5, 7, 15})
        in.row(y)[0] = 0x80 >> (y % 8);
    const Raster out = drain(newScaleFilter(new RasterSource(in), Size(8, 10)));
    // Row 0 ORs rows 0, 2, 4 and 5; row 7 is passed over; row 1 ORs 6, 8, 10, 12, 14 and 15.
    EXPECT_EQ(out.row(0)[0], (0x80 >> 2) | (0x80 >> 5));
    EXPECT_EQ(out.row(1)[0], 0x80 >> 7);
}

TEST(Scale, BitonalColumnReductionKeepsNeighboursAndIgnoresPadding)
{
    Raster in(Size(12, 1), BitonalModel());
    in.row(0)[0] = 0x40; // pixel 1, beside the sampled pixel 0
    const Raster narrow = drain(newScaleFilter(new RasterSource(in), Size(5, 1)));
    EXPECT_TRUE(bit(narrow, 0, 0));
    // Pixels past the width, as an inverted file leaves them, must not show.
    Raster padded(Size(12, 1), BitonalModel());
    // These four bits are pixels 12 to 15 of a picture 12 wide.
    padded.row(0)[1] = 0x0F;
    const Raster out = drain(newScaleFilter(new RasterSource(padded), Size(5, 1)));
    for (int x = 0; x < 5; ++x)
        EXPECT_FALSE(bit(out, x, 0)) << x;
    const Raster wide = drain(newScaleFilter(new RasterSource(padded), Size(30, 1)));
    for (int x = 0; x < 30; ++x)
        EXPECT_FALSE(bit(wide, x, 0)) << x;
}

TEST(Scale, BitonalEnlargementDrawsRuns)
{
    Raster in(Size(10, 1), BitonalModel());
    in.row(0)[0] = 0b01100000;
    in.row(0)[1] = 0b01000000; // pixel 9
    // Pixel p covers columns 3p to 3p + 2, so pixels 1 and 2 join into one run from 3 to 8.
    const Raster out = drain(newScaleFilter(new RasterSource(in), Size(30, 1)));
    for (int x = 0; x < 30; ++x)
        EXPECT_EQ(bit(out, x, 0), (x >= 3 && x < 9) || x >= 27) << x;
}

TEST(Scale, AnEmptyTargetConnectsNothing)
{
    Raster in(Size(4, 4), BitonalModel());
    // This source lives on the stack, so the filter may not take it over as it does those made
    // with new.
    RasterSource source(in);
    Scale scale(&source, Size(0, 3));
    EXPECT_FALSE(scale.isValid());
    EXPECT_EQ(scale.rowsRemaining(), 0);
    DataBuffer row(8);
    try {
        scale.getNextRow(row);
        ADD_FAILURE() << "no exception";
    } catch (ImageFilterException* e) {
        // The exception arrives as a pointer, so the catcher must delete it.
        EXPECT_EQ(e->getExceptionType(), ImageFilterException::kNoValidInputs);
        delete e;
    }
}
