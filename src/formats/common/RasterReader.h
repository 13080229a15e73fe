#pragma once

#include <ovin/base/GeoKey.h>
#include <ovin/codec/FormatCodecCorrelation.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace InternalFormats {

/// Units of a raster's cell increments.
/// Feet are international feet; survey feet, the US survey foot, are only written.
enum class CellUnits : int { Unknown = 0, Meters = 1, Degrees = 2, Feet = 3, SurveyFeet = 4 };

/// What a raster reader knows of an opened file.
struct RasterDescription {
    int width = 0;
    int height = 0;
    int bands = 0;
    CellUnits units = CellUnits::Unknown;
    double xIncrement = 1;
    double yIncrement = 1; ///< Negative for north-up images.
    double originX = 0;    ///< Upper-left corner of the upper-left cell.
    double originY = 0;
    double rotation = 0; ///< Of the image's axes on the ground: clockwise, in degrees.
    /// The map of pixel corners whole, where the file gives one beside the values above.
    std::optional<Ovin::MapAffine> affine;
    /// Control points where the file gives them and no map: pixel corner column and row, map x, y and z.
    std::vector<std::array<double, 5>> controlPoints;
    std::string datum;
    std::string projection;
    int epsg = 0;                   ///< the horizontal coordinate system's EPSG code; 0 for none
    std::vector<Ovin::GeoKey> keys; ///< the coordinate system whole, as GeoTIFF keys, where the file has them
    int keysRevision = 0;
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
