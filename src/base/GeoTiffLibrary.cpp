/*
 * Loads libgeotiff at run time into a table of function pointers and sends coordinate-system
 * lookups through one shared PROJ context. The first call of `geoTiffLibrary()` fills the table;
 * the lookups fetch it, ask the `Registry` for its context and use the calls that take one, or the
 * plain calls when there is none. `epsgSystem()` builds on these lookups to class a code. They
 * take no lock themselves, so the caller must already hold `geoTiffLock()`. Registering the tags
 * with libtiff is separate and does not load libgeotiff.
 */
#include "base/GeoTiffLibrary.h"

#include <tiffio.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <type_traits>

namespace {

// Set only after the table is complete, so a failed load leaves it false.
std::atomic<bool> loaded{false};

GeoTiffLibrary* load()
{
    void* module = dlopen(OVIN_GEOTIFF_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return nullptr;
    static GeoTiffLibrary library;
    bool found = true;
    // Takes the pointer type from the table's own field. A missing symbol clears `found`, and one
    // such miss rejects the whole library.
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
    // The exported symbol starts with an underscore that the field's name lacks.
    bind(library.GTIFcalloc, "_GTIFcalloc");
    if (!found)
        return nullptr;
    // Older libraries write every directory as the first revision.
    library.GTIFSetVersionNumbers =
        reinterpret_cast<decltype(library.GTIFSetVersionNumbers)>(dlsym(module, "GTIFSetVersionNumbers"));
    // PROJ's calls are found through libgeotiff, which loaded PROJ as its own dependency.
    bool registry = true;
    auto bindOptional = [&](auto& entry, const char* name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(module, name));
        registry = registry && entry != nullptr;
    };
    bindOptional(library.GTIFAttachPROJContext, "GTIFAttachPROJContext");
    bindOptional(library.GTIFGetGCSInfoEx, "GTIFGetGCSInfoEx");
    bindOptional(library.GTIFGetPCSInfoEx, "GTIFGetPCSInfoEx");
    bindOptional(library.proj_context_create, "proj_context_create");
    bindOptional(library.proj_context_destroy, "proj_context_destroy");
    // All or nothing: `pcsInfo()` and `gcsInfo()` test only for a context before calling the `Ex`
    // functions, so a context must never exist without them. Clearing `proj_context_create` makes
    // `context()` return null and the plain calls take over.
    if (!registry) {
        library.GTIFAttachPROJContext = nullptr;
        library.GTIFGetGCSInfoEx = nullptr;
        library.GTIFGetPCSInfoEx = nullptr;
        library.proj_context_create = nullptr;
        library.proj_context_destroy = nullptr;
    }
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

/// The PROJ context of every lookup, made at the first and kept open: each context opens the registry's database
/// anew, which costs milliseconds. A context serves one thread at a time, so it is used only under `geoTiffLock()`.
class Registry {
public:
    Registry() = default;
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;
    ~Registry()
    {
        // A thread still looking up at the process's end keeps the context to the end.
        const std::unique_lock lock(geoTiffLock(), std::try_to_lock);
        if (lock.owns_lock())
            close();
    }

    /// The context, or null when the library cannot make one; the lookups then make their own.
    void* context(const GeoTiffLibrary& library)
    {
        if (!context_ && library.proj_context_create)
            context_ = library.proj_context_create();
        // `close()` has no table passed to it and destroys the context through this pointer, so it
        // is set whenever a context may exist.
        library_ = &library;
        return context_;
    }

    void close()
    {
        if (context_)
            library_->proj_context_destroy(context_);
        // Null makes the next `context()` call create a new one, and a second `close()` do
        // nothing.
        context_ = nullptr;
    }

private:
    const GeoTiffLibrary* library_ = nullptr;
    void* context_ = nullptr;
};

/// Made after libgeotiff has loaded PROJ, so that it is destroyed before PROJ's own objects at the process's end.
Registry& registry()
{
    static Registry registry;
    return registry;
}

// The extender that was installed before ours, or null; set once by `registerGeoTiffTags()`.
TIFFExtendProc parentExtender = nullptr;

// libtiff calls this when it sets up a directory. The earlier extender is called too, since
// libtiff keeps just one and its tags would otherwise be lost.
void extendDirectory(TIFF* tiff)
{
    TIFFMergeFieldInfo(tiff, kGeoTiffTags, sizeof kGeoTiffTags / sizeof kGeoTiffTags[0]);
    if (parentExtender)
        parentExtender(tiff);
}

} // namespace

const GeoTiffLibrary* geoTiffLibrary()
{
    // The static is initialised once, also when threads race for it. A failed load is remembered
    // as null and not tried again.
    static GeoTiffLibrary* library = load();
    return library;
}

bool geoTiffLibraryLoaded()
{
    // The acquire pairs with the release in `load()`: a thread that reads true also sees the
    // filled table. Asking does not start a load.
    return loaded.load(std::memory_order_acquire);
}

void registerGeoTiffTags()
{
    // A second registration would get `extendDirectory` itself back as the parent, and it would
    // then call itself without end.
    static std::once_flag once;
    std::call_once(once, [] { parentExtender = TIFFSetTagExtender(extendDirectory); });
}

std::mutex& geoTiffLock()
{
    // Callers take this lock before they first reach `registry()`, so the mutex is built earlier
    // and outlives the `Registry`, whose destructor locks it.
    static std::mutex lock;
    return lock;
}

void attachGeoTiffRegistry(GTIF* gtif)
{
    // Without a library, a handle or a context this does nothing, and the handle's lookups make
    // their own context.
    const GeoTiffLibrary* library = geoTiffLibrary();
    if (library && gtif)
        if (void* context = registry().context(*library))
            library->GTIFAttachPROJContext(gtif, context);
}

int pcsInfo(int code, char** name, short* projection, short* unit, short* geographic)
{
    const GeoTiffLibrary* library = geoTiffLibrary();
    if (!library)
        return 0;
    if (void* context = registry().context(*library))
        return library->GTIFGetPCSInfoEx(context, code, name, projection, unit, geographic);
    return library->GTIFGetPCSInfo(code, name, projection, unit, geographic);
}

int gcsInfo(int code, char** name, short* datum, short* meridian, short* unit)
{
    const GeoTiffLibrary* library = geoTiffLibrary();
    if (!library)
        return 0;
    if (void* context = registry().context(*library))
        return library->GTIFGetGCSInfoEx(context, code, name, datum, meridian, unit);
    return library->GTIFGetGCSInfo(code, name, datum, meridian, unit);
}

void closeGeoTiffRegistry()
{
    // Tests the flag instead of calling `geoTiffLibrary()`, which would load the library merely to
    // close a registry that was never opened.
    if (geoTiffLibraryLoaded())
        registry().close();
}

EpsgSystem epsgSystem(int code)
{
    EpsgSystem system;
    const GeoTiffLibrary* library = geoTiffLibrary();
    // Codes outside 1 to `KvUserDefined` - 1 name no registered system, so they return without a
    // lookup.
    if (!library || code <= 0 || code >= KvUserDefined)
        return system;
    short unit = 0;
    // Projected is tried first, geographic only if that fails. 32633 is found here as projected,
    // in metres (9001); 4326 fails here and is found by `gcsInfo()` as geographic, in degrees
    // (9102).
    if (pcsInfo(code, nullptr, nullptr, &unit, nullptr)) {
        system.kind = EpsgSystem::kProjected;
        // The library hands units over as signed shorts. The cast restores codes above 32767:
        // 40000 arrives as -25536 and becomes 40000 again.
        system.unit = static_cast<unsigned short>(unit);
    } else if (gcsInfo(code, nullptr, nullptr, nullptr, &unit)) {
        system.kind = EpsgSystem::kGeographic;
        system.unit = static_cast<unsigned short>(unit);
    }
    return system;
}
