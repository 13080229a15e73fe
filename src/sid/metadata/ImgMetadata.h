#pragma once

#include "sid/metadata/Metadata.h"

namespace Sid {

/// WKT from the DOQ keys: the EPSG projected system they name.
class DOQMetadata {
public:
    static bool hasDOQTags(const MetadataDatabase& db);
    static Status removeDOQTags(MetadataDatabase& db);
    static Status getWKT(const MetadataDatabase& db, char*& wkt);
    /// The datum and units do not change the result; 51305 for an unknown system.
    static Status getWKT(unsigned short pcs, unsigned short datum, unsigned short units, char*& wkt);
};

/// An IMG projection as the "IMG::" keys describe it.
struct ImgMapInfo {
    const char* projectionName = nullptr;
    const char* unitsName = nullptr;
};

struct ImgSpheroid {
    const char* name = nullptr;
    double semiMajor = 0, semiMinor = 0, eccentricitySquared = 0, radius = 0;
};

struct ImgProjection {
    int type = 0; ///< 1 a local system named after the projection, 0 a numbered projection
    int number = 0;
    const char* name = nullptr;
    int zone = 0;
    const double* parameters = nullptr; ///< angles in radians
    unsigned int parameterCount = 0;
    ImgSpheroid spheroid;
};

struct ImgDatum {
    const char* name = nullptr;
    int type = 0; ///< 0: a seven-parameter shift to WGS 84
    double parameters[7] = {};
};

/// WKT from the "IMG::" keys.
class IMGMetadata {
public:
    static bool hasIMGTags(const MetadataDatabase& db);
    static Status removeIMGTags(MetadataDatabase& db);
    static Status getWKT(const MetadataDatabase& db, char*& wkt);
    /// Each part may be null. 1 when no WKT results.
    static Status getWKT(const ImgDatum* datum, const ImgProjection* projection, const ImgMapInfo* mapInfo, char*& wkt);
    /// Metres per unit of a units name, ignoring case; 1.0 for an unknown name.
    static double unitSize(const char* name);
    /// The USGS state plane zone of an IMG zone number; 0 when none.
    static int usgsZone(int imgZone);
};

} // namespace Sid
