#pragma once

#include <openjpeg.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Testing {

/// A code stream that OpenJPEG alone makes, of any shape the format allows.
struct StreamShape {
    int width = 0, height = 0;                            ///< the image's size on the grid
    int x0 = 0, y0 = 0;                                   ///< where it starts on the grid
    std::vector<std::pair<int, int>> sampling = {{1, 1}}; ///< per component, its steps across and down
    int resolutions = 6;
    int tile = 0;   ///< the side of square tiles from the grid's origin, 0 for one tile
    float rate = 0; ///< compression ratio, 0 for lossless
    bool jp2 = false;
    /// The value of component c at (x, y) of its own samples.
    std::function<int(int c, int x, int y)> value;
};

/// Writes the stream to `path`; false when OpenJPEG cannot.
bool encodeStream(const std::string& path, const StreamShape& shape);

/// A decoded component as OpenJPEG gives it: its samples from `x0`, `y0` of its own grid.
struct DecodedComponent {
    unsigned x0 = 0, y0 = 0, width = 0, height = 0, dx = 1, dy = 1, precision = 8;
    bool isSigned = false;
    std::vector<int> samples;
    int at(unsigned x, unsigned y) const { return samples[std::size_t(y) * width + x]; }
};

/// OpenJPEG's own decode of the whole file at `reduction`, with the colour space it found in `space` when given;
/// nothing when it fails.
std::optional<std::vector<DecodedComponent>> decodeStream(const std::string& path, int reduction = 0,
                                                          OPJ_COLOR_SPACE* space = nullptr);

/// The code stream's markers and tile-parts, for files edited by hand.
struct TilePartAt {
    std::size_t at = 0, length = 0;
    unsigned tile = 0;
};
std::vector<TilePartAt> tilePartsOf(const std::vector<std::uint8_t>& bytes);
/// Where the first tile-part starts: the end of the main header.
std::size_t mainHeaderEnd(const std::vector<std::uint8_t>& bytes);
/// The whole marker segment `marker` of the main header, or nothing.
std::vector<std::uint8_t> mainHeaderSegment(const std::vector<std::uint8_t>& bytes, std::uint16_t marker);

} // namespace Testing
