#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Point2d.h>
#include <ovin/base/Vector2d.h>
#include <ovin/filters/clip/LineSegment2d.h>

#include <vector>

namespace InternalFilters {

/// A set of points, y axis up, and its convex hull by gift wrapping: counter-clockwise from the lowest point
/// (leftmost among equals), without points inside an edge. Points within 1e-10 of a stored one are not stored
/// again. Once computed, the hull stays as it is: appending later does not change it.
class OVIN_API ConvexHull {
public:
    ConvexHull() = default;
    /// Copies of the points, duplicates included.
    ConvexHull(int count, Ovin::Point2d* points);
    ~ConvexHull();

    void appendPoints(int count, Ovin::Point2d* points);
    /// The corners origin, origin + second, origin + second + first and origin + first, in that order.
    void appendCoords(Ovin::Point2d origin, Ovin::Vector2d first, Ovin::Vector2d second);
    /// Computes the hull once; the number of hull points.
    int calculateConvexHull();
    /// Copies up to `maxPoints` hull points in hull order; nothing before the hull is computed.
    void getConvexHull(int maxPoints, Ovin::Point2d* out) const;
    /// The hull point farthest from the line, the first among equals; 0 with fewer than two hull points.
    int farthestPointFromLine(const LineSegment2d& line) const;
    /// The hull point farthest from the line on the side that `side` points to; -1 when none lies beyond it.
    int farthestPointFromLine(const LineSegment2d& line, const Ovin::Vector2d& side) const;
    /// A pseudo-angle in [0, 360) of the direction from `b` to `a`, growing with the true angle.
    double theta(const Ovin::Point2d& a, const Ovin::Point2d& b) const;
    /// A rectangle around the hull as a corner and two sides: the axis-aligned box, or one aligned with the hull's
    /// first edge when that looks smaller. Without points it leaves the three alone.
    void getMinimumEnclosingRectangle(Ovin::Point2d& corner, Ovin::Vector2d& side1, Ovin::Vector2d& side2);

private:
    /// Hull point `i`; -1 stands for the last.
    const Ovin::Point2d& hullPoint(int i) const;

    std::vector<Ovin::Point2d> points_;
    int hullCount_ = 0;
};

} // namespace InternalFilters
