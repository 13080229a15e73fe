/*
 * Checks four filters on small rows whose results can be worked out by hand: Threshold packs gray
 * into bits, BitonalToRgb turns bits into two colours, PromoteDataModel moves rows to a richer
 * colour model, and RgbaTransparency rewrites alpha from a list of key colours. Threshold is also
 * run on a SpanSource, whose covers() predicts which pixels may be set. Inputs that cannot be
 * converted end in one of two ways: Threshold is left without an input and throws when used, while
 * BitonalToRgb throws from its constructor. In both cases the test keeps the source in a
 * unique_ptr, so that it is freed whatever the filter does.
 */
#include <ovin/color/BitonalModel.h>
#include <ovin/color/HighDepthModels.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbPaletteModel.h>
#include <ovin/filters/point/PromoteDataModel.h>
#include <ovin/filters/point/Threshold.h>
#include <ovin/rows/ImageFilterException.h>

#include "Spans.h"
#include "support/Thrown.h"

#include <gtest/gtest.h>

#include <memory>

using namespace OvinFilters;
using InternalFilters::BitonalToRgb;
using Ovin::DataModelAttributes;
using Ovin::RgbColor;
using Testing::Bytes;

namespace {

// The factor 37 is odd, so a row 256 pixels wide holds each level once, in scattered order: pixel
// 7 is 259, cut to 3. The contents depend on x and y alone, so two sources built alike give equal
// rows. The lambda takes width by value because it runs after this function has returned.
Testing::RowSource* grayRows(const Ovin::RgbGrayModel& model, int width, int height)
{
    return new Testing::RowSource(model, width, height, [width](int y, std::uint8_t* row) {
        for (int x = 0; x < width; ++x)
            row[x] = std::uint8_t(x * 37 + y * 101);
    });
}

// Pixel 0 is the highest bit of byte 0. Pixel 9 is in byte 1, shifted down by 6.
bool bitAt(const Bytes& row, int x)
{
    return (row[std::size_t(x >> 3)] >> (7 - (x & 7))) & 1;
}

} // namespace

// The comparison is strict, which the end levels show: with level 255 no bit is set, and with
// level 0 just the pixel of value 0 stays clear.
TEST(Threshold, BitsEqualTheComparisonOverAllLevels)
{
    Ovin::RgbGrayModel model;
    for (int level : {0, 1, 100, 200, 254, 255}) {
        Threshold threshold(grayRows(model, 256, 1), std::uint8_t(level));
        ASSERT_TRUE(threshold.isValid());
        // A second, equal source gives the input for comparison, as the first one's rows are used
        // up by the filter.
        const Bytes in = Testing::firstRow(grayRows(model, 256, 1));
        const Bytes out = Testing::readAll(threshold).at(0);
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(bitAt(out, x), in[std::size_t(x)] > level) << level << " at " << x;
        EXPECT_EQ(static_cast<const Ovin::RgbGrayModel*>(threshold.dataModel())->alpha(0), 255);
    }
}

TEST(Threshold, TransparentLevelsGiveZeroAndATransparentIndex)
{
    Ovin::RgbGrayModel model;
    model.setAlpha(200, 0);
    // 200 lies above the threshold but is transparent, so it gives 0; 201 gives 1, 99 gives 0 and
    // 150 gives 1. The bits 0101 fill the high half of the byte: 0x50.
    Threshold threshold(Testing::oneRow(model, 4, Bytes{200, 201, 99, 150}), 100);
    EXPECT_EQ(threshold.dataModel()->dataModelType(), DataModelAttributes::kModelBitonal);
    EXPECT_EQ(static_cast<const Ovin::RgbGrayModel*>(threshold.dataModel())->alpha(0), 0);
    EXPECT_EQ(Testing::readAll(threshold).at(0), Bytes{0x50});

    // A single pixel is compared by level alone: 200 is above 100, so the bit is set although the
    // model calls 200 transparent.
    Ovin::ImagePixel pixel = Ovin::ImagePixel::gray(200);
    threshold.convertColor(pixel);
    EXPECT_EQ(pixel, Ovin::ImagePixel::bitonal(true));
}

TEST(Threshold, WorksInsideSpansOnly)
{
    Ovin::RgbGrayModel model;
    // The source is white throughout, so each set bit comes from a span. Cut to 20 pixels, the
    // delivered spans leave 0-1, 6-8 and 18-19, which makes the bytes C3, 80, 30. The span at 9 is
    // answered with false and must set nothing. The raw pointer is kept so that covers() can be
    // asked below.
    auto* source = new Testing::SpanSource(
        new Testing::RowSource(model, 20, 3, [](int, std::uint8_t* row) { std::memset(row, 255, 20); }),
        {{-5, 7}, {6, 3}, {9, 2, false}, {18, 40}});
    Threshold threshold(source, 10);
    Ovin::DataBuffer row(threshold.bytesPerRow());
    for (int y = 0; y < 3; ++y) {
        threshold.getNextRow(row);
        const Bytes bits(row.dataPtr(), row.dataPtr() + 3);
        // Twenty pixels take three bytes; bits 20 to 23 are padding and must be zero.
        for (int x = 0; x < 24; ++x)
            ASSERT_EQ(bitAt(bits, x), x < 20 && source->covers(x)) << x;
        // The filter's own walk over the spans must not show: the caller starts at the first span
        // again, and gets its start as given, -5, not cut to the row.
        int start = 0, count = 0;
        ASSERT_TRUE(threshold.getNextSpan(start, count));
        EXPECT_EQ(start, -5);
    }

    // No span information and no spans: the whole row.
    Threshold whole(
        new Testing::SpanSource(
            new Testing::RowSource(model, 9, 1, [](int, std::uint8_t* row) { std::memset(row, 255, 9); }), {}, false),
        0);
    // The ninth pixel takes the top bit of a second byte, and the seven bits after it stay zero.
    EXPECT_EQ(Testing::readAll(whole).at(0), (Bytes{0xFF, 0x80}));
}

TEST(Threshold, ConvertsWhatItCanAndRefusesTheRest)
{
    // One white and one black pixel, reduced to gray before the comparison with 128, give the bits
    // 10.
    const Bytes rgb{255, 255, 255, 255, 0, 0, 0, 255};
    EXPECT_EQ(Testing::firstRow(new Threshold(Testing::oneRow(Ovin::RgbModel(), 2, rgb), 128)), Bytes{0x80});

    // Plain data has no colour model and so no way to gray.
    const Ovin::DataModel plain(DataModelAttributes::kDataUnsigned, DataModelAttributes::kBits8, 8);
    std::unique_ptr<Ovin::RowProviderInterface> data(Testing::oneRow(plain, 2, Bytes(8)));
    Threshold refused(data.get(), 1);
    EXPECT_EQ(refused.numInputs(), 0);
    EXPECT_FALSE(refused.isValid());
    EXPECT_TRUE(Testing::thrownBy<Ovin::ImageFilterException>([&] { (void)refused.size(); }));
}

TEST(BitonalToRgb, ExpandsWholeBytesAndTheRest)
{
    // Eleven of the bytes involved differ between the two colours or channels, so a swapped
    // channel or a swapped colour shows.
    const RgbColor clear(1, 2, 3, 0), set(200, 201, 202, 255);
    // 0xA5 is one whole byte, 10100101, and ten pixels leave two bits of 0xC0 for the remainder.
    // Pixels 0, 2, 5, 7, 8 and 9 are set.
    const Bytes bits{0xA5, 0xC0};
    const Bytes out = Testing::firstRow(new BitonalToRgb(Testing::oneRow(Ovin::BitonalModel(), 10, bits), clear, set));
    for (int x = 0; x < 10; ++x) {
        const RgbColor expected = bitAt(bits, x) ? set : clear;
        EXPECT_EQ(RgbColor(out[4 * x], out[4 * x + 1], out[4 * x + 2], out[4 * x + 3]), expected) << x;
    }

    // Gray input is accepted by way of bits, split between 127 and 128. Bytes 0 and 4 of the
    // output are the reds of the first two pixels: 1 from clear, 200 from set.
    BitonalToRgb fromGray(Testing::oneRow(Ovin::RgbGrayModel(), 3, Bytes{127, 128, 255}), clear, set);
    const Bytes grays = Testing::readAll(fromGray).at(0);
    EXPECT_EQ(grays[0], 1);
    EXPECT_EQ(grays[4], 200);
    EXPECT_EQ(fromGray.rowsRemaining(), 0);
    Ovin::ImagePixel pixel = Ovin::ImagePixel::bitonal(true);
    fromGray.convertColor(pixel);
    EXPECT_EQ(pixel, Ovin::ImagePixel(set));

    const RgbColor entries[] = {{0, 0, 0, 255}, {9, 9, 9, 255}};
    // Two entries do not make a palette bitonal: it is refused like a larger one would be by type,
    // with kNoValidInputs.
    std::unique_ptr<Ovin::RowProviderInterface> palette(
        Testing::oneRow(Ovin::RgbPaletteModel(2, entries), 2, Bytes{0, 1}));
    auto thrown = Testing::thrownBy<Ovin::ImageFilterException>([&] { BitonalToRgb(palette.get(), clear, set); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->getExceptionType(), Ovin::ImageFilterException::kNoValidInputs);
}

TEST(PromoteDataModel, PromotesForwardAndPassesTheRest)
{
    const RgbColor entries[] = {{10, 20, 30, 255}, {40, 50, 60, 255}};
    const Ovin::RgbPaletteModel palette(2, entries);
    const Ovin::RgbGrayModel gray;
    const Ovin::BitonalModel bitonal;
    const Ovin::RgbModel rgb;
    struct Case {
        const Ovin::DataModel* from;
        const Ovin::DataModel* to;
        bool promotes;
    };
    // The order is bitonal, gray, palette, RGB. A target further along is a promotion; the same
    // model or an earlier one leaves the rows alone.
    const Case cases[] = {{&bitonal, &gray, true},  {&bitonal, &palette, true}, {&bitonal, &rgb, true},
                          {&gray, &palette, true},  {&gray, &rgb, true},        {&palette, &rgb, true},
                          {&rgb, &gray, false},     {&gray, &gray, false},      {&gray, &bitonal, false},
                          {&palette, &gray, false}, {&palette, &bitonal, false}};
    for (const Case& c : cases) {
        // Eight bytes are enough for two pixels of the widest model, RGB at four bytes each.
        const Bytes row(8, 1);
        PromoteDataModel promote(Testing::oneRow(*c.from, 2, row), c.to);
        ASSERT_TRUE(promote.isValid());
        EXPECT_EQ(promote.rowsRemaining(), 1);
        const auto type = promote.dataModel()->dataModelType();
        EXPECT_EQ(type, c.promotes ? c.to->dataModelType() : c.from->dataModelType());
        const Bytes out = Testing::readAll(promote).at(0);
        // Rows that pass through keep their bytes, and these were all 1. Promoted rows are checked
        // by model type here and by content below.
        if (!c.promotes) {
            EXPECT_EQ(out, Bytes(out.size(), 1));
        }
    }
    // The indices are in reverse order, so the colours come out swapped and an ignored index would
    // show.
    const Bytes indices{1, 0};
    const Bytes colours = Testing::firstRow(new PromoteDataModel(Testing::oneRow(palette, 2, indices), &rgb));
    EXPECT_EQ(colours, (Bytes{40, 50, 60, 255, 10, 20, 30, 255}));
}

TEST(RgbaTransparency, KeysClearAlphaAndEverythingElseIsOpaque)
{
    RgbColor keys[] = {{0, 0, 255, 255}, {255, 255, 255, 77}, {0, 0, 0, 1}};
    // Keys match on red, green and blue; their alphas 255, 77 and 1 play no part. Pixels 0, 2 and
    // 3 match a key and become clear. Pixel 1 misses the first key by one step of blue and pixel 4
    // matches none, so both turn opaque although they came in with alpha 0.
    const Bytes row{0, 0, 255, 200, 0, 0, 254, 0, 255, 255, 255, 255, 0, 0, 0, 9, 5, 6, 7, 0};
    RgbaTransparency transparency(Testing::oneRow(Ovin::RgbModel(), 5, row), 3, keys);
    EXPECT_EQ(transparency.rowsRemaining(), 1);
    const Bytes out = Testing::readAll(transparency).at(0);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(out[4 * x + 3], x == 0 || x == 2 || x == 3 ? 0 : 255) << x;
    EXPECT_EQ(transparency.rowsRemaining(), 0);

    // With a count of 0 the keys are not consulted: this blue would match the first one, yet it
    // becomes opaque.
    const Bytes opaque =
        Testing::firstRow(new RgbaTransparency(Testing::oneRow(Ovin::RgbModel(), 1, {0, 0, 255, 0}), 0, keys));
    EXPECT_EQ(opaque[3], 255);
    // Gray rows are converted to RGBA first.
    const Bytes grays =
        Testing::firstRow(new RgbaTransparency(Testing::oneRow(Ovin::RgbGrayModel(), 2, {255, 3}), 3, keys));
    // Gray 255 becomes white, which is the second key, and so clear; gray 3 matches no key.
    EXPECT_EQ(grays, (Bytes{255, 255, 255, 0, 3, 3, 3, 255}));
}
