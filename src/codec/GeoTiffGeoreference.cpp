/*
 * Translates between GeoTIFF tags and the library's georeference in both directions. Reading
 * decodes the keys, derives placement and coordinate system, copies codes, units and citation into
 * the georeference, and hands back a corner-based map for the caller to set. Writing lays down the
 * placement first, from control points or the map, then the georeference's own keys or keys
 * composed from its codes. Both directions apply the half-pixel shift of pixel-is-point rasters,
 * with opposite signs, so a change to one needs its counterpart in the other.
 */
#include "codec/GeoTiffGeoreference.h"

#include "base/GeoKeyCode.h"
#include "codec/CorrelationCopy.h"

#include <cstring>

namespace Ovin {
namespace {

constexpr int kGeocentric = 3;
constexpr int kPixelIsPointType = 2;
constexpr unsigned short kUserDefinedUnit = 32767;

using enum FormatCodecCorrelation::Units;

StringBuffer eightBitText(const std::string& text)
{
    StringBuffer buffer;
    // The extra byte counts the terminator that c_str() supplies, so the buffer's text ends in a
    // zero.
    buffer.set(static_cast<int>(text.size()) + 1, reinterpret_cast<const unsigned char*>(text.c_str()),
               StringBuffer::kEightBit);
    return buffer;
}

// The text of a buffer up to its first zero byte, never past its end.
std::string bufferText(const StringBuffer& buffer)
{
    const unsigned char* bytes = buffer.data();
    if (!bytes || buffer.numDataBytes() <= 0)
        return {};
    std::string text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(buffer.numDataBytes()));
    text.resize(strnlen(text.c_str(), text.size()));
    return text;
}

} // namespace

GeoTiffGeoreferenceRead readGeoTiffGeoreference(const GeoTiffTags& tags, FormatCodecGeoCorrelation& geo)
{
    GeoTiffGeoreferenceRead read;
    if (!tags.hasAny())
        return read;
    std::vector<std::string> warnings;
    int revision = 0;
    const std::vector<GeoKey> keys = decodeGeoKeys(tags, revision, warnings);
    for (const std::string& warning : warnings)
        geo.addWarning(warning.c_str());
    read.placement = readGeoTiffPlacement(tags);
    read.system = describeGeoTiffSystem(keys, revision);
    const GeoTiffSystem& system = read.system;
    if (system.rasterType != 0)
        geo.setPixelType(static_cast<FormatCodecGeoCorrelation::PixelType>(system.rasterType));
    FormatCodecGeoCorrelation::PixelType type{};
    // The type is read back from geo, not taken from the keys: when rasterType is 0, whatever type
    // geo already had decides the half-pixel shift below.
    geo.getPixelType(type);
    const bool point = type == FormatCodecGeoCorrelation::kPixelIsPoint;
    geo.setGeoKeys(keys);
    geo.setGeoKeysRevision(revision);
    geo.setResolutionUnits(unitsOfEpsgCode(system.horizontalUnit));
    geo.setVerticalUnits(unitsOfEpsgCode(system.verticalUnit));
    geo.setHorizontalEPSGCode(system.horizontalCode);
    geo.setVerticalEPSGCode(system.verticalCode);
    if (!system.citation.empty())
        geo.setGeoDescription(eightBitText(system.citation));
    // Codes, units and keys are already stored by now, so a geocentric source keeps its
    // definition; only cornerMap and the control points are left unset.
    if (system.model == kGeocentric) {
        geo.setUnusable("its coordinate system is geocentric, which puts no picture on a map");
        return read;
    }
    switch (read.placement.kind) {
    case GeoTiffPlacement::kMap:
        // A raster of pixel-is-point names the first pixel's centre at (0, 0): its outer corner lies half a pixel out.
        read.cornerMap = point ? read.placement.map.after(1, 0, -0.5, 0, 1, -0.5) : read.placement.map;
        break;
    case GeoTiffPlacement::kControlPoints: {
        const double shift = point ? 0.5 : 0;
        std::vector<FormatCodecGeoCorrelation::ControlPoint> points;
        const std::vector<double>& ties = read.placement.ties;
        // Each tie is six numbers: column, row, a third raster coordinate that is skipped, then x,
        // y, z. A trailing incomplete group is ignored, so 14 values give two points. With
        // pixel-is-point, a tie at (0, 0) is stored as (0.5, 0.5).
        for (std::size_t i = 0; i + 6 <= ties.size(); i += 6)
            points.push_back({ties[i] + shift, ties[i + 1] + shift, {ties[i + 3], ties[i + 4], ties[i + 5]}});
        geo.setControlPoints(points);
        geo.setUnusable("it is placed by control points alone, which give no map of its pixels");
        break;
    }
    case GeoTiffPlacement::kUnusable: geo.setUnusable(read.placement.cause); break;
    case GeoTiffPlacement::kNone: break;
    }
    return read;
}

GeoTiffTags geoTiffTagsOf(const FormatCodecGeoCorrelation& geo, int rows, const std::string& geographicCitation)
{
    GeoTiffTags tags;
    FormatCodecGeoCorrelation::PixelType type{};
    geo.getPixelType(type);
    const bool point = type == FormatCodecGeoCorrelation::kPixelIsPoint;
    // A map takes precedence: control points are written only when geo has no map of its own.
    const bool byPoints = geo.hasControlPoints() && !geo.hasMapAffine();
    if (byPoints) {
        const double shift = point ? 0.5 : 0;
        std::vector<FormatCodecGeoCorrelation::ControlPoint> points;
        geo.getControlPoints(points);
        std::vector<double> ties;
        for (const auto& p : points)
            ties.insert(ties.end(), {p.column - shift, p.row - shift, 0, p.map.x, p.map.y, p.map.z});
        writeGeoTiffControlPoints(ties, tags);
    } else {
        const MapAffine map = geo.mapAffine(rows);
        // Returning here leaves out the keys as well, so the tags never describe a coordinate
        // system without a placement.
        if (map.unusable())
            return tags;
        Point3d insertion;
        geo.getInsertionPoint(insertion);
        // A raster of pixel-is-point names the first pixel's centre at (0, 0).
        writeGeoTiffMap(point ? map.after(1, 0, 0.5, 0, 1, 0.5) : map, insertion.z, tags);
    }
    const int rasterType = point ? kPixelIsPointType : 1;
    std::vector<GeoKey> keys;
    if (geoKeysHold(geo)) {
        // The source's own definition, whole, in whatever units it has; the raster type goes with the map written.
        geo.getGeoKeys(keys);
        // The source's raster type may differ from geo's present pixel type, which decided the
        // shift above; keys and placement have to agree, or a reader would be half a pixel off.
        setRasterTypeKey(keys, rasterType);
    } else {
        GeoTiffSystemRequest request;
        request.rasterType = rasterType;
        geo.getHorizontalEPSGCode(request.horizontalCode);
        geo.getVerticalEPSGCode(request.verticalCode);
        FormatCodecCorrelation::Units units{};
        geo.getResolutionUnits(units);
        request.horizontalUnit = epsgCodeOfUnits(units);
        // Asked only when geo has a vertical unit, because kUnitsNone would become 32767,
        // user-defined, instead of leaving the request's field as it was.
        if (geo.hasVerticalUnits()) {
            geo.getVerticalUnits(units);
            request.verticalUnit = epsgCodeOfUnits(units);
        }
        if (geo.hasGeoDescription()) {
            StringBuffer description;
            geo.getGeoDescription(description);
            request.citation = bufferText(description);
        }
        request.geographicCitation = geographicCitation;
        keys = composeGeoKeys(request);
    }
    encodeGeoKeys(keys, geo.getGeoKeysRevision(), tags);
    return tags;
}

// Several codes fall together here, so a trip through the units loses detail: 9005 reads as
// kUnitsFoot, which epsgCodeOfUnits turns into 9002, and 9122 comes back as 9102. Keys copied
// whole from the source escape this.
FormatCodecCorrelation::Units unitsOfEpsgCode(unsigned short code)
{
    switch (code) {
    case 9001: return kUnitsMetre;
    case 9002:
    case 9004:
    case 9005:
    case 9006: return kUnitsFoot;
    case 9003: return kUnitsSurveyFoot;
    case 9101: return kUnitsRadian;
    case 9104: return kUnitsArcSecond;
    // The degree, and the registry's degrees of other written forms, which every reader takes as degrees.
    case 9102:
    case 9108:
    case 9110:
    case 9122: return kUnitsDegree;
    default: return kUnitsNone;
    }
}

unsigned short epsgCodeOfUnits(FormatCodecCorrelation::Units units)
{
    // Switching on the integer lets a value outside the listed units reach the default and give 0,
    // distinct from the 32767 of kUnitsNone.
    switch (static_cast<int>(units)) {
    case kUnitsMetre: return 9001;
    case kUnitsFoot: return 9002;
    case kUnitsSurveyFoot: return 9003;
    case kUnitsRadian: return 9101;
    case kUnitsArcSecond: return 9104;
    case kUnitsDegree: return 9102;
    case kUnitsNone: return kUserDefinedUnit;
    default: return 0;
    }
}

} // namespace Ovin
