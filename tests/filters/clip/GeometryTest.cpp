/*
 * Checks a convex hull class and a line segment class against independent calculations and
 * hand-worked figures. Random point sets go through the hull under test and through a monotone
 * chain written here, and the results are compared index by index, so both must start at the same
 * point and turn the same way. The other cases pin small and degenerate sets, pseudo-angles,
 * enclosing rectangles, perpendicular feet and segment crossings. Where an output might be left
 * untouched, the tests fill it with a marker value first.
 */
#include <ovin/filters/clip/ConvexHull.h>
#include <ovin/filters/clip/LineSegment2d.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using InternalFilters::ConvexHull;
using InternalFilters::LineSegment2d;
using P = Ovin::Point2d;

namespace {

// The first call computes the hull and returns its point count, which sizes the buffer for the
// copy; the order matters, because copying before the computation writes nothing.
std::vector<P> hullOf(ConvexHull& hull)
{
    std::vector<P> points(std::size_t(hull.calculateConvexHull()));
    hull.getConvexHull(int(points.size()), points.data());
    return points;
}

// Positive when o, a, b turn left: (0, 0), (1, 0), (0, 1) gives 1 * 1 - 0 * 0 = 1. Zero means the
// three points are in line.
double cross(const P& o, const P& a, const P& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

/// The hull by the monotone chain, counter-clockwise from the lowest point (leftmost among equals), without
/// points inside an edge.
std::vector<P> bruteHull(std::vector<P> points)
{
    // Both passes would push a single point and pop it again, leaving an empty hull.
    if (points.size() < 2)
        return points;
    std::sort(points.begin(), points.end(),
              [](const P& a, const P& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<P> hull;
    for (int pass = 0; pass < 2; ++pass) {
        // Pops stop at this index, so the second pass cannot eat into the finished lower chain.
        const std::size_t start = hull.size();
        for (const P& p : points) {
            // Zero counts as a reason to pop, which removes points inside an edge: (1, 0) goes
            // when (2, 0) follows (0, 0) and (1, 0).
            while (hull.size() >= start + 2 && cross(hull[hull.size() - 2], hull.back(), p) <= 0)
                hull.pop_back();
            hull.push_back(p);
        }
        // The last point of one chain is the first of the next, so it is dropped here to appear
        // once.
        hull.pop_back();
        std::reverse(points.begin(), points.end());
    }
    const auto lowest = std::min_element(hull.begin(), hull.end(),
                                         [](const P& a, const P& b) { return a.y < b.y || (a.y == b.y && a.x < b.x); });
    std::rotate(hull.begin(), lowest, hull.end());
    return hull;
}

void expectNear(const P& got, const P& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-9) << what;
    EXPECT_NEAR(got.y, want.y, 1e-9) << what;
}

} // namespace

TEST(ConvexHull, RandomSetsMatchTheMonotoneChain)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> coordinate(-100, 100);
    for (int n = 0; n < 400; ++n) {
        std::vector<P> points(std::size_t(1 + random() % 40));
        for (auto& p : points)
            p = P(coordinate(random), coordinate(random));
        ConvexHull hull;
        hull.appendPoints(int(points.size()), points.data());
        const std::vector<P> got = hullOf(hull), want = bruteHull(points);
        // Sizes are asserted first, so the loop below stays inside both vectors.
        ASSERT_EQ(got.size(), want.size()) << "set " << n;
        for (std::size_t i = 0; i < want.size(); ++i)
            ASSERT_TRUE(got[i] == want[i]) << "set " << n << ", hull point " << i;
    }
}

TEST(ConvexHull, WorkedSets)
{
    struct Case {
        std::vector<P> points;
        std::vector<P> hull;
    };
    // In the first set (1, 0) lies inside an edge and (1, 1) inside the hull, so four of six
    // points remain. In the last set the point 1e-11 above the origin merges with it and two
    // points remain.
    const Case cases[] = {
        {{P(0, 0), P(1, 0), P(2, 0), P(2, 2), P(0, 2), P(1, 1)}, {P(0, 0), P(2, 0), P(2, 2), P(0, 2)}},
        {{P(3, 0), P(1, 0), P(2, 5)}, {P(1, 0), P(3, 0), P(2, 5)}},
        {{P(4, 4)}, {P(4, 4)}},
        {{P(1, 1), P(5, 2)}, {P(1, 1), P(5, 2)}},
        {{P(0, 0), P(0.0, 1e-11), P(1, 1)}, {P(0, 0), P(1, 1)}},
    };
    for (const Case& c : cases) {
        std::vector<P> points = c.points;
        ConvexHull hull;
        hull.appendPoints(int(points.size()), points.data());
        const auto got = hullOf(hull);
        ASSERT_EQ(got.size(), c.hull.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(got[i] == c.hull[i]) << i;
    }
    std::vector<P> square{P(0, 0), P(4, 0), P(4, 4), P(0, 4)};
    ConvexHull hull(4, square.data());
    P out[4];
    hull.getConvexHull(4, out);
    EXPECT_TRUE(out[0] == P(0, 0)) << "nothing is copied before the hull is computed";
    // (0, 0) is also the square's first hull point, so the check above alone could not tell a
    // copied point from an untouched one. This marker can.
    out[0] = P(9, 9);
    hull.getConvexHull(4, out);
    EXPECT_TRUE(out[0] == P(9, 9));
    EXPECT_EQ(hull.calculateConvexHull(), 4);
    P two[2] = {P(9, 9), P(9, 9)};
    P sentinel[1] = {P(7, 7)};
    hull.getConvexHull(1, two);
    EXPECT_TRUE(two[1] == P(9, 9)) << "only as many as asked";
    hull.appendPoints(1, sentinel);
    EXPECT_EQ(hull.calculateConvexHull(), 4) << "a computed hull stays";

    ConvexHull corners;
    // A corner and two sides add four points: (1, 1), then (3, 1), (3, 4) and (1, 4).
    corners.appendCoords(P(1, 1), Ovin::Vector2d(2, 0), Ovin::Vector2d(0, 3));
    EXPECT_EQ(hullOf(corners).size(), 4u);
    const std::vector<P> want{P(1, 1), P(3, 1), P(3, 4), P(1, 4)};
    const auto cornerHull = hullOf(corners);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(cornerHull[i] == want[i]);
}

TEST(ConvexHull, PseudoAngles)
{
    ConvexHull hull;
    struct Case {
        P a;
        double want;
    };
    for (const Case c : {Case{P(1, 0), 0}, Case{P(0, 1), 90}, Case{P(-1, 0), 180}, Case{P(0, -1), 270},
                         Case{P(1, 1), 45}, Case{P(0, 0), 0}})
        EXPECT_DOUBLE_EQ(hull.theta(c.a, P(0, 0)), c.want);
    // Between the worked angles the value only has to rise with the true angle, not equal it.
    // Starting below zero lets the 0 at zero degrees pass the strict comparison.
    double previous = -1;
    for (int degree = 0; degree < 360; ++degree) {
        const double a = degree * M_PI / 180;
        const double t = hull.theta(P(std::cos(a), std::sin(a)), P(0, 0));
        EXPECT_GT(t, previous) << degree;
        previous = t;
    }
}

TEST(ConvexHull, EnclosingRectangles)
{
    std::vector<P> box{P(0, 0), P(4, 0), P(4, 2), P(0, 2)};
    ConvexHull aligned(4, box.data());
    P corner;
    Ovin::Vector2d side1, side2;
    aligned.getMinimumEnclosingRectangle(corner, side1, side2);
    expectNear(corner, P(0, 0), "axis-aligned corner");
    EXPECT_TRUE(side1 == Ovin::Vector2d(4, 0));
    EXPECT_TRUE(side2 == Ovin::Vector2d(0, 2));

    // The rectangle lies along the edge from (-2, -6) to (3, 4), whose direction is (1, 2). The
    // first side is 5.4 times that and the second 1.8 times (2, -1), so their dot product is 19.44
    // - 19.44 = 0.
    std::vector<P> triangle{P(-2, -6), P(3, 4), P(-6, -5)};
    ConvexHull slanted(3, triangle.data());
    slanted.getMinimumEnclosingRectangle(corner, side1, side2);
    expectNear(corner, P(-6, -5), "slanted corner");
    expectNear(P(side1.x, side1.y), P(5.4, 10.8), "first side");
    expectNear(P(side2.x, side2.y), P(3.6, -1.8), "second side");

    ConvexHull empty;
    // With no points there is no rectangle, and the marker must survive the call.
    corner = P(7, 7);
    empty.getMinimumEnclosingRectangle(corner, side1, side2);
    EXPECT_TRUE(corner == P(7, 7));
    // Hulls whose first edge has no point beyond its perpendicular on one side still give an answer.
    for (const auto& points :
         {std::vector<P>{P(0, 0), P(3, 0), P(0, 5)}, std::vector<P>{P(2, 2)}, std::vector<P>{P(0, 0), P(1, 3)}}) {
        std::vector<P> copy = points;
        ConvexHull hull(int(copy.size()), copy.data());
        hull.getMinimumEnclosingRectangle(corner, side1, side2);
        EXPECT_TRUE(std::isfinite(corner.x) && std::isfinite(side1.x) && std::isfinite(side2.y));
    }
}

TEST(LineSegment2d, LinesAndTheirFeet)
{
    struct Case {
        P start, end, p;
        double distance;
        P foot;
    };
    // One vertical, one horizontal and one sloped line. For the sloped line y = x the foot from
    // (2, 0) is (1, 1), at distance sqrt(2).
    for (const Case& c : {Case{P(0, 0), P(0, 5), P(3, 1), 3, P(0, 1)}, Case{P(0, 2), P(5, 2), P(1, 7), 5, P(1, 2)},
                          Case{P(0, 0), P(2, 2), P(2, 0), std::sqrt(2.0), P(1, 1)}}) {
        LineSegment2d line(c.start, c.end);
        line.set();
        EXPECT_NEAR(line.perpDist(c.p), c.distance, 1e-12);
        expectNear(line.perpIntercept(c.p), c.foot, "foot");
    }
    // An x difference of 1e-20 is still not zero, so the line must not be taken for a vertical
    // one.
    LineSegment2d nearlyVertical(P(0, 0), P(1e-20, 5.0));
    nearlyVertical.set();
    EXPECT_EQ(nearlyVertical.kind, LineSegment2d::kSloped);
    LineSegment2d diagonal(P(0, 0), P(2, 2));
    diagonal.set();
    EXPECT_EQ(diagonal.slope, 1);
    EXPECT_EQ(diagonal.intercept, 0);
    EXPECT_EQ(LineSegment2d(P(0, 0), P(3, 4)).length(), 5);
}

TEST(LineSegment2d, Intersections)
{
    struct Case {
        P a0, a1, b0, b1;
        bool meet;
        bool pointSet;
        P point;
    };
    // A touch at an end point counts as meeting, as in the second case. In the third the lines
    // cross at (2, 0), past the first segment's end at x = 1: the answer is false, yet the point
    // is written. Parallel, overlapping and zero-length segments leave the point alone.
    const Case cases[] = {
        {P(0, 0), P(2, 2), P(0, 2), P(2, 0), true, true, P(1, 1)},
        {P(0, 0), P(1, 1), P(0, 2), P(2, 0), true, true, P(1, 1)},
        {P(0, 0), P(1, 0), P(2, -1), P(2, 1), false, true, P(2, 0)},
        {P(0, 0), P(4, 0), P(1, 0), P(3, 0), false, false, P()},
        {P(0, 0), P(4, 0), P(0, 1), P(4, 1), false, false, P()},
        {P(1, 1), P(1, 1), P(0, 0), P(2, 2), false, false, P()},
        {P(0, 0), P(2, 2), P(1, 1), P(1, 1), false, false, P()},
    };
    for (const Case& c : cases) {
        P point(-99, -99);
        EXPECT_EQ(LineSegment2d(c.a0, c.a1).intersectWith(LineSegment2d(c.b0, c.b1), point), c.meet);
        if (c.pointSet)
            expectNear(point, c.point, "crossing");
        else
            EXPECT_TRUE(point == P(-99, -99)) << "left alone";
    }
}
