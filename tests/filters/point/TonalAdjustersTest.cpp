/*
 * Checks the three adjusters that map a level through a table of 256 entries: GammaAdjuster by a
 * curve, LinearAdjuster by lines between points and UserTableAdjuster by a table the caller gives.
 * Most tests set parameters and then read the result through functionValue, so that the setters'
 * effects can be compared value by value. One test goes through adjustColor and adjustColors
 * instead, to show which bytes of a pixel the table reaches. Odd settings, such as equal, reversed
 * or far-off levels, are part of what is fixed here.
 */
#include <ovin/filters/point/TonalAdjusters.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace InternalFilters;
using Ovin::ImagePixel;
using Ovin::Point2d;
using Ovin::RgbColor;

namespace {

std::vector<int> tableOf(const TonalTableAdjuster& adjuster)
{
    std::vector<int> table;
    table.reserve(256);
    for (int i = 0; i < 256; ++i)
        table.push_back(adjuster.functionValue(i));
    return table;
}

std::vector<int> identity()
{
    std::vector<int> table;
    table.reserve(256);
    for (int i = 0; i < 256; ++i)
        table.push_back(i);
    return table;
}

/// The gamma curve between two levels, evaluated per value.
int gammaAt(int i, double gamma, int low, int high)
{
    // The lower clamp matters most: a negative base with a fractional exponent would make pow
    // return NaN. Values above high give more than 1 and are held by the min below. With gamma 1
    // and levels 50 to 200, 125 gives 0.5, then 127.5 + 0.5, so 128; 255 gives about 348 and is
    // held at 255.
    const double x = std::clamp((i - double(low)) / (high - low), 0.0, 255.0);
    return std::min(255, int(std::floor(std::pow(x, 1 / gamma) * 255 + 0.5)));
}

} // namespace

TEST(TonalAdjusters, FreshOnesChangeNothing)
{
    GammaAdjuster gamma;
    LinearAdjuster linear;
    UserTableAdjuster user;
    for (TonalTableAdjuster* adjuster : std::initializer_list<TonalTableAdjuster*>{&gamma, &linear, &user}) {
        EXPECT_EQ(tableOf(*adjuster), identity());
        EXPECT_FALSE(adjuster->hasAdjustment());
        // The clone is a separate object that the caller must delete, hence the unique_ptr.
        std::unique_ptr<OvinFilters::ColorAdjustInterface> copy(adjuster->clone());
        EXPECT_FALSE(copy->hasAdjustment());
    }
    // Setting the neutral values by hand must give the same table as setting none.
    gamma.setGamma(1.0);
    gamma.setLevels(0, 255);
    EXPECT_EQ(tableOf(gamma), identity());
}

TEST(TonalAdjusters, GammaEqualsTheCurveOverAllValues)
{
    struct Case {
        double gamma;
        int low, high;
    };
    // The third case has gamma 1.0, so its levels alone must count as an adjustment.
    for (Case c : {Case{2.2, 0, 255}, Case{0.5, 0, 255}, Case{1.0, 50, 200}, Case{1.7, 10, 90}}) {
        GammaAdjuster adjuster;
        adjuster.setGamma(c.gamma);
        adjuster.setLevels(c.low, c.high);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(adjuster.functionValue(i), gammaAt(i, c.gamma, c.low, c.high)) << c.gamma << " at " << i;
        EXPECT_TRUE(adjuster.hasAdjustment());
    }
    GammaAdjuster g22;
    g22.setGamma(2.2);
    // Fixed numbers guard against an error shared by the filter and gammaAt.
    for (auto [in, out] : {std::pair{1, 21}, {10, 59}, {64, 136}, {128, 186}, {200, 228}, {254, 255}})
        EXPECT_EQ(g22.functionValue(in), out);
    GammaAdjuster levels;
    levels.setLevels(50, 200);
    // The range of 150 levels is stretched to 255: 51 gives 1.7, rounded to 2, and 100 gives
    // exactly 85.
    for (auto [in, out] : {std::pair{50, 0}, {51, 2}, {100, 85}, {125, 128}, {199, 253}, {200, 255}})
        EXPECT_EQ(levels.functionValue(in), out);
}

TEST(TonalAdjusters, GammaSurvivesDegenerateSettings)
{
    // Zero has no finite reciprocal, NaN spreads through arithmetic, and equal levels leave a
    // range of width 0 to divide by. The exact values are left open; the test asks for nothing
    // above 255.
    for (double gamma : {0.0, -1.0, std::nan(""), 1e300}) {
        GammaAdjuster adjuster;
        adjuster.setGamma(gamma);
        adjuster.setLevels(80, 80);
        for (int i = 0; i < 256; ++i)
            ASSERT_LE(adjuster.functionValue(i), 255);
        EXPECT_TRUE(adjuster.hasAdjustment());
    }
}

TEST(TonalAdjusters, ChannelChoosesRgbBytesAndGrayAlwaysMaps)
{
    unsigned char doubled[256];
    for (int i = 0; i < 256; ++i)
        doubled[i] = std::uint8_t(std::min(255, 2 * i));
    UserTableAdjuster adjuster;
    adjuster.setTable(doubled);
    // With one channel chosen, 20 becomes 40 in green and the other bytes stay. The gray pixel
    // below has no channels to choose from, so 50 becomes 100 all the same.
    adjuster.setRgbChannel(TonalAdjustInterface::kGreen);
    RgbColor colour(10, 20, 30, 40);
    adjuster.adjustColors(1, &colour);
    EXPECT_EQ(colour, RgbColor(10, 40, 30, 40));
    ImagePixel out;
    adjuster.adjustColor(ImagePixel::gray(50), out);
    EXPECT_EQ(out, ImagePixel::gray(100));
    // Nine is not one of the channels used here, and such a value leaves RGB colours untouched.
    adjuster.setRgbChannel(TonalAdjustInterface::Channel(9));
    colour = RgbColor(10, 20, 30, 40);
    adjuster.adjustColors(1, &colour);
    EXPECT_EQ(colour, RgbColor(10, 20, 30, 40));
    adjuster.setRgbChannel(TonalAdjustInterface::kAll);
    // Red, green and blue are doubled; alpha keeps its 4 even with kAll.
    adjuster.adjustColor(ImagePixel::rgba(1, 2, 3, 4), out);
    EXPECT_EQ(out, ImagePixel::rgba(2, 4, 6, 4));
    // A palette pixel holds an index and not a level, so it is copied to the output as it is.
    adjuster.adjustColor(ImagePixel::palette(7), out);
    EXPECT_EQ(out, ImagePixel::palette(7));
}

TEST(TonalAdjusters, LinearWalksThePoints)
{
    LinearAdjuster rising;
    const Point2d three[] = {{0.0, 0.0}, {128.0, 64.0}, {255.0, 255.0}};
    rising.setPoints(3, three);
    for (auto [in, out] : {std::pair{0, 0}, {1, 0}, {64, 32}, {127, 64}, {129, 66}, {192, 160}, {254, 253}, {255, 255}})
        EXPECT_EQ(rising.functionValue(in), out) << in;

    LinearAdjuster falling;
    const Point2d two[] = {{0.0, 255.0}, {255.0, 0.0}};
    falling.setPoints(2, two);
    // The line reaches 0 at 255, yet the value expected there is 255: the top input does not
    // follow the points.
    for (auto [in, out] : {std::pair{0, 255}, {1, 254}, {128, 127}, {254, 1}, {255, 255}})
        EXPECT_EQ(falling.functionValue(in), out) << in;

    LinearAdjuster none;
    // Levels without points have nothing to act on, so the table stays the identity.
    none.setLevels(30, 100);
    EXPECT_EQ(tableOf(none), identity());
    none.setPoints(-5, three); // a negative count copies nothing
    EXPECT_EQ(tableOf(none), identity());
    rising.setPoints(3, nullptr); // no array is no points
    EXPECT_EQ(tableOf(rising), identity());
}

TEST(TonalAdjusters, LinearKeepsThirtyTwoPointsAndStaysInItsTable)
{
    std::vector<Point2d> many;
    many.reserve(40);
    // Points 0 to 31 lie on the identity line and the rest drop to 0. Had the 33rd, at 192, been
    // kept, the result at 200 would no longer be 200.
    for (int i = 0; i < 40; ++i)
        many.emplace_back(double(i * 6), double(i < 32 ? i * 6 : 0));
    LinearAdjuster adjuster;
    adjuster.setPoints(40, many.data());
    EXPECT_EQ(adjuster.functionValue(186), 186); // the 32nd point
    EXPECT_EQ(adjuster.functionValue(200), 200); // its line goes on; the points after it are dropped
    for (auto [low, high] : {std::pair{-50, 400}, {300, -20}, {200, 100}}) {
        adjuster.setLevels(low, high);
        EXPECT_EQ(adjuster.functionValue(255), 255);
    }
    // With the levels reversed, 150 is both below the low one and above the high one. The high
    // level wins here and gives 255; 99 is below both and gives 0.
    adjuster.setLevels(200, 100);
    EXPECT_EQ(adjuster.functionValue(99), 0);
    EXPECT_EQ(adjuster.functionValue(150), 255);
}

TEST(TonalAdjusters, UserTableBetweenLevels)
{
    unsigned char reversed[256];
    for (int i = 0; i < 256; ++i)
        reversed[i] = std::uint8_t(255 - i);
    UserTableAdjuster adjuster;
    adjuster.setTable(reversed);
    adjuster.setLevels(16, 240);
    // The low level belongs to the range and the high one does not: 16 gives 239 from the table,
    // while 240 gives 255 instead of the table's 15.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(adjuster.functionValue(i), i < 16 ? 0 : i < 240 ? 255 - i : 255);
    // Reversed levels are settled the other way round than in LinearAdjuster: the low level wins,
    // so 150 gives 0 and 200 is the first to give 255.
    adjuster.setLevels(200, 100);
    EXPECT_EQ(adjuster.functionValue(150), 0);
    EXPECT_EQ(adjuster.functionValue(200), 255);
    // Levels outside 0 to 255 cut nothing off, so even 255 is looked up in the table and gives 0.
    adjuster.setLevels(-10, 999);
    EXPECT_EQ(adjuster.functionValue(255), 0);

    UserTableAdjuster same;
    unsigned char straight[256];
    for (int i = 0; i < 256; ++i)
        straight[i] = std::uint8_t(i);
    // The contents count, not the call: a table equal to the identity is no adjustment.
    same.setTable(straight);
    EXPECT_FALSE(same.hasAdjustment());
    adjuster.setTable(nullptr); // no array keeps the table
    EXPECT_EQ(adjuster.functionValue(100), 155);
}
