#pragma once

#include <ovin/base/BoundingBox.h>
#include <ovin/base/Extents.h>
#include <ovin/base/Orientation.h>
#include <ovin/base/Point2d.h>
#include <ovin/base/Vector2d.h>

namespace Ovin {

/// The placement of a view, as its pixel paths read it.
struct ViewPlacement {
    Point2d origin;
    Vector2d xAxis;
    Vector2d yAxis;
    Size input;  ///< the input's size, which sets the scale
    Size output; ///< the canvas
};

/// Which of the view's paths asks: they differ in a few rules.
enum class ViewPath {
    kQuery, ///< the input rectangle a host is to supply
    kImage, ///< the view's own image: thin strips get their own rules
    kRows,  ///< rows a host supplies
};

/// What the canvas draws on, in the oriented frame: the input turned by the orientation and scaled to output
/// pixels, with its own corner at (0, 0).
struct ViewGeometry {
    Orientation orientation = kOrientationNormal;
    double angle = 0;      ///< the small turn that remains once the orientation is taken out
    double kx = 0, ky = 0; ///< output pixels per input pixel along the canvas's x and y
    Point2d corner;        ///< the canvas's top left in the oriented frame, in output pixels
    BoundingBox region;    ///< the input pixels the canvas draws on, in the oriented frame
    Size scaled;           ///< the region scaled to output pixels
    Offset offset;         ///< the canvas's top left relative to the scaled region's
    bool overflow = false; ///< the scaled region does not fit an int
    bool big = false;      ///< an extreme magnification, which is resampled to about twice the canvas instead
};

/// True for a canvas more than twelve times as long one way as the other.
bool isThinStrip(const Size& canvas);

/// The orientation, the small angle and the region of the oriented frame that the canvas covers, clipped to an
/// input of `box` pixels. False when the canvas misses it.
bool findRegion(const ViewPlacement& view, ViewPath path, const Size& box, ViewGeometry& g);

/// The scaled size and the placement offset of `g.region`. False when a side scales to 0 or the size does not fit
/// an int without an extreme magnification; on the pixel paths an extreme magnification is resampled to about
/// twice the canvas, keeping the region's shape.
bool scaleRegion(const ViewPlacement& view, ViewPath path, ViewGeometry& g);

/// The oriented frame's `region` as stored pixels of an input of `stored` pixels, and back.
BoundingBox storedRegion(const BoundingBox& region, Orientation orientation, const Size& stored);
BoundingBox orientedRegion(const BoundingBox& region, Orientation orientation, const Size& stored);

/// The width and height of an inclusive box.
inline Size extentOf(const BoundingBox& box)
{
    return Size(box.maxX - box.minX + 1, box.maxY - box.minY + 1);
}

} // namespace Ovin
