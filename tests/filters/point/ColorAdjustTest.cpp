/*
 * Checks the brightness and contrast adjusters, first on single pixels and gray levels and then
 * through ColorAdjustFilter rows. Expected values come from brightened() and contrasted(), which
 * redo the arithmetic without calling the adjusters, so both levels are held to the same
 * reference. An adjuster gets its channel settings first and is then handed to the filter, which
 * applies it to RGB and gray rows, to the entries of a palette instead of its rows, and not at all
 * to bitonal rows.
 */
#include <ovin/color/BitonalModel.h>
#include <ovin/color/HighDepthModels.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbPaletteModel.h>
#include <ovin/filters/point/ColorAdjust.h>

#include "../../color/Rows.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace OvinFilters;
using Ovin::ImagePixel;
using Ovin::RgbColor;
using Testing::Bytes;

namespace {

/// The brightness rule, written out for one channel value.
int brightened(int value, long long offset)
{
    // The sum is taken in long long so that it cannot overflow int before the clamp: 200 + 70
    // gives 270 and then 255.
    return int(std::clamp<long long>(value + offset, 0, 255));
}

/// The contrast line through (x1, 0) and (x2, 255), evaluated straight from the angle.
int contrasted(int i, double percent)
{
    // At -100 the angle is 0 and the divisor cos(90 degrees) is zero but for rounding, so the flat
    // line is answered directly.
    if (percent == -100.0)
        return 127;
    const double pi = 3.141592653589793, a = 45 + percent / 100 * 45;
    // d is half the width of the ramp around 127.5. At 50 percent the angle is 67.5 degrees and d
    // is about 52.8, so the ramp runs from about 74.7 to 180.3, and level 100 becomes 25.3 * 255 /
    // 105.6, rounded to 61.
    const double d = std::cos(a * pi / 180) * (255 / std::cos((90 - a) * pi / 180) * 0.5);
    const double x1 = 127.5 - d, x2 = 127.5 + d;
    // The two end tests must come before the division: at 100 percent x1 and x2 practically meet
    // at 127.5, and every level leaves here, up to 127 as 0 and from 128 as 255.
    if (i <= std::floor(x1))
        return 0;
    if (i >= std::floor(x2))
        return 255;
    return std::clamp(int(std::nearbyint((i - x1) * 255 / (x2 - x1))), 0, 255);
}

Bytes everyGrayLevel()
{
    Bytes bytes(256);
    for (int i = 0; i < 256; ++i)
        bytes[std::size_t(i)] = std::uint8_t(i);
    return bytes;
}

} // namespace

TEST(Brightness, ClampsEveryChannelAndKeepsAlpha)
{
    BrightnessAdjuster adjuster;
    adjuster.setBrightness(BrightnessAdjuster::kRed, 40);
    // The offsets add up for red, 200 + 40 + 30 = 270, while green and blue get only the overall
    // 30.
    adjuster.setBrightness(BrightnessAdjuster::kAll, 30);
    RgbColor colour(200, 10, 10, 77);
    adjuster.adjustColors(1, &colour);
    EXPECT_EQ(colour, RgbColor(255, 40, 40, 77));

    adjuster.setBrightness(BrightnessAdjuster::kAll, -300);
    ImagePixel out;
    adjuster.adjustColor(ImagePixel::rgba(200, 10, 10, 77), out);
    EXPECT_EQ(out, ImagePixel::rgba(0, 0, 0, 77));
    EXPECT_EQ(adjuster.brightness(BrightnessAdjuster::Channel(7)), 0);
}

TEST(Brightness, OffsetsNearTheLimitsDoNotWrap)
{
    BrightnessAdjuster adjuster;
    // The two offsets together are 4294967294, beyond a 32-bit int; a wrapped sum would be -2 and
    // turn channel value 1 into 0 instead of 255.
    adjuster.setBrightness(BrightnessAdjuster::kRed, 2147483647);
    adjuster.setBrightness(BrightnessAdjuster::kAll, 2147483647);
    RgbColor colour(1, 2, 3, 4);
    adjuster.adjustColors(1, &colour);
    EXPECT_EQ(colour, RgbColor(255, 255, 255, 4));
}

TEST(Brightness, GrayUsesTheOverallOffsetOnly)
{
    BrightnessAdjuster adjuster;
    adjuster.setBrightness(BrightnessAdjuster::kRed, 90);
    // The red offset alone counts as an adjustment, yet gray bytes must come out unchanged because
    // they take no channel offset.
    EXPECT_TRUE(adjuster.hasAdjustment());
    Bytes levels = everyGrayLevel();
    adjuster.adjustColors(256, levels.data());
    EXPECT_EQ(levels, everyGrayLevel());

    adjuster.setBrightness(BrightnessAdjuster::kAll, -17);
    adjuster.adjustColors(256, levels.data());
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(levels[std::size_t(i)], brightened(i, -17));
}

TEST(Contrast, TablesEqualTheLineOverAllValues)
{
    for (double percent : {-100.0, -99.9, -50.0, -1.0, 1.0, 33.3, 50.0, 99.0, 100.0}) {
        ContrastAdjuster adjuster;
        adjuster.setContrast(ContrastAdjuster::kAll, percent);
        Bytes levels = everyGrayLevel();
        adjuster.adjustColors(256, levels.data());
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(levels[std::size_t(i)], contrasted(i, percent)) << percent << " at " << i;
    }
}

TEST(Contrast, WorkedValues)
{
    ContrastAdjuster adjuster;
    EXPECT_FALSE(adjuster.hasAdjustment());
    const auto at = [&](int v) {
        std::uint8_t value = std::uint8_t(v);
        adjuster.adjustColors(1, &value);
        return int(value);
    };
    EXPECT_EQ(at(100), 100);
    adjuster.setContrast(ContrastAdjuster::kAll, 50);
    EXPECT_EQ(at(74), 0);
    EXPECT_EQ(at(100), 61);
    EXPECT_EQ(at(127), 126);
    EXPECT_EQ(at(128), 129);
    EXPECT_EQ(at(150), 182);
    EXPECT_EQ(at(180), 255);
    // A negative contrast flattens the line, so its ends lie outside 0 to 255: at -50 they are
    // about -180.3 and 435.3, which puts level 0 at 75 and level 255 at 180.
    adjuster.setContrast(ContrastAdjuster::kAll, -50);
    EXPECT_EQ(at(0), 75);
    EXPECT_EQ(at(64), 101);
    EXPECT_EQ(at(255), 180);
    adjuster.setContrast(ContrastAdjuster::kAll, 100);
    EXPECT_EQ(at(127), 0);
    EXPECT_EQ(at(128), 255);
    adjuster.setContrast(ContrastAdjuster::kAll, 0);
    EXPECT_EQ(at(100), 100);
    adjuster.setContrast(ContrastAdjuster::kAll, std::nan(""));
    EXPECT_TRUE(adjuster.hasAdjustment());
    at(100); // a NaN contrast must still give some byte
}

TEST(Contrast, AllTableSuppressesChannelTablesAndSkipsOtherPixels)
{
    ContrastAdjuster adjuster;
    adjuster.setContrast(ContrastAdjuster::kRed, 100);
    RgbColor colour(100, 100, 100, 5);
    adjuster.adjustColors(1, &colour);
    EXPECT_EQ(colour, RgbColor(0, 100, 100, 5));
    std::uint8_t gray = 100;
    adjuster.adjustColors(1, &gray);
    EXPECT_EQ(gray, 100);

    // Red still has its own table at 100, which would send 100 to 0. The result 127 shows that the
    // overall table replaces the channel tables, unlike the brightness offsets, which add.
    adjuster.setContrast(ContrastAdjuster::kAll, -100);
    colour = RgbColor(100, 100, 100, 5);
    adjuster.adjustColors(1, &colour);
    EXPECT_EQ(colour, RgbColor(127, 127, 127, 5));

    for (ImagePixel pixel : {ImagePixel::palette(3), ImagePixel::bitonal(true),
                             ImagePixel::plain(Ovin::DataModelAttributes::kPixel8, 9)}) {
        ImagePixel out;
        adjuster.adjustColor(pixel, out);
        EXPECT_EQ(out, pixel);
    }
}

TEST(ColorAdjustFilter, RgbAndGrayRowsEqualTheAdjusterPerPixel)
{
    BrightnessAdjuster adjuster;
    adjuster.setBrightness(BrightnessAdjuster::kGreen, 60);
    adjuster.setBrightness(BrightnessAdjuster::kAll, -20);
    Bytes rgb(4 * 64);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = std::uint8_t(i * 7);
    ColorAdjustFilter rgbFilter(Testing::oneRow(Ovin::RgbModel(), 64, rgb), adjuster);
    adjuster.setBrightness(BrightnessAdjuster::kAll, 0); // the filter keeps its own copy
    const Bytes row = Testing::readAll(rgbFilter).at(0);
    for (int x = 0; x < 64; ++x) {
        EXPECT_EQ(row[4 * x], brightened(rgb[4 * x], -20));
        // Green carries its own 60 as well, so its net offset is 60 - 20 = 40.
        EXPECT_EQ(row[4 * x + 1], brightened(rgb[4 * x + 1], 40));
        EXPECT_EQ(row[4 * x + 3], rgb[4 * x + 3]);
    }
    EXPECT_EQ(rgbFilter.rowsRemaining(), 0);

    ContrastAdjuster contrast;
    contrast.setContrast(ContrastAdjuster::kAll, 50);
    ColorAdjustFilter grayFilter(Testing::oneRow(Ovin::RgbGrayModel(), 256, everyGrayLevel()), contrast);
    const Bytes grays = Testing::readAll(grayFilter).at(0);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(grays[std::size_t(i)], contrasted(i, 50));
}

TEST(ColorAdjustFilter, PaletteEntriesChangeOnceAndRowsPass)
{
    std::vector<RgbColor> entries;
    entries.reserve(16);
    for (int i = 0; i < 16; ++i)
        entries.emplace_back(std::uint8_t(i * 16), std::uint8_t(255 - i), std::uint8_t(i), std::uint8_t(i * 3));
    BrightnessAdjuster adjuster;
    adjuster.setBrightness(BrightnessAdjuster::kBlue, 100);
    const Bytes indices{0, 5, 15, 3, 3, 9, 1, 2};
    ColorAdjustFilter filter(Testing::oneRow(Ovin::RgbPaletteModel(16, entries.data()), 8, indices), adjuster);
    // The cast is unchecked, so it relies on the filter still presenting a palette model for
    // palette input.
    const auto& palette = static_cast<const Ovin::RgbPaletteModel&>(*filter.dataModel());
    ASSERT_EQ(palette.numEntries(), 16);
    std::vector<RgbColor> adjusted(16);
    palette.getEntries(0, 16, adjusted.data());
    for (int i = 0; i < 16; ++i) {
        RgbColor expected = entries[std::size_t(i)];
        expected.blue = std::uint8_t(brightened(expected.blue, 100));
        EXPECT_EQ(adjusted[std::size_t(i)], expected);
    }
    EXPECT_EQ(Testing::readAll(filter).at(0), indices);
    ImagePixel index = ImagePixel::palette(5);
    // An index is not a colour: the change already sits in the palette entries, and adjusting the
    // index too would select another entry.
    filter.convertColor(index);
    EXPECT_EQ(index, ImagePixel::palette(5));
}

TEST(ColorAdjustFilter, OtherModelsPassUnchanged)
{
    BrightnessAdjuster adjuster;
    adjuster.setBrightness(BrightnessAdjuster::kAll, 50);
    const Bytes bits{0xA5, 0x3C};
    ColorAdjustFilter bitonal(Testing::oneRow(Ovin::BitonalModel(), 16, bits), adjuster);
    EXPECT_EQ(Testing::readAll(bitonal).at(0), bits);
    EXPECT_EQ(bitonal.rowsRemaining(), 0);
    EXPECT_EQ(*bitonal.dataModel(), Ovin::BitonalModel());
}
