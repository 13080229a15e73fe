#pragma once

#include <ovin/base/FileSpecifier.h>

#include <vector>

namespace Ovin::SwapVolumes {

/// A swap file added, and the files it spread into. A location may grow while `mayGrow` holds, one file for each
/// thread lane that first stores there, until it reaches its number of files or its files fill its size; it never
/// shrinks.
struct Location {
    std::vector<int> volumes; ///< indices into the volume table; the added file first
    long long bytes = 0;      ///< that its files may reach together
    bool mayGrow = false;     ///< whether it may still make further files
    FileSpecifier file;       ///< of the added file
};

} // namespace Ovin::SwapVolumes
