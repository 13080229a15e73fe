#pragma once

#include <geo_normalize.h>
#include <geotiff.h>
#include <geovalues.h>
#include <tiffio.h>

#include "base/EpsgSystem.h"

#include <ovin/base/GeoKey.h>

#include <mutex>
#include <vector>

/// libgeotiff, loaded the first time a file's GeoTIFF keys are read or written. It brings a coordinate-system
/// database and the network and cryptography libraries behind it, whose loading would otherwise cost every process
/// that uses the library several milliseconds, also for pictures that are not georeferenced. Its functions are
/// called through this table, under their own names.
struct GeoTiffLibrary {
    decltype(&::GTIFAllocDefn) GTIFAllocDefn;
    decltype(&::GTIFDeaccessCSV) GTIFDeaccessCSV;
    decltype(&::GTIFFree) GTIFFree;
    decltype(&::GTIFFreeDefn) GTIFFreeDefn;
    decltype(&::GTIFFreeMemory) GTIFFreeMemory;
    decltype(&::GTIFGetDefn) GTIFGetDefn;
    decltype(&::GTIFGetGCSInfo) GTIFGetGCSInfo;
    decltype(&::GTIFGetPCSInfo) GTIFGetPCSInfo;
    decltype(&::GTIFKeyGet) GTIFKeyGet;
    decltype(&::GTIFKeyGetASCII) GTIFKeyGetASCII;
    decltype(&::GTIFKeyGetSHORT) GTIFKeyGetSHORT;
    decltype(&::GTIFKeyInfo) GTIFKeyInfo;
    decltype(&::GTIFKeyName) GTIFKeyName;
    decltype(&::GTIFKeySet) GTIFKeySet;
    decltype(&::GTIFNewEx) GTIFNewEx;
    decltype(&::GTIFNewWithMethodsEx) GTIFNewWithMethodsEx;
    decltype(&::GTIFValueName) GTIFValueName;
    decltype(&::GTIFValueNameEx) GTIFValueNameEx;
    decltype(&::GTIFWriteKeys) GTIFWriteKeys;
    decltype(&::GTIFSetVersionNumbers) GTIFSetVersionNumbers; ///< null in libraries that lack it
    void* (*GTIFcalloc)(tmsize_t);                            ///< libgeotiff's own allocator, for what it frees
};

/// The loaded library, or null when it cannot be loaded, in which case files read as if they held no keys.
const GeoTiffLibrary* geoTiffLibrary();

/// Whether libgeotiff has been loaded; it is never unloaded.
bool geoTiffLibraryLoaded();

/// Registers the GeoTIFF tags with libtiff, once, so that handles opened from now on read and write them with
/// the layout that libgeotiff expects.
void registerGeoTiffTags();

/// The lock that every use of libgeotiff holds: its coordinate-system database is shared by the process.
std::mutex& geoTiffLock();

/// The keys of a directory, as libgeotiff reads them from `keys`, opened on `tiff`'s current directory, in the
/// order the directory lists them, and the directory's minor revision. Keys that cannot be read are left out.
std::vector<Ovin::GeoKey> readGeoKeys(TIFF* tiff, GTIF* keys, int& minorRevision);

/// Sets every key of `keys` but the raster type in `gtif`, and the directory's minor revision, for `GTIFWriteKeys`
/// to write. False when libgeotiff refuses one.
bool setGeoKeys(GTIF* gtif, const std::vector<Ovin::GeoKey>& keys, int minorRevision);

/// What `code` names and the EPSG code of its unit, as the registry behind libgeotiff tells; the caller holds
/// `geoTiffLock()`. Nothing known when libgeotiff or its registry cannot be had, or the registry lacks the code.
EpsgSystem epsgSystem(int code);
