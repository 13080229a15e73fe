#pragma once

#include "formats/common/RasterReader.h"

#include <ovin/codec/FormatCodecCorrelation.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Jpeg2000 {

/// The georeference that a GeoJP2 box carries.
struct GeoReference {
    double originX = 0; ///< upper-left corner of the upper-left cell
    double originY = 0;
    double xIncrement = 1;
    double yIncrement = -1;
    double rotation = 0; ///< of the image's axes on the ground, clockwise, in degrees
    /// The map of pixel corners, whole, where the box gives one; the values above are then the nearest that an
    /// origin, increments and a turn say, and a writer writes this in their place.
    std::optional<Ovin::MapAffine> affine;
    /// Control points, each pixel corner column and row and map x, y and z, written in place of a map where
    /// there is none.
    std::vector<std::array<double, 5>> controlPoints;
    InternalFormats::CellUnits units = InternalFormats::CellUnits::Unknown;
    int epsg = 0; ///< the horizontal coordinate system's EPSG code; 0 for none
    std::string datum;
    std::string projection;
    /// The coordinate system whole, as the GeoTIFF keys of the box; when set, written in place of the code and
    /// units above.
    std::vector<Ovin::GeoKey> keys;
    int keysRevision = 0;
};

/// The GeoTIFF inside the file's GeoJP2 box, found by walking the top-level boxes with checked lengths;
/// nothing when there is no such box or the boxes are damaged.
std::optional<std::vector<std::uint8_t>> findGeoJp2(const std::string& path);

/// Where the code stream of a JP2 file starts and how many bytes its box holds; nothing when there is no code
/// stream box or the boxes are damaged.
std::optional<std::pair<std::uint64_t, std::uint64_t>> findCodeStream(const std::string& path);

/// The georeference of a one-pixel GeoTIFF held in memory. Texts come from the citation keys, else from the
/// EPSG names of the coordinate-system codes.
std::optional<GeoReference> readGeoTiff(std::span<const std::uint8_t> tiff);

/// The XML of the file's GML box: the `xml ` box inside the top-level association labelled "gml.data";
/// nothing when there is none or the boxes are damaged.
std::optional<std::string> findGmlJp2(const std::string& path);

/// The georeference of the rectified grid that a GML box describes, its origin being the centre of the first
/// cell; nothing when the grid is absent, turned, or names no EPSG coordinate system.
std::optional<GeoReference> readGml(std::string_view xml);

/// A whole GeoJP2 `uuid` box holding `geo` as a one-pixel GeoTIFF; empty when it cannot be made.
std::vector<std::uint8_t> geoJp2Box(const GeoReference& geo);

} // namespace Jpeg2000
