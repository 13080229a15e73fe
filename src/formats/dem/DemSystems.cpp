/*
 * Translates between the coordinate system that a DEM header names by system, zone, datum and
 * units, and a single EPSG code. Both directions share one datum table and one table of NAD83
 * State Plane zones in feet, which is consulted before the general CorrelationCSInfo lookups
 * because there the units decide which code applies. A failed translation is reported as 0 in one
 * direction and as false in the other.
 */
#include "formats/dem/DemSystems.h"

#include "formats/dem/DEMHeader.h"

#include <ovin/georef/CorrelationCSInfo.h>

#include <cstdlib>

namespace {

using CS = CorrelationCSInfo;
using Units = Ovin::FormatCodecCorrelation::Units;

struct FeetRow {
    int code;
    int zone;
};

/// The NAD83 State Plane systems in US survey feet: record A in feet names these, not the zones in metres.
constexpr FeetRow kNad83Feet[] = {
#include "formats/dem/DemStatePlaneFeetRows.inc"
};

// Has to match the position of CS::kNAD83 in kTableDatum, which is indexed by the header's datum
// code.
constexpr int kNAD83 = 4;

/// Record A's datum codes in the order of the datums of the coordinate-system tables, and back.
constexpr CS::ReferenceDatum kTableDatum[] = {CS::kUnknownDatum, CS::kNAD27,     CS::kWGS72,     CS::kWGS84,
                                              CS::kNAD83,        CS::kOldHawaii, CS::kPuertoRico};

// Searches from code 1, so an unknown datum, like one outside the table, gives 0.
int demDatumOf(CS::ReferenceDatum datum)
{
    for (int code = 1; code <= 6; ++code)
        if (kTableDatum[code] == datum)
            return code;
    return 0;
}

bool isAngle(Units units)
{
    return units == Ovin::FormatCodecCorrelation::kUnitsDegree ||
           units == Ovin::FormatCodecCorrelation::kUnitsArcSecond ||
           units == Ovin::FormatCodecCorrelation::kUnitsRadian;
}

} // namespace

int demHorizontalCode(const DEMHeaderFields& f)
{
    // The range check also guards the index into kTableDatum below.
    if (!f.hasHorizontalDatum || f.horizontalDatum < 1 || f.horizontalDatum > 6)
        return 0;
    const CS::ReferenceDatum datum = kTableDatum[f.horizontalDatum];
    int code = 0;
    switch (f.refSystem) {
    case DEMHeader::Geographic: return CS::getGeographicEPSG(datum, code) ? code : 0;
    case DEMHeader::UTM:
        // The sign of the zone carries the hemisphere: -33 looks up zone 33 south. Zone 0 names
        // nothing and gives 0.
        return f.zone != 0 && CS::getUTM_EPSG(datum, std::abs(f.zone), f.zone < 0 ? CS::kSouth : CS::kNorth, code)
                   ? code
                   : 0;
    case DEMHeader::StatePlane:
        // A zone missing from the feet table gives 0 rather than falling through to the code for
        // the same zone in metres, which would misplace the grid.
        if (f.horizontalDatum == kNAD83 && f.groundUnits == DEMHeader::Feet) {
            for (const FeetRow& row : kNad83Feet)
                if (row.zone == f.zone)
                    return row.code;
            return 0;
        }
        return CS::getHorizontalEPSG(datum, CS::kStatePlane, f.zone, CS::kEitherHemisphere, code) ? code : 0;
    default: return 0;
    }
}

bool demSystemOf(int code, Units units, DemSystem& system)
{
    // Reset first, so a false return leaves the default system rather than the caller's earlier
    // values.
    system = DemSystem{};
    if (code <= 0)
        return false;
    for (const FeetRow& row : kNad83Feet) {
        if (row.code == code) {
            // A code from the feet table is accepted only with survey feet; in other units the
            // header would not lead back to this code.
            if (units != Ovin::FormatCodecCorrelation::kUnitsSurveyFoot)
                return false;
            system = DemSystem{DEMHeader::StatePlane, row.zone, kNAD83};
            return true;
        }
    }
    CS::ReferenceDatum datum = CS::kUnknownDatum;
    CS::UTM_Hemisphere hemisphere = CS::kEitherHemisphere;
    CS::ReferenceSystem kind = CS::kNoSystem;
    int zone = 0;
    if (!CS::getHorizontalEPSGInfo(code, datum, kind, zone) || !CS::getUTM_EPSGInfo(code, datum, zone, hemisphere))
        return false;
    const int demDatum = demDatumOf(datum);
    switch (kind) {
    case CS::kGeographic:
        if (!isAngle(units))
            return false;
        system = DemSystem{DEMHeader::Geographic, 0, demDatum};
        return true;
    case CS::kUTM:
        if (isAngle(units))
            return false;
        // Puts the hemisphere back into the sign, the reverse of demHorizontalCode: zone 33 south
        // becomes -33. Any unit that is not an angle is accepted.
        system = DemSystem{DEMHeader::UTM, hemisphere == CS::kSouth ? -zone : zone, demDatum};
        return true;
    case CS::kStatePlane:
        // A zone in metres on NAD83: record A in feet would name the zone in feet.
        if (isAngle(units) || (demDatum == kNAD83 && units == Ovin::FormatCodecCorrelation::kUnitsSurveyFoot))
            return false;
        system = DemSystem{DEMHeader::StatePlane, zone, demDatum};
        return true;
    default: return false;
    }
}
