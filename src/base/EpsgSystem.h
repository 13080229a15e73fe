#pragma once

/// What an EPSG code names, and the EPSG code of its unit.
struct EpsgSystem {
    enum Kind { kUnknown, kProjected, kGeographic };
    Kind kind = kUnknown;
    unsigned short unit = 0;
};
