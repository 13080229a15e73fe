#pragma once

// The table through which the library reaches its coordinate-system module. The module is a shared object
// of its own, loaded on first use, so that processes that never convert a coordinate system do not load
// GDAL. Texts that the module returns are released with `release`.

extern "C" {

enum { kOvinSidGdalApiVersion = 1 };

/// An IMG projection description with its tables already resolved.
struct OvinSidImgDescription {
    int hasMapInfo;
    const char* mapProjectionName;
    const char* unitsName; ///< null when the map information names none
    double unitsSize;      ///< metres per unit, from the units table
    int hasProjection;
    int projectionType; ///< 1 a local system, 0 a numbered projection
    int projectionNumber;
    const char* projectionName;
    int zone;
    int usgsZone; ///< the state plane zone in USGS numbering
    const double* parameters;
    int parameterCount;
    const char* spheroidName;
    double semiMajor;
    double semiMinor;
    int hasDatum;
    const char* datumName; ///< already mapped to its WKT name
    int datumType;
    double datumParameters[7];
};

struct OvinSidGdalApi {
    int version;
    /// The configuration option, which also sees the environment; null when unset.
    const char* (*getConfigOption)(const char* key);
    /// 0 with a WKT for text that GDAL accepts as a coordinate system (no files, no network), else 51304.
    int (*convertSRSToWKT)(const char* srs, char** wkt);
    /// 0 when a spatial reference can be built from the WKT and validates, else 51312.
    int (*validateWKT)(const char* wkt);
    /// The messages GDAL reports while building and validating, or null; CPL_DEBUG is on for this thread only.
    int (*debugWKT)(const char* wkt, char** messages);
    int (*wktsAreEqual)(const char* a, const char* b);
    /// 51312 when no reference can be built; else 0 with the code confirmed by EPSG, or -1.
    int (*getEPSGForWKT)(const char* wkt, const char* keyword, int* epsg);
    /// 0 with the WKT of an EPSG code, else 51305.
    int (*wktForEPSG)(int code, char** wkt);
    /// 0 with the WKT of an IMG description, else 1.
    int (*wktForIMG)(const struct OvinSidImgDescription* description, char** wkt);
    void (*release)(void* text);
};

using OvinSidGdalApiEntry = const struct OvinSidGdalApi* (*)();
}
