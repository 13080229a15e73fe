/*
 * Places several providers on a 20 by 20 canvas with MergeFilter and compares the result with a
 * slow painter that works pixel by pixel. provider() builds inputs from valueOf(), and covers()
 * tells which of their columns are delivered, so the expected canvas follows from the same
 * descriptions. Later inputs paint over earlier ones. An accepted input belongs to the merge; a
 * refused one stays with the caller, which frees it.
 */
#include <ovin/color/BitonalModel.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/filters/compose/Gradient.h>
#include <ovin/filters/compose/MergeFilter.h>

#include "../point/Spans.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <random>

using InternalFilters::MergeFilter;
using Testing::Bytes;

namespace {

constexpr int kCanvas = 20;

struct Placed {
    Ovin::Offset offset;
    Ovin::Size size;
    int seed;
    bool keyed;
    std::vector<Testing::Span> spans; // empty: no span information
};

/// Pixel value of provider `seed` at its own (x, y); value 0 is the key colour of keyed providers.
std::uint8_t valueOf(int seed, int x, int y)
{
    // One pixel in five along a row is 0, at the same places for each seed because seed * 50 is a
    // multiple of 5. The others run from 1 to 250, so they match neither the key 0 nor the
    // background 0xFE. For seed 1, (1, 1) gives 60 % 5 = 0 and so 0, while (1, 0) gives 1 + 41 =
    // 42.
    return std::uint8_t((x * 7 + y * 3 + seed * 50) % 5 == 0 ? 0 : 1 + (x + y * 11 + seed * 40) % 250);
}

Ovin::RowProviderInterface* provider(const Placed& p, const Ovin::DataModel& model, int bytes, int* pulled)
{
    // p is captured by value, since callers pass temporaries. Its offset is not used here; the
    // position goes to appendInput().
    auto* rows =
        new Testing::RowSource(model, p.size.width, p.size.height, [p, bytes, pulled](int y, std::uint8_t* row) {
            if (pulled != nullptr)
                ++*pulled;
            // Giving the bytes of a pixel one value lets gray and RGB share a single expected
            // number.
            for (int x = 0; x < p.size.width; ++x)
                for (int b = 0; b < bytes; ++b)
                    row[x * bytes + b] = valueOf(p.seed, x, y);
        });
    if (p.spans.empty())
        return rows;
    return new Testing::SpanSource(rows, p.spans);
}

bool covers(const Placed& p, int x)
{
    if (x < 0 || x >= p.size.width)
        return false;
    if (p.spans.empty())
        return true;
    // Spans may overlap, come in any order and reach past either edge of the row; one delivered
    // span over x is enough.
    for (const Testing::Span& s : p.spans)
        if (s.delivered && x >= s.start && x < s.start + s.count)
            return true;
    return false;
}

} // namespace

TEST(MergeFilter, PaintsLikeAPerPixelPainter)
{
    std::mt19937 random(17);
    std::uniform_int_distribution<int> offset(-12, 22), extent(1, 14), coin(0, 1), spanStart(-4, 12);
    const Ovin::RgbGrayModel gray;
    const Ovin::RgbModel rgb;
    for (int trial = 0; trial < 60; ++trial) {
        const bool wide = trial % 2 == 1;
        const Ovin::DataModel& model = wide ? static_cast<const Ovin::DataModel&>(rgb) : gray;
        const int bytes = wide ? 4 : 1;
        const Ovin::ImagePixel background =
            wide ? Ovin::ImagePixel::plain(Ovin::DataModelAttributes::kPixel32, 0xFEFEFEFE)
                 : Ovin::ImagePixel::gray(0xFE);
        const Ovin::ImagePixel key =
            wide ? Ovin::ImagePixel::plain(Ovin::DataModelAttributes::kPixel32, 0) : Ovin::ImagePixel::gray(0);
        MergeFilter merge({kCanvas, kCanvas}, model, background);
        std::vector<Placed> taken;
        for (int i = 0; i < 4; ++i) {
            // A braced list is evaluated from left to right, so the order of the fields fixes the
            // order of the random draws.
            Placed p{{offset(random), offset(random)}, {extent(random), extent(random)}, i, coin(random) == 1, {}};
            if (coin(random) == 1)
                p.spans = {{spanStart(random), extent(random)},
                           {spanStart(random), 3, coin(random) == 1},
                           {spanStart(random), 40}};
            Ovin::RowProviderInterface* input = provider(p, model, bytes, nullptr);
            // An input that ends exactly at the canvas edge, such as offset -10 with height 10, is
            // still accepted although it shows nothing. On the far side, an offset equal to
            // kCanvas is already refused.
            const bool outside = p.offset.x >= kCanvas || p.offset.y >= kCanvas || p.offset.x + p.size.width < 0 ||
                                 p.offset.y + p.size.height < 0;
            const bool accepted =
                p.keyed ? merge.appendInput(input, p.offset, key) : merge.appendInput(input, p.offset);
            EXPECT_EQ(accepted, !outside);
            if (accepted)
                taken.push_back(p);
            else
                delete input;
        }
        EXPECT_EQ(merge.isValid(), !taken.empty());
        EXPECT_FALSE(merge.hasSpanInfo());
        const std::vector<Bytes> rows = Testing::readAll(merge);
        ASSERT_EQ(rows.size(), std::size_t(kCanvas));
        for (int y = 0; y < kCanvas; ++y)
            for (int x = 0; x < kCanvas; ++x) {
                int expected = 0xFE;
                for (const Placed& p : taken) {
                    const int px = x - p.offset.x, py = y - p.offset.y;
                    if (py < 0 || py >= p.size.height || !covers(p, px))
                        continue;
                    const int v = valueOf(p.seed, px, py);
                    // A key pixel leaves whatever earlier inputs painted there, which need not be
                    // the background.
                    if (!(p.keyed && v == 0))
                        expected = v;
                }
                for (int b = 0; b < bytes; ++b)
                    ASSERT_EQ(rows[std::size_t(y)][std::size_t(x * bytes + b)], expected)
                        << "trial " << trial << " at " << x << "," << y;
            }
    }
}

TEST(MergeFilter, ReadsRowsAboveTheCanvasAtOnceAndNoneBelow)
{
    const Ovin::RgbGrayModel gray;
    int above = 0, below = 0;
    MergeFilter merge({kCanvas, kCanvas}, gray, Ovin::ImagePixel::gray(0));
    EXPECT_TRUE(merge.appendInput(provider({{0, -10}, {10, 10}, 1, false, {}}, gray, 1, &above), {0, -10}));
    // No output row has been requested yet, so the ten rows above the canvas were read inside
    // appendInput().
    EXPECT_EQ(above, 10);
    EXPECT_TRUE(merge.appendInput(provider({{-5, 15}, {10, 10}, 2, false, {}}, gray, 1, &below), {-5, 15}));
    Testing::readAll(merge);
    // The canvas ends at row 20, so of the input's rows 15 to 24 the first five are needed.
    EXPECT_EQ(below, 5);
}

TEST(MergeFilter, RefusesOtherDepthsAndFarOffsets)
{
    MergeFilter merge({kCanvas, kCanvas}, Ovin::RgbGrayModel(), Ovin::ImagePixel::gray(0));
    std::unique_ptr<Ovin::RowProviderInterface> rgb(
        provider({{0, 0}, {4, 4}, 1, false, {}}, Ovin::RgbModel(), 4, nullptr));
    EXPECT_FALSE(merge.appendInput(rgb.get(), {0, 0}));
    EXPECT_FALSE(merge.isValid());
    // Adding the size to INT_MAX would overflow an int, so the refusal can't rest on such a sum.
    // The unique_ptr keeps the refused input.
    for (Ovin::Offset far : {Ovin::Offset(INT_MIN, 0), Ovin::Offset(0, INT_MIN), Ovin::Offset(INT_MAX, 0)}) {
        std::unique_ptr<Ovin::RowProviderInterface> input(
            provider({far, {4, 4}, 1, false, {}}, Ovin::RgbGrayModel(), 1, nullptr));
        EXPECT_FALSE(merge.appendInput(input.get(), far));
    }
    // Even with no input accepted, and isValid() false, the merge still delivers rows of plain
    // background.
    const std::vector<Bytes> rows = Testing::readAll(merge);
    EXPECT_EQ(rows.at(0), Bytes(kCanvas, 0));
}

TEST(MergeFilter, OneCanvasSizedProviderGivesWholeRows)
{
    const Ovin::RgbGrayModel gray;
    MergeFilter merge({kCanvas, 2}, gray, Ovin::ImagePixel::gray(9));
    // The input delivers just two columns and runs three past the right edge. The merge must still
    // report one span over the full width, because the background fills the rest.
    ASSERT_TRUE(merge.appendInput(provider({{3, 0}, {kCanvas, 2}, 1, false, {{0, 2}}}, gray, 1, nullptr), {3, 0}));
    Ovin::DataBuffer row(merge.bytesPerRow());
    merge.getNextRow(row);
    EXPECT_FALSE(merge.hasSpanInfo());
    EXPECT_EQ(merge.numSpans(), 1);
    int start = -1, count = -1;
    EXPECT_TRUE(merge.getNextSpan(start, count));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(count, kCanvas);
}

TEST(MergeFilter, ProvidersWithoutSpanInformationPaintWholeRows)
{
    // A gradient reports no spans at all (zero of them); its rows count as whole.
    const Ovin::RgbGrayModel gray;
    const Ovin::RgbColor stops[] = {Ovin::RgbColor(0, 0, 0), Ovin::RgbColor(255, 255, 255)};
    MergeFilter merge({kCanvas, 3}, gray, Ovin::ImagePixel::gray(9));
    ASSERT_TRUE(merge.appendInput(
        new OvinFilters::LinearGradient({10, 3}, &gray, {0, 0}, {9, 0}, OvinFilters::Gradient::kRgb, 2, stops),
        {5, 0}));
    const Bytes row = Testing::readAll(merge).at(1);
    EXPECT_EQ(row[4], 9);
    // At offset 5 the ten gradient pixels take columns 5 to 14, from the first stop to the last,
    // and the columns on either side keep the background 9.
    EXPECT_EQ(row[5], 0);
    EXPECT_EQ(row[14], 255);
    EXPECT_EQ(row[15], 9);
}
