#pragma once

#include "sid/metadata/Metadata.h"
#include "sid/support/IOStream.h"
#include "sid/support/UtilMutex.h"

#include <cstdio>

struct OvinSidGdalApi;

namespace Sid {

/// Coordinate-system texts (WKT) through GDAL, which lives in a module of its own that is loaded on first
/// use. All GDAL calls run under one process-wide lock with the calling thread in the C locale. WKT texts
/// handed out are new character arrays that the caller releases with array delete.
class GeoMetadataUtils {
public:
    static UtilMutex& mutex();
    /// 0 when "GDAL_DATA" names a directory and the module is there; else 51306.
    static Status isGDALEnvValid();
    /// As `isGDALEnvValid`, then 51307 unless "PROJSO" names a file.
    static Status isPROJEnvValid();
    /// WKT for any text that GDAL accepts as a coordinate system; never reads files or the network.
    static Status convertSRSToWKT(const char* srs, char*& wkt);
    static Status validateWKT(const char* wkt);
    static Status debugWKT(const char* wkt, char*& messages);
    static bool wktsAreEqual(const char* a, const char* b);
    /// The EPSG code of the WKT's root node, or -1.
    static Status getEPSGForWKT(const char* wkt, int& epsg);
    /// The WKT indented, one node per line.
    static Status printWKT(const char* wkt, IOStreamInf& stream);
    static Status printWKT(const char* wkt, FILE* file);
    /// Removes the GeoTIFF, DOQ and IMG keys.
    static Status removeGeoMetadataTags(MetadataDatabase& db);

    /// The module's table, or null when it cannot be loaded.
    static const OvinSidGdalApi* api();
};

/// Holds the lock and the calling thread's C locale for a GDAL call.
class GdalSection {
public:
    GdalSection();
    ~GdalSection();
    GdalSection(const GdalSection&) = delete;
    GdalSection& operator=(const GdalSection&) = delete;
    /// 3100 when the locale could not be set.
    Status status() const { return status_; }

private:
    Status status_ = kSuccess;
    void* classic_ = nullptr;
    void* previous_ = nullptr;
};

/// A text from the module as a new character array, released in the module; null for null.
char* takeModuleText(char* text);

} // namespace Sid
