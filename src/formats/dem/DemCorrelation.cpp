/*
 * Turns the header of a parsed DEM data set into a georeference. The factory starts from an object
 * with the constructor's defaults, translates the header's unit, datum and zone codes through
 * small lookup functions, then fills in corner, cell size, raster size and EPSG codes. It composes
 * a coordinate-system text and also keeps the raw system, zone and datum codes. Those raw codes
 * can be fetched only after the factory has marked them as known; copies carry both the codes and
 * the mark.
 */
#include "formats/dem/DemCorrelation.h"

#include "formats/common/InternalFormatsResourceFinder.h"
#include "formats/dem/DEMDataSet.h"
#include "formats/dem/DemSystems.h"

#include <ovin/base/Extents.h>
#include <ovin/georef/CorrelationCSInfo.h>

#include <new>

namespace {

constexpr unsigned kCorrelationName = 19246;
constexpr unsigned kCorrelationDescription = 19247;

using CS = CorrelationCSInfo;

CS::ReferenceDatum datumOf(const DEMHeaderFields& f)
{
    // The flag decides before the code is looked at, so a leftover number in the field of a header
    // without a datum has no effect.
    if (!f.hasHorizontalDatum)
        return CS::kUnknownDatum;
    switch (f.horizontalDatum) {
    case 1: return CS::kNAD27;
    case 2: return CS::kWGS72;
    case 3: return CS::kWGS84;
    case 4: return CS::kNAD83;
    case 5: return CS::kOldHawaii;
    case 6: return CS::kPuertoRico;
    default: return CS::kUnknownDatum;
    }
}

Ovin::FormatCodecCorrelation::Units groundUnitsOf(int code)
{
    switch (code) {
    case DEMHeader::Radians: return DemCorrelation::kRadian;
    case DEMHeader::Feet: return DemCorrelation::kUSSurveyFoot;
    case DEMHeader::Meters: return DemCorrelation::kMetre;
    case DEMHeader::ArcSeconds: return DemCorrelation::kArcSecond;
    // A code outside the four gives no units rather than the constructor's metres, so an unknown
    // unit is not passed off as a known one.
    default: return Ovin::FormatCodecCorrelation::kUnitsNone;
    }
}

// Heights accept only feet and metres; an angular code, valid for the ground, gives no units here.
Ovin::FormatCodecCorrelation::Units elevationUnitsOf(int code)
{
    switch (code) {
    case DEMHeader::Feet: return DemCorrelation::kUSSurveyFoot;
    case DEMHeader::Meters: return DemCorrelation::kMetre;
    default: return Ovin::FormatCodecCorrelation::kUnitsNone;
    }
}

} // namespace

DemCorrelation::DemCorrelation() : DemProperty(kCorrelation), csDescription_(Ovin::AsciiStringBuffer())
{
    usage_ = kUsageReadWrite;
    required_ = true;
    InternalFormatsResourceFinder::formatLoadString(kCorrelationName, name_);
    InternalFormatsResourceFinder::formatLoadString(kCorrelationDescription, description_);
    resolutionUnits_ = kMetre;
    verticalUnits_ = kMetre;
    pixelType_ = kPixelIsArea;
}

Ovin::FormatCodecPropertyInterface* DemCorrelation::clone() const
{
    return new (std::nothrow) DemCorrelation(*this);
}

void DemCorrelation::getCoordinateSystemDescription(Ovin::StringBuffer& description) const
{
    description = csDescription_;
}

DemCorrelation* DemCorrelation::createCorrelation(const DEMDataSet* dataSet)
{
    auto* correlation = new (std::nothrow) DemCorrelation;
    // With no data set or header the caller still gets an object: metres, no description text, and
    // referenceSystem answering false. A null result means the allocation failed.
    if (!correlation || !dataSet || !dataSet->header())
        return correlation;
    const DEMHeaderFields& f = dataSet->header()->fields();

    correlation->setResolutionUnits(groundUnitsOf(f.groundUnits));
    correlation->setVerticalUnits(elevationUnitsOf(f.elevUnits));

    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    dataSet->rasterBounds(minX, minY, maxX, maxY);
    const double none = DEMProfile::voidValueDouble();
    // A corner coordinate equal to the void value means there are no bounds to use, so the origin
    // stands in; one void coordinate is enough to drop both.
    if (minX == none || minY == none)
        correlation->setInsertionPoint(Ovin::Point3d(0.0, 0.0, 0.0));
    else
        correlation->setInsertionPoint(Ovin::Point3d(minX, minY, 0.0));

    correlation->setResolution(Ovin::Vector2d(f.xResolution, f.yResolution));
    correlation->SetVerticalResolution(double(f.zResolution));
    correlation->setRotation(f.angle);

    // The codes are stored untranslated, except that an absent datum becomes 0 whatever its field
    // holds.
    correlation->system_ = ReferenceSystem{f.refSystem, f.zone, f.hasHorizontalDatum ? f.horizontalDatum : 0};
    correlation->systemKnown_ = true;
    const CS::ReferenceDatum datum = datumOf(f);
    Ovin::StringBuffer& text = correlation->csDescription_;
    switch (f.refSystem) {
    case DEMHeader::Geographic: CS::getDescGeo(text, datum); break;
    case DEMHeader::UTM:
        // A southern zone is a negative number.
        if (f.zone < 0)
            CS::getDescUTM_NS(text, datum, -f.zone, CS::kSouth);
        else
            CS::getDescZoneNum(text, datum, CS::kUTM, f.zone);
        break;
    case DEMHeader::StatePlane: {
        CS::StatePlaneZone zone = CS::kNoZone;
        // A zone number the table does not know is still described, by its plain number.
        if (CS::getStatePlaneEnumFromUSGSNum(f.zone, zone))
            CS::getDescStatePlane(text, datum, zone);
        else
            CS::getDescZoneNum(text, datum, CS::kStatePlane, f.zone);
        break;
    }
    default: CS::getDescUnknown(text, datum); break;
    }

    correlation->setHorizontalEPSGCode(demHorizontalCode(f));
    if (f.hasVerticalDatum) {
        // The range test keeps the cast within codes 1 to 3; a 4 becomes kNoVerticalDatum. The
        // vertical EPSG code is set only when the lookup succeeds.
        const CS::VerticalDatum vertical =
            f.verticalDatum >= 1 && f.verticalDatum <= 3 ? CS::VerticalDatum(f.verticalDatum) : CS::kNoVerticalDatum;
        int code = 0;
        if (CS::getVerticalEPSG(vertical, code))
            correlation->setVerticalEPSGCode(code);
    }
    correlation->setPixelType(kPixelIsArea);
    // The frame's samples hold the voids as this value.
    correlation->setNoData(DEMProfile::voidElevValue());

    int span = 0, profiles = 0;
    dataSet->rasterSize(span, profiles);
    // Profiles run along y, so their number is the width: 3 profiles with a span of 5 give an
    // image 3 wide and 5 high.
    correlation->setImageSize(Ovin::Size(profiles, span));
    correlation->setGeoDescription(Ovin::AsciiStringBuffer(f.name.c_str()));
    return correlation;
}

bool DemCorrelation::referenceSystem(ReferenceSystem& system) const
{
    if (!systemKnown_)
        return false;
    system = system_;
    return true;
}
