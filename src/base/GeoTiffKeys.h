#pragma once

// The GeoTIFF tags and keys of one directory, wherever the directory lies: a TIFF file, the one-pixel TIFF of a
// GeoJP2 box, or the metadata of a SID file. Keys are read bytewise, as far as they are sound, and written anew;
// libgeotiff is asked only what a definition names, under `geoTiffLock()`, and loaded only for a directory that
// holds keys.

#include "base/EpsgSystem.h"

#include <ovin/base/GeoKey.h>
#include <ovin/base/MapAffine.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

/// One row of a built-in unit table: an EPSG coordinate-system code and the EPSG code of its unit.
struct GeoTiffUnitsRow {
    int code;
    unsigned short unit;
};
extern const GeoTiffUnitsRow kGeoTiffProjectedUnits[];
extern const int kGeoTiffProjectedUnitsRows;
extern const GeoTiffUnitsRow kGeoTiffGeographicUnits[];
extern const int kGeoTiffGeographicUnitsRows;

namespace Ovin {

enum GeoTiffTag : std::uint16_t {
    kTagModelPixelScale = 33550,
    kTagModelTiePoint = 33922,
    kTagModelTransformation = 34264,
    kTagGeoKeyDirectory = 34735,
    kTagGeoDoubleParams = 34736,
    kTagGeoAsciiParams = 34737,
};

/// The GeoTIFF tags of one directory as their values stand. Any may be empty.
struct GeoTiffTags {
    std::vector<double> pixelScale;
    std::vector<double> tiePoints;
    std::vector<double> transformation;
    std::vector<std::uint16_t> keyDirectory;
    std::vector<double> doubleParameters;
    std::string asciiParameters; ///< without the terminating zero
    bool hasAny() const
    {
        return !pixelScale.empty() || !tiePoints.empty() || !transformation.empty() || !keyDirectory.empty();
    }
};

/// The GeoTIFF tags of the first directory of a TIFF file held in memory, classic or BigTIFF, read bytewise;
/// nothing when the header or the directory does not lie within `bytes`. A tag of another type than GeoTIFF gives
/// it, or whose values lie outside `bytes`, is left out and said in `warnings`.
std::optional<GeoTiffTags> readGeoTiffTagsOf(std::span<const std::uint8_t> bytes, std::vector<std::string>& warnings);

/// A little-endian TIFF of one black pixel whose directory holds `tags`, as a GeoJP2 box carries its georeference.
std::vector<std::uint8_t> onePixelGeoTiff(const GeoTiffTags& tags);

/// The keys of the directory in the order it lists them, and its minor revision. An entry that cannot be read
/// (its values lie past the tag that holds them or in a tag that holds no values, its type is not the tag's, it
/// repeats a key) is passed over, and what was wrong is added to `warnings`; the sound keys beside it are read.
std::vector<GeoKey> decodeGeoKeys(const GeoTiffTags& tags, int& revision, std::vector<std::string>& warnings);

/// Puts `keys` into the key directory and its parameters, replacing what they held: in order of key number, a
/// short inline, several shorts after the entries, doubles and texts in their parameter tags. Keys without
/// values are left out.
void encodeGeoKeys(const std::vector<GeoKey>& keys, int revision, GeoTiffTags& tags);

/// What the placement tags say of the stored raster. Raster (0, 0) is where the tags put it: the outer corner of
/// the first pixel, or its centre where the keys say pixel-is-point.
struct GeoTiffPlacement {
    enum Kind : int { kNone, kMap, kControlPoints, kUnusable };
    Kind kind = kNone;
    MapAffine map;
    double z = 0; ///< the height of the tie point or of the matrix's origin
    /// Of control points, each raster i, j, k and model x, y, z.
    std::vector<double> ties;
    const char* cause = nullptr; ///< of a placement that places nothing
};

/// The map that the tags give: the first tie point with the pixel scale, however many tie points there are, else
/// the matrix; tie points alone are control points. A map whose terms place no picture is unusable, with its cause.
GeoTiffPlacement readGeoTiffPlacement(const GeoTiffTags& tags);

/// Sets the placement tags to `map`, raster (0, 0) being what it names, at height `z`: a tie point and a scale
/// where the raster is north-up, else a matrix. Or, for control points, the tie points alone.
void writeGeoTiffMap(const MapAffine& map, double z, GeoTiffTags& tags);
void writeGeoTiffControlPoints(const std::vector<double>& ties, GeoTiffTags& tags);

/// What a definition's keys name. Codes are EPSG's; 0 means none.
struct GeoTiffSystem {
    int model = 0;      ///< 1 projected, 2 geographic, 3 geocentric
    int rasterType = 0; ///< 1 pixel-is-area, 2 pixel-is-point
    int horizontalCode = 0;
    int verticalCode = 0;
    unsigned short horizontalUnit = 0; ///< the unit of the model's axes
    unsigned short verticalUnit = 0;
    std::string citation; ///< the definition's own text
    std::string name;     ///< the coordinate system's name, from the registry; empty when none is known
};

/// Reads what the keys name. The horizontal unit is the model's own: angular for a geographic model, linear for
/// a projected one, from its unit key, else from the system's code, else from the definition. Takes
/// `geoTiffLock()`, and loads libgeotiff for keys that need it.
GeoTiffSystem describeGeoTiffSystem(const std::vector<GeoKey>& keys, int revision);

/// Forgets the definitions that `describeGeoTiffSystem` remembers; the caller holds `geoTiffLock()`.
void forgetGeoTiffDefinitions();

/// What a writer knows of a coordinate system that comes with no keys of its own.
struct GeoTiffSystemRequest {
    int rasterType = 0; ///< 0 writes none
    int horizontalCode = 0;
    int verticalCode = 0;
    unsigned short horizontalUnit = 0; ///< an EPSG unit code; 0 for none
    unsigned short verticalUnit = 0;
    std::string citation;
    std::string geographicCitation;
};

/// The keys that say `request`: the model that its code names, or that its unit implies without one, the code,
/// the units and the citations. Takes `geoTiffLock()` to class the code.
std::vector<GeoKey> composeGeoKeys(const GeoTiffSystemRequest& request);

/// The raster-type key set to `rasterType` in `keys`, for a map written in its own convention.
void setRasterTypeKey(std::vector<GeoKey>& keys, int rasterType);

/// What `code` names and its unit: from the registry, else from EPSG's ranges of codes and the built-in tables.
/// The caller holds `geoTiffLock()`.
EpsgSystem classifyEpsgCode(int code);

/// The unit of `code` in a sorted table, else `fallback`.
unsigned short lookupEpsgUnit(int code, const GeoTiffUnitsRow* table, int rows, unsigned short fallback);

/// Whether an EPSG unit code is one of angle.
bool isAngularUnit(unsigned short unit);

} // namespace Ovin
