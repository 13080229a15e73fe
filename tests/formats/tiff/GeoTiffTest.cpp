/*
 * Compares the georeference that GeoTiffCorrelation reads or writes with what GDAL reads from the
 * same file: corners, EPSG code, units and no-data value. Test files come from a corpus, from
 * hand-made bytes or from a correlation in writing mode; readCorrelation gives our reading and
 * gdalGeoreference the answer to hold it against. A written file has to be closed before either
 * reader opens it. Further tests watch state that belongs to the whole process: whether libgeotiff
 * is loaded, what reaches standard error, and how many PROJ contexts are made while the registry
 * stays open or is released between reads.
 */
#include "base/GeoTiffLibrary.h"
#include "codec/GeoTiffGeoreference.h"
#include "formats/tiff/GeoTiffUtils.h"
#include "formats/tiff/TiffHandle.h"

#include "support/Files.h"
#include "support/GeoTiffBytes.h"
#include "support/Stderr.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/formats/tiff/TiffFormatCodec.h>

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <geotiff.h>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <xtiffio.h>

#include <dlfcn.h>
#include <fcntl.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
// Atomic, because lookups may run on several threads at once, as they do in
// ThreadsShareTheRegistry.
std::atomic<int> contextsMadeForLookups{0};
} // namespace

// The PROJ contexts that libgeotiff makes for a lookup of its own, each an opening of the registry, are counted
// here: this program's own definition comes before PROJ's for every caller that looks the name up globally.
extern "C" __attribute__((visibility("default"))) void* proj_context_create()
{
    using Create = void* (*)();
    // RTLD_NEXT starts the search after this program's own definition; a plain search by name
    // would find this function again and recurse without end. The static is set once, also when
    // the first calls come from several threads.
    static const auto create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "proj_context_create"));
    // Relaxed order is enough, since just the number is read and no other data depends on it.
    contextsMadeForLookups.fetch_add(1, std::memory_order_relaxed);
    // When no later library defines the name the caller gets a null context, though the call has
    // been counted.
    return create ? create() : nullptr;
}

namespace {

using Ovin::FormatCodecCorrelation;
using Ovin::Point2d;

// These are the library's own unit numbers, not EPSG unit codes: the write cases below pair kMetre
// with 9001, kFoot with 9002 and kDegree with 9102.
constexpr auto kMetre = static_cast<FormatCodecCorrelation::Units>(4);
constexpr auto kFoot = static_cast<FormatCodecCorrelation::Units>(7);
constexpr auto kDegree = static_cast<FormatCodecCorrelation::Units>(25);

// The transform has no initial value, so it may be read only after gdalGeoreference has returned
// true.
struct Georeference {
    // In GDAL's order: x of the origin, x per column, x per row, y of the origin, y per column, y
    // per row.
    double transform[6];
    int epsg = 0;
};

// What GDAL reads: the affine transform (pixel-is-point not shifted) and the EPSG code, 0 when none.
bool gdalGeoreference(const std::string& path, Georeference& out)
{
    // Registering again is harmless, so each helper does it for itself and no test depends on
    // another having run first.
    GDALAllRegister();
    // Has to be set before the open, because the driver consults it while it reads the
    // georeference. It holds for the whole process and is not set back.
    CPLSetConfigOption("GTIFF_POINT_GEO_IGNORE", "TRUE");
    GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
    if (!dataset)
        return false;
    // Only the transform decides the result: a file that is placed but has no known code still
    // returns true, with epsg 0.
    const bool has = GDALGetGeoTransform(dataset, out.transform) == CE_None;
    out.epsg = 0;
    // The reference belongs to the dataset and must be neither changed nor freed. Identifying the
    // code changes the object, hence the clone.
    if (OGRSpatialReferenceH srs = GDALGetSpatialRef(dataset)) {
        OGRSpatialReferenceH copy = OSRClone(srs);
        // The result is ignored on purpose: when nothing is identified, the authority queries
        // below find no code and epsg stays 0.
        OSRAutoIdentifyEPSG(copy);
        // A null key asks for the authority of the system as a whole. Both strings belong to the
        // clone, so they are used before it is destroyed.
        const char* code = OSRGetAuthorityCode(copy, nullptr);
        const char* authority = OSRGetAuthorityName(copy, nullptr);
        // A code from another authority counts as none, as its number would mean nothing beside an
        // EPSG code.
        if (code && authority && std::string(authority) == "EPSG")
            out.epsg = std::atoi(code);
        OSRDestroySpatialReference(copy);
    }
    GDALClose(dataset);
    return has;
}

// Column and row count from the outer corner of the first pixel, not from its centre. With the
// transform {500000, 10, 0, 4100000, 0, -10}, column 4 and row 3 give x = 500000 + 40 = 500040 and
// y = 4100000 - 30 = 4099970.
Point2d gdalCorner(const Georeference& g, double column, double row)
{
    return Point2d(g.transform[0] + column * g.transform[1] + row * g.transform[2],
                   g.transform[3] + column * g.transform[4] + row * g.transform[5]);
}

// Gives null when the file cannot be opened. The handle closes on return, so callers may use only
// what the correlation took from the file while it was being made. The last argument is false for
// reading; the writing tests pass true.
std::unique_ptr<GeoTiffCorrelation> readCorrelation(const std::string& path)
{
    std::unique_ptr<TiffHandle> handle = TiffHandle::openFile(path.c_str());
    if (!handle)
        return nullptr;
    return std::make_unique<GeoTiffCorrelation>(handle->get(), Ovin::StringBuffer(), false);
}

void expectNear(const Point2d& got, const Point2d& want, const std::string& what)
{
    // One tolerance serves both axes: a millionth of the larger coordinate, but at least 1e-6. For
    // a wanted point of (1000, 4900) that is 0.0049.
    const double tolerance = 1e-6 * std::max({1.0, std::fabs(want.x), std::fabs(want.y)});
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
}

// Compares the outer edges of the raster, so the far corners lie at the full width and height and
// not at the last pixel's index. Four corners also show up a rotation or swapped axes, which a
// single corner would let through.
void expectCornersLikeGdal(const GeoTiffCorrelation& ours, const Georeference& gdal, const std::string& what)
{
    Ovin::Size size;
    ours.getImageSize(size);
    expectNear(ours.upperLeft(), gdalCorner(gdal, 0, 0), what + " upper left");
    expectNear(ours.upperRight(), gdalCorner(gdal, size.width, 0), what + " upper right");
    expectNear(ours.lowerLeft(), gdalCorner(gdal, 0, size.height), what + " lower left");
    expectNear(ours.lowerRight(), gdalCorner(gdal, size.width, size.height), what + " lower right");
}

// Reads each .tif file of the corpus both ways. An invalid correlation is accepted only where GDAL
// finds no transform either, so a file that we fail to place cannot slip by.
TEST(GeoTiffRead, CorpusEqualsGdal)
{
    int compared = 0;
    for (const auto& path : Testing::corpusFiles("geotiff")) {
        if (path.extension() != ".tif")
            continue;
        auto ours = readCorrelation(path.string());
        ASSERT_TRUE(ours) << path;
        Georeference gdal;
        const bool gdalHas = gdalGeoreference(path.string(), gdal);
        if (!ours->isValid()) {
            // Only files without an affine georeference may be passed over.
            EXPECT_FALSE(gdalHas) << path;
            continue;
        }
        ASSERT_TRUE(gdalHas) << path;
        expectCornersLikeGdal(*ours, gdal, path.string());
        int code = 0;
        ours->getHorizontalEPSGCode(code);
        // 32767 is GeoTIFF's value for a user-defined system, which GDAL may still match to a
        // registered one, so the two are not compared. If our code stays 0 while GDAL finds one,
        // the comparison is made and fails.
        if (code != 32767 && gdal.epsg != 0) {
            EXPECT_EQ(code, gdal.epsg) << path;
        }
        ++compared;
    }
    // Reached with zero when there is no corpus, but also when no file in it was valid on both
    // sides.
    if (compared == 0)
        GTEST_SKIP() << "no corpus";
    // Keeps the test from passing on a handful of files while the rest are passed over as invalid.
    EXPECT_GE(compared, 10);
}

// Goes the way a client of the codec goes, from file to frame to property, instead of building the
// correlation directly.
TEST(GeoTiffRead, FramesOfferTheCorrelationAndItsOrientation)
{
    const auto files = Testing::corpusFiles("geotiff");
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    TiffFormatCodec codec(1);
    // The corpus is used just to find its directory; this one file has to lie beside the first one
    // listed.
    const auto path = files.front().parent_path() / "world.byte.tif";
    const Ovin::FileSpecifier spec(Ovin::AsciiStringBuffer(path.c_str()), Ovin::FileSpecifier::kPath);
    std::unique_ptr<Ovin::ReadImageFileInterface> file(codec.openImage(&spec));
    ASSERT_TRUE(file && file->numFrames() > 0);
    std::unique_ptr<Ovin::ReadImageFileFrameInterface> frame(file->getFrame(0));
    // The property is owned here and the cast below only borrows it. File, frame and property are
    // declared in that order, so they are destroyed in reverse and none outlives what it came
    // from.
    std::unique_ptr<Ovin::FormatCodecPropertyInterface> property(frame->getProperty(Ovin::kPropertyCorrelation));
    auto* correlation = dynamic_cast<GeoTiffCorrelation*>(property.get());
    ASSERT_TRUE(correlation);
    Georeference gdal;
    ASSERT_TRUE(gdalGeoreference(path.string(), gdal));
    expectCornersLikeGdal(*correlation, gdal, "frame");
    EXPECT_EQ(frame->dataOrientation(), Ovin::kOrientationNormal);
}

// One georeference to write, with the unit key that the file must then hold.
struct WriteCase {
    const char* name;
    int epsg;
    FormatCodecCorrelation::Units units;
    // In radians: the turned case gives M_PI / 6, which is 30 degrees.
    double rotation;
    double resolutionX, resolutionY;
    unsigned short unitsKey; ///< the key that must carry the unit code
    // An EPSG unit code, unlike the units field above, which has the library's own numbering.
    unsigned short unitCode;
};

// Needs no state of its own. The instantiated cases run as the suite Cases/GeoTiffWrite, so the
// plain TESTs named GeoTiffWrite do not share this fixture.
class GeoTiffWrite : public ::testing::TestWithParam<WriteCase> {};

// Writes an 8-bit, one-band raster filled with a single value and georeferenced by the
// correlation, and returns its path. Failures are reported with EXPECT, because ASSERT cannot be
// used in a function that returns a value.
std::string writeGeoTiff(const Testing::TempDir& dir, const GeoTiffCorrelation& correlation, const std::string& name,
                         int width, int height)
{
    std::string path = dir.file(name + ".tif");
    // O_EXCL makes the open fail if the file exists, so a name can be used only once in a
    // directory unless the file is removed.
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    std::unique_ptr<TiffHandle> handle = TiffHandle::openDescriptorForWriting(fd, path.c_str());
    EXPECT_TRUE(handle);
    TIFF* tiff = handle->get();
    // The size is set before the correlation writes: the insertion point is the lower-left corner
    // but the tie point is the upper-left one, and the height is needed to get from one to the
    // other.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    // The tags go in before the first scanline, as libtiff refuses changes to many tags once image
    // data is being written.
    EXPECT_TRUE(correlation.write(tiff));
    std::vector<unsigned char> row(width, 7);
    for (int y = 0; y < height; ++y)
        EXPECT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
    // Lets go of the handle before the path is returned, so that the file is complete when the
    // caller opens it with another reader.
    handle.reset();
    return path;
}

// Writes a georeference, then checks it three ways: through GDAL, through our own reader, and by
// looking at the raw keys and tags.
TEST_P(GeoTiffWrite, GdalReadsTheCornersAndCode)
{
    const WriteCase& c = GetParam();
    constexpr int kWidth = 100;
    constexpr int kHeight = 50;
    // In writing mode a correlation needs no TIFF to be valid; the handle is given later, to
    // write().
    GeoTiffCorrelation correlation(nullptr, Ovin::StringBuffer(), true);
    ASSERT_TRUE(correlation.isValid());
    correlation.setInsertionPoint(Ovin::Point3d(1000.0, 4900.0, 0.0));
    correlation.setResolution(Ovin::Vector2d(c.resolutionX, c.resolutionY));
    correlation.setRotation(c.rotation);
    correlation.setResolutionUnits(c.units);
    correlation.setHorizontalEPSGCode(c.epsg);
    Testing::TempDir dir;
    const std::string path = writeGeoTiff(dir, correlation, c.name, kWidth, kHeight);

    Georeference gdal;
    ASSERT_TRUE(gdalGeoreference(path, gdal));
    EXPECT_EQ(gdal.epsg, c.epsg);
    // The insertion point is the lower-left corner of the raster.
    expectNear(gdalCorner(gdal, 0, kHeight), Point2d(1000.0, 4900.0), "lower left");
    // Without rotation the other corners follow by plain arithmetic. In the utm case the top lies
    // at 4900 + 50 * 2 = 5000 and the right edge at 1000 + 100 * 2 = 1200; in the unequal case the
    // top is 4900 + 50 * 5 = 5150.
    if (c.rotation == 0) {
        expectNear(gdalCorner(gdal, 0, 0), Point2d(1000.0, 4900 + kHeight * c.resolutionY), "upper left");
        expectNear(gdalCorner(gdal, kWidth, 0), Point2d(1000 + kWidth * c.resolutionX, 4900 + kHeight * c.resolutionY),
                   "upper right");
    }

    auto back = readCorrelation(path);
    ASSERT_TRUE(back && back->isValid());
    expectCornersLikeGdal(*back, gdal, "read back");
    Ovin::Point3d insertion;
    back->getInsertionPoint(insertion);
    // The turned case is covered by the corners above and its insertion point is not compared.
    if (c.rotation == 0) {
        EXPECT_NEAR(insertion.x, 1000, 1e-9);
        EXPECT_NEAR(insertion.y, 4900, 1e-9);
    }
    FormatCodecCorrelation::Units units;
    back->getResolutionUnits(units);
    EXPECT_EQ(units, c.units);

    std::unique_ptr<TiffHandle> handle = TiffHandle::openFile(path.c_str());
    GTIF* keys = GTIFNew(handle->get());
    unsigned short value = 0;
    // The call returns the number of values it read, so 1 means that the key is there with its one
    // value.
    EXPECT_EQ(GTIFKeyGetSHORT(keys, static_cast<geokey_t>(c.unitsKey), &value, 0, 1), 1);
    EXPECT_EQ(value, c.unitCode);
    // The key reader works on the open TIFF, so it is freed while the handle still lives.
    GTIFFree(keys);
    uint16_t count = 0;
    double* values = nullptr;
    // A turned raster cannot be told by a tie point and a scale, so it is written as a
    // transformation matrix, tag 34264. An upright one has tie points, tag 33922. Each file must
    // have exactly one of the two.
    EXPECT_EQ(TIFFGetField(handle->get(), 34264, &count, &values) == 1, c.rotation != 0);
    EXPECT_EQ(TIFFGetField(handle->get(), 33922, &count, &values) == 1, c.rotation == 0);
}

// Projected systems carry their unit in key 3076 and the geographic one in key 2054. The unequal
// case would show x and y resolutions being mixed up. The names become part of the test names, so
// they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, GeoTiffWrite,
                         ::testing::Values(WriteCase{"utm", 32617, kMetre, 0, 2, 2, 3076, 9001},
                                           WriteCase{"feet", 2222, kFoot, 0, 3, 3, 3076, 9002},
                                           WriteCase{"unequal", 32617, kMetre, 0, 2, 5, 3076, 9001},
                                           WriteCase{"degrees", 4326, kDegree, 0, 0.5, 0.5, 2054, 9102},
                                           WriteCase{"turned", 32617, kMetre, M_PI / 6, 2, 2, 3076, 9001}),
                         [](const auto& info) { return std::string(info.param.name); });

// Guards the tags already set on an open TIFF: merely making another correlation on it in writing
// mode must not replace them with that object's own defaults.
TEST(GeoTiffWrite, MakingWritingCorrelationsWritesNoTags)
{
    GeoTiffCorrelation correlation(nullptr, Ovin::StringBuffer(), true);
    correlation.setInsertionPoint(Ovin::Point3d(1000.0, 4900.0, 0.0));
    correlation.setResolution(Ovin::Vector2d(2, 2));
    correlation.setResolutionUnits(kMetre);
    correlation.setHorizontalEPSGCode(32617);
    Testing::TempDir dir;
    const std::string path = dir.file("twice.tif");
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0644);
    std::unique_ptr<TiffHandle> handle = TiffHandle::openDescriptorForWriting(fd, path.c_str());
    TIFF* tiff = handle->get();
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 10);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 50);
    ASSERT_TRUE(correlation.write(tiff));
    // Property lists build writing-mode correlations again and again after the georeference was set.
    for (int i = 0; i < 3; ++i)
        const auto again = std::make_unique<GeoTiffCorrelation>(tiff, Ovin::StringBuffer(), true);
    uint16_t count = 0;
    double* tie = nullptr;
    // libtiff answers from the tags set in memory, so the file need not be closed or hold any
    // pixels.
    ASSERT_EQ(TIFFGetField(tiff, 33922, &count, &tie), 1);
    ASSERT_EQ(count, 6);
    // A tie point is six numbers, column, row and level and then x, y and z. The y below is the
    // top edge, from the insertion point and the height: 4900 + 50 * 2 = 5000.
    EXPECT_EQ(tie[3], 1000);
    EXPECT_EQ(tie[4], 5000);
}

TEST(GeoTiffRead, ADamagedKeyDirectoryWritesNothingToStandardError)
{
    Testing::TempDir dir;
    const std::string path = dir.file("damaged.tif");
    // The model type key points past the one double parameter there is.
    Testing::writeBytes(path, Testing::onePixelGeoTiff({1, 1, 0, 2, 1024, 34736, 3, 40, 1025, 0, 1, 1}));
    {
        // The damage is one that libgeotiff reports when left to its own handler.
        std::unique_ptr<TiffHandle> handle = TiffHandle::openFile(path.c_str());
        // This first half is the control: it shows that the file does provoke a message. Without
        // it the silence expected further down would prove nothing.
        ASSERT_TRUE(handle);
        Testing::StderrCapture captured;
        // GTIFNew may refuse the damaged directory and return null, in which case there is nothing
        // to free.
        if (GTIF* keys = GTIFNew(handle->get()))
            GTIFFree(keys);
        ASSERT_NE(captured.text(), "");
    }
    // A capture of its own, begun after the first one has ended with its block, so the control's
    // message cannot count against our reader.
    Testing::StderrCapture captured;
    auto correlation = readCorrelation(path);
    EXPECT_EQ(captured.text(), "");
    // The damaged key must not keep the correlation from being made.
    ASSERT_TRUE(correlation);
}

// libgeotiff is loaded by the first file that holds GeoTIFF keys, never by one without them, which its tie point
// and scale still place. Each case runs in a process of its own, where nothing has loaded it yet.
TEST(GeoTiffRead, OnlyKeysLoadLibgeotiff)
{
    // This style starts the program afresh for each death test, where a plain fork would inherit a
    // library loaded by an earlier test. The new process runs this body again up to the statement
    // under test, so nothing before it may load libgeotiff; that is why the setup uses libtiff
    // calls alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Testing::TempDir dir;
    const std::string plain = dir.file("plain.tif");
    const std::string keyed = dir.file("keyed.tif");
    // The fourth word, 1, is the number of keys; the one key is the model type, 1024, with its
    // value 2 stored in place.
    Testing::writeBytes(keyed, Testing::onePixelGeoTiff({1, 1, 0, 1, 1024, 0, 1, 2}));
    {
        std::unique_ptr<TiffHandle> handle = TiffHandle::openFile(keyed.c_str());
        ASSERT_TRUE(handle);
        // The same pixel, placed as the keyed file is, without its key directory.
        TIFF* tiff = TIFFOpen(plain.c_str(), "w");
        ASSERT_TRUE(tiff);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 1);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        std::uint16_t count = 0;
        double* values = nullptr;
        // The values stay in the memory of the keyed file's TIFF, so its handle is kept open until
        // they have been set on the other file.
        ASSERT_EQ(TIFFGetField(handle->get(), TIFFTAG_GEOTIEPOINTS, &count, &values), 1);
        TIFFSetField(tiff, TIFFTAG_GEOTIEPOINTS, count, values);
        ASSERT_EQ(TIFFGetField(handle->get(), TIFFTAG_GEOPIXELSCALE, &count, &values), 1);
        TIFFSetField(tiff, TIFFTAG_GEOPIXELSCALE, count, values);
        std::uint8_t pixel = 0;
        ASSERT_EQ(TIFFWriteScanline(tiff, &pixel, 0, 0), 1);
        TIFFClose(tiff);
    }
    // The child exits with 0 only if the pixel was placed at (100, 200) and the library is still
    // not loaded. A failed read gives 1 as well, so it cannot pass for success.
    EXPECT_EXIT(
        {
            auto ours = readCorrelation(plain);
            const bool placed = ours && ours->isValid() && ours->upperLeft().x == 100 && ours->upperLeft().y == 200;
            std::exit(placed && !geoTiffLibraryLoaded() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The counterpart with keys, which shows that the loaded state is really reported and is not
    // false in every case.
    EXPECT_EXIT(
        {
            auto ours = readCorrelation(keyed);
            const bool placed = ours && ours->isValid() && ours->upperLeft().x == 100 && ours->upperLeft().y == 200;
            std::exit(placed && geoTiffLibraryLoaded() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A projected system by its code, EPSG:3035, whose name and unit only the registry knows.
const std::initializer_list<std::uint16_t> kLaeaKeys = {1, 1, 0, 2, 1024, 0, 1, 1, 3072, 0, 1, 3035};

// What one read tells of the coordinate system. Equality covers all three fields, so a change in
// any of them between two reads is seen.
struct Reading {
    int code = 0;
    FormatCodecCorrelation::Units units{};
    std::string description;
    bool operator==(const Reading&) const = default;
};

// A file that cannot be opened gives an empty Reading, which the callers' checks on the code
// reject.
Reading readSystem(const std::string& path)
{
    Reading reading;
    if (auto correlation = readCorrelation(path)) {
        correlation->getHorizontalEPSGCode(reading.code);
        correlation->getResolutionUnits(reading.units);
        Ovin::StringBuffer description;
        correlation->getCoordinateSystemDescription(description);
        // The text is copied by its byte count, so the Reading does not depend on the buffer. Null
        // or empty data leaves the description empty.
        if (description.data() && description.numDataBytes() > 0)
            reading.description.assign(reinterpret_cast<const char*>(description.data()),
                                       static_cast<std::size_t>(description.numDataBytes()));
    }
    return reading;
}

// The registry is opened once for every frame that follows, not for each lookup, and opened again after the
// codec's tables are released.
TEST(GeoTiffRead, TheRegistryStaysOpenFromFrameToFrame)
{
    Testing::TempDir dir;
    const std::string path = dir.file("laea.tif");
    Testing::writeBytes(path, Testing::onePixelGeoTiff(kLaeaKeys));
    // The first read may open what it needs, so the count is taken only after it.
    const Reading first = readSystem(path);
    EXPECT_EQ(first.code, 3035);
    EXPECT_EQ(first.units, kMetre);
    EXPECT_NE(first.description.find("LAEA"), std::string::npos) << first.description;
    const int made = contextsMadeForLookups.load();
    // Each reading must equal the first in full, so keeping the registry open may not change an
    // answer.
    for (int frame = 0; frame < 50; ++frame)
        ASSERT_EQ(readSystem(path), first) << frame;
    // The read after the release has to give the same answer, and it too may add nothing to the
    // count.
    releaseGeoTiffTables();
    EXPECT_EQ(readSystem(path), first);
    EXPECT_EQ(contextsMadeForLookups.load(), made);
}

// Many threads read the keys of two files that differ in one code at once, one of them now and then releasing the
// registry between reads, and all read what one reads alone.
TEST(GeoTiffRead, ThreadsShareTheRegistry)
{
    Testing::TempDir dir;
    const std::string laea = dir.file("laea.tif");
    const std::string utm = dir.file("utm.tif");
    Testing::writeBytes(laea, Testing::onePixelGeoTiff(kLaeaKeys));
    Testing::writeBytes(utm, Testing::onePixelGeoTiff({1, 1, 0, 2, 1024, 0, 1, 1, 3072, 0, 1, 32633}));
    // The answers to compare with are read before any thread starts.
    const Reading laeaAlone = readSystem(laea);
    const Reading utmAlone = readSystem(utm);
    ASSERT_EQ(laeaAlone.code, 3035);
    ASSERT_EQ(utmAlone.code, 32633);
    EXPECT_NE(utmAlone.description.find("UTM zone 33N"), std::string::npos) << utmAlone.description;
    // One slot for each thread, and the vector does not grow while they run, so no lock is needed.
    // Differences are counted here and asserted later on the main thread.
    std::vector<int> differing(6, 0);
    {
        // The jthreads join when this block ends, so the counts are final before they are looked
        // at.
        std::vector<std::jthread> threads;
        for (std::size_t index = 0; index < differing.size(); ++index)
            threads.emplace_back([&, index] {
                for (int read = 0; read < 20; ++read) {
                    // Only thread 0 releases, before its reads 0, 5, 10 and 15, while the other
                    // five may be in the middle of a read.
                    if (index == 0 && read % 5 == 0)
                        releaseGeoTiffTables();
                    // Neighbouring threads begin on different files and each one alternates:
                    // thread 0 starts with laea, thread 1 with utm. An answer kept from the other
                    // file would show as a difference.
                    const bool odd = (read + index) % 2 != 0;
                    differing[index] += !(readSystem(odd ? utm : laea) == (odd ? utmAlone : laeaAlone));
                }
            });
    }
    for (int count : differing)
        EXPECT_EQ(count, 0);
}

// Checks the built-in unit tables and the translation between EPSG unit codes and the library's
// units.
TEST(GeoTiffUnits, TablesAreSortedAndFollowTheRegistry)
{
    for (auto [table, rows] :
         {std::pair<const GeoTiffUnitsRow*, int>{kGeoTiffProjectedUnits, kGeoTiffProjectedUnitsRows},
          std::pair<const GeoTiffUnitsRow*, int>{kGeoTiffGeographicUnits, kGeoTiffGeographicUnitsRows}}) {
        ASSERT_GT(rows, 100);
        // Strictly ascending, so a code listed twice fails as well as one out of place.
        for (int i = 1; i < rows; ++i)
            ASSERT_LT(table[i - 1].code, table[i].code);
    }
    struct Case {
        int code;
        unsigned short unit;
    };
    for (const Case& c : {Case{32617, 9001}, Case{2227, 9003}, Case{2000, 9001}, Case{3, 9001}}) {
        EXPECT_EQ(Ovin::lookupEpsgUnit(c.code, kGeoTiffProjectedUnits, kGeoTiffProjectedUnitsRows, 9001), c.unit)
            << c.code;
    }
    // The call passes 9102 as its last argument, so an answer other than 9102 shows that the table
    // itself had the code.
    const unsigned short wgs84 = Ovin::lookupEpsgUnit(4326, kGeoTiffGeographicUnits, kGeoTiffGeographicUnitsRows, 9102);
    EXPECT_NE(wgs84, 9102); // the registry's own code of a degree, which is a degree all the same
    EXPECT_EQ(Ovin::unitsOfEpsgCode(wgs84), kDegree);
    EXPECT_EQ(Ovin::epsgCodeOfUnits(static_cast<FormatCodecCorrelation::Units>(8)), 9003);
    EXPECT_EQ(Ovin::unitsOfEpsgCode(9003), static_cast<FormatCodecCorrelation::Units>(8));
    // Code 9005 gives kFoot too, as 9002 does, so different codes can share a unit and a code need
    // not survive the way there and back.
    EXPECT_EQ(Ovin::unitsOfEpsgCode(9005), kFoot);
}

// Codes are classed, and their units found, by the registry, also outside the ranges of the built-in tables;
// GDAL's reading of each code is the independent answer.
TEST(GeoTiffUnits, CodesAreClassedByTheRegistry)
{
    // Held over the whole loop, so that the classifying calls run with the library's lock taken.
    const std::scoped_lock lock(geoTiffLock());
    // Mixes projected and geographic systems with 5773, a vertical one, which must come out as
    // unknown.
    for (int code : {32633, 2227, 8065, 24370, 3857, 4326, 7844, 4807, 5773, 6933}) {
        SCOPED_TRACE(code);
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        ASSERT_EQ(OSRImportFromEPSG(srs, code), OGRERR_NONE);
        const EpsgSystem found = Ovin::classifyEpsgCode(code);
        if (OSRIsProjected(srs)) {
            EXPECT_EQ(found.kind, EpsgSystem::kProjected);
            char* name = nullptr;
            // Returns the length of one unit in metres. The name belongs to the reference and is
            // not freed.
            const double metres = OSRGetLinearUnits(srs, &name);
            // The unit's size as GDAL gives it, for the units that the correlation names.
            const std::pair<unsigned short, double> sizes[] = {{9001, 1.0}, {9002, 0.3048}, {9003, 1200.0 / 3937}};
            for (auto [unit, size] : sizes) {
                // A unit outside the list is not measured; it only has to be nonzero. The
                // tolerance tells the two feet apart: 1200 / 3937 is about 0.30480061, some 6e-7
                // more than 0.3048 and far above 1e-9.
                if (found.unit == unit) {
                    EXPECT_NEAR(metres, size, 1e-9);
                }
            }
            EXPECT_NE(found.unit, 0);
        } else if (OSRIsGeographic(srs)) {
            EXPECT_EQ(found.kind, EpsgSystem::kGeographic);
            EXPECT_NE(found.unit, 0);
        } else {
            EXPECT_EQ(found.kind, EpsgSystem::kUnknown);
        }
        OSRDestroySpatialReference(srs);
    }
}

// GDAL makes each file and reads it back, and our value is compared with that reading and not with
// the number given, so any rounding to the band's type falls on both sides alike.
TEST(GeoTiffRead, TheNoDataValueIsReadAsGdalReadsIt)
{
    struct Case {
        const char* name;
        GDALDataType type;
        double noData;
    };
    // Covers the ends of integer ranges, a fraction, NaN, and a number so small that fixed-point
    // text would turn it into 0.
    const Case cases[] = {{"byte", GDT_Byte, 255},         {"uint16", GDT_UInt16, 65535},
                          {"int16", GDT_Int16, -32768},    {"int32", GDT_Int32, -2147483647},
                          {"float", GDT_Float32, -9999.5}, {"nan", GDT_Float32, std::nan("")},
                          {"tiny", GDT_Float32, 1.5e-30}};
    GDALAllRegister();
    Testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".tif");
        GDALDatasetH made = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), 4, 3, 1, c.type, nullptr);
        ASSERT_TRUE(made);
        // An upright raster with pixels of 10 units; the last term is negative because y falls as
        // rows go down.
        const double transform[6] = {500000, 10, 0, 4100000, 0, -10};
        GDALSetGeoTransform(made, const_cast<double*>(transform));
        GDALSetRasterNoDataValue(GDALGetRasterBand(made, 1), c.noData);
        // Closing writes the file out, which has to happen before it is opened for reading.
        GDALClose(made);
        GDALDatasetH opened = GDALOpen(path.c_str(), GA_ReadOnly);
        int has = 0;
        const double gdal = GDALGetRasterNoDataValue(GDALGetRasterBand(opened, 1), &has);
        GDALClose(opened);
        ASSERT_TRUE(has);
        auto ours = readCorrelation(path);
        ASSERT_TRUE(ours && ours->isValid());
        ASSERT_TRUE(ours->hasNoData());
        double value = 0;
        ours->getNoData(value);
        // NaN is not equal to itself, so it needs a check of its own.
        if (std::isnan(gdal))
            EXPECT_TRUE(std::isnan(value));
        else
            EXPECT_EQ(value, gdal);
        // A copy keeps it.
        Ovin::FormatCodecGeoCorrelation copy(*ours);
        // The copy is a plain FormatCodecGeoCorrelation, so the value has to survive without the
        // GeoTIFF type around it.
        EXPECT_TRUE(copy.hasNoData());
    }
    // The opposite case, so that a hasNoData() which answers true for everything would fail.
    Ovin::FormatCodecGeoCorrelation none;
    EXPECT_FALSE(none.hasNoData());
}

} // namespace

namespace {

// Writes the bytes under the name given and reads them back; null when the file cannot be opened.
std::unique_ptr<GeoTiffCorrelation> correlationOfBytes(const Testing::TempDir& dir, const Testing::Bytes& bytes,
                                                       const std::string& name)
{
    const std::string path = dir.file(name);
    Testing::writeBytes(path, bytes);
    return readCorrelation(path);
}

std::string warningsOf(const FormatCodecCorrelation& correlation)
{
    Ovin::StringBuffer warnings;
    correlation.getWarnings(warnings);
    const auto* bytes = reinterpret_cast<const char*>(warnings.data());
    // Stops at a terminator inside the counted bytes, or at the count when there is none. A
    // negative count is taken as 0, as it would otherwise turn into a huge size.
    return bytes ? std::string(bytes, strnlen(bytes, std::size_t(std::max(warnings.numDataBytes(), 0)))) : "";
}

// The name of the unit of the horizontal axes that GDAL reads from a file, empty when it reads no system.
std::string gdalUnitName(const std::string& path)
{
    GDALAllRegister();
    GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
    if (!dataset)
        return {};
    std::string name;
    // Only read from here, so the dataset's own reference is used without a clone.
    if (OGRSpatialReferenceH srs = GDALGetSpatialRef(dataset)) {
        char* unit = nullptr;
        if (OSRIsGeographic(srs))
            OSRGetAngularUnits(srs, &unit);
        else
            OSRGetLinearUnits(srs, &unit);
        // The unit's name lives in the reference, which goes with the dataset, so it is copied
        // before the close below.
        name = unit ? unit : "";
    }
    GDALClose(dataset);
    return name;
}

TEST(GeoTiffWrite, TheNoDataValueGoesWithTheGeoreference)
{
    Testing::TempDir dir;
    // Numbers the files, because writeGeoTiff will not write over an existing one.
    int file = 0;
    for (const double noData : {-9999.0, 255.0, 1.5e-30, std::nan("")}) {
        SCOPED_TRACE(noData);
        GeoTiffCorrelation correlation(nullptr, Ovin::StringBuffer(), true);
        correlation.setInsertionPoint(Ovin::Point3d(1000.0, 4900.0, 0.0));
        correlation.setResolution(Ovin::Vector2d(2, 2));
        correlation.setHorizontalEPSGCode(32633);
        correlation.setNoData(noData);
        const std::string path = writeGeoTiff(dir, correlation, "nodata" + std::to_string(file++), 10, 5);
        GDALAllRegister();
        GDALDatasetH opened = GDALOpen(path.c_str(), GA_ReadOnly);
        ASSERT_TRUE(opened);
        int has = 0;
        const double read = GDALGetRasterNoDataValue(GDALGetRasterBand(opened, 1), &has);
        GDALClose(opened);
        EXPECT_TRUE(has);
        // Here the value is compared with the one that was set, so writing and reading must return
        // the very same double, 1.5e-30 included. NaN is matched by kind, as it equals nothing.
        EXPECT_TRUE(read == noData || (std::isnan(read) && std::isnan(noData))) << read;
        std::filesystem::remove(path);
    }
}

} // namespace

// A damaged entry of the key directory is passed over with a warning: the tie point, the scale and the sound keys
// beside it stay, where libgeotiff would refuse the whole directory. GDAL keeps the placement as well.
TEST(GeoTiffKeys, ADamagedKeyIsPassedOverAndTheRestKept)
{
    Testing::TempDir dir;
    using Words = std::vector<std::uint16_t>;
    // Two entries of four words each: the key, the tag that holds its value (0 for the entry
    // itself), the count, and the value or its index. So 3072, 0, 1, 32633 is the projected
    // system's code, stored in place.
    const Words sound = {1024, 0, 1, 1, 3072, 0, 1, 32633};
    // The fourth word of a header is the number of keys it claims. It is 3 where a damaged entry
    // follows the two sound ones, and 9 in the first case, where only two follow.
    const struct {
        const char* name;
        Words header;
        Words damaged;
    } cases[] = {
        {"a count of keys beyond the tag", {1, 1, 0, 9}, {}},
        {"a key whose values lie in its own entry", {1, 1, 0, 3}, {3076, 34735, 1, 2}},
        {"a key kept in a tag that holds no values", {1, 1, 0, 3}, {3076, 3076, 1, 0}},
        {"an index past the double parameters", {1, 1, 0, 3}, {3078, 34736, 1, 5}},
        {"a key listed twice", {1, 1, 0, 3}, {3072, 0, 1, 4326}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Words keys = c.header;
        // The damaged entry comes last. In the case of the key listed twice, 32633 therefore
        // stands before 4326, and the code expected below means that the first entry wins.
        keys.insert(keys.end(), sound.begin(), sound.end());
        keys.insert(keys.end(), c.damaged.begin(), c.damaged.end());
        // One name serves every case, which works because both readers have closed the file before
        // the next round writes it.
        const std::string path = dir.file("damaged.tif");
        Testing::writeBytes(path, Testing::onePixelGeoTiff(keys, {0, 0, 0, 100, 200, 0}));
        auto ours = readCorrelation(path);
        ASSERT_TRUE(ours && ours->isValid());
        Georeference gdal;
        ASSERT_TRUE(gdalGeoreference(path, gdal));
        expectCornersLikeGdal(*ours, gdal, c.name);
        int code = 0;
        ours->getHorizontalEPSGCode(code);
        EXPECT_EQ(code, 32633);
        EXPECT_TRUE(ours->hasWarnings());
        EXPECT_NE(warningsOf(*ours).find("passed over"), std::string::npos) << warningsOf(*ours);
    }
    // A sound directory says nothing.
    Words keys = {1, 1, 0, 2};
    keys.insert(keys.end(), sound.begin(), sound.end());
    const auto whole = correlationOfBytes(dir, Testing::onePixelGeoTiff(keys, {0, 0, 0, 100, 200, 0}), "whole.tif");
    ASSERT_TRUE(whole && whole->isValid());
    EXPECT_FALSE(whole->hasWarnings());
}

// Tie points beside a pixel scale are a map, whatever their count: the first tie point with the scale, as GDAL
// reads them.
TEST(GeoTiffKeys, TiePointsBesideAScaleAreAMap)
{
    Testing::TempDir dir;
    const std::vector<std::uint16_t> keys = {1, 1, 0, 2, 1024, 0, 1, 1, 3072, 0, 1, 32633};
    // Four tie points, then two. The first of the second set is not at a corner: (0.5, 0.5) lies
    // at (300000.5, 5000000.5), so with a scale of 1 the upper-left corner is at (300000,
    // 5000001).
    for (const std::vector<double>& ties :
         {std::vector<double>{0, 0, 0, 500000, 4100000, 0, 1, 0, 0, 500001, 4100000, 0,
                              0, 1, 0, 500000, 4099999, 0, 1, 1, 0, 500001, 4099999, 0},
          std::vector<double>{0.5, 0.5, 0, 300000.5, 5000000.5, 0, 10, 0, 0, 300010, 5000000.5, 0}}) {
        // Six numbers make one tie point, so the trace shows 4 and then 2.
        SCOPED_TRACE(ties.size() / 6);
        const std::string path = dir.file("ties.tif");
        Testing::writeBytes(path, Testing::onePixelGeoTiff(keys, ties));
        auto ours = readCorrelation(path);
        ASSERT_TRUE(ours && ours->isValid());
        // Several tie points without a scale could be taken for control points; beside one they
        // must not be.
        EXPECT_FALSE(ours->hasControlPoints());
        Georeference gdal;
        ASSERT_TRUE(gdalGeoreference(path, gdal));
        expectCornersLikeGdal(*ours, gdal, "ties");
    }
}

// Units come from the model type, angular for a geographic system, and where no key names them from the system's
// code; US survey feet are named so. GDAL's name of the unit is the independent answer.
TEST(GeoTiffKeys, UnitsAreTheModelsOwnAsGdalNamesThem)
{
    Testing::TempDir dir;
    // The first case gives a geographic system both a linear unit, key 2052, and an angular one,
    // key 2054, and the angular one must win. The others name no unit, so it has to come from the
    // code in key 2048 or 3072.
    const struct {
        const char* name;
        std::vector<std::uint16_t> keys;
        FormatCodecCorrelation::Units units;
        const char* gdalName;
    } cases[] = {
        {"geographic with linear and angular units",
         {1, 1, 0, 4, 1024, 0, 1, 2, 2048, 0, 1, 4326, 2052, 0, 1, 9001, 2054, 0, 1, 9102},
         kDegree,
         "degree"},
        {"geographic by its code alone", {1, 1, 0, 2, 1024, 0, 1, 2, 2048, 0, 1, 4326}, kDegree, "degree"},
        {"State Plane in US feet by its code alone",
         {1, 1, 0, 2, 1024, 0, 1, 1, 3072, 0, 1, 2227},
         static_cast<FormatCodecCorrelation::Units>(8),
         "US survey foot"},
        {"UTM by its code alone", {1, 1, 0, 2, 1024, 0, 1, 1, 3072, 0, 1, 32633}, kMetre, "metre"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("units.tif");
        Testing::writeBytes(path, Testing::onePixelGeoTiff(c.keys, {0, 0, 0, 100, 200, 0}));
        auto ours = readCorrelation(path);
        ASSERT_TRUE(ours && ours->isValid());
        // Starts at zero, which none of the cases expects, so a getter that sets nothing fails.
        FormatCodecCorrelation::Units units{};
        ours->getResolutionUnits(units);
        EXPECT_EQ(units, c.units);
        EXPECT_EQ(gdalUnitName(path), c.gdalName);
        Ovin::StringBuffer description;
        ours->getCoordinateSystemDescription(description);
        // More than one byte, because a terminator alone may be counted as one.
        EXPECT_GT(description.numDataBytes(), 1);
    }
    // A system of its own has no name: the description is empty, never a number that stands for one.
    const auto own = correlationOfBytes(dir, Testing::onePixelGeoTiff({1, 1, 0, 1, 1024, 0, 1, 1}), "own.tif");
    ASSERT_TRUE(own && own->isValid());
    Ovin::StringBuffer description;
    own->getCoordinateSystemDescription(description);
    // Allows for that same lone terminator, so 0 and 1 both mean an empty text.
    EXPECT_LE(description.numDataBytes(), 1);
    EXPECT_FALSE(own->hasCoordinateSystemDescription());
}
