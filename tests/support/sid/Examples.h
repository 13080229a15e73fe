#pragma once

#include "support/sid/Raster.h"

#include <string>
#include <vector>

// The example files of each generation, beside PNGs of their source pixels.

namespace SidEncoding {

struct ExampleFile {
    std::string name; ///< without suffix
    Raster pixels;
    Bytes sid;
};

std::vector<ExampleFile> exampleFiles();

} // namespace SidEncoding
