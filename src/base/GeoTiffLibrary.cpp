#include "base/GeoTiffLibrary.h"

#include <tiffio.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>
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
        library_ = &library;
        return context_;
    }

    void close()
    {
        if (context_)
            library_->proj_context_destroy(context_);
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

std::mutex& geoTiffLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<Ovin::GeoKey> readGeoKeys(TIFF* tiff, GTIF* keys, int& minorRevision)
{
    minorRevision = 0;
    std::vector<Ovin::GeoKey> read;
    const GeoTiffLibrary* library = geoTiffLibrary();
    std::uint16_t count = 0;
    std::uint16_t* directory = nullptr;
    if (!library || !keys || TIFFGetField(tiff, 34735, &count, &directory) != 1 || !directory || count < 4)
        return read;
    // A header of four shorts (versions, revisions and the count of keys), then four shorts a key: its number,
    // where it is kept, its count and its offset.
    minorRevision = directory[2];
    const int listed = std::min<int>(directory[3], (count - 4) / 4);
    for (int index = 0; index < listed; ++index) {
        const auto number = static_cast<geokey_t>(directory[4 + 4 * index]);
        if (std::any_of(read.begin(), read.end(), [&](const Ovin::GeoKey& key) { return key.key == number; }))
            continue;
        int size = 0;
        tagtype_t type{};
        const int values = library->GTIFKeyInfo(keys, number, &size, &type);
        if (values <= 0 || values > 65536)
            continue;
        Ovin::GeoKey key;
        key.key = static_cast<unsigned short>(number);
        if (type == TYPE_ASCII) {
            std::string text(static_cast<std::size_t>(values) + 1, '\0');
            if (library->GTIFKeyGet(keys, number, text.data(), 0, values) <= 0)
                continue;
            text.resize(strnlen(text.c_str(), text.size()));
            key.type = Ovin::GeoKey::kText;
            key.text = std::move(text);
        } else if (type == TYPE_SHORT) {
            std::vector<unsigned short> shorts(static_cast<std::size_t>(values));
            if (library->GTIFKeyGet(keys, number, shorts.data(), 0, values) != values)
                continue;
            key.numbers.assign(shorts.begin(), shorts.end());
        } else if (type == TYPE_DOUBLE) {
            key.type = Ovin::GeoKey::kDouble;
            key.numbers.resize(static_cast<std::size_t>(values));
            if (library->GTIFKeyGet(keys, number, key.numbers.data(), 0, values) != values)
                continue;
        } else {
            continue;
        }
        read.push_back(std::move(key));
    }
    return read;
}

bool setGeoKeys(GTIF* gtif, const std::vector<Ovin::GeoKey>& keys, int minorRevision)
{
    const GeoTiffLibrary* library = geoTiffLibrary();
    if (!library || !gtif)
        return false;
    // The revision says how some keys read: a vertical system, for one, belongs to revision 1.
    bool ok =
        !library->GTIFSetVersionNumbers ||
        library->GTIFSetVersionNumbers(gtif, GvCurrentVersion, GvCurrentRevision, std::clamp(minorRevision, 0, 1)) == 1;
    for (const Ovin::GeoKey& key : keys) {
        const auto number = static_cast<geokey_t>(key.key);
        // The raster type goes with the transformation written, which may place pixels otherwise than the source.
        if (number == GTRasterTypeGeoKey || key.key == 0)
            continue;
        const int count = static_cast<int>(key.numbers.size());
        int set = 0;
        if (key.type == Ovin::GeoKey::kText) {
            set = library->GTIFKeySet(gtif, number, TYPE_ASCII, 0, key.text.c_str());
        } else if (count == 0) {
            continue;
        } else if (key.type == Ovin::GeoKey::kDouble) {
            set = count == 1 ? library->GTIFKeySet(gtif, number, TYPE_DOUBLE, 1, key.numbers[0])
                             : library->GTIFKeySet(gtif, number, TYPE_DOUBLE, count, key.numbers.data());
        } else {
            std::vector<unsigned short> shorts;
            for (double value : key.numbers)
                shorts.push_back(static_cast<unsigned short>(std::clamp(value, 0.0, 65535.0)));
            set = count == 1 ? library->GTIFKeySet(gtif, number, TYPE_SHORT, 1, int(shorts[0]))
                             : library->GTIFKeySet(gtif, number, TYPE_SHORT, count, shorts.data());
        }
        ok = set == 1 && ok;
    }
    return ok;
}

GTIF* newGeoKeys(TIFF* tiff, GTErrorCallback error)
{
    const GeoTiffLibrary* library = geoTiffLibrary();
    if (!library || !tiff)
        return nullptr;
    GTIF* keys = library->GTIFNewEx(tiff, error, nullptr);
    if (keys)
        if (void* context = registry().context(*library))
            library->GTIFAttachPROJContext(keys, context);
    return keys;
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
    if (geoTiffLibraryLoaded())
        registry().close();
}

EpsgSystem epsgSystem(int code)
{
    EpsgSystem system;
    const GeoTiffLibrary* library = geoTiffLibrary();
    if (!library || code <= 0 || code >= KvUserDefined)
        return system;
    short unit = 0;
    if (pcsInfo(code, nullptr, nullptr, &unit, nullptr)) {
        system.kind = EpsgSystem::kProjected;
        system.unit = static_cast<unsigned short>(unit);
    } else if (gcsInfo(code, nullptr, nullptr, nullptr, &unit)) {
        system.kind = EpsgSystem::kGeographic;
        system.unit = static_cast<unsigned short>(unit);
    }
    return system;
}
