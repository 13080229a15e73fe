/*
 * Turns circles and thick arcs into horizontal pixel spans, one row at a time. CircleImp finds a
 * circle's span for a row; CircularClip passes it on, while WideArcClip takes an inner circle out
 * of an outer one and trims the remaining pieces at the arc's two end edges. Both clips centre
 * their circles on (r, r), so local rows and columns run from 0 to 2r, and shift the result by
 * columnOffset_. Callers start with begin, read the spans of row 0, then alternate nextRow and
 * getNextSpan. Geometry that fails the constructor's range checks yields no spans.
 */
#include <ovin/filters/clip/CircularClips.h>

#include "base/Rounding.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <vector>

namespace OvinFilters {

namespace {

// At this radius the widest row has 2 * (2^30 - 1) + 1 = 2^31 - 1 pixels, exactly the largest int,
// so a larger radius could overflow a span's count.
constexpr int kLargestRadius = (1 << 30) - 1;
constexpr double kFullTurn = 2 * std::numbers::pi;

std::uint64_t squareRootFloor(std::uint64_t n)
{
    // A double can't hold every integer above 2^53, so this estimate may be slightly off; the two
    // loops move it to the exact floor.
    auto s = std::uint64_t(std::sqrt(double(n)));
    while (s > 0 && s * s > n)
        --s;
    while ((s + 1) * (s + 1) <= n)
        ++s;
    return s;
}

bool fitsInt(std::int64_t v)
{
    return v >= INT_MIN && v <= INT_MAX;
}

} // namespace

CircleImp::CircleImp(const Ovin::Offset& centre, int radius) : centre_(centre), radius_(std::max(radius, 0)) {}

int CircleImp::roundAndClipToInt(const double& v)
{
    // NaN becomes INT_MIN, which the constructors below then reject as a radius because it isn't
    // positive.
    return std::isnan(v) ? INT_MIN : Ovin::roundHalfUp(v);
}

// The midpoint rule steps x along the octant next to the centre row, keeping y = floor(1/2 + sqrt(r^2 - x^2)),
// the height whose midpoint below lies inside; the mirrored octant gives the rows near the top. Either way a row
// k rows from the centre is as wide as the wider of the two: that y at x = k, and the last x whose y reaches k.
int CircleImp::halfWidth(int distance) const
{
    const std::int64_t r = radius_;
    const std::int64_t k = std::abs(std::int64_t(distance));
    if (r < 1 || k > r)
        return 0;
    // Scaling by 4 keeps the half-pixel terms whole. For r = 5 and k = 3, nearCentre is
    // (floor(sqrt(100 - 36)) + 1) / 2 = 4. For k = 5 it is 0, but nearTop is floor(sqrt(100 - 81))
    // / 2 = 2, so the top row is 5 pixels wide instead of 1.
    const auto rr = std::uint64_t(4 * r * r);
    const std::uint64_t nearCentre = (squareRootFloor(rr - std::uint64_t(4 * k * k)) + 1) / 2;
    std::uint64_t nearTop = 0;
    if (k >= 1)
        nearTop = squareRootFloor(rr - std::uint64_t((2 * k - 1) * (2 * k - 1))) / 2;
    return int(std::max(nearCentre, nearTop));
}

// Writes start and count on success and leaves them alone otherwise. A radius of 0 still covers
// the single centre pixel.
bool CircleImp::span(int row, int& start, int& count) const
{
    if (radius_ > kLargestRadius)
        return false;
    const std::int64_t distance = std::int64_t(row) - centre_.y;
    if (distance < -radius_ || distance > radius_)
        return false;
    const std::int64_t w = halfWidth(int(distance));
    const std::int64_t first = std::int64_t(centre_.x) - w;
    if (!fitsInt(first) || !fitsInt(first + 2 * w))
        return false;
    start = int(first);
    count = int(2 * w + 1);
    return true;
}

Ovin::BoundingBox CircleImp::bounds() const
{
    // The sums are made in 64 bits and then saturated, so a circle near the edge of the int range
    // gets a cut-off box instead of a wrapped one.
    auto clip = [](std::int64_t v) { return int(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); };
    return Ovin::BoundingBox(clip(std::int64_t(centre_.x) - radius_), clip(std::int64_t(centre_.y) - radius_),
                             clip(std::int64_t(centre_.x) + radius_), clip(std::int64_t(centre_.y) + radius_));
}

CircularClip::CircularClip(Ovin::Point2d centre, const double& radius) : centre_(centre), radius_(radius)
{
    const std::int64_t cx = CircleImp::roundAndClipToInt(centre.x);
    const std::int64_t cy = CircleImp::roundAndClipToInt(centre.y);
    const std::int64_t r = CircleImp::roundAndClipToInt(radius);
    // The negated comparison also turns away a NaN radius, for which a plain >= test would be
    // false.
    if (!(radius < 2147483647.0) || r <= 0 || !std::isfinite(centre.x) || !std::isfinite(centre.y))
        return;
    // The extra 1 on the bottom row is needed because rowCount_ is one past it and has to fit an
    // int as well.
    if (r > kLargestRadius || !fitsInt(cx - r) || !fitsInt(cx + r) || !fitsInt(cy - r) || !fitsInt(cy + r + 1))
        return;
    valid_ = true;
    r_ = int(r);
    circle_ = std::make_unique<CircleImp>(Ovin::Offset(r_, r_), r_);
    bounds_ = Ovin::BoundingBox(int(cx - r), int(cy - r), int(cx + r), int(cy + r));
    rowCount_ = bounds_.maxY + 1;
    columnOffset_ = cx - r;
    // This is the local row that belongs to clip row 0. With cy = 10 and r = 5 it is -5, so the
    // circle's top is met at row 5; a circle reaching above row 0 starts at a positive value, part
    // of the way down.
    circleRow_ = -std::int64_t(bounds_.minY);
}

CircularClip::~CircularClip() = default;

SpanProviderInterface* CircularClip::clone() const
{
    return new CircularClip(centre_, radius_);
}

void CircularClip::begin()
{
    rowIndex_ = 0;
    // end resets just rowIndex_, so a second pass depends on this line to bring the local row back
    // in step.
    circleRow_ = valid_ ? -std::int64_t(bounds_.minY) : 0;
}

void CircularClip::end()
{
    rowIndex_ = 0;
}

bool CircularClip::nextRow()
{
    if (rowIndex_ < INT_MAX)
        ++rowIndex_;
    ++circleRow_;
    return rowIndex_ < rowCount_;
}

int CircularClip::numSpans()
{
    // Rows above the circle count as 1 too, so this is an upper bound; the result of getNextSpan
    // tells whether there is a span.
    return rowIndex_ >= 0 && rowIndex_ < rowCount_ ? 1 : 0;
}

bool CircularClip::getNextSpan(int& start, int& count)
{
    // No cursor is kept here: calling again within the same row gives the same span again.
    if (!valid_ || circleRow_ < 0 || circleRow_ >= 2 * std::int64_t(r_) + 1)
        return false;
    int first = 0, length = 0;
    if (!circle_->span(int(circleRow_), first, length))
        return false;
    start = int(first + columnOffset_);
    count = length;
    return true;
}

WideArcClip::WideArcClip(const Ovin::Point2d& centre, const Ovin::Vector2d& startVector, const double& sweep,
                         const double& width)
    : centre_(centre), startVector_(startVector), sweep_(sweep), width_(width)
{
    const double inner = startVector_.length();
    const double outer = inner + width;
    const std::int64_t R = CircleImp::roundAndClipToInt(outer);
    std::int64_t ri = CircleImp::roundAndClipToInt(inner);
    if (!(ri > 0) || !(inner <= 2147483647.0) || !(outer <= 2147483647.0) || R < ri || std::isnan(sweep) ||
        !std::isfinite(centre.x) || !std::isfinite(centre.y) || R > kLargestRadius)
        return;
    // A ring thinner than a pixel can round to equal radii. Moving the inner one in keeps them at
    // least 1 apart.
    if (ri == R)
        ri = R - 1;
    const std::int64_t cx = CircleImp::roundAndClipToInt(centre.x);
    const std::int64_t cy = CircleImp::roundAndClipToInt(centre.y);
    fullRing_ = sweep >= kFullTurn;

    std::vector<std::int64_t> xs, ys;
    auto add = [&](std::int64_t x, std::int64_t y) {
        xs.push_back(x);
        ys.push_back(y);
    };
    if (fullRing_) {
        add(cx - R, cy - R);
        add(cx + R, cy + R);
    } else {
        const Ovin::VectorUL e1(startVector_.normal());
        Ovin::VectorUL e2(e1);
        e2.rotate(sweep);
        // Rows grow downwards but edges are measured upwards, hence the flipped y. Side 1 keeps
        // the pixels at or right of the edge, side 0 those at or left of it: a start edge pointing
        // up has the counterclockwise arc on its left and gets 0, while an end edge pointing up
        // gets 1.
        startEdge_ = {e1.x, -e1.y, e1.angle() > std::numbers::pi ? 1 : 0};
        endEdge_ = {e2.x, -e2.y, e2.angle() <= std::numbers::pi ? 1 : 0};
        for (const Ovin::VectorUL& e : {e1, e2})
            for (const double distance : {double(R), double(ri)})
                add(std::int64_t(std::floor(distance * e.x)) + cx, std::int64_t(std::floor(distance * e.y)) + cy);
        const double a0 = startVector_.angle();
        const double quarter = std::numbers::pi / 2;
        const int q = a0 < quarter ? 0 : a0 < 2 * quarter ? 1 : a0 < 3 * quarter ? 2 : 3;
        const std::int64_t extremes[4][2] = {{cx + R, cy}, {cx, cy - R}, {cx - R, cy}, {cx, cy + R}};
        // Besides its four corner points, an arc can bulge out to the circle's axis extremes.
        // Starting at 45 degrees with a sweep of 180, it ends at 225 and so passes 90 and 180,
        // which adds the top and left extremes but not the bottom. Running to q + 4 covers a sweep
        // that comes round to its first quadrant again.
        for (int k = q + 1; k <= q + 4; ++k)
            if (a0 + sweep > k * quarter)
                add(extremes[k % 4][0], extremes[k % 4][1]);
    }
    const std::int64_t minX = *std::min_element(xs.begin(), xs.end()), maxX = *std::max_element(xs.begin(), xs.end());
    const std::int64_t minY = *std::min_element(ys.begin(), ys.end()), maxY = *std::max_element(ys.begin(), ys.end());
    // The whole outer circle has to fit, not just the arc's box, because spans are taken from the
    // full circle before they are trimmed.
    if (!fitsInt(minX) || !fitsInt(maxX) || !fitsInt(minY) || !fitsInt(maxY + 1) || !fitsInt(cx - R) ||
        !fitsInt(cx + R) || !fitsInt(cy - R) || !fitsInt(cy + R))
        return;
    valid_ = true;
    outerRadius_ = int(R);
    outer_ = std::make_unique<CircleImp>(Ovin::Offset(int(R), int(R)), int(R));
    inner_ = std::make_unique<CircleImp>(Ovin::Offset(int(R), int(R)), int(ri));
    localCentre_ = Ovin::Offset(int(R), int(R));
    columnOffset_ = cx - R;
    bounds_ = Ovin::BoundingBox(int(minX), int(minY), int(maxX), int(maxY));
    rowCount_ = int(maxY + 1);
    circleRow_ = R - cy;
}

WideArcClip::~WideArcClip() = default;

SpanProviderInterface* WideArcClip::clone() const
{
    return new WideArcClip(centre_, startVector_, sweep_, width_);
}

void WideArcClip::begin()
{
    rowIndex_ = 0;
    spanCount_ = 0;
    cursor_ = 0;
    if (!valid_)
        return;
    circleRow_ = std::int64_t(outerRadius_) - CircleImp::roundAndClipToInt(centre_.y);
    // Row 0 is prepared here and later rows in nextRow, so begin has to come before the first
    // getNextSpan.
    rowSpans();
}

void WideArcClip::end()
{
    rowIndex_ = 0;
}

bool WideArcClip::nextRow()
{
    cursor_ = 0;
    if (rowIndex_ < INT_MAX)
        ++rowIndex_;
    ++circleRow_;
    if (!valid_) {
        spanCount_ = 0;
        return false;
    }
    rowSpans();
    return rowIndex_ < rowCount_;
}

bool WideArcClip::getNextSpan(int& start, int& count)
{
    if (!valid_)
        return false;
    const int at = cursor_++;
    if (at < 0 || at >= spanCount_)
        return false;
    start = spans_[at][0];
    count = spans_[at][1];
    return true;
}

void WideArcClip::rowSpans()
{
    spanCount_ = 0;
    // rowCount_ comes from the arc's own box, so rows where the outer circle continues below the
    // arc are skipped.
    if (circleRow_ < 0 || rowIndex_ >= rowCount_ || circleRow_ > 2 * std::int64_t(outerRadius_))
        return;
    const int row = int(circleRow_);
    int xo = 0, co = 0;
    if (!outer_->span(row, xo, co))
        return;
    int pieces[2][2];
    int count = 1;
    int xi = 0, ci = 0;
    if (inner_->span(row, xi, ci)) {
        // Each piece keeps the inner circle's boundary pixel on its side.
        pieces[0][0] = xo;
        // With radii 5 and 3, the centre row has xo = 0, co = 11, xi = 2 and ci = 7: the left
        // piece covers columns 0 to 2 and the right one 8 to 10.
        pieces[0][1] = xi - xo + 1;
        pieces[1][0] = xi + ci - 1;
        pieces[1][1] = xo + co - (xi + ci - 1);
        count = 2;
    } else {
        pieces[0][0] = xo;
        pieces[0][1] = co;
    }
    if (!fullRing_) {
        // The right piece is tested first so that dropping it is just a lower count. If the left
        // one then fails, the right one, already trimmed, moves into its place.
        if (count == 2 && !inArc(pieces[1][0], pieces[1][1]))
            count = 1;
        if (count >= 1 && !inArc(pieces[0][0], pieces[0][1])) {
            if (count == 2) {
                pieces[0][0] = pieces[1][0];
                pieces[0][1] = pieces[1][1];
            }
            --count;
        }
    }
    for (int k = 0; k < count; ++k) {
        spans_[k][0] = int(pieces[k][0] + columnOffset_);
        spans_[k][1] = pieces[k][1];
    }
    spanCount_ = count;
}

bool WideArcClip::inArc(int& start, int& count) const
{
    const double pi = std::numbers::pi;
    const double y = double(circleRow_) - localCentre_.y;
    const Ovin::VectorUL left(double(start) - localCentre_.x, y);
    const Ovin::VectorUL right(double(start) + count - 1 - localCentre_.x, y);
    const double a1 = startVector_.ccwAngleTo(left);
    const double a2 = startVector_.ccwAngleTo(right);
    // Below the centre, angles grow from left to right, so a piece crossed by the start edge has
    // its left end just short of a full turn and its right end just past the start, such as 350
    // and 10 degrees.
    const bool wrapsBelow = a1 > 3 * pi / 2 && a2 < a1 - pi;
    if (!(a1 <= sweep_ || a2 < sweep_ || wrapsBelow))
        return false;
    const int height = int(std::int64_t(outerRadius_) - circleRow_);
    // The left end lies outside the arc here. It is cut by the start edge if the piece wraps,
    // otherwise by the end edge.
    if (a1 > sweep_ && !(wrapsBelow ? startEdge_ : endEdge_).clip(localCentre_, height, start, count))
        return false;
    // The right end is past the sweep. A gap of pi or more between the two angles means the piece
    // crosses the start edge above the centre, so that edge cuts it.
    if (a2 >= sweep_)
        return (a2 - a1 < pi ? endEdge_ : startEdge_).clip(localCentre_, height, start, count);
    return true;
}

bool WideArcClip::sEdge::clip(const Ovin::Offset& centre, int height, int& start, int& count) const
{
    if (std::abs(y) <= 1e-10) {
        // An edge along the centre row keeps the rows on the arc's side of it, the centre row included: above it
        // for a start edge pointing right or an end edge pointing left, below it otherwise.
        const bool keepAbove = (x > 0) == (side == 0);
        return keepAbove ? height >= 0 : height <= 0;
    }
    const double column = std::floor(double(height) / y * x);
    // The clamp matters for nearly level edges, whose column can be too large for a 64-bit
    // integer, and leaves room to add centre.x.
    const std::int64_t e = std::int64_t(std::clamp(column, -4e18, 4e18)) + centre.x;
    const std::int64_t first = start, last = std::int64_t(start) + count - 1;
    // Column e itself is kept on either side. With e = 8 and a span over columns 0 to 10, side 1
    // leaves 8 to 10 and side 0 leaves 0 to 8.
    if (side != 0) {
        if (last < e)
            return false;
        if (first >= e)
            return true;
        count = int(last - e + 1);
        start = int(e);
        return true;
    }
    if (first > e)
        return false;
    if (last <= e)
        return true;
    count = int(e - first + 1);
    return true;
}

} // namespace OvinFilters
