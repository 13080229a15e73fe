/*
 * Compares polygon, disc and wide arc clips, row by row, with reference shapes computed here in
 * plain arithmetic. A clip is read as runs of start and length. For the computed comparisons
 * polygon runs become merged inclusive ranges, and disc and arc runs become pixel sets, so the way
 * a row is divided into runs does not affect them; the worked cases compare the runs themselves.
 * Rows count from row 0 of the image, not from the top of the shape. Further cases feed
 * coordinates near the ends of int, values that are not numbers and sizes that cannot be drawn.
 */
#include <ovin/filters/clip/CircularClips.h>
#include <ovin/filters/clip/PolygonalClip.h>
#include <ovin/filters/clip/SpanFilter.h>

#include "ClipFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <random>

using namespace OvinFilters;
using namespace Testing;

namespace {

// Holds the product of an edge's width and its doubled row distance. In the "extreme" polygon one
// edge is 2^31 + 3 wide and its doubled distance is at least 2^32 on the rows read, so the product
// passes the signed 64-bit limit.
__extension__ using Wide = __int128;

Ovin::Point2d P(double x, double y)
{
    return {x, y};
}

/// The polygon's pixels of row y straight from the geometry: each edge crosses its first row half a row below its
/// upper end and every later row at the row's top, rounded with halves away from the upper end; an edge counts
/// on the rows from its upper end to the one before its lower end, and on the polygon's last row too when it ends
/// there. Pixels between alternate crossings are inside.
/// Inclusive pixel ranges, merged where they touch or overlap.
using Ranges = std::vector<std::pair<std::int64_t, std::int64_t>>;

Ranges merged(Ranges ranges)
{
    // Once sorted by first pixel, a range can only join the last one kept. {0, 2} and {3, 5} touch
    // and become {0, 5}; the maximum below keeps {0, 9} whole when {2, 4} follows it.
    std::sort(ranges.begin(), ranges.end());
    Ranges out;
    for (auto range : ranges)
        if (!out.empty() && range.first <= out.back().second + 1)
            out.back().second = std::max(out.back().second, range.second);
        else
            out.push_back(range);
    return out;
}

Ranges rangesOf(const Runs& runs)
{
    Ranges ranges;
    // Widened before the sum, since a start near INT_MAX plus a length would overflow int. The run
    // {0, 2} becomes the inclusive range 0 to 1.
    for (auto [x, length] : runs)
        ranges.emplace_back(x, std::int64_t(x) + length - 1);
    return merged(ranges);
}

Ranges polygonRow(const std::vector<Ovin::Point2d>& points, std::int64_t y)
{
    // Halves go up: 2.5 becomes 3 and -2.5 becomes -2. Values beyond int stop at its ends, and a
    // value that is not a number counts as INT_MIN.
    auto round = [](double v) -> std::int64_t {
        return std::isnan(v) ? INT_MIN : std::clamp<std::int64_t>(std::int64_t(std::floor(v + 0.5)), INT_MIN, INT_MAX);
    };
    std::int64_t lastRow = INT64_MIN;
    for (const auto& p : points)
        lastRow = std::max(lastRow, round(p.y));
    std::vector<Wide> crossings;
    for (std::size_t k = 0; k < points.size(); ++k) {
        const auto& a = points[k];
        const auto& b = points[(k + 1) % points.size()];
        std::int64_t x0 = round(a.x), y0 = round(a.y), x1 = round(b.x), y1 = round(b.y);
        // A horizontal edge adds no crossing; its pixels come from the edges that meet its ends.
        if (y0 == y1)
            continue;
        // From here on (x0, y0) is the upper end, so dy is positive and the rounding does not
        // depend on the direction in which the polygon was drawn.
        if (y0 > y1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        // Leaving out the lower end makes a vertex between two descending edges count once, which
        // keeps the crossings in pairs. The exception for the last row keeps the bottom of the
        // shape: a rectangle from y 0 to 5 fills six rows, not five.
        if (y < y0 || y < 0 || (y >= y1 && !(y == lastRow && y1 == y)))
            continue;
        const Wide dy = y1 - y0, dx = x1 - x0, run = dx < 0 ? -dx : dx;
        // Distances are in half rows, so the first row is measured half a row down. For the edge
        // (0, 0) to (10, 10), row 0 gives (10 * 1 + 10) / 20 = 1, row 1 gives (10 * 2 + 10) / 20 =
        // 1 and row 2 gives (10 * 4 + 10) / 20 = 2. This is why the first two rows of such a
        // triangle are equally long.
        const Wide halfRows = y == y0 ? 1 : 2 * (y - y0);
        const Wide steps = (run * halfRows + dy) / (2 * dy);
        crossings.push_back(dx < 0 ? x0 - steps : x0 + steps);
    }
    std::sort(crossings.begin(), crossings.end());
    Ranges ranges;
    // Sorted crossings are taken in pairs, entering and leaving, and both end pixels belong to the
    // range.
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2)
        ranges.emplace_back(std::int64_t(crossings[i]), std::int64_t(crossings[i + 1]));
    return merged(ranges);
}

void expectPolygon(const std::vector<Ovin::Point2d>& points, int rows, const std::string& what)
{
    PolygonalClip clip(int(points.size()), points.data(), PolygonalClip::kIntersect);
    const std::vector<Runs> got = runsOf(clip, rows);
    // A failed assertion leaves only this helper, so a caller that loops goes on to its next
    // polygon.
    for (int y = 0; y < int(got.size()); ++y)
        ASSERT_EQ(rangesOf(got[std::size_t(y)]), polygonRow(points, y)) << what << ", row " << y;
}

} // namespace

TEST(PolygonalClip, WorkedPolygons)
{
    struct Case {
        const char* what;
        std::vector<Ovin::Point2d> points;
        std::vector<Runs> want;
    };
    std::vector<Runs> triangle{{{0, 2}}, {{0, 2}}};
    for (int k = 2; k <= 10; ++k)
        triangle.push_back({{0, k + 1}});
    // At row 5 the right-hand edge at x = 10 has ended and the one at x = 5 takes over, so five
    // rows of 11 pixels are followed by six rows of 6.
    std::vector<Runs> lShape(5, Runs{{0, 11}});
    lShape.resize(11, Runs{{0, 6}});
    // Two points form an edge and its way back, so both crossings of a row coincide and leave one
    // pixel. In row 0 that is x = 1, from (4 * 1 + 4) / 8. Repeating the first point at the end
    // only adds an edge of no height.
    const Case cases[] = {
        {"rectangle", {P(0, 0), P(10, 0), P(10, 5), P(0, 5)}, std::vector<Runs>(6, Runs{{0, 11}})},
        {"triangle", {P(0, 0), P(10, 10), P(0, 10)}, triangle},
        {"L shape", {P(0, 0), P(10, 0), P(10, 5), P(5, 5), P(5, 10), P(0, 10)}, lShape},
        {"closed already", {P(0, 0), P(10, 0), P(10, 5), P(0, 5), P(0, 0)}, std::vector<Runs>(6, Runs{{0, 11}})},
        {"two points", {P(0, 0), P(4, 4)}, {{{1, 1}}, {{1, 1}}, {{2, 1}}, {{3, 1}}, {{4, 1}}}},
    };
    for (const Case& c : cases) {
        PolygonalClip clip(int(c.points.size()), c.points.data(), PolygonalClip::kUnite);
        EXPECT_EQ(clip.numRows(), int(c.want.size())) << c.what;
        // Asks for three rows too many, so reading must stop by itself at the shape's last row.
        EXPECT_EQ(runsOf(clip, clip.numRows() + 3), c.want) << c.what;
        // The clone is made after the original has been read to its end and must still deliver the
        // rows from the top.
        std::unique_ptr<SpanProviderInterface> copy(clip.clone());
        EXPECT_EQ(runsOf(*copy, clip.numRows()), c.want) << c.what << " cloned";
    }
    const Ovin::Point2d rectangle[] = {P(0, 0), P(10, 0), P(10, 5), P(0, 5)};
    EXPECT_EQ(PolygonalClip(4, rectangle, PolygonalClip::kIntersect).bounds(), Ovin::BoundingBox(0, 0, 10, 5));
    EXPECT_EQ(PolygonalClip(4, rectangle, PolygonalClip::kUnite).mode(), SpanProviderInterface::kUnion);
    EXPECT_EQ(PolygonalClip(4, rectangle, PolygonalClip::kIntersect).mode(), SpanProviderInterface::kIntersection);
    EXPECT_EQ(PolygonalClip(4, rectangle, PolygonalClip::Operation(2)).mode(), SpanProviderInterface::kIntersection);
}

TEST(PolygonalClip, RandomPolygonsMatchTheGeometry)
{
    std::mt19937 random(11);
    for (int n = 0; n < 300; ++n) {
        std::vector<Ovin::Point2d> points(std::size_t(3 + random() % 8));
        // A spread of 8 puts every third polygon wholly at negative coordinates; the others range
        // from -10 to just under 50, so the 80 rows asked for reach past all of them.
        const double spread = n % 3 == 0 ? 8.0 : 60.0;
        for (auto& p : points)
            p = Ovin::Point2d(double(random() % 1000) / 1000 * spread - 10,
                              double(random() % 1000) / 1000 * spread - 10);
        expectPolygon(points, 80, "polygon " + std::to_string(n));
    }
}

TEST(PolygonalClip, CoordinatesAtTheEndsOfInt)
{
    // Edges from far above and far to the sides cross the first rows; long rows and tall edges need 64 bits.
    expectPolygon({P(-2.1e9, -2.1e9), P(2.1e9, -2.0e9), P(1.0e9, 30), P(-1.5e9, 25)}, 40, "wide");
    expectPolygon({P(3, -2147483648.0), P(2147483647.0, 2147483647.0), P(-2147483648.0, 12)}, 30, "extreme");
    const Ovin::Point2d tall[] = {P(0, 0), P(5, 3e9), P(-5, 3e9)};
    PolygonalClip clip(3, tall, PolygonalClip::kIntersect);
    // The lower points are cut to row INT_MAX. Counting from row 0 would need one more than int
    // can hold, so the count stays at INT_MAX.
    EXPECT_EQ(clip.numRows(), INT_MAX);
    EXPECT_EQ(runsOf(clip, 3), (std::vector<Runs>{{{0, 1}}, {{0, 1}}, {{0, 1}}}));
}

TEST(PolygonalClip, PolygonsWithoutArea)
{
    // Both x values round to 3, so the polygon has no width. It still reports the rows 0 to 4,
    // each without a run.
    const Ovin::Point2d thin[] = {P(2.5, 0), P(3.49, 4)};
    PolygonalClip flat(2, thin, PolygonalClip::kIntersect);
    EXPECT_TRUE(flat.bounds().isEmpty());
    EXPECT_EQ(flat.numRows(), 5);
    EXPECT_EQ(runsOf(flat, 5), std::vector<Runs>(5));
    PolygonalClip none(0, nullptr, PolygonalClip::kIntersect);
    EXPECT_TRUE(none.bounds().isEmpty());
    EXPECT_EQ(runsOf(none, 2), std::vector<Runs>(1)) << "no rows at all";
    // Nothing is expected of the rows; reading them merely has to come to an end.
    const Ovin::Point2d notNumbers[] = {P(NAN, 1), P(4, NAN), P(NAN, NAN)};
    PolygonalClip nan(3, notNumbers, PolygonalClip::kIntersect);
    runsOf(nan, 3);
    // The rows above the polygon are counted too: the last row is 25, so there are 26, and the
    // first 20 are empty.
    const Ovin::Point2d below[] = {P(0, 20), P(5, 20), P(5, 25)};
    PolygonalClip late(3, below, PolygonalClip::kIntersect);
    EXPECT_EQ(late.numRows(), 26);
    const auto rows = runsOf(late, 26);
    EXPECT_TRUE(std::all_of(rows.begin(), rows.begin() + 20, [](const Runs& r) { return r.empty(); }));
}

TEST(PolygonalClip, ClipsThroughASpanFilter)
{
    // The star crosses itself and reaches above row 0 and past both sides of the image, so pairing
    // of crossings and cutting to the row are both exercised.
    const std::vector<Ovin::Point2d> star{P(12, -4), P(18, 14), P(-3, 3), P(27, 3), P(6, 14)};
    SpanFilter filter(blankRows(20, 12));
    filter.appendSpanProvider(PolygonalClip(int(star.size()), star.data(), PolygonalClip::kIntersect), {0, 0},
                              SpanFilter::kInside);
    const auto rows = runsOf(filter);
    for (int y = 0; y < 12; ++y) {
        Ranges want;
        // The reference ranges are not limited to the image. Those wholly off the row are dropped
        // and the rest are cut to columns 0 to 19.
        for (auto [first, last] : polygonRow(star, y))
            if (last >= 0 && first < 20)
                want.emplace_back(std::max<std::int64_t>(first, 0), std::min<std::int64_t>(last, 19));
        EXPECT_EQ(rangesOf(rows[std::size_t(y)]), want) << "row " << y;
    }
}

namespace {

/// The half-widths of a circle, top row first, by the midpoint circle algorithm with second-order differences.
std::vector<int> midpointHalfWidths(int r)
{
    // A radius below one leaves a single row of one pixel, half-width 0.
    if (r < 1)
        return {0};
    std::vector<int> table(std::size_t(r) + 1);
    int x = 0, y = r, d = 1 - r, dE = 3, dSE = 5 - 2 * r;
    do {
        // Walks one eighth of the circle and fills two rows per step by symmetry: the row at
        // distance x from the centre gets half-width y, and the row at distance y gets x. For r =
        // 2 the table becomes {1, 2, 2}, a disc with rows of 3, 5, 5, 5 and 3 pixels.
        table[std::size_t(r - x)] = y;
        if (d >= 0) {
            d += dSE;
            dSE += 2;
            // Written only when y is about to shrink, because x is then the widest value reached
            // in that row.
            table[std::size_t(r - y)] = x;
            --y;
        } else {
            d += dE;
        }
        dSE += 2;
        dE += 2;
        ++x;
    } while (y > x);
    // Fills the row where the two walks meet, which the loop may leave before writing.
    table[std::size_t(r - y)] = x;
    return table;
}

} // namespace

TEST(CircleImp, HalfWidthsFollowTheMidpointRule)
{
    for (int r = 0; r <= 3000; ++r) {
        const std::vector<int> table = midpointHalfWidths(r);
        const CircleImp circle(Ovin::Offset(0, 0), r);
        for (int i = 0; i <= std::max(r, 0); ++i)
            ASSERT_EQ(circle.halfWidth(r - i), table[std::size_t(i)]) << "radius " << r << ", entry " << i;
    }
    // A table for the larger radius would take about 4 GiB, so these sizes are checked by formula
    // at the centre, the top and halfway up.
    for (int r : {1 << 20, (1 << 30) - 1}) {
        const CircleImp circle(Ovin::Offset(0, 0), r);
        EXPECT_EQ(circle.halfWidth(0), r);
        // The top row reaches as far as the circle stays above height r - 1/2, so x squared is
        // below r - 1/4. For r = 2 that gives floor(1.32) = 1, as in the table.
        EXPECT_EQ(circle.halfWidth(r), int(std::floor(std::sqrt(4.0 * r - 1) / 2))) << "the top row of a large circle";
        const int row = r / 2;
        const double w = std::sqrt(double(r) * r - double(row) * row);
        EXPECT_NEAR(circle.halfWidth(row), w, 1.0);
    }
    EXPECT_EQ(CircleImp::roundAndClipToInt(2.5), 3);
    EXPECT_EQ(CircleImp::roundAndClipToInt(-2.5), -2);
    EXPECT_EQ(CircleImp::roundAndClipToInt(1e12), INT_MAX);
    EXPECT_EQ(CircleImp::roundAndClipToInt(-1e12), INT_MIN);
    EXPECT_EQ(CircleImp::roundAndClipToInt(NAN), INT_MIN);
}

TEST(CircularClip, DiscsMatchTheirMidpointMask)
{
    {
        CircularClip disc(P(10, 20), 1);
        EXPECT_EQ(disc.bounds(), Ovin::BoundingBox(9, 19, 11, 21));
        EXPECT_EQ(disc.numRows(), 22);
        // The top of the disc is row 19, so 19 empty rows come first, then rows of 1, 3 and 1
        // pixels.
        std::vector<Runs> want(19);
        want.insert(want.end(), {{{10, 1}}, {{9, 3}}, {{10, 1}}});
        disc.begin();
        EXPECT_EQ(disc.numSpans(), 1) << "a row above the disc still counts one run";
        EXPECT_EQ(runsOf(disc, 30), want);
    }
    struct Case {
        double cx, cy, radius;
    };
    for (const Case c : {Case{10.5, 3.5, 2}, Case{30, 8, 5}, Case{4, -3, 6.4}, Case{-2, 5, 3}, Case{7, 7, 0.5}}) {
        // Centre and radius are rounded separately, halves up: (10.5, 3.5) becomes (11, 4) and
        // radius 0.5 becomes 1.
        const int cx = int(std::floor(c.cx + 0.5)), cy = int(std::floor(c.cy + 0.5)),
                  r = int(std::floor(c.radius + 0.5));
        const std::vector<int> table = midpointHalfWidths(r);
        CircularClip disc(Ovin::Point2d(c.cx, c.cy), c.radius);
        const auto rows = runsOf(disc, cy + r + 1);
        ASSERT_EQ(int(rows.size()), cy + r + 1);
        for (int y = 0; y <= cy + r; ++y) {
            // Columns are not cut at 0: the disc at x = -2 with radius 3 is expected to reach from
            // -5 to 1.
            std::set<int> want;
            const int distance = std::abs(y - cy);
            if (distance <= r) {
                const int w = table[std::size_t(r - distance)];
                for (int x = cx - w; x <= cx + w; ++x)
                    want.insert(x);
            }
            EXPECT_EQ(pixelsOf(rows[std::size_t(y)]), want) << c.cx << ", " << c.cy << " radius " << c.radius;
        }
    }
}

TEST(CircularClip, ShapesThatCannotBeDrawn)
{
    // 0.4 rounds to radius 0. For 1.5e9 the centre plus radius still fits in an int, but the row
    // of 3e9 + 1 pixels would not.
    for (const double radius : {0.4, -3.0, double(NAN), 2147483647.0, 1.5e9, 1e300}) {
        CircularClip disc(P(5, 5), radius);
        EXPECT_TRUE(disc.bounds().isEmpty()) << radius;
        disc.begin();
        int x = 0, length = 0;
        EXPECT_FALSE(disc.getNextSpan(x, length)) << radius;
    }
    // 2147483000 + 1000 lies past INT_MAX, so the right edge has no valid column.
    CircularClip offEdge(P(2147483000.0, 5), 1000);
    EXPECT_TRUE(offEdge.bounds().isEmpty());
    CircularClip low(P(5, 2147483000.0), 1000);
    EXPECT_TRUE(low.bounds().isEmpty()) << "its row count would pass int";
}

namespace {

/// The band's pixels of row y by the circles alone: inside the outer disc and not strictly inside the inner one.
std::set<int> bandRow(int cx, int cy, int outer, int inner, int y)
{
    const std::vector<int> big = midpointHalfWidths(outer), small = midpointHalfWidths(inner);
    std::set<int> pixels;
    const int distance = std::abs(y - cy);
    if (distance > outer)
        return pixels;
    const int wo = big[std::size_t(outer - distance)];
    // -1 marks a row that misses the inner circle, where the whole width belongs to the band.
    const int wi = distance <= inner ? small[std::size_t(inner - distance)] : -1;
    // The inner circle's own edge pixels stay in. In the centre row of the ring with radii 10 and
    // 6 around 20, the pixels are 10 to 14 and 26 to 30.
    for (int x = cx - wo; x <= cx + wo; ++x)
        if (wi < 0 || x <= cx - wi || x >= cx + wi)
            pixels.insert(x);
    return pixels;
}

} // namespace

TEST(WideArcClip, RingsAndQuarters)
{
    const double pi = std::numbers::pi;
    {
        // The start vector's length is the inner radius and the width is added outside it: 6 + 4 =
        // 10, hence bounds from 10 to 30.
        WideArcClip ring(P(20, 20), Ovin::Vector2d(6, 0), 2 * pi, 4);
        EXPECT_EQ(ring.bounds(), Ovin::BoundingBox(10, 10, 30, 30));
        const auto rows = runsOf(ring, 31);
        ASSERT_EQ(rows.size(), 31u);
        for (int y = 0; y < 31; ++y) {
            EXPECT_EQ(pixelsOf(rows[std::size_t(y)]), bandRow(20, 20, 10, 6, y)) << "ring row " << y;
            EXPECT_LE(rows[std::size_t(y)].size(), 2u);
        }
        // A sweep of 7.0 is more than a full turn and must draw a closed ring. Width 0 still
        // leaves one pixel, the band between radii 7 and 6.
        WideArcClip thin(P(20, 20), Ovin::Vector2d(0, 7), 7.0, 0);
        const auto thinRows = runsOf(thin, 31);
        ASSERT_EQ(thinRows.size(), 28u);
        for (int y = 0; y < 28; ++y)
            EXPECT_EQ(pixelsOf(thinRows[std::size_t(y)]), bandRow(20, 20, 7, 6, y)) << "one pixel thick, row " << y;
    }
    // The sweep from (10, 0) turns towards smaller y, which is up in the image, so the quarter
    // covers rows 35 to 50.
    WideArcClip quarter(P(50, 50), Ovin::Vector2d(10, 0), pi / 2, 5);
    EXPECT_EQ(quarter.bounds(), Ovin::BoundingBox(50, 35, 65, 50));
    EXPECT_EQ(quarter.numRows(), 51);
    const auto rows = runsOf(quarter, 51);
    ASSERT_EQ(rows.size(), 51u);
    for (int y = 0; y < 51; ++y) {
        std::set<int> want;
        if (y <= 50)
            for (int x : bandRow(50, 50, 15, 10, y))
                if (x >= 50)
                    want.insert(x);
        EXPECT_EQ(pixelsOf(rows[std::size_t(y)]), want) << "quarter row " << y;
    }
    // The other three quarters, each the band's pixels on its side of both axes.
    struct Quarter {
        double x, y;
        int sx, sy; // the signs of x - cx and y - cy that belong
    };
    for (const Quarter q : {Quarter{0, -10, -1, -1}, Quarter{-10, 0, -1, 1}, Quarter{0, 10, 1, 1}}) {
        WideArcClip arc(P(50, 50), Ovin::Vector2d(q.x, q.y), pi / 2, 5);
        const auto got = runsOf(arc, 70);
        for (int y = 0; y < int(got.size()); ++y) {
            std::set<int> want;
            // The products with the signs keep the pixels on both axes, where the difference is 0,
            // as part of the quarter.
            if ((y - 50) * q.sy >= 0)
                for (int x : bandRow(50, 50, 15, 10, y))
                    if ((x - 50) * q.sx >= 0)
                        want.insert(x);
            EXPECT_EQ(pixelsOf(got[std::size_t(y)]), want) << "quarter from " << q.x << ", " << q.y << " row " << y;
        }
    }
}

TEST(WideArcClip, ShapesThatCannotBeDrawn)
{
    struct Case {
        double x, y, sweep, width;
    };
    // The first start vector is about 0.36 long, which rounds to radius 0. The others have a
    // negative width, a value that is not a number, or a size that does not fit.
    for (const Case c : {Case{0.3, 0.2, 1, 5}, Case{10, 0, 1, -4}, Case{10, 0, NAN, 3}, Case{10, 0, 1, NAN},
                         Case{1.5e9, 0, 1, 1}, Case{10, 0, 1, 3e9}}) {
        WideArcClip arc(P(50, 50), Ovin::Vector2d(c.x, c.y), c.sweep, c.width);
        EXPECT_TRUE(arc.bounds().isEmpty());
        arc.begin();
        EXPECT_EQ(arc.numSpans(), 0);
        EXPECT_FALSE(arc.nextRow());
    }
}
