/*
 * Moves georeferences between JP2 boxes and the program's own form, and finds the code stream. The
 * three finders hand findTopBox a visitor that picks a top-level box of the file. What findGeoJp2
 * and findGmlJp2 return goes on to readGeoTiff or readGml, which build a BoxGeoreference from it.
 * geoJp2Box runs the other way, from a georeference to the bytes of a whole box. Lookups of EPSG
 * codes go through the GeoTIFF library, so each function that makes them takes geoTiffLock first
 * and holds it until the names have been copied.
 */
#include "formats/jpeg2000/GeoJp2.h"

#include "base/ByteOrder.h"
#include "base/GeoKeyCode.h"
#include "base/GeoTiffKeys.h"
#include "base/GeoTiffLibrary.h"
#include "codec/GeoTiffGeoreference.h"
#include "runtime/StdioFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace Jpeg2000 {
namespace {

// Marks a `uuid` box as GeoJP2. findGeoJp2 compares against these bytes and geoJp2Box writes them,
// so a change here would leave boxes already written unrecognised.
constexpr std::uint8_t kGeoJp2Uuid[16] = {0xb1, 0x4b, 0xf8, 0xbd, 0x08, 0x3d, 0x4b, 0x43,
                                          0xa5, 0xae, 0x8c, 0xd7, 0xd5, 0xa6, 0xce, 0x03};
// 16 MiB, tested before a buffer is allocated, so that a length field alone cannot ask for more.
// It bounds the association box that holds GML as well as the GeoTIFF.
constexpr std::uint64_t kLargestGeoTiff = 16 << 20;

/// What `code` names, from the registry, else from the ranges of EPSG's codes; the caller holds the lock.
EpsgSystem epsgKind(int code)
{
    // The registry's answer wins, and the ranges serve only for a code it does not know: 4326
    // would then count as geographic and 32633 as projected, while 5070 lies in no range and stays
    // unknown.
    EpsgSystem system = epsgSystem(code);
    if (system.kind == EpsgSystem::kUnknown && code >= 4000 && code <= 4999)
        system.kind = EpsgSystem::kGeographic;
    else if (system.kind == EpsgSystem::kUnknown &&
             ((code >= 2000 && code <= 3999) || (code >= 20000 && code <= 32766)))
        system.kind = EpsgSystem::kProjected;
    return system;
}

// Copies a name that the GeoTIFF library allocated and gives the memory back through the library's
// own function. The pointer is dead afterwards; null gives an empty text.
std::string owned(char* name)
{
    std::string text = name ? name : "";
    if (name)
        geoTiffLibrary()->GTIFFreeMemory(name);
    return text;
}

std::string keyText(const std::vector<Ovin::GeoKey>& keys, unsigned short number)
{
    // The first text key of that number decides, even when its text is empty. A key of the same
    // number but another type is passed over.
    for (const Ovin::GeoKey& key : keys)
        if (key.key == number && key.type == Ovin::GeoKey::kText) {
            std::string text = key.text;
            // GeoTIFF ends its texts with a bar, so "WGS 84|" becomes "WGS 84"; padding spaces go
            // in the same loop, in whatever order the two are mixed.
            while (!text.empty() && (text.back() == '|' || text.back() == ' '))
                text.pop_back();
            return text;
        }
    return {};
}

/// A box within `bytes` at `at`: its type and its payload's bounds; nothing past the end or when damaged.
struct Box {
    // A view into the caller's bytes, valid only as long as they are. The two bounds are offsets
    // from the start of those same bytes, not from the box.
    std::string_view type;
    std::size_t payload = 0;
    std::size_t end = 0;
};

// `at` must not lie past the end of `bytes`, or the subtraction below would wrap round. Callers
// keep to this by starting within the bytes and moving on only to the `end` of a box that was
// accepted.
std::optional<Box> boxAt(std::string_view bytes, std::size_t at)
{
    if (bytes.size() - at < 8)
        return std::nullopt;
    const auto* head = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
    std::uint64_t length = Ovin::loadBigEndian<std::uint32_t>(head);
    std::size_t headLength = 8;
    // A length of 1 says that the true length follows the type as eight bytes, which makes the
    // head 16 bytes long instead of 8.
    if (length == 1) {
        if (bytes.size() - at < 16)
            return std::nullopt;
        length = Ovin::loadBigEndian<std::uint64_t>(head + 8);
        headLength = 16;
    } else if (length == 0) {
        // A length of 0 means that the box runs to the end of what holds it: at offset 100 of 300
        // bytes it is 200 long.
        length = bytes.size() - at;
    }
    // The lower bound keeps the payload from starting after the box's end, and makes every
    // accepted box move a walk forward. The upper bound is compared with what is left, so a huge
    // 64-bit length cannot overflow a sum.
    if (length < headLength || length > bytes.size() - at)
        return std::nullopt;
    return Box{bytes.substr(at + 4, 4), at + headLength, at + std::size_t(length)};
}

/// The text of the first `xml ` box among the boxes of `bytes[from, to)` and of the associations within them.
std::optional<std::string> xmlWithin(std::string_view bytes, std::size_t from, std::size_t to, int depth)
{
    // The depth limit bounds the recursion: associations are searched at depths 0 to 7, and a call
    // at depth 8 returns at once with nothing.
    for (std::size_t at = from; at < to && depth < 8;) {
        // Cutting the bytes at `to` holds a child to its parent's bounds, also when its length of
        // 0 means "to the end". Offsets stay those of `bytes`, since the cut is made at the back
        // only.
        const auto box = boxAt(bytes.substr(0, to), at);
        if (!box)
            return std::nullopt;
        if (box->type == "xml ")
            return std::string(bytes.substr(box->payload, box->end - box->payload));
        // An association without XML, or damaged inside, does not end the search; the walk goes on
        // with the box after it.
        if (box->type == "asoc")
            if (auto xml = xmlWithin(bytes, box->payload, box->end, depth + 1))
                return xml;
        at = box->end;
    }
    return std::nullopt;
}

/// The numbers of the first element named `name` in `xml` from `from`, and where that element ends.
std::vector<double> numbersOf(std::string_view xml, std::string_view name, std::size_t& from)
{
    const std::size_t open = xml.find("<" + std::string(name), from);
    if (open == std::string_view::npos)
        return {};
    const std::size_t start = xml.find('>', open);
    const std::size_t stop = start == std::string_view::npos ? start : xml.find('<', start);
    if (stop == std::string_view::npos)
        return {};
    // Moved only on success, to the `<` that closes the element's text. The next call with the
    // same name therefore finds the following element rather than this one again.
    from = stop;
    std::vector<double> numbers;
    // strtod needs a terminated string, which a view is not; the copy also stops it from reading
    // into the markup that follows.
    const std::string text(xml.substr(start + 1, stop - start - 1));
    const char* at = text.c_str();
    for (char* end = nullptr;; at = end) {
        const double value = std::strtod(at, &end);
        // strtod leaves `end` where it began when no number is left, which ends the loop. "10 0"
        // gives two numbers, and a comma after the first would leave one.
        if (end == at)
            break;
        numbers.push_back(value);
    }
    return numbers;
}

/// Walks the file's top-level boxes with checked lengths, handing `visit` each box's type and payload length
/// with the file at the payload; the first result that `visit` gives ends the walk. Nothing when no box gives
/// one or the boxes are damaged.
template <typename Result, typename Visit> std::optional<Result> findTopBox(const std::string& path, Visit visit)
{
    Ovin::StdioFile file(std::fopen(path.c_str(), "rb"));
    struct stat status {};
    if (!file || fstat(fileno(file.get()), &status) != 0)
        return std::nullopt;
    const auto length = static_cast<std::uint64_t>(status.st_size);
    // `at` never passes `length`, because each accepted box fits what is left, so the subtraction
    // cannot wrap. Fewer than eight bytes at the end are ignored.
    for (std::uint64_t at = 0; length - at >= 8;) {
        std::uint8_t head[16];
        // Seeking from the file's start each time matters because the visitor may have read any
        // part of the payload before it declined the box.
        if (fseeko(file.get(), static_cast<off_t>(at), SEEK_SET) != 0 || std::fread(head, 1, 8, file.get()) != 8)
            return std::nullopt;
        std::uint64_t boxLength = Ovin::loadBigEndian<std::uint32_t>(head);
        std::uint64_t headLength = 8;
        if (boxLength == 1) {
            if (length - at < 16 || std::fread(head + 8, 1, 8, file.get()) != 8)
                return std::nullopt;
            boxLength = Ovin::loadBigEndian<std::uint64_t>(head + 8);
            headLength = 16;
        } else if (boxLength == 0) {
            boxLength = length - at;
        }
        if (boxLength < headLength || boxLength > length - at)
            return std::nullopt;
        const std::string_view type(reinterpret_cast<const char*>(head + 4), 4);
        // A visitor that returns nothing has declined this box, not ended the walk. An unrelated
        // `uuid` box ahead of the right one is thus stepped over.
        if (std::optional<Result> found = visit(type, boxLength - headLength, file.get()))
            return found;
        at += boxLength;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> findGmlJp2(const std::string& path)
{
    return findTopBox<std::string>(
        path, [](std::string_view type, std::uint64_t payload, std::FILE* file) -> std::optional<std::string> {
            if (type != "asoc" || payload > kLargestGeoTiff)
                return std::nullopt;
            std::string bytes(payload, '\0');
            if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
                return std::nullopt;
            // The label has to be the association's first child; one further in is not looked for.
            // A prefix is enough, so a longer label that starts with "gml.data" passes too.
            const auto label = boxAt(bytes, 0);
            if (!label || label->type != "lbl " ||
                !std::string_view(bytes).substr(label->payload, label->end - label->payload).starts_with("gml.data"))
                return std::nullopt;
            // The search starts behind the label, with the box's own bytes as its limit.
            return xmlWithin(bytes, label->end, bytes.size(), 0);
        });
}

std::optional<BoxGeoreference> readGml(std::string_view xml, int rows)
{
    std::size_t at = xml.find("<gml:RectifiedGrid");
    if (at == std::string_view::npos)
        return std::nullopt;
    // The coordinate system that the origin names: "urn:ogc:def:crs:EPSG::n" or "EPSG:n", any case.
    const std::size_t origin = xml.find("<gml:origin", at);
    const std::size_t srs = origin == std::string_view::npos ? origin : xml.find("srsName=\"", origin);
    if (srs == std::string_view::npos)
        return std::nullopt;
    // The value starts nine characters on, the length of `srsName="`. Without a closing quote the
    // name is left empty, so no code is found and the grid is refused.
    const std::size_t close = xml.find('"', srs + 9);
    std::string name(xml.substr(srs + 9, close == std::string_view::npos ? 0 : close - srs - 9));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    // Starting the search at the colon skips one colon or two: in "urn:ogc:def:crs:epsg::32633"
    // and "epsg:32633" alike the digits begin at 32633.
    const std::size_t epsg = name.rfind("epsg:");
    const std::size_t digits = epsg == std::string::npos ? epsg : name.find_first_not_of(':', epsg + 4);
    if (digits == std::string::npos)
        return std::nullopt;
    const int code = std::atoi(name.c_str() + digits);
    const bool urn = name.starts_with("urn:");
    // These three calls share `at` and must stay in this order: the origin's position, then the
    // first offset vector, then the second, each looked for after the one before.
    std::vector<double> position = numbersOf(xml, "gml:pos", at);
    std::vector<double> columns = numbersOf(xml, "gml:offsetVector", at);
    std::vector<double> rowsVector = numbersOf(xml, "gml:offsetVector", at);
    // A missing element gives an empty list and fails here, as does a grid of three dimensions. A
    // name without leading digits gives code 0.
    if (code <= 0 || position.size() != 2 || columns.size() != 2 || rowsVector.size() != 2)
        return std::nullopt;
    const std::scoped_lock lock(geoTiffLock());
    BoxGeoreference box;
    char* text = nullptr;
    short units = 0, geographic = 0;
    Ovin::FormatCodecGeoCorrelation& geo = box.georeference;
    if (epsgKind(code).kind == EpsgSystem::kGeographic) {
        // EPSG's geographic systems put latitude first; in the URN form the axes come in that order.
        if (urn) {
            // A URN position of "48.5 9.0" becomes x 9.0, y 48.5. The offset vectors are given in
            // the same axis order, so they must turn with it or the grid would lie transposed.
            std::swap(position[0], position[1]);
            std::swap(columns[0], columns[1]);
            std::swap(rowsVector[0], rowsVector[1]);
        }
        geo.setResolutionUnits(Ovin::FormatCodecCorrelation::kUnitsDegree);
        geographic = static_cast<short>(code);
    } else if (pcsInfo(code, &text, nullptr, &units, &geographic)) {
        // Copied before gcsInfo below reuses `text` for the datum's name. That lookup needs
        // `geographic`, which is the code itself for a geographic system and filled in by pcsInfo
        // for a projected one.
        box.projection = owned(text);
        geo.setResolutionUnits(Ovin::unitsOfEpsgCode(static_cast<unsigned short>(units)));
    } else {
        return std::nullopt;
    }
    if (geographic > 0 && gcsInfo(geographic, &text, nullptr, nullptr, nullptr))
        box.datum = owned(text);
    geo.setHorizontalEPSGCode(code);
    // The origin is the first cell's centre; columns run along the first offset and rows along the second, of
    // whatever direction, so that a turned or sheared grid is placed as it lies.
    const Ovin::MapAffine map{columns[0], rowsVector[0], position[0] - (columns[0] + rowsVector[0]) / 2,
                              columns[1], rowsVector[1], position[1] - (columns[1] + rowsVector[1]) / 2};
    // The map starts at the first cell's outer corner: a centre of (100, 200) with offsets (10, 0)
    // and (0, -10) gives (95, 205). A map that cannot be used still returns a box, with the cause
    // in place of the map.
    if (const char* cause = map.unusable())
        geo.setUnusable(cause);
    else
        geo.setMapAffine(map, rows);
    return box;
}

std::optional<std::vector<std::uint8_t>> findGeoJp2(const std::string& path)
{
    using Bytes = std::vector<std::uint8_t>;
    return findTopBox<Bytes>(path,
                             [](std::string_view type, std::uint64_t payload, std::FILE* file) -> std::optional<Bytes> {
                                 // More than 16 bytes are needed for the identifier and at least
                                 // one byte of TIFF; testing this first also keeps `payload - 16`
                                 // from wrapping.
                                 if (type != "uuid" || payload <= 16 || payload - 16 > kLargestGeoTiff)
                                     return std::nullopt;
                                 std::uint8_t uuid[16];
                                 if (std::fread(uuid, 1, 16, file) != 16 || std::memcmp(uuid, kGeoJp2Uuid, 16) != 0)
                                     return std::nullopt;
                                 Bytes tiff(payload - 16);
                                 if (std::fread(tiff.data(), 1, tiff.size(), file) != tiff.size())
                                     return std::nullopt;
                                 return tiff;
                             });
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> findCodeStream(const std::string& path)
{
    using Place = std::pair<std::uint64_t, std::uint64_t>;
    return findTopBox<Place>(path,
                             [](std::string_view type, std::uint64_t payload, std::FILE* file) -> std::optional<Place> {
                                 // findTopBox has the file at the payload when it calls, so the
                                 // position is the code stream's first byte. It has to be asked
                                 // before anything is read.
                                 const off_t at = ftello(file);
                                 if (type != "jp2c" || at < 0)
                                     return std::nullopt;
                                 return Place{static_cast<std::uint64_t>(at), payload};
                             });
}

std::optional<BoxGeoreference> readGeoTiff(std::span<const std::uint8_t> tiff, int rows)
{
    std::vector<std::string> warnings;
    const std::optional<Ovin::GeoTiffTags> tags = Ovin::readGeoTiffTagsOf(tiff, warnings);
    if (!tags || !tags->hasAny())
        return std::nullopt;
    BoxGeoreference box;
    Ovin::FormatCodecGeoCorrelation& geo = box.georeference;
    // Warnings met while the tags were read travel with the georeference; without usable tags they
    // are dropped.
    for (const std::string& warning : warnings)
        geo.addWarning(warning.c_str());
    const Ovin::GeoTiffGeoreferenceRead read = Ovin::readGeoTiffGeoreference(*tags, geo);
    // Keys that place nothing give the picture no georeference.
    if (read.placement.kind == Ovin::GeoTiffPlacement::kNone)
        return std::nullopt;
    // A cause recorded while the keys were read stands, and the corner map is then left unset.
    if (read.cornerMap && !geo.hasUnusableCause())
        geo.setMapAffine(*read.cornerMap, rows);
    // The texts that the file's datum and projection properties show: the citations, else the systems' names.
    std::vector<Ovin::GeoKey> keys;
    geo.getGeoKeys(keys);
    box.datum = keyText(keys, GeogCitationGeoKey);
    box.projection = keyText(keys, GTCitationGeoKey);
    if (box.projection.empty())
        box.projection = keyText(keys, PCSCitationGeoKey);
    const int pcs = Ovin::geoKeyCode(keys, ProjectedCSTypeGeoKey);
    int gcs = Ovin::geoKeyCode(keys, GeographicTypeGeoKey);
    const std::scoped_lock lock(geoTiffLock());
    // Only a system with a code of its own has a name to look up; KvUserDefined marks one that is
    // spelt out in keys instead.
    if (box.projection.empty() && pcs > 0 && pcs != KvUserDefined) {
        char* name = nullptr;
        short geog = 0;
        if (pcsInfo(pcs, &name, nullptr, nullptr, &geog))
            box.projection = owned(name);
        // When the keys give no geographic code, the projected system's own one serves to name the
        // datum. It stays 0 if the lookup failed, and the datum then stays empty.
        if (gcs <= 0)
            gcs = geog;
    }
    if (box.datum.empty() && gcs > 0 && gcs != KvUserDefined) {
        char* name = nullptr;
        if (gcsInfo(gcs, &name, nullptr, nullptr, nullptr))
            box.datum = owned(name);
    }
    return box;
}

std::vector<std::uint8_t> geoJp2Box(const Ovin::FormatCodecGeoCorrelation& given, int rows, const std::string& datum,
                                    const std::string& projection)
{
    // The projection's text is the box's citation, in place of the description that the picture carries.
    Ovin::FormatCodecGeoCorrelation geo(given);
    // Made on a copy, so the caller's georeference is unchanged. Both changes must come before
    // geoTiffTagsOf, which builds the tags from `geo`.
    geo.setGeoDescription(Ovin::AsciiStringBuffer(projection.c_str()));
    // The box names pixel corners, which every reader of the box takes it to name.
    geo.setPixelType(Ovin::FormatCodecGeoCorrelation::kPixelIsArea);
    Ovin::GeoTiffTags tags = Ovin::geoTiffTagsOf(geo, rows, datum);
    // Any one of the three can place a picture. With none of them, the caller gets an empty result
    // instead of a box.
    if (tags.pixelScale.empty() && tags.tiePoints.empty() && tags.transformation.empty())
        return {};
    int code = 0;
    geo.getHorizontalEPSGCode(code);
    Ovin::FormatCodecCorrelation::Units units{};
    geo.getResolutionUnits(units);
    EpsgSystem system;
    if (code > 0) {
        const std::scoped_lock lock(geoTiffLock());
        system = epsgKind(code);
    }
    // A source that names no system gets no keys, which readers would take for a local system.
    const bool named = geo.hasGeoKeys() || system.kind != EpsgSystem::kUnknown ||
                       units != Ovin::FormatCodecCorrelation::kUnitsNone || !projection.empty() || !datum.empty();
    if (!named)
        Ovin::encodeGeoKeys({}, 0, tags);
    const std::vector<std::uint8_t> tiff = Ovin::onePixelGeoTiff(tags);
    // The box's head, the identifier and the TIFF. A TIFF of 400 bytes gives 424, written high
    // byte first as 00 00 01 A8.
    const std::uint64_t length = 8 + 16 + tiff.size();
    std::vector<std::uint8_t> box;
    for (int shift = 24; shift >= 0; shift -= 8)
        box.push_back(static_cast<std::uint8_t>(length >> shift));
    box.insert(box.end(), {'u', 'u', 'i', 'd'});
    box.insert(box.end(), std::begin(kGeoJp2Uuid), std::end(kGeoJp2Uuid));
    box.insert(box.end(), tiff.begin(), tiff.end());
    return box;
}

} // namespace Jpeg2000
