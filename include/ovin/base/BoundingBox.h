#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/base/Point2d.h>

#include <climits>

namespace Ovin {

/// An integer rectangle whose bounds are inclusive. A box with a minimum above its maximum is empty; the
/// default box is empty with extreme bounds, so that it adds nothing to a union and meets no box.
class OVIN_API BoundingBox {
public:
    int minX = INT_MAX;
    int minY = INT_MAX;
    int maxX = INT_MIN;
    int maxY = INT_MIN;

    BoundingBox() = default;
    BoundingBox(int minX0, int minY0, int maxX0, int maxY0) : minX(minX0), minY(minY0), maxX(maxX0), maxY(maxY0) {}

    bool isEmpty() const { return minX > maxX || minY > maxY; }

    /// The smallest box of the `n` points; `n` < 2 gives the box of the first. The caller passes at least one.
    void set(int n, const Offset* points);
    /// Per axis, raises the maximum to the coordinate or else lowers the minimum to it. An empty box with its
    /// extreme bounds stays empty.
    void expandToInclude(Offset p);
    void expandToInclude(int n, const Offset* points);

    /// The boxes share a position. An empty box meets nothing, itself included.
    bool intersects(const BoundingBox& b) const;
    /// True with `out` the overlap when the boxes meet; otherwise `out` stays as it is.
    bool getIntersection(const BoundingBox& b, BoundingBox& out) const;
    /// The box of both boxes' bounds.
    void getUnion(const BoundingBox& b, BoundingBox& out) const;
    /// `p` with each coordinate clamped into the box.
    Offset clipToBounds(const Offset& p) const;
    /// Clips the polygon of `n` points (at least one) against the box taken as a real rectangle. True with
    /// `out` the integer box of the clipped polygon when that has more than two vertices; the minima round
    /// to nearest with ties to even, the maxima half up. Otherwise false, and `out` stays as it is.
    bool getIntersection(int n, const Point2d* polygon, BoundingBox& out) const;

    friend bool operator==(const BoundingBox&, const BoundingBox&) = default;
};

} // namespace Ovin
