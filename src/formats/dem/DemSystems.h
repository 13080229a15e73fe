#pragma once

// The coordinate systems that record A of a DEM names, and their EPSG codes, both ways: geographic coordinates,
// UTM zones (a southern zone as a negative number) and State Plane zones on the six datums that record A names.

#include <ovin/codec/FormatCodecCorrelation.h>

struct DEMHeaderFields;

/// A coordinate system as record A names it.
struct DemSystem {
    int refSystem = 0;       ///< `DEMHeader::RefSystem`: 0 geographic, 1 UTM, 2 State Plane
    int zone = 0;            ///< the UTM zone, negative in the south, or the USGS State Plane number
    int horizontalDatum = 0; ///< record A's code, 1 to 6
};

/// The EPSG code of the horizontal system that record A names in its ground units; 0 where it names none that
/// has one.
int demHorizontalCode(const DEMHeaderFields& fields);

/// The system that record A names for the EPSG code `code` on ground units `units`; false where record A cannot
/// name it, so that a DEM would place the grid in another system.
bool demSystemOf(int code, Ovin::FormatCodecCorrelation::Units units, DemSystem& system);
