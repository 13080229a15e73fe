/*
 * Pins down the rounding and range rules of LevelMath, Scene and GeomRect, largely with tables of
 * inputs and expected results. Positive levels shrink by powers of two and negative ones enlarge.
 * Many cases sit where rounding changes its result or where a value would leave the range of int
 * and is held at a limit instead.
 */
#include "sid/support/LevelMath.h"
#include "sid/support/Geometry.h"
#include "sid/support/Scene.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace Sid;

TEST(LevelMath, ProjectsDimensionsAndPoints)
{
    // A dimension of 5 at level 1 still needs 3 pixels, while point 5 falls in pixel 2: dimensions
    // round away from zero, points round down. 2^30 at level -1 would be 2^31 and is held at
    // INT_MAX; on the negative side the limits differ, INT_MIN + 1 for a dimension and INT_MIN for
    // a point.
    const struct {
        int value, level, dimension, point;
    } cases[] = {
        {5, 1, 3, 2},
        {4, 1, 2, 2},
        {1, 3, 1, 0},
        {0, 2, 0, 0},
        {-5, 1, -3, -3},
        {5, -2, 20, 20},
        {-1, 1, -1, -1},
        {-4, 2, -1, -1},
        {-5, 2, -2, -2},
        {3, -1, 6, 6},
        {-3, -1, -6, -6},
        {7, 40, 1, 0},
        {-7, 40, -1, -1},
        {1, -40, INT_MAX, INT_MAX},
        {-1, -40, INT_MIN + 1, INT_MIN},
        {1 << 30, -1, INT_MAX, INT_MAX},
        {INT_MIN, 1, -(1 << 30), -(1 << 30)},
        {INT_MAX, INT_MIN, INT_MAX, INT_MAX},
        {5, INT_MAX, 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LevelMath::projectImageDimension(c.value, c.level), c.dimension) << c.value << " at " << c.level;
        EXPECT_EQ(LevelMath::projectImagePoint(c.value, c.level), c.point) << c.value << " at " << c.level;
    }
}

TEST(LevelMath, GuardsProjectionOverflow)
{
    EXPECT_TRUE(LevelMath::willProjectionOverflow(1 << 30, -1));
    EXPECT_FALSE(LevelMath::willProjectionOverflow((1 << 30) - 1, -1));
    // Doubled, -2^30 would be exactly INT_MIN, yet it counts as overflow, so the accepted range is
    // the same on both sides of zero.
    EXPECT_TRUE(LevelMath::willProjectionOverflow(-(1 << 30), -1));
    EXPECT_TRUE(LevelMath::willProjectionOverflow(1, -31));
    EXPECT_TRUE(LevelMath::willProjectionOverflow(1, -100));
    EXPECT_FALSE(LevelMath::willProjectionOverflow(0, -100));
    for (int x : {INT_MIN, -1, 0, 1, INT_MAX}) {
        EXPECT_FALSE(LevelMath::willProjectionOverflow(x, 0));
        EXPECT_FALSE(LevelMath::willProjectionOverflow(x, 3));
    }
}

TEST(LevelMath, ConvertsMagnificationsToLevels)
{
    // The level is -log2(mag) rounded to the nearest whole number, so it changes at 1 / sqrt(2),
    // between 0.7071 and 0.7072. For 3 the logarithm is about 1.58, which gives -2. Zero and
    // infinity give the int limits; negative and NaN input gives 0.
    const struct {
        double mag;
        int level;
    } cases[] = {{1, 0},   {0.5, 1},  {0.25, 2},           {2, -1},      {0.7072, 0}, {0.7071, 1},
                 {0.7, 1}, {0.75, 0}, {1.4142, 0},         {1.4143, -1}, {3, -2},     {0, INT_MAX},
                 {-1, 0},  {NAN, 0},  {INFINITY, INT_MIN}, {1e-300, 997}};
    for (const auto& c : cases)
        EXPECT_EQ(LevelMath::magToLevel(c.mag), c.level) << c.mag;
    EXPECT_EQ(LevelMath::levelToMag(3), 0.125);
    EXPECT_EQ(LevelMath::levelToMag(-2), 4);
}

TEST(LevelMath, ComparesAndTestsPowers)
{
    EXPECT_TRUE(LevelMath::fequivPerc(200, 201, 0.5));
    EXPECT_FALSE(LevelMath::fequiv(1, 1 + 1e-9, 0));
    EXPECT_FALSE(LevelMath::fequiv(NAN, NAN, 1));
    // Ranges include their ends, so touching at 10 counts as an overlap.
    EXPECT_TRUE(LevelMath::intersects(0, 10, 10, 20));
    EXPECT_FALSE(LevelMath::intersects(0, 10, 10.5, 20));
    EXPECT_FALSE(LevelMath::isPowerOfTwo(0));
    EXPECT_TRUE(LevelMath::isPowerOfTwo(1));
    EXPECT_TRUE(LevelMath::isPowerOfTwo(1u << 31));
    EXPECT_FALSE(LevelMath::isPowerOfTwo((1u << 31) + 1));
    EXPECT_FALSE(LevelMath::isPowerOfTwo(6));
}

TEST(Scene, RoundsToWholePixels)
{
    // Both edges are rounded, halves upwards, and the width is their distance: 0.6 with width 9.8
    // runs from 1 to 10, so there are 9 columns and the last is 9. A half width rounds up, 11
    // giving 6. A default or NaN scene has no columns, and a huge one stops at INT_MAX.
    const struct {
        Scene scene;
        int firstCol, cols, lastCol, centerCol, halfWidth;
    } cases[] = {
        {Scene(0.4, 0, 10, 1, 1), 0, 10, 9, 4, 5},
        {Scene(0.5, 0, 10, 1, 1), 1, 10, 10, 5, 5},
        {Scene(0.6, 0, 9.8, 1, 1), 1, 9, 9, 5, 5},
        {Scene(0, 0, 10, 10, 1), 0, 10, 9, 4, 5},
        {Scene(0, 0, 11, 11, 1), 0, 11, 10, 5, 6},
        {Scene(-0.5, -0.5, 2, 2, 1), 0, 2, 1, 0, 1},
        {Scene(-0.6, 0, 2, 1, 1), -1, 2, 0, -1, 1},
        {Scene(), 0, 0, -1, -1, 0},
        {Scene(NAN, 0, 5, 1, 1), 0, 0, -1, -1, 0},
        {Scene(0, 0, 1e300, 1, 1), 0, INT_MAX, INT_MAX - 1, INT_MAX - 1, INT_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.scene.getUpperLeftCol(), c.firstCol) << c.scene.getX();
        EXPECT_EQ(c.scene.getNumCols(), c.cols) << c.scene.getX();
        EXPECT_EQ(c.scene.getLowerRightCol(), c.lastCol) << c.scene.getX();
        EXPECT_EQ(c.scene.getCenterCol(), c.centerCol) << c.scene.getX();
        EXPECT_EQ(c.scene.getHalfWidth_i(), c.halfWidth) << c.scene.getX();
    }
    EXPECT_EQ(Scene().getMag(), -1);
    EXPECT_EQ(Scene(1, 2, 3, 4, 0.5), Scene(1, 2, 3, 4, 0.5));
    EXPECT_NE(Scene(1, 2, 3, 4, 0.5), Scene(1, 2, 3, 4, 1));
}

TEST(Geometry, IntersectsAndMovesRectangles)
{
    using Rect = GeomRect<int, true>;
    EXPECT_EQ(Rect(0, 0, 9, 9) & Rect(5, -3, 20, 4), Rect(5, 0, 9, 4));
    EXPECT_EQ(Rect(0, 0, 9, 9) & Rect(10, 0, 20, 9), Rect::empty());
    EXPECT_TRUE(Rect::empty().isEmpty());
    // With true as its second template argument the rectangle includes both corners, so 0 to 9 is
    // 10 wide; with false, as in the last check, the width is the plain difference, 2.5 - 0.5 = 2.
    EXPECT_EQ(Rect(0, 0, 9, 9).getWidth(), 10);
    EXPECT_EQ(Rect(1, 2, 3, 4) + GeomPoint<int>(10, 20), Rect(11, 22, 13, 24));
    EXPECT_EQ(Rect(1, 2, 3, 4) - GeomPoint<int>(1, 2), Rect(0, 0, 2, 2));
    EXPECT_EQ((GeomRect<float, false>(0.5f, 0, 2.5f, 1).getWidth()), 2.0f);
}
