/*
 * Checks the two stages that turn rows into palette indices: ConvertRgbToPaletted asks a quantizer
 * for each pixel, ConvertGrayToPaletted uses a level range and a ramp it builds between two
 * colours. The sources are made so that a pixel's position tells its value, and the expected index
 * can be computed from x. Both stages can be given a key index for pixels that are not to be
 * drawn, and a second index for drawn pixels that would otherwise land on the key. The key has to
 * be set before rows are read, and it also fills what lies outside the spans of a SpanSource.
 */
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/color/RgbPaletteModel.h>
#include <ovin/filters/quantize/ConvertToPaletted.h>
#include <ovin/rows/ImageFilterException.h>

#include "../point/Spans.h"
#include "support/Thrown.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace OvinFilters;
using Ovin::RgbColor;
using Testing::Bytes;

namespace {

/// Index = red / 16, so that every test can tell what each pixel should become.
class RedSixteenths final : public QuantizeColorInterface {
public:
    // The shift gives 0 to 15, which fits the sixteen entries the tests use: 200 becomes 12.
    unsigned char quantizeColor(RgbColor colour) const override { return std::uint8_t(colour.red >> 4); }
};

/// Pixel x of every row: red 16 x + 3, alpha 0 on every third pixel.
Testing::RowSource* rgbRows(int width, int height = 1)
{
    // Red 16 x + 3 makes RedSixteenths return x for the first 16 pixels, with the 3 lost in the
    // shift. The lambda copies width because it is called after this function has returned.
    return new Testing::RowSource(Ovin::RgbModel(), width, height, [width](int, std::uint8_t* row) {
        for (int x = 0; x < width; ++x) {
            row[4 * x] = std::uint8_t(16 * x + 3);
            row[4 * x + 1] = 9;
            row[4 * x + 2] = 9;
            row[4 * x + 3] = x % 3 == 0 ? 0 : 255;
        }
    });
}

// Pixel x has level x, so the output row can be read as the stage's whole level table.
Testing::RowSource* grayLevels()
{
    return new Testing::RowSource(Ovin::RgbGrayModel(), 256, 1, [](int, std::uint8_t* row) {
        for (int x = 0; x < 256; ++x)
            row[x] = std::uint8_t(x);
    });
}

std::vector<RgbColor> sixteenEntries()
{
    std::vector<RgbColor> palette;
    palette.reserve(16);
    for (int i = 0; i < 16; ++i)
        palette.emplace_back(std::uint8_t(16 * i), 0, 0);
    return palette;
}

} // namespace

TEST(ConvertRgbToPaletted, QuantizesEveryPixelAndAppliesTheKey)
{
    RedSixteenths quantizer;
    const std::vector<RgbColor> palette = sixteenEntries();
    // The quantizer is declared ahead of the stage that gets its address, so it is destroyed after
    // it.
    ConvertRgbToPaletted plain(rgbRows(16), palette.data(), 16, &quantizer);
    const Bytes row = Testing::readAll(plain).at(0);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(row[std::size_t(x)], x) << "alpha is ignored without a key";

    ConvertRgbToPaletted keyed(rgbRows(16), palette.data(), 16, &quantizer);
    // Pixels with alpha 0 take index 4, the key. An opaque pixel that is quantized to 4 must not
    // vanish with them, so it takes 15 instead.
    keyed.setPaletteKeyColor(4, 15);
    const auto* model = dynamic_cast<const Ovin::RgbPaletteModel*>(keyed.dataModel());
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->isTransparent(4));
    EXPECT_TRUE(model->isOpaque(15));
    const Bytes keyedRow = Testing::readAll(keyed).at(0);
    for (int x = 0; x < 16; ++x) {
        // The alpha is looked at first: pixel 15 has alpha 0 and becomes 4, while pixel 4 is
        // opaque and becomes 15.
        const int expected = x % 3 == 0 ? 4 : x == 4 ? 15 : x;
        EXPECT_EQ(keyedRow[std::size_t(x)], expected) << x;
    }
    // Once the rows are used up, a further call must leave the buffer alone, which the 0x77
    // filling shows.
    Ovin::DataBuffer after(16);
    std::memset(after.dataPtr(), 0x77, 16);
    keyed.getNextRow(after);
    EXPECT_EQ(after.dataPtr()[0], 0x77);
    EXPECT_EQ(keyed.rowsRemaining(), 0);
    Ovin::ImagePixel pixel = Ovin::ImagePixel::rgba(200, 0, 0, 0);
    keyed.convertColor(pixel);
    EXPECT_EQ(pixel, Ovin::ImagePixel::palette(12)); // no key rule for single pixels
}

TEST(ConvertRgbToPaletted, OnlySpanPixelsAreQuantized)
{
    RedSixteenths quantizer;
    std::vector<RgbColor> palette = sixteenEntries();
    // The palette is longer than a byte can index; the model at the end keeps 256 entries.
    palette.resize(300);
    // An undelivered span and spans reaching past either edge.
    std::vector<Testing::Span> spans{{-3, 5}, {5, 2, false}, {9, 2}, {14, 50}};
    auto* source = new Testing::SpanSource(rgbRows(16), spans);
    ConvertRgbToPaletted stage(source, palette.data(), 300, &quantizer);
    stage.setPaletteKeyColor(7, 8);
    const Bytes row = Testing::readAll(stage).at(0);
    for (int x = 0; x < 16; ++x) {
        // The spans cover 0-1, 9-10 and 14-15. Of these 0, 9 and 15 have alpha 0, so just 1, 10
        // and 14 keep an index of their own and the rest of the row is the key, 7.
        const int quantized = x % 3 == 0 ? 7 : x == 7 ? 8 : x;
        EXPECT_EQ(row[std::size_t(x)], source->covers(x) ? quantized : 7) << x;
    }
    EXPECT_EQ(dynamic_cast<const Ovin::RgbPaletteModel*>(stage.dataModel())->numEntries(), 256);
}

TEST(ConvertRgbToPaletted, RefusesAnInputWithoutConversion)
{
    RedSixteenths quantizer;
    // The callback writes nothing because no row is read: 64-bit float data is refused in the
    // constructor.
    auto* source = new Testing::RowSource(
        Ovin::DataModel(Ovin::DataModelAttributes::kDataFloat, Ovin::DataModelAttributes::kBits64, 64), 4, 1,
        [](int, std::uint8_t*) {});
    // The constructor throws, so the test keeps ownership and frees the source itself.
    std::unique_ptr<Ovin::RowProviderInterface> owned(source);
    auto thrown =
        Testing::thrownBy<Ovin::ImageFilterException>([&] { ConvertRgbToPaletted(source, nullptr, 0, &quantizer); });
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(thrown->getExceptionType(), Ovin::ImageFilterException::kNoValidInputs);
}

TEST(ConvertGrayToPaletted, LevelTableSpreadsTheRangeOverTheRamp)
{
    struct Case {
        int lo, hi, n;
    };
    RgbColor black(0, 0, 0), white(255, 255, 255);
    // The cases include a range of one level, a reversed range, a ramp of one entry and a ramp
    // asking for 400, which is held to 256.
    for (const Case c : {Case{0, 255, 256}, Case{0, 255, 16}, Case{10, 200, 7}, Case{100, 100, 3}, Case{200, 50, 5},
                         Case{0, 255, 1}, Case{30, 90, 400}}) {
        ConvertGrayToPaletted stage(grayLevels(), std::uint8_t(c.lo), std::uint8_t(c.hi), black, white, c.n);
        const Bytes row = Testing::readAll(stage).at(0);
        const int n = std::min(c.n, 256);
        for (int level = 0; level < 256; ++level) {
            // Levels above hi take the last entry. With the reversed range 200 to 50, levels below
            // 200 take 0 and the others end up here, so the division is not reached.
            int expected = n - 1;
            if (level < c.lo)
                expected = 0;
            else if (level <= c.hi)
                expected = std::min(n - 1, int(std::nearbyint(double(level - c.lo) * n / (c.hi - c.lo + 1))));
            ASSERT_EQ(row[std::size_t(level)], expected) << c.lo << " " << c.hi << " " << c.n << " level " << level;
        }
    }
}

TEST(ConvertGrayToPaletted, RampRunsBetweenTheEndColours)
{
    RgbColor first(0, 250, 40, 0), second(255, 10, 40, 77);
    // The step is (second - first + 1) / 5, so red has 256 / 5 and green -239 / 5. Entry 1 is red
    // 51, green 250 - 48 = 202.
    ConvertGrayToPaletted stage(grayLevels(), 0, 255, first, second, 5);
    const auto* model = dynamic_cast<const Ovin::RgbPaletteModel*>(stage.dataModel());
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->numEntries(), 5);
    std::vector<RgbColor> ramp(5);
    model->getEntries(0, 5, ramp.data());
    for (int i = 0; i < 4; ++i) {
        // Red moves up by i * 256 / 5, green down by i * 239 / 5; blue's ends are equal, so it stays.
        EXPECT_EQ(ramp[std::size_t(i)], RgbColor(std::uint8_t(std::nearbyint(i * 256.0 / 5)),
                                                 std::uint8_t(250 - std::nearbyint(i * 239.0 / 5)), 40, 255))
            << i;
    }
    // The last entry is the second colour itself, with its alpha of 77; the steps would have
    // stopped at red 205. The entries before it are opaque, even the first, whose colour was given
    // with alpha 0.
    EXPECT_EQ(ramp[4], second);
    EXPECT_EQ(ConvertGrayToPaletted::rampChannel(3, 4, 255, 255), 255);
    // 254 * 6 / 256 is 5.95 and rounds to 6, and 250 + 6 would be 256, which a byte turns into 0.
    EXPECT_EQ(ConvertGrayToPaletted::rampChannel(254, 256, 250, 255), 255); // held below the wrap

    // A ramp of one entry still gets a model of two.
    ConvertGrayToPaletted single(grayLevels(), 0, 255, first, second, 1);
    model = dynamic_cast<const Ovin::RgbPaletteModel*>(single.dataModel());
    EXPECT_EQ(model->numEntries(), 2);
}

TEST(ConvertGrayToPaletted, KeyTakesLevelsBelowTheRangeAndOutsideTheSpans)
{
    RgbColor black(0, 0, 0), white(255, 255, 255);
    // The first two spans overlap, so pixels 50 to 79 are covered twice but must come out as if
    // converted once.
    auto* source = new Testing::SpanSource(new Testing::RowSource(Ovin::RgbGrayModel(), 256, 1,
                                                                  [](int, std::uint8_t* row) {
                                                                      for (int x = 0; x < 256; ++x)
                                                                          row[x] = std::uint8_t(x);
                                                                  }),
                                           {{20, 100}, {50, 30}, {240, 40}});
    // The 128 levels from 64 to 191 are spread over 8 entries, 16 levels to each step.
    ConvertGrayToPaletted stage(source, 64, 191, black, white, 8);
    stage.setKeyColor(3, 5);
    const Bytes row = Testing::readAll(stage).at(0);
    for (int level = 0; level < 256; ++level) {
        int expected = 7;
        if (level < 64)
            expected = 3;
        else if (level <= 191)
            expected = std::min(7, int(std::nearbyint((level - 64) / 16.0)));
        // Levels 105 to 119 round to index 3 and are moved to 5, so that they do not look like the
        // key. Levels below 64 are meant to be the key and keep 3.
        if (level >= 64 && level <= 191 && expected == 3)
            expected = 5;
        // The spans have the last word: 120 to 239 lie in none and take the key, whatever their
        // level.
        if (!source->covers(level))
            expected = 3;
        ASSERT_EQ(row[std::size_t(level)], expected) << level;
    }
}
