#pragma once

#include "formats/jpeg2000/GeoJp2.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace Jpeg2000 {

struct WriteRequest {
    int width = 0;
    int height = 0;
    int bands = 1;                      ///< 1 gray, 3 RGB or 4 RGB with opacity, 8 bits each
    float rate = 1;                     ///< compression ratio; 1 is lossless
    std::optional<BoxGeoreference> geo; ///< written as a GeoJP2 box after the code stream
};

/// Fills the next row, top to bottom, as one line of `width` bytes per band; false stops the write.
using RowSource = std::function<bool(std::span<std::uint8_t* const> bandLines)>;

/// Writes a JP2 file in tiles of 1024 × 1024, buffering one row of tiles. True only for a complete file; a
/// partial file is removed and `error` says why. A row source that throws leaves the same way.
bool writeJpeg2000(const std::string& path, const WriteRequest& request, const RowSource& rows, std::string& error);

} // namespace Jpeg2000
