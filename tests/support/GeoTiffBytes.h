#pragma once

#include "support/Files.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace Testing {

/// A one-pixel little-endian GeoTIFF placed at (100, 200) by a tie point and a pixel scale of 1, with the given
/// GeoKey directory words and one GeoTIFF double parameter, 2.0.
Bytes onePixelGeoTiff(std::initializer_list<std::uint16_t> keyDirectory);

/// The same with `ties` as its tie points, sextuples of raster i, j, k and model x, y, z, beside the scale of 1.
Bytes onePixelGeoTiff(const std::vector<std::uint16_t>& keyDirectory, const std::vector<double>& ties);

} // namespace Testing
