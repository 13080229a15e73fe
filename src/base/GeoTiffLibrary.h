#pragma once

#include <geo_normalize.h>
#include <geotiff.h>
#include <geovalues.h>
#include <tiffio.h>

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
    void* (*GTIFcalloc)(tmsize_t); ///< libgeotiff's own allocator, for what it frees
};

/// The loaded library, or null when it cannot be loaded, in which case files read as if they held no keys.
const GeoTiffLibrary* geoTiffLibrary();

/// Whether libgeotiff has been loaded; it is never unloaded.
bool geoTiffLibraryLoaded();

/// Registers the GeoTIFF tags with libtiff, once, so that handles opened from now on read and write them with
/// the layout that libgeotiff expects.
void registerGeoTiffTags();
