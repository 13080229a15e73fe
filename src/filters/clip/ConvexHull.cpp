/*
 * Collects points, finds their convex hull by walking from one hull point to the next, and derives
 * an enclosing rectangle from it. The hull is stored in the front of the same vector as the input,
 * with hullCount_ marking its length, and the query methods read that part. Points therefore have
 * to be added before calculateConvexHull first succeeds, since its result is kept and not computed
 * again. getMinimumEnclosingRectangle runs that step itself; the const queries don't.
 */
#include <ovin/filters/clip/ConvexHull.h>

#include <algorithm>
#include <cmath>

namespace InternalFilters {

ConvexHull::ConvexHull(int count, Ovin::Point2d* points)
{
    // Points given here are stored as they come, duplicates included, whereas appendPoints filters
    // them.
    if (count > 0 && points != nullptr)
        points_.assign(points, points + count);
}

ConvexHull::~ConvexHull() = default;

void ConvexHull::appendPoints(int count, Ovin::Point2d* points)
{
    if (count <= 0 || points == nullptr)
        return;
    for (int i = 0; i < count; ++i) {
        const Ovin::Point2d& p = points[i];
        // Each new point is compared with all stored ones, including those added earlier in this
        // call, so the cost grows with the product of both counts.
        if (std::none_of(points_.begin(), points_.end(), [&p](const Ovin::Point2d& q) { return q == p; }))
            points_.push_back(p);
    }
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the public signature takes copies
void ConvexHull::appendCoords(Ovin::Point2d origin, Ovin::Vector2d first, Ovin::Vector2d second)
{
    // The corners run around the parallelogram, not across its diagonal.
    Ovin::Point2d corners[4] = {origin, origin + second, origin + second + first, origin + first};
    appendPoints(4, corners);
}

int ConvexHull::calculateConvexHull()
{
    if (hullCount_ > 0 || points_.empty())
        return hullCount_;
    const int n = int(points_.size());
    int lowest = 0;
    // The point with the smallest y, and the smallest x among equals, is certain to be a hull
    // corner, so the walk can start there.
    for (int i = 1; i < n; ++i)
        if (points_[std::size_t(i)].y < points_[std::size_t(lowest)].y ||
            (points_[std::size_t(i)].y == points_[std::size_t(lowest)].y &&
             points_[std::size_t(i)].x < points_[std::size_t(lowest)].x))
            lowest = i;
    std::swap(points_[0], points_[std::size_t(lowest)]);
    std::vector<Ovin::Point2d> hull{points_[0]};
    Ovin::Vector2d reference(1, 0);
    // The walk adds at most one point per stored point; should rounding keep it from closing, it stops there.
    while (int(hull.size()) < n) {
        const Ovin::Point2d current = hull.back();
        int best = -1;
        // The starting angle of 8 is above a full turn of about 6.28, so the first candidate is
        // accepted.
        double bestAngle = 8.0, bestDistance = -1.0;
        for (int i = 0; i < n; ++i) {
            const Ovin::Point2d& p = points_[std::size_t(i)];
            if (!(p != current))
                continue;
            const Ovin::Vector2d towards = p - current;
            const double angle = reference.ccwAngleTo(towards);
            const double distance = towards.length();
            // On equal angles the farther point wins, which leaves out points in the middle of an
            // edge: from (0, 0), with (1, 0) and (2, 0) both straight ahead, the walk goes to (2,
            // 0).
            if (angle < bestAngle || (angle == bestAngle && distance > bestDistance)) {
                best = i;
                bestAngle = angle;
                bestDistance = distance;
            }
        }
        // No candidate means that the remaining points coincide with the current one; reaching the
        // first point again means that the hull is closed.
        if (best < 0 || !(points_[std::size_t(best)] != hull.front()))
            break;
        hull.push_back(points_[std::size_t(best)]);
        reference = hull.back() - hull[hull.size() - 2];
    }
    // This overwrites the front of the input, so what follows the first hullCount_ elements isn't
    // a list of the interior points.
    std::copy(hull.begin(), hull.end(), points_.begin());
    hullCount_ = int(hull.size());
    return hullCount_;
}

void ConvexHull::getConvexHull(int maxPoints, Ovin::Point2d* out) const
{
    if (out == nullptr)
        return;
    // Before the hull has been calculated hullCount_ limits this to nothing, and a negative
    // maxPoints copies nothing either.
    std::copy_n(points_.begin(), std::clamp(maxPoints, 0, hullCount_), out);
}

const Ovin::Point2d& ConvexHull::hullPoint(int i) const
{
    // A negative index selects the last hull point, so the -1 of the sided search can be passed in
    // directly. The hull must not be empty.
    return points_[std::size_t(i < 0 ? hullCount_ - 1 : i)];
}

int ConvexHull::farthestPointFromLine(const LineSegment2d& line) const
{
    if (hullCount_ < 2)
        return 0;
    int best = 0;
    double farthest = line.perpDist(points_[0]);
    for (int i = 1; i < hullCount_; ++i) {
        const double distance = line.perpDist(points_[std::size_t(i)]);
        if (distance > farthest) {
            farthest = distance;
            best = i;
        }
    }
    return best;
}

int ConvexHull::farthestPointFromLine(const LineSegment2d& line, const Ovin::Vector2d& side) const
{
    // The result stays -1 when no hull point lies off the line on the requested side.
    int best = -1;
    double farthest = 0.0;
    for (int i = 0; i < hullCount_; ++i) {
        const Ovin::Point2d& p = points_[std::size_t(i)];
        const Ovin::Vector2d offset = p - line.perpIntercept(p);
        if (!offset.isCodirectionalTo(side))
            continue;
        const double distance = offset.length();
        if (distance > farthest) {
            farthest = distance;
            best = i;
        }
    }
    return best;
}

double ConvexHull::theta(const Ovin::Point2d& a, const Ovin::Point2d& b) const
{
    const double dx = a.x - b.x, dy = a.y - b.y;
    double t = dx == 0 && dy == 0 ? 0.0 : dy / (std::abs(dx) + std::abs(dy));
    if (dx < 0)
        t = 2 - t;
    else if (dy < 0)
        t = t + 4;
    return t * 90.0;
}

void ConvexHull::getMinimumEnclosingRectangle(Ovin::Point2d& corner, Ovin::Vector2d& side1, Ovin::Vector2d& side2)
{
    const int h = calculateConvexHull();
    // With no points the three outputs keep whatever the caller had in them.
    if (h == 0)
        return;
    double minX = points_[0].x, maxX = minX, minY = points_[0].y, maxY = minY;
    int low = 0;
    for (int i = 0; i < h; ++i) {
        const Ovin::Point2d& p = points_[std::size_t(i)];
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        if (p.y < minY) {
            minY = p.y;
            low = i;
        }
        maxY = std::max(maxY, p.y);
    }
    // The axis-aligned box is written first as the fallback, so the early return further down
    // already has a complete answer.
    corner = Ovin::Point2d(minX, minY);
    side1 = Ovin::Vector2d(maxX - minX, 0);
    side2 = Ovin::Vector2d(0, maxY - minY);
    const double boxArea = std::abs(maxX - minX) * std::abs(maxY - minY);

    // The rectangle on the hull's edge from its lowest point to the next.
    const Ovin::Point2d& from = hullPoint(low);
    const Ovin::Point2d& to = hullPoint(low + 1 < h ? low + 1 : 0);
    const Ovin::Vector2d e = from - to;
    LineSegment2d edge(from, from + e);
    edge.set();
    const int far = farthestPointFromLine(edge);
    LineSegment2d across(from, from + e.perpVector());
    across.set();
    // The line across the edge at its first point splits the hull, and a and b are the farthest
    // points on either side of it.
    const int a = farthestPointFromLine(across, e);
    const int b = farthestPointFromLine(across, Ovin::Vector2d(-e.x, -e.y));
    const double area = from.distance(hullPoint(far)) * hullPoint(a).distance(hullPoint(b));
    // A tie keeps the axis-aligned box, and so does a box without area, such as that of points in
    // one level row.
    if (!(area < boxArea))
        return;
    LineSegment2d farLine(hullPoint(far), hullPoint(far) + (to - from));
    farLine.set();
    // Corners 0 and 1 lie on the hull edge and 2 and 3 on the parallel line through the far point,
    // in order around the rectangle. The two index tables below rely on this order.
    const Ovin::Point2d p[4] = {edge.perpIntercept(hullPoint(a)), edge.perpIntercept(hullPoint(b)),
                                farLine.perpIntercept(hullPoint(b)), farLine.perpIntercept(hullPoint(a))};
    int k = 0;
    for (int i = 1; i < 4; ++i)
        if (p[i].x < p[k].x || (p[i].x == p[k].x && p[i].y < p[k].y))
            k = i;
    // The neighbour on the same line, and the one across.
    constexpr int kSameLine[4] = {1, 0, 3, 2};
    constexpr int kAcross[4] = {3, 2, 1, 0};
    const Ovin::Vector2d u = p[kSameLine[k]] - p[k];
    const Ovin::Vector2d w = p[kAcross[k]] - p[k];
    corner = p[k];
    // Starting from the leftmost corner, the side that reaches farther in x comes first: for (1,
    // 2) and (2, -1), side1 is (2, -1).
    side1 = u.x > w.x ? u : w;
    side2 = u.x > w.x ? w : u;
}

} // namespace InternalFilters
