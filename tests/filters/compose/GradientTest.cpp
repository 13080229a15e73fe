/*
 * Checks the gradients in two stages: first the functions that turn a parameter from 0 to 1 into a
 * colour, then the rows that LinearGradient and RectangularGradient write. The expected pixels
 * come from geometry worked out here, fed either to a reference gradient or to a plain formula.
 * Colour functions keep a rounding carry from call to call, so a result depends on the calls
 * before it. Comparisons that need exact or closely matching colours therefore start with a new
 * gradient and keep the order of calls.
 */
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/color/RgbPaletteModel.h>
#include <ovin/filters/compose/Gradient.h>

#include "../../color/Rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

using namespace OvinFilters;
using Band = GradientInterpolator::EColorBand;
using Ovin::RgbColor;
using Testing::Bytes;

namespace {

const RgbColor kBlackWhite[] = {RgbColor(0, 0, 0), RgbColor(255, 255, 255)};
const RgbColor kThree[] = {RgbColor(255, 0, 0), RgbColor(0, 255, 0), RgbColor(0, 0, 255)};

/// A gradient used only for its colour functions, with fresh carries.
LinearGradient colours(Gradient::EColorSpace space, int count, const RgbColor* stops)
{
    // The temporary model is destroyed at the end of this statement, so the returned gradient may
    // be used for its colour functions but must not need the model again.
    return LinearGradient({1, 1}, std::make_unique<Ovin::RgbModel>().get(), {0, 0}, {1, 0}, space, count, stops);
}

/// The point of the segment nearest to (x, y) as a fraction of the way from start to end.
double projected(double x, double y, Ovin::Offset s, Ovin::Offset e)
{
    // This is the dot product with the segment over its squared length: for (20, 5) on {10, 5} to
    // {90, 5}, 10 * 80 / 6400 = 0.125. The two ends must differ, or the division is by zero.
    const double dx = e.x - s.x, dy = e.y - s.y;
    return std::clamp(((x - s.x) * dx + (y - s.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
}

RgbColor pixelAt(const Bytes& row, int x)
{
    return RgbColor(row[std::size_t(4 * x)], row[std::size_t(4 * x + 1)], row[std::size_t(4 * x + 2)],
                    row[std::size_t(4 * x + 3)]);
}

} // namespace

TEST(Gradient, StopsAndTheirPositions)
{
    // Fewer than two stops make no segment, yet the gradient must still run from red 255 down to
    // red 0. The ramp in HueTurnsUpOrDown, also built with count 0, shows the full run from white
    // to black.
    for (int count : {0, 1}) {
        LinearGradient g = colours(Gradient::kRgb, count, kThree);
        RgbColor c;
        g.getPixelColor(0.0, c);
        EXPECT_EQ(c.red, 255);
        g.getPixelColor(1.0, c);
        EXPECT_EQ(c.red, 0);
    }
    LinearGradient three = colours(Gradient::kRgb, 3, kThree);
    // Even spacing puts the middle stop at 0.5; a parameter there ends the first segment (f = 1).
    EXPECT_EQ(three.getRgbPixelColor(GradientInterpolator::kGreen, 0.5), 255);
    const double moved[] = {0.3, 0.6, 0.9};
    three.setTransitionTable(3, moved);
    // With even spacing, 0.6 is a fifth of the way from green to blue, so green has already
    // dropped to 205. The moved table puts the green stop itself at 0.6, which gives 255.
    EXPECT_EQ(colours(Gradient::kRgb, 3, kThree).getRgbPixelColor(GradientInterpolator::kGreen, 0.6), 205);
    EXPECT_EQ(three.getRgbPixelColor(GradientInterpolator::kGreen, 0.6), 255);
    const double two[] = {0.1, 0.2};
    three.setTransitionTable(2, two); // ignored
    // With the moved table still in force, 0.0 lies before its first position, 0.3, and 1.0 after
    // its last, 0.9, so the end stops answer.
    EXPECT_EQ(three.getRgbPixelColor(GradientInterpolator::kRed, 0.0), 255);
    EXPECT_EQ(three.getRgbPixelColor(GradientInterpolator::kBlue, 1.0), 255);
    EXPECT_EQ(three.getRgbPixelColor(Band(4), 0.5), 0);
    // Comparisons with NaN are false, so a search for the segment can't count on one of them
    // succeeding. The call just has to return; its value is not checked.
    const double broken[] = {0, std::nan(""), 1};
    three.setTransitionTable(3, broken);
    three.getRgbPixelColor(GradientInterpolator::kRed, std::nan("")); // no fault on NaN
}

TEST(Gradient, ChannelsBlendOneStepWideWithACarry)
{
    struct Case {
        double v;
        int result;
    };
    // From 0 to 255 the range is 256 steps, and the value is v + 0.5 rounded to even.
    for (const Case c : {Case{3.2, 4}, Case{3.0, 4}, Case{2.0, 2}, Case{255.9, 255}}) {
        // A new gradient for each case keeps the carry of one out of the next. 3.0 becomes 3.5 and
        // goes to the even 4, 2.0 becomes 2.5 and goes to the even 2, and 255.9 would reach 256
        // but is held at 255.
        LinearGradient g = colours(Gradient::kRgb, 2, kBlackWhite);
        EXPECT_EQ(g.getRgbPixelColor(GradientInterpolator::kRed, c.v / 256), c.result) << c.v;
    }
    LinearGradient g = colours(Gradient::kRgb, 2, kBlackWhite);
    // The carry keeps every value within a step of the exact blend, up to 255 and never past it.
    int last = 0;
    // The exact blend is i / 1000 * 256. At the last step that is 256 while the channel stops at
    // 255, which uses up the whole tolerance of 1.
    for (int i = 1; i <= 1000; ++i) {
        last = g.getRgbPixelColor(GradientInterpolator::kRed, i / 1000.0);
        ASSERT_NEAR(last, i * 0.256, 1.0) << i;
    }
    EXPECT_EQ(last, 255);
    // The ends touch no carry: the same run with end values in between gives the same colours.
    LinearGradient a = colours(Gradient::kRgb, 2, kBlackWhite), b = colours(Gradient::kRgb, 2, kBlackWhite);
    a.getRgbPixelColor(GradientInterpolator::kRed, 0.3);
    b.getRgbPixelColor(GradientInterpolator::kRed, 0.3);
    b.getRgbPixelColor(GradientInterpolator::kRed, 0.0);
    // A parameter past 1 counts as an end value too, so 7.0 must leave the carry alone just as 0.0
    // does.
    b.getRgbPixelColor(GradientInterpolator::kRed, 7.0);
    EXPECT_EQ(a.getRgbPixelColor(GradientInterpolator::kRed, 0.61),
              b.getRgbPixelColor(GradientInterpolator::kRed, 0.61));
}

TEST(Gradient, HsvConversions)
{
    Gradient::SHsvColor hsv;
    Gradient::RgbToHsv(RgbColor(255, 0, 0), hsv);
    EXPECT_EQ(hsv.hue, 0);
    EXPECT_EQ(hsv.saturation, 255);
    EXPECT_EQ(hsv.value, 255);
    Gradient::RgbToHsv(RgbColor(0, 0, 255), hsv);
    EXPECT_EQ(hsv.hue, 240);
    Gradient::RgbToHsv(RgbColor(77, 77, 77), hsv);
    EXPECT_EQ(hsv.hue, Gradient::kUndefinedHue);
    EXPECT_EQ(hsv.saturation, 0);
    // Alpha starts at 0 to show that the conversion sets it to 255.
    RgbColor rgb(1, 1, 1, 0);
    // At full saturation and value, green climbs from 0 to 255 over hues 0 to 60, so hue 40 gives
    // 255 * 40 / 60 = 170. For hue 345 blue falls towards 360: 255 * 15 / 60 = 63.75, rounded to
    // 64.
    Gradient::HsvToRgb({40, 255, 255}, rgb);
    EXPECT_EQ(rgb, RgbColor(255, 170, 0, 255));
    Gradient::HsvToRgb({345, 255, 255}, rgb);
    EXPECT_EQ(rgb, RgbColor(255, 0, 64, 255));
    // Converting there and back stays within the rounding of the hue and saturation.
    std::mt19937 random(2);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 5000; ++i) {
        const RgbColor colour(std::uint8_t(byte(random)), std::uint8_t(byte(random)), std::uint8_t(byte(random)));
        RgbColor back(0, 0, 0, 0);
        Gradient::RgbToHsv(colour, hsv);
        Gradient::HsvToRgb(hsv, back);
        // Half a degree of hue moves the middle channel by up to 255 / 120, about 2, and the
        // rounding of the saturation adds to that.
        ASSERT_NEAR(back.red, colour.red, 3);
        ASSERT_NEAR(back.green, colour.green, 3);
        ASSERT_NEAR(back.blue, colour.blue, 3);
    }
}

TEST(Gradient, HueTurnsUpOrDown)
{
    const RgbColor redYellowGreen[] = {RgbColor(255, 0, 0), RgbColor(128, 255, 0)}; // hues 0 and 90
    LinearGradient up = colours(Gradient::kHsvUp, 2, redYellowGreen);
    // Close to 45, the middle of the climb from 0 to 90.
    EXPECT_EQ(up.getHsvPixelHue(0.5), 46);
    LinearGradient down = colours(Gradient::kHsvDown, 2, redYellowGreen);
    // Going down, hue 0 acts as 360, and the 270 degrees from there to 90 have their middle near
    // 225.
    EXPECT_EQ(down.getHsvPixelHue(0.5), 226);
    const RgbColor sameHue[] = {RgbColor(255, 0, 0), RgbColor(100, 0, 0)};
    for (auto space : {Gradient::kHsvUp, Gradient::kHsvDown}) {
        LinearGradient turn = colours(space, 2, sameHue);
        // Equal hues make a full turn rather than none: a quarter of it is 90 going up, or 360 -
        // 90 = 270 going down.
        EXPECT_NEAR(turn.getHsvPixelHue(0.25), space == Gradient::kHsvUp ? 90 : 270, 1);
    }
    // Gray stops carry the undefined hue 500; every blended hue still lies on the circle, so no pixel turns black.
    for (auto space : {Gradient::kHsvUp, Gradient::kHsvDown}) {
        LinearGradient ramp({256, 1}, std::make_unique<Ovin::RgbModel>().get(), {0, 0}, {255, 0}, space, 0, nullptr);
        Ovin::DataBuffer row(ramp.bytesPerRow());
        ramp.getNextRow(row);
        const Bytes pixels(row.dataPtr(), row.dataPtr() + 4 * 256);
        for (int x = 0; x < 256; ++x) {
            const RgbColor c = pixelAt(pixels, x);
            const int high = std::max({c.red, c.green, c.blue}), low = std::min({c.red, c.green, c.blue});
            // Nearly equal channels mean the pixel stayed gray although a hue was blended. The
            // brightness then has to fall by about one for each pixel, from white at x = 0 to
            // black at x = 255.
            EXPECT_LE(high - low, 3) << x;
            EXPECT_NEAR(high, 255 - x, 3) << x;
        }
    }
}

TEST(LinearGradient, PixelsTakeTheColourOfTheirFootOnTheSegment)
{
    const Ovin::RgbModel rgb;
    const Ovin::RgbGrayModel gray;
    struct Case {
        Ovin::Offset start, end;
    };
    for (const Case c : {Case{{10, 5}, {90, 5}}, Case{{90, 5}, {10, 5}}, Case{{7, 3}, {7, 40}}, Case{{0, 0}, {10, 10}},
                         Case{{60, 2}, {5, 30}}, Case{{3, 40}, {70, 1}}}) {
        for (const Ovin::DataModel* model :
             {static_cast<const Ovin::DataModel*>(&rgb), static_cast<const Ovin::DataModel*>(&gray)})
            for (auto space : {Gradient::kRgb, Gradient::kHsvUp}) {
                LinearGradient g({64, 24}, model, c.start, c.end, space, 3, kThree);
                ASSERT_TRUE(g.isValid());
                // The 8 spare bytes keep their 0x5A unless the gradient writes past the end of its
                // row.
                Ovin::DataBuffer row(g.bytesPerRow() + 8);
                for (int y = 0; y < 24; ++y) {
                    std::memset(row.dataPtr(), 0x5A, std::size_t(row.numBytes()));
                    g.getNextRow(row);
                    // The reference colours come from fresh carries in order along the row; a vertical gradient
                    // computes one colour a row. The foot is found another way here, so allow a step of rounding.
                    const bool vertical = c.start.x == c.end.x;
                    // In HSV the hue is a whole number of degrees, and one degree can move a
                    // channel by 255 / 60 = 4.25, so a small difference in the foot shows up as
                    // several steps of colour.
                    const int tolerance = space == Gradient::kRgb ? 1 : 6;
                    LinearGradient reference = colours(space, 3, kThree);
                    const int bytes = model == &gray ? 1 : 4;
                    for (int x = 0; x < 64; ++x) {
                        // The later pixels are compared with the first one and skip the reference,
                        // which is thus called once a row and keeps its carry in step.
                        if (vertical && x > 0) {
                            ASSERT_EQ(std::memcmp(row.dataPtr(), row.dataPtr() + bytes * x, std::size_t(bytes)), 0);
                            continue;
                        }
                        const double t = projected(x, y, c.start, c.end);
                        // Gray rows are held to the RGB blend in both colour spaces, so kHsvUp
                        // must make no difference to them.
                        if (model == &gray) {
                            ASSERT_NEAR(row.dataPtr()[x], reference.getRgbPixelColor(GradientInterpolator::kGray, t), 1)
                                << x << "," << y;
                            continue;
                        }
                        RgbColor expected(0, 0, 0, 255);
                        reference.getPixelColor(t, expected);
                        const RgbColor got = pixelAt(Bytes(row.dataPtr(), row.dataPtr() + 256), x);
                        ASSERT_NEAR(got.red, expected.red, tolerance) << x << "," << y;
                        ASSERT_NEAR(got.green, expected.green, tolerance) << x << "," << y;
                        ASSERT_NEAR(got.blue, expected.blue, tolerance) << x << "," << y;
                        ASSERT_EQ(got.alpha, 255);
                    }
                    EXPECT_EQ(row.dataPtr()[g.bytesPerRow()], 0x5A) << "writes only the row";
                }
                EXPECT_EQ(g.rowsRemaining(), 0);
            }
    }
}

TEST(LinearGradient, EdgeCasesOfTheSegment)
{
    const Ovin::RgbGrayModel gray;
    LinearGradient sloped({30, 30}, &gray, {0, 0}, {10, 10}, Gradient::kRgb, 2, kBlackWhite);
    Ovin::Point2d foot;
    // (10, 0) projects to 10 * 10 / 200 = 0.5 of the diagonal, which is (5, 5). (20, 20) would
    // project to 2 and is held at the end point.
    sloped.perpendicularIntercept(Ovin::Point2d(10, 0), foot);
    EXPECT_NEAR(foot.x, 5, 1e-12);
    EXPECT_NEAR(foot.y, 5, 1e-12);
    sloped.perpendicularIntercept(Ovin::Point2d(20, 20), foot);
    EXPECT_EQ(foot, Ovin::Point2d(10, 10));

    // Start equal to end: the start's row takes the first stop, all others the last.
    LinearGradient point({4, 5}, &gray, {2, 2}, {2, 2}, Gradient::kRgb, 2, kBlackWhite);
    const std::vector<Bytes> rows = Testing::readAll(point);
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(rows[std::size_t(y)], Bytes(4, y == 2 ? 0 : 255)) << y;

    // A horizontal gradient copies its first row into the caller's own block.
    LinearGradient horizontal({50, 3}, &gray, {10, 5}, {40, 5}, Gradient::kRgb, 2, kBlackWhite);
    Ovin::DataBuffer first(horizontal.bytesPerRow()), second(horizontal.bytesPerRow() + 100);
    horizontal.getNextRow(first);
    // The address and size are compared after the call, so a row handed over by swapping or
    // sharing buffers would fail even with the right pixels.
    unsigned char* block = second.dataPtr();
    horizontal.getNextRow(second);
    EXPECT_EQ(second.dataPtr(), block);
    EXPECT_EQ(second.numBytes(), horizontal.bytesPerRow() + 100);
    EXPECT_EQ(std::memcmp(first.dataPtr(), second.dataPtr(), 50), 0);
    EXPECT_EQ(first.dataPtr()[0], 0);
    EXPECT_EQ(first.dataPtr()[49], 255);

    // Too small a buffer, an invalid model or the end of the rows: nothing written, nothing counted.
    Ovin::DataBuffer small(8);
    std::memset(small.dataPtr(), 7, 8);
    horizontal.getNextRow(small);
    // Two of the three rows have been delivered, and the refused call must not use up the third.
    EXPECT_EQ(horizontal.rowsRemaining(), 1);
    EXPECT_EQ(small.dataPtr()[0], 7);
    const Ovin::RgbPaletteModel palette(2);
    LinearGradient invalid({8, 2}, &palette, {0, 0}, {8, 0}, Gradient::kRgb, 2, kBlackWhite);
    EXPECT_FALSE(invalid.isValid());
    invalid.getNextRow(small);
    EXPECT_EQ(invalid.rowsRemaining(), 2);
    EXPECT_EQ(small.dataPtr()[0], 7);
    EXPECT_FALSE(invalid.hasSpanInfo());
    EXPECT_EQ(invalid.numSpans(), 0);
}

TEST(RectangularGradient, ParameterFallsWithTheDistanceToTheNearerEdge)
{
    const Ovin::RgbGrayModel gray;
    const Ovin::RgbModel rgb;
    // Each of these corners gives half extents of 20 and 10 around the centre, so the three
    // gradients must draw the same picture.
    for (Ovin::Offset corner : {Ovin::Offset(30, 40), Ovin::Offset(70, 60), Ovin::Offset(30, 60)}) {
        RectangularGradient g({100, 100}, &gray, {50, 50}, corner, Gradient::kRgb, 2, kBlackWhite);
        const std::vector<Bytes> rows = Testing::readAll(g);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                // These are the distances to the nearer side and to the nearer top or bottom edge
                // of the rectangle, negative outside it.
                const int dx = x <= 50 ? x - 30 : 70 - x, dy = y <= 50 ? y - 40 : 60 - y;
                // The smaller distance is 10 at the centre, which gives t = 0. At (35, 50) it is
                // min(5, 10) = 5, so t = 0.5, and outside the rectangle t is held at 1.
                const double t = std::clamp(1 - std::min(dx, dy) / 10.0, 0.0, 1.0);
                ASSERT_NEAR(rows[std::size_t(y)][std::size_t(x)], t * 256, 1.5) << x << "," << y;
            }
        EXPECT_EQ(rows[50][50], 0);
        EXPECT_EQ(rows[50][10], 255);
    }
    RectangularGradient colour({100, 100}, &rgb, {50, 50}, {30, 40}, Gradient::kRgb, 3, kThree);
    const std::vector<Bytes> rows = Testing::readAll(colour);
    EXPECT_EQ(pixelAt(rows[50], 50), RgbColor(255, 0, 0, 255));
    EXPECT_EQ(pixelAt(rows[50], 10), RgbColor(0, 0, 255, 255));
    EXPECT_NEAR(pixelAt(rows[50], 35).green, 255, 2);
    for (int x = 0; x < 100; ++x)
        EXPECT_EQ(rows[7][std::size_t(4 * x + 3)], 255);

    // A corner sharing the centre's column: pixels nearer their column than their row take the last stop.
    RectangularGradient flat({10, 10}, &gray, {5, 5}, {5, 2}, Gradient::kRgb, 2, kBlackWhite);
    const std::vector<Bytes> flatRows = Testing::readAll(flat);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const int dx = x <= 5 ? x - 5 : 5 - x, dy = y <= 5 ? y - 2 : 8 - y;
            // The rectangle has no width, so dx is at most 0. At the centre dx = 0 and dy = 3 give
            // 255, while at (5, 0) dy = -2 is the smaller and gives 0.
            ASSERT_EQ(flatRows[std::size_t(y)][std::size_t(x)], dx < dy ? 255 : 0) << x << "," << y;
        }
    Ovin::DataBuffer row(flat.bytesPerRow());
    std::memset(row.dataPtr(), 3, 8);
    flat.getNextRow(row);
    EXPECT_EQ(row.dataPtr()[0], 3);
}
