/*
 * Pins down the pixel layout model: what each constructor fills in, how a size in bits selects the
 * pixel type and the tile size, which models compare equal, and how many bytes a row takes. Models
 * come from the constructors with arguments, from copying or from clone(), since the default
 * constructor and assignment throw. The static helpers for tiles and rows need no model. Several
 * loops cast plain integers to the enums, so they rely on the enumerators being numbered by size
 * from 0.
 */
#include <ovin/base/OVINException.h>
#include <ovin/pixel/DataModel.h>

#include "support/Thrown.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

using namespace Ovin;

namespace {

using Model = DataModelAttributes;

using Testing::messageOf;

} // namespace

TEST(DataModel, PlainModelReportsItsLayout)
{
    const DataModel model(Model::kDataUnsigned, Model::kBits8, 8);
    EXPECT_EQ(model.dataModelType(), Model::kModelData);
    EXPECT_EQ(model.pixelType(), Model::kPixel8);
    EXPECT_EQ(model.defaultTileSize(), DataModel::kTile256);
    EXPECT_EQ(model.bitFields(), Model::kFieldsNone);
    EXPECT_EQ(model.channelOrder(), Model::kOrderNone);
    EXPECT_EQ(model.bitsUsedPerPixel(), 8);

    // With no count of used bits given, all bits of the pixel count as used: 16 here, where the
    // model above passes its own 8.
    const DataModel full(Model::kModelGray, Model::kDataUnsigned, Model::kBits16);
    EXPECT_EQ(full.bitsUsedPerPixel(), 16);
    EXPECT_EQ(full.dataModelType(), Model::kModelGray);

    // The temporary model is gone once this statement ends, so the checks below read a clone that
    // has to stand on its own. The unique_ptr frees it.
    std::unique_ptr<DataModel> copy(DataModel(Model::kModelRgb, Model::kDataFloat, Model::kBits32, 24).clone());
    EXPECT_EQ(copy->dataModelType(), Model::kModelRgb);
    EXPECT_EQ(copy->dataType(), Model::kDataFloat);
    EXPECT_EQ(copy->bitsPerPixel(), Model::kBits32);
    EXPECT_EQ(copy->bitsUsedPerPixel(), 24);
}

TEST(DataModel, PixelTypeAndDefaultTileFollowTheSize)
{
    const struct {
        Model::BitsPerPixel bpp;
        Model::PixelType pixel;
        DataModel::TileSize tile;
        int bits;
    } cases[] = {{Model::kBits1, Model::kPixel1, DataModel::kTile512, 1},
                 {Model::kBits8, Model::kPixel8, DataModel::kTile256, 8},
                 {Model::kBits16, Model::kPixel16, DataModel::kTile256, 16},
                 {Model::kBits32, Model::kPixel32, DataModel::kTile256, 32},
                 {Model::kBits64, Model::kPixel64, DataModel::kTile128, 64},
                 {Model::kBits128, Model::kPixel128, DataModel::kTileDefault, 128}};
    for (const auto& c : cases) {
        const DataModel model(Model::kDataUnsigned, c.bpp, 1);
        EXPECT_EQ(model.pixelType(), c.pixel) << c.bpp;
        EXPECT_EQ(model.defaultTileSize(), c.tile) << c.bpp;
        EXPECT_EQ(DataModel::bitsPerPixel(c.bpp), c.bits);
        EXPECT_TRUE(model.isCompatibleDataSize(c.bpp));
        // The next size in the enum serves as one that does not fit, and % 6 wraps the last,
        // kBits128, round to kBits1.
        EXPECT_FALSE(model.isCompatibleDataSize(Model::BitsPerPixel((c.bpp + 1) % 6)));
    }
    // Values outside the enum count as 8 bits and do not throw, while bytesPerRow gives 0 for such
    // a size.
    EXPECT_EQ(DataModel::bitsPerPixel(Model::BitsPerPixel(9)), 8);
    EXPECT_EQ(DataModel::bitsPerPixel(Model::BitsPerPixel(-1)), 8);
}

TEST(DataModel, CompatibleTileSizes)
{
    // Rows: 1 to 128 bits; columns: 64 to 1024 pixels, then the two sizes that name none.
    const bool table[6][7] = {
        {false, false, false, true, true, false, false}, {false, true, true, true, true, false, false},
        {false, true, true, true, false, false, false},  {true, true, true, true, true, false, false},
        {true, true, true, false, false, false, false},  {false, false, false, false, false, false, false}};
    for (int bpp = 0; bpp < 6; ++bpp) {
        const DataModel model(Model::kDataUnsigned, Model::BitsPerPixel(bpp), 1);
        for (int size = 0; size < 7; ++size)
            EXPECT_EQ(model.isCompatibleTileSize(DataModel::TileSize(size)), table[bpp][size]) << bpp << " " << size;
        EXPECT_FALSE(model.isCompatibleTileSize(DataModel::TileSize(-1)));
    }
}

// Each inequality changes a single constructor argument of a, so a failure points at the field
// that the comparison passed over.
TEST(DataModel, EqualityIgnoresDataType)
{
    const DataModel a(Model::kModelRgb, Model::kDataUnsigned, Model::kBits32, 24);
    EXPECT_TRUE(a == DataModel(Model::kModelRgb, Model::kDataFloat, Model::kBits32, 24));
    EXPECT_TRUE(a != DataModel(Model::kModelRgb, Model::kDataUnsigned, Model::kBits32, 32));
    EXPECT_TRUE(a != DataModel(Model::kModelData, Model::kDataUnsigned, Model::kBits32, 24));
    EXPECT_TRUE(a != DataModel(Model::kModelRgb, Model::kDataUnsigned, Model::kBits64, 24));
}

TEST(DataModel, DefaultConstructionAndAssignmentThrow)
{
    auto made = Testing::thrownBy<OVINException>([] { DataModel model; });
    ASSERT_TRUE(made);
    EXPECT_EQ(messageOf(*made), "Unsupported Constructor");

    // The sizes differ, 8 bits against 16, so that the check after the throw can tell that a kept
    // its own value.
    DataModel a(Model::kDataUnsigned, Model::kBits8, 8);
    const DataModel b(Model::kDataUnsigned, Model::kBits16, 16);
    auto assigned = Testing::thrownBy<OVINException>([&] { a = b; });
    ASSERT_TRUE(assigned);
    EXPECT_EQ(messageOf(*assigned), "Unsupported Constructor");
    EXPECT_EQ(a.bitsPerPixel(), Model::kBits8);

    const DataModel copy(b); // copies are made by construction
    EXPECT_TRUE(copy == b);
}

TEST(DataModel, TileEdges)
{
    for (int size = 0; size < 5; ++size) {
        int width = 0, height = 0;
        DataModel::tileSize(DataModel::TileSize(size), width, height);
        EXPECT_EQ(width, 64 << size);
        EXPECT_EQ(height, 64 << size);
    }
    // The recommended and default sizes name no edge, so tileSize leaves its outputs alone and a
    // caller has to set them first. No tile has an edge of 3 or 4, so a write would show.
    int width = 3, height = 4;
    DataModel::tileSize(DataModel::kTileRecommended, width, height);
    DataModel::tileSize(DataModel::kTileDefault, width, height);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 4);
}

// Bits are rounded up to bytes, and bytes to a multiple of 8: 65 pixels of 1 bit take 9 bytes,
// padded to 16. A negative width or an unknown size gives 0.
TEST(DataModel, RowBytesArePaddedToEightBytes)
{
    const struct {
        int width;
        Model::BitsPerPixel bpp;
        int bytes;
    } cases[] = {{0, Model::kBits32, 0}, {3, Model::kBits8, 8},         {3, Model::kBits128, 48},
                 {1, Model::kBits8, 8},  {9, Model::kBits1, 8},         {65, Model::kBits1, 16},
                 {64, Model::kBits1, 8}, {5, Model::kBits16, 16},       {3, Model::kBits64, 24},
                 {-4, Model::kBits8, 0}, {5, Model::BitsPerPixel(7), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(DataModel::bytesPerRow(c.width, c.bpp), c.bytes) << c.width << " " << c.bpp;
}

TEST(DataModel, RowsBeyondAnIntAreRefused)
{
    // The widest side an image may have, at 128 bits, still fits.
    EXPECT_EQ(DataModel::bytesPerRow(8388480, Model::kBits128), 8388480 * 16);
    EXPECT_EQ(DataModel::bytesPerRowLong(INT_MAX, Model::kBits128), std::int64_t(INT_MAX) * 16);
    // INT_MAX / 8 is 268435455, and at 8 bytes a pixel that makes 2147483640, the largest multiple
    // of 8 that an int holds. One pixel more is refused below.
    EXPECT_EQ(DataModel::bytesPerRow(INT_MAX / 8, Model::kBits64), INT_MAX - 7);
    EXPECT_EQ(DataModel::bytesPerRowLong(INT_MAX, Model::kBits1), 268435456);
    EXPECT_TRUE(Testing::thrownBy<OVINException>([] { DataModel::bytesPerRow(INT_MAX / 8 + 1, Model::kBits64); }));
    // Here the padding overflows: INT_MAX bytes fit an int, but rounded up to a multiple of 8 they
    // make 2147483648.
    EXPECT_TRUE(Testing::thrownBy<OVINException>([] { DataModel::bytesPerRow(INT_MAX, Model::kBits8); }));
}
