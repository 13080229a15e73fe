/*
 * Builds small elevation models in memory, finalizes them and checks what the builders derive:
 * extremes, void counts, local datum and header fields. Two helpers supply a complete header and
 * filled profiles, so that a test can spoil one thing at a time. The order is fixed: set the
 * header, fill the profiles, finalize, then write. Two tests read the written file back through
 * DEMDataSet and compare it with what the builder holds.
 */
#include "formats/dem/DEMBuilder.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace {

/// A builder of planar profiles in metres with every required header value set.
std::unique_ptr<DEMBuilder> builder(int profiles, float z = 1)
{
    auto made = std::make_unique<DEMBuilder>(profiles);
    DEMHeaderBuilder& h = *made->headerBuilder();
    h.setDescription("BUILT");
    h.setRefSystem(DEMHeader::UTM, 10);
    h.setGroundUnits(DEMHeader::Meters);
    h.setElevUnits(DEMHeader::Meters);
    // Corners go round from south-west by north-west and north-east to south-east. Two profiles
    // give (0,0), (0,30), (60,30), (60,0).
    for (int i = 0; i < 4; ++i)
        h.setCornerPoint(i, 30.0 * profiles * (i >= 2), 30.0 * (i == 1 || i == 2));
    h.setXYResolution(30, 30);
    h.setZResolution(z);
    return made;
}

// Makes profile `i`, counted from 0, and sets each of its points. NAN as `customVoid` means that
// no void value is set; the test needs isnan because NAN equals nothing, itself included.
DEMProfileBuilder* profile(DEMBuilder& b, int i, const std::vector<float>& elevations, float customVoid = NAN)
{
    DEMProfileBuilder* p = b.getProfileBuilder(i, static_cast<int>(elevations.size()));
    p->setFirstCoord(30.0 * i, 0);
    if (!std::isnan(customVoid))
        p->setVoid(customVoid);
    for (std::size_t k = 0; k < elevations.size(); ++k)
        p->setElev(static_cast<int>(k), elevations[k]);
    return p;
}

} // namespace

TEST(DEMProfileBuilder, FindsExtremesAndALocalDatum)
{
    // Stored values have six columns and -9999 reads as void, so at resolution 1 they must lie
    // from -9998 to 999999. For 2000000 and 2000100 the datum 1000101 stores 999899 and 999999;
    // for -20000 the datum -10002 stores -9998. From -20000 to 1000000 is a span of 1020000, more
    // than the 1009997 that fit, so finalize refuses.
    struct Case {
        std::vector<float> elevations;
        float customVoid;
        bool ok;
        float least, most, datum;
        int voids;
    };
    const float nan = NAN;
    // A NaN counts as a void even with no void value set, and a profile of voids alone reports the
    // void value as both extremes.
    for (const Case& c : {
             Case{{10, 20, -32767}, -32767, true, 10, 20, 0, 1},
             Case{{2000000, 2000100}, NAN, true, 2000000, 2000100, 2000100 - 999999, 0},
             Case{{-20000, 100}, NAN, true, -20000, 100, -10002, 0},
             Case{{-20000, 1000000}, NAN, false, 0, 0, 0, 0},
             // With void 0, positive data keeps its true extremes.
             Case{{0, 5, 7}, 0, true, 5, 7, 0, 1},
             Case{{nan, 3}, NAN, true, 3, 3, 0, 1},
             Case{{-32767, -32767}, -32767, true, -32767, -32767, 0, 2},
         }) {
        auto b = builder(1);
        DEMProfileBuilder* p = profile(*b, 0, c.elevations, c.customVoid);
        ASSERT_EQ(p->finalize(), c.ok) << c.elevations[0];
        if (!c.ok)
            continue;
        EXPECT_EQ(p->minElevation(), c.least) << c.elevations[0];
        EXPECT_EQ(p->maxElevation(), c.most) << c.elevations[0];
        EXPECT_EQ(p->localDatum(), c.datum) << c.elevations[0];
        EXPECT_EQ(p->voidCount(), c.voids) << c.elevations[0];
    }

    // With the datum held at 0, 100000 at a resolution of 0.1 would be stored as 1000000, seven
    // digits for six columns.
    auto tenths = builder(1, 0.1f);
    DEMProfileBuilder* p = profile(*tenths, 0, {100000});
    p->setLocalDatum(0);
    EXPECT_FALSE(p->finalize());
    // Elevations are stored as multiples of the resolution, so 0 cannot serve.
    auto flat = builder(1, 0);
    EXPECT_FALSE(profile(*flat, 0, {1})->finalize());
    DEMProfileBuilder unplaced(*flat, 1, 2);
    EXPECT_FALSE(unplaced.finalize());
}

TEST(DEMBuilder, DerivesTheHeaderAndWritesWhatReadsBack)
{
    auto b = builder(2, 0.5f);
    b->setVoid(-32767);
    profile(*b, 0, {10, -32767, -32767, -32767, 12.5, 13, 14, 15}, -32767);
    profile(*b, 1, {1, 2, 3, 4, 5, 6, 7, 8}, -32767);
    ASSERT_TRUE(b->finalize());
    const DEMHeaderFields& f = b->header()->fields();
    // Three of the 16 points are void, 18.75 percent, which rounds to 19.
    EXPECT_EQ(f.percentVoid, 19);
    EXPECT_EQ(b->header()->suspectVoidFlag(), 2);
    EXPECT_EQ(f.minElevation, 1);
    EXPECT_EQ(f.maxElevation, 15);

    Testing::TempDir dir;
    ASSERT_TRUE(b->writeToFile(dir.file("b.dem").c_str(), false));
    DEMDataSet back(dir.file("b.dem").c_str(), false);
    ASSERT_TRUE(back.isValid());
    EXPECT_EQ(back.header()->fields().zResolution, 0.5f);
    EXPECT_EQ(back.header()->fields().percentVoid, 19);
    ASSERT_TRUE(back.getProfile(1));
    for (int profileIndex = 0; profileIndex < 2; ++profileIndex)
        for (int i = 0; i < 8; ++i) {
            const DEMProfile& written = *b->getProfile(profileIndex);
            const DEMProfile& read = *back.getProfile(profileIndex);
            EXPECT_EQ(read.isVoid(i), written.isVoid(i));
            if (!written.isVoid(i)) {
                EXPECT_EQ(read.getElev(i), written.getElev(i));
            }
        }
    EXPECT_FALSE(b->writeToFile("/nonexistent/b.dem", false));
}

TEST(DEMBuilder, RefusesIncompleteBuildsAndIgnoresBadValues)
{
    // There is no real elevation to take extremes from, so the header gets the void value, and the
    // build still succeeds.
    auto allVoid = builder(1);
    allVoid->setVoid(-32767);
    profile(*allVoid, 0, {-32767, -32767}, -32767);
    ASSERT_TRUE(allVoid->finalize());
    EXPECT_EQ(allVoid->header()->fields().minElevation, -32767);
    EXPECT_EQ(allVoid->header()->fields().maxElevation, -32767);

    auto missing = builder(2);
    profile(*missing, 0, {1});
    EXPECT_FALSE(missing->finalize());
    EXPECT_FALSE(missing->isValid());
    EXPECT_FALSE(missing->writeToFile("/tmp/never.dem", false));

    auto cursor = builder(2);
    // A negative count is refused without moving the cursor, so the next call still makes the
    // first profile: index 0, column 1.
    EXPECT_FALSE(cursor->nextProfileBuilder(-1));
    EXPECT_FALSE(cursor->currentProfileBuilder());
    EXPECT_TRUE(cursor->nextProfileBuilder(3));
    EXPECT_EQ(cursor->currentProfileBuilder()->column(), 1);
    EXPECT_TRUE(cursor->hasProfileBuilder(0));
    EXPECT_FALSE(cursor->hasProfileBuilder(1));

    DEMBuilder unset(1);
    DEMHeaderBuilder& h = *unset.headerBuilder();
    h.setRefSystem(DEMHeader::Geographic, 17);
    h.setXYResolution(-1, 30);
    EXPECT_FALSE(h.hasRequiredLayout());
    h.setRefSystem(DEMHeader::UTM, 17);
    EXPECT_EQ(h.fields().zone, 17);
    // Resolutions are judged one by one: -1 and 0 for x do not keep the y of 30 out.
    h.setXYResolution(0, 30);
    EXPECT_EQ(h.fields().yResolution, 30);
    // Of 44 characters the first 40 fill the file name and the other four go on into the free
    // text.
    h.setDescription("0123456789012345678901234567890123456789TAIL");
    EXPECT_EQ(h.fields().fileName.size(), 40u);
    EXPECT_EQ(h.fields().freeText, "TAIL");
}

TEST(DEMBuilder, WritesEveryOptionalFieldWhereTheReaderFindsIt)
{
    // Neighbouring fields get different values, so that one written at another's offset shows up
    // on reading.
    auto b = builder(1);
    DEMHeaderBuilder& h = *b->headerBuilder();
    h.setSECornerLatLon(DEMGeoCoord(45.125, false), DEMGeoCoord(-116.875, false));
    h.setProcessCode('8');
    h.setSectionIndicator("S01");
    h.setOriginCode("USGS");
    h.setLevelIndicator(DEMHeader::DEM2);
    h.setMapProjParam(3, -1.25e-7);
    h.setAngle(0);
    h.setLargestContour(40, DEMHeader::Feet);
    h.setSmallestContour(5, DEMHeader::Meters);
    h.setSourceDate(1980);
    h.setRevisionDate(1999);
    h.setInspectionFlag('I');
    h.setValidationFlag(3);
    // No point is void here, yet the flag set by hand outlives finalize.
    h.setSuspectVoidFlag(1);
    h.setVerticalDatum(2);
    h.setHorizontalDatum(4);
    h.setDataEdition(7);
    h.setEdgeMatchFlags(1, 2, 3, 4);
    h.setVerticalDatumShift(-1.5f);
    h.setAbsoluteRMSE(1, 2, 3, 40);
    h.setLocalRMSE(5, 6, 7, 80);
    profile(*b, 0, {3, 4});
    ASSERT_TRUE(b->finalize());
    Testing::TempDir dir;
    ASSERT_TRUE(b->writeToFile(dir.file("all.dem").c_str(), false));
    DEMDataSet back(dir.file("all.dem").c_str(), false);
    ASSERT_TRUE(back.isValid());
    const DEMHeaderFields& w = b->header()->fields();
    const DEMHeaderFields& r = back.header()->fields();
    EXPECT_EQ(r.fileName, "BUILT");
    EXPECT_EQ(r.seLatitude.degrees, 45);
    EXPECT_EQ(r.seLatitude.minutes, 7);
    // Seconds go through decimal text, so they are compared within a tolerance. 0.125 degrees is 7
    // minutes 30 seconds.
    EXPECT_NEAR(r.seLatitude.seconds, 30, 1e-4);
    EXPECT_EQ(r.seLongitude.degrees, -116);
    EXPECT_EQ(r.processCode, '8');
    EXPECT_EQ(r.sectionIndicator, "S01");
    EXPECT_EQ(r.originCode, "USGS");
    EXPECT_EQ(r.level, 2);
    EXPECT_EQ(r.mapProjParams, w.mapProjParams);
    EXPECT_EQ(r.corners[2].x, w.corners[2].x);
    EXPECT_EQ(r.largestContour, 40);
    EXPECT_EQ(r.largestContourUnits, 1);
    EXPECT_EQ(r.smallestContour, 5);
    EXPECT_EQ(r.sourceDate, 1980);
    EXPECT_EQ(r.revisionDate, 1999);
    EXPECT_EQ(r.inspectionFlag, 'I');
    EXPECT_EQ(r.validationFlag, 3);
    EXPECT_EQ(back.header()->suspectVoidFlag(), 1);
    EXPECT_EQ(r.verticalDatum, 2);
    EXPECT_EQ(r.horizontalDatum, 4);
    EXPECT_EQ(r.dataEdition, 7);
    EXPECT_EQ(r.edgeMatch, (std::array<int, 4>{1, 2, 3, 4}));
    EXPECT_EQ(r.verticalDatumShift, -1.5f);
    EXPECT_EQ(r.minElevation, 3);
    EXPECT_EQ(r.maxElevation, 4);
    // The RMSE values live in a record of their own after the profiles; this flag in the header
    // tells the reader to look for it.
    ASSERT_TRUE(r.hasAccuracy);
    EXPECT_EQ(r.absoluteAccuracy, w.absoluteAccuracy);
    EXPECT_EQ(r.relativeAccuracy, w.relativeAccuracy);
    EXPECT_EQ(back.getProfile(0)->getElev(1), 4);

    const std::string listing = back.header()->listing();
    for (const char* line :
         {"SE Corner: -116 52' 30.0000\" lon   45 7' 30.0000\" lat\n", "DEM Level: DEM-2\n",
          "Ground reference system: UTM\nGround reference system zone: 10\n", "Suspect/Void flag: suspect areas\n",
          "Vertical datum: NGVD 29\n", "Horizontal datum: NAD 83\n", "Has accuracy code in Record Type C\n"})
        EXPECT_NE(listing.find(line), std::string::npos) << line;
    EXPECT_EQ(DEMHeader().listing(), "DEM Header is not valid");
}
