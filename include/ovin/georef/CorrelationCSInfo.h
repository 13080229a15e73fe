#pragma once

#include <ovin/base/Export.h>

namespace Ovin {
class StringBuffer;
}

/// The coordinate systems that elevation files name by number: geographic coordinates, UTM and State Plane
/// zones on six datums, and four vertical datums; their display texts and their EPSG codes. Every lookup takes
/// the first row of its table that matches; one that finds none sets the "none" values and answers false.
class OVIN_API CorrelationCSInfo {
public:
    CorrelationCSInfo() = delete;

    enum ReferenceDatum : int {
        kUnknownDatum = 0,
        kNAD27 = 1,
        kNAD83 = 2,
        kWGS72 = 3,
        kWGS84 = 4,
        kOldHawaii = 5,
        kPuertoRico = 6,
    };
    enum ReferenceSystem : int { kNoSystem = 0, kGeographic = 1, kUTM = 2, kStatePlane = 3 };
    /// In a lookup, `kEitherHemisphere` matches both.
    enum UTM_Hemisphere : int { kEitherHemisphere = 0, kNorth = 1, kSouth = 2 };
    /// 1 to 138, one per USGS State Plane zone number in the order of the zone map.
    enum StatePlaneZone : int { kNoZone = 0, kLastZone = 138 };
    enum VerticalDatum : int { kNoVerticalDatum = 0, kMeanSeaLevel = 1, kNGVD29 = 2, kNAVD88 = 3, kEGM96 = 4 };

    /// A row of the horizontal map. The zone is 0 for geographic rows, the UTM zone or the USGS State Plane
    /// number otherwise; the last row is (-1, 0, 0, -1, 0).
    struct HorizontalEPSGRow {
        int epsg;
        ReferenceDatum datum;
        ReferenceSystem system;
        int zone;
        UTM_Hemisphere hemisphere;
    };
    /// A row of the zone map; the last row is (-1, 0).
    struct StatePlaneZoneRow {
        int usgsNumber;
        StatePlaneZone zone;
    };
    /// A row of the vertical map; the last row is (-1, 0).
    struct VerticalEPSGRow {
        int epsg;
        VerticalDatum datum;
    };

    // Display texts. Each sets `out` only when it has texts to join, and then to what the message formatter
    // yields, which leaves `out` as it was.
    static void getDescUnknown(Ovin::StringBuffer& out, ReferenceDatum datum);
    static void getDescGeo(Ovin::StringBuffer& out, ReferenceDatum datum);
    static void getDescZoneNum(Ovin::StringBuffer& out, ReferenceDatum datum, ReferenceSystem system, int zone);
    static void getDescUTM_NS(Ovin::StringBuffer& out, ReferenceDatum datum, int zone, UTM_Hemisphere hemisphere);
    static void getDescStatePlane(Ovin::StringBuffer& out, ReferenceDatum datum, StatePlaneZone zone);

    /// The text identifier of a datum: 15111 to 15116, or 15110 for an unknown one.
    static unsigned datumResIDLookup(ReferenceDatum datum);
    /// The text identifier of a zone's name: 15399 + zone, or 15301 outside 1 to 138.
    static unsigned statePlaneResIDLookup(StatePlaneZone zone);
    /// "a b" through the message formatter.
    static void joinStrings(const Ovin::StringBuffer& a, const Ovin::StringBuffer& b, Ovin::StringBuffer& out);

    // EPSG codes of a system; -1 when there is none.
    static bool getGeographicEPSG(ReferenceDatum datum, int& epsg);
    static bool getHorizontalEPSG(ReferenceDatum datum, ReferenceSystem system, int zone, UTM_Hemisphere hemisphere,
                                  int& epsg);
    static bool getUTM_EPSG(ReferenceDatum datum, int zone, UTM_Hemisphere hemisphere, int& epsg);
    static bool getStatePlaneEPSG(ReferenceDatum datum, StatePlaneZone zone, int& epsg);
    static bool getVerticalEPSG(VerticalDatum datum, int& epsg);

    // Systems of an EPSG code. They match the code alone, whatever system its row has.
    static bool getGeographicEPSGInfo(int epsg, ReferenceDatum& datum);
    static bool getHorizontalEPSGInfo(int epsg, ReferenceDatum& datum, ReferenceSystem& system, int& zone);
    static bool getUTM_EPSGInfo(int epsg, ReferenceDatum& datum, int& zone, UTM_Hemisphere& hemisphere);
    static bool getStatePlaneEPSGInfo(int epsg, ReferenceDatum& datum, StatePlaneZone& zone);
    static bool getVerticalEPSGInfo(int epsg, VerticalDatum& datum);

    static bool getStatePlaneUSGSNumFromEnum(StatePlaneZone zone, int& usgsNumber);
    static bool getStatePlaneEnumFromUSGSNum(int usgsNumber, StatePlaneZone& zone);

    /// The tables themselves, with their last rows counted.
    static const HorizontalEPSGRow* getHorizontalEPSGMap(int& rows);
    static const StatePlaneZoneRow* getStatePlaneZoneMap(int& rows);
    static const VerticalEPSGRow* getVerticalEPSGMap(int& rows);

private:
    static const HorizontalEPSGRow horizontalMap_[];
    static const StatePlaneZoneRow zoneMap_[];
    static const VerticalEPSGRow verticalMap_[];
};

/// Sets `out` to the built-in text of a datum or of the geographic system, terminator stored. False for any
/// other identifier, with "Unknown Datum" in `out`.
OVIN_API bool getEmbeddedString(unsigned id, Ovin::StringBuffer& out);
