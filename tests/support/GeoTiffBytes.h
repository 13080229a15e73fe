#pragma once

#include "support/Files.h"

#include <cstdint>
#include <initializer_list>

namespace Testing {

/// A one-pixel little-endian GeoTIFF placed at (100, 200) by a tie point and a pixel scale of 1, with the given
/// GeoKey directory words and one GeoTIFF double parameter, 2.0.
Bytes onePixelGeoTiff(std::initializer_list<std::uint16_t> keyDirectory);

} // namespace Testing
