#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Point2d.h>

namespace InternalFilters {

/// A segment between two points, y axis up, with its supporting line cached by `set()` as vertical, horizontal or
/// sloped. Build it from the two end points, then call `set()` before the line queries.
class OVIN_API LineSegment2d {
public:
    enum Kind : int {
        kVertical = 0,   ///< x = start.x
        kHorizontal = 1, ///< y = start.y
        kSloped = 2,     ///< y = slope x + intercept
    };

    LineSegment2d() = default;
    LineSegment2d(const Ovin::Point2d& from, const Ovin::Point2d& to) : start(from), end(to) {}
    virtual ~LineSegment2d();

    /// Derives the line from the end points; only exact zero differences make it vertical or horizontal.
    void set();
    double perpDist(const Ovin::Point2d& p) const;
    /// The foot of the perpendicular from `p`.
    Ovin::Point2d perpIntercept(const Ovin::Point2d& p) const;
    double length() const;
    /// Whether the segments meet, end points included. `point` receives the crossing of the two lines whenever
    /// they are not parallel; parallel segments, and a segment without length, answer false and leave it alone.
    bool intersectWith(const LineSegment2d& other, Ovin::Point2d& point) const;

    Ovin::Point2d start;
    Ovin::Point2d end;
    double slope = 0;
    double intercept = 0;
    Kind kind = kVertical;
};

} // namespace InternalFilters
