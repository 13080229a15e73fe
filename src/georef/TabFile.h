#pragma once

#include "georef/SideGeoreference.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

/// A control point of a TAB file: a ground position and the pixel position it lies on.
struct TabControlPoint {
    double x = 0;
    double y = 0;
    std::int32_t column = 0;
    std::int32_t row = 0;
};

/// The control points of a TAB file, at most `kMaxTabControlPoints`, in the order of their lines: lines that
/// start (after spaces) with "(" and hold "(x, y) (column, row)", the pixel position in integers or in
/// decimals rounded to the nearest integer. Comments ("!") and the raster type line are passed over, and so is
/// a point whose pixel position does not fit 32 bits.
std::vector<TabControlPoint> parseTabFile(std::string_view text);

inline constexpr int kMaxTabControlPoints = 100;

/// The axis-aligned georeference that the points give an image of `rows` rows. Pixel positions name the
/// corners of pixels, (0, 0) the outer upper-left corner of the image. An axis whose points never differ in
/// both pixel and ground position keeps its starting resolution (ground units per pixel). Nothing without
/// points or when a value is not finite.
std::optional<SideGeoreference> fitTabFile(const std::vector<TabControlPoint>& points, double resolutionX,
                                           double resolutionY, int rows);
