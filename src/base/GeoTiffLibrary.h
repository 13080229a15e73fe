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
    // The lookups through a PROJ context of the caller's, and PROJ's own calls that make and destroy one, all null
    // unless every one of them is there; the lookups above then make a context of their own on every call.
    decltype(&::GTIFAttachPROJContext) GTIFAttachPROJContext;
    decltype(&::GTIFGetGCSInfoEx) GTIFGetGCSInfoEx;
    decltype(&::GTIFGetPCSInfoEx) GTIFGetPCSInfoEx;
    void* (*proj_context_create)();
    void* (*proj_context_destroy)(void*);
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

/// Makes `gtif`'s lookups go through the registry that the library keeps open; the caller holds `geoTiffLock()`.
void attachGeoTiffRegistry(GTIF* gtif);

/// `GTIFGetPCSInfo` and `GTIFGetGCSInfo` through the registry that the library keeps open; the caller holds
/// `geoTiffLock()`, and frees a name given with `GTIFFreeMemory`. 0 when the library or the code cannot be had.
int pcsInfo(int code, char** name, short* projection, short* unit, short* geographic);
int gcsInfo(int code, char** name, short* datum, short* meridian, short* unit);

/// Closes the registry that the lookups keep open, until the next lookup; the caller holds `geoTiffLock()`.
void closeGeoTiffRegistry();

/// What `code` names and the EPSG code of its unit, as the registry behind libgeotiff tells; the caller holds
/// `geoTiffLock()`. Nothing known when libgeotiff or its registry cannot be had, or the registry lacks the code.
EpsgSystem epsgSystem(int code);
