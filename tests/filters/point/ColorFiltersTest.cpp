/*
 * Runs the invert, fade, palette replacement and gray conversion filters over small generated
 * images and compares the results with formulas or worked values. colourCube() supplies a
 * repeatable RGB image: one copy is read as it is and a second goes through the filter, since
 * reading uses up a source's rows. rowsOf() drains and deletes a provider, while paletteOf() reads
 * the colours back where a filter changes the model and leaves the index bytes alone.
 */
#include <ovin/color/BitonalModel.h>
#include <ovin/color/HighDepthModels.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbPaletteModel.h>
#include <ovin/filters/point/ColorFilters.h>
#include <ovin/filters/point/ConvertToGray.h>
#include <ovin/rows/ImageFilterException.h>

#include "../../color/Rows.h"
#include "support/Thrown.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>

using namespace OvinFilters;
using InternalFilters::Invert;
using InternalFilters::SetPalette;
using Ovin::ImagePixel;
using Ovin::RgbColor;
using Testing::Bytes;

namespace {

/// Every red, green and blue value once, in 64 rows of 64 RGBA pixels with varying alpha.
Testing::RowSource* colourCube()
{
    // Pixel number i is split into 4-bit digits: the lowest sets red, the next green and the third
    // blue, each times 17 so that 15 becomes 255. Blue is then XORed with the row number, as *
    // binds tighter than ^. Pixel 64, the first of row 1, has red 0, green 4 * 17 = 68, blue 0 ^ 1
    // = 1 and alpha 832 modulo 256 = 64.
    return new Testing::RowSource(Ovin::RgbModel(), 64, 64, [](int y, std::uint8_t* row) {
        for (int x = 0; x < 64; ++x) {
            const int i = y * 64 + x;
            row[4 * x] = std::uint8_t((i & 15) * 17);
            row[4 * x + 1] = std::uint8_t(((i >> 4) & 15) * 17);
            row[4 * x + 2] = std::uint8_t(((i >> 8) & 15) * 17 ^ (i >> 6));
            row[4 * x + 3] = std::uint8_t(i * 13);
        }
    });
}

std::vector<Bytes> rowsOf(Ovin::RowProviderInterface* provider)
{
    // Takes ownership, so callers hand over a freshly allocated provider and must not use it
    // afterwards.
    std::unique_ptr<Ovin::RowProviderInterface> owned(provider);
    return Testing::readAll(*owned);
}

std::vector<RgbColor> paletteOf(const Ovin::DataModel* model)
{
    // A model that is not a palette makes this reference cast throw std::bad_cast instead of being
    // misread. The pointer itself must not be null.
    const auto& palette = dynamic_cast<const Ovin::RgbPaletteModel&>(*model);
    std::vector<RgbColor> entries(std::size_t(palette.numEntries()));
    palette.getEntries(0, palette.numEntries(), entries.data());
    return entries;
}

int fadedValue(int c, int t, double p)
{
    // Percentages outside 0 to 100 run past either colour, hence the clamp. Channel 100 faded 150
    // percent toward 255 gives (100 * -50 + 255 * 150) / 100 = 332.5 and ends at 255. By default
    // nearbyint() sends halves to the even neighbour, so 127.5 becomes 128.
    return std::clamp(int(std::nearbyint((c * (100 - p) + t * p) / 100)), 0, 255);
}

/// The gray of a colour as the row path computes it.
int rowGray(int r, int g, int b)
{
    // Each product is rounded to float before the addition, so a sum close to a half can round
    // differently than it would in double. For (100, 150, 200) it is 29.9 + 88.05 + 22.8 = 140.75,
    // which gives 141.
    const float sum = float(r * 0.299) + float(g * 0.587) + float(b * 0.114);
    return int(std::floor(double(sum) + 0.5));
}

} // namespace

TEST(Invert, RowsEqualTheComplementPerModel)
{
    const std::vector<Bytes> in = rowsOf(colourCube());
    const std::vector<Bytes> out = rowsOf(new Invert(colourCube()));
    ASSERT_EQ(out.size(), in.size());
    for (std::size_t y = 0; y < in.size(); ++y)
        for (std::size_t i = 0; i < in[y].size(); ++i)
            ASSERT_EQ(out[y][i], i % 4 == 3 ? in[y][i] : 255 - in[y][i]);

    Bytes grays(256);
    for (int i = 0; i < 256; ++i)
        grays[std::size_t(i)] = std::uint8_t(i);
    const Bytes inverted = Testing::firstRow(new Invert(Testing::oneRow(Ovin::RgbGrayModel(), 256, grays)));
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(inverted[std::size_t(i)], 255 - i);

    const Bytes deep = Testing::firstRow(
        new Invert(Testing::oneRow(Ovin::RgbGrayModel16i(), 3, Testing::bytesOf<std::uint16_t>({0, 1000, 65535}))));
    EXPECT_EQ(Testing::valuesOf<std::uint16_t>(deep), (std::vector<std::uint16_t>{65535, 64535, 0}));
}

TEST(Invert, BitonalRowsFlipEveryByteOfTheStride)
{
    // Ten pixels need only two bytes, yet eight are filled with distinct values, so the test sees
    // that the padding is inverted too. It relies on a row stride of at least eight bytes.
    auto* source = new Testing::RowSource(Ovin::BitonalModel(), 10, 2, [](int, std::uint8_t* row) {
        for (int i = 0; i < 8; ++i)
            row[i] = std::uint8_t(0x11 * i);
    });
    Invert invert(source);
    Ovin::DataBuffer buffer(invert.bytesPerRow());
    invert.getNextRow(buffer);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(buffer.dataPtr()[i], std::uint8_t(~(0x11 * i)));
    invert.getNextRow(buffer);
    EXPECT_EQ(invert.rowsRemaining(), 0);
    invert.getNextRow(buffer); // past the end: passes as the input leaves it
    EXPECT_EQ(invert.rowsRemaining(), 0);
}

TEST(Invert, PaletteEntriesAndSingleColours)
{
    const RgbColor entries[] = {{10, 20, 30, 40}, {0, 0, 0, 0}, {255, 128, 1, 255}};
    const Bytes indices{2, 1, 0, 2};
    Invert invert(Testing::oneRow(Ovin::RgbPaletteModel(3, entries), 4, indices));
    // Each entry is complemented with its alpha kept, as 128 to 127. The index bytes have to stay
    // the same, or they would point at other entries.
    EXPECT_EQ(paletteOf(invert.dataModel()),
              (std::vector<RgbColor>{{245, 235, 225, 40}, {255, 255, 255, 0}, {0, 127, 254, 255}}));
    EXPECT_EQ(Testing::readAll(invert).at(0), indices);

    ImagePixel pixel = ImagePixel::rgba(10, 20, 30, 40);
    Invert::invertColor(pixel);
    EXPECT_EQ(pixel, ImagePixel::rgba(245, 235, 225, 40));
    pixel = ImagePixel::gray(200);
    Invert::invertColor(pixel);
    EXPECT_EQ(pixel, ImagePixel::gray(55));
    pixel = ImagePixel::palette(4);
    Invert::invertColor(pixel);
    EXPECT_EQ(pixel, ImagePixel::palette(4));
}

TEST(FadeToColor, RgbRowsEqualTheFormula)
{
    // The target's alpha of 3 must not show up in the output; pixels keep their own alpha.
    const RgbColor target(255, 0, 90, 3);
    for (double percent : {0.0, 37.5, 50.0, 100.0, 150.0, -40.0}) {
        const std::vector<Bytes> in = rowsOf(colourCube());
        const std::vector<Bytes> out = rowsOf(new FadeToColor(colourCube(), percent, target));
        const int t[] = {target.red, target.green, target.blue};
        for (std::size_t y = 0; y < in.size(); ++y)
            for (std::size_t i = 0; i < in[y].size(); ++i)
                ASSERT_EQ(out[y][i], i % 4 == 3 ? in[y][i] : fadedValue(in[y][i], t[i % 4], percent))
                    << percent << " at " << i;
    }
    RgbColor colour(0, 0, 255, 9);
    FadeToColor::fadeColor(colour, 50, RgbColor(255, 0, 0));
    EXPECT_EQ(colour, RgbColor(128, 0, 128, 9));
}

TEST(FadeToColor, GrayBecomesAPaletteAndPalettesFadeOnce)
{
    Ovin::RgbGrayModel gray;
    // The alpha set for gray level 0 has to travel into entry 0 of the new palette, where 0 faded
    // halfway to 255 is 127.5, rounded to 128.
    gray.setAlpha(0, 17);
    FadeToColor grays(Testing::oneRow(gray, 3, Bytes{0, 128, 255}), 50, RgbColor(255, 255, 255));
    const std::vector<RgbColor> faded = paletteOf(grays.dataModel());
    ASSERT_EQ(faded.size(), 256u);
    EXPECT_EQ(faded[0], RgbColor(128, 128, 128, 17));
    EXPECT_EQ(faded[255], RgbColor(255, 255, 255, 255));
    EXPECT_EQ(Testing::readAll(grays).at(0), (Bytes{0, 128, 255}));

    const RgbColor entries[] = {{0, 0, 0, 5}, {200, 100, 50, 6}};
    FadeToColor palette(Testing::oneRow(Ovin::RgbPaletteModel(2, entries), 2, Bytes{1, 0}), 25, RgbColor(0, 0, 255));
    // Entry 1 at 25 percent: 200 * 0.75 = 150, 100 * 0.75 = 75 and 50 * 0.75 + 255 * 0.25 =
    // 101.25, which becomes 101.
    EXPECT_EQ(paletteOf(palette.dataModel()), (std::vector<RgbColor>{{0, 0, 64, 5}, {150, 75, 101, 6}}));
}

TEST(FadeToColor, BitonalInputHasNoModel)
{
    // Construction does not throw for this unsupported input; isValid() reports it, and a later
    // call such as size() throws.
    FadeToColor fade(Testing::oneRow(Ovin::BitonalModel(), 8, Bytes{0xF0}), 50, RgbColor(1, 2, 3));
    EXPECT_FALSE(fade.isValid());
    auto thrown = Testing::thrownBy<Ovin::ImageFilterException>([&] { (void)fade.size(); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->getExceptionType(), Ovin::ImageFilterException::kNotInitialized);
}

TEST(SetPalette, RelabelsRowsWithACopy)
{
    const RgbColor entries[] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    Ovin::RgbPaletteModel palette(2, entries);
    // Index 7 lies beyond the two palette entries and still has to pass, since the rows are
    // relabelled and their bytes left as they are.
    const Bytes row{0, 1, 1, 0, 7};
    SetPalette filter(Testing::oneRow(Ovin::RgbGrayModel(), 5, row), &palette);
    const RgbColor changed(9, 9, 9, 9);
    palette.setEntries(0, 1, &changed);
    EXPECT_EQ(paletteOf(filter.dataModel()), (std::vector<RgbColor>{{1, 2, 3, 4}, {5, 6, 7, 8}}));
    EXPECT_EQ(filter.rowsRemaining(), 1);
    EXPECT_EQ(Testing::readAll(filter).at(0), row);
}

TEST(ConvertToGray, TablesHoldTheNearestFloats)
{
    // Comparing bit patterns makes the check exact: an entry off by the last bit fails, where a
    // tolerance would let it through.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(ConvertToGray::mcaRedTable[1]), 0x3E991687u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(ConvertToGray::mcaRedTable[255]), 0x42987D71u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(ConvertToGray::mcaGreenTable[1]), 0x3F1645A2u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(ConvertToGray::mcaGreenTable[255]), 0x4315AF5Cu);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(ConvertToGray::mcaBlueTable[1]), 0x3DE978D5u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(ConvertToGray::mcaBlueTable[255]), 0x41E88F5Cu);
}

TEST(ConvertToGray, RgbRowsEqualTheWeightedSum)
{
    const std::vector<Bytes> in = rowsOf(colourCube());
    ConvertToGray gray(colourCube());
    EXPECT_EQ(*gray.dataModel(), Ovin::RgbGrayModel());
    const std::vector<Bytes> out = Testing::readAll(gray);
    for (std::size_t y = 0; y < in.size(); ++y)
        for (std::size_t x = 0; x < 64; ++x)
            ASSERT_EQ(out[y][x], rowGray(in[y][4 * x], in[y][4 * x + 1], in[y][4 * x + 2]));
    EXPECT_EQ(gray.rowsRemaining(), 0);

    // Alpha takes no part: white with alpha 0 still gives 255. Pure red is 76.245 and so 76, pure
    // green 149.685 and so 150, pure blue 29.07 and so 29.
    const Bytes worked = Testing::firstRow(
        new ConvertToGray(Testing::oneRow(Ovin::RgbModel(), 6, {255, 0,   0,   1, 0,   255, 0,  2, 0,   0,   255, 3,
                                                                100, 150, 200, 4, 200, 100, 50, 5, 255, 255, 255, 0})));
    EXPECT_EQ(worked, (Bytes{76, 150, 29, 141, 124, 255}));
}

TEST(ConvertToGray, EveryPathKeepsGrayLevels)
{
    std::vector<RgbColor> levels;
    Bytes indices;
    for (int i = 0; i < 256; ++i) {
        levels.emplace_back(std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), std::uint8_t(255 - i));
        indices.push_back(std::uint8_t(i));
    }
    const Ovin::RgbPaletteModel palette(256, levels.data());
    Bytes rgb;
    for (RgbColor c : levels)
        rgb.insert(rgb.end(), {c.red, c.green, c.blue, c.alpha});
    EXPECT_EQ(Testing::firstRow(new ConvertToGray(Testing::oneRow(palette, 256, indices))), indices);
    // Equal weights of 1 add up to 3, so keeping level i as i requires scaling by the weights'
    // total rather than using them as given.
    EXPECT_EQ(Testing::firstRow(new ConvertToGray(Testing::oneRow(palette, 256, indices), 1, 1, 1)), indices);
    EXPECT_EQ(Testing::firstRow(new ConvertToGray(Testing::oneRow(Ovin::RgbModel(), 256, rgb))), indices);
    // A gray input goes through RGBA rather than be read four bytes a pixel.
    EXPECT_EQ(Testing::firstRow(new ConvertToGray(Testing::oneRow(Ovin::RgbGrayModel(), 256, indices))), indices);

    ConvertToGray filter(Testing::oneRow(palette, 256, indices));
    for (int i = 0; i < 256; i += 51) {
        ImagePixel pixel = ImagePixel::rgba(std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0);
        filter.convert(pixel);
        EXPECT_EQ(pixel.type(), Ovin::DataModelAttributes::kPixelGray);
        EXPECT_EQ(pixel.value8(), i);
        pixel = ImagePixel::palette(std::uint8_t(i));
        filter.convert(pixel);
        EXPECT_EQ(pixel, ImagePixel::gray(std::uint8_t(i)));
    }
    ImagePixel bit = ImagePixel::bitonal(true);
    // A set bit becomes gray level 1, its own value, and not white.
    filter.convert(bit);
    EXPECT_EQ(bit, ImagePixel::gray(1));
}

TEST(ConvertToGray, PaletteOfFourEntries)
{
    const RgbColor entries[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {100, 150, 200, 0}};
    EXPECT_EQ(Testing::firstRow(
                  new ConvertToGray(Testing::oneRow(Ovin::RgbPaletteModel(4, entries), 5, Bytes{3, 2, 1, 0, 3}))),
              (Bytes{141, 29, 150, 76, 141}));
}
