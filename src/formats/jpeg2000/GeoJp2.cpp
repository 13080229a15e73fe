#include "formats/jpeg2000/GeoJp2.h"

#include "base/ByteOrder.h"
#include "base/GeoTiffLibrary.h"
#include "runtime/StdioFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include <xtiffio.h>

namespace Jpeg2000 {
namespace {

/// libgeotiff's functions, once `geoTiffLibrary()` has loaded them.
const GeoTiffLibrary& geoTiff()
{
    return *geoTiffLibrary();
}

constexpr std::uint8_t kGeoJp2Uuid[16] = {0xb1, 0x4b, 0xf8, 0xbd, 0x08, 0x3d, 0x4b, 0x43,
                                          0xa5, 0xae, 0x8c, 0xd7, 0xd5, 0xa6, 0xce, 0x03};
constexpr std::uint64_t kLargestGeoTiff = 16 << 20;

/// A TIFF file in memory, for libtiff's client procedures.
struct MemoryFile {
    std::vector<std::uint8_t> bytes;
    std::uint64_t position = 0;
};

tmsize_t readMemory(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    if (size < 0 || file->position >= file->bytes.size())
        return 0;
    const std::uint64_t count =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(size), file->bytes.size() - file->position);
    std::memcpy(buffer, file->bytes.data() + file->position, count);
    file->position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t writeMemory(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    if (size < 0)
        return 0;
    const std::uint64_t end = file->position + static_cast<std::uint64_t>(size);
    if (end > kLargestGeoTiff)
        return 0;
    if (end > file->bytes.size())
        file->bytes.resize(end);
    std::memcpy(file->bytes.data() + file->position, buffer, static_cast<std::size_t>(size));
    file->position = end;
    return size;
}

toff_t seekMemory(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    const std::int64_t base = whence == SEEK_CUR   ? static_cast<std::int64_t>(file->position)
                              : whence == SEEK_END ? static_cast<std::int64_t>(file->bytes.size())
                                                   : 0;
    const std::int64_t target = base + static_cast<std::int64_t>(offset);
    if (target < 0 || target > static_cast<std::int64_t>(kLargestGeoTiff))
        return static_cast<toff_t>(-1);
    file->position = static_cast<std::uint64_t>(target);
    return file->position;
}

int closeMemory(thandle_t)
{
    return 0;
}

toff_t sizeMemory(thandle_t handle)
{
    return static_cast<MemoryFile*>(handle)->bytes.size();
}

int mapMemory(thandle_t, void**, toff_t*)
{
    return 0;
}

void unmapMemory(thandle_t, void*, toff_t) {}

/// Takes a libtiff message and stops it there.
int silence(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

/// Takes a libgeotiff message about a damaged key directory and stops it there.
void dropGeoKeyMessage(GTIF*, int, const char*, ...) {}

/// The one door to libtiff and libgeotiff here: a TIFF in memory and its GeoTIFF keys.
class GeoTiffFile {
public:
    GeoTiffFile(MemoryFile& file, const char* mode)
    {
        // The messages of a damaged box are dropped by this handle's own handlers: libtiff's global ones are
        // shared with every other thread.
        if (!geoTiffLibrary())
            return;
        registerGeoTiffTags();
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        if (!options)
            return;
        TIFFOpenOptionsSetErrorHandlerExtR(options, silence, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options, silence, nullptr);
        tiff_ = TIFFClientOpenExt("geojp2", mode, &file, readMemory, writeMemory, seekMemory, closeMemory, sizeMemory,
                                  mapMemory, unmapMemory, options);
        TIFFOpenOptionsFree(options);
        if (tiff_)
            keys_ = newGeoKeys(tiff_, dropGeoKeyMessage);
    }
    ~GeoTiffFile()
    {
        if (keys_)
            geoTiff().GTIFFree(keys_);
        if (tiff_)
            TIFFClose(tiff_);
    }
    GeoTiffFile(const GeoTiffFile&) = delete;
    GeoTiffFile& operator=(const GeoTiffFile&) = delete;

    TIFF* tiff() const { return tiff_; }
    GTIF* keys() const { return keys_; }

    std::string text(geokey_t key) const
    {
        tagtype_t type{};
        int size = 0;
        const int count = geoTiff().GTIFKeyInfo(keys_, key, &size, &type);
        if (count <= 0 || type != TYPE_ASCII || count > 65536)
            return {};
        std::string text(static_cast<std::size_t>(count) + 1, '\0');
        geoTiff().GTIFKeyGet(keys_, key, text.data(), 0, count);
        text.resize(strnlen(text.c_str(), text.size()));
        while (!text.empty() && (text.back() == '|' || text.back() == ' '))
            text.pop_back();
        return text;
    }

    /// The key's code; 0 when it is missing or not stored as one short, which the file may claim otherwise: read
    /// as given, a key of doubles would be copied over the short.
    int code(geokey_t key) const
    {
        tagtype_t type{};
        int size = 0;
        if (geoTiff().GTIFKeyInfo(keys_, key, &size, &type) != 1 || type != TYPE_SHORT)
            return 0;
        unsigned short value = 0;
        return geoTiff().GTIFKeyGet(keys_, key, &value, 0, 1) == 1 ? value : 0;
    }

private:
    std::scoped_lock<std::mutex> lock_{geoTiffLock()};
    TIFF* tiff_ = nullptr;
    GTIF* keys_ = nullptr;
};

/// What `code` names, from the registry, else from the ranges of EPSG's codes; the caller holds the lock.
EpsgSystem epsgKind(int code)
{
    EpsgSystem system = epsgSystem(code);
    if (system.kind == EpsgSystem::kUnknown && code >= 4000 && code <= 4999)
        system.kind = EpsgSystem::kGeographic;
    else if (system.kind == EpsgSystem::kUnknown &&
             ((code >= 2000 && code <= 3999) || (code >= 20000 && code <= 32766)))
        system.kind = EpsgSystem::kProjected;
    return system;
}

std::string owned(char* name)
{
    std::string text = name ? name : "";
    if (name)
        geoTiff().GTIFFreeMemory(name);
    return text;
}

/// A box within `bytes` at `at`: its type and its payload's bounds; nothing past the end or when damaged.
struct Box {
    std::string_view type;
    std::size_t payload = 0;
    std::size_t end = 0;
};

std::optional<Box> boxAt(std::string_view bytes, std::size_t at)
{
    if (bytes.size() - at < 8)
        return std::nullopt;
    const auto* head = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
    std::uint64_t length = Ovin::loadBigEndian<std::uint32_t>(head);
    std::size_t headLength = 8;
    if (length == 1) {
        if (bytes.size() - at < 16)
            return std::nullopt;
        length = Ovin::loadBigEndian<std::uint64_t>(head + 8);
        headLength = 16;
    } else if (length == 0) {
        length = bytes.size() - at;
    }
    if (length < headLength || length > bytes.size() - at)
        return std::nullopt;
    return Box{bytes.substr(at + 4, 4), at + headLength, at + std::size_t(length)};
}

/// The text of the first `xml ` box among the boxes of `bytes[from, to)` and of the associations within them.
std::optional<std::string> xmlWithin(std::string_view bytes, std::size_t from, std::size_t to, int depth)
{
    for (std::size_t at = from; at < to && depth < 8;) {
        const auto box = boxAt(bytes.substr(0, to), at);
        if (!box)
            return std::nullopt;
        if (box->type == "xml ")
            return std::string(bytes.substr(box->payload, box->end - box->payload));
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
    from = stop;
    std::vector<double> numbers;
    const std::string text(xml.substr(start + 1, stop - start - 1));
    const char* at = text.c_str();
    for (char* end = nullptr;; at = end) {
        const double value = std::strtod(at, &end);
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
    for (std::uint64_t at = 0; length - at >= 8;) {
        std::uint8_t head[16];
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
            const auto label = boxAt(bytes, 0);
            if (!label || label->type != "lbl " ||
                !std::string_view(bytes).substr(label->payload, label->end - label->payload).starts_with("gml.data"))
                return std::nullopt;
            return xmlWithin(bytes, label->end, bytes.size(), 0);
        });
}

std::optional<GeoReference> readGml(std::string_view xml)
{
    std::size_t at = xml.find("<gml:RectifiedGrid");
    if (at == std::string_view::npos)
        return std::nullopt;
    // The coordinate system that the origin names: "urn:ogc:def:crs:EPSG::n" or "EPSG:n", any case.
    const std::size_t origin = xml.find("<gml:origin", at);
    const std::size_t srs = origin == std::string_view::npos ? origin : xml.find("srsName=\"", origin);
    if (srs == std::string_view::npos)
        return std::nullopt;
    const std::size_t close = xml.find('"', srs + 9);
    std::string name(xml.substr(srs + 9, close == std::string_view::npos ? 0 : close - srs - 9));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::size_t epsg = name.rfind("epsg:");
    const std::size_t digits = epsg == std::string::npos ? epsg : name.find_first_not_of(':', epsg + 4);
    if (digits == std::string::npos)
        return std::nullopt;
    const int code = std::atoi(name.c_str() + digits);
    const bool urn = name.starts_with("urn:");
    std::vector<double> position = numbersOf(xml, "gml:pos", at);
    std::vector<double> columns = numbersOf(xml, "gml:offsetVector", at);
    std::vector<double> rows = numbersOf(xml, "gml:offsetVector", at);
    if (code <= 0 || position.size() != 2 || columns.size() != 2 || rows.size() != 2)
        return std::nullopt;
    const std::scoped_lock lock(geoTiffLock());
    GeoReference geo;
    char* text = nullptr;
    short units = 0, geographic = 0;
    if (epsgKind(code).kind == EpsgSystem::kGeographic) {
        // EPSG's geographic systems put latitude first; in the URN form the axes come in that order.
        if (urn) {
            std::swap(position[0], position[1]);
            std::swap(columns[0], columns[1]);
            std::swap(rows[0], rows[1]);
        }
        geo.units = InternalFormats::CellUnits::Degrees;
        geographic = static_cast<short>(code);
    } else if (pcsInfo(code, &text, nullptr, &units, &geographic)) {
        geo.projection = owned(text);
        geo.units = units == Linear_Meter                                    ? InternalFormats::CellUnits::Meters
                    : units == Linear_Foot || units == Linear_Foot_US_Survey ? InternalFormats::CellUnits::Feet
                                                                             : InternalFormats::CellUnits::Unknown;
    } else {
        return std::nullopt;
    }
    // Only a grid along the axes; a turned one is not placed rather than placed wrongly.
    if (columns[1] != 0 || rows[0] != 0 || columns[0] == 0 || rows[1] == 0 ||
        !std::all_of(position.begin(), position.end(), [](double v) { return std::isfinite(v); }))
        return std::nullopt;
    if (geographic > 0 && gcsInfo(geographic, &text, nullptr, nullptr, nullptr))
        geo.datum = owned(text);
    geo.epsg = code;
    geo.xIncrement = columns[0];
    geo.yIncrement = rows[1];
    geo.originX = position[0] - columns[0] / 2;
    geo.originY = position[1] - rows[1] / 2;
    return geo;
}

std::optional<std::vector<std::uint8_t>> findGeoJp2(const std::string& path)
{
    using Bytes = std::vector<std::uint8_t>;
    return findTopBox<Bytes>(path,
                             [](std::string_view type, std::uint64_t payload, std::FILE* file) -> std::optional<Bytes> {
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
                                 const off_t at = ftello(file);
                                 if (type != "jp2c" || at < 0)
                                     return std::nullopt;
                                 return Place{static_cast<std::uint64_t>(at), payload};
                             });
}

std::optional<GeoReference> readGeoTiff(std::span<const std::uint8_t> tiff)
{
    MemoryFile memory{{tiff.begin(), tiff.end()}, 0};
    std::optional<GeoReference> found;
    {
        GeoTiffFile file(memory, "rm");
        if (file.tiff() && file.keys()) {
            GeoReference geo;
            std::uint16_t count = 0;
            double* values = nullptr;
            double* scale = nullptr;
            std::uint16_t scaleCount = 0;
            if (TIFFGetField(file.tiff(), TIFFTAG_GEOTRANSMATRIX, &count, &values) && count >= 16) {
                // Columns run along (a, d) and rows along (b, e) on the ground.
                const double a = values[0], b = values[1], d = values[4], e = values[5];
                geo.xIncrement = std::hypot(a, d);
                geo.yIncrement = e > 0 && b == 0 ? e : -std::hypot(b, e);
                geo.rotation = a == 0 && d == 0 ? 0 : std::atan2(-d, a) * 180 / M_PI;
                geo.originX = values[3];
                geo.originY = values[7];
                geo.affine = Ovin::MapAffine{a, b, values[3], d, e, values[7]};
                found = geo;
            } else if (TIFFGetField(file.tiff(), TIFFTAG_GEOTIEPOINTS, &count, &values) && count >= 6 &&
                       TIFFGetField(file.tiff(), TIFFTAG_GEOPIXELSCALE, &scaleCount, &scale) && scaleCount >= 2) {
                geo.xIncrement = scale[0];
                geo.yIncrement = -scale[1];
                geo.originX = values[3] - values[0] * geo.xIncrement;
                geo.originY = values[4] - values[1] * geo.yIncrement;
                geo.affine = Ovin::MapAffine{geo.xIncrement, 0, geo.originX, 0, geo.yIncrement, geo.originY};
                found = geo;
            } else if (TIFFGetField(file.tiff(), TIFFTAG_GEOTIEPOINTS, &count, &values) && count >= 6) {
                // Tie points and no scale: control points, which place the picture by no map.
                const double shift = file.code(GTRasterTypeGeoKey) == RasterPixelIsPoint ? 0.5 : 0;
                for (std::uint16_t i = 0; i + 6 <= count; i += 6)
                    geo.controlPoints.push_back(
                        {values[i] + shift, values[i + 1] + shift, values[i + 3], values[i + 4], values[i + 5]});
                found = geo;
            }
            if (found) {
                if (found->affine && file.code(GTRasterTypeGeoKey) == RasterPixelIsPoint) {
                    // The map names the first pixel's centre: its outer corner lies half a pixel out.
                    found->affine = found->affine->after(1, 0, -0.5, 0, 1, -0.5);
                    found->originX = found->affine->c;
                    found->originY = found->affine->f;
                }
                using InternalFormats::CellUnits;
                const int model = file.code(GTModelTypeGeoKey);
                const int linear = file.code(ProjLinearUnitsGeoKey);
                found->units = model == ModelTypeGeographic                               ? CellUnits::Degrees
                               : linear == Linear_Foot || linear == Linear_Foot_US_Survey ? CellUnits::Feet
                               : model == ModelTypeProjected || linear == Linear_Meter    ? CellUnits::Meters
                                                                                          : CellUnits::Unknown;
                found->keys = readGeoKeys(file.tiff(), file.keys(), found->keysRevision);
                found->datum = file.text(GeogCitationGeoKey);
                found->projection = file.text(GTCitationGeoKey);
                if (found->projection.empty())
                    found->projection = file.text(PCSCitationGeoKey);
                const int pcs = file.code(ProjectedCSTypeGeoKey);
                int gcs = file.code(GeographicTypeGeoKey);
                if (found->projection.empty() && pcs > 0 && pcs != KvUserDefined) {
                    char* name = nullptr;
                    short geog = 0;
                    if (pcsInfo(pcs, &name, nullptr, nullptr, &geog))
                        found->projection = owned(name);
                    if (gcs <= 0)
                        gcs = geog;
                }
                if (found->datum.empty() && gcs > 0 && gcs != KvUserDefined) {
                    char* name = nullptr;
                    if (gcsInfo(gcs, &name, nullptr, nullptr, nullptr))
                        found->datum = owned(name);
                }
            }
        }
    }
    return found;
}

std::vector<std::uint8_t> geoJp2Box(const GeoReference& geo)
{
    MemoryFile memory;
    bool written = false;
    bool setKeys = true;
    {
        GeoTiffFile file(memory, "w");
        if (file.tiff() && file.keys()) {
            TIFF* tiff = file.tiff();
            TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 1);
            TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1);
            TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
            // The map whole where there is one, else what the origin, increments and turn make.
            Ovin::MapAffine m;
            if (geo.affine) {
                m = *geo.affine;
            } else {
                // Turning the axes clockwise takes columns from east toward south and rows from south to west.
                const double turn = geo.rotation * M_PI / 180;
                const double cosine = geo.rotation == 0 ? 1 : std::cos(turn);
                const double sine = geo.rotation == 0 ? 0 : std::sin(turn);
                m = {geo.xIncrement * cosine, geo.yIncrement * sine,   geo.originX,
                     -geo.xIncrement * sine,  geo.yIncrement * cosine, geo.originY};
            }
            if (!geo.affine && !geo.controlPoints.empty()) {
                std::vector<double> ties;
                for (const auto& point : geo.controlPoints)
                    ties.insert(ties.end(), {point[0], point[1], 0, point[2], point[3], point[4]});
                TIFFSetField(tiff, TIFFTAG_GEOTIEPOINTS, static_cast<std::uint32_t>(ties.size()), ties.data());
            } else if (m.isNorthUp()) {
                const double scale[3] = {m.a, -m.e, 0};
                const double tie[6] = {0, 0, 0, m.c, m.f, 0};
                TIFFSetField(tiff, TIFFTAG_GEOPIXELSCALE, 3, scale);
                TIFFSetField(tiff, TIFFTAG_GEOTIEPOINTS, 6, tie);
            } else {
                const double matrix[16] = {m.a, m.b, 0, m.c, m.d, m.e, 0, m.f, 0, 0, 0, 0, 0, 0, 0, 1};
                TIFFSetField(tiff, TIFFTAG_GEOTRANSMATRIX, 16, matrix);
            }
            GTIF* keys = file.keys();
            using InternalFormats::CellUnits;
            const EpsgSystem system = epsgKind(geo.epsg);
            // A source that names no system gets no keys, which readers would take for a local system.
            const bool named = !geo.keys.empty() || system.kind != EpsgSystem::kUnknown ||
                               geo.units != CellUnits::Unknown || !geo.projection.empty() || !geo.datum.empty();
            if (named)
                geoTiff().GTIFKeySet(keys, GTRasterTypeGeoKey, TYPE_SHORT, 1, RasterPixelIsArea);
            if (named && !geo.keys.empty()) {
                // The source's own definition, whole.
                setKeys = setGeoKeys(keys, geo.keys, geo.keysRevision);
            } else if (named) {
                // A code names its own kind of system; without one the units tell.
                const bool geographicCode = system.kind == EpsgSystem::kGeographic;
                const bool projectedCode = system.kind == EpsgSystem::kProjected;
                const bool geographic = geographicCode || (!projectedCode && geo.units == CellUnits::Degrees);
                // Without a code or units the source says no kind of model, and none is made up for it.
                if (geographic || projectedCode || geo.units != CellUnits::Unknown)
                    geoTiff().GTIFKeySet(keys, GTModelTypeGeoKey, TYPE_SHORT, 1,
                                         geographic ? ModelTypeGeographic : ModelTypeProjected);
                if (geographicCode)
                    geoTiff().GTIFKeySet(keys, GeographicTypeGeoKey, TYPE_SHORT, 1, geo.epsg);
                else if (projectedCode)
                    geoTiff().GTIFKeySet(keys, ProjectedCSTypeGeoKey, TYPE_SHORT, 1, geo.epsg);
                if (geographic)
                    geoTiff().GTIFKeySet(keys, GeogAngularUnitsGeoKey, TYPE_SHORT, 1, Angular_Degree);
                else if (geo.units == CellUnits::Feet)
                    geoTiff().GTIFKeySet(keys, ProjLinearUnitsGeoKey, TYPE_SHORT, 1, Linear_Foot);
                else if (geo.units == CellUnits::SurveyFeet)
                    geoTiff().GTIFKeySet(keys, ProjLinearUnitsGeoKey, TYPE_SHORT, 1, Linear_Foot_US_Survey);
                else if (geo.units == CellUnits::Meters)
                    geoTiff().GTIFKeySet(keys, ProjLinearUnitsGeoKey, TYPE_SHORT, 1, Linear_Meter);
                if (!geo.projection.empty())
                    geoTiff().GTIFKeySet(keys, GTCitationGeoKey, TYPE_ASCII, 0, geo.projection.c_str());
                if (!geo.datum.empty())
                    geoTiff().GTIFKeySet(keys, GeogCitationGeoKey, TYPE_ASCII, 0, geo.datum.c_str());
            }
            std::uint8_t pixel = 0;
            written = setKeys && (!named || geoTiff().GTIFWriteKeys(keys)) &&
                      TIFFWriteScanline(tiff, &pixel, 0, 0) == 1 && TIFFWriteDirectory(tiff);
        }
    }
    if (!written || memory.bytes.empty())
        return {};
    const std::uint64_t length = 8 + 16 + memory.bytes.size();
    std::vector<std::uint8_t> box;
    for (int shift = 24; shift >= 0; shift -= 8)
        box.push_back(static_cast<std::uint8_t>(length >> shift));
    box.insert(box.end(), {'u', 'u', 'i', 'd'});
    box.insert(box.end(), std::begin(kGeoJp2Uuid), std::end(kGeoJp2Uuid));
    box.insert(box.end(), memory.bytes.begin(), memory.bytes.end());
    return box;
}

} // namespace Jpeg2000
