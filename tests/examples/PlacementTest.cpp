// Where the sample host's written pixels lie, step by step, against worked values.

#include "placement.h"

#include <gtest/gtest.h>

namespace {

void expectAt(const Affine& map, double x, double y, double sourceX, double sourceY)
{
    const Affine::Point at = map(x, y);
    EXPECT_NEAR(at.x, sourceX, 1e-12) << "from " << x << "," << y;
    EXPECT_NEAR(at.y, sourceY, 1e-12) << "from " << x << "," << y;
}

TEST(Placement, AKernelCentresEachSampleOnTheInputSampleItIsTakenFrom)
{
    // Output sample i is centred on input sample i x in / out: its centre, corner i + 1/2, lies on input corner
    // i x in / out + 1/2.
    struct Case {
        int in, out;
    };
    for (const Case c : {Case{64, 32}, Case{64, 192}, Case{64, 19}, Case{200, 120}, Case{51, 50}}) {
        SCOPED_TRACE(std::to_string(c.in) + " to " + std::to_string(c.out));
        const AxisMap map = resampledAxis(c.in, c.out, Sampling::kernel);
        for (int i : {0, 1, c.out / 2, c.out - 1})
            EXPECT_NEAR(map.step * (i + 0.5) + map.offset, double(i) * c.in / c.out + 0.5, 1e-12) << i;
    }
    // Halved, the first output pixel spans input corners -1/2 to 3/2; tripled, 1/3 to 2/3.
    AxisMap half = resampledAxis(64, 32, Sampling::kernel), triple = resampledAxis(64, 192, Sampling::kernel);
    EXPECT_DOUBLE_EQ(half.offset, -0.5);
    EXPECT_DOUBLE_EQ(half.step + half.offset, 1.5);
    EXPECT_DOUBLE_EQ(triple.offset, 1.0 / 3);
    EXPECT_DOUBLE_EQ(triple.step + triple.offset, 2.0 / 3);
    // The same size maps each pixel onto itself.
    EXPECT_DOUBLE_EQ(resampledAxis(40, 40, Sampling::kernel).step, 1);
    EXPECT_DOUBLE_EQ(resampledAxis(40, 40, Sampling::kernel).offset, 0);
}

TEST(Placement, NearestNeighbourLiesWhereItsChoiceOfSampleDoes)
{
    // Along a row, a reduction takes input sample round(i x in / out), centred where a kernel's would be; a
    // growth of at least twice repeats each input sample over the outputs its span covers.
    const AxisMap reduced = resampledAxis(64, 19, Sampling::nearestColumns);
    const AxisMap kernel = resampledAxis(64, 19, Sampling::kernel);
    EXPECT_DOUBLE_EQ(reduced.step, kernel.step);
    EXPECT_DOUBLE_EQ(reduced.offset, kernel.offset);
    const AxisMap grown = resampledAxis(10, 30, Sampling::nearestColumns);
    EXPECT_DOUBLE_EQ(grown.offset, 0);
    EXPECT_DOUBLE_EQ(grown.step * 3, 1);
    EXPECT_DOUBLE_EQ(resampledAxis(10, 15, Sampling::nearestColumns).offset, 0.5 - 0.5 * 10 / 15.0);
    // Down the rows, each output row takes the input row under its centre.
    EXPECT_DOUBLE_EQ(resampledAxis(64, 32, Sampling::nearestRows).offset, 0);
    EXPECT_DOUBLE_EQ(resampledAxis(64, 32, Sampling::nearestRows).step, 2);
}

TEST(Placement, StepsComposeFromTheWrittenImageBackToTheSource)
{
    // A region at column 42 and row 22 of a 400 x 240 frame, read from its quarter frame as its pixels 10 to 60
    // and 5 to 35, resampled from 51 x 31 to 50 x 30.
    Placement placed;
    placed.sourceHeight = 240;
    placed.takeArea(10, 5, 0.25, 0.25);
    expectAt(placed.toSource, 0, 0, 40, 20);
    expectAt(placed.toSource, 51, 31, 244, 144);
    placed.resample(51, 31, 50, 30, Sampling::kernel, Sampling::kernel);
    EXPECT_TRUE(placed.toSource.keepsAxes());
    // The centre of written pixel (0, 0) lies on the centre of quarter pixel (10, 5); that of written pixel
    // (49, 29) on quarter pixel (10 + 49 x 51 / 50, 5 + 29 x 31 / 30).
    expectAt(placed.toSource, 0.5, 0.5, 4 * 10.5, 4 * 5.5);
    expectAt(placed.toSource, 49.5, 29.5, 4 * (10 + 49 * 51 / 50.0 + 0.5), 4 * (5 + 29 * 31 / 30.0 + 0.5));

    // A quarter turn clockwise of a 4 x 3 image: written corner (u, v) came from upright corner (v, 3 - u).
    Affine unturn;
    unturn.a = 0;
    unturn.b = 1;
    unturn.c = 0;
    unturn.d = -1;
    unturn.e = 0;
    unturn.f = 3;
    Placement turned;
    turned.takeArea(2, 1, 1, 1);
    turned.turn(unturn);
    EXPECT_FALSE(turned.toSource.keepsAxes());
    expectAt(turned.toSource, 0, 0, 2, 4);
    expectAt(turned.toSource, 3, 4, 6, 1);
}

TEST(Placement, AWaveletLevelsSampleLiesOnTheFullSampleItWasTakenAt)
{
    // Two levels down, sample u is full sample 4u: its centre, corner u + 1/2, lies on full corner 4u + 1/2, and
    // its span runs from 4u - 3/2 to 4u + 5/2. An image starting at 3 on its grid starts the level's grid at
    // 4, one sample in; down, at 0.
    Placement placed;
    placed.takeLevel(2, 1, 0);
    EXPECT_TRUE(placed.toSource.keepsAxes());
    expectAt(placed.toSource, 0.5, 0.5, 1.5, 0.5);
    expectAt(placed.toSource, 3.5, 7.5, 13.5, 28.5);
    expectAt(placed.toSource, 0, 0, -0.5, -1.5);
    // Then resampled from 83 to 66 samples: written sample 65 is centred on level sample 65 x 83 / 66.
    placed.resample(83, 83, 66, 66, Sampling::kernel, Sampling::kernel);
    expectAt(placed.toSource, 65.5, 0.5, 4 * (65 * 83 / 66.0) + 1.5, 0.5);
}

TEST(Placement, AMapAfterAnotherIsTheTwoInTurn)
{
    Affine first{0.5, -1.25, 3, 2, 0.75, -4}, second{-1, 0.25, 7, 0.5, 2, 1};
    const Affine both = second.after(first);
    for (auto [x, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {-3.5, 12.25}}) {
        const Affine::Point once = first(x, y), twice = second(once.x, once.y);
        expectAt(both, x, y, twice.x, twice.y);
    }
    // A half turn keeps the axes' lines but not their directions.
    Affine half{-1, 0, 10, 0, -1, 8};
    EXPECT_FALSE(half.keepsAxes());
}

} // namespace
