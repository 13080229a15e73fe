/*
 * Runs the reader of elevation files on small files made with the fixtures. Tests alter fields or
 * cut the text, open the result through `open`, and then look at the header, the profiles or the
 * raster. A data set can be valid although its raster cannot form; rasterSize then gives -1. The
 * last test has more profiles than are held at once, so they are read from the file again on
 * demand.
 */
#include "formats/dem/DEMDataSet.h"
#include "formats/dem/DEMFileIO.h"
#include "formats/dem/DEMFixtures.h"
#include "formats/dem/DemRowIterators.h"

#include <ovin/codec/FormatCodecException.h>
#include <ovin/pixel/DataBuffer.h>

#include "support/Files.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

using namespace Testing;

namespace {

// Keeps the file as long as the data set that reads it. Members are destroyed in reverse order, so
// `data` goes before the directory; keep `dir` first.
struct Opened {
    TempDir dir;
    std::unique_ptr<DEMDataSet> data;
};

// Validity is not checked here, since many callers pass content that must be refused.
std::unique_ptr<Opened> open(const std::string& content)
{
    auto opened = std::make_unique<Opened>();
    writeText(opened->dir.file("t.dem"), content);
    opened->data = std::make_unique<DEMDataSet>(opened->dir.file("t.dem").c_str(), false);
    return opened;
}

std::vector<std::string> numbers(int count, int first = 0)
{
    std::vector<std::string> values;
    values.reserve(count);
    for (int i = 0; i < count; ++i)
        values.push_back(std::to_string(first + i));
    return values;
}

// Counts the 1024-byte records the data set writes; the division is exact because no line ends are
// written between them.
int recordsOf(const DEMDataSet& data)
{
    TempDir dir;
    EXPECT_TRUE(data.writeToFile(dir.file("w.dem").c_str(), false));
    return static_cast<int>(readText(dir.file("w.dem")).size() / 1024);
}

} // namespace

TEST(DEMGeoCoord, ConvertsAngles)
{
    struct Case {
        double value;
        bool seconds;
        int degrees, minutes;
        double rest;
    };
    for (const Case& c : {Case{45.7, false, 45, 42, 0}, Case{-116.875, false, -116, 52, 30},
                          Case{3659.7, true, 1, 0, 59.7}, Case{-0.5, false, 0, 30, 0}}) {
        const DEMGeoCoord angle(c.value, c.seconds);
        EXPECT_EQ(angle.degrees, c.degrees) << c.value;
        EXPECT_EQ(angle.minutes, c.minutes) << c.value;
        EXPECT_NEAR(angle.seconds, c.rest, 1e-9) << c.value;
    }
    // The sign is kept in the degrees alone yet must count for all three parts: -(116 + 52/60 +
    // 30/3600).
    EXPECT_DOUBLE_EQ(DEMGeoCoord(-116.875, false).toDegrees(), -116.875);
    EXPECT_EQ(DEMGeoCoord(-116.875, false).toString(), "-116 52' 30.0000\"");
}

TEST(DEMHeader, ReadsFieldsAndRefusesBadCodes)
{
    DemRecord a = demHeader(1);
    // This text is no angle, so there is no corner, but the text is kept and written back.
    a.left(109, "CORNER TEXT HERE");
    a.right(886, 2, "2").right(896, 4, "0");
    auto opened = open(a.text() + joined(demProfile(1, 0, 0, {"1"})));
    ASSERT_TRUE(opened->data->isValid());
    const DEMHeader& header = *opened->data->header();
    EXPECT_EQ(header.fields().fileName, "FIXTURE");
    EXPECT_FALSE(header.fields().hasSECorner);
    EXPECT_EQ(header.fields().seCornerText, "CORNER TEXT HERE");
    EXPECT_EQ(header.fields().refSystem, DEMHeader::UTM);
    EXPECT_EQ(header.fields().xResolution, 30);
    // The flag field holds 2, but the 0 at offset 896 makes it read as 0; with 3 there, the next
    // test gets 2.
    EXPECT_EQ(header.suspectVoidFlag(), 0);
    // Indexes out of range do not fail: a corner falls back to the first, and a projection
    // parameter gives the largest double.
    EXPECT_EQ(header.cornerPoint(7).x, header.cornerPoint(0).x);
    EXPECT_EQ(header.mapProjParam(15), std::numeric_limits<double>::max());
    EXPECT_FALSE(header.fields().hasLevel && header.fields().level != 1);

    // Written back, the corner text stands where it was.
    TempDir dir;
    ASSERT_TRUE(opened->data->writeToFile(dir.file("w.dem").c_str(), false));
    EXPECT_EQ(readText(dir.file("w.dem")).substr(109, 26), a.text().substr(109, 26));

    struct Case {
        int offset, width;
        const char* text;
        bool valid;
    };
    // Codes out of range are refused. A blank is accepted at 144 but not at 528, where the ground
    // units stand.
    for (const Case& c : {Case{144, 6, "5", false}, Case{144, 6, " ", true}, Case{150, 6, "3", false},
                          Case{528, 6, "4", false}, Case{528, 6, " ", false}}) {
        DemRecord bad = demHeader(1);
        bad.right(c.offset, c.width, c.text);
        EXPECT_EQ(open(bad.text() + joined(demProfile(1, 0, 0, {"1"})))->data->isValid(), c.valid)
            << c.offset << " " << c.text;
    }
}

TEST(DEMHeader, DerivesUnitsFlagsAndSdtsCorner)
{
    DemRecord a = demHeader(1);
    // Elevation units of 0 are derived from the ground units: feet give feet, and arc-seconds, set
    // further down, give metres.
    a.right(534, 6, "0").right(528, 6, "1").right(886, 2, "2").right(896, 4, "3");
    // The 56 characters run past the 40 of the file name into the free text. Once the coordinates
    // are cut out 19 remain, so the name holds them all and the free text is empty.
    a.left(0, "PLACE LAT:: 45 7 30.0 N LONG:: 116 52 30 W (SDTS PROFILE");
    auto opened = open(a.text() + joined(demProfile(1, 0, 0, {"1"})));
    ASSERT_TRUE(opened->data->isValid());
    const DEMHeaderFields& f = opened->data->header()->fields();
    EXPECT_EQ(f.elevUnits, DEMHeader::Feet);
    EXPECT_EQ(opened->data->header()->suspectVoidFlag(), 2);
    ASSERT_TRUE(f.hasSECorner);
    EXPECT_EQ(f.seLatitude.degrees, 45);
    EXPECT_EQ(f.seLatitude.minutes, 7);
    EXPECT_NEAR(f.seLatitude.seconds, 30, 1e-6);
    EXPECT_EQ(f.seLongitude.degrees, -116);
    EXPECT_EQ(f.fileName, "PLACE (SDTS PROFILE");
    EXPECT_EQ(f.freeText, "");

    EXPECT_NE(opened->data->header()->listing().find("Elevation units: feet\n"), std::string::npos);

    // System 5 has no name in the listing and is shown as its number.
    a.right(156, 6, "5");
    auto other = open(a.text() + joined(demProfile(1, 0, 0, {"1"})));
    ASSERT_TRUE(other->data->isValid());
    EXPECT_NE(other->data->header()->listing().find("Ground reference system:  5\n"), std::string::npos);
    a.right(528, 6, "3");
    EXPECT_EQ(open(a.text() + joined(demProfile(1, 0, 0, {"1"})))->data->header()->fields().elevUnits,
              DEMHeader::Meters);
}

TEST(DEMHeader, ReadsAccuracyFromTheLastRecord)
{
    DemRecord a = demHeader(1);
    // This field announces the accuracy record, which stands last in the file.
    a.right(810, 6, "1");
    DemRecord c;
    c.right(0, 6, "1").right(6, 6, "3").right(12, 6, "4").right(18, 6, "5").right(24, 6, "60");
    // The line end after the last record, where the others have none, must not shift the place it
    // is read from.
    auto opened = open(a.text() + joined(demProfile(1, 0, 0, {"1"})) + c.text() + "\n");
    ASSERT_TRUE(opened->data->isValid());
    EXPECT_TRUE(opened->data->header()->fields().hasAbsoluteAccuracy);
    EXPECT_EQ(opened->data->header()->fields().absoluteAccuracy[3], 60);
    EXPECT_FALSE(opened->data->header()->fields().hasRelativeAccuracy);
    EXPECT_EQ(opened->data->getProfile(0)->getElev(0), 1); // the profiles still follow record A
    EXPECT_EQ(recordsOf(*opened->data), 3);
}

TEST(DEMProfile, ReadsValuesAcrossRecords)
{
    // The first record holds 146 values and each further one 170, so 146 and 316 are the last
    // counts to fit one and two records.
    for (const auto& [count, records] : {std::pair{146, 1}, {147, 2}, {316, 2}, {317, 3}}) {
        auto opened = open(joined({demHeader(1)}) + joined(demProfile(1, 0, 0, numbers(count))));
        const DEMProfile* profile = opened->data->getProfile(0);
        ASSERT_TRUE(profile && profile->isValid()) << count;
        ASSERT_EQ(profile->count(), count);
        EXPECT_EQ(profile->getElev(count - 1), count - 1);
        EXPECT_EQ(recordsOf(*opened->data), 1 + records) << count;
    }
}

TEST(DEMProfile, ConvertsStoredValues)
{
    // An elevation is the stored value * 0.1 + 100: 1234 gives 223.4 and -9998 gives -899.8. Both
    // -32767 and -9999 are voids.
    auto opened = open(joined({demHeader(1, 30, "0.100000E+00")}) +
                       joined(demProfile(1, 100, 200, {"1234", "-32767", "-9999", "-9998"}, "100.0")));
    const DEMProfile* profile = opened->data->getProfile(0);
    ASSERT_TRUE(profile && profile->isValid());
    EXPECT_FLOAT_EQ(profile->getElev(0), 223.4f);
    EXPECT_TRUE(profile->isVoid(1));
    EXPECT_TRUE(profile->isVoid(2));
    EXPECT_FLOAT_EQ(profile->getElev(3), -899.8f);
    EXPECT_TRUE(profile->isVoid(-1));
    EXPECT_TRUE(profile->isVoid(4));
    double x = 0, y = 0;
    // Points go north by the y resolution: 200 + 2 * 30. An index past the end gives the void
    // marker instead of a coordinate.
    profile->getCoord(2, x, y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 260);
    profile->getCoord(4, x, y);
    EXPECT_EQ(x, DEMProfile::voidValueDouble());
    EXPECT_NE(profile->listing(true).find("223.40 (1234)  VOID (no data)  "), std::string::npos);

    TempDir dir;
    ASSERT_TRUE(opened->data->writeToFile(dir.file("w.dem").c_str(), false));
    // Stored integers come back unchanged, but a -9999 is written as -32767.
    EXPECT_EQ(readText(dir.file("w.dem")).substr(1024 + 144, 24), "  1234-32767-32767 -9998");
}

TEST(DEMProfile, IteratesItsPoints)
{
    auto opened = open(joined({demHeader(1)}) + joined(demProfile(1, 0, 0, {"5", "6"})));
    DEMProfile* profile = opened->data->getProfile(0);
    ASSERT_TRUE(profile);
    profile->reset();
    // atEnd holds before the first point as well as on the last, so a loop should turn on what
    // nextPoint returns.
    EXPECT_TRUE(profile->atEnd());
    EXPECT_TRUE(profile->nextPoint());
    EXPECT_FALSE(profile->atEnd());
    EXPECT_EQ(profile->currentElev(), 5);
    EXPECT_TRUE(profile->nextPoint());
    EXPECT_TRUE(profile->atEnd());
    EXPECT_FALSE(profile->nextPoint());
}

TEST(DEMProfile, RefusesDamagedProfiles)
{
    const std::string header = joined({demHeader(1)});
    // 300 values need two records, so cuts can fall between them or inside the second.
    const std::string good = joined(demProfile(1, 0, 0, numbers(300)));
    struct Case {
        const char* what;
        std::string content;
    };
    // 999999 * 999999 overflows a 32-bit int, while -5 * -5 is a plain 25, so the product alone
    // cannot tell good counts from bad.
    DemRecord hugeCount = demProfile(1, 0, 0, {"1"})[0];
    hugeCount.right(12, 6, "999999").right(18, 6, "999999");
    DemRecord negativeCount = demProfile(1, 0, 0, {"1"})[0];
    negativeCount.right(12, 6, "-5").right(18, 6, "-5");
    DemRecord longCount = demProfile(1, 0, 0, {"1"})[0];
    longCount.right(12, 6, "100000");
    DemRecord rowZero = demProfile(1, 0, 0, {"1"})[0];
    rowZero.right(0, 6, "0");
    for (const Case& c : {
             Case{"cut in the values", header + good.substr(0, 1024 + 200)},
             Case{"cut after a record", header + good.substr(0, 1024)},
             Case{"blank value", header + joined(demProfile(1, 0, 0, {"1", " ", "3"}))},
             Case{"only a line end", header + "\n"},
             Case{"blank record", header + std::string(1024, ' ')},
             Case{"counts overflow", header + hugeCount.text()},
             Case{"negative counts", header + negativeCount.text()},
             Case{"count beyond the file", header + longCount.text()},
             // A profile of no points: its points would be read as the header of the next.
             Case{"no points", header + joined(demProfile(1, 0, 0, {}))},
             Case{"no columns", header + joined(demProfile(1, 0, 0, {"1"})).replace(18, 6, "     0")},
             Case{"another column", header + joined(demProfile(2, 0, 0, {"1"}))},
             Case{"row 0", header + rowZero.text()},
         }) {
        auto opened = open(c.content);
        const DEMProfile* profile = opened->data->getProfile(0);
        EXPECT_TRUE(!profile || !profile->isValid()) << c.what;
        int rows = 0, columns = 0;
        opened->data->rasterSize(rows, columns);
        // One bad profile is enough to keep the raster from forming.
        EXPECT_EQ(rows, -1) << c.what;
    }
}

TEST(DEMDataSet, FormsARasterFromProfiles)
{
    // Profiles start at y = 0, 30 and -30 and have 10 points 30 apart, so the ground runs from -30
    // to 300: 330 / 30 + 1 = 12 rows. Start rows count up from the southernmost point.
    const std::string profiles = joined(demProfile(1, 0, 0, numbers(10))) + joined(demProfile(2, 30, 30, numbers(10))) +
                                 joined(demProfile(3, 60, -30, numbers(10)));
    auto opened = open(joined({demHeader(3)}) + profiles);
    const DEMDataSet& data = *opened->data;
    int rows = 0, columns = 0;
    data.rasterSize(rows, columns);
    EXPECT_EQ(rows, 12);
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(data.startRow(0), 1);
    EXPECT_EQ(data.startRow(1), 2);
    EXPECT_EQ(data.startRow(2), 0);
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    data.rasterBounds(minX, minY, maxX, maxY);
    // Bounds go half a cell beyond the outer points: y from -30 - 15 to 300 + 15.
    EXPECT_EQ(minX, -15);
    EXPECT_EQ(minY, -45);
    EXPECT_EQ(maxX, 75);
    EXPECT_EQ(maxY, 315);
    EXPECT_FALSE(data.getProfile(-1));
    EXPECT_FALSE(data.getProfile(3));
    EXPECT_EQ(data.getProfile(0)->firstY(), 0);

    DEMDataSet& cursor = *opened->data;
    EXPECT_FALSE(cursor.currentProfile());
    EXPECT_TRUE(cursor.nextProfile());
    EXPECT_EQ(cursor.currentProfile(), data.getProfile(0));
}

TEST(DEMDataSet, RefusesResolutionsAndCountsThatFormNoRaster)
{
    // The second profile starts so far off that a resolution of 1e-10 would ask for some 1e22
    // rows, far beyond an int.
    const std::string profiles = joined(demProfile(1, 0, 0, numbers(3))) + joined(demProfile(2, 30, 1e12, numbers(3)));
    struct Case {
        std::string resolution, second;
    };
    DemRecord noY = demProfile(2, 30, 0, numbers(3))[0];
    noY.right(48, 24, "NaN");
    const std::string unplaced = joined(demProfile(1, 0, 0, numbers(3))) + noY.text();
    for (const Case& c :
         {Case{"0.000000E+00", profiles}, Case{"-.300000E+02", profiles}, Case{"         NaN", profiles},
          Case{"0.100000E-09", profiles}, Case{"0.300000E+02", unplaced}}) {
        DemRecord a = demHeader(2);
        a.right(828, 12, c.resolution);
        int rows = 0, columns = 0;
        auto opened = open(a.text() + c.second);
        ASSERT_TRUE(opened->data->isValid()) << c.resolution;
        opened->data->rasterSize(rows, columns);
        EXPECT_EQ(rows, -1) << c.resolution;
        EXPECT_EQ(columns, -1) << c.resolution;
    }
    // A profile count that is negative or far beyond the two in the file makes the data set itself
    // invalid, not just its raster.
    for (const char* count : {"-1", "999999"}) {
        DemRecord a = demHeader(2);
        a.right(858, 6, count);
        EXPECT_FALSE(open(a.text() + profiles)->data->isValid()) << count;
    }
    EXPECT_FALSE(DEMDataSet("/nonexistent/t.dem", false).isValid());
    EXPECT_FALSE(DEMDataSet(static_cast<FILE*>(nullptr)).isValid());
}

TEST(DEMDataSet, ReadsTheSameWithAnyLineEndAndLocale)
{
    // Made before the locale changes, because snprintf could otherwise write a decimal comma into
    // the fixtures.
    const std::vector<DemRecord> records = [] {
        std::vector<DemRecord> all{demHeader(2, 30, "0.500000E+00")};
        for (int column = 1; column <= 2; ++column)
            for (const DemRecord& r : demProfile(column, 30.0 * column, 0, numbers(200, -50), "12.25"))
                all.push_back(r);
        return all;
    }();
    // A decimal comma in the process's locale must not change a number. Where the locale is missing the
    // line ends are still compared.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const char* end : {"", "\n", "\r\n"}) {
        auto opened = open(joined(records, end));
        const DEMProfile* profile = opened->data->getProfile(1);
        ASSERT_TRUE(profile && profile->isValid()) << (int)std::strlen(end);
        EXPECT_EQ(opened->data->header()->fields().zResolution, 0.5f);
        // Half steps and 12.25 are exact in binary, so equality can be asked for: 149 * 0.5 +
        // 12.25 = 86.75.
        EXPECT_EQ(profile->getElev(199), 149 * 0.5f + 12.25f);
        EXPECT_EQ(profile->firstX(), 60);
    }
    std::setlocale(LC_NUMERIC, "C");
}

TEST(DEMDataSet, ReadsProfilesLetGoAgainInAnyOrder)
{
    // Three times the number held, so that profiles must be let go.
    constexpr int kCount = 3 * DEMDataSet::kHeldProfiles;
    // Lengths and first values differ from column to column, so that a profile read at the wrong
    // place cannot match. Column 1 has 149 values from 100.
    auto valuesOf = [](int column) { return numbers(140 + 9 * column, 100 * column); };
    std::vector<DemRecord> records{demHeader(kCount)};
    for (int column = 1; column <= kCount; ++column)
        for (const DemRecord& r : demProfile(column, 30.0 * column, 0, valuesOf(column)))
            records.push_back(r);
    for (const char* end : {"", "\r\n"}) {
        auto opened = open(joined(records, end));
        DEMDataSet& data = *opened->data;
        int rows = 0, columns = 0;
        data.rasterSize(rows, columns);
        ASSERT_EQ(columns, kCount);
        // Forwards, backwards and hopping, so that each profile is let go and read again more than once.
        std::vector<int> order;
        order.reserve(3 * kCount);
        for (int i = 0; i < kCount; ++i)
            order.push_back(i);
        for (int i = kCount - 1; i >= 0; --i)
            order.push_back(i);
        for (int i = 0; i < kCount; ++i)
            order.push_back(i * 7 % kCount);
        for (const int i : order) {
            // Use the pointer before the next getProfile, which may let this profile go.
            const DEMProfile* profile = data.getProfile(i);
            ASSERT_TRUE(profile && profile->isValid()) << i;
            const std::vector<std::string> expected = valuesOf(i + 1);
            ASSERT_EQ(profile->count(), static_cast<int>(expected.size())) << i;
            EXPECT_EQ(profile->firstX(), 30.0 * (i + 1));
            EXPECT_EQ(profile->getElev(0), std::stof(expected.front())) << i;
            EXPECT_EQ(profile->getElev(profile->count() - 1), std::stof(expected.back())) << i;
        }
        // The cursor walks the same profiles, and the whole file writes back as it was read.
        data.reset();
        for (int i = 0; i < kCount; ++i) {
            ASSERT_TRUE(data.nextProfile());
            EXPECT_EQ(data.currentProfile()->column(), i + 1);
        }
        EXPECT_EQ(recordsOf(data), static_cast<int>(records.size()));

        // A file cut short once opened gives profiles read again that are not valid, and rows that fail.
        EXPECT_FALSE(data.lostProfiles());
        // Leaves record A and the two records of the first profile, 146 + 3 values. With two-byte
        // line ends the third record loses its last 4 bytes, which are blank.
        std::filesystem::resize_file(opened->dir.file("t.dem"), 1024 * 3);
        // Each row of this iterator is one profile, so the second row needs a profile that was cut
        // off.
        DemRowIteratorData32 elevations(&data, kCount, rows);
        Ovin::DataBuffer row(elevations.rowBytes());
        elevations.getRow(&row); // the first profile lies whole before the cut
        EXPECT_FALSE(data.lostProfiles());
        elevations.incrementRowPointer();
        try {
            elevations.getRow(&row);
            ADD_FAILURE() << "a profile lost with the file's end gave a row";
        } catch (Ovin::FormatCodecException* e) {
            EXPECT_EQ(e->getExceptionType(), Ovin::FormatCodecException::kCorruptImageFile);
            delete e;
        }
        EXPECT_TRUE(data.lostProfiles());
        EXPECT_FALSE(data.getProfile(1)->isValid());
    }
}
