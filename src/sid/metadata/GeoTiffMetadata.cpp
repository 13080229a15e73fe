/*
 * Carries GeoTIFF georeferencing between TIFF tags in an IFD and metadata records. Loading decodes
 * the tags into a GeoTIFFDirectory, turns its keys into records and then derives origin,
 * resolution and rotation from the placement tags. Saving goes the opposite way, placement first
 * and keys second, with the WKT record as a fallback when no key is stored. The WKT calls open a
 * libgeotiff handle whose callbacks work directly on the caller's IFD. The box writer saves into a
 * scratch IFD, adds the tags of a one-pixel image and goes back over the stream to fill in
 * offsets.
 */
#include "sid/metadata/GeoTiffMetadata.h"

#include "sid/metadata/GeoCoord.h"
#include "sid/metadata/GeoMetadataUtils.h"
#include "sid/metadata/ImgMetadata.h"
#include "sid/metadata/MetadataAcc.h"

#include "base/ByteOrder.h"
#include "base/GeoTiffKeys.h"
#include "base/GeoTiffLibrary.h"
#include "base/NumberText.h"
#include "base/Rounding.h"

#include <geo_tiffp.h>
#include <geotiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace Sid {

namespace {

constexpr std::uint16_t kPixelScale = Ovin::kTagModelPixelScale;
constexpr std::uint16_t kTiePoint = Ovin::kTagModelTiePoint;
constexpr std::uint16_t kTransformation = Ovin::kTagModelTransformation;
constexpr std::uint16_t kKeyDirectory = Ovin::kTagGeoKeyDirectory;
constexpr std::uint16_t kDoubleParams = Ovin::kTagGeoDoubleParams;
constexpr std::uint16_t kAsciiParams = Ovin::kTagGeoAsciiParams;
// Records under this prefix hold key values, with the key id as the next part of the name. Records
// under the CHAR prefix hold libgeotiff's name for a single short value; saving passes over them,
// since keyIdOf gives 0 for such names.
constexpr const char* kNumPrefix = "GEOTIFF_NUM::";
constexpr const char* kCharPrefix = "GEOTIFF_CHAR::";

bool startsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// An absent tag and one of another type both give an empty vector, so a caller cannot tell the two
// apart. The bytes are copied as they stand because an entry already keeps its values in host
// order.
std::vector<double> doublesOf(const IFD& ifd, std::uint16_t tag)
{
    const IFD::Entry* entry = ifd.findEntry(tag);
    if (!entry || entry->type != IFD::kDouble)
        return {};
    std::vector<double> values(entry->byteCount() / sizeof(double));
    if (!values.empty())
        std::memcpy(values.data(), entry->values(), values.size() * sizeof(double));
    return values;
}

// The GeoTIFF tags of the directory, as they stand; a tag of another type than GeoTIFF gives it is left out.
Ovin::GeoTiffTags tagsOf(const IFD& ifd)
{
    Ovin::GeoTiffTags tags;
    tags.pixelScale = doublesOf(ifd, kPixelScale);
    tags.tiePoints = doublesOf(ifd, kTiePoint);
    tags.transformation = doublesOf(ifd, kTransformation);
    tags.doubleParameters = doublesOf(ifd, kDoubleParams);
    if (const IFD::Entry* keys = ifd.findEntry(kKeyDirectory); keys && keys->type == IFD::kShort) {
        tags.keyDirectory.resize(keys->byteCount() / 2);
        if (!tags.keyDirectory.empty())
            std::memcpy(tags.keyDirectory.data(), keys->values(), tags.keyDirectory.size() * 2);
    }
    if (const IFD::Entry* ascii = ifd.findEntry(kAsciiParams); ascii && ascii->type == IFD::kAscii) {
        const auto* text = static_cast<const char*>(ascii->values());
        // The text ends at its first NUL or at the entry's last byte, whichever comes first,
        // because a value read from a file need not be terminated.
        tags.asciiParameters.assign(text, strnlen(text, ascii->byteCount()));
    }
    return tags;
}

// The libgeotiff handle reads and writes the directory through these.
tagtype_t tagType(tiff_t*, pinfo_t tag)
{
    // These types agree with the ones setField writes, so a tag added to one switch needs its
    // place in the other.
    switch (tag) {
    case kPixelScale:
    case kTiePoint:
    case kTransformation:
    case kDoubleParams: return TYPE_DOUBLE;
    case kKeyDirectory: return TYPE_SHORT;
    case kAsciiParams: return TYPE_ASCII;
    default: return TYPE_UNKNOWN;
    }
}

// Hands libgeotiff a copy of a tag's values; value is the address of the pointer that receives it.
// The count is in values, not bytes: a scale of three doubles reports 3 for 24 bytes. One zeroed
// byte behind the values terminates a text that has no NUL of its own. An absent or empty entry
// gives 0.
int getField(tiff_t* handle, pinfo_t tag, int* count, void* value)
{
    const IFD& ifd = *reinterpret_cast<const IFD*>(handle);
    const IFD::Entry* entry = ifd.findEntry(tag);
    if (!entry || entry->byteCount() == 0)
        return 0;
    // Called by libgeotiff, which frees the copy.
    void* copy = geoTiffLibrary()->GTIFcalloc(static_cast<gsize_t>(entry->byteCount() + 1));
    if (!copy)
        return 0;
    std::memcpy(copy, entry->values(), entry->byteCount());
    *count = static_cast<int>(entry->count);
    *static_cast<void**>(value) = copy;
    return 1;
}

// Receives a tag from GTIFWriteKeys and puts a copy into the IFD, where addEntry replaces an entry
// of the same tag. No exception may travel through the C code of libgeotiff, so whatever is thrown
// here becomes 0.
int setField(tiff_t* handle, pinfo_t tag, int count, void* value)
{
    IFD& ifd = *reinterpret_cast<IFD*>(handle);
    try {
        switch (tag) {
        case kPixelScale:
        case kTiePoint:
        case kTransformation:
        case kDoubleParams:
            ifd.addEntry(new IFD::Entry(tag, IFD::kDouble, static_cast<std::uint32_t>(count), value));
            return 1;
        case kKeyDirectory:
            ifd.addEntry(new IFD::Entry(tag, IFD::kShort, static_cast<std::uint32_t>(count), value));
            return 1;
        case kAsciiParams: {
            // The length comes from the text itself and not from count: "WGS 84|" is stored as 8
            // bytes with its NUL.
            const char* text = static_cast<const char*>(value);
            ifd.addEntry(new IFD::Entry(tag, IFD::kAscii, static_cast<std::uint32_t>(std::strlen(text) + 1), text));
            return 1;
        }
        default: return 0;
        }
    } catch (...) {
        return 0;
    }
}

// What a damaged key directory does shows in the keys read back; the host's standard error hears nothing.
void dropGeoKeyMessage(GTIF*, int, const char*, ...) {}

// The handle keeps the address of ifd, so the IFD must outlive it, and the caller ends it with
// GTIFFree. Null means that the library could not be loaded or gave no handle. The const_cast lets
// read-only callers share this path: setField changes the directory when GTIFWriteKeys runs, which
// here happens in putWKT, whose IFD is not const.
GTIF* newHandle(const IFD& ifd)
{
    const GeoTiffLibrary* library = geoTiffLibrary();
    if (!library)
        return nullptr;
    TIFFMethod methods{};
    methods.get = getField;
    methods.set = setField;
    methods.type = tagType;
    return library->GTIFNewWithMethodsEx(const_cast<IFD*>(&ifd), &methods, dropGeoKeyMessage, nullptr);
}

// This library turns no GeoTIFF definition into WKT and no WKT into keys.
char* getOGISDefn(GTIF*, GTIFDefn*)
{
    return nullptr;
}

int setFromOGISDefn(GTIF*, const char*)
{
    // Success lets putWKT go on to GTIFWriteKeys; a 0 would make it return kFailure.
    return 1;
}

// 1 means that a pixel is an area, and it is the default when no record says otherwise. Both
// spellings of the record's name are tried; the one that includes the key's name is read last and
// so wins.
std::uint16_t rasterType(const MetadataDatabase& db)
{
    MetadataAcc acc(const_cast<MetadataDatabase&>(db));
    unsigned short type = 1;
    acc.get_uint16("GEOTIFF_NUM::1025", type);
    acc.get_uint16("GEOTIFF_NUM::1025::GTRasterTypeGeoKey", type);
    return type;
}

// The key id that a record's name stands for, or 0.
unsigned long keyIdOf(const char* name)
{
    if (startsWith(name, kNumPrefix)) {
        std::string_view rest(name + std::strlen(kNumPrefix));
        const auto id = Ovin::takeInteger(rest);
        // The number directly after the prefix counts, so
        // "GEOTIFF_NUM::3072::ProjectedCSTypeGeoKey" gives 3072. A missing number, 0 or one above
        // 65535 gives 65536, which is no key id: getGeoKeys then fails on the record, whereas it
        // passes over a record that gives 0.
        return id && *id > 0 && *id <= 65535 ? static_cast<unsigned long>(*id) : 65536;
    }
    // These three names are a second spelling of keys 1024, 3072 and 3073. When a record under the
    // numeric prefix holds the same key, getGeoKeys keeps the one with the higher index.
    if (std::strcmp(name, "GEO::ModelTypeGeoKey") == 0)
        return 1024;
    if (std::strcmp(name, "GEO::ProjectedCSTypeGeoKey") == 0)
        return 3072;
    if (std::strcmp(name, "GEO::PCSCitationGeoKey") == 0)
        return 3073;
    return 0;
}

} // namespace

const GeoTIFFDirectory::GeoKey* GeoTIFFDirectory::findGeoKey(std::uint16_t id) const
{
    for (const GeoKey& key : keys_) {
        if (key.id == id)
            return &key;
    }
    return nullptr;
}

// Inserts at the first place whose id is not lower, which keeps keys_ ascending and free of
// duplicates: with 1024 and 3072 stored, 2048 goes between them. save hands the keys to the
// encoder in this order.
Status GeoTIFFDirectory::addGeoKey(GeoKey key)
{
    const auto at = std::lower_bound(keys_.begin(), keys_.end(), key.id,
                                     [](const GeoKey& k, std::uint16_t id) { return k.id < id; });
    try {
        if (at != keys_.end() && at->id == key.id)
            *at = std::move(key);
        else
            keys_.insert(at, std::move(key));
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    return kSuccess;
}

// Converts each decoded key to raw bytes in host order, the form that loadMetadata and save read.
// keys_ is not cleared first, so keys already there stay unless the IFD holds the same id. The
// revision and the decoder's warnings are dropped.
Status GeoTIFFDirectory::load(const IFD& ifd)
try {
    // Read as far as they are sound: a damaged key is passed over, and the keys beside it are kept.
    int revision = 0;
    std::vector<std::string> warnings;
    for (const Ovin::GeoKey& read : Ovin::decodeGeoKeys(tagsOf(ifd), revision, warnings)) {
        GeoKey key;
        key.id = read.key;
        if (read.type == Ovin::GeoKey::kText) {
            key.type = IFD::kAscii;
            key.values.assign(read.text.begin(), read.text.end());
            // The NUL counts: "WGS 84" is stored as 7 bytes with a count of 7. loadMetadata passes
            // these bytes on as a C string and depends on it.
            key.values.push_back(0);
            key.count = static_cast<std::uint16_t>(key.values.size());
        } else if (read.type == Ovin::GeoKey::kDouble) {
            key.type = IFD::kDouble;
            key.count = static_cast<std::uint16_t>(read.numbers.size());
            key.values.resize(read.numbers.size() * 8);
            std::memcpy(key.values.data(), read.numbers.data(), key.values.size());
        } else {
            key.type = IFD::kShort;
            key.count = static_cast<std::uint16_t>(read.numbers.size());
            for (const double value : read.numbers) {
                std::uint8_t bytes[2];
                // The decoder gives numbers as doubles, while a short key holds two bytes per
                // value.
                Ovin::storeUnaligned(bytes, static_cast<std::uint16_t>(value));
                key.values.insert(key.values.end(), bytes, bytes + 2);
            }
        }
        if (const Status status = addGeoKey(std::move(key)))
            return status;
    }
    return kSuccess;
} catch (const std::bad_alloc&) {
    return kOutOfMemory;
}

// Writes the key directory, and the double and text parameters if there are any. Without keys the
// IFD is left as it was, so a key directory already in it stays. An Entry that gets no memory
// throws UtilException, hence the second handler.
Status GeoTIFFDirectory::save(IFD& ifd) const
try {
    if (keys_.empty())
        return kSuccess;
    std::vector<Ovin::GeoKey> keys;
    std::size_t text = 0;
    for (const GeoKey& stored : keys_) {
        Ovin::GeoKey key;
        key.key = stored.id;
        if (stored.type == IFD::kAscii) {
            key.type = Ovin::GeoKey::kText;
            key.text.assign(stored.values.begin(), stored.values.end());
            // Cuts the text at its first NUL, since the stored terminator must not end up inside
            // the text that all keys share. The sum then counts one byte more per text for its
            // separator.
            key.text.resize(strnlen(key.text.c_str(), key.text.size()));
            text += key.text.size() + 1;
        } else if (stored.type == IFD::kDouble) {
            key.type = Ovin::GeoKey::kDouble;
            key.numbers.resize(stored.values.size() / 8);
            std::memcpy(key.numbers.data(), stored.values.data(), key.numbers.size() * 8);
        } else if (stored.type == IFD::kShort) {
            for (std::size_t at = 0; at + 2 <= stored.values.size(); at += 2)
                key.numbers.push_back(Ovin::loadUnaligned<std::uint16_t>(stored.values.data() + at));
        } else {
            return kFailure;
        }
        keys.push_back(std::move(key));
    }
    // The offsets of a key directory are shorts: texts past them cannot be held.
    if (text > 65535)
        return kFailure;
    Ovin::GeoTiffTags tags;
    Ovin::encodeGeoKeys(keys, 0, tags);
    ifd.addEntry(new IFD::Entry(kKeyDirectory, IFD::kShort, static_cast<std::uint32_t>(tags.keyDirectory.size()),
                                tags.keyDirectory.data()));
    if (!tags.doubleParameters.empty())
        ifd.addEntry(new IFD::Entry(kDoubleParams, IFD::kDouble,
                                    static_cast<std::uint32_t>(tags.doubleParameters.size()),
                                    tags.doubleParameters.data()));
    if (!tags.asciiParameters.empty())
        ifd.addEntry(new IFD::Entry(kAsciiParams, IFD::kAscii,
                                    static_cast<std::uint32_t>(tags.asciiParameters.size() + 1),
                                    tags.asciiParameters.c_str()));
    return kSuccess;
} catch (const std::bad_alloc&) {
    return kOutOfMemory;
} catch (const UtilException& e) {
    return e.getStatus();
}

// One tag is enough, whatever its type or content. A true answer therefore does not promise that
// loadMetadata will find keys or a placement.
bool GeoTIFFMetadata::hasGeoTIFFTags(const IFD& ifd)
{
    for (const std::uint16_t tag :
         {kPixelScale, std::uint16_t{33920}, kTiePoint, kTransformation, kKeyDirectory, kDoubleParams, kAsciiParams}) {
        if (ifd.findEntry(tag))
            return true;
    }
    return false;
}

// The "GEO::" names that keyIdOf also accepts do not count here.
bool GeoTIFFMetadata::hasGeoTIFFTags(const MetadataDatabase& db)
{
    for (unsigned int i = 0; i < db.getIndexCount(); ++i) {
        const MetadataRecord* record = nullptr;
        db.getDataByIndex(i, record);
        if (startsWith(record->getTagName(), kNumPrefix) || startsWith(record->getTagName(), kCharPrefix))
            return true;
    }
    return false;
}

// Goes on past a record that cannot be removed and returns the first failure.
Status GeoTIFFMetadata::removeGeoTIFFTags(MetadataDatabase& db)
{
    Status first = kSuccess;
    // Counting down keeps a removal from shifting records that are still to be visited.
    for (unsigned int i = db.getIndexCount(); i-- > 0;) {
        const MetadataRecord* record = nullptr;
        db.getDataByIndex(i, record);
        if (startsWith(record->getTagName(), kNumPrefix) || startsWith(record->getTagName(), kCharPrefix)) {
            // The name is copied because the record it belongs to is removed during the call.
            const std::string name = record->getTagName();
            const Status status = db.remove(name.c_str());
            if (first == kSuccess)
                first = status;
        }
    }
    return first;
}

// Keys come first and the placement second, since rasterType looks for the raster type among the
// records just written. A failure on the way leaves the records set so far in db.
Status GeoTIFFMetadata::loadMetadata(const IFD& ifd, MetadataDatabase& db)
{
    GeoTIFFDirectory directory;
    if (const Status status = directory.load(ifd))
        return status;
    MetadataAcc acc(db);
    // The library serves for names alone here; without it the values are still stored, under names
    // such as "GEOTIFF_NUM::1024::".
    const GeoTiffLibrary* library = directory.getNumKeys() > 0 ? geoTiffLibrary() : nullptr;
    for (std::uint16_t k = 0; k < directory.getNumKeys(); ++k) {
        const GeoTIFFDirectory::GeoKey& key = *directory.getGeoKey(k);
        const char* keyName = library ? library->GTIFKeyName(static_cast<geokey_t>(key.id)) : nullptr;
        const std::string name = Ovin::printed("GEOTIFF_NUM::%d::%s", key.id, keyName ? keyName : "");
        Status status = kSuccess;
        if (key.type == IFD::kShort) {
            status =
                acc.set_uint16(name.c_str(), reinterpret_cast<const unsigned short*>(key.values.data()), key.count);
            // A single short may be a code, so libgeotiff's name for it goes into a second record,
            // empty when there is no name. A short key with several values gets no such record.
            if (!status && key.count == 1) {
                std::uint16_t value = 0;
                std::memcpy(&value, key.values.data(), 2);
                const char* valueName =
                    library ? library->GTIFValueName(static_cast<geokey_t>(key.id), value) : nullptr;
                const std::string charName = Ovin::printed("GEOTIFF_CHAR::%s", keyName ? keyName : "");
                status = acc.set_string(charName.c_str(), valueName ? valueName : "");
            }
        } else if (key.type == IFD::kAscii) {
            status = acc.set_string(name.c_str(), reinterpret_cast<const char*>(key.values.data()));
        } else if (key.type == IFD::kDouble) {
            status = acc.set_double(name.c_str(), reinterpret_cast<const double*>(key.values.data()), key.count);
        }
        if (status)
            return status;
    }

    // The map of the tags, of which the georeference places the first pixel's centre.
    const Ovin::GeoTiffPlacement placement = Ovin::readGeoTiffPlacement(tagsOf(ifd));
    if (placement.kind != Ovin::GeoTiffPlacement::kMap)
        return kSuccess;
    const Ovin::MapAffine& m = placement.map;
    // Raster point (0, 0) is the outer corner of the first pixel when the type is 1, and is taken
    // as its centre otherwise. With a corner at 1000, 2000 and pixels of 10 by -10, m(0.5, 0.5)
    // gives 1005, 1995. saveMetadata takes the half pixel off again.
    const Ovin::Point2d centre = rasterType(db) == 1 ? m(0.5, 0.5) : m(0, 0);
    const double x = centre.x, y = centre.y, xSize = m.a, ySize = m.e, xRot = m.b, yRot = m.d;
    char* wkt = nullptr;
    // The status is not needed: getWKT sets wkt to null before anything can fail, the georeference
    // is then written without a coordinate system, and delete[] accepts null.
    getWKT(ifd, wkt);
    const GeoCoord geo(x, y, xSize, ySize, xRot, yRot, wkt);
    delete[] wkt;
    return geo.writeMetadata(db);
}

// Collects in index order, so of two records for the same key the later one stays. The first
// record that cannot be a key ends the call, with the keys found before it left in directory.
Status GeoTIFFMetadata::getGeoKeys(const MetadataDatabase& db, GeoTIFFDirectory& directory)
try {
    for (unsigned int i = 0; i < db.getIndexCount(); ++i) {
        const MetadataRecord* record = nullptr;
        db.getDataByIndex(i, record);
        const unsigned long id = keyIdOf(record->getTagName());
        if (id == 0)
            continue;
        unsigned int count = 0;
        const void* values = record->getVectorData(count);
        // GeoKey::count is 16 bits wide, hence the limit on count. The id is above 65535 when
        // keyIdOf could not read a number from the name.
        if (id > 65535 || !values || count == 0 || count > 65535)
            return kFailure;
        GeoTIFFDirectory::GeoKey key;
        key.id = static_cast<std::uint16_t>(id);
        const auto* bytes = static_cast<const std::uint8_t*>(values);
        switch (record->getDataType()) {
        case kMetadataFloat64:
            key.type = IFD::kDouble;
            key.count = static_cast<std::uint16_t>(count);
            key.values.assign(bytes, bytes + std::size_t{count} * 8);
            break;
        case kMetadataUint16:
            key.type = IFD::kShort;
            key.count = static_cast<std::uint16_t>(count);
            key.values.assign(bytes, bytes + std::size_t{count} * 2);
            break;
        case kMetadataAscii: {
            // Here count is the number of strings and values points to an array of pointers to
            // them. The key's own count is in bytes with the NUL, so 65534 characters is the
            // longest text that fits.
            if (count != 1)
                return kFailure;
            const char* text = *static_cast<const char* const*>(values);
            const std::size_t length = std::strlen(text) + 1;
            if (length > 65535)
                return kFailure;
            key.type = IFD::kAscii;
            key.count = static_cast<std::uint16_t>(length);
            key.values.assign(text, text + length);
            break;
        }
        default: return kFailure;
        }
        if (const Status status = directory.addGeoKey(std::move(key)))
            return status;
    }
    return kSuccess;
} catch (const std::bad_alloc&) {
    return kOutOfMemory;
}

// Placement entries go in before the keys, so a later failure leaves them in ifd, and writeMSIBox
// relies on that. Keys held as records take precedence over the WKT record.
Status GeoTIFFMetadata::saveMetadata(const MetadataDatabase& db, IFD& ifd)
try {
    MetadataAcc acc(const_cast<MetadataDatabase&>(db));
    // One of the five records is enough to write a placement; those that are missing count as 0.
    if (db.has(kTagXYOrigin) || db.has(kTagXResolution) || db.has(kTagYResolution) || db.has(kTagXRotation) ||
        db.has(kTagYRotation)) {
        double x = 0, y = 0, xSize = 0, ySize = 0, xRot = 0, yRot = 0;
        if (acc.get_xy_origin(x, y) != kSuccess)
            x = y = 0;
        if (acc.get_x_res(xSize) != kSuccess)
            xSize = 0;
        if (acc.get_y_res(ySize) != kSuccess)
            ySize = 0;
        if (acc.get_x_rot(xRot) != kSuccess)
            xRot = 0;
        if (acc.get_y_rot(yRot) != kSuccess)
            yRot = 0;
        // Moves the point from the pixel's centre, which the records hold, to its corner. An
        // origin of 1005, 1995 with resolutions of 10 gives 1000, 2000; y grows because rows run
        // downwards.
        if (rasterType(db) == 1) {
            x -= xSize / 2;
            y += ySize / 2;
        }
        if (xRot == 0 && yRot == 0) {
            // The tie point joins raster point (0, 0, 0) to (x, y, 0), and the scale gives the
            // size of a pixel. This pair cannot express a rotation, hence the matrix in the other
            // branch.
            const double scale[] = {xSize, ySize, 0};
            const double tie[] = {0, 0, 0, x, y, 0};
            ifd.addEntry(new IFD::Entry(kPixelScale, IFD::kDouble, 3, scale));
            ifd.addEntry(new IFD::Entry(kTiePoint, IFD::kDouble, 6, tie));
        } else {
            // A 4 by 4 matrix in row order: x = m[0] * column + m[1] * row + m[3], and y = m[4] *
            // column + m[5] * row + m[7]. The y size is negated because a pixel scale implies rows
            // that run downwards, while a matrix has to say so.
            double m[16] = {};
            m[0] = xSize;
            m[1] = xRot;
            m[3] = x;
            m[4] = yRot;
            m[5] = -ySize;
            m[7] = y;
            m[15] = 1.0;
            ifd.addEntry(new IFD::Entry(kTransformation, IFD::kDouble, 16, m));
        }
    }
    GeoTIFFDirectory directory;
    if (const Status status = getGeoKeys(db, directory))
        return status;
    if (directory.getNumKeys() > 0)
        return directory.save(ifd);
    const char* wkt = nullptr;
    if (acc.get_string(kTagWKT, wkt) == kSuccess)
        return putWKT(wkt, ifd);
    return kSuccess;
} catch (const std::bad_alloc&) {
    return kOutOfMemory;
} catch (const UtilException& e) {
    return e.getStatus();
}

// wkt is null unless the call succeeds, so a caller may pass it to delete[] either way. The inner
// braces release the lock before the handle is freed and the text is copied into an array of the
// caller's.
Status GeoTIFFMetadata::getWKT(const IFD& ifd, char*& wkt)
{
    wkt = nullptr;
    if (const Status status = GeoMetadataUtils::isGDALEnvValid())
        return status;
    GTIF* handle = newHandle(ifd);
    if (!handle)
        return kFailure;
    char* text = nullptr;
    {
        UtilMutexLock lock(GeoMetadataUtils::mutex());
        if (GTIFDefn* definition = geoTiffLibrary()->GTIFAllocDefn()) {
            if (geoTiffLibrary()->GTIFGetDefn(handle, definition))
                text = getOGISDefn(handle, definition);
            geoTiffLibrary()->GTIFFreeDefn(definition);
        }
    }
    geoTiffLibrary()->GTIFFree(handle);
    if (!text || !*text)
        return kFailure;
    const std::size_t length = std::strlen(text) + 1;
    wkt = new (std::nothrow) char[length];
    if (!wkt)
        return kOutOfMemory;
    std::memcpy(wkt, text, length);
    return kSuccess;
}

// The records become tags in a scratch IFD first, and an error from that step is returned as it
// is.
Status GeoTIFFMetadata::getWKT(const MetadataDatabase& db, char*& wkt)
{
    wkt = nullptr;
    IFD ifd;
    if (const Status status = saveMetadata(db, ifd))
        return status;
    return getWKT(ifd, wkt);
}

// GTIFWriteKeys delivers its tags through setField, which changes ifd. It does not run when the
// step before it fails.
Status GeoTIFFMetadata::putWKT(const char* wkt, IFD& ifd)
{
    if (const Status status = GeoMetadataUtils::isGDALEnvValid())
        return status;
    GTIF* handle = newHandle(ifd);
    if (!handle)
        return kFailure;
    bool ok = false;
    {
        UtilMutexLock lock(GeoMetadataUtils::mutex());
        ok = setFromOGISDefn(handle, wkt) && geoTiffLibrary()->GTIFWriteKeys(handle);
    }
    geoTiffLibrary()->GTIFFree(handle);
    return ok ? kSuccess : kFailure;
}

// db stays untouched when the tags cannot be made; otherwise it gets what loadMetadata draws from
// the scratch IFD.
Status GeoTIFFMetadata::putWKT(const char* wkt, MetadataDatabase& db)
{
    IFD ifd;
    if (const Status status = putWKT(wkt, ifd))
        return status;
    return loadMetadata(ifd, db);
}

// A TIFF's offsets point to places not known yet, so the box is written with placeholders first,
// and the entries and the directory's offset are then written again at their old places. From
// position 0, with a scale and a tie point alone, p is 4, i is 8, e is 10, and 12 entries put the
// pixel at 158. On success the stream stands behind the box.
Status GeoTIFFMetadata::writeMSIBox(const MetadataDatabase& db, IOStreamInf& stream)
try {
    IFD ifd;
    // A failed save still counts when it left placement tags behind, for instance when putWKT
    // failed after them.
    if (saveMetadata(db, ifd) != kSuccess && ifd.getNumEntries() == 0)
        return kSuccess;
    if (ifd.getNumEntries() == 0)
        return kSuccess;
    MetadataAcc acc(const_cast<MetadataDatabase&>(db));
    const std::uint16_t one = 1;
    ifd.addEntry(new IFD::Entry(256, IFD::kShort, 1, &one));
    ifd.addEntry(new IFD::Entry(257, IFD::kShort, 1, &one));
    ifd.addEntry(new IFD::Entry(259, IFD::kShort, 1, &one));
    ifd.addEntry(new IFD::Entry(262, IFD::kShort, 1, &one));
    // A null pointer leaves the value zeroed until the pixel's position is known. addEntry sorts
    // by tag, so the order of these lines does not matter.
    ifd.addEntry(new IFD::Entry(273, IFD::kLong, 1, nullptr));
    ifd.addEntry(new IFD::Entry(278, IFD::kShort, 1, &one));
    ifd.addEntry(new IFD::Entry(279, IFD::kShort, 1, &one));
    for (const auto& [tag, key] :
         {std::pair{std::uint16_t{282}, kTagXResolution}, {std::uint16_t{283}, kTagYResolution}}) {
        double v = 1.0;
        if (acc.get_double(key, v) != kSuccess)
            v = 1.0;
        // Turns v into a fraction by multiplying both parts by 8 until one reaches 268435456: 0.5
        // becomes 536870912 / 1073741824. Both parts leave the loop below 2147483648 and so fit in
        // 32 bits. A value of 0 or less, or one already at the limit, is not scaled and keeps 1 as
        // its denominator.
        double d = 1;
        if (v > 0 && v < 268435456.0) {
            do {
                v *= 8;
                d *= 8;
            } while (v < 268435456.0 && d < 268435456.0);
        }
        const std::uint32_t rational[] = {static_cast<std::uint32_t>(Ovin::saturate<std::int64_t>(std::trunc(v + 0.5))),
                                          static_cast<std::uint32_t>(d)};
        ifd.addEntry(new IFD::Entry(tag, IFD::kRational, 1, rational));
    }
    unsigned short units = 1;
    const unsigned short* list = nullptr;
    unsigned int count = 0;
    // The horizontal unit wins, then the vertical one, then 1. An empty list counts as no unit.
    if (acc.get_uint16(kTagHorizontalUnits, list, count) == kSuccess && count > 0)
        units = list[0];
    else if (acc.get_uint16(kTagVerticalUnits, list, count) == kSuccess && count > 0)
        units = list[0];
    ifd.addEntry(new IFD::Entry(296, IFD::kShort, 1, &units));

    const auto write = [&](const void* data, std::uint32_t size) {
        return stream.write(static_cast<const std::uint8_t*>(data), size) == size;
    };
    const auto position = [&]() { return stream.tell(); };
    std::uint8_t header[4] = {'I', 'I', 42, 0};
    if (!write(header, 4))
        return kTiffShortWrite;
    const std::int64_t p = position();
    const std::uint8_t zero4[4] = {};
    if (p < 0 || !write(zero4, 4))
        return p < 0 ? stream.getLastError() : kTiffShortWrite;
    const std::int64_t i = position();
    std::uint8_t countBytes[2];
    Ovin::storeLittleEndian(countBytes, ifd.getNumEntries());
    if (i < 0 || !write(countBytes, 2))
        return i < 0 ? stream.getLastError() : kTiffShortWrite;
    const std::int64_t e = position();
    // This pass reserves 12 bytes per entry; offsets of values longer than 4 bytes are not known
    // before writeData has run.
    for (std::uint16_t k = 0; k < ifd.getNumEntries(); ++k) {
        if (const Status status = ifd.getEntry(k)->writeEntry(stream, false))
            return status;
    }
    const std::uint8_t pixel = 0;
    if (!write(zero4, 4))
        return kTiffShortWrite;
    const std::int64_t d = position();
    if (d < 0 || !write(&pixel, 1))
        return d < 0 ? stream.getLastError() : kTiffShortWrite;
    const auto dataOffset = static_cast<std::uint32_t>(d);
    // Set in host order, as an entry keeps its values; the second writeEntry pass converts it and
    // so has to come later.
    std::memcpy(ifd.findEntry(273)->values(), &dataOffset, 4);
    for (std::uint16_t k = 0; k < ifd.getNumEntries(); ++k) {
        if (const Status status = ifd.getEntry(k)->writeData(stream, false))
            return status;
    }
    const std::int64_t end = position();
    if (end < 0 || stream.seek(e, kSeekFromStart) != kSuccess)
        return stream.getLastError();
    // The same entries in the same order and size cover the first pass exactly, now with their
    // final offsets.
    for (std::uint16_t k = 0; k < ifd.getNumEntries(); ++k) {
        if (const Status status = ifd.getEntry(k)->writeEntry(stream, false))
            return status;
    }
    std::uint8_t start[4];
    Ovin::storeLittleEndian(start, static_cast<std::uint32_t>(i));
    if (stream.seek(p, kSeekFromStart) != kSuccess)
        return stream.getLastError();
    if (!write(start, 4))
        return kTiffShortWrite;
    return stream.seek(end, kSeekFromStart) == kSuccess ? kSuccess : stream.getLastError();
} catch (const std::bad_alloc&) {
    return kOutOfMemory;
} catch (const UtilException& ex) {
    return ex.getStatus();
}

// The three removals run even if one fails; of several failures the first in this order is
// returned.
Status GeoMetadataUtils::removeGeoMetadataTags(MetadataDatabase& db)
{
    Status first = GeoTIFFMetadata::removeGeoTIFFTags(db);
    const Status doq = DOQMetadata::removeDOQTags(db);
    const Status img = IMGMetadata::removeIMGTags(db);
    if (first == kSuccess)
        first = doq;
    return first == kSuccess ? img : first;
}

} // namespace Sid
