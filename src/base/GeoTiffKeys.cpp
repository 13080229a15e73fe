/*
 * Carries georeferencing between the GeoTIFF tags of a TIFF in memory, a list of GeoKeys, and the
 * placement and coordinate system that a caller works with. Tags from readGeoTiffTagsOf feed
 * decodeGeoKeys and readGeoTiffPlacement, and the keys feed describeGeoTiffSystem. The other way,
 * composeGeoKeys gives keys that encodeGeoKeys puts into the tags, beside those of the placement
 * writers, for onePixelGeoTiff to lay out as a file. A faulty tag or key is passed over with a
 * warning while the rest is still read. Definitions looked up through libgeotiff are remembered in
 * one shared list, which needs geoTiffLock().
 */
#include "base/GeoTiffKeys.h"

#include "base/ByteOrder.h"
#include "base/Checked.h"
#include "base/GeoKeyCode.h"
#include "base/GeoTiffLibrary.h"
#include "base/NumberText.h"

#include <geo_tiffp.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>

namespace Ovin {
namespace {

constexpr std::uint16_t kTiffAscii = 2;
constexpr std::uint16_t kTiffShort = 3;
constexpr std::uint16_t kTiffDouble = 12;

// Where a key's values lie, as its directory entry says.
constexpr std::uint16_t kInline = 0;

// A key directory holds at most this many shorts, and its parameter tags as many values: their offsets are shorts.
constexpr std::size_t kLargestOffset = 65535;

std::string keyText(unsigned key)
{
    return printed("GeoTIFF key %u", key);
}

/// The TIFF in memory, read with its own byte order.
class TiffBytes {
public:
    // Only views the bytes, so their buffer must outlive this object.
    TiffBytes(std::span<const std::uint8_t> bytes, std::endian order) : bytes_(bytes), order_(order) {}

    bool holds(std::uint64_t at, std::uint64_t length) const
    {
        // Subtracts rather than adding at and length, a sum that could wrap for offsets read from
        // a damaged file. With 100 bytes, at 96 and length 8, the test 8 <= 4 fails and the range
        // is refused.
        return at <= bytes_.size() && length <= bytes_.size() - at;
    }
    // Checks nothing itself: the range must have been found to lie in the file first.
    template <class T> T load(std::uint64_t at) const { return loadField<T>(bytes_.data() + at, order_); }

private:
    std::span<const std::uint8_t> bytes_;
    std::endian order_;
};

/// Copies one entry's values into the tags: `count` values at `at`, which the caller has checked lie in the file.
void takeTag(const TiffBytes& file, std::uint16_t tag, std::uint64_t count, std::uint64_t at, GeoTiffTags& tags)
{
    auto doubles = [&](std::vector<double>& into) {
        into.resize(static_cast<std::size_t>(count));
        for (std::uint64_t i = 0; i < count; ++i)
            into[i] = file.load<double>(at + 8 * i);
    };
    // Each case overwrites its whole vector, so a tag listed twice ends with the values of its
    // last readable entry.
    switch (tag) {
    case kTagModelPixelScale: doubles(tags.pixelScale); break;
    case kTagModelTiePoint: doubles(tags.tiePoints); break;
    case kTagModelTransformation: doubles(tags.transformation); break;
    case kTagGeoDoubleParams: doubles(tags.doubleParameters); break;
    case kTagGeoKeyDirectory:
        tags.keyDirectory.resize(static_cast<std::size_t>(count));
        for (std::uint64_t i = 0; i < count; ++i)
            tags.keyDirectory[i] = file.load<std::uint16_t>(at + 2 * i);
        break;
    case kTagGeoAsciiParams: {
        tags.asciiParameters.resize(static_cast<std::size_t>(count));
        for (std::uint64_t i = 0; i < count; ++i)
            tags.asciiParameters[i] = static_cast<char>(file.load<std::uint8_t>(at + i));
        // The text is kept without its terminating zero; decodeGeoKeys, methodGet and
        // onePixelGeoTiff add 1 to its length where that zero counts.
        const std::size_t end = tags.asciiParameters.find('\0');
        if (end != std::string::npos)
            tags.asciiParameters.resize(end);
        break;
    }
    default: break;
    }
}

// The one value type accepted for each tag that is read, and 0 for a tag of no interest, which
// readGeoTiffTagsOf skips without a warning. A tag added here also needs a case in takeTag, or its
// values are dropped silently.
std::uint16_t tagType(std::uint16_t tag)
{
    switch (tag) {
    case kTagModelPixelScale:
    case kTagModelTiePoint:
    case kTagModelTransformation:
    case kTagGeoDoubleParams: return kTiffDouble;
    case kTagGeoKeyDirectory: return kTiffShort;
    case kTagGeoAsciiParams: return kTiffAscii;
    default: return 0;
    }
}

int valueSize(std::uint16_t type)
{
    return type == kTiffDouble ? 8 : type == kTiffShort ? 2 : 1;
}

// libgeotiff reads a definition's keys through these, from tags that `encodeGeoKeys` made sound.
tagtype_t methodType(tiff_t*, pinfo_t tag)
{
    switch (tagType(static_cast<std::uint16_t>(tag))) {
    case kTiffDouble: return TYPE_DOUBLE;
    case kTiffShort: return TYPE_SHORT;
    case kTiffAscii: return TYPE_ASCII;
    default: return TYPE_UNKNOWN;
    }
}

// The handle is no TIFF but the GeoTiffTags that define() gave to GTIFNewWithMethodsEx, hence the
// cast. On 1, value receives a fresh copy and count the number of values, not of bytes. On 0 the
// tag counts as missing, which is also the answer for an empty one.
int methodGet(tiff_t* handle, pinfo_t tag, int* count, void* value)
{
    const GeoTiffTags& tags = *reinterpret_cast<const GeoTiffTags*>(handle);
    const void* from = nullptr;
    std::size_t bytes = 0;
    std::size_t values = 0;
    switch (tag) {
    case kTagGeoKeyDirectory:
        from = tags.keyDirectory.data();
        values = tags.keyDirectory.size();
        bytes = values * 2;
        break;
    case kTagGeoDoubleParams:
        from = tags.doubleParameters.data();
        values = tags.doubleParameters.size();
        bytes = values * 8;
        break;
    case kTagGeoAsciiParams:
        from = tags.asciiParameters.data();
        // The count takes in the terminating zero that the stored text lacks: "WGS 84|" has 7
        // bytes and is given as 8 values, the last being the extra zeroed byte allocated below.
        values = tags.asciiParameters.size() + 1;
        bytes = tags.asciiParameters.size();
        break;
    default: return 0;
    }
    if (bytes == 0)
        return 0;
    // libgeotiff frees the copy with its own allocator's partner.
    void* copy = geoTiffLibrary()->GTIFcalloc(static_cast<tmsize_t>(bytes + 1));
    if (!copy)
        return 0;
    if (bytes > 0)
        std::memcpy(copy, from, bytes);
    *count = static_cast<int>(values);
    *static_cast<void**>(value) = copy;
    return 1;
}

// A definition is only read, so nothing is stored through the handle.
int methodSet(tiff_t*, pinfo_t, int, void*)
{
    return 0;
}

// The keys were made sound before libgeotiff sees them; what it would still say is of no use to the host.
void dropMessage(GTIF*, int, const char*, ...) {}

// What libgeotiff's definition of a set of keys gives: a dozen lookups in the registry, which the frames of a file
// mostly share.
struct Definition {
    // The keys and the revision identify an entry; the other members are what the lookup gave.
    std::vector<GeoKey> keys;
    int revision = 0;
    // Also false when the library or its handle could not be had; the codes and units then stay 0.
    bool found = false;
    int lengthUnits = 0;
    int angleUnits = 0;
    int pcs = 0;
    int gcs = 0;
    std::string name;
};

constexpr std::size_t kRememberedDefinitions = 16;

// The definitions read last, the newest at the end; used under `geoTiffLock()`.
std::vector<Definition>& rememberedDefinitions()
{
    static std::vector<Definition> remembered;
    return remembered;
}

// "NAD83_UTM_zone_17N" gives "UTM zone 17N": the part after the first underscore, spaced.
std::string nameFromValueName(const char* valueName)
{
    // A name that starts with "Unknown" is the library's placeholder, not a name to show.
    if (!valueName || std::strncmp(valueName, "Unknown", 7) == 0)
        return {};
    std::string name(valueName);
    const std::size_t underscore = name.find('_');
    if (underscore != std::string::npos)
        name = name.substr(underscore + 1);
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

// Copies a string that the library allocated, then returns it to the library's own free, so the
// pointer is dead afterwards. Null gives an empty text.
std::string owned(const GeoTiffLibrary& library, char* name)
{
    std::string text = name ? name : "";
    if (name)
        library.GTIFFreeMemory(name);
    return text;
}

// Looks the keys up in libgeotiff; the caller holds the lock.
Definition define(const std::vector<GeoKey>& keys, int revision, int model)
{
    Definition definition;
    // Filled in before anything can fail, so that a failed lookup is remembered under its keys too
    // and is not repeated for the next frame.
    definition.keys = keys;
    definition.revision = revision;
    const GeoTiffLibrary* library = geoTiffLibrary();
    if (!library)
        return definition;
    // methodGet reads these tags through the handle, so they must live until gtif is freed at the
    // end of this function.
    GeoTiffTags tags;
    encodeGeoKeys(keys, revision, tags);
    TIFFMethod methods{};
    methods.get = methodGet;
    methods.set = methodSet;
    methods.type = methodType;
    GTIF* gtif = library->GTIFNewWithMethodsEx(&tags, &methods, dropMessage, nullptr);
    if (!gtif)
        return definition;
    // Comes before GTIFGetDefn, so that the registry is in place for its lookups.
    attachGeoTiffRegistry(gtif);
    if (GTIFDefn* read = library->GTIFAllocDefn()) {
        definition.found = library->GTIFGetDefn(gtif, read) != 0;
        if (definition.found) {
            // Copied out because the library's definition is freed just below.
            definition.lengthUnits = read->UOMLength;
            definition.angleUnits = read->UOMAngle;
            definition.pcs = read->PCS;
            definition.gcs = read->GCS;
        }
        library->GTIFFreeDefn(read);
    }
    char* csvName = nullptr;
    const char* valueName = nullptr;
    // A system of the file's own has no name.
    if (model == ModelTypeProjected && definition.pcs > 0 && definition.pcs != KvUserDefined) {
        valueName = library->GTIFValueNameEx(gtif, ProjectedCSTypeGeoKey, definition.pcs);
        pcsInfo(definition.pcs, &csvName, nullptr, nullptr, nullptr);
    } else if ((model == ModelTypeGeographic || model == ModelTypeGeocentric) && definition.gcs > 0 &&
               definition.gcs != KvUserDefined) {
        valueName = library->GTIFValueNameEx(gtif, GeographicTypeGeoKey, definition.gcs);
        gcsInfo(definition.gcs, &csvName, nullptr, nullptr, nullptr);
    }
    // The registry's name comes first, and the library's value name stands in where there is none.
    // Either is copied before gtif is freed, so that a value name held by gtif can still be read.
    definition.name = csvName ? owned(*library, csvName) : nameFromValueName(valueName);
    library->GTIFFree(gtif);
    return definition;
}

// Finds the definition of these keys, or looks it up through define() and remembers it. The
// reference points into a vector that a later miss shifts or reallocates, so use it before the
// next call and under the same hold of the lock. The model is not compared, because the caller
// takes it from these same keys.
const Definition& rememberedDefinition(const std::vector<GeoKey>& keys, int revision, int model)
{
    std::vector<Definition>& remembered = rememberedDefinitions();
    const auto known = std::find_if(remembered.begin(), remembered.end(), [&](const Definition& entry) {
        // The same keys in another order do not match, which costs one more lookup and nothing
        // else.
        return entry.revision == revision && entry.keys.size() == keys.size() &&
               std::equal(keys.begin(), keys.end(), entry.keys.begin(), [](const GeoKey& a, const GeoKey& b) {
                   // Compared bitwise, so that a NaN parameter matches itself.
                   return a.key == b.key && a.type == b.type && a.text == b.text &&
                          a.numbers.size() == b.numbers.size() &&
                          (a.numbers.empty() ||
                           std::memcmp(a.numbers.data(), b.numbers.data(), a.numbers.size() * sizeof(double)) == 0);
               });
    });
    if (known != remembered.end())
        return *known;
    // A hit does not move its entry, so the one looked up longest ago goes first: with 16 held, a
    // seventeenth set of keys drops the first.
    if (remembered.size() == kRememberedDefinitions)
        remembered.erase(remembered.begin());
    remembered.push_back(define(keys, revision, model));
    return remembered.back();
}

std::string keyString(const std::vector<GeoKey>& keys, unsigned short number)
{
    for (const GeoKey& key : keys)
        if (key.key == number && key.type == GeoKey::kText)
            return key.text;
    return {};
}

// A unit key that names a unit: neither missing nor user-defined.
unsigned short soundUnit(int code)
{
    return code > 0 && code != KvUserDefined ? static_cast<unsigned short>(code) : 0;
}

} // namespace

// Reads the tags of the first directory of a classic TIFF or a BigTIFF. Nothing is returned when
// the header or the directory itself cannot be read, while a bad entry costs only its own tag and
// adds a warning. A readable file without GeoTIFF tags gives an empty set, which is not the same
// as nothing.
std::optional<GeoTiffTags> readGeoTiffTagsOf(std::span<const std::uint8_t> bytes, std::vector<std::string>& warnings)
{
    // The first two letters are equal and give the byte order: II is little-endian, MM big-endian.
    // Eight bytes are a whole classic header, so its loads need no further check.
    if (bytes.size() < 8 || bytes[0] != bytes[1] || (bytes[0] != 'I' && bytes[0] != 'M'))
        return std::nullopt;
    const TiffBytes file(bytes, bytes[0] == 'I' ? std::endian::little : std::endian::big);
    const std::uint16_t version = file.load<std::uint16_t>(2);
    const bool big = version == 43;
    // A BigTIFF header takes 16 bytes and must give 8 as the size of its offsets.
    if (version != 42 && !(big && bytes.size() >= 16 && file.load<std::uint16_t>(4) == 8))
        return std::nullopt;
    const std::uint64_t directory = big ? file.load<std::uint64_t>(8) : file.load<std::uint32_t>(4);
    const std::uint64_t countSize = big ? 8 : 2;
    const std::uint64_t entrySize = big ? 20 : 12;
    const std::uint64_t fieldSize = big ? 8 : 4;
    if (!file.holds(directory, countSize))
        return std::nullopt;
    const std::uint64_t entries = big ? file.load<std::uint64_t>(directory) : file.load<std::uint16_t>(directory);
    // The count of a BigTIFF has 64 bits, so its product with the entry size can overflow and is
    // checked. Once the whole directory is known to lie in the file, the loads from single entries
    // below need no check of their own.
    const auto length = checkedProduct<std::uint64_t>(entries, entrySize);
    if (!length || !file.holds(directory + countSize, *length))
        return std::nullopt;
    GeoTiffTags tags;
    for (std::uint64_t index = 0; index < entries; ++index) {
        const std::uint64_t entry = directory + countSize + index * entrySize;
        const auto tag = file.load<std::uint16_t>(entry);
        const std::uint16_t wanted = tagType(tag);
        if (wanted == 0)
            continue;
        const auto type = file.load<std::uint16_t>(entry + 2);
        const std::uint64_t count = big ? file.load<std::uint64_t>(entry + 4) : file.load<std::uint32_t>(entry + 4);
        if (type != wanted) {
            warnings.push_back(printed("GeoTIFF tag %u is passed over: its values are not of its type", tag));
            continue;
        }
        const auto size = checkedProduct<std::uint64_t>(count, valueSize(type));
        const std::uint64_t field = entry + 4 + fieldSize;
        // Values that fit the entry's last field lie in it; otherwise the field holds their
        // offset. In a classic TIFF two shorts take 4 bytes and are read at entry + 8, while three
        // doubles take 24 bytes and are found through the offset.
        const std::uint64_t at = size && *size <= fieldSize ? field
                                 : big                      ? file.load<std::uint64_t>(field)
                                                            : file.load<std::uint32_t>(field);
        // Refuses an overflowed size, more than 16 MiB for one tag, and values that leave the
        // file. This has to come before takeTag, which sizes its vectors by the count and loads
        // without checking.
        if (!size || *size > (std::uint64_t{1} << 24) || !file.holds(at, *size)) {
            warnings.push_back(printed("GeoTIFF tag %u is passed over: its values lie past the end of its file", tag));
            continue;
        }
        takeTag(file, tag, count, at, tags);
    }
    return tags;
}

// Lays out a little-endian classic TIFF of one grey 8-bit pixel that carries the given tags; empty
// ones are left out. TIFF wants its entries in ascending order of tag, and nothing sorts them
// here, so a new entry must be added at its proper place.
std::vector<std::uint8_t> onePixelGeoTiff(const GeoTiffTags& tags)
{
    struct Entry {
        std::uint16_t tag;
        std::uint16_t type;
        std::uint32_t count;
        std::vector<std::uint8_t> values; ///< little-endian
    };
    auto shortEntry = [](std::uint16_t tag, std::uint16_t value) {
        return Entry{tag, kTiffShort, 1, {std::uint8_t(value), std::uint8_t(value >> 8)}};
    };
    auto doublesEntry = [](std::uint16_t tag, const std::vector<double>& values) {
        Entry entry{tag, kTiffDouble, static_cast<std::uint32_t>(values.size()), {}};
        entry.values.resize(values.size() * 8);
        for (std::size_t i = 0; i < values.size(); ++i)
            storeLittleEndian(entry.values.data() + 8 * i, values[i]);
        return entry;
    };
    std::vector<Entry> entries = {shortEntry(256, 1), shortEntry(257, 1), shortEntry(258, 8),
                                  shortEntry(259, 1), shortEntry(262, 1), Entry{273, 4, 1, {0, 0, 0, 0}},
                                  shortEntry(277, 1), shortEntry(278, 1), Entry{279, 4, 1, {1, 0, 0, 0}}};
    // The index of tag 273, the strip offset, in the list above. Its value is filled in once the
    // pixel's place is known, so an entry inserted before it must move this index too.
    const std::size_t pixelEntry = 5;
    if (!tags.pixelScale.empty())
        entries.push_back(doublesEntry(kTagModelPixelScale, tags.pixelScale));
    if (!tags.tiePoints.empty())
        entries.push_back(doublesEntry(kTagModelTiePoint, tags.tiePoints));
    if (!tags.transformation.empty())
        entries.push_back(doublesEntry(kTagModelTransformation, tags.transformation));
    if (!tags.keyDirectory.empty()) {
        Entry entry{kTagGeoKeyDirectory, kTiffShort, static_cast<std::uint32_t>(tags.keyDirectory.size()), {}};
        entry.values.resize(tags.keyDirectory.size() * 2);
        for (std::size_t i = 0; i < tags.keyDirectory.size(); ++i)
            storeLittleEndian(entry.values.data() + 2 * i, tags.keyDirectory[i]);
        entries.push_back(std::move(entry));
    }
    if (!tags.doubleParameters.empty())
        entries.push_back(doublesEntry(kTagGeoDoubleParams, tags.doubleParameters));
    if (!tags.asciiParameters.empty()) {
        Entry entry{kTagGeoAsciiParams, kTiffAscii, static_cast<std::uint32_t>(tags.asciiParameters.size() + 1), {}};
        entry.values.assign(tags.asciiParameters.begin(), tags.asciiParameters.end());
        entry.values.push_back(0);
        entries.push_back(std::move(entry));
    }
    // The header, the directory, then each value too long for its entry, at even offsets, and the pixel last.
    std::vector<std::uint8_t> file = {'I', 'I', 42, 0, 8, 0, 0, 0};
    // The header takes 8 bytes, the count 2, each entry 12, and the offset of the next directory
    // 4, which stay 0 as there is none. Nine entries give 8 + 2 + 108 + 4 = 122; the sum is even
    // for every number of entries, so the values after it start at an even offset.
    const std::size_t directoryEnd = 8 + 2 + 12 * entries.size() + 4;
    std::size_t data = directoryEnd;
    std::vector<std::uint8_t> tail;
    std::vector<std::uint8_t> directory(directoryEnd - 8, 0);
    storeLittleEndian(directory.data(), static_cast<std::uint16_t>(entries.size()));
    std::vector<std::size_t> outOfLine(entries.size(), 0);
    // Gives each value longer than 4 bytes its place after the directory. With a pixel scale of
    // three doubles as the only tag, the ten entries end at 134, the scale's 24 bytes lie there,
    // and data ends at 158.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].values.size() > 4) {
            outOfLine[i] = data;
            tail.insert(tail.end(), entries[i].values.begin(), entries[i].values.end());
            if (tail.size() % 2)
                tail.push_back(0);
            data = directoryEnd + tail.size();
        }
    // By now data is the first offset past all values, which is where the pixel is appended last.
    storeLittleEndian(entries[pixelEntry].values.data(), static_cast<std::uint32_t>(data));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::uint8_t* at = directory.data() + 2 + 12 * i;
        storeLittleEndian(at, entries[i].tag);
        storeLittleEndian(at + 2, entries[i].type);
        storeLittleEndian(at + 4, entries[i].count);
        // An offset of 0 marks a value kept in its entry, since the header occupies that place.
        // Values shorter than 4 bytes are padded by the zeros that the directory was filled with.
        if (outOfLine[i])
            storeLittleEndian(at + 8, static_cast<std::uint32_t>(outOfLine[i]));
        else
            std::copy(entries[i].values.begin(), entries[i].values.end(), at + 8);
    }
    file.insert(file.end(), directory.begin(), directory.end());
    file.insert(file.end(), tail.begin(), tail.end());
    file.push_back(0);
    return file;
}

// Turns the key directory into keys, fetching each key's values from where its entry says they are
// kept. An entry that cannot be used is passed over with a warning. Tags without a directory give
// no keys and no warning, and revision is 0 unless the header is complete.
std::vector<GeoKey> decodeGeoKeys(const GeoTiffTags& tags, int& revision, std::vector<std::string>& warnings)
{
    revision = 0;
    std::vector<GeoKey> keys;
    const std::vector<std::uint16_t>& directory = tags.keyDirectory;
    if (directory.empty())
        return keys;
    if (directory.size() < 4) {
        warnings.emplace_back("the GeoTIFF key directory is passed over: it is shorter than its header");
        return keys;
    }
    // A header of four shorts (versions, revisions and the count of keys), then four shorts a key: its number,
    // where it is kept, its count and its offset.
    revision = directory[2];
    std::size_t listed = directory[3];
    // The listed count is cut to what there is room for: a directory of 12 shorts holds (12 - 4) /
    // 4 = 2 entries, whatever its header says.
    const std::size_t held = (directory.size() - 4) / 4;
    if (listed > held) {
        warnings.push_back(
            printed("the GeoTIFF key directory lists %zu keys and holds %zu: the rest are passed over", listed, held));
        listed = held;
    }
    const std::size_t entriesEnd = 4 + 4 * listed;
    for (std::size_t index = 0; index < listed; ++index) {
        const std::uint16_t* entry = directory.data() + 4 + 4 * index;
        const std::uint16_t number = entry[0], location = entry[1], count = entry[2], offset = entry[3];
        auto passOver = [&](const char* why) { warnings.push_back(keyText(number) + " is passed over: " + why); };
        // Only keys already accepted count as listed, so an unusable first entry does not shut out
        // a good second one.
        if (std::any_of(keys.begin(), keys.end(), [&](const GeoKey& key) { return key.key == number; })) {
            passOver("the directory lists it twice");
            continue;
        }
        if (count == 0) {
            passOver("it holds no values");
            continue;
        }
        GeoKey key;
        key.key = number;
        if (location == kInline) {
            if (count != 1) {
                passOver("several values are kept in the place of one");
                continue;
            }
            // A lone short has no offset: the entry's fourth field is the value itself.
            key.numbers = {double(offset)};
        } else if (location == kTagGeoKeyDirectory) {
            // The values must begin after the last entry and end within the directory. With two
            // keys the entries end at 12, so an offset of 11 would take part of an entry for a
            // value.
            if (offset < entriesEnd || std::size_t{offset} + count > directory.size()) {
                passOver("its values lie outside the key directory's values");
                continue;
            }
            key.numbers.assign(directory.begin() + offset, directory.begin() + offset + count);
        } else if (location == kTagGeoDoubleParams) {
            if (std::size_t{offset} + count > tags.doubleParameters.size()) {
                passOver("its values lie past the end of the double parameters");
                continue;
            }
            key.type = GeoKey::kDouble;
            key.numbers.assign(tags.doubleParameters.begin() + offset, tags.doubleParameters.begin() + offset + count);
        } else if (location == kTagGeoAsciiParams) {
            // The parameters' length takes in their terminating zero, where there are any.
            if (tags.asciiParameters.empty() || std::size_t{offset} + count > tags.asciiParameters.size() + 1) {
                passOver("its text lies past the end of the text parameters");
                continue;
            }
            key.type = GeoKey::kText;
            // After the check above, offset is at most the text's length, so substr cannot throw;
            // it yields one character fewer where the count takes in the final zero. From "WGS
            // 84|", offset 0 and count 7 give "WGS 84" once the bar is removed.
            std::string text = tags.asciiParameters.substr(offset, count);
            // Each text ends in a "|", which stands for its terminating zero.
            if (!text.empty() && text.back() == '|')
                text.pop_back();
            text.resize(strnlen(text.c_str(), text.size()));
            key.text = std::move(text);
        } else {
            passOver("its values are kept in a tag that holds none");
            continue;
        }
        keys.push_back(std::move(key));
    }
    return keys;
}

// Rebuilds the three key tags from scratch and leaves the placement tags alone. Keys numbered 0
// and number keys without values are left out, and of several keys with one number the first is
// kept, as in decodeGeoKeys.
void encodeGeoKeys(const std::vector<GeoKey>& keys, int revision, GeoTiffTags& tags)
{
    std::vector<const GeoKey*> sorted;
    for (const GeoKey& key : keys)
        if (key.key != 0 && (key.type == GeoKey::kText || !key.numbers.empty()) &&
            std::none_of(sorted.begin(), sorted.end(), [&](const GeoKey* k) { return k->key == key.key; }))
            sorted.push_back(&key);
    // GeoTIFF wants the directory's entries in ascending order of key.
    std::stable_sort(sorted.begin(), sorted.end(), [](const GeoKey* a, const GeoKey* b) { return a->key < b->key; });
    tags.keyDirectory.clear();
    tags.doubleParameters.clear();
    tags.asciiParameters.clear();
    std::vector<std::uint16_t> entries;
    std::vector<std::uint16_t> shorts;
    // Counts the entries really written, because the loop drops keys that are too long; the
    // header's count and the start of the shorts both depend on it.
    std::size_t written = 0;
    for (const GeoKey* key : sorted) {
        // A text is kept to its first zero, and ends in a "|", which its count takes in.
        const bool isText = key->type == GeoKey::kText;
        const std::string text = isText ? key->text.substr(0, strnlen(key->text.c_str(), key->text.size())) : "";
        const std::size_t count = isText ? text.size() + 1 : key->numbers.size();
        // The count is stored in a short, so a longer value cannot be described and its key is
        // dropped before anything is appended.
        if (count > kLargestOffset)
            continue;
        std::uint16_t location = kInline;
        std::size_t offset = 0;
        if (isText) {
            location = kTagGeoAsciiParams;
            offset = tags.asciiParameters.size();
            if (offset > kLargestOffset)
                continue;
            tags.asciiParameters += text + '|';
        } else if (key->type == GeoKey::kDouble) {
            location = kTagGeoDoubleParams;
            offset = tags.doubleParameters.size();
            if (offset > kLargestOffset)
                continue;
            tags.doubleParameters.insert(tags.doubleParameters.end(), key->numbers.begin(), key->numbers.end());
        } else {
            auto asShort = [](double value) {
                // NaN is handled first because converting it to an integer is undefined. Other
                // values are held to a short's range and lose their fraction: -3 gives 0, 70000
                // gives 65535 and 2.7 gives 2.
                return static_cast<std::uint16_t>(std::isnan(value) ? 0 : std::clamp(value, 0.0, 65535.0));
            };
            if (count == 1) {
                offset = asShort(key->numbers[0]);
            } else {
                // Kept after the entries: the offset is fixed up once their number is known.
                location = kTagGeoKeyDirectory;
                offset = shorts.size();
                for (const double value : key->numbers)
                    shorts.push_back(asShort(value));
            }
        }
        entries.insert(entries.end(),
                       {key->key, location, static_cast<std::uint16_t>(count), static_cast<std::uint16_t>(offset)});
        ++written;
    }
    // The shorts follow the header and all entries, so offsets counted from their own start move
    // by this much. With two keys written it is 12, and values that began at index 0 of shorts are
    // found at 12 of the directory.
    const std::size_t start = 4 + 4 * written;
    for (std::size_t i = 0; i < entries.size(); i += 4)
        if (entries[i + 1] == kTagGeoKeyDirectory)
            entries[i + 3] = static_cast<std::uint16_t>(std::min(entries[i + 3] + start, kLargestOffset));
    // No keys leave an empty directory rather than a bare header, and onePixelGeoTiff then writes
    // no such tag.
    if (written == 0)
        return;
    tags.keyDirectory = {1, 1, static_cast<std::uint16_t>(std::clamp(revision, 0, 1)),
                         static_cast<std::uint16_t>(written)};
    tags.keyDirectory.insert(tags.keyDirectory.end(), entries.begin(), entries.end());
    tags.keyDirectory.insert(tags.keyDirectory.end(), shorts.begin(), shorts.end());
}

// Tries the forms in a fixed order: a scale with a tie point, then a 4 x 4 matrix, then tie points
// alone as control points. With none of them the placement keeps its defaults. A form that cannot
// be used gives kUnusable and a cause.
GeoTiffPlacement readGeoTiffPlacement(const GeoTiffTags& tags)
{
    GeoTiffPlacement placement;
    const std::vector<double>& scale = tags.pixelScale;
    const std::vector<double>& tie = tags.tiePoints;
    const std::vector<double>& m = tags.transformation;
    if (scale.size() >= 2 && tie.size() >= 6) {
        // The first tie point with the scale, as every reader takes them, however many tie points follow.
        placement.kind = GeoTiffPlacement::kMap;
        // Moves the tie point back to pixel 0,0, with y falling as rows grow. A scale of 30 that
        // ties pixel 10,20 to 500000,4000000 gives 500000 - 300 = 499700 and 4000000 + 600 =
        // 4000600.
        placement.map = {scale[0], 0, tie[3] - tie[0] * scale[0], 0, -scale[1], tie[4] + tie[1] * scale[1]};
        placement.z = tie[5];
    } else if (m.size() == 16) {
        placement.kind = GeoTiffPlacement::kMap;
        // The matrix is stored row by row: m[3], m[7] and m[11] are the shifts of x, y and z. The
        // factors of a pixel's own z are not used.
        placement.map = {m[0], m[1], m[3], m[4], m[5], m[7]};
        placement.z = m[11];
    } else if (tie.size() >= 6) {
        // A tie point is six numbers, a pixel's three and the map's three. An incomplete last
        // group is cut off: 13 numbers give 12.
        placement.ties.assign(tie.begin(), tie.begin() + std::ptrdiff_t(tie.size() / 6 * 6));
        if (!std::all_of(placement.ties.begin(), placement.ties.end(), [](double v) { return std::isfinite(v); })) {
            placement.kind = GeoTiffPlacement::kUnusable;
            placement.cause = "a tie point is not a finite number";
            placement.ties.clear();
        } else {
            placement.kind = GeoTiffPlacement::kControlPoints;
        }
        return placement;
    }
    if (placement.kind == GeoTiffPlacement::kMap)
        if (const char* cause = placement.map.unusable()) {
            placement.kind = GeoTiffPlacement::kUnusable;
            placement.cause = cause;
        }
    return placement;
}

// Writes the map in the form that readGeoTiffPlacement reads back. All three tags are cleared
// first because that reader prefers a scale with a tie point: an old pair left beside a new matrix
// would win over it.
void writeGeoTiffMap(const MapAffine& m, double z, GeoTiffTags& tags)
{
    tags.pixelScale.clear();
    tags.tiePoints.clear();
    tags.transformation.clear();
    if (m.isNorthUp()) {
        // Ties pixel 0,0 to c and f, so that they come back unchanged. The y scale is stored
        // negated because the reader negates it again: an e of -30 is kept as 30.
        tags.tiePoints = {0, 0, 0, m.c, m.f, z};
        tags.pixelScale = {m.a, -m.e, 0};
    } else {
        tags.transformation = {m.a, m.b, 0, m.c, m.d, m.e, 0, m.f, 0, 0, 1, z, 0, 0, 0, 1};
    }
}

// Expects six numbers for each tie point. The scale has to go, or the ties would be read as a map
// made from the first one alone.
void writeGeoTiffControlPoints(const std::vector<double>& ties, GeoTiffTags& tags)
{
    tags.pixelScale.clear();
    tags.transformation.clear();
    tags.tiePoints = ties;
}

// Combines what the keys say themselves with libgeotiff's definition of them and the EPSG
// registry. No keys give a system with its defaults, without a lookup. It takes the lock itself.
GeoTiffSystem describeGeoTiffSystem(const std::vector<GeoKey>& keys, int revision)
{
    GeoTiffSystem system;
    if (keys.empty())
        return system;
    auto code = [&](unsigned short number) { return geoKeyCode(keys, number); };
    system.model = code(GTModelTypeGeoKey);
    const int raster = code(GTRasterTypeGeoKey);
    system.rasterType = raster == RasterPixelIsArea || raster == RasterPixelIsPoint ? raster : 0;
    system.citation = keyString(keys, GTCitationGeoKey);
    system.verticalCode = code(VerticalCSTypeGeoKey);
    system.verticalUnit = soundUnit(code(VerticalUnitsGeoKey));
    const bool geographic = system.model == ModelTypeGeographic || system.model == ModelTypeGeocentric;
    const bool projected = system.model == ModelTypeProjected;
    // Held to the end, because definition refers into the shared list and classifyEpsgCode is
    // called further down.
    const std::scoped_lock lock(geoTiffLock());
    const Definition& definition = rememberedDefinition(keys, revision, system.model);
    if (projected)
        system.horizontalCode = definition.found ? definition.pcs : code(ProjectedCSTypeGeoKey);
    else if (geographic)
        system.horizontalCode = definition.found ? definition.gcs : code(GeographicTypeGeoKey);
    if (system.horizontalCode < 0)
        system.horizontalCode = 0;
    if (projected || geographic)
        system.name = definition.name;
    // The unit of the model's own axes: its unit key, else the unit of its system's code, else the definition's.
    const EpsgSystem named = system.horizontalCode > 0 && system.horizontalCode != KvUserDefined
                                 ? classifyEpsgCode(system.horizontalCode)
                                 : EpsgSystem{};
    if (geographic) {
        system.horizontalUnit = soundUnit(code(GeogAngularUnitsGeoKey));
        if (!system.horizontalUnit && named.kind == EpsgSystem::kGeographic)
            system.horizontalUnit = named.unit;
        if (!system.horizontalUnit && definition.found)
            system.horizontalUnit = soundUnit(definition.angleUnits);
        if (!system.horizontalUnit)
            system.horizontalUnit = Angular_Degree;
    } else if (projected) {
        system.horizontalUnit = soundUnit(code(ProjLinearUnitsGeoKey));
        if (!system.horizontalUnit && named.kind == EpsgSystem::kProjected)
            system.horizontalUnit = named.unit;
        if (!system.horizontalUnit && definition.found)
            system.horizontalUnit = soundUnit(definition.lengthUnits);
        if (!system.horizontalUnit)
            system.horizontalUnit = Linear_Meter;
    } else {
        // Without a known model the unit comes from the keys alone, linear before angular, and
        // stays 0 when neither names one.
        system.horizontalUnit = soundUnit(code(ProjLinearUnitsGeoKey));
        if (!system.horizontalUnit)
            system.horizontalUnit = soundUnit(code(GeogAngularUnitsGeoKey));
    }
    return system;
}

// Takes no lock, so the caller must hold geoTiffLock(), and no reference from rememberedDefinition
// may still be in use. Failed lookups are forgotten too and will be tried again.
void forgetGeoTiffDefinitions()
{
    rememberedDefinitions().clear();
}

// Builds the keys for a requested system. With code 32617, a projected system, the model key says
// projected and the projected system key holds 32617. The keys may be added in any order, since
// encodeGeoKeys sorts them.
std::vector<GeoKey> composeGeoKeys(const GeoTiffSystemRequest& request)
{
    std::vector<GeoKey> keys;
    auto setShort = [&](unsigned short key, int value) { keys.push_back({key, GeoKey::kShort, {double(value)}, {}}); };
    auto setText = [&](unsigned short key, const std::string& text) {
        if (!text.empty())
            keys.push_back({key, GeoKey::kText, {}, text});
    };
    EpsgSystem system;
    if (request.horizontalCode > 0) {
        const std::scoped_lock lock(geoTiffLock());
        system = classifyEpsgCode(request.horizontalCode);
    }
    const bool angular = isAngularUnit(request.horizontalUnit);
    // The kind of the code decides, and the unit is asked only when that kind is unknown.
    const bool geographic = system.kind == EpsgSystem::kGeographic || (system.kind == EpsgSystem::kUnknown && angular);
    if (system.kind == EpsgSystem::kGeographic) {
        setShort(GTModelTypeGeoKey, ModelTypeGeographic);
        setShort(GeographicTypeGeoKey, request.horizontalCode);
    } else if (system.kind == EpsgSystem::kProjected) {
        setShort(GTModelTypeGeoKey, ModelTypeProjected);
        setShort(ProjectedCSTypeGeoKey, request.horizontalCode);
    } else if (angular) {
        // Without a code, angles still say that the model is geographic.
        setShort(GTModelTypeGeoKey, ModelTypeGeographic);
    }
    if (request.verticalCode > 0)
        setShort(VerticalCSTypeGeoKey, request.verticalCode);
    setText(GTCitationGeoKey, request.citation);
    setText(GeogCitationGeoKey, request.geographicCitation);
    // A unit that the request cannot name is left to the system's code.
    const unsigned short unit = request.horizontalUnit;
    // A user-defined unit is written only when no known system can supply one.
    if (unit != 0 && !(unit == KvUserDefined && system.kind != EpsgSystem::kUnknown))
        setShort(geographic ? GeogAngularUnitsGeoKey : ProjLinearUnitsGeoKey, unit);
    if (request.verticalUnit != 0)
        setShort(VerticalUnitsGeoKey, request.verticalUnit);
    // A raster type alone describes no system, so it is added only beside other keys.
    if (!keys.empty())
        setRasterTypeKey(keys, request.rasterType);
    return keys;
}

// Removes an old raster type before adding the new one, so that there is never more than one. A
// value that is neither area nor point just removes it.
void setRasterTypeKey(std::vector<GeoKey>& keys, int rasterType)
{
    std::erase_if(keys, [](const GeoKey& key) { return key.key == GTRasterTypeGeoKey; });
    if (rasterType == RasterPixelIsArea || rasterType == RasterPixelIsPoint)
        keys.push_back({GTRasterTypeGeoKey, GeoKey::kShort, {double(rasterType)}, {}});
}

// Tells whether a code is geographic or projected and gives its unit, with degree or metre where
// the registry names none. Both callers here hold geoTiffLock() around it.
EpsgSystem classifyEpsgCode(int code)
{
    // The registry knows every code; the built-in tables stand in where it cannot be had.
    if (const EpsgSystem known = epsgSystem(code); known.kind != EpsgSystem::kUnknown)
        return {known.kind, known.unit ? known.unit
                                       : static_cast<unsigned short>(
                                             known.kind == EpsgSystem::kGeographic ? Angular_Degree : Linear_Meter)};
    // Without the registry the kind follows from the code's range: 4326 counts as geographic and
    // 32617 as projected. The projected range stops at 32766 because 32767 means user-defined in
    // GeoTIFF. A code outside the ranges stays unknown.
    if (code >= 4000 && code <= 4999)
        return {EpsgSystem::kGeographic,
                lookupEpsgUnit(code, kGeoTiffGeographicUnits, kGeoTiffGeographicUnitsRows, Angular_Degree)};
    if ((code >= 2000 && code <= 3999) || (code >= 20000 && code <= 32766))
        return {EpsgSystem::kProjected,
                lookupEpsgUnit(code, kGeoTiffProjectedUnits, kGeoTiffProjectedUnitsRows, Linear_Meter)};
    return {};
}

// The binary search needs the table sorted by ascending code. A code without a row gets the
// fallback, and so does any code when the table has no rows.
unsigned short lookupEpsgUnit(int code, const GeoTiffUnitsRow* table, int rows, unsigned short fallback)
{
    const GeoTiffUnitsRow* end = table + rows;
    const GeoTiffUnitsRow* row =
        std::lower_bound(table, end, code, [](const GeoTiffUnitsRow& r, int c) { return r.code < c; });
    return row != end && row->code == code ? row->unit : fallback;
}

bool isAngularUnit(unsigned short unit)
{
    // The EPSG range of angular units: 9102, the degree, lies in it, while 9001, the metre, and
    // the user-defined 32767 do not.
    return unit >= 9101 && unit <= 9122;
}

} // namespace Ovin
