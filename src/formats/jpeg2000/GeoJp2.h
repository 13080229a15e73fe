#pragma once

#include <ovin/codec/FormatCodecCorrelation.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Jpeg2000 {

/// What a GeoJP2 or GML box says of the picture: its georeference, and the datum and projection texts that the
/// file's properties show.
struct BoxGeoreference {
    Ovin::FormatCodecGeoCorrelation georeference;
    std::string datum;
    std::string projection;
};

/// The GeoTIFF inside the file's GeoJP2 box, found by walking the top-level boxes with checked lengths;
/// nothing when there is no such box or the boxes are damaged.
std::optional<std::vector<std::uint8_t>> findGeoJp2(const std::string& path);

/// Where the code stream of a JP2 file starts and how many bytes its box holds; nothing when there is no code
/// stream box or the boxes are damaged.
std::optional<std::pair<std::uint64_t, std::uint64_t>> findCodeStream(const std::string& path);

/// The georeference of a one-pixel GeoTIFF held in memory, for a picture of `rows` rows, its tags and keys read as
/// far as they are sound; nothing when the TIFF holds none or cannot be read. Texts come from the citation keys,
/// else from the EPSG names of the coordinate-system codes.
std::optional<BoxGeoreference> readGeoTiff(std::span<const std::uint8_t> tiff, int rows);

/// The XML of the file's GML box: the `xml ` box inside the top-level association labelled "gml.data";
/// nothing when there is none or the boxes are damaged.
std::optional<std::string> findGmlJp2(const std::string& path);

/// The georeference of the rectified grid that a GML box describes, of any shape, for a picture of `rows` rows,
/// its origin being the centre of the first cell; nothing when the grid is absent or names no EPSG coordinate
/// system.
std::optional<BoxGeoreference> readGml(std::string_view xml, int rows);

/// A whole GeoJP2 `uuid` box holding `geo`, for a picture of `rows` rows, as a one-pixel GeoTIFF, with `datum` and
/// `projection` as its citations where it carries no keys; empty when its map places no picture.
std::vector<std::uint8_t> geoJp2Box(const Ovin::FormatCodecGeoCorrelation& geo, int rows, const std::string& datum,
                                    const std::string& projection);

} // namespace Jpeg2000
