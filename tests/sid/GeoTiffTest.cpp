/*
 * Checks how GeoTIFFMetadata carries georeferencing between a TIFF directory (IFD) and a
 * MetadataDatabase, in both directions. Some cases build a directory by hand, load it into a
 * database and read the placement back through GeoCoord; others start from a database, save or
 * write it, and inspect the tags. The last test also has libtiff and libgeotiff read the written
 * box. Tags may place the outer corner of a pixel while GeoCoord holds its centre, and that
 * half-pixel step runs through the expected numbers.
 */
#include "sid/metadata/GeoCoord.h"
#include "sid/metadata/GeoMetadataUtils.h"
#include "sid/metadata/GeoTiffMetadata.h"
#include "sid/metadata/MetadataAcc.h"
#include "sid/support/IOStreamUtils.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <geotiffio.h>
#include <tiffio.h>
#include <xtiffio.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace Sid;

namespace {

void addDoubles(IFD& ifd, std::uint16_t tag, std::vector<double> values)
{
    ifd.addEntry(new IFD::Entry(tag, IFD::kDouble, static_cast<std::uint32_t>(values.size()), values.data()));
}

// Adds tag 34735, the GeoTIFF key directory. The fourth short of the header is the number of keys;
// each key then takes four shorts: id, location, count and value. Location 0 means that the last
// short is the value itself; another location names the tag that holds it, and the last short is
// an offset into that tag.
void addKeys(IFD& ifd, std::vector<std::uint16_t> shorts)
{
    ifd.addEntry(new IFD::Entry(34735, IFD::kShort, static_cast<std::uint32_t>(shorts.size()), shorts.data()));
}

class GeoTiff : public ::testing::Test {
protected:
    void SetUp() override { setenv("GDAL_DATA", "/usr/share/gdal", 1); }
};

} // namespace

TEST_F(GeoTiff, LoadsTheGeoreferenceOfTags)
{
    const double s = 2.5, X = 1000, Y = 5000;
    for (const std::uint16_t raster : {1, 2}) {
        IFD ifd;
        addDoubles(ifd, 33550, {s, s, 0});
        addDoubles(ifd, 33922, {0, 0, 0, X, Y, 0});
        addKeys(ifd, {1, 1, 0, 1, 1025, 0, 1, raster});
        EXPECT_TRUE(GeoTIFFMetadata::hasGeoTIFFTags(ifd));
        MetadataDatabase db;
        ASSERT_EQ(GeoTIFFMetadata::loadMetadata(ifd, db), kSuccess);
        GeoCoord geo;
        bool found = false;
        ASSERT_EQ(geo.readMetadata(db, found), kSuccess);
        ASSERT_TRUE(found);
        // Raster type 1 ties the outer corner of a pixel, so its centre lies 2.5 / 2 = 1.25
        // further in, at X 1001.25 and Y 4998.75; Y falls because rows run downwards. Type 2 ties
        // the centre and keeps 1000 and 5000.
        const double half = raster == 1 ? s / 2 : 0;
        EXPECT_EQ(geo.getX(), X + half) << raster;
        EXPECT_EQ(geo.getY(), Y - half) << raster;
        EXPECT_EQ(geo.getXRes(), s);
        EXPECT_EQ(geo.getYRes(), -s);
        EXPECT_TRUE(db.has("GEOTIFF_NUM::1025::GTRasterTypeGeoKey"));
        EXPECT_TRUE(db.has("GEOTIFF_CHAR::GTRasterTypeGeoKey"));
        EXPECT_TRUE(GeoTIFFMetadata::hasGeoTIFFTags(db));

        // And back: the same tags.
        IFD saved;
        // Saving must take the half pixel off again: the tie point returns to 1000 and 5000 for
        // both raster types, not to the centre that GeoCoord reported.
        ASSERT_EQ(GeoTIFFMetadata::saveMetadata(db, saved), kSuccess);
        const auto* scale = static_cast<const double*>(saved.findEntry(33550)->values());
        const auto* tie = static_cast<const double*>(saved.findEntry(33922)->values());
        EXPECT_EQ(scale[0], s);
        EXPECT_EQ(scale[1], s);
        EXPECT_EQ(tie[3], X);
        EXPECT_EQ(tie[4], Y);
    }

    // A scale without a tie point cannot place the image. The keys are still loaded, with success,
    // but no origin is stored.
    IFD scaleOnly;
    addDoubles(scaleOnly, 33550, {1, 1, 0});
    addKeys(scaleOnly, {1, 1, 0, 1, 1024, 0, 1, 1});
    MetadataDatabase keysOnly;
    ASSERT_EQ(GeoTIFFMetadata::loadMetadata(scaleOnly, keysOnly), kSuccess);
    EXPECT_TRUE(keysOnly.has("GEOTIFF_NUM::1024::GTModelTypeGeoKey"));
    EXPECT_FALSE(keysOnly.has(kTagXYOrigin));

    // The transformation matrix has sixteen values; with fifteen the tag is passed over and
    // loading still succeeds.
    IFD short15;
    addDoubles(short15, 34264, std::vector<double>(15, 1.0));
    MetadataDatabase none;
    ASSERT_EQ(GeoTIFFMetadata::loadMetadata(short15, none), kSuccess);
    EXPECT_FALSE(none.has(kTagXYOrigin));

    // The matrix is read by rows: x = 2 col + 0.5 row + 100 and y = 0.25 col - 3 row + 200. Raster
    // type 2 means centres, so 100 and 200 arrive without a half-pixel shift.
    IFD rotated;
    addDoubles(rotated, 34264, {2, 0.5, 0, 100, 0.25, -3, 0, 200, 0, 0, 0, 0, 0, 0, 0, 1});
    addKeys(rotated, {1, 1, 0, 1, 1025, 0, 1, 2});
    MetadataDatabase matrix;
    ASSERT_EQ(GeoTIFFMetadata::loadMetadata(rotated, matrix), kSuccess);
    GeoCoord geo;
    bool found = false;
    ASSERT_EQ(geo.readMetadata(matrix, found), kSuccess);
    EXPECT_EQ(geo, GeoCoord(100, 200, 2, -3, 0.5, 0.25, nullptr));
}

// A damaged key is passed over, as libgeotiff refuses it; the sound key and the placement beside it are kept.
TEST_F(GeoTiff, PassesOverDamagedKeysAndKeepsTheRest)
{
    // Each damaged key is four shorts that follow one sound key in the directory. withAscii adds
    // the text tag, so that a length out of range is tested apart from a missing tag.
    const struct {
        std::vector<std::uint16_t> damaged;
        bool withAscii;
    } cases[] = {
        {{1024, 0, 0, 1}, false},     // count 0
        {{1024, 999, 1, 0}, false},   // an unknown location
        {{3073, 34737, 1, 0}, false}, // no ASCII params
        {{3073, 34737, 40, 0}, true}, // past the ASCII params
        {{2049, 34736, 1, 0}, false}, // no double params
        {{1024, 0, 3, 7}, false},     // three values in the place of one
    };
    for (const auto& c : cases) {
        IFD ifd;
        std::vector<std::uint16_t> keys = {1, 1, 0, 2, 1025, 0, 1, 1};
        keys.insert(keys.end(), c.damaged.begin(), c.damaged.end());
        addKeys(ifd, keys);
        addDoubles(ifd, 33550, {2, 2, 0});
        addDoubles(ifd, 33922, {0, 0, 0, 100, 200, 0});
        if (c.withAscii)
            ifd.addEntry(new IFD::Entry(34737, IFD::kAscii, 4, "ab|"));
        MetadataDatabase db;
        ASSERT_EQ(GeoTIFFMetadata::loadMetadata(ifd, db), kSuccess) << c.damaged[0];
        EXPECT_TRUE(db.has("GEOTIFF_NUM::1025::GTRasterTypeGeoKey"));
        int keysRead = 0;
        // Counting the records by prefix shows that the damaged key left no number record under
        // another name; 13 is the length of GEOTIFF_NUM::.
        for (unsigned int i = 0; i < db.getIndexCount(); ++i) {
            const MetadataRecord* record = nullptr;
            db.getDataByIndex(i, record);
            keysRead += std::strncmp(record->getTagName(), "GEOTIFF_NUM::", 13) == 0;
        }
        EXPECT_EQ(keysRead, 1) << c.damaged[0];
        GeoCoord geo;
        bool found = false;
        ASSERT_EQ(geo.readMetadata(db, found), kSuccess);
        ASSERT_TRUE(found);
        EXPECT_EQ(geo.getX(), 101);
        EXPECT_EQ(geo.getY(), 199);
    }
    // The first list ends before its header is complete, so nothing is loaded. The second
    // announces five keys but holds one, and that one is still read.
    for (const std::vector<std::uint16_t>& shorts :
         {std::vector<std::uint16_t>{1, 1, 0}, {1, 1, 0, 5, 1025, 0, 1, 1}}) {
        IFD ifd;
        addKeys(ifd, shorts);
        MetadataDatabase db;
        EXPECT_EQ(GeoTIFFMetadata::loadMetadata(ifd, db), kSuccess);
        EXPECT_EQ(db.has("GEOTIFF_NUM::1025::GTRasterTypeGeoKey"), shorts.size() > 4);
    }
    // A key directory of type long instead of short is ignored rather than reported as an error.
    IFD wrongType;
    const std::uint32_t longs[] = {1, 1, 0, 0};
    wrongType.addEntry(new IFD::Entry(34735, IFD::kLong, 4, longs));
    MetadataDatabase db;
    EXPECT_EQ(GeoTIFFMetadata::loadMetadata(wrongType, db), kSuccess);
    EXPECT_FALSE(GeoTIFFMetadata::hasGeoTIFFTags(db));
}

TEST_F(GeoTiff, SavesKeysOfTheDatabase)
{
    MetadataDatabase db;
    MetadataAcc acc(db);
    acc.set_pcs(26911);
    acc.set_string(kTagPCSCitation, "NAD83 / UTM 11");
    acc.set_string("GEOTIFF_NUM::2049::GeogCitationGeoKey", "NAD83");
    // The GEOTIFF_CHAR record adds no key to the saved directory: the count below is three,
    // without key 1024.
    acc.set_string("GEOTIFF_CHAR::GTModelTypeGeoKey", "ModelTypeProjected");
    IFD ifd;
    ASSERT_EQ(GeoTIFFMetadata::saveMetadata(db, ifd), kSuccess);
    const auto* keys = static_cast<const std::uint16_t*>(ifd.findEntry(34735)->values());
    EXPECT_EQ(keys[3], 3);
    // Keys come out in ascending order, not in the order they were set. The texts share tag 34737,
    // each closed by a bar: NAD83| takes 6 characters from offset 0, and the 15 of the other start
    // at 6.
    EXPECT_EQ(std::vector<std::uint16_t>(keys + 4, keys + 16),
              (std::vector<std::uint16_t>{2049, 34737, 6, 0, 3072, 0, 1, 26911, 3073, 34737, 15, 6}));
    EXPECT_STREQ(static_cast<const char*>(ifd.findEntry(34737)->values()), "NAD83|NAD83 / UTM 11|");

    MetadataDatabase back;
    ASSERT_EQ(GeoTIFFMetadata::loadMetadata(ifd, back), kSuccess);
    const char* citation = nullptr;
    ASSERT_EQ(MetadataAcc(back).get_string("GEOTIFF_NUM::3073::PCSCitationGeoKey", citation), kSuccess);
    EXPECT_STREQ(citation, "NAD83 / UTM 11");

    // Keys that a directory cannot hold are refused.
    MetadataDatabase bad;
    // A key entry has a count but no dimensions, so a two-by-two array has no place in it.
    const unsigned int dims[] = {2, 2};
    const unsigned short four[] = {1, 2, 3, 4};
    bad.add(MetadataRecord("GEOTIFF_NUM::1024::GTModelTypeGeoKey", kMetadataUint16, four, 2, dims));
    IFD refused;
    EXPECT_EQ(GeoTIFFMetadata::saveMetadata(bad, refused), kFailure);
    MetadataDatabase big;
    // Key ids are 16 bits wide, so 70000 is past the limit of 65535.
    MetadataAcc(big).set_uint16("GEOTIFF_NUM::70000", static_cast<unsigned short>(1));
    EXPECT_EQ(GeoTIFFMetadata::saveMetadata(big, refused), kFailure);
    MetadataDatabase typed;
    // The value 1 would fit, but a 32-bit unsigned record is refused by its type.
    MetadataAcc(typed).set_uint32("GEOTIFF_NUM::1024", 1u);
    EXPECT_EQ(GeoTIFFMetadata::saveMetadata(typed, refused), kFailure);

    EXPECT_EQ(GeoTIFFMetadata::removeGeoTIFFTags(back), kSuccess);
    EXPECT_FALSE(GeoTIFFMetadata::hasGeoTIFFTags(back));
    // The projected system code that set_pcs stores must outlive the removal.
    MetadataAcc(back).set_pcs(1);
    MetadataAcc(back).set_string("GEOTIFF_CHAR::GTModelTypeGeoKey", "x");
    GeoTIFFMetadata::removeGeoTIFFTags(back);
    EXPECT_TRUE(back.has(kTagProjectedCSType));

    // The pointer starts out as not null to show that a failing getWKT clears it.
    char* wkt = reinterpret_cast<char*>(1);
    EXPECT_EQ(GeoTIFFMetadata::getWKT(db, wkt), kFailure);
    EXPECT_EQ(wkt, nullptr);
    MetadataDatabase empty;
    EXPECT_EQ(GeoTIFFMetadata::putWKT("GEOGCS[\"x\"]", empty), kSuccess);
    EXPECT_EQ(empty.getIndexCount(), 0u);
}

TEST_F(GeoTiff, WritesABoxThatGeoTiffReads)
{
    MetadataDatabase empty;
    std::unique_ptr<IOStreamInf> nothing(IOStreamUtils::openTempStream());
    EXPECT_EQ(GeoTIFFMetadata::writeMSIBox(empty, *nothing), kSuccess);
    EXPECT_EQ(IOStreamUtils::getEndPos(*nothing), 0);

    MetadataDatabase db;
    // The centre 500.5, 4000.5 with a resolution of 1 has its outer corner at 500, 4001; raster
    // type 1 makes that corner the tie point expected further down.
    GeoCoord(500.5, 4000.5, 1, -1, 0, 0, nullptr).writeMetadata(db);
    MetadataAcc acc(db);
    acc.set_uint16("GEOTIFF_NUM::1024::GTModelTypeGeoKey", static_cast<unsigned short>(1));
    acc.set_uint16("GEOTIFF_NUM::1025::GTRasterTypeGeoKey", static_cast<unsigned short>(1));
    acc.set_pcs(26917);
    std::unique_ptr<IOStreamInf> box(IOStreamUtils::openTempStream());
    ASSERT_EQ(GeoTIFFMetadata::writeMSIBox(db, *box), kSuccess);
    const std::int64_t length = IOStreamUtils::getEndPos(*box);
    Testing::Bytes bytes(static_cast<std::size_t>(length));
    box->seek(0, kSeekFromStart);
    box->read(bytes.data(), static_cast<std::uint32_t>(length));
    Testing::TempDir dir;
    Testing::writeBytes(dir.file("box.tif"), bytes);

    // XTIFFOpen registers the GeoTIFF tags with libtiff, which TIFFGetField needs in order to know
    // TIFFTAG_GEOTIEPOINTS.
    TIFF* tiff = XTIFFOpen(dir.file("box.tif").c_str(), "r");
    ASSERT_TRUE(tiff);
    std::uint32_t width = 0;
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width));
    EXPECT_EQ(width, 1u);
    float xres = 0;
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xres));
    EXPECT_EQ(xres, 1.0f);
    std::uint16_t count = 0;
    double* tie = nullptr;
    ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_GEOTIEPOINTS, &count, &tie));
    ASSERT_EQ(count, 6);
    EXPECT_EQ(tie[3], 500);
    EXPECT_EQ(tie[4], 4001);
    GTIF* gtif = GTIFNew(tiff);
    ASSERT_TRUE(gtif);
    geocode_t model = 0, pcs = 0;
    EXPECT_EQ(GTIFKeyGet(gtif, GTModelTypeGeoKey, &model, 0, 1), 1);
    EXPECT_EQ(model, 1);
    EXPECT_EQ(GTIFKeyGet(gtif, ProjectedCSTypeGeoKey, &pcs, 0, 1), 1);
    EXPECT_EQ(pcs, 26917);
    // The key reader was made from the open file, so it is freed before the file is closed.
    GTIFFree(gtif);
    XTIFFClose(tiff);

    // The box read back through our own directory.
    IFD ifd;
    auto again = std::unique_ptr<IOStreamInf>(IOStreamUtils::openTempStream());
    again->write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    again->seek(0, kSeekFromStart);
    ASSERT_EQ(ifd.readFirstIFD(*again), kSuccess);
    MetadataDatabase loaded;
    ASSERT_EQ(GeoTIFFMetadata::loadMetadata(ifd, loaded), kSuccess);
    GeoCoord geo;
    bool found = false;
    ASSERT_EQ(geo.readMetadata(loaded, found), kSuccess);
    EXPECT_EQ(geo.getX(), 500.5);
    EXPECT_EQ(geo.getY(), 4000.5);
}
