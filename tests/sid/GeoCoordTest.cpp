/*
 * Checks GeoCoord, the mapping between pixel and map coordinates, through the three ways it
 * travels: arithmetic, world files and metadata. Each way is tested as a round trip where
 * possible, so a value goes out and must come back equal. Reading reports success and a separate
 * found flag, because a missing world file or empty metadata is no error.
 */
#include "sid/metadata/GeoCoord.h"
#include "sid/metadata/MetadataAcc.h"
#include "sid/support/IOStreamUtils.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>

using namespace Sid;

namespace {

// Rewinds after writing, as a reader would otherwise start at the end and find nothing.
std::unique_ptr<IOStreamInf> streamOf(const std::string& text)
{
    std::unique_ptr<IOStreamInf> stream(IOStreamUtils::openTempStream());
    stream->write(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size()));
    stream->seek(0, kSeekFromStart);
    return stream;
}

} // namespace

TEST(GeoCoord, MapsPixelsBothWays)
{
    const GeoCoord plain;
    double gx = 0, gy = 0;
    // The default has its origin at 0, 0 and a y resolution of -1, so rows count downwards on the
    // map: row 3 is y -3.
    plain.pixelToGeo(2, 3, 1, gx, gy);
    EXPECT_EQ(gx, 2);
    EXPECT_EQ(gy, -3);
    // At mag 0.5 a pixel covers twice the distance, so the same pixel lies at 4, -6.
    plain.pixelToGeo(2, 3, 0.5, gx, gy);
    EXPECT_EQ(gx, 4);
    EXPECT_EQ(gy, -6);

    const GeoCoord rotated(100, 200, 2, -3, 0.5, 0.25, nullptr);
    double col = 0, row = 0;
    rotated.pixelToGeo(7, 11, 0.25, gx, gy);
    ASSERT_EQ(rotated.geoToPixel(gx, gy, 0.25, col, row), kSuccess);
    EXPECT_NEAR(col, 7, 1e-9);
    EXPECT_NEAR(row, 11, 1e-9);
    // The resolutions multiply to 2 * 3 and the rotations to 6 * 1, so the determinant is 0 and
    // the mapping has no inverse.
    EXPECT_EQ(GeoCoord(0, 0, 2, 3, 6, 1, nullptr).geoToPixel(1, 1, 1, col, row), kFailure);

    // The scene's corner is rounded to whole pixels before it is mapped: 4.4 becomes 4 and 6.6
    // becomes 7. That puts the new origin at 10 + 16 = 26 and 20 - 28 = -8.
    const GeoCoord scene = GeoCoord(10, 20, 2, -2, 0, 0, "WKT").getGeoCoordForScene(Scene(4.4, 6.6, 10, 10, 0.5));
    EXPECT_EQ(scene.getX(), 10 + 2 * 4 / 0.5);
    EXPECT_EQ(scene.getY(), 20 - 2 * 7 / 0.5);
    EXPECT_EQ(scene.getXRes(), 4);
    EXPECT_STREQ(scene.getWKT(), "WKT");
    EXPECT_NE(GeoCoord(0, 0, 1, -1, 0, 0, "W"), GeoCoord());
    EXPECT_EQ(GeoCoord(0, 0, 1, -1, 0, 0, nullptr), GeoCoord());
}

TEST(GeoCoord, ReadsAndWritesWorldFiles)
{
    GeoCoord geo(0, 0, 1, -1, 0, 0, "KEEP");
    EXPECT_EQ(geo.readWorldFile(*streamOf("1 0 0 -1 100.5 200.5")), kSuccess);
    EXPECT_EQ(geo.getX(), 100.5);
    EXPECT_EQ(geo.getY(), 200.5);
    EXPECT_STREQ(geo.getWKT(), "KEEP");
    // Five numbers where six are needed. The object must keep its old values, so x is still 100.5
    // afterwards.
    EXPECT_EQ(geo.readWorldFile(*streamOf("1\n0\n0\n-1\n7")), kWorldFileReadFailed);
    EXPECT_EQ(geo.getX(), 100.5);
    EXPECT_EQ(geo.readWorldFile(*streamOf("")), kWorldFileReadFailed);

    // Written and read in the C locale whatever the process has chosen.
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.utf8");
    Testing::TempDir dir;
    const FileSpec image((dir.path() / "Map.SID").c_str());
    const GeoCoord written(1.25, -2.5, 0.125, -0.25, 0.5, 0.75, nullptr);
    EXPECT_EQ(written.writeWorldFile(image, true), kSuccess);
    // The first line is the x resolution with 15 decimals: 17 characters and the newline.
    EXPECT_EQ(Testing::readText(dir.file("Map.SDW")).substr(0, 18), "0.125000000000000\n");
    // The lower-case name no longer matches what would be derived from Map.SID, so the reader has
    // to find it regardless of case.
    std::rename(dir.file("Map.SDW").c_str(), dir.file("map.sdw").c_str());
    GeoCoord back;
    bool found = false;
    EXPECT_EQ(back.readWorldFile(image, true, found), kSuccess);
    EXPECT_TRUE(found);
    // Exact comparison works because these values are all binary fractions that 15 decimals hold
    // in full.
    EXPECT_EQ(back, written);
    if (previous)
        std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(back.readWorldFile(FileSpec((dir.path() / "none.tif").c_str()), true, found), kSuccess);
    EXPECT_FALSE(found);

    // Linux's /dev/full opens normally but fails writes for lack of space, so the error shows up
    // only once data is really written out.
    if (FileUtils::fileExists("/dev/full")) {
        EXPECT_EQ(written.writeWorldFile(FileSpec("/dev/full"), false), kWorldFileWriteFailed);
    }

    // A three-character suffix gives its first and last characters followed by a w, whose case
    // follows the suffix: "Sid" gives "Sdw". Other lengths fall back to "xxx".
    const struct {
        const char *path, *suffix;
    } suffixes[] = {{"a.sid", "sdw"}, {"a.SID", "SDW"}, {"a.Sid", "Sdw"}, {"a.jp2", "j2w"},
                    {"a.tif", "tfw"}, {"a.x", "xxx"},   {"a", "xxx"}};
    for (const auto& c : suffixes) {
        char suffix[4] = {};
        EXPECT_EQ(GeoCoord::getWorldFileExtension(FileSpec(c.path), suffix), kSuccess);
        EXPECT_STREQ(suffix, c.suffix) << c.path;
    }
    EXPECT_EQ(GeoCoord::getWorldFileExtension(FileSpec("a.b"), nullptr), kNoWorldFileSuffix);
}

TEST(GeoCoord, MovesThroughMetadata)
{
    MetadataDatabase db;
    EXPECT_EQ(GeoCoord(5, 6, 2, -3, 0, 0, nullptr).writeMetadata(db), kSuccess);
    // Rotations of zero are left out of the metadata, and reading takes their absence as zero.
    EXPECT_FALSE(db.has(kTagXRotation));
    GeoCoord back;
    bool found = false;
    EXPECT_EQ(back.readMetadata(db, found), kSuccess);
    EXPECT_TRUE(found);
    EXPECT_EQ(back, GeoCoord(5, 6, 2, -3, 0, 0, nullptr));

    MetadataAcc acc(db);
    const struct {
        // The y resolution is always read as negative: 2 is flipped, -2 stays, and 0, which could
        // not be inverted, becomes -1.
        double stored, yRes;
    } steps[] = {{2, -2}, {-2, -2}, {0, -1}};
    for (const auto& c : steps) {
        acc.set_y_res(c.stored);
        EXPECT_EQ(back.readMetadata(db, found), kSuccess);
        EXPECT_EQ(back.getYRes(), c.yRes) << c.stored;
    }
    // One rotation without the other is ignored, so x rotation stays 0 until y rotation is set as
    // well.
    acc.set_x_rot(4);
    EXPECT_EQ(back.readMetadata(db, found), kSuccess);
    EXPECT_EQ(back.getXRot(), 0);
    acc.set_y_rot(5);
    acc.set_string(kTagWKT, "TEXT");
    EXPECT_EQ(back.readMetadata(db, found), kSuccess);
    EXPECT_EQ(back.getXRot(), 4);
    EXPECT_STREQ(back.getWKT(), "TEXT");

    MetadataDatabase empty;
    EXPECT_EQ(back.readMetadata(empty, found), kSuccess);
    // The flag was true from the reads above, so it must be cleared explicitly when nothing is
    // found.
    EXPECT_FALSE(found);
}
