#pragma once

#include "support/sid/Raster.h"

// A plain PNG of an 8-bit gray or RGB raster, and its pixels read back, for the example files that
// show what a coded file holds.

namespace SidEncoding {

Bytes pngOf(const Raster& image);
/// The pixels of a PNG written by `pngOf`; an empty raster for anything else.
Raster rasterOfPng(const Bytes& png);

} // namespace SidEncoding
