#pragma once

#include <ovin/codec/FormatCodecCorrelation.h>

#include <optional>
#include <string_view>
#include <vector>

/// A control point of a TAB file: a ground position and the pixel position it lies on, as written. Pixel
/// positions name corners of pixels, (0, 0) the outer upper-left corner of the image, so that the centre of the
/// first pixel is (0.5, 0.5).
struct TabControlPoint {
    double x = 0;
    double y = 0;
    double column = 0;
    double row = 0;
};

/// What the reader takes from a TAB file.
struct TabFile {
    std::vector<TabControlPoint> points;
    /// Whether a "CoordSys" line names the coordinate system, which this reader does not read.
    bool namesCoordinateSystem = false;
};

inline constexpr int kMaxTabControlPoints = 100;

/// The control points of a TAB file, at most `kMaxTabControlPoints`, in the order of their lines: lines that
/// start (after spaces) with "(" and hold "(x, y) (column, row)", all four finite numbers. Comments ("!") and
/// the raster type line are passed over.
TabFile parseTabFile(std::string_view text);

/// The map of pixel corners that the points give. Three points or more that do not lie on one line of the
/// picture give the affine map nearest them all (least squares), which a turned or sheared grid needs; fewer,
/// or points on one line, give a map along the picture's axes, each axis scaled by the first point and the
/// last later one that differ from it in both pixel and ground position, else by the starting value
/// `pixelsPerUnitX` or `pixelsPerUnitY` (pixels per ground unit). Nothing without points, and for a map that
/// is not finite.
std::optional<Ovin::MapAffine> fitTabFile(const std::vector<TabControlPoint>& points, double pixelsPerUnitX,
                                          double pixelsPerUnitY);
