/*
 * Feeds ramps of known values through LUT8, LUT16 and LUT32 and compares each output value with
 * the table entry it should have picked. The sources are built on the heap and handed to a filter,
 * which is then read row by row, directly or through readAll and firstRow. Beside the mapping, the
 * tests fix what happens at the borders: tables shorter or longer than the value range, rows of
 * another depth, a replaced colour model and single pixels given to convertColor. A refused input
 * shows as isValid() being false, not as an exception.
 */
#include <ovin/color/HighDepthModels.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbPaletteModel.h>
#include <ovin/filters/point/LookupTables.h>

#include "../../color/Rows.h"

#include <gtest/gtest.h>

#include <memory>

using namespace OvinFilters;
using Ovin::ImagePixel;
using Testing::Bytes;

namespace {

/// A table of unrelated values, so that a wrong index shows.
std::vector<unsigned char> scrambled(int seed)
{
    // The seed shifts each entry by 31 modulo 256, so tables of neighbouring seeds differ at each
    // index and a mixed-up channel shows too. Entry 9 for seed 1 is 1503 + 31 + 1 = 1535, which
    // the cast cuts to 255.
    std::vector<unsigned char> table(256);
    for (int i = 0; i < 256; ++i)
        table[std::size_t(i)] = std::uint8_t(i * 167 + seed * 31 + (i >> 3));
    return table;
}

// Row y starts at value y and wraps, so each row holds all 256 levels once: row 2 ends in 254,
// 255, 0, 1.
Testing::RowSource* grayRamp(int height)
{
    return new Testing::RowSource(Ovin::RgbGrayModel(), 256, height, [](int y, std::uint8_t* row) {
        for (int x = 0; x < 256; ++x)
            row[x] = std::uint8_t(x + y);
    });
}

} // namespace

TEST(LUT8, MapsEveryValueAndCountsDown)
{
    std::vector<unsigned char> table = scrambled(1);
    LUT8 lut(grayRamp(3), table.data(), 256);
    ASSERT_TRUE(lut.isValid());
    EXPECT_EQ(*lut.dataModel(), Ovin::RgbGrayModel());
    Ovin::DataBuffer row(lut.bytesPerRow());
    for (int y = 0; y < 3; ++y) {
        // The count drops with getNextRow and not before: 3, 2, 1 ahead of the reads and 0 after
        // the last one.
        EXPECT_EQ(lut.rowsRemaining(), 3 - y);
        lut.getNextRow(row);
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(row.dataPtr()[x], table[std::uint8_t(x + y)]);
    }
    EXPECT_EQ(lut.rowsRemaining(), 0);
    for (auto pixel :
         {ImagePixel::gray(9), ImagePixel::palette(9), ImagePixel::plain(Ovin::DataModelAttributes::kPixel8, 9)}) {
        lut.convertColor(pixel);
        EXPECT_EQ(pixel.value8(), table[9]);
    }
    // A four-byte pixel passes through unchanged. Since table[9] is 255, a channel that had been
    // mapped could not still be 9.
    ImagePixel rgba = ImagePixel::rgba(9, 9, 9, 9);
    lut.convertColor(rgba);
    EXPECT_EQ(rgba, ImagePixel::rgba(9, 9, 9, 9));
}

TEST(LUT8, RelabelsAndRefusesOtherDepths)
{
    std::vector<unsigned char> table = scrambled(2);
    const Ovin::RgbPaletteModel palette(256);
    LUT8 relabelled(grayRamp(1), palette, table.data(), 256);
    EXPECT_TRUE(relabelled.isValid());
    EXPECT_EQ(*relabelled.dataModel(), palette);
    EXPECT_EQ(Testing::readAll(relabelled).at(0)[200], table[200]);

    // Sixteen bytes make four RGBA pixels. The refused filter can still be asked for its size.
    LUT8 rgb(Testing::oneRow(Ovin::RgbModel(), 4, Bytes(16, 7)), table.data(), 256);
    EXPECT_FALSE(rgb.isValid());
    EXPECT_EQ(rgb.size(), Ovin::Size(4, 1));

    // An RGB label on gray rows would have the input fill four times the bytes the caller gives.
    LUT8 wider(grayRamp(1), Ovin::RgbModel(), table.data(), 256);
    EXPECT_FALSE(wider.isValid());
    // This fits one gray row of 256 bytes, whereas 256 RGBA pixels would need 1024.
    Ovin::DataBuffer small(256);
    wider.getNextRow(small); // pulls nothing
    EXPECT_EQ(wider.rowsRemaining(), 1);
}

TEST(LUT8, ShortAndOversizedTables)
{
    std::vector<unsigned char> table = scrambled(3);
    // The count decides, not the array behind it: table[100] exists and is 165, yet value 100 must
    // stay 100.
    const Bytes row = Testing::firstRow(new LUT8(grayRamp(1), table.data(), 100));
    for (int x = 0; x < 256; ++x)
        ASSERT_EQ(row[std::size_t(x)], x < 100 ? table[std::size_t(x)] : x);
    // Eight-bit values reach entries 0 to 255, so the other 744 cannot be picked.
    std::vector<unsigned char> big(1000, 5);
    EXPECT_EQ(Testing::firstRow(new LUT8(grayRamp(1), big.data(), 1000)), Bytes(256, 5));
}

TEST(LUT16, MapsEverySixteenBitValue)
{
    std::vector<unsigned short> table(65536);
    // Three shares no factor with 65536, so no two entries are equal and a wrong index shows. The
    // subtraction wraps: entry 21846 is 65535 - 65538, kept as 65533.
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = std::uint16_t(65535 - i * 3);
    const Ovin::RgbGrayModel16i gray16;
    // Sixteen rows of 4096 pixels hold each of the 65536 values once; row 1 starts at 4096.
    auto* source = new Testing::RowSource(gray16, 4096, 16, [](int y, std::uint8_t* row) {
        for (int x = 0; x < 4096; ++x) {
            const auto v = std::uint16_t(y * 4096 + x);
            // Copying the two bytes keeps the machine's own byte order without treating the byte
            // buffer as an array of shorts.
            std::memcpy(row + 2 * x, &v, 2);
        }
    });
    LUT16 lut(source, table.data(), 65536);
    ASSERT_TRUE(lut.isValid());
    const std::vector<Bytes> rows = Testing::readAll(lut);
    for (int y = 0; y < 16; ++y) {
        const auto values = Testing::valuesOf<std::uint16_t>(rows[std::size_t(y)]);
        for (int x = 0; x < 4096; ++x)
            ASSERT_EQ(values[std::size_t(x)], table[std::size_t(y * 4096 + x)]);
    }
    // The choice goes by the pixel's type and not by its width: plain 7 becomes table[7] = 65514,
    // while the gray16 pixel below keeps its 7.
    ImagePixel plain = ImagePixel::plain(Ovin::DataModelAttributes::kPixel16, 7);
    lut.convertColor(plain);
    EXPECT_EQ(plain.value16(), table[7]);
    ImagePixel deep = ImagePixel::gray16(7);
    lut.convertColor(deep);
    EXPECT_EQ(deep, ImagePixel::gray16(7));

    // A short table leaves the values past its end as they are.
    const std::vector<std::uint16_t> two{500, 600};
    std::vector<unsigned short> shortTable(two.begin(), two.end());
    // Two entries cover the values 0 and 1, so 1 becomes 600 and 2 is already past the end.
    const Bytes mapped = Testing::firstRow(
        new LUT16(Testing::oneRow(gray16, 3, Testing::bytesOf<std::uint16_t>({1, 2, 60000})), shortTable.data(), 2));
    EXPECT_EQ(Testing::valuesOf<std::uint16_t>(mapped), (std::vector<std::uint16_t>{600, 2, 60000}));

    LUT16 eight(grayRamp(1), table.data(), 65536);
    EXPECT_FALSE(eight.isValid());
}

TEST(LUT32, EachByteThroughItsTable)
{
    auto red = scrambled(4), green = scrambled(5), blue = scrambled(6), alpha = std::vector<unsigned char>(256, 255);
    // A new source per call, since each of the two filters below needs rows of its own. Pixel 100
    // is 100, 200, 44, 144, so a swapped channel shows.
    auto rgba = [] {
        return new Testing::RowSource(Ovin::RgbModel(), 256, 1, [](int, std::uint8_t* row) {
            for (int x = 0; x < 256; ++x)
                for (int c = 0; c < 4; ++c)
                    row[4 * x + c] = std::uint8_t(x * (c + 1));
        });
    };
    // Without an alpha table the fourth byte passes through, so pixel 100 keeps 144; the table of
    // 255 makes it opaque.
    const Bytes kept = Testing::firstRow(new LUT32(rgba(), red.data(), green.data(), blue.data(), 256));
    const Bytes opaque = Testing::firstRow(new LUT32(rgba(), red.data(), green.data(), blue.data(), alpha.data(), 256));
    for (int x = 0; x < 256; ++x) {
        ASSERT_EQ(kept[4 * x], red[std::uint8_t(x)]);
        ASSERT_EQ(kept[4 * x + 1], green[std::uint8_t(2 * x)]);
        ASSERT_EQ(kept[4 * x + 2], blue[std::uint8_t(3 * x)]);
        ASSERT_EQ(kept[4 * x + 3], std::uint8_t(4 * x));
        ASSERT_EQ(opaque[4 * x + 3], 255);
    }
    const Ovin::RgbPaletteModel palette(4);
    LUT32 refused(Testing::oneRow(palette, 4, Bytes{0, 1, 2, 3}), red.data(), green.data(), blue.data(), 256);
    EXPECT_FALSE(refused.isValid());
}
