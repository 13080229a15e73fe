/*
 * Carries georeferences from one codec's correlation object to another's and prepares them for
 * writing. copyGeoreference goes through the getters and setters of the common interface and adds
 * the geographic part only where both objects have one. angleUnitsToDegrees asks geoKeysHold
 * first, because coordinate keys that still apply also settle the unit of the numbers beside them.
 */
#include "codec/CorrelationCopy.h"

#include "base/GeoKeyCode.h"

#include <ovin/codec/FormatCodecCorrelation.h>

#include <numbers>

namespace Ovin {

namespace {

using enum Ovin::FormatCodecCorrelation::Units;

constexpr unsigned short kGeographicTypeKey = 2048;
constexpr unsigned short kProjectedTypeKey = 3072;
constexpr int kUserDefined = 32767;

} // namespace

void copyGeoreference(const FormatCodecCorrelation& from, FormatCodecCorrelation& to)
{
    Point3d insertion;
    Vector2d scale, resolution;
    double rotation = 0;
    FormatCodecCorrelation::Units units{};
    from.getInsertionPoint(insertion);
    from.getScale(scale);
    from.getRotation(rotation);
    from.getResolution(resolution);
    from.getResolutionUnits(units);
    to.setInsertionPoint(insertion);
    to.setScale(scale);
    to.setRotation(rotation);
    to.setResolution(resolution);
    to.setResolutionUnits(units);
    // Set after the insertion point, scale, rotation and resolution, so that none of those setters
    // can disturb the copied affine.
    if (from.hasMapAffine())
        to.keepMapAffine(from.mapAffine(0), 0);
    const auto* geoFrom = dynamic_cast<const FormatCodecGeoCorrelation*>(&from);
    auto* geoTo = dynamic_cast<FormatCodecGeoCorrelation*>(&to);
    // With a plain correlation on either side, the common part above is the whole copy.
    if (!geoFrom || !geoTo)
        return;
    FormatCodecGeoCorrelation::PixelType type{};
    geoFrom->getPixelType(type);
    geoTo->setPixelType(type);
    int code = 0;
    geoFrom->getHorizontalEPSGCode(code);
    geoTo->setHorizontalEPSGCode(code);
    geoFrom->getVerticalEPSGCode(code);
    geoTo->setVerticalEPSGCode(code);
    geoFrom->getVerticalUnits(units);
    geoTo->setVerticalUnits(units);
    if (geoFrom->hasVerticalResolution()) {
        // The getter is not const in the interface that hosts rely on.
        double vertical = 1;
        const_cast<FormatCodecGeoCorrelation*>(geoFrom)->getVerticalResolution(vertical);
        geoTo->SetVerticalResolution(vertical);
    }
    StringBuffer description;
    geoFrom->getGeoDescription(description);
    geoTo->setGeoDescription(description);
    std::vector<GeoKey> keys;
    geoFrom->getGeoKeys(keys);
    geoTo->setGeoKeys(keys);
    geoTo->setGeoKeysRevision(geoFrom->getGeoKeysRevision());
    std::vector<FormatCodecGeoCorrelation::ControlPoint> points;
    geoFrom->getControlPoints(points);
    geoTo->setControlPoints(points);
    // The target may hold a no-data value from earlier use, so the absence of one is copied as
    // well.
    if (geoFrom->hasNoData()) {
        double noData = 0;
        geoFrom->getNoData(noData);
        geoTo->setNoData(noData);
    } else {
        geoTo->clearNoData();
    }
}

bool geoKeysHold(const FormatCodecCorrelation& correlation)
{
    const auto* geo = dynamic_cast<const FormatCodecGeoCorrelation*>(&correlation);
    if (!geo || !geo->hasGeoKeys())
        return false;
    std::vector<GeoKey> keys;
    geo->getGeoKeys(keys);
    int code = 0;
    geo->getHorizontalEPSGCode(code);
    // The projected code goes first, since a projected system may also name the geographic system
    // it rests on.
    const int projected = geoKeyCode(keys, kProjectedTypeKey);
    const int named = projected ? projected : geoKeyCode(keys, kGeographicTypeKey);
    // Keys with no code or a user-defined one cannot contradict the horizontal code, and a code of
    // 0 contradicts nothing. Keys that name 32633 hold with a code of 32633 or 0, but not with
    // 4326.
    return named == 0 || named == kUserDefined || code == 0 || code == named;
}

void angleUnitsToDegrees(FormatCodecCorrelation& correlation)
{
    // Keys say the angular unit that the georeference is in.
    if (geoKeysHold(correlation))
        return;
    FormatCodecCorrelation::Units units{};
    correlation.getResolutionUnits(units);
    double factor = 0;
    // With this factor 7200 arc-seconds become 2 degrees.
    if (int(units) == kUnitsArcSecond)
        factor = 1.0 / 3600;
    else if (int(units) == kUnitsRadian)
        factor = 180 / std::numbers::pi;
    else
        return;
    const bool whole = correlation.hasMapAffine();
    // Read before the setters below and put back after them, so the result does not depend on what
    // they do to it.
    MapAffine affine = correlation.mapAffine(0);
    for (double* term : {&affine.a, &affine.b, &affine.c, &affine.d, &affine.e, &affine.f})
        *term *= factor;
    Point3d insertion;
    Vector2d resolution;
    correlation.getInsertionPoint(insertion);
    correlation.getResolution(resolution);
    // The height is not an angle and keeps its value.
    correlation.setInsertionPoint(Point3d(insertion.x * factor, insertion.y * factor, insertion.z));
    correlation.setResolution(Vector2d(resolution.x * factor, resolution.y * factor));
    correlation.setResolutionUnits(FormatCodecCorrelation::Units(kUnitsDegree));
    if (whole)
        correlation.keepMapAffine(affine, 0);
}

} // namespace Ovin
