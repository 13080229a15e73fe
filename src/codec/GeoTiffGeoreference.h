#pragma once

// A georeference read from GeoTIFF tags and keys, and the tags and keys written for one: the TIFF codec, GeoJP2
// boxes and SID metadata all meet the georeference here.

#include "base/GeoTiffKeys.h"

#include <ovin/codec/FormatCodecCorrelation.h>

#include <optional>

namespace Ovin {

/// What `readGeoTiffGeoreference` found beside what it put into the georeference.
struct GeoTiffGeoreferenceRead {
    GeoTiffPlacement placement; ///< as the tags give it, for the stored raster
    /// The map of the stored raster's pixel corners, raster (0, 0) being the outer corner of its first pixel
    /// whatever raster type the keys name; none where the tags place nothing.
    std::optional<MapAffine> cornerMap;
    GeoTiffSystem system;
};

/// Reads a directory's tags into `geo`: its keys and what they name (codes, units, pixel type, citation), its
/// control points, keys passed over as warnings, and the cause of a placement that places nothing or of a
/// geocentric model. The map itself and the validity are the caller's to set, since the caller knows how its
/// raster is turned. Nothing is set for tags that hold no GeoTIFF data.
GeoTiffGeoreferenceRead readGeoTiffGeoreference(const GeoTiffTags& tags, FormatCodecGeoCorrelation& geo);

/// The tags that `geo` writes for a raster of `rows` rows: its map, or its control points where it has no map,
/// and its keys, or keys made of its codes, units and citation where it carries none or names another system by
/// code. `geographicCitation` goes into its key when the keys are made. Nothing is set for a map that places
/// no picture.
GeoTiffTags geoTiffTagsOf(const FormatCodecGeoCorrelation& geo, int rows, const std::string& geographicCitation = {});

/// The correlation's units for an EPSG unit code; none for a unit that they have no value for. Every degree of
/// the registry is a degree here, and the US survey foot is named as such.
FormatCodecCorrelation::Units unitsOfEpsgCode(unsigned short code);

/// The EPSG code of a unit: 32767, user-defined, for none, and 0 for a value that names no unit.
unsigned short epsgCodeOfUnits(FormatCodecCorrelation::Units units);

} // namespace Ovin
