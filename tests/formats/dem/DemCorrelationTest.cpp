/*
 * Writes small DEM files into a temporary directory, opens them with DEMDataSet and checks the
 * georeference that DemCorrelation::createCorrelation derives from them. Tests patch fields of
 * header record A with right(), giving a column, a width and a text, and then let parse() add the
 * profiles and open the result. From there the insertion point, cell size, image size, units and
 * EPSG codes are read back through the getters. A default-built correlation and a file without
 * profiles cover the cases where there is little or nothing to derive from.
 */
#include "formats/dem/DemCorrelation.h"
#include "formats/dem/DEMDataSet.h"
#include "formats/dem/DEMFixtures.h"

#include "support/Files.h"

#include <ovin/base/StringBuffer.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Testing;

namespace {

// Members are destroyed in reverse order, so the data set goes before the directory that holds its
// file. Keep dir first.
struct Parsed {
    TempDir dir;
    std::unique_ptr<DEMDataSet> data;
};

// Three profiles of one elevation, 30 m apart, starting at y = 0.
std::unique_ptr<Parsed> parse(const DemRecord& a)
{
    auto parsed = std::make_unique<Parsed>();
    std::string text = a.text();
    // Profile numbers count from 1 while x counts from 0, so the profiles stand at x = 0, 30 and
    // 60. Each carries two elevations, which gives the tests a raster of 3 by 2.
    for (int i = 1; i <= 3; ++i)
        text += joined(demProfile(i, 30.0 * (i - 1), 0, {"1", "2"}));
    writeText(parsed->dir.file("t.dem"), text);
    // The file has to be complete on disk by now, since the constructor gets nothing but its path
    // and a flag.
    parsed->data = std::make_unique<DEMDataSet>(parsed->dir.file("t.dem").c_str(), false);
    return parsed;
}

using Units = Ovin::FormatCodecCorrelation::Units;

} // namespace

TEST(DemCorrelation, DefaultIsAMetricAreaGeoreferenceWithAnEmptyDescription)
{
    const DemCorrelation c;
    EXPECT_EQ(c.getDemPropertyId(), DemProperty::kCorrelation);
    EXPECT_EQ(c.getIdentifier(), Ovin::kPropertyCorrelation);
    EXPECT_TRUE(c.isRequired());
    EXPECT_TRUE(c.isValid());
    EXPECT_TRUE(c.hasCoordinateSystemDescription());
    Units units{};
    c.getResolutionUnits(units);
    EXPECT_EQ(units, DemCorrelation::kMetre);
    c.getVerticalUnits(units);
    EXPECT_EQ(units, DemCorrelation::kMetre);
    EXPECT_FALSE(c.hasHorizontalEPSGCode());
    std::unique_ptr<Ovin::FormatCodecPropertyInterface> copy(c.clone());
    // clone() hands back the base interface, so the cast shows that the copy kept its DEM type.
    // The assertion after it stops the test before a null pointer is used.
    auto* dem = dynamic_cast<DemCorrelation*>(copy.get());
    ASSERT_NE(dem, nullptr);
    EXPECT_EQ(dem->getDemPropertyId(), DemProperty::kCorrelation);
    // This is 1200/3937 cut to ten decimals. EXPECT_DOUBLE_EQ allows only four units in the last
    // place, so switching the constant to the full quotient, about 1.2e-12 larger, would fail
    // here.
    EXPECT_DOUBLE_EQ(DemCorrelation::conversionValueFromUSSurveyFootToMeters(), 0.3048006096);
}

// The fixture's record A: UTM zone 10, metres, 30 m cells.
TEST(DemCorrelation, FromAUtmHeaderWithDatums)
{
    DemRecord a = demHeader(3);
    // Both fields are two columns wide and touch: 888 and 889 hold the vertical datum, 890 and 891
    // the horizontal one. A wider text in the first would run into the second.
    a.right(888, 2, "2").right(890, 2, "4"); // NGVD 29, NAD83
    auto parsed = parse(a);
    ASSERT_TRUE(parsed->data->isValid());
    std::unique_ptr<DemCorrelation> c(DemCorrelation::createCorrelation(parsed->data.get()));
    ASSERT_NE(c, nullptr);

    Ovin::Point3d origin;
    c->getInsertionPoint(origin);
    // Elevations are points at cell centres, while the insertion point is the outer corner of the
    // first cell. With the first point at 0 and cells of 30, that is 0 - 30 / 2 = -15 on both
    // axes.
    EXPECT_DOUBLE_EQ(origin.x, -15);
    EXPECT_DOUBLE_EQ(origin.y, -15);
    Ovin::Vector2d resolution;
    c->getResolution(resolution);
    EXPECT_DOUBLE_EQ(resolution.x, 30);
    EXPECT_DOUBLE_EQ(resolution.y, 30);
    EXPECT_TRUE(c->hasVerticalResolution());
    Ovin::Size size;
    c->getImageSize(size);
    EXPECT_EQ(size, Ovin::Size(3, 2)); // profiles along x, positions along y
    int code = 0;
    ASSERT_TRUE(c->hasHorizontalEPSGCode());
    c->getHorizontalEPSGCode(code);
    // NAD83 UTM codes are 26900 plus the zone, so zone 10 gives 26910. Datum code 4 selects the
    // series and the fixture's zone supplies the rest.
    EXPECT_EQ(code, 26910);
    ASSERT_TRUE(c->hasVerticalEPSGCode());
    c->getVerticalEPSGCode(code);
    EXPECT_EQ(code, 5102);
    Ovin::StringBuffer text;
    c->getGeoDescription(text);
    // Only the first seven characters are compared, so text that follows them in the description
    // does not matter. The cast relies on the buffer being narrow and terminated.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data())).substr(0, 7), "FIXTURE");
}

// Ground and elevation units come from two neighbouring fields and must be translated
// independently, which is why most rows mix them. Codes 1 and 2 mean foot and metre in both
// fields, and the ground field adds 0 for radians and 3 for arc seconds. No datum is set here, so
// neither EPSG code may be reported, whatever the units are.
TEST(DemCorrelation, UnitsAndMissingDatums)
{
    struct Case {
        const char* ground;
        const char* elevation;
        Units resolution;
        Units vertical;
    };
    const Case cases[] = {
        {"2", "2", DemCorrelation::kMetre, DemCorrelation::kMetre},
        {"3", "1", DemCorrelation::kArcSecond, DemCorrelation::kUSSurveyFoot},
        {"0", "1", DemCorrelation::kRadian, DemCorrelation::kUSSurveyFoot},
        {"1", "2", DemCorrelation::kUSSurveyFoot, DemCorrelation::kMetre},
    };
    for (const Case& k : cases) {
        DemRecord a = demHeader(3);
        a.right(528, 6, k.ground).right(534, 6, k.elevation);
        auto parsed = parse(a);
        ASSERT_TRUE(parsed->data->isValid()) << k.ground;
        std::unique_ptr<DemCorrelation> c(DemCorrelation::createCorrelation(parsed->data.get()));
        Units units{};
        c->getResolutionUnits(units);
        EXPECT_EQ(units, k.resolution) << k.ground;
        c->getVerticalUnits(units);
        EXPECT_EQ(units, k.vertical) << k.elevation;
        EXPECT_FALSE(c->hasHorizontalEPSGCode());
        EXPECT_FALSE(c->hasVerticalEPSGCode());
    }
}

TEST(DemCorrelation, NoUsableProfilesGiveTheOrigin)
{
    // parse() always appends three profiles, so this test writes record A by itself to get a file
    // that has none.
    TempDir dir;
    writeText(dir.file("t.dem"), demHeader(3).text());
    DEMDataSet data(dir.file("t.dem").c_str(), false);
    std::unique_ptr<DemCorrelation> c(DemCorrelation::createCorrelation(&data));
    ASSERT_NE(c, nullptr);
    // Starting from ones proves that the zeros below were written by the call and were not there
    // before.
    Ovin::Point3d origin(1.0, 1.0, 1.0);
    c->getInsertionPoint(origin);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
}

// Record A's system, zone, ground units and datum give the EPSG code that GDAL reads for them.
TEST(DemCorrelation, SystemsAreTheirEpsgCodes)
{
    struct Case {
        const char* system;
        const char* zone;
        const char* ground;
        const char* datum;
        int code;
    };
    // In system 1 the sign of the zone picks the hemisphere: 33 gives 32633 and -33 gives 32733.
    // In system 2 the ground unit matters as well: zone 403 on datum 4 is 2227 in feet but 26943
    // in metres, and datum 1 in feet gives 26743. Zone 0 names no zone, so its code is 0.
    const Case cases[] = {
        {"0", "0", "3", "4", 4269}, // NAD 83 itself, not a later realisation of it
        {"1", "-33", "2", "3", 32733}, {"1", "33", "2", "3", 32633},  {"2", "403", "1", "4", 2227},
        {"2", "403", "2", "4", 26943}, {"2", "403", "1", "1", 26743}, {"1", "0", "2", "3", 0},
        {"1", "-33", "2", "", 0},
    };
    for (const Case& k : cases) {
        DemRecord a = demHeader(3);
        a.right(156, 6, k.system).right(162, 6, k.zone).right(528, 6, k.ground).right(890, 2, k.datum);
        auto parsed = parse(a);
        ASSERT_TRUE(parsed->data->isValid()) << k.zone;
        std::unique_ptr<DemCorrelation> c(DemCorrelation::createCorrelation(parsed->data.get()));
        // No row expects -1, so a getter that leaves its argument alone is caught, also in the
        // rows that expect 0. The getter is called without asking hasHorizontalEPSGCode first and
        // must still write a value.
        int code = -1;
        c->getHorizontalEPSGCode(code);
        EXPECT_EQ(code, k.code) << k.system << " " << k.zone << " " << k.datum;
    }
}
