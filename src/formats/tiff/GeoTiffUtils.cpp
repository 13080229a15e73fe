#include "formats/tiff/GeoTiffUtils.h"

#include "base/GeoTiffLibrary.h"
#include "codec/CorrelationCopy.h"
#include "formats/tiff/TiffFrameExtras.h"
#include "formats/tiff/TiffPropertySet.h"
#include "formats/tiff/TiffReadFileFrame.h"

#include <ovin/codec/FormatCodecPropertySets.h>
#include <ovin/codec/OvinResourceFinder.h>
#include <ovin/formats/tiff/TiffFormatCodec.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr ttag_t kTagPixelScale = 33550;
constexpr ttag_t kTagTiePoints = 33922;
constexpr ttag_t kTagTransformation = 34264;
constexpr ttag_t kTagGeoKeys = 34735;

constexpr unsigned kCorrelationName = 14177;
constexpr unsigned kCorrelationDescription = 14178;
constexpr unsigned kUnnamedSystem = 14179;

using enum Ovin::FormatCodecCorrelation::Units;

GTIF* gtif(void* handle)
{
    return static_cast<GTIF*>(handle);
}

Ovin::StringBuffer eightBitText(const std::string& text)
{
    Ovin::StringBuffer buffer;
    buffer.set(static_cast<int>(text.size()) + 1, reinterpret_cast<const unsigned char*>(text.c_str()),
               Ovin::StringBuffer::kEightBit);
    return buffer;
}

// The text of a buffer up to its first zero byte, never past its end.
std::string bufferText(const Ovin::StringBuffer& buffer)
{
    const unsigned char* bytes = buffer.data();
    if (!bytes || buffer.numDataBytes() <= 0)
        return {};
    const auto* end = static_cast<const unsigned char*>(std::memchr(bytes, 0, buffer.numDataBytes()));
    return std::string(reinterpret_cast<const char*>(bytes), end ? end - bytes : buffer.numDataBytes());
}

// "NAD83_UTM_zone_17N" gives "UTM zone 17N": the part after the first underscore, spaced.
std::string nameFromValueName(const char* valueName)
{
    if (!valueName)
        return {};
    std::string name(valueName);
    const size_t underscore = name.find('_');
    if (underscore != std::string::npos)
        name = name.substr(underscore + 1);
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

// A damaged key directory is told by what the keys read back, never on the host's standard error.
void dropGeoKeyMessage(GTIF*, int, const char*, ...) {}

constexpr ttag_t kTagGeoDoubles = 34736;
constexpr ttag_t kTagGeoText = 34737;

// What libgeotiff's definition of a directory's keys gives, and the three tags that it is made from: the same tags
// give the same definition, which costs a dozen lookups in the registry. The frames of a file mostly share them.
struct RememberedDefinition {
    std::vector<std::uint16_t> keys;
    std::vector<double> doubles;
    std::string text;
    bool found = false;
    int lengthUnits = 0;
    int angleUnits = 0;
    int pcs = 0;
    int gcs = 0;
};

constexpr std::size_t kRememberedDefinitions = 16;

// The definitions read last, the newest at the end; used under `geoTiffLock()`.
std::vector<RememberedDefinition>& rememberedDefinitions()
{
    static std::vector<RememberedDefinition> remembered;
    return remembered;
}

// The three tags of `tiff`'s current directory, all empty when it holds no keys.
RememberedDefinition keyTags(TIFF* tiff)
{
    RememberedDefinition tags;
    uint16_t count = 0;
    uint16_t* keys = nullptr;
    if (TIFFGetField(tiff, kTagGeoKeys, &count, &keys) == 1 && keys)
        tags.keys.assign(keys, keys + count);
    count = 0;
    double* doubles = nullptr;
    if (TIFFGetField(tiff, kTagGeoDoubles, &count, &doubles) == 1 && doubles)
        tags.doubles.assign(doubles, doubles + count);
    const char* text = nullptr;
    if (TIFFGetField(tiff, kTagGeoText, &text) == 1 && text)
        tags.text = text;
    return tags;
}

bool sameTags(const RememberedDefinition& a, const RememberedDefinition& b)
{
    // Compared bitwise, so that a NaN parameter matches itself.
    return a.keys == b.keys && a.text == b.text && a.doubles.size() == b.doubles.size() &&
           (a.doubles.empty() ||
            std::memcmp(a.doubles.data(), b.doubles.data(), a.doubles.size() * sizeof(double)) == 0);
}

} // namespace

GeoTiffUtils::GeoTiffUtils(TIFF* tiff, const Ovin::StringBuffer& csvDirectory, bool writing)
    : lock_(geoTiffLock()), tiff_(tiff), csvSet_(!bufferText(csvDirectory).empty()), writing_(writing)
{
    if (!tiff_)
        return;
    readTags();
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_IMAGELENGTH, &height);
    width_ = static_cast<int>(std::min<uint32_t>(width, INT32_MAX));
    height_ = static_cast<int>(std::min<uint32_t>(height, INT32_MAX));
    // The keys are read only from a file that holds them, so that other files never load libgeotiff.
    if (!writing_ && hasKeys_)
        openKeys();
    if (!writing_)
        readKeys();
}

GeoTiffUtils::~GeoTiffUtils()
{
    if (gtif_)
        geoTiffLibrary()->GTIFFree(gtif(gtif_));
}

bool GeoTiffUtils::openKeys()
{
    if (!gtif_)
        gtif_ = newGeoKeys(tiff_, dropGeoKeyMessage);
    return gtif_ != nullptr;
}

void GeoTiffUtils::readTags()
{
    uint16_t count = 0;
    double* values = nullptr;
    if (TIFFGetField(tiff_, kTagPixelScale, &count, &values) == 1 && values && count == 3) {
        std::copy(values, values + 3, scale_);
        hasScale_ = true;
    }
    count = 0;
    values = nullptr;
    if (TIFFGetField(tiff_, kTagTiePoints, &count, &values) == 1 && values && count > 0 && count % 6 == 0) {
        tiePoints_.assign(values, values + count);
        hasTiePoints_ = true;
    }
    count = 0;
    values = nullptr;
    if (TIFFGetField(tiff_, kTagTransformation, &count, &values) == 1 && values && count == 16) {
        std::copy(values, values + 16, transform_);
        hasTransform_ = true;
    }
    uint16_t keyCount = 0;
    uint16_t* keys = nullptr;
    hasKeys_ = TIFFGetField(tiff_, kTagGeoKeys, &keyCount, &keys) == 1;
}

bool GeoTiffUtils::keyShort(int key, unsigned short& value) const
{
    return gtif_ && geoTiffLibrary()->GTIFKeyGetSHORT(gtif(gtif_), static_cast<geokey_t>(key), &value, 0, 1) == 1;
}

void GeoTiffUtils::readKeys()
{
    if (!gtif_)
        return;
    const GeoTiffLibrary& library = *geoTiffLibrary();
    RememberedDefinition read = keyTags(tiff_);
    std::vector<RememberedDefinition>& remembered = rememberedDefinitions();
    const auto known =
        std::find_if(remembered.begin(), remembered.end(), [&](const auto& entry) { return sameTags(entry, read); });
    if (known != remembered.end()) {
        read = *known;
    } else if (GTIFDefn* definition = library.GTIFAllocDefn()) {
        read.found = library.GTIFGetDefn(gtif(gtif_), definition) != 0;
        read.lengthUnits = definition->UOMLength;
        read.angleUnits = definition->UOMAngle;
        read.pcs = definition->PCS;
        read.gcs = definition->GCS;
        library.GTIFFreeDefn(definition);
        if (remembered.size() == kRememberedDefinitions)
            remembered.erase(remembered.begin());
        remembered.push_back(read);
    }
    if (read.found) {
        definitionLengthUnits_ = read.lengthUnits;
        definitionAngleUnits_ = read.angleUnits;
        definitionPcs_ = read.pcs;
        definitionGcs_ = read.gcs;
    }
    if (!hasKeys_)
        return;
    geoKeys_ = readGeoKeys(tiff_, gtif(gtif_), geoKeysRevision_);
    unsigned short model = 0;
    if (!keyShort(GTModelTypeGeoKey, model))
        return;
    modelType_ = model;
    std::string name;
    const char* valueName = nullptr;
    char* csvName = nullptr;
    if (model == ModelTypeProjected) {
        horizontalCode_ = definitionPcs_;
        valueName = library.GTIFValueNameEx(gtif(gtif_), ProjectedCSTypeGeoKey, horizontalCode_);
        pcsInfo(horizontalCode_, &csvName, nullptr, nullptr, nullptr);
    } else if (model == ModelTypeGeographic || model == ModelTypeGeocentric) {
        horizontalCode_ = definitionGcs_;
        valueName = library.GTIFValueNameEx(gtif(gtif_), GeographicTypeGeoKey, horizontalCode_);
        gcsInfo(horizontalCode_, &csvName, nullptr, nullptr, nullptr);
        geocentric_ = model == ModelTypeGeocentric;
    } else {
        Units ignored;
        getHorizontalResolutionUnits(ignored);
        getVerticalResolutionUnits(ignored);
        horizontalCode_ = 0;
        return;
    }
    if (csvName) {
        name = csvName;
        library.GTIFFreeMemory(csvName);
    } else if (valueName && std::strncmp(valueName, "Unknown", 7) != 0) {
        name = nameFromValueName(valueName);
    }
    if (!name.empty())
        systemName_ = eightBitText(name);
    Units ignored;
    getHorizontalResolutionUnits(ignored);
    getVerticalResolutionUnits(ignored);
}

bool GeoTiffUtils::isGeoTiff() const
{
    return opened() && (hasKeys_ || hasScale_ || hasTiePoints_ || hasTransform_);
}

bool GeoTiffUtils::isValidGeoTiff() const
{
    return opened() && !geocentric_ && (hasTransform_ || (hasScale_ && tiePoints_.size() == 6));
}

void GeoTiffUtils::calculateUVVectors(Ovin::Vector2d& u, Ovin::Vector2d& v) const
{
    Ovin::Point2d origin;
    Ovin::Point2d right;
    Ovin::Point2d down;
    rasterToModel(Ovin::Point2d(0, 0), origin);
    rasterToModel(Ovin::Point2d(width_, 0), right);
    rasterToModel(Ovin::Point2d(0, height_), down);
    u = Ovin::Vector2d(right.x - origin.x, right.y - origin.y);
    v = Ovin::Vector2d(down.x - origin.x, down.y - origin.y);
}

bool GeoTiffUtils::needsXFlip()
{
    if (xFlip_ == 2)
        xFlip_ = hasScale_ && scale_[0] < 0 ? 1 : 0;
    return xFlip_ == 1;
}

bool GeoTiffUtils::needsYFlip()
{
    if (yFlip_ == 2) {
        if (hasScale_) {
            yFlip_ = scale_[1] < 0 ? 1 : 0;
        } else if (hasTransform_) {
            Ovin::Vector2d u;
            Ovin::Vector2d v;
            calculateUVVectors(u, v);
            yFlip_ = u.x * v.y - u.y * v.x > 0 ? 1 : 0;
        } else {
            yFlip_ = 0;
        }
    }
    return yFlip_ == 1;
}

bool GeoTiffUtils::transformPoint(double& x, double& y) const
{
    if (hasTransform_ && !hasScale_) {
        const double i = x;
        const double j = y;
        x = transform_[0] * i + transform_[1] * j + transform_[3];
        y = transform_[4] * i + transform_[5] * j + transform_[7];
        return true;
    }
    if (hasScale_ && hasTiePoints_) {
        const double* tie = tiePoints_.data();
        x = (x - tie[0]) * scale_[0] + tie[3];
        y = (y - tie[1]) * -scale_[1] + tie[4];
        return true;
    }
    return false;
}

bool GeoTiffUtils::rasterToModel(const Ovin::Point2d& raster, Ovin::Point2d& model) const
{
    double x = raster.x;
    double y = raster.y;
    if (!transformPoint(x, y))
        return false;
    model = Ovin::Point2d(x, y);
    return true;
}

bool GeoTiffUtils::storedAffine(Ovin::MapAffine& affine) const
{
    if (hasTransform_ && !hasScale_) {
        affine = {transform_[0], transform_[1], transform_[3], transform_[4], transform_[5], transform_[7]};
        return true;
    }
    if (hasScale_ && hasTiePoints_) {
        const double* tie = tiePoints_.data();
        affine = {scale_[0], 0, tie[3] - tie[0] * scale_[0], 0, -scale_[1], tie[4] + tie[1] * scale_[1]};
        return true;
    }
    return false;
}

bool GeoTiffUtils::cornerPoints(Ovin::Point2d& upperLeft, Ovin::Point2d& upperRight, Ovin::Point2d& lowerLeft,
                                Ovin::Point2d& lowerRight)
{
    if (!hasScale_ && !hasTransform_)
        return false;
    return rasterToModel(Ovin::Point2d(0, 0), upperLeft) && rasterToModel(Ovin::Point2d(width_, 0), upperRight) &&
           rasterToModel(Ovin::Point2d(0, height_), lowerLeft) &&
           rasterToModel(Ovin::Point2d(width_, height_), lowerRight);
}

unsigned short GeoTiffUtils::horizontalUnitCode()
{
    unsigned short key = 0;
    if (horizontalCode_ == 0)
        return static_cast<unsigned short>(definitionLengthUnits_);
    const CodeClass system = classify(horizontalCode_);
    if (system.kind == EpsgSystem::kGeographic) {
        if (keyShort(GeogAngularUnitsGeoKey, key))
            return key;
        if (csvSet_)
            return static_cast<unsigned short>(definitionAngleUnits_);
        return system.unit;
    }
    if (system.kind == EpsgSystem::kProjected) {
        if (keyShort(ProjLinearUnitsGeoKey, key))
            return key;
        if (csvSet_)
            return static_cast<unsigned short>(definitionLengthUnits_);
        return system.unit;
    }
    if (horizontalCode_ == KvUserDefined)
        return static_cast<unsigned short>(definitionLengthUnits_);
    return 0;
}

GeoTiffUtils::CodeClass GeoTiffUtils::classify(int code)
{
    // The registry knows every code; the built-in tables stand in where it cannot be had.
    if (const EpsgSystem known = epsgSystem(code); known.kind != EpsgSystem::kUnknown)
        return {known.kind, known.unit
                                ? known.unit
                                : static_cast<unsigned short>(known.kind == EpsgSystem::kGeographic ? 9102 : 9001)};
    if (isGeographicCode(code))
        return {EpsgSystem::kGeographic,
                lookupHorizontalUnits(code, kGeoTiffGeographicUnits, kGeoTiffGeographicUnitsRows, 9102)};
    if (isProjectedCode(code))
        return {EpsgSystem::kProjected,
                lookupHorizontalUnits(code, kGeoTiffProjectedUnits, kGeoTiffProjectedUnitsRows, 9001)};
    return {};
}

bool GeoTiffUtils::getHorizontalResolutionUnits(Units& units)
{
    if (!horizontalLooked_ && !writing_) {
        const unsigned short code = horizontalUnitCode();
        horizontalFound_ = code != 0 && code != KvUserDefined;
        horizontalUnits_ = horizontalFound_ ? correlationUnits(code) : Ovin::FormatCodecCorrelation::kUnitsNone;
        horizontalLooked_ = true;
    }
    units = horizontalUnits_;
    return horizontalFound_;
}

bool GeoTiffUtils::getVerticalResolutionUnits(Units& units)
{
    if (!verticalLooked_ && !writing_) {
        unsigned short code = 0;
        verticalFound_ = keyShort(VerticalUnitsGeoKey, code) && code != 0;
        verticalUnits_ = verticalFound_ ? correlationUnits(code) : Ovin::FormatCodecCorrelation::kUnitsNone;
        verticalLooked_ = true;
    }
    units = verticalUnits_;
    return verticalFound_;
}

bool GeoTiffUtils::getHorizontalEpsgCode(int& code) const
{
    code = horizontalCode_;
    return code != 0;
}

bool GeoTiffUtils::getVerticalEpsgCode(int& code)
{
    if (!verticalCodeLooked_ && !writing_) {
        unsigned short value = 0;
        verticalCodeFound_ = keyShort(VerticalCSTypeGeoKey, value);
        verticalCode_ = verticalCodeFound_ ? value : 0;
        verticalCodeLooked_ = true;
    }
    code = verticalCode_;
    return verticalCodeFound_;
}

bool GeoTiffUtils::getPixelType(PixelType& type)
{
    if (!pixelTypeKnown_ && !writing_) {
        unsigned short value = 0;
        pixelType_ = Ovin::FormatCodecGeoCorrelation::kPixelTypeUnset;
        if (keyShort(GTRasterTypeGeoKey, value) && (value == RasterPixelIsArea || value == RasterPixelIsPoint))
            pixelType_ = static_cast<PixelType>(value);
        pixelTypeKnown_ = true;
    }
    type = pixelType_;
    return type != Ovin::FormatCodecGeoCorrelation::kPixelTypeUnset;
}

bool GeoTiffUtils::getCitation(Ovin::StringBuffer& citation)
{
    if (!citationKnown_ && !writing_) {
        char text[1024] = {};
        if (gtif_ && geoTiffLibrary()->GTIFKeyGetASCII(gtif(gtif_), GTCitationGeoKey, text, sizeof text) > 0) {
            text[sizeof text - 1] = 0;
            citation_ = eightBitText(text);
        }
        citationKnown_ = true;
    }
    citation = citation_;
    return !bufferText(citation_).empty();
}

bool GeoTiffUtils::getCoordinateSystemName(Ovin::StringBuffer& name) const
{
    if (bufferText(systemName_).empty())
        return false;
    name = systemName_;
    return true;
}

bool GeoTiffUtils::controlPoints(std::vector<double>& ties) const
{
    if (!hasTiePoints_ || hasTransform_ || tiePoints_.empty())
        return false;
    for (const double value : tiePoints_)
        if (!std::isfinite(value))
            return false;
    ties = tiePoints_;
    return true;
}

bool GeoTiffUtils::hasUnusableTiePoints() const
{
    std::vector<double> ties;
    return hasTiePoints_ && !hasTransform_ && !tiePoints_.empty() && !controlPoints(ties);
}

void GeoTiffUtils::setControlPoints(const std::vector<double>& ties)
{
    tiePoints_ = ties;
    hasTiePoints_ = true;
    hasMapAffine_ = false;
}

void GeoTiffUtils::setMapAffine(const Ovin::MapAffine& affine, double z)
{
    mapAffine_ = affine;
    mapZ_ = z;
    hasMapAffine_ = true;
}

void GeoTiffUtils::setHorizontalResolutionUnits(Units units)
{
    horizontalUnits_ = units;
    horizontalFound_ = horizontalLooked_ = true;
}

void GeoTiffUtils::setVerticalResolutionUnits(Units units)
{
    verticalUnits_ = units;
    verticalFound_ = verticalLooked_ = true;
}

void GeoTiffUtils::setHorizontalEpsgCode(int code)
{
    horizontalCode_ = code;
    horizontalCodeSet_ = true;
}

void GeoTiffUtils::setVerticalEpsgCode(int code)
{
    verticalCode_ = code;
    verticalCodeFound_ = verticalCodeLooked_ = true;
}

void GeoTiffUtils::setPixelType(PixelType type)
{
    pixelType_ = type;
    pixelTypeKnown_ = true;
}

void GeoTiffUtils::setCitation(const Ovin::StringBuffer& citation)
{
    citation_ = eightBitText(bufferText(citation));
    citationKnown_ = true;
}

void GeoTiffUtils::setGeoKeys(const std::vector<Ovin::GeoKey>& keys, int revision)
{
    geoKeys_ = keys;
    geoKeysRevision_ = revision;
}

bool GeoTiffUtils::writeTags()
{
    if ((!hasMapAffine_ && !hasTiePoints_) || !openKeys())
        return false;
    const GeoTiffLibrary& library = *geoTiffLibrary();
    GTIF* keys = gtif(gtif_);
    const bool point = pixelTypeKnown_ && pixelType_ == Ovin::FormatCodecGeoCorrelation::kPixelIsPoint;
    // A raster of pixel-is-point names the first pixel's centre at (0, 0).
    const Ovin::MapAffine m = point ? mapAffine_.after(1, 0, 0.5, 0, 1, 0.5) : mapAffine_;
    bool ok = true;
    if (!hasMapAffine_) {
        ok = TIFFSetField(tiff_, kTagTiePoints, static_cast<uint32_t>(tiePoints_.size()), tiePoints_.data()) == 1;
    } else if (m.isNorthUp()) {
        double tie[6] = {0, 0, 0, m.c, m.f, mapZ_};
        double scale[3] = {m.a, -m.e, 0};
        ok = TIFFSetField(tiff_, kTagTiePoints, 6, tie) == 1 && TIFFSetField(tiff_, kTagPixelScale, 3, scale) == 1;
    } else {
        double matrix[16] = {m.a, m.b, 0, m.c, m.d, m.e, 0, m.f, 0, 0, 1, mapZ_, 0, 0, 0, 1};
        ok = TIFFSetField(tiff_, kTagTransformation, 16, matrix) == 1;
    }
    auto setShort = [&](int key, int value) {
        ok = library.GTIFKeySet(keys, static_cast<geokey_t>(key), TYPE_SHORT, 1, value) == 1 && ok;
    };
    if (pixelTypeKnown_)
        setShort(GTRasterTypeGeoKey, pixelType_ == Ovin::FormatCodecGeoCorrelation::kPixelIsPoint ? 2 : 1);
    if (!geoKeys_.empty()) {
        // The source's own definition, whole, in whatever units it has.
        ok = ::setGeoKeys(keys, geoKeys_, geoKeysRevision_) && ok;
        return library.GTIFWriteKeys(keys) == 1 && ok;
    }
    const int units = static_cast<int>(horizontalUnits_);
    const bool angular =
        horizontalFound_ && (units == kUnitsDegree || units == kUnitsArcSecond || units == kUnitsRadian);
    const CodeClass system = horizontalCodeSet_ ? classify(horizontalCode_) : CodeClass{};
    const bool geographic = horizontalCodeSet_ ? system.kind == EpsgSystem::kGeographic : angular;
    if (!horizontalCodeSet_ && angular) {
        // Without a code, angles still say that the model is geographic.
        setShort(GTModelTypeGeoKey, ModelTypeGeographic);
    } else if (system.kind == EpsgSystem::kGeographic) {
        setShort(GTModelTypeGeoKey, ModelTypeGeographic);
        setShort(GeographicTypeGeoKey, horizontalCode_);
    } else if (system.kind == EpsgSystem::kProjected) {
        setShort(GTModelTypeGeoKey, ModelTypeProjected);
        setShort(ProjectedCSTypeGeoKey, horizontalCode_);
    }
    if (verticalCodeFound_)
        setShort(VerticalCSTypeGeoKey, verticalCode_);
    const std::string citation = bufferText(citation_);
    if (citationKnown_ && !citation.empty())
        ok = library.GTIFKeySet(keys, GTCitationGeoKey, TYPE_ASCII, 0, citation.c_str()) == 1 && ok;
    // A unit the correlation cannot name is left to the system's code.
    const unsigned short unit = horizontalFound_ ? epsgUnits(horizontalUnits_) : 0;
    if (unit != 0 && !(unit == KvUserDefined && system.kind != EpsgSystem::kUnknown))
        setShort(geographic ? GeogAngularUnitsGeoKey : ProjLinearUnitsGeoKey, unit);
    if (verticalFound_)
        setShort(VerticalUnitsGeoKey, epsgUnits(verticalUnits_));
    return library.GTIFWriteKeys(keys) == 1 && ok;
}

unsigned short GeoTiffUtils::epsgUnits(Units units)
{
    switch (static_cast<int>(units)) {
    case kUnitsMetre: return 9001;
    case kUnitsFoot: return 9002;
    case kUnitsSurveyFoot: return 9003;
    case kUnitsRadian: return 9101;
    case kUnitsArcSecond: return 9104;
    case kUnitsDegree: return 9102;
    case 0: return KvUserDefined;
    default: return 0;
    }
}

GeoTiffUtils::Units GeoTiffUtils::correlationUnits(unsigned short code)
{
    switch (code) {
    case 9001: return static_cast<Units>(kUnitsMetre);
    case 9002:
    case 9004:
    case 9005:
    case 9006: return static_cast<Units>(kUnitsFoot);
    case 9003: return static_cast<Units>(kUnitsSurveyFoot);
    case 9101: return static_cast<Units>(kUnitsRadian);
    case 9104: return static_cast<Units>(kUnitsArcSecond);
    case 9102: return static_cast<Units>(kUnitsDegree);
    default: return Ovin::FormatCodecCorrelation::kUnitsNone;
    }
}

unsigned short GeoTiffUtils::lookupHorizontalUnits(int code, const GeoTiffUnitsRow* table, int rows,
                                                   unsigned short fallback)
{
    const GeoTiffUnitsRow* end = table + rows;
    const GeoTiffUnitsRow* row =
        std::lower_bound(table, end, code, [](const GeoTiffUnitsRow& r, int c) { return r.code < c; });
    return row != end && row->code == code ? row->unit : fallback;
}

GeoTiffCorrelation::GeoTiffCorrelation(TIFF* tiff, const Ovin::StringBuffer& csvDirectory, bool writing)
    : csvDirectory_(csvDirectory)
{
    resolutionUnits_ = static_cast<Units>(kUnitsMetre);
    verticalUnits_ = static_cast<Units>(kUnitsMetre);
    valid_ = writing;
    setTexts(kCorrelationName, kCorrelationDescription);
    if (writing)
        return;
    if (double noData = 0; readTiffNoData(tiff, noData))
        setNoData(noData);
    GeoTiffUtils utils(tiff, csvDirectory_, false);
    if (!utils.isGeoTiff())
        return;
    imageSize_ = utils.imageSize();
    PixelType type;
    if (utils.getPixelType(type))
        pixelType_ = type;
    if (!utils.isValidGeoTiff()) {
        // Tie points with no scale or matrix to make a map of are control points, kept with their system.
        std::vector<double> ties;
        if (!utils.controlPoints(ties)) {
            if (utils.hasUnusableTiePoints())
                setUnusable("a tie point is not a finite number");
            return;
        }
        const double shift = pixelType_ == kPixelIsPoint ? 0.5 : 0;
        for (std::size_t i = 0; i + 6 <= ties.size(); i += 6)
            controlPoints_.push_back({ties[i] + shift, ties[i + 1] + shift, {ties[i + 3], ties[i + 4], ties[i + 5]}});
        readSystem(utils);
        setUnusable("it is placed by control points alone, which give no map of its pixels");
        return;
    }
    Ovin::MapAffine stored;
    utils.storedAffine(stored);
    if (const char* cause = stored.unusable()) {
        setUnusable(cause);
        return;
    }
    utils.cornerPoints(upperLeft_, upperRight_, lowerLeft_, lowerRight_);
    // Pixel corners, whatever the raster names; then the picture as the frame turns it upright.
    if (pixelType_ == kPixelIsPoint)
        stored = stored.after(1, 0, -0.5, 0, 1, -0.5);
    const bool mirrored = utils.needsXFlip() && !utils.needsYFlip();
    const bool flipped = utils.needsYFlip() && !utils.needsXFlip();
    const double width = imageSize_.width;
    const double height = imageSize_.height;
    setMapAffine(stored.after(mirrored ? -1 : 1, 0, mirrored ? width : 0, 0, flipped ? -1 : 1, flipped ? height : 0),
                 imageSize_.height);
    readSystem(utils);
    valid_ = true;
}

void GeoTiffCorrelation::readSystem(GeoTiffUtils& utils)
{
    Units units;
    resolutionUnits_ = utils.getHorizontalResolutionUnits(units) ? units : kUnitsNone;
    verticalUnits_ = utils.getVerticalResolutionUnits(units) ? units : kUnitsNone;
    utils.getHorizontalEpsgCode(horizontalEPSGCode_);
    utils.getVerticalEpsgCode(verticalEPSGCode_);
    Ovin::StringBuffer citation;
    if (utils.getCitation(citation))
        geoDescription_ = citation;
    utils.getGeoKeys(geoKeys_, geoKeysRevision_);
    if (!utils.getCoordinateSystemName(systemDescription_))
        OvinResourceFinder::formatLoadString(kUnnamedSystem, systemDescription_);
}

void GeoTiffCorrelation::getCoordinateSystemDescription(Ovin::StringBuffer& description) const
{
    description = systemDescription_;
}

bool GeoTiffCorrelation::write(TIFF* tiff) const
{
    GeoTiffUtils utils(tiff, csvDirectory_, true);
    // A map that places no picture is written as none, and the image without it.
    const bool byPoints = hasControlPoints() && !hasMapAffine();
    if (!byPoints && mapAffine(utils.imageSize().height).unusable())
        return true;
    utils.setPixelType(pixelType_);
    if (horizontalEPSGCode_ != 0)
        utils.setHorizontalEpsgCode(horizontalEPSGCode_);
    if (verticalEPSGCode_ != 0)
        utils.setVerticalEpsgCode(verticalEPSGCode_);
    if (verticalUnits_ != kUnitsNone)
        utils.setVerticalResolutionUnits(verticalUnits_);
    if (hasGeoDescription())
        utils.setCitation(geoDescription_);
    utils.setHorizontalResolutionUnits(resolutionUnits_);
    if (byPoints) {
        const double shift = pixelType_ == kPixelIsPoint ? 0.5 : 0;
        std::vector<double> ties;
        for (const ControlPoint& point : controlPoints_)
            ties.insert(ties.end(),
                        {point.column - shift, point.row - shift, 0, point.map.x, point.map.y, point.map.z});
        utils.setControlPoints(ties);
    } else {
        utils.setMapAffine(mapAffine(utils.imageSize().height), insertionPoint_.z);
    }
    if (keysHold())
        utils.setGeoKeys(geoKeys_, geoKeysRevision_);
    return utils.writeTags();
}

bool GeoTiffCorrelation::keysHold() const
{
    return Ovin::geoKeysHold(*this);
}

void releaseGeoTiffTables()
{
    // Nothing is held by a library that was never loaded.
    if (!geoTiffLibraryLoaded())
        return;
    std::scoped_lock lock(geoTiffLock());
    if (const GeoTiffLibrary* library = geoTiffLibrary())
        library->GTIFDeaccessCSV();
    closeGeoTiffRegistry();
    rememberedDefinitions().clear();
}

GeoTiffCorrelation* createGeoTiffProperty(TIFF* tiff, const Ovin::ImageFormatCodec& codec, bool writing)
{
    Ovin::StringBuffer csv;
    if (const auto* tiffCodec = dynamic_cast<const TiffFormatCodec*>(&codec))
        tiffCodec->getPathToCsvFiles(csv);
    return new GeoTiffCorrelation(tiff, csv, writing);
}

bool tiffGeoOrientation(TiffReadFileFrame& frame, Ovin::Orientation& orientation)
{
    Ovin::StringBuffer csv;
    frame.codec().getPathToCsvFiles(csv);
    GeoTiffUtils utils(frame.tiff(), csv, false);
    Ovin::MapAffine stored;
    if (!utils.isValidGeoTiff() || !utils.storedAffine(stored) || stored.unusable())
        return false;
    const bool x = utils.needsXFlip();
    const bool y = utils.needsYFlip();
    orientation = x == y ? Ovin::kOrientationNormal : x ? Ovin::kOrientationMirrored : Ovin::kOrientationFlipped;
    return true;
}

void appendTiffGeoProperties(TiffReadFileFrame& frame, Ovin::FormatCodecPropertySetIterator& properties)
{
    std::unique_ptr<GeoTiffCorrelation> correlation(createGeoTiffProperty(frame.tiff(), frame.codec(), false));
    if (correlation && correlation->isValid())
        properties.appendProperty(correlation.get());
}

void appendUnusableTiffGeoProperty(TiffReadFileFrame& frame, Ovin::FormatCodecPropertySetIterator& properties)
{
    std::unique_ptr<GeoTiffCorrelation> correlation(createGeoTiffProperty(frame.tiff(), frame.codec(), false));
    if (correlation && !correlation->isValid() && correlation->hasUnusableCause())
        properties.appendProperty(correlation.get());
}
