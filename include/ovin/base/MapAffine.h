#pragma once

// Where the pixels of a picture lie on the map.

#include <ovin/base/Export.h>
#include <ovin/base/Point2d.h>

namespace Ovin {

/// Where the pixels of an upright picture lie on the map. Pixel corners count from the outer upper-left corner of
/// the picture, x to the right and y down, so that pixel (i, j) spans corners i to i + 1 and j to j + 1; corner
/// (x, y) lies on the map at (a x + b y + c, d x + e y + f). A north-up picture has b = d = 0, a > 0 and e < 0;
/// a picture whose rows run from the south has e > 0.
struct OVIN_API MapAffine {
    double a = 1, b = 0, c = 0, d = 0, e = -1, f = 0;

    Point2d operator()(double x, double y) const { return {a * x + b * y + c, d * x + e * y + f}; }
    /// This map after `first`, a map of pixel corners: a corner goes through `first`, then through this one.
    MapAffine after(double fa, double fb, double fc, double fd, double fe, double ff) const;
    /// Why the terms place no picture: a term that is not a finite number, or axes that are zero or parallel,
    /// so that the map is singular; null when they do place one.
    const char* unusable() const;
    /// Whether the axes are the map's, columns running east and rows south, so that a corner and a pixel size
    /// on each axis say the whole map.
    bool isNorthUp() const { return b == 0 && d == 0 && a > 0 && e < 0; }
    bool operator==(const MapAffine& other) const = default;
};

} // namespace Ovin
