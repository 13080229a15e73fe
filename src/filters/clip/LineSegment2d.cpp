/*
 * Geometry for one segment: the distance and foot of a perpendicular on its line, its length, and
 * its crossing with another segment. The perpendicular queries rely on the kind, slope and
 * intercept that set() derives, so set() must run again after either endpoint changes. Length and
 * crossing read the endpoints directly and need no such call.
 */
#include <ovin/base/Vector2d.h>
#include <ovin/filters/clip/LineSegment2d.h>

#include <cmath>

namespace InternalFilters {

LineSegment2d::~LineSegment2d() = default;

void LineSegment2d::set()
{
    const double dx = end.x - start.x, dy = end.y - start.y;
    slope = 0;
    intercept = 0;
    if (dx == 0) {
        kind = kVertical;
    } else if (dy == 0) {
        kind = kHorizontal;
        intercept = start.y;
    } else {
        kind = kSloped;
        slope = dy / dx;
        intercept = start.y - slope * start.x;
    }
}

double LineSegment2d::perpDist(const Ovin::Point2d& p) const
{
    switch (kind) {
    case kVertical: return std::abs(p.x - start.x);
    case kHorizontal: return std::abs(p.y - start.y);
    default: {
        // The foot is where the line meets its normal through p, on the unbounded line rather than
        // within the segment. With slope 1, intercept 0 and p (2, 0), xi is -2 / -2 = 1 and the
        // distance hypot(-1, 1).
        const double normal = -1 / slope;
        const double shifted = intercept - p.y;
        const double xi = (p.x * normal + shifted) / (normal - slope);
        return std::hypot(xi - p.x, shifted + slope * xi);
    }
    }
}

Ovin::Point2d LineSegment2d::perpIntercept(const Ovin::Point2d& p) const
{
    switch (kind) {
    case kVertical: return {start.x, p.y};
    case kHorizontal: return {p.x, start.y};
    default: {
        const double normal = -1 / slope;
        const double xi = (intercept - p.y + p.x * normal) / (normal - slope);
        return {xi, intercept + slope * xi};
    }
    }
}

double LineSegment2d::length() const
{
    return std::hypot(end.x - start.x, end.y - start.y);
}

bool LineSegment2d::intersectWith(const LineSegment2d& other, Ovin::Point2d& point) const
{
    const Ovin::Vector2d d1 = end - start, d2 = other.end - other.start;
    if ((d1.x == 0 && d1.y == 0) || (d2.x == 0 && d2.y == 0) || d1.isParallelTo(d2))
        return false;
    const double denominator = d1.y * d2.x - d1.x * d2.y;
    const double t = ((start.x - other.start.x) * d1.y - (start.y - other.start.y) * d1.x) / denominator;
    if (!std::isfinite(t))
        return false;
    point = other.start + d2 * t;
    // A crossing exactly at a start would give a zero vector with no direction to compare, so it
    // skips the test.
    if (point != other.start) {
        const Ovin::Vector2d along = point - other.start;
        if (!along.isCodirectionalTo(d2) || d2.length() < along.length())
            return false;
    }
    if (point != start) {
        const Ovin::Vector2d along = point - start;
        return along.isCodirectionalTo(d1) && d1.length() >= along.length();
    }
    return true;
}

} // namespace InternalFilters
