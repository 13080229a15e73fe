/*
 * Works out, for a view, which rectangle of an image its canvas shows and which stored rectangle
 * of the input feeds it. imageInView does the geometry itself, turning the canvas into the image's
 * axes, scaling it to input pixels and intersecting; getInputandOrientation leaves that work to
 * findRegion, scaleRegion and storedRegion. Both turn down a canvas below 3 pixels on either side,
 * and both write their reference arguments only on success.
 */
#include <ovin/transform/ImageView.h>

#include "base/Rounding.h"
#include "transform/ViewGeometry.h"

#include <algorithm>
#include <cfloat>

namespace Ovin {

namespace {

constexpr int kSmallestCanvas = 3;

} // namespace

bool ImageView::imageInView(Size& size, Offset& offset)
{
    const int outW = outputSize_.width, outH = outputSize_.height;
    if (outW < kSmallestCanvas || outH < kSmallestCanvas)
        return false;
    // The edges run from the first pixel to the last, so a canvas 101 wide gives a vector of
    // length 100. Turning them and the canvas corner by -a makes the image axis-aligned, as the
    // box intersection below needs.
    Vector2d vx(outW - 1.0, 0.0), vy(0.0, outH - 1.0);
    Vector2d p(-origin_.x, -origin_.y);
    const double a = xAxis_.angle();
    if (a != 0) {
        vx.rotate(-a);
        vy.rotate(-a);
        p.rotate(-a);
    }
    BoundingBox region(0, 0, 0, 0);
    // A 1 by 1 input skips the intersection and keeps the region at (0, 0).
    if (inputSize_.width > 1 || inputSize_.height > 1) {
        // Input pixels per canvas unit: 2000 input columns over an x axis 500 long give 4, so a
        // corner at x 30 falls on column 120.
        const double sx = inputSize_.width / xAxis_.length(), sy = inputSize_.height / yAxis_.length();
        const Vector2d c1 = p + vx, c2 = c1 + vy, c3 = p + vy;
        const Point2d corners[4] = {Point2d(p.x * sx, p.y * sy), Point2d(c1.x * sx, c1.y * sy),
                                    Point2d(c2.x * sx, c2.y * sy), Point2d(c3.x * sx, c3.y * sy)};
        const BoundingBox bounds(0, 0, inputSize_.width - 1, inputSize_.height - 1);
        if (!bounds.getIntersection(4, corners, region))
            return false;
    }
    Size found = extentOf(region);
    Offset at(region.minX, region.minY);
    if (a != 0) {
        // The rectangle turned back onto the canvas, moved to start at (0, 0) and clipped to it.
        const double w = found.width, h = found.height;
        Point2d corners[4] = {Point2d(0.0, 0.0), Point2d(w, 0.0), Point2d(w, h), Point2d(0.0, h)};
        const Matrix2d turn = Matrix2d::rotation(a, Point2d(0.0, 0.0));
        double minX = DBL_MAX, minY = DBL_MAX;
        for (Point2d corner : corners) {
            corner.transformBy(turn);
            minX = std::min(minX, corner.x);
            minY = std::min(minY, corner.y);
        }
        const Matrix2d placed = Matrix2d::translation(Vector2d(-minX, -minY)) * turn;
        Offset points[4];
        for (int i = 0; i < 4; ++i) {
            corners[i].transformBy(placed);
            points[i] = Offset(roundHalfUp(corners[i].x), roundHalfUp(corners[i].y));
        }
        BoundingBox turned;
        turned.set(4, points);
        BoundingBox shown;
        turned.getIntersection(BoundingBox(0, 0, outW - 1, outH - 1), shown);
        found = extentOf(shown);
        at = Offset(shown.minX, shown.minY);
    }
    size = found;
    offset = at;
    return true;
}

bool ImageView::getInputandOrientation(Offset& offset, Size& size, Orientation& orientation) const
{
    if (outputSize_.width < kSmallestCanvas || outputSize_.height < kSmallestCanvas)
        return false;
    const ViewPlacement view{origin_, xAxis_, yAxis_, inputSize_, outputSize_};
    ViewGeometry g;
    if (!findRegion(view, ViewPath::kQuery, inputSize_, g) || !scaleRegion(view, ViewPath::kQuery, g))
        return false;
    const BoundingBox stored = storedRegion(g.region, g.orientation, inputSize_);
    offset = Offset(stored.minX, stored.minY);
    size = extentOf(stored);
    // The region's orientation has already gone into storedRegion, so the caller gets the
    // rectangle as normal.
    orientation = kOrientationNormal;
    return true;
}

} // namespace Ovin
