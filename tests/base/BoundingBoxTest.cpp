/*
 * Fixes the meaning of an integer box whose bounds are inclusive, from the empty box up to polygon
 * clipping. Results come back through an output argument while the return value tells whether
 * anything was met, so the tests check both. Several outputs start with recognisable values to
 * show that a miss leaves them alone.
 */
#include <ovin/base/BoundingBox.h>

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <vector>

using namespace Ovin;

namespace Ovin {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of BoundingBox.
void PrintTo(const BoundingBox& b, std::ostream* out)
{
    *out << "(" << b.minX << ", " << b.minY << ", " << b.maxX << ", " << b.maxY << ")";
}
} // namespace Ovin

TEST(BoundingBox, EmptyBoxMeetsNothingAndVanishesInUnions)
{
    const BoundingBox empty;
    const BoundingBox b(0, 0, 10, 10);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.intersects(b));
    EXPECT_FALSE(b.intersects(empty));
    EXPECT_FALSE(empty.intersects(empty));
    BoundingBox out;
    empty.getUnion(b, out);
    EXPECT_EQ(out, b);
    b.getUnion(BoundingBox(-5, 3, 4, 20), out);
    EXPECT_EQ(out, BoundingBox(-5, 0, 10, 20));
}

TEST(BoundingBox, IntersectsOnSharedPositionsOnly)
{
    const BoundingBox a(0, 0, 10, 10);
    BoundingBox out(1, 2, 3, 4);
    // Bounds are inclusive: two boxes that share only position (10, 10) meet in a box of that one
    // position. Starting at x = 11 is already a miss.
    EXPECT_TRUE(a.getIntersection(BoundingBox(10, 10, 20, 20), out));
    EXPECT_EQ(out, BoundingBox(10, 10, 10, 10));
    out = BoundingBox(1, 2, 3, 4);
    EXPECT_FALSE(a.getIntersection(BoundingBox(11, 0, 20, 10), out));
    EXPECT_EQ(out, BoundingBox(1, 2, 3, 4));
    EXPECT_TRUE(a.getIntersection(BoundingBox(-5, 4, 5, 30), out));
    EXPECT_EQ(out, BoundingBox(0, 4, 5, 10));
}

TEST(BoundingBox, SetsExpandsAndClips)
{
    const Offset points[] = {{3, 7}, {-2, 9}, {5, 1}};
    BoundingBox b;
    b.set(3, points);
    EXPECT_EQ(b, BoundingBox(-2, 1, 5, 9));
    // Unlike expandToInclude, set drops the former extent, so only the first point counts.
    b.set(1, points);
    EXPECT_EQ(b, BoundingBox(3, 7, 3, 7));
    b.expandToInclude(3, points);
    EXPECT_EQ(b, BoundingBox(-2, 1, 5, 9));
    EXPECT_EQ(BoundingBox(0, 0, 100, 100).clipToBounds({-5, 50}), Offset(0, 50));
    EXPECT_EQ(BoundingBox(0, 0, 100, 100).clipToBounds({500, 101}), Offset(100, 100));

    // One point raises only the maximum of the empty box, which stays empty.
    BoundingBox empty;
    empty.expandToInclude(Offset(4, 4));
    EXPECT_EQ(empty, BoundingBox(INT_MAX, INT_MAX, 4, 4));
}

TEST(BoundingBox, ClipsPolygonsToTheIntegerBoxOfWhatRemains)
{
    const BoundingBox box(0, 0, 100, 100);
    // The remainder is rounded with ties to even: corners at 2.5 and 3.5 give 2 and 4, and a side
    // at 50.5 gives 50. The triangle around a corner touches the box only at (100, 0), where its
    // long edge passes, and that still counts as meeting.
    const struct {
        const char* name;
        std::vector<Point2d> polygon;
        bool meets;
        BoundingBox expected;
    } cases[] = {
        {"inside", {{10.0, 10.0}, {20.0, 10.0}, {20.0, 20.0}}, true, {10, 10, 20, 20}},
        {"inside, closed", {{10.0, 10.0}, {20.0, 10.0}, {20.0, 20.0}, {10.0, 10.0}}, true, {10, 10, 20, 20}},
        {"holds the box", {{-50.0, -50.0}, {300.0, -50.0}, {-50.0, 300.0}}, true, {0, 0, 100, 100}},
        {"half-way corners", {{2.5, 2.5}, {3.5, 2.5}, {3.5, 3.5}, {2.5, 3.5}}, true, {2, 2, 4, 4}},
        {"crosses one side", {{50.5, -10.0}, {150.0, -10.0}, {150.0, 110.0}, {50.5, 110.0}}, true, {50, 0, 100, 100}},
        {"two points across", {{-10.0, 50.0}, {110.0, 50.0}}, true, {0, 50, 100, 50}},
        {"off a corner", {{110.0, -10.0}, {120.0, -10.0}, {120.0, -5.0}}, false, {}},
        {"around a corner", {{90.0, -10.0}, {110.0, -10.0}, {110.0, 10.0}}, true, {100, 0, 100, 0}},
        {"one point", {{5.0, 5.0}}, false, {}},
    };
    for (const auto& c : cases) {
        const BoundingBox untouched(-7, -7, -7, -7);
        BoundingBox out = untouched;
        EXPECT_EQ(box.getIntersection(static_cast<int>(c.polygon.size()), c.polygon.data(), out), c.meets) << c.name;
        EXPECT_EQ(out, c.meets ? c.expected : untouched) << c.name;
    }
}

TEST(BoundingBox, ClippedExtentSaturatesAtTheIntegerRange)
{
    // The width of this box, 2^32 - 1, does not fit an int, and the polygon's corners lie far
    // outside the range.
    const BoundingBox huge(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    const Point2d polygon[] = {{-1e300, -1e300}, {1e300, -1e300}, {1e300, 1e300}, {-1e300, 1e300}};
    BoundingBox out;
    ASSERT_TRUE(huge.getIntersection(4, polygon, out));
    EXPECT_EQ(out, huge);
}
