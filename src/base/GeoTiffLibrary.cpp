#include "base/GeoTiffLibrary.h"

#include <tiffio.h>

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <type_traits>

namespace {

std::atomic<bool> loaded{false};

GeoTiffLibrary* load()
{
    void* module = dlopen(OVIN_GEOTIFF_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return nullptr;
    static GeoTiffLibrary library;
    bool found = true;
    auto bind = [&](auto& entry, const char* name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(module, name));
        found = found && entry != nullptr;
    };
    bind(library.GTIFAllocDefn, "GTIFAllocDefn");
    bind(library.GTIFDeaccessCSV, "GTIFDeaccessCSV");
    bind(library.GTIFFree, "GTIFFree");
    bind(library.GTIFFreeDefn, "GTIFFreeDefn");
    bind(library.GTIFFreeMemory, "GTIFFreeMemory");
    bind(library.GTIFGetDefn, "GTIFGetDefn");
    bind(library.GTIFGetGCSInfo, "GTIFGetGCSInfo");
    bind(library.GTIFGetPCSInfo, "GTIFGetPCSInfo");
    bind(library.GTIFKeyGet, "GTIFKeyGet");
    bind(library.GTIFKeyGetASCII, "GTIFKeyGetASCII");
    bind(library.GTIFKeyGetSHORT, "GTIFKeyGetSHORT");
    bind(library.GTIFKeyInfo, "GTIFKeyInfo");
    bind(library.GTIFKeyName, "GTIFKeyName");
    bind(library.GTIFKeySet, "GTIFKeySet");
    bind(library.GTIFNewEx, "GTIFNewEx");
    bind(library.GTIFNewWithMethodsEx, "GTIFNewWithMethodsEx");
    bind(library.GTIFValueName, "GTIFValueName");
    bind(library.GTIFValueNameEx, "GTIFValueNameEx");
    bind(library.GTIFWriteKeys, "GTIFWriteKeys");
    bind(library.GTIFcalloc, "_GTIFcalloc");
    if (!found)
        return nullptr;
    loaded.store(true, std::memory_order_release);
    return &library;
}

// The tags of the GeoTIFF format: counts of 16 bits passed with the values, which the tags' owner may change.
const TIFFFieldInfo kGeoTiffTags[] = {
    {33550, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("GeoPixelScale")},
    {33920, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("IntergraphMatrix")},
    {33922, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("GeoTiePoints")},
    {34264, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1,
     const_cast<char*>("GeoTransformationMatrix")},
    {34735, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SHORT, FIELD_CUSTOM, 1, 1, const_cast<char*>("GeoKeyDirectory")},
    {34736, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("GeoDoubleParams")},
    {34737, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("GeoASCIIParams")},
};

TIFFExtendProc parentExtender = nullptr;

void extendDirectory(TIFF* tiff)
{
    TIFFMergeFieldInfo(tiff, kGeoTiffTags, sizeof kGeoTiffTags / sizeof kGeoTiffTags[0]);
    if (parentExtender)
        parentExtender(tiff);
}

} // namespace

const GeoTiffLibrary* geoTiffLibrary()
{
    static GeoTiffLibrary* library = load();
    return library;
}

bool geoTiffLibraryLoaded()
{
    return loaded.load(std::memory_order_acquire);
}

void registerGeoTiffTags()
{
    static std::once_flag once;
    std::call_once(once, [] { parentExtender = TIFFSetTagExtender(extendDirectory); });
}
