/*
 * Checks the lookups between coordinate systems and EPSG codes in both directions, the tables they
 * rest on, and the texts that go with them. The lookups are static functions that return whether
 * they found something and write the answer through references. Several failures must also reset
 * those outputs to -1 or to the unknown value, so the tests reuse variables that still hold an
 * earlier hit. One test holds the State Plane rows against the EPSG registry that GDAL loads,
 * which must be available at run time.
 */
#include <ovin/base/StringBuffer.h>
#include <ovin/georef/CorrelationCSInfo.h>

#include <gtest/gtest.h>
#include <ogr_srs_api.h>

#include <cstring>
#include <set>
#include <string>

namespace {

using Info = CorrelationCSInfo;

// A buffer without data gives a null pointer, from which std::string must not be built, so it
// reads as an empty text.
std::string textOf(const Ovin::StringBuffer& buffer)
{
    return buffer.data() ? std::string(reinterpret_cast<const char*>(buffer.data())) : std::string();
}

TEST(CorrelationCSInfo, FindsEPSGCodesOfSystems)
{
    struct Geographic {
        Info::ReferenceDatum datum;
        int epsg;
    };
    for (auto [datum, epsg] :
         {Geographic{Info::kNAD27, 4267}, Geographic{Info::kNAD83, 4269}, Geographic{Info::kWGS72, 4322},
          Geographic{Info::kWGS84, 4326}, Geographic{Info::kOldHawaii, 4135}, Geographic{Info::kPuertoRico, 4139}}) {
        int found = 0;
        EXPECT_TRUE(Info::getGeographicEPSG(datum, found));
        EXPECT_EQ(found, epsg);
    }
    // Starts at 0, so the -1 expected below can only have been written by the failed lookup.
    int epsg = 0;
    EXPECT_FALSE(Info::getGeographicEPSG(Info::kUnknownDatum, epsg));
    EXPECT_EQ(epsg, -1);

    EXPECT_TRUE(Info::getUTM_EPSG(Info::kWGS84, 33, Info::kSouth, epsg));
    EXPECT_EQ(epsg, 32733);
    // Without a hemisphere the northern code is the answer: 32600 + 33 = 32633, against 32700 + 33
    // = 32733 for the south.
    EXPECT_TRUE(Info::getUTM_EPSG(Info::kWGS84, 33, Info::kEitherHemisphere, epsg));
    EXPECT_EQ(epsg, 32633);
    // A plausible zone number is not enough: NAD27 has no code for zone 2, and the lookup says so.
    EXPECT_FALSE(Info::getUTM_EPSG(Info::kNAD27, 2, Info::kNorth, epsg));
    EXPECT_TRUE(Info::getHorizontalEPSG(Info::kNAD83, Info::kUTM, 23, Info::kNorth, epsg));
    EXPECT_EQ(epsg, 26923);
    EXPECT_FALSE(Info::getHorizontalEPSG(Info::kWGS84, Info::ReferenceSystem(4), 33, Info::kNorth, epsg));

    EXPECT_TRUE(Info::getStatePlaneEPSG(Info::kNAD27, Info::StatePlaneZone(111), epsg));
    EXPECT_EQ(epsg, 32036);
    // A zone may stand in the zone table and still have no code on a given datum, so the return
    // value has to be looked at.
    EXPECT_FALSE(Info::getStatePlaneEPSG(Info::kNAD83, Info::StatePlaneZone(24), epsg));
    EXPECT_EQ(epsg, -1);
    EXPECT_FALSE(Info::getStatePlaneEPSG(Info::kNAD83, Info::kNoZone, epsg));
    EXPECT_TRUE(Info::getStatePlaneEPSG(Info::kOldHawaii, Info::StatePlaneZone(36), epsg));
    EXPECT_EQ(epsg, 3562);

    EXPECT_TRUE(Info::getVerticalEPSG(Info::kNAVD88, epsg));
    EXPECT_EQ(epsg, 5103);
    EXPECT_FALSE(Info::getVerticalEPSG(Info::kNoVerticalDatum, epsg));
    EXPECT_EQ(epsg, -1);
}

TEST(CorrelationCSInfo, FindsSystemsOfEPSGCodes)
{
    Info::ReferenceDatum datum{};
    Info::ReferenceSystem system{};
    int zone = 0;
    // There is no output for the hemisphere here: 32733 comes back as zone 33 without a word about
    // south.
    EXPECT_TRUE(Info::getHorizontalEPSGInfo(32733, datum, system, zone));
    EXPECT_EQ(datum, Info::kWGS84);
    EXPECT_EQ(system, Info::kUTM);
    EXPECT_EQ(zone, 33);
    // All three outputs still hold the hit above, which proves that a miss overwrites them.
    EXPECT_FALSE(Info::getHorizontalEPSGInfo(3857, datum, system, zone));
    EXPECT_EQ(datum, Info::kUnknownDatum);
    EXPECT_EQ(system, Info::kNoSystem);
    EXPECT_EQ(zone, -1);

    Info::UTM_Hemisphere hemisphere{};
    // A plain geographic code succeeds here too; zone 0 means a datum without a UTM zone.
    EXPECT_TRUE(Info::getUTM_EPSGInfo(4326, datum, zone, hemisphere));
    EXPECT_EQ(zone, 0);
    EXPECT_EQ(hemisphere, Info::kEitherHemisphere);

    Info::StatePlaneZone statePlane{};
    EXPECT_TRUE(Info::getStatePlaneEPSGInfo(26782, datum, statePlane));
    EXPECT_EQ(datum, Info::kNAD27);
    EXPECT_EQ(statePlane, 54);
    EXPECT_FALSE(Info::getStatePlaneEPSGInfo(32633, datum, statePlane));
    EXPECT_EQ(datum, Info::kUnknownDatum);
    EXPECT_EQ(statePlane, Info::kNoZone);

    // The code given is a projected one, and the answer is the datum it stands on.
    EXPECT_TRUE(Info::getGeographicEPSGInfo(26929, datum));
    EXPECT_EQ(datum, Info::kNAD83);

    Info::VerticalDatum vertical{};
    EXPECT_TRUE(Info::getVerticalEPSGInfo(5103, vertical));
    EXPECT_EQ(vertical, Info::kNAVD88);
    EXPECT_FALSE(Info::getVerticalEPSGInfo(4326, vertical));
}

TEST(CorrelationCSInfo, MapsHaveTheirRowsAndEnds)
{
    int rows = 0;
    const auto* horizontal = Info::getHorizontalEPSGMap(rows);
    // The count includes the closing row of -1 values, so 550 rows carry data and loops end at
    // rows - 1.
    ASSERT_EQ(rows, 551);
    EXPECT_EQ(horizontal[rows - 1].epsg, -1);
    EXPECT_EQ(horizontal[rows - 1].zone, -1);
    const auto* zones = Info::getStatePlaneZoneMap(rows);
    ASSERT_EQ(rows, 139);
    EXPECT_EQ(zones[rows - 1].usgsNumber, -1);
    std::set<int> numbers;
    for (int i = 0; i < rows - 1; ++i) {
        EXPECT_EQ(zones[i].zone, i + 1);
        numbers.insert(zones[i].usgsNumber);
    }
    // The set drops duplicates, so 138 entries mean that no USGS number is shared and the way back
    // from number to zone is unambiguous.
    EXPECT_EQ(numbers.size(), 138u);
    Info::getVerticalEPSGMap(rows);
    EXPECT_EQ(rows, 5);

    int usgs = 0;
    EXPECT_FALSE(Info::getStatePlaneUSGSNumFromEnum(Info::kNoZone, usgs));
    EXPECT_EQ(usgs, -1);
    Info::StatePlaneZone zone{};
    EXPECT_TRUE(Info::getStatePlaneEnumFromUSGSNum(5400, zone));
    EXPECT_EQ(zone, 138);
    EXPECT_FALSE(Info::getStatePlaneEnumFromUSGSNum(9999, zone));
}

/// Every State Plane row names a projected system of the EPSG registry on its datum.
TEST(CorrelationCSInfo, StatePlaneCodesAreProjectedSystemsOnTheirDatum)
{
    int rows = 0;
    const auto* map = Info::getHorizontalEPSGMap(rows);
    int checked = 0;
    for (int i = 0; i < rows - 1; ++i) {
        const auto& row = map[i];
        if (row.system != Info::kStatePlane || (row.datum != Info::kNAD27 && row.datum != Info::kNAD83))
            continue;
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        ASSERT_EQ(OSRImportFromEPSG(srs, row.epsg), OGRERR_NONE) << row.epsg;
        EXPECT_TRUE(OSRIsProjected(srs)) << row.epsg;
        const std::string datum = OSRGetAttrValue(srs, "DATUM", 0);
        // Some NAD27 rows lead to a Michigan datum, whose name need not contain 1927.
        const bool onNad27 = datum.find("1927") != std::string::npos || datum.find("Michigan") != std::string::npos;
        const bool onNad83 = datum.find("1983") != std::string::npos;
        EXPECT_TRUE(row.datum == Info::kNAD27 ? onNad27 : onNad83) << row.epsg << " " << datum;
        OSRDestroySpatialReference(srs);
        ++checked;
    }
    // Pins the total at 250, so the loop cannot pass by skipping rows.
    EXPECT_EQ(checked, 126 + 124);
}

TEST(CorrelationCSInfo, TextsAndDescriptions)
{
    EXPECT_EQ(Info::statePlaneResIDLookup(Info::StatePlaneZone(107)), 15506u);
    // Zone 139 is one past the last zone, 138, and gets a fallback identifier, as datum 9 does
    // below.
    EXPECT_EQ(Info::statePlaneResIDLookup(Info::StatePlaneZone(139)), 15301u);
    EXPECT_EQ(Info::datumResIDLookup(Info::kPuertoRico), 15116u);
    EXPECT_EQ(Info::datumResIDLookup(Info::ReferenceDatum(9)), 15110u);

    Ovin::StringBuffer text;
    EXPECT_TRUE(getEmbeddedString(15110, text));
    EXPECT_EQ(textOf(text), "Unknown Datum");
    // Thirteen characters and the terminating zero.
    EXPECT_EQ(text.numDataBytes(), 14);
    // A failed lookup leaves the buffer as it was.
    EXPECT_FALSE(getEmbeddedString(15117, text));
    EXPECT_EQ(textOf(text), "Unknown Datum");
    EXPECT_TRUE(getEmbeddedString(15300, text));
    EXPECT_EQ(textOf(text), "Geographic (latitude && longitude)");

    // The message formatter fills nothing in, so the descriptions keep what the caller had.
    Ovin::AsciiStringBuffer out("kept");
    Info::getDescGeo(out, Info::kWGS84);
    Info::getDescUnknown(out, Info::kNAD27);
    Info::getDescZoneNum(out, Info::kNAD27, Info::kUTM, 12);
    Info::getDescUTM_NS(out, Info::kWGS84, 33, Info::kSouth);
    Info::getDescStatePlane(out, Info::kNAD83, Info::StatePlaneZone(5));
    EXPECT_EQ(textOf(out), "kept");
}

} // namespace
