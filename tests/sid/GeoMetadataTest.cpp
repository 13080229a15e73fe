/*
 * Tests the conversion of coordinate systems to WKT text, from user input, DOQ keys and IMG keys,
 * using GDAL underneath. Results are mostly compared as coordinate systems against the text GDAL
 * gives for a known EPSG code, since equal systems may be written differently. Tests that need
 * GDAL's data files use the GdalData fixture; the first test instead takes the setting away to see
 * the failure.
 */
#include "sid/metadata/GeoMetadataUtils.h"
#include "sid/metadata/ImgMetadata.h"
#include "sid/metadata/MetadataAcc.h"
#include "sid/support/IOStreamUtils.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

using namespace Sid;

namespace {

// Owns the array a conversion hands back and frees it with delete[]. It keeps one pointer, so a
// second result stored in the same holder would leak the first; the tests use a fresh one for
// every success.
struct Wkt {
    ~Wkt() { delete[] text; }
    char* text = nullptr;
};

// GDAL's data directory for the tests; Debian leaves the variable unset.
class GdalData : public ::testing::Test {
protected:
    // Runs before each test of the fixture and overwrites any value an earlier test left behind.
    void SetUp() override { setenv("GDAL_DATA", "/usr/share/gdal", 1); }
};

// Reports a failed conversion but still returns, with an empty string, so callers never build a
// std::string from null.
std::string epsg(int code)
{
    Wkt wkt;
    EXPECT_EQ(GeoMetadataUtils::convertSRSToWKT(("EPSG:" + std::to_string(code)).c_str(), wkt.text), kSuccess);
    return wkt.text ? wkt.text : "";
}

std::string printed(const char* wkt)
{
    std::unique_ptr<IOStreamInf> stream(IOStreamUtils::openTempStream());
    GeoMetadataUtils::printWKT(wkt, *stream);
    // The size is taken from the end of the stream, and the seek back to the start must come
    // before the read.
    const auto length = IOStreamUtils::getEndPos(*stream);
    std::string text(static_cast<std::size_t>(length), '\0');
    stream->seek(0, kSeekFromStart);
    stream->read(reinterpret_cast<std::uint8_t*>(text.data()), static_cast<std::uint32_t>(length));
    return text;
}

} // namespace

TEST(GeoMetadataUtils, NeedsGdalData)
{
    const char* kept = std::getenv("GDAL_DATA");
    // Copied because the pointer from getenv may not survive the changes below.
    const std::string saved = kept ? kept : "";
    unsetenv("GDAL_DATA");
    Wkt wkt;
    EXPECT_EQ(GeoMetadataUtils::convertSRSToWKT("EPSG:4326", wkt.text), kGdalDataInvalid);
    EXPECT_EQ(wkt.text, nullptr);
    EXPECT_EQ(GeoMetadataUtils::validateWKT("nonsense"), kWktInvalid); // runs without the environment
    setenv("GDAL_DATA", "/no/such/dir", 1);
    EXPECT_EQ(GeoMetadataUtils::isGDALEnvValid(), kGdalDataInvalid);
    if (kept)
        setenv("GDAL_DATA", saved.c_str(), 1);
}

TEST_F(GdalData, ConvertsComparesAndLooksUp)
{
    const std::string utm = epsg(26917);
    ASSERT_FALSE(utm.empty());
    EXPECT_EQ(GeoMetadataUtils::validateWKT(utm.c_str()), kSuccess);
    EXPECT_EQ(GeoMetadataUtils::validateWKT("PROJCS[broken"), kWktInvalid);
    EXPECT_TRUE(GeoMetadataUtils::wktsAreEqual(utm.c_str(), epsg(26917).c_str()));
    EXPECT_FALSE(GeoMetadataUtils::wktsAreEqual(utm.c_str(), epsg(26918).c_str()));
    // Text that can't be parsed compares as unequal and raises no error.
    EXPECT_FALSE(GeoMetadataUtils::wktsAreEqual(utm.c_str(), "bad"));
    int code = 0;
    EXPECT_EQ(GeoMetadataUtils::getEPSGForWKT(utm.c_str(), code), kSuccess);
    EXPECT_EQ(code, 26917);
    EXPECT_EQ(GeoMetadataUtils::getEPSGForWKT("no brackets", code), kWktInvalid);
    // The failure also overwrites the 26917 found before, so a stale code can't be taken for a
    // result.
    EXPECT_EQ(code, -1);
    // The bracket is there, but a keyword of 31 letters before it is refused as invalid.
    EXPECT_EQ(GeoMetadataUtils::getEPSGForWKT((std::string(31, 'A') + "[\"x\"]").c_str(), code), kWktInvalid);
    // Well-formed text without an EPSG code is a success with -1, unlike the invalid texts above.
    EXPECT_EQ(GeoMetadataUtils::getEPSGForWKT("LOCAL_CS[\"x\",UNIT[\"metre\",1]]", code), kSuccess);
    EXPECT_EQ(code, -1);

    // User input that names a file or a URL is refused, not read.
    Wkt wkt;
    EXPECT_EQ(GeoMetadataUtils::convertSRSToWKT("/etc/passwd", wkt.text), kSrsNotConvertible);
    EXPECT_EQ(GeoMetadataUtils::convertSRSToWKT("http://localhost/srs", wkt.text), kSrsNotConvertible);
    EXPECT_EQ(wkt.text, nullptr);

    // The process's own locale is left alone.
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // A copy, since a later setlocale call may overwrite the returned string. Passing null, as
    // here and below, only asks for the locale.
    const std::string kept = before ? before : "";
    Wkt again;
    EXPECT_EQ(GeoMetadataUtils::convertSRSToWKT("EPSG:4326", again.text), kSuccess);
    EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), kept);

    char* messages = nullptr;
    EXPECT_EQ(GeoMetadataUtils::debugWKT(utm.c_str(), messages), kSuccess);
    delete[] messages;
}

TEST(GeoMetadataUtils, PrintsIndented)
{
    EXPECT_EQ(printed(""), "\n");
    EXPECT_EQ(printed("plain"), "plain\n");
    // A nested element starts on a new line, indented by 2 and then 5 spaces, and UNIT returns to
    // 2 once GEOGCS is closed. The comma before the plain 1 causes no break. A final newline is
    // added even to empty text.
    EXPECT_EQ(printed("PROJCS[\"p\",GEOGCS[\"g\",DATUM[\"d\"]],UNIT[\"u\",1]]"),
              "PROJCS[\"p\",\n  GEOGCS[\"g\",\n     DATUM[\"d\"]],\n  UNIT[\"u\",1]]\n");
}

TEST_F(GdalData, MakesWktFromDoqKeys)
{
    MetadataDatabase db;
    MetadataAcc acc(db);
    acc.set_pcs(26917);
    acc.set_datum(4);
    Wkt wkt;
    // Two of the three keys are not enough; the units are still missing.
    EXPECT_EQ(DOQMetadata::getWKT(db, wkt.text), kMetadataNotFound);
    acc.set_units(1);
    EXPECT_TRUE(DOQMetadata::hasDOQTags(db));
    ASSERT_EQ(DOQMetadata::getWKT(db, wkt.text), kSuccess);
    EXPECT_TRUE(GeoMetadataUtils::wktsAreEqual(wkt.text, epsg(26917).c_str()));
    EXPECT_EQ(DOQMetadata::removeDOQTags(db), kSuccess);
    EXPECT_FALSE(DOQMetadata::hasDOQTags(db));
    Wkt none;
    // The code 1 names no projected system, so there is nothing to convert.
    EXPECT_EQ(DOQMetadata::getWKT(1, 0, 0, none.text), kNoWktForPcs);
}

TEST_F(GdalData, MakesWktFromImgKeys)
{
    // UTM zone 17 north on GRS 1980 is EPSG 26917's projection; south of the equator 26917 no more.
    const double north[] = {0, 0, 0, 1, 0, 0, 0, 0};
    ImgProjection utm;
    utm.number = 1;
    utm.name = "UTM";
    utm.zone = 17;
    utm.parameters = north;
    utm.parameterCount = 8;
    // The two lengths are the semi-axes in meters; the flattening follows from them.
    utm.spheroid = {"GRS 1980", 6378137.0, 6356752.314140356, 0, 0};
    ImgDatum nad83;
    nad83.name = "NAD83";
    nad83.type = 1;
    ImgMapInfo meters{"UTM", "meters"};
    Wkt wkt;
    // The projection object is reused and altered from here on, so each later step starts from
    // what the previous one left in it.
    ASSERT_EQ(IMGMetadata::getWKT(&nad83, &utm, &meters, wkt.text), kSuccess);
    EXPECT_TRUE(GeoMetadataUtils::wktsAreEqual(wkt.text, epsg(26917).c_str())) << wkt.text;

    // Another spheroid than WGS 84 is kept: NAD27 on Clarke 1866 in UTM 17 is EPSG 26717.
    utm.spheroid = {"Clarke 1866", 6378206.4, 6356583.8, 0, 0};
    ImgDatum nad27;
    nad27.name = "NAD27";
    nad27.type = 1;
    Wkt clarke;
    ASSERT_EQ(IMGMetadata::getWKT(&nad27, &utm, &meters, clarke.text), kSuccess);
    EXPECT_TRUE(GeoMetadataUtils::wktsAreEqual(clarke.text, epsg(26717).c_str())) << clarke.text;

    const double south[] = {0, 0, 0, -1};
    utm.parameters = south;
    utm.parameterCount = 4;
    Wkt southern;
    // The datum may be null; the spheroid in the projection then has to do.
    ASSERT_EQ(IMGMetadata::getWKT(nullptr, &utm, &meters, southern.text), kSuccess);
    // UTM adds 10,000,000 meters to northings south of the equator so that they stay positive.
    EXPECT_NE(std::string(southern.text).find("\"false_northing\",10000000]"), std::string::npos) << southern.text;

    // A sphere has no flattening; the text must not hold an infinity.
    utm.spheroid = {"Sphere", 6370997.0, 6370997.0, 0, 0};
    // Inverse flattening is a / (a - b), and with equal axes that divides by zero.
    Wkt sphere;
    ASSERT_EQ(IMGMetadata::getWKT(nullptr, &utm, &meters, sphere.text), kSuccess);
    EXPECT_EQ(std::string(sphere.text).find("inf"), std::string::npos) << sphere.text;
    EXPECT_EQ(GeoMetadataUtils::validateWKT(sphere.text), kSuccess);

    // A local system from the map information alone, with the units of the table.
    MetadataDatabase db;
    MetadataAcc acc(db);
    acc.set_string("IMG::PROJECTION:NAME", "Site grid");
    acc.set_string("IMG::HORIZONTAL_UNITS", "feet");
    EXPECT_TRUE(IMGMetadata::hasIMGTags(db));
    Wkt local;
    ASSERT_EQ(IMGMetadata::getWKT(db, local.text), kSuccess);
    // rfind with position 0 tests whether the text starts with the name.
    EXPECT_EQ(std::string(local.text).rfind("LOCAL_CS[\"Site grid\"", 0), 0u) << local.text;
    // Feet here are US survey feet, 1200/3937 of a meter, not the international 0.3048.
    EXPECT_NE(std::string(local.text).find("0.3048006096"), std::string::npos) << local.text;

    // No units name: a status, not an abort inside GDAL.
    ImgMapInfo unnamed{"grid", nullptr};
    // The holder stays null through both failures, the second of which has no input at all.
    Wkt noUnits;
    EXPECT_EQ(IMGMetadata::getWKT(nullptr, nullptr, &unnamed, noUnits.text), kFailure);
    EXPECT_EQ(IMGMetadata::getWKT(nullptr, nullptr, nullptr, noUnits.text), kFailure);

    // Numbers 15 and above 20 are local systems.
    utm.number = 15;
    Wkt fifteen;
    ASSERT_EQ(IMGMetadata::getWKT(nullptr, &utm, &meters, fifteen.text), kSuccess);
    EXPECT_EQ(std::string(fifteen.text).rfind("LOCAL_CS", 0), 0u) << fifteen.text;

    // Zones are normalized: 3101 becomes 101, a negative zone loses its sign, and an unknown one
    // gives 0.
    EXPECT_EQ(IMGMetadata::usgsZone(3101), 101);
    EXPECT_EQ(IMGMetadata::usgsZone(12345), 0);
    EXPECT_EQ(IMGMetadata::usgsZone(-101), 101);
    // The name is matched regardless of case; the metadata above used "feet".
    EXPECT_EQ(IMGMetadata::unitSize("FEET"), 0.3048006096012192);
    // The keys set through the accessor above must be gone afterwards, so the database no longer
    // counts as holding IMG data.
    EXPECT_EQ(IMGMetadata::removeIMGTags(db), kSuccess);
    EXPECT_FALSE(IMGMetadata::hasIMGTags(db));
}
