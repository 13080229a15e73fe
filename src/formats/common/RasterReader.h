#pragma once

#include <ovin/codec/FormatCodecCorrelation.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace InternalFormats {

/// What a raster reader knows of an opened file.
struct RasterDescription {
    int width = 0;
    int height = 0;
    int bands = 0;
    /// Where the picture lies, where the file says so: a map, control points, or why what it says places nothing.
    std::optional<Ovin::FormatCodecGeoCorrelation> georeference;
    std::string datum;
    std::string projection;
};

/// A decoder of 8-bit band lines, behind which the codec adapters sit. One thread uses a reader at a time.
class RasterReader {
public:
    virtual ~RasterReader() = default;

    /// False when the file cannot be opened or is not of the reader's format.
    virtual bool open(const std::string& path) = 0;
    /// Valid after a successful `open`.
    virtual const RasterDescription& describe() const = 0;
    /// Chooses bands (0-based), a region of the full image (inclusive corners) and an output size to which it
    /// is resampled; the next line is then the first. False for a view that the reader refuses.
    virtual bool setView(std::span<const int> bands, int startColumn, int startRow, int endColumn, int endRow,
                         int outWidth, int outHeight) = 0;
    /// Writes the next line of the view, one line of `outWidth` bytes per chosen band. False when the file is
    /// damaged or the view is used up; the lines are then not to be used.
    virtual bool readLine(std::span<std::uint8_t* const> bandLines) = 0;
};

} // namespace InternalFormats
