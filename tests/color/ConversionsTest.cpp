// Conversion stages on worked rows and pixels.

#include <ovin/base/OVINException.h>
#include <ovin/color/BitonalModel.h>
#include <ovin/color/HighDepthConversions.h>
#include <ovin/color/HighDepthModels.h>
#include <ovin/color/KeyColorMapper.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/color/RgbPaletteModel.h>
#include <ovin/rows/ImageFilterException.h>

#include "color/Rows.h"
#include "support/Thrown.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Ovin;
using A = DataModelAttributes;
using Testing::Bytes;
using Testing::bytesOf;
using Testing::firstRow;
using Testing::oneRow;
using Testing::valuesOf;

const RgbColor kWhite(255, 255, 255, 255), kBlack(0, 0, 0, 255);

// The row must consist of whole four-byte pixels, because memcpy copies all its bytes into size /
// 4 colours.
std::vector<RgbColor> colours(const Bytes& row)
{
    std::vector<RgbColor> result(row.size() / 4);
    std::memcpy(result.data(), row.data(), row.size());
    return result;
}

// Takes ownership of the stage and deletes it after reading the model, so callers can pass a plain
// new expression.
template <class Stage> int outputBits(Stage* stage)
{
    const std::unique_ptr<Stage> owned(stage);
    return stage->dataModel()->bitsUsedPerPixel();
}

TEST(EightBit, BitonalRowsUnpackMostSignificantBitFirst)
{
    // 0xA0 is 1010 0000 and 0x40 starts with 01, so the ten bits read 1010000001, with 1 as white.
    // The last two pixels come from the top of the second byte.
    const std::vector<RgbColor> tenPixels = {kWhite, kBlack, kWhite, kBlack, kBlack,
                                             kBlack, kBlack, kBlack, kBlack, kWhite};
    EXPECT_EQ(colours(firstRow(new ConvertToRgb(oneRow(BitonalModel(), 10, {0xA0, 0x40}), A::kModelBitonal))),
              tenPixels);
    EXPECT_EQ(colours(firstRow(new ConvertBitonalTo(oneRow(BitonalModel(), 10, {0xA0, 0x40}), A::kModelRgb))),
              tenPixels);
    // Nine pixels need one bit of the second byte: eight whites from 0xFF, then black from the top
    // bit of 0x00.
    std::vector<RgbColor> nine(8, kWhite);
    nine.push_back(kBlack);
    EXPECT_EQ(colours(firstRow(new ConvertBitonalTo(oneRow(BitonalModel(), 9, {0xFF, 0x00}), A::kModelRgb))), nine);

    // 0xF0 gives four whites and four blacks; the top half of 0x10 is 0001, which makes pixel 11
    // white. The lower half lies beyond the width.
    EXPECT_EQ(firstRow(new ConvertBitonalTo(oneRow(BitonalModel(), 12, {0xF0, 0x10}), A::kModelGray)),
              Bytes({255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 255}));
    EXPECT_EQ(firstRow(new ConvertToGray(oneRow(BitonalModel(), 12, {0xF0, 0x10}), A::kModelBitonal)),
              Bytes({255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 255}));
    // In a palette row the bit itself is the index: 0x40 sets pixel 1, and 0x20 sets pixel 8 + 2 =
    // 10.
    EXPECT_EQ(firstRow(new ConvertToPalette(oneRow(BitonalModel(), 11, {0x40, 0x20}), A::kModelBitonal)),
              Bytes({0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}));

    const std::unique_ptr<ConvertBitonalTo> toPalette(
        new ConvertBitonalTo(oneRow(BitonalModel(), 3, {0x40}), A::kModelPalette));
    EXPECT_EQ(Testing::readAll(*toPalette).at(0), Bytes({0, 1, 0}));
    // The stage supplies a matching palette, black at 0 and white at 1, so the unpacked bits keep
    // their meaning.
    const auto& palette = dynamic_cast<const RgbPaletteModel&>(*toPalette->dataModel());
    RgbColor entries[2];
    palette.getEntries(0, 2, entries);
    EXPECT_EQ(palette.numEntries(), 2);
    EXPECT_EQ(entries[0], kBlack);
    EXPECT_EQ(entries[1], kWhite);
}

TEST(EightBit, BitonalAlphasReachTheOutput)
{
    BitonalModel bitonal;
    // Makes the white bit transparent; black stays opaque.
    bitonal.setAlpha(1, 0);
    const std::unique_ptr<ConvertBitonalTo> toGray(new ConvertBitonalTo(oneRow(bitonal, 2, {0x80}), A::kModelGray));
    const auto& gray = dynamic_cast<const RgbGrayModel&>(*toGray->dataModel());
    // The alpha of bit 1 moves to level 255, the level this bit turns into. Level 254 keeps its
    // opaque default.
    EXPECT_EQ(gray.alpha(255), 0);
    EXPECT_EQ(gray.alpha(254), 255);
    EXPECT_EQ(colours(firstRow(new ConvertBitonalTo(oneRow(bitonal, 2, {0x80}), A::kModelRgb))),
              std::vector<RgbColor>({{255, 255, 255, 0}, kBlack}));

    // convertColor maps a single pixel without a row being read. The gray pixel holds the level;
    // its alpha is found in the stage's model.
    ImagePixel pixel = ImagePixel::bitonal(true);
    toGray->convertColor(pixel);
    EXPECT_EQ(pixel, ImagePixel::gray(255));
    pixel = ImagePixel::bitonal(true);
    ConvertToPalette(oneRow(bitonal, 1, {}), A::kModelBitonal).convertColor(pixel);
    EXPECT_EQ(pixel, ImagePixel::palette(1));
}

TEST(EightBit, GrayToBitonalThresholdsAt128)
{
    // By threshold the first eight levels give 1010 1100 = 0xAC, and 130 and 10 give 10, hence
    // 0x80. The pair 128 and 127 lies on both sides of the limit.
    const Bytes levels = {200, 0, 128, 127, 255, 255, 0, 0, 130, 10};
    EXPECT_EQ(firstRow(new GrayToBitonal(oneRow(RgbGrayModel(), 10, levels))), Bytes({0xAC, 0x80}));
    EXPECT_EQ(firstRow(new ConvertGrayTo(oneRow(RgbGrayModel(), 10, levels), A::kModelBitonal)), Bytes({0xAC, 0x80}));
    EXPECT_EQ(firstRow(new GrayToBitonal(oneRow(RgbGrayModel(), 3, {255, 0, 255}))), Bytes({0xA0}));
    EXPECT_EQ(firstRow(new GrayToBitonal(oneRow(RgbGrayModel(), 8, {255, 255, 255, 255, 0, 0, 0, 0}))), Bytes({0xF0}));
    // Twelve white pixels fill one byte and half of the next; the four bits beyond the width are
    // expected to be zero.
    EXPECT_EQ(firstRow(new GrayToBitonal(oneRow(RgbGrayModel(), 12, Bytes(12, 200)))), Bytes({0xFF, 0xF0}));

    for (const auto& [level, white] : {std::pair{100, false}, {127, false}, {128, true}}) {
        ImagePixel a = ImagePixel::gray(std::uint8_t(level)), b = a;
        // The source has no pixel data: converting a colour depends on the models and not on rows.
        GrayToBitonal(oneRow(RgbGrayModel(), 1, {})).convertColor(a);
        ConvertGrayTo(oneRow(RgbGrayModel(), 1, {}), A::kModelBitonal).convertColor(b);
        EXPECT_EQ(a, ImagePixel::bitonal(white));
        EXPECT_EQ(b, ImagePixel::bitonal(white));
    }
}

TEST(EightBit, GrayToRgbKeepsAlphas)
{
    // An opaque gray model gives 24 used bits. One transparent level is enough to raise it to 32,
    // so a later stage can tell from the model whether alpha matters.
    EXPECT_EQ(outputBits(new ConvertGrayTo(oneRow(RgbGrayModel(), 2, {}), A::kModelRgb)), 24);
    RgbGrayModel gray;
    gray.setAlpha(0, 0);
    EXPECT_EQ(outputBits(new ConvertGrayTo(oneRow(gray, 2, {}), A::kModelRgb)), 32);
    EXPECT_EQ(colours(firstRow(new ConvertGrayTo(oneRow(gray, 3, {0, 9, 255}), A::kModelRgb))),
              std::vector<RgbColor>({{0, 0, 0, 0}, {9, 9, 9, 255}, kWhite}));
    // Though 24 bits are used, pixels still take four bytes, and the fourth is filled with 255.
    EXPECT_EQ(colours(firstRow(new ConvertGrayTo(oneRow(RgbGrayModel(), 3, {0, 9, 255}), A::kModelRgb))),
              std::vector<RgbColor>({kBlack, {9, 9, 9, 255}, kWhite}));
    EXPECT_EQ(colours(firstRow(new ConvertToRgb(oneRow(gray, 2, {0, 7}), A::kModelGray))),
              std::vector<RgbColor>({{0, 0, 0, 0}, {7, 7, 7, 255}}));
    // Levels pass unchanged as palette indices.
    EXPECT_EQ(firstRow(new ConvertGrayTo(oneRow(gray, 3, {0, 9, 255}), A::kModelPalette)), Bytes({0, 9, 255}));
}

TEST(EightBit, PaletteConversions)
{
    // Opaque red and transparent blue: their gray levels are 77 and 30, so the alphas can be
    // followed to those two levels below.
    const RgbColor entries[] = {{255, 0, 0, 255}, {0, 0, 255, 0}};
    const RgbPaletteModel palette(2, entries);
    // Both classes do the same conversion, one chosen by target and one by source. The casts give
    // the list a common element type, and the unique_ptr in the loop deletes the stage.
    for (RowProviderInterface* stage :
         {static_cast<RowProviderInterface*>(new ConvertToGray(oneRow(palette, 3, {0, 1, 7}), A::kModelPalette)),
          static_cast<RowProviderInterface*>(new ConvertPaletteTo(oneRow(palette, 3, {0, 1, 7}), A::kModelGray))}) {
        const std::unique_ptr<RowProviderInterface> owned(stage);
        const auto& gray = dynamic_cast<const RgbGrayModel&>(*stage->dataModel());
        EXPECT_EQ(gray.alpha(30), 0);
        EXPECT_EQ(gray.alpha(77), 255);
        // An index beyond the palette is black.
        EXPECT_EQ(Testing::readAll(*stage).at(0), Bytes({77, 30, 0}));
    }
    EXPECT_EQ(colours(firstRow(new ConvertPaletteTo(oneRow(palette, 3, {0, 1, 7}), A::kModelRgb))),
              std::vector<RgbColor>({entries[0], entries[1], kBlack}));
    // The used bits depend on the entries in the palette: with the transparent blue entry it is
    // 32, with red alone it is 24.
    EXPECT_EQ(outputBits(new ConvertPaletteTo(oneRow(palette, 1, {}), A::kModelRgb)), 32);
    EXPECT_EQ(outputBits(new ConvertPaletteTo(oneRow(RgbPaletteModel(2, entries), 1, {}), A::kModelRgb)), 32);
    EXPECT_EQ(outputBits(new ConvertPaletteTo(oneRow(RgbPaletteModel(1, entries), 1, {}), A::kModelRgb)), 24);
    // Writing entry 5 does not enlarge a palette of two, so index 5 still reads as opaque black
    // below.
    palette.setEntries(5, 1, entries);
    EXPECT_EQ(colours(firstRow(new ConvertToRgb(oneRow(palette, 2, {1, 5}), A::kModelPalette))),
              std::vector<RgbColor>({entries[1], kBlack}));

    ImagePixel pixel = ImagePixel::palette(0);
    ConvertPaletteTo(oneRow(palette, 1, {}), A::kModelRgb).convertColor(pixel);
    EXPECT_EQ(pixel, ImagePixel(entries[0]));
    // From gray to palette the number stays: level 200 becomes index 200.
    pixel = ImagePixel::gray(200);
    ConvertToPalette(oneRow(RgbGrayModel(), 1, {}), A::kModelGray).convertColor(pixel);
    EXPECT_EQ(pixel, ImagePixel::palette(200));
}

// Rows long enough for the lookups that take several indices at once, against one lookup a pixel.
TEST(EightBit, LongRowsLookUpEveryPixel)
{
    RgbColor entries[256];
    RgbGrayModel gray;
    for (int i = 0; i < 256; ++i) {
        // The four channels follow different patterns, so a swapped channel or a wrong index
        // shows. The casts wrap: entry 100 is (100, 188, 155, 44).
        entries[i] = RgbColor(std::uint8_t(i), std::uint8_t(7 * i), std::uint8_t(255 - i), std::uint8_t(i * 3));
        gray.setAlpha(std::uint8_t(i), std::uint8_t(i ^ 0x55));
    }
    const RgbPaletteModel palette(256, entries);
    // 37 is no multiple of 4, 8 or 16, so a lookup working in such groups also has to handle
    // leftover pixels at the end.
    Bytes indices(37);
    // The step 97 is odd, so the 37 indices are distinct modulo 256: they start 13, 110, 207, 48.
    // Neighbours lie far apart, which shows up pixels that get mixed within a group.
    for (std::size_t x = 0; x < indices.size(); ++x)
        indices[x] = std::uint8_t(x * 97 + 13);
    const int width = int(indices.size());
    const auto viaPalette = colours(firstRow(new ConvertPaletteTo(oneRow(palette, width, indices), A::kModelRgb)));
    const auto viaTarget = colours(firstRow(new ConvertToRgb(oneRow(palette, width, indices), A::kModelPalette)));
    const auto viaGray = colours(firstRow(new ConvertGrayTo(oneRow(gray, width, indices), A::kModelRgb)));
    for (std::size_t x = 0; x < indices.size(); ++x) {
        const std::uint8_t i = indices[x];
        EXPECT_EQ(viaPalette[x], entries[i]);
        EXPECT_EQ(viaTarget[x], entries[i]);
        EXPECT_EQ(viaGray[x], RgbColor(i, i, i, std::uint8_t(i ^ 0x55)));
    }
}

TEST(EightBit, RgbToGrayFollowsTheChannelOrder)
{
    const RgbModel bgra(RgbModelAttributes::kFourChannels, A::kOrderBgra);
    // The same bytes are red then blue in RGBA order, and blue then red in BGRA order. Red weighs
    // 77 and blue 30, so the results swap.
    const Bytes row = {255, 0, 0, 0, 0, 0, 255, 0};
    EXPECT_EQ(firstRow(new RgbToGray(oneRow(RgbModel(), 2, row))), Bytes({77, 30}));
    EXPECT_EQ(firstRow(new RgbToGray(oneRow(bgra, 2, row))), Bytes({30, 77}));
    EXPECT_EQ(firstRow(new ConvertToGray(oneRow(bgra, 2, row), A::kModelRgb)), Bytes({30, 77}));
    // The first byte counts as blue here although the pixel is labelled RGBA: the order comes from
    // the model of the stage's input.
    ImagePixel pixel(A::kPixelRgba, row.data(), 4);
    RgbToGray(oneRow(bgra, 1, {})).convertColor(pixel);
    EXPECT_EQ(pixel, ImagePixel::gray(30));
}

TEST(EightBit, RgbToFloatsAndHalves)
{
    // The source is BGRA and the output starts with red: byte 128 comes first and the blue 255
    // third.
    const RgbModel bgra(RgbModelAttributes::kFourChannels, A::kOrderBgra);
    EXPECT_EQ(valuesOf<float>(firstRow(new Rgb8ToRgb32f(oneRow(bgra, 1, {255, 0, 128, 255})))),
              std::vector<float>({128.0f / 255.0f, 0.0f, 1.0f, 1.0f}));
    // Without alpha the fourth byte is no channel: the pixels are opaque.
    EXPECT_EQ(valuesOf<float>(firstRow(new Rgb8ToRgb32f(oneRow(RgbModel(24), 1, {0, 51, 255, 0})))),
              std::vector<float>({0.0f, 0.2f, 1.0f, 1.0f}));
    // 0x3C00 is 1.0 as a half float. With four channels the alpha of 0 stays 0; the 24-bit model
    // below gives 1.0 instead.
    EXPECT_EQ(valuesOf<std::uint16_t>(firstRow(new Rgb8ToRgb16f(oneRow(RgbModel(), 1, {255, 0, 255, 0})))),
              std::vector<std::uint16_t>({0x3C00, 0, 0x3C00, 0}));
    EXPECT_EQ(valuesOf<std::uint16_t>(firstRow(new Rgb8ToRgb16f(oneRow(RgbModel(24), 1, {255, 0, 255, 0})))),
              std::vector<std::uint16_t>({0x3C00, 0, 0x3C00, 0x3C00}));
    ImagePixel pixel = ImagePixel::rgba(0, 0, 255, 255);
    Rgb8ToRgb16f(oneRow(RgbModel(), 1, {})).convertColor(pixel);
    EXPECT_EQ(pixel, ImagePixel::rgba16(0, 0, 0x3C00, 0x3C00));
}

TEST(Stages, DeliverTheInputsRowsAndNoMore)
{
    // Row y is filled with the level y * 20, so output turns white between row 6 (120) and row 7
    // (140). Four pixels make 0xF0. The stage takes over the source.
    auto* source =
        new Testing::RowSource(RgbGrayModel(), 4, 10, [](int y, std::uint8_t* row) { std::memset(row, y * 20, 4); });
    GrayToBitonal stage(source);
    DataBuffer row(stage.bytesPerRow());
    for (int y = 0; y < 10; ++y) {
        EXPECT_EQ(stage.rowsRemaining(), 10 - y);
        stage.getNextRow(row);
        EXPECT_EQ(row.dataPtr()[0], y * 20 >= 128 ? 0xF0 : 0x00);
    }
    EXPECT_EQ(stage.rowsRemaining(), 0);
    // 0x33 is a value the stage cannot produce for these rows, so finding it again shows that a
    // read past the end leaves the buffer alone.
    row.dataPtr()[0] = 0x33;
    stage.getNextRow(row);
    EXPECT_EQ(row.dataPtr()[0], 0x33);
    EXPECT_TRUE(stage.isValid());
    EXPECT_EQ(stage.size(), Size(4, 10));
}

TEST(Stages, InputsOfAnotherKindAreConvertedFirst)
{
    const RgbColor entries[] = {{255, 0, 0, 255}, {0, 255, 0, 255}};
    // RgbToGray works on RGB, so for a palette input it puts a ConvertPaletteTo in between, which
    // input() then returns. Indices 1 and 0 are green and red, giving 150 and 77.
    RgbToGray stage(oneRow(RgbPaletteModel(2, entries), 2, {1, 0}));
    EXPECT_NE(dynamic_cast<ConvertPaletteTo*>(stage.input()), nullptr);
    DataBuffer row(stage.bytesPerRow());
    stage.getNextRow(row);
    EXPECT_EQ(Bytes(row.dataPtr(), row.dataPtr() + 2), Bytes({150, 77}));
    // A single colour takes the same way through the inserted stage: index 1 becomes green and
    // then 150.
    ImagePixel pixel = ImagePixel::palette(1);
    stage.convertColor(pixel);
    EXPECT_EQ(pixel, ImagePixel::gray(150));
}

TEST(Stages, RefusedInputsStayWithTheCaller)
{
    // The test keeps ownership and passes the raw pointer. If a refusing constructor deleted it,
    // the unique_ptr would delete it a second time.
    const std::unique_ptr<RowProviderInterface> deep(oneRow(RgbModel16i(), 1, {}));
    const auto refused = Testing::thrownBy<ImageFilterException>([&] { RgbToGray stage(deep.get()); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->getMessage(), AsciiStringBuffer("No valid inputs"));
    EXPECT_EQ(refused->getExceptionType(), ImageFilterException::kNoValidInputs);
    // This stage refuses with the base exception type and a text of its own, so callers cannot
    // rely on ImageFilterException alone.
    const auto thrown = Testing::thrownBy<OVINException>([&] { Rgb16fToRgb8 stage(deep.get()); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->getMessage(), AsciiStringBuffer("RgbModel16f::constructor invalid input"));
    // The source is still usable and its row has not been consumed by either attempt.
    EXPECT_EQ(deep->rowsRemaining(), 1);
}

// Places first in bits 0 to 9, middle in 10 to 19, last in 20 to 29 and alpha in the top two.
// Nothing is masked, so colours must stay within 1023 and alpha within 3; larger values would run
// into the next field.
std::uint32_t word10(std::uint32_t first, std::uint32_t middle, std::uint32_t last, std::uint32_t alpha)
{
    return first | middle << 10 | last << 20 | alpha << 30;
}

TEST(Deep, TenBitRgb)
{
    const RgbModel10 bgra(RgbModelAttributes::kFourChannels, A::kOrderBgra);
    // White, black, first channel full, last channel full, and middle gray: 512 * 255 / 1023 is
    // 127.6, expected as 128.
    const Bytes words = bytesOf<std::uint32_t>(
        {word10(1023, 1023, 1023, 3), 0, word10(1023, 0, 0, 0), word10(0, 0, 1023, 0), word10(512, 512, 512, 2)});
    // Red and blue give 76 and 29 here, one less than the 77 and 30 of the eight-bit stages, so
    // the two sets of expectations are not interchangeable.
    EXPECT_EQ(firstRow(new Rgb10ToGray(oneRow(RgbModel10(), 5, words))), Bytes({255, 0, 76, 29, 128}));
    EXPECT_EQ(firstRow(new Rgb10ToGray(oneRow(bgra, 5, words))), Bytes({255, 0, 29, 76, 128}));
    // Two alpha bits have four values, spread evenly over a byte in steps of 85: 0, 85, 170, 255.
    EXPECT_EQ(firstRow(new Rgb10ToRgb8(oneRow(RgbModel10(), 4,
                                              bytesOf<std::uint32_t>({word10(0, 0, 0, 0), word10(0, 0, 0, 1),
                                                                      word10(0, 0, 0, 2), word10(0, 0, 0, 3)})))),
              Bytes({0, 0, 0, 0, 0, 0, 0, 85, 0, 0, 0, 170, 0, 0, 0, 255}));
    // In BGRA order the low ten bits are blue, so the full value lands in the third output byte.
    // The alpha bits are 0 and stay so.
    EXPECT_EQ(firstRow(new Rgb10ToRgb8(oneRow(bgra, 1, bytesOf<std::uint32_t>({1023})))), Bytes({0, 0, 255, 0}));
    // Without alpha the two top bits are no channel.
    EXPECT_EQ(firstRow(new Rgb10ToRgb8(oneRow(RgbModel10(30), 1, bytesOf<std::uint32_t>({1023})))),
              Bytes({255, 0, 0, 255}));
    EXPECT_EQ(valuesOf<float>(firstRow(new Rgb10ToRgb32f(oneRow(RgbModel10(), 1, words)))),
              std::vector<float>({1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(
        valuesOf<std::uint16_t>(firstRow(new Rgb10ToRgb16f(oneRow(RgbModel10(30), 1, bytesOf<std::uint32_t>({0}))))),
        std::vector<std::uint16_t>({0, 0, 0, 0x3C00}));
}

TEST(Deep, SixteenBitAndPackedRgb)
{
    // White and pure green, both with a fourth value of 0. The default model ignores that value
    // and gives 255; the 64-bit model treats it as alpha and gives 0.
    const Bytes white16 = bytesOf<std::uint16_t>({65535, 65535, 65535, 0, 0, 65535, 0, 0});
    EXPECT_EQ(firstRow(new Rgb16iToGray(oneRow(RgbModel16i(), 2, white16))), Bytes({255, 149}));
    EXPECT_EQ(firstRow(new Rgb16iToRgb8(oneRow(RgbModel16i(), 2, white16))),
              Bytes({255, 255, 255, 255, 0, 255, 0, 255}));
    EXPECT_EQ(firstRow(new Rgb16iToRgb8(oneRow(RgbModel16i(64), 2, white16))), Bytes({255, 255, 255, 0, 0, 255, 0, 0}));

    const RgbModel5b fives;
    const RgbModel5b sixes(RgbModelAttributes::kThreeChannels, A::kOrderRgba, A::kFields565);
    const RgbModel5b sixesBgra(RgbModelAttributes::kThreeChannels, A::kOrderBgra, A::kFields565);
    EXPECT_EQ(firstRow(new Rgb5bToGray(oneRow(fives, 1, bytesOf<std::uint16_t>({0x7FFF})))), Bytes({255}));
    EXPECT_EQ(firstRow(new Rgb5bToRgb8(oneRow(sixes, 1, bytesOf<std::uint16_t>({0xFFFF})))),
              Bytes({255, 255, 255, 255}));
    // The top five bits are red in BGRA order; in RGBA order the lowest bits are.
    EXPECT_EQ(firstRow(new Rgb5bToRgb8(oneRow(sixesBgra, 1, bytesOf<std::uint16_t>({0xF800})))),
              Bytes({255, 0, 0, 255}));
    // Sets the value 16 in each of the two lower five-bit fields. 16 * 255 / 31 is 131.6, and the
    // expected bytes are 131.
    EXPECT_EQ(firstRow(new Rgb5bToRgb8(oneRow(fives, 1, bytesOf<std::uint16_t>({0x0010 | 0x0200})))),
              Bytes({131, 131, 0, 255}));
    // A field layout that names no known split leaves the colour channels at 0, while the pixel
    // stays opaque.
    const RgbModel5b unknown(RgbModelAttributes::kThreeChannels, A::kOrderRgba, A::BitFields(9));
    EXPECT_EQ(firstRow(new Rgb5bToRgb8(oneRow(unknown, 1, bytesOf<std::uint16_t>({0xFFFF})))), Bytes({0, 0, 0, 255}));
    EXPECT_EQ(valuesOf<float>(firstRow(new Rgb5bToRgb32f(oneRow(sixes, 1, bytesOf<std::uint16_t>({0x07E0}))))),
              std::vector<float>({0.0f, 1.0f, 0.0f, 1.0f}));
}

TEST(Deep, FloatAndHalfRgb)
{
    // Walks all 256 levels: v / 255 must come back as v both from a float and from a half, which
    // would fail if the conversion to gray lost a level by cutting off fractions.
    for (int v = 0; v < 256; ++v) {
        const float c = float(v) / 255.0f;
        const std::uint16_t h = Testing::valuesOf<std::uint16_t>(
            firstRow(new Rgb32fToRgb16f(oneRow(RgbModel32f(), 1, bytesOf<float>({c, 0, 0, 0})))))[0];
        EXPECT_EQ(firstRow(new Rgb32fToGray(oneRow(RgbModel32f(), 1, bytesOf<float>({c, c, c, 0})))),
                  Bytes({std::uint8_t(v)}));
        EXPECT_EQ(firstRow(new Rgb16fToGray(oneRow(RgbModel16f(), 1, bytesOf<std::uint16_t>({h, h, h, 0})))),
                  Bytes({std::uint8_t(v)}));
    }
    // Values beyond 0 to 1 are held to it, and NaN is 0.
    EXPECT_EQ(firstRow(new Rgb32fToRgb8(oneRow(RgbModel32f(), 1, bytesOf<float>({-1.0f, 2.0f, NAN, 0.5f})))),
              Bytes({0, 255, 0, 128}));
    // With 96 bits the fourth float is not alpha: 0.5 is ignored and 255 written, where the
    // 128-bit case above gives 128.
    EXPECT_EQ(firstRow(new Rgb32fToRgb8(oneRow(RgbModel32f(96), 1, bytesOf<float>({0, 0, 0, 0.5f})))),
              Bytes({0, 0, 0, 255}));
    EXPECT_EQ(valuesOf<float>(
                  firstRow(new Rgb16fToRgb32f(oneRow(RgbModel16f(48), 1, bytesOf<std::uint16_t>({0x3800, 0, 0, 0}))))),
              std::vector<float>({0.5f, 0.0f, 0.0f, 1.0f}));
    // The output model follows the input: three channels of halves give 24 used bits, four give
    // 32.
    EXPECT_EQ(outputBits(new Rgb16fToRgb8(oneRow(RgbModel16f(48), 1, {}))), 24);
    EXPECT_EQ(outputBits(new Rgb16fToRgb8(oneRow(RgbModel16f(), 1, {}))), 32);

    Rgb32fToRgb16f stage(oneRow(RgbModel32f(), 1, {}));
    // A pixel of another kind than the stage's input passes through unchanged; the float pixel
    // below is converted.
    ImagePixel pixel = ImagePixel::rgba(1, 2, 3, 4);
    stage.convertColor(pixel);
    EXPECT_EQ(pixel, ImagePixel::rgba(1, 2, 3, 4));
    pixel = ImagePixel::rgba32f(1.0f, 0.5f, 0.0f, 1.0f);
    stage.convertColor(pixel);
    EXPECT_EQ(pixel, ImagePixel::rgba16(0x3C00, 0x3800, 0, 0x3C00));
}

TEST(Deep, WritersFromGrayAndBitonal)
{
    // Gray 128 becomes 514 in ten bits, as 128 * 1023 / 255 is 513.5. Black is 0xC0000000 rather
    // than 0 because its two alpha bits are set.
    EXPECT_EQ(
        valuesOf<std::uint32_t>(firstRow(new ConvertToRgb10(oneRow(RgbGrayModel(), 3, {255, 0, 128}), A::kModelGray))),
        std::vector<std::uint32_t>({0xFFFFFFFF, 0xC0000000, word10(514, 514, 514, 3)}));
    // A byte is widened by 257, so 1 gives 257 and 255 would give the full 65535.
    EXPECT_EQ(valuesOf<std::uint16_t>(firstRow(new ConvertToRgb16i(oneRow(RgbGrayModel(), 1, {1}), A::kModelGray))),
              std::vector<std::uint16_t>({257, 257, 257, 65535}));
    EXPECT_EQ(valuesOf<std::uint16_t>(firstRow(new ConvertToRgb16f(oneRow(RgbGrayModel(), 1, {255}), A::kModelGray))),
              std::vector<std::uint16_t>({0x3C00, 0x3C00, 0x3C00, 0x3C00}));
    EXPECT_EQ(valuesOf<float>(firstRow(new ConvertToRgb32f(oneRow(RgbGrayModel(), 1, {51}), A::kModelGray))),
              std::vector<float>({0.2f, 0.2f, 0.2f, 1.0f}));

    BitonalModel bitonal;
    EXPECT_EQ(valuesOf<std::uint16_t>(firstRow(new ConvertToRgb16i(oneRow(bitonal, 2, {0x80}), A::kModelBitonal))),
              std::vector<std::uint16_t>({65535, 65535, 65535, 65535, 0, 0, 0, 65535}));
    // Three fields of five bits leave the top bit over. It is set for both colours, hence 0x8000
    // for black and not 0.
    EXPECT_EQ(
        valuesOf<std::uint16_t>(firstRow(new ConvertToRgb5b(oneRow(bitonal, 10, {0xA0, 0x40}), A::kModelBitonal))),
        std::vector<std::uint16_t>({0xFFFF, 0x8000, 0xFFFF, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0xFFFF}));
    // With black transparent its alpha bits are clear too, and the word becomes 0.
    bitonal.setAlpha(0, 0);
    EXPECT_EQ(valuesOf<std::uint32_t>(firstRow(new ConvertToRgb10(oneRow(bitonal, 2, {0x80}), A::kModelBitonal))),
              std::vector<std::uint32_t>({0xFFFFFFFF, 0}));

    ConvertToRgb10 stage(oneRow(bitonal, 1, {}), A::kModelBitonal);
    ImagePixel pixel = ImagePixel::bitonal(true);
    stage.convertColor(pixel);
    EXPECT_EQ(pixel, ImagePixel::plain(A::kPixel32, 0xFFFFFFFF));
    // The second call meets a pixel that is already converted and leaves it, so a repeated call
    // does no harm.
    stage.convertColor(pixel);
    EXPECT_EQ(pixel, ImagePixel::plain(A::kPixel32, 0xFFFFFFFF));
}

TEST(Deep, GrayModels)
{
    // 256 tells division by 257 from taking the high byte: it is expected as 0, while the high
    // byte would be 1.
    EXPECT_EQ(firstRow(new ConvertGray16iTo(oneRow(RgbGrayModel16i(), 3, bytesOf<std::uint16_t>({65535, 257, 256})),
                                            A::kModelGray)),
              Bytes({255, 1, 0}));
    EXPECT_EQ(valuesOf<std::uint16_t>(firstRow(new ConvertGray16iTo(
                  oneRow(RgbGrayModel16i(), 3, bytesOf<std::uint16_t>({1, 2, 3})), A::kModelRgb16i))),
              std::vector<std::uint16_t>({1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255}));
    EXPECT_EQ(firstRow(new ConvertGray16fTo(oneRow(RgbGrayModel16f(), 2, bytesOf<std::uint16_t>({0x3C00, 0x3800})),
                                            A::kModelGray)),
              Bytes({255, 128}));
    EXPECT_EQ(valuesOf<float>(firstRow(
                  new ConvertGray32fTo(oneRow(RgbGrayModel32f(), 1, bytesOf<float>({0.25f})), A::kModelRgb32f))),
              std::vector<float>({0.25f, 0.25f, 0.25f, 1.0f}));

    const Bytes red = bytesOf<std::uint16_t>({65535, 0, 0, 0, 65535, 65535, 65535, 0});
    // Red weighs 0.299, and 0.299 * 65535 rounds to 19595. In BGRA order the same value is blue
    // with 0.114, giving 7471.
    EXPECT_EQ(valuesOf<std::uint16_t>(firstRow(new ConvertToGray16i(oneRow(RgbModel16i(), 2, red), A::kModelRgb16i))),
              std::vector<std::uint16_t>({19595, 65535}));
    const RgbModel16i bgra(RgbModelAttributes::kFourChannels, A::kOrderBgra);
    EXPECT_EQ(valuesOf<std::uint16_t>(firstRow(new ConvertToGray16i(oneRow(bgra, 2, red), A::kModelRgb16i))),
              std::vector<std::uint16_t>({7471, 65535}));
    EXPECT_EQ(valuesOf<float>(firstRow(
                  new ConvertToGray32f(oneRow(RgbModel32f(), 1, bytesOf<float>({1, 1, 1, 0})), A::kModelRgb32f))),
              std::vector<float>({1.0f}));

    ConvertGray32fTo stage(oneRow(RgbGrayModel32f(), 1, {}), A::kModelGray);
    ImagePixel pixel = ImagePixel::gray32f(1.0f);
    stage.convertColor(pixel);
    EXPECT_EQ(pixel, ImagePixel::gray(255));
    // This stage reads 32-bit floats, so a half-float gray pixel stays as it is.
    pixel = ImagePixel::gray16f(0x3C00);
    stage.convertColor(pixel);
    EXPECT_EQ(pixel, ImagePixel::gray16f(0x3C00));
}

TEST(KeyColor, RgbSources)
{
    // Without an alpha channel the mapper is inactive: even a pixel with the bytes of the key
    // colour passes unchanged.
    KeyColorMapper inactive(oneRow(RgbModel(24), 1, {0, 1, 0, 0}));
    EXPECT_FALSE(KeyColorMapper::hasAlpha(inactive.dataModel()));
    EXPECT_EQ(inactive.getKeyColor(), ImagePixel::rgba(0, 1, 0, 0));
    EXPECT_EQ(Testing::readAll(inactive).at(0), Bytes({0, 1, 0, 0}));

    // Covers four cases in order. A transparent pixel becomes the key (0, 1, 0, 0). Two visible
    // pixels with the key's colour, of alpha 255 and 7, become black so they are not taken for
    // transparent. A half-transparent pixel becomes fully opaque.
    const Bytes row = {10, 20, 30, 0, 0, 1, 0, 255, 0, 1, 0, 7, 5, 5, 5, 128};
    EXPECT_TRUE(KeyColorMapper::hasAlpha(std::make_unique<RgbModel>().get()));
    EXPECT_EQ(firstRow(new KeyColorMapper(oneRow(RgbModel(), 4, row))),
              Bytes({0, 1, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255, 5, 5, 5, 255}));
    KeyColorMapper mapper(oneRow(RgbModel(), 1, {}));
    // Single colours differ from rows in one case: alpha 128 is kept here, while a row turns it
    // into 255.
    for (const auto& [in, out] : {std::pair{ImagePixel::rgba(9, 9, 9, 128), ImagePixel::rgba(9, 9, 9, 128)},
                                  {ImagePixel::rgba(9, 9, 9, 0), ImagePixel::rgba(0, 1, 0, 0)},
                                  {ImagePixel::rgba(0, 1, 0, 255), ImagePixel::rgba(0, 0, 0, 255)}}) {
        ImagePixel pixel = in;
        mapper.convertColor(pixel);
        EXPECT_EQ(pixel, out);
    }
}

TEST(KeyColor, GrayPaletteAndBitonalSources)
{
    RgbGrayModel gray;
    EXPECT_FALSE(KeyColorMapper::hasAlpha(&gray));
    EXPECT_EQ(KeyColorMapper(oneRow(gray, 1, {})).getKeyColor(), ImagePixel::gray(0));
    // Two levels are transparent, but a key is one value. Level 7 is chosen, and pixels of level
    // 200 are rewritten to 7; the opaque 8 stays.
    gray.setTransparent(7);
    gray.setTransparent(200);
    EXPECT_TRUE(KeyColorMapper::hasAlpha(&gray));
    KeyColorMapper mapper(oneRow(gray, 4, {200, 7, 8, 200}));
    EXPECT_EQ(mapper.getKeyColor(), ImagePixel::gray(7));
    EXPECT_EQ(Testing::readAll(mapper).at(0), Bytes({7, 7, 8, 7}));

    const RgbPaletteModel palette(4);
    palette.setTransparent(2);
    palette.setAlpha(9, 0); // beyond the palette: not transparent
    EXPECT_TRUE(KeyColorMapper::hasAlpha(&palette));
    // Index 2 is the key already, and index 9 is kept although its alpha was set to 0.
    KeyColorMapper paletteMapper(oneRow(palette, 3, {2, 9, 1}));
    EXPECT_EQ(paletteMapper.getKeyColor(), ImagePixel::palette(2));
    EXPECT_EQ(Testing::readAll(paletteMapper).at(0), Bytes({2, 9, 1}));

    // Bitonal images do not take part in key colours: a transparent black does not count as alpha,
    // and the packed bits go through unchanged.
    BitonalModel bitonal;
    bitonal.setAlpha(0, 0);
    EXPECT_FALSE(KeyColorMapper::hasAlpha(&bitonal));
    EXPECT_EQ(firstRow(new KeyColorMapper(oneRow(bitonal, 8, {0x5A}))), Bytes({0x5A}));
}

} // namespace
