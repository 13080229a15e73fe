// A georeference and a sample type carried from one codec's file to another's through the descriptors, as a host
// carries them, and read back by GDAL: the same data type, the same place and the same coordinate system.

#include <ovin/base/FileSpecifier.h>
#include <ovin/base/OVINException.h>
#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/codec/FileWriteDescriptor.h>
#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/formats/dem/DemFormatCodec.h>
#include <ovin/formats/jpeg2000/Jpeg2000FormatCodec.h>
#include <ovin/formats/tiff/TiffFormatCodec.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/rows/RowProviderInterface.h>
#include <ovin/session/OVINSession.h>

#include "support/Files.h"
#include "support/Rows.h"
#include "support/Thrown.h"

#include <cpl_error.h>
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_srs_api.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Ovin;
using Testing::pathSpec;

namespace {

/// Rows held in memory: 32-bit floats, or 8-bit gray levels.
class MemoryRows final : public RowProviderInterface {
public:
    // Copies the floats' bytes unchanged, in the machine's own byte order, so values can be
    // compared exactly after the round trip.
    MemoryRows(int width, int height, std::vector<float> values)
        : width_(width),
          height_(height),
          model_(DataModelAttributes::kModelData, DataModelAttributes::kDataFloat, DataModelAttributes::kBits32)
    {
        bytes_.resize(values.size() * sizeof(float));
        std::memcpy(bytes_.data(), values.data(), bytes_.size());
    }
    MemoryRows(int width, int height, std::vector<std::uint8_t> gray)
        : width_(width),
          height_(height),
          bytes_(std::move(gray)),
          model_(DataModelAttributes::kModelGray, DataModelAttributes::kDataUnsigned, DataModelAttributes::kBits8)
    {}
    void getNextRow(DataBuffer& row) override
    {
        // The row length comes from the total size, so one method serves both sample types: 23 *
        // 17 floats are 1564 bytes, or 92 for each of 17 rows. The values given must therefore
        // fill the whole image.
        const std::size_t bytes = bytes_.size() / std::size_t(height_);
        // Past the last row the buffer is left as it was and the counter stays put. There is no
        // rewind, so an object supplies its rows once.
        if (next_ < height_)
            std::memcpy(row.dataPtr(), bytes_.data() + std::size_t(next_++) * bytes, bytes);
    }
    int rowsRemaining() override { return height_ - next_; }
    Size size() const override { return {width_, height_}; }
    const DataModel* dataModel() const override { return &model_; }
    // With no span information reported, the span methods below are mere stubs.
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int&, int&) override { return false; }
    void restartSpans() override {}
    int numSpans() override { return 0; }
    int bytesPerRow() const override { return DataModel::bytesPerRow(width_, model_.bitsPerPixel()); }
    bool isValid() const override { return true; }

private:
    int width_, height_;
    std::vector<std::uint8_t> bytes_;
    DataModel model_;
    int next_ = 0;
};

/// What GDAL reads of a file: size, the first band's type and samples, the transform and the EPSG code of the
/// coordinate system (0 for none), and whether that system is geographic.
struct Peer {
    // The defaults are what a file GDAL cannot open yields: no size, no samples, not placed. Tests
    // therefore assert `placed` before they use the transform.
    int width = 0, height = 0;
    GDALDataType type = GDT_Unknown;
    std::vector<float> samples;
    std::array<double, 6> transform{};
    bool placed = false;
    int epsg = 0;
    bool geographic = false;
};

// Reads everything into plain values and closes the dataset, so the result holds no GDAL handles
// and the file can be read again or replaced.
Peer peerRead(const std::string& path)
{
    Peer peer;
    GDALDatasetH data = GDALOpen(path.c_str(), GA_ReadOnly);
    if (!data)
        return peer;
    peer.width = GDALGetRasterXSize(data);
    peer.height = GDALGetRasterYSize(data);
    GDALRasterBandH band = GDALGetRasterBand(data, 1);
    peer.type = GDALGetRasterDataType(band);
    peer.samples.resize(std::size_t(peer.width) * std::size_t(peer.height));
    // GDAL converts to float whatever the stored type, so 8-bit files fit the same structure;
    // `type` still tells what the file holds. A failed read leaves no samples, which cannot match
    // a real image.
    if (GDALRasterIO(band, GF_Read, 0, 0, peer.width, peer.height, peer.samples.data(), peer.width, peer.height,
                     GDT_Float32, 0, 0) != CE_None)
        peer.samples.clear();
    peer.placed = GDALGetGeoTransform(data, peer.transform.data()) == CE_None;
    if (OGRSpatialReferenceH system = GDALGetSpatialRef(data)) {
        peer.geographic = OSRIsGeographic(system) != 0;
        // The system belongs to the dataset, and identifying its code may change it, so the work
        // is done on a copy.
        OGRSpatialReferenceH copy = OSRClone(system);
        OSRAutoIdentifyEPSG(copy);
        const char* code = OSRGetAuthorityCode(copy, nullptr);
        // The code's text belongs to the copy, so it is turned into a number before the copy is
        // destroyed.
        peer.epsg = code ? std::atoi(code) : 0;
        OSRDestroySpatialReference(copy);
    }
    GDALClose(data);
    return peer;
}

// The values are fractional and start at -150.25, so a writer that rounded or dropped the sign
// would be caught. The same size gives the same values, which lets a test call this again for the
// expected samples.
std::vector<float> ramp(int width, int height)
{
    std::vector<float> values(std::size_t(width) * std::size_t(height));
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = float(i) * 0.37f - 150.25f;
    return values;
}

class GeoreferenceWrite : public testing::Test {
protected:
    GeoreferenceWrite()
    {
        GDALAllRegister();
        // The codec members already exist here, although they are declared further down: members
        // are built before the constructor's body runs.
        session_ = static_cast<OVINSession*>(newOVINSession(FileSpecifier(), 0));
        session_->registerFormatCodec(tiff_);
        session_->registerFormatCodec(dem_);
        session_->registerFormatCodec(jp2_);
    }
    // This body runs before the members are destroyed, so the session ends while the codecs
    // registered with it still exist.
    ~GeoreferenceWrite() override { deleteOVINSession(); }

    /// Writes `rows` to `path` with `codec`, filling the writer's own georeference from `source` as a host does,
    /// after handing it `earlier` where given. False when the writer offers no georeference or refuses one.
    bool write(const ImageFormatCodec& codec, const std::string& path, MemoryRows* rowsIn,
               const FormatCodecCorrelation& source, const FormatCodecCorrelation* earlier = nullptr)
    {
        // Takes ownership at once, so that every early return below frees the rows.
        std::unique_ptr<RowProviderInterface> rows(rowsIn);
        FileWriteDescriptor writer(&codec);
        // The path and the frame come first; the georeference is asked for and set on a writer
        // that has both.
        if (!writer.setFileSpecifier(pathSpec(path)) || !writer.createImageFrame(*rows->dataModel(), rows->size()))
            return false;
        // Hands over the earlier georeference before the writer's own is fetched, so the later
        // `setProperty` has something to replace.
        if (earlier && !writer.setProperty(earlier))
            return false;
        // The writer's own object has the class its codec works with. Filling it field by field,
        // rather than passing `source` itself, is what lets a georeference cross from one codec to
        // another.
        std::unique_ptr<FormatCodecPropertyInterface> own(writer.getProperty(kPropertyCorrelation));
        auto* correlation = dynamic_cast<FormatCodecCorrelation*>(own.get());
        if (!correlation)
            return false;
        Point3d insertion;
        Vector2d vector;
        double rotation = 0;
        FormatCodecCorrelation::Units units{};
        source.getInsertionPoint(insertion);
        correlation->setInsertionPoint(insertion);
        // `vector` serves twice, first for the scale and then for the resolution, so each set must
        // directly follow its get.
        source.getScale(vector);
        correlation->setScale(vector);
        source.getResolution(vector);
        correlation->setResolution(vector);
        source.getRotation(rotation);
        correlation->setRotation(rotation);
        source.getResolutionUnits(units);
        correlation->setResolutionUnits(units);
        // Follows the simple fields, and is passed on only when the source has a map; otherwise
        // the insertion point, scale, resolution and rotation alone give the place.
        if (source.hasMapAffine())
            correlation->keepMapAffine(source.mapAffine(0), 0);
        auto* geo = dynamic_cast<FormatCodecGeoCorrelation*>(correlation);
        // The code is carried only when both ends can hold one. A source without a code passes on
        // 0.
        if (const auto* from = dynamic_cast<const FormatCodecGeoCorrelation*>(&source); from && geo) {
            int code = 0;
            from->getHorizontalEPSGCode(code);
            geo->setHorizontalEPSGCode(code);
        }
        // The rows are released only once the georeference has been accepted; on a refusal `&&`
        // stops first and the local pointer still frees them.
        return writer.setProperty(correlation) && writer.writeImageFrame(rows.release());
    }

    // Not deleted through this pointer: `deleteOVINSession` ends it.
    OVINSession* session_;
    TiffFormatCodec tiff_{1};
    DemFormatCodec dem_;
    Jpeg2000FormatCodec jp2_;
    // One directory serves a whole test, so files written in a loop need names of their own.
    Testing::TempDir dir_;
};

} // namespace

TEST_F(GeoreferenceWrite, MemoryRowsAndAProjectedPlaceBecomeAFloatGeoTiff)
{
    constexpr int kWidth = 23, kHeight = 17;
    FormatCodecGeoCorrelation source;
    source.setInsertionPoint(Point3d(500000.0, 4100000.0, 0.0)); // the lower-left corner
    source.setResolution(Vector2d(30.0, 30.0));
    // Unequal factors show that the scale multiplies the resolution on each axis: 30 * 2 = 60
    // across and 30 * 0.5 = 15 down.
    source.setScale(Vector2d(2.0, 0.5));
    source.setResolutionUnits(FormatCodecCorrelation::Units(4));
    source.setHorizontalEPSGCode(32613);
    const std::string out = dir_.file("float.tif");
    // `write` owns the new rows from here on, whether it succeeds or not.
    ASSERT_TRUE(write(tiff_, out, new MemoryRows(kWidth, kHeight, ramp(kWidth, kHeight)), source));

    const Peer peer = peerRead(out);
    EXPECT_EQ(peer.type, GDT_Float32);
    // Exact equality is meant: the floats must be stored without any conversion.
    EXPECT_EQ(peer.samples, ramp(kWidth, kHeight));
    ASSERT_TRUE(peer.placed);
    EXPECT_NEAR(peer.transform[0], 500000.0, 1e-6);
    EXPECT_NEAR(peer.transform[1], 60.0, 1e-9);
    // The top edge lies 17 rows of 15 above the insertion point, at 4100255.
    EXPECT_NEAR(peer.transform[3], 4100000.0 + kHeight * 15.0, 1e-6);
    EXPECT_NEAR(peer.transform[5], -15.0, 1e-9);
    EXPECT_EQ(peer.epsg, 32613);
    // The place must be inside the TIFF itself, so no world file may appear beside it.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("float.tfw")));
}

TEST_F(GeoreferenceWrite, ArcSecondsAreWrittenAsDegreesInAGeographicSystem)
{
    constexpr int kWidth = 12, kHeight = 9;
    // A DEM's georeference: arc-seconds, with or without the EPSG code of its datum.
    for (const int code : {4267, 0}) {
        SCOPED_TRACE(code);
        FormatCodecGeoCorrelation source;
        source.setInsertionPoint(Point3d(-432000.0, 162000.0, 0.0)); // 120° W, 45° N
        source.setResolution(Vector2d(3.0, 3.0));
        source.setResolutionUnits(FormatCodecCorrelation::Units(24));
        source.setHorizontalEPSGCode(code);
        const std::string out = dir_.file("arc" + std::to_string(code) + ".tif");
        ASSERT_TRUE(write(tiff_, out, new MemoryRows(kWidth, kHeight, ramp(kWidth, kHeight)), source));

        const Peer peer = peerRead(out);
        EXPECT_EQ(peer.type, GDT_Float32);
        ASSERT_TRUE(peer.placed);
        EXPECT_NEAR(peer.transform[0], -120.0, 1e-12);
        EXPECT_NEAR(peer.transform[1], 3.0 / 3600, 1e-15);
        // Nine rows of 3 seconds add 27 / 3600 = 0.0075 degrees to the lower edge, giving 45.0075.
        EXPECT_NEAR(peer.transform[3], 45.0 + kHeight * 3.0 / 3600, 1e-12);
        EXPECT_NEAR(peer.transform[5], -3.0 / 3600, 1e-15);
        // Expected without a code too: the units alone must make the system geographic.
        EXPECT_TRUE(peer.geographic);
        // With code 0 there is no particular system to expect, so the check is left out.
        if (code != 0) {
            EXPECT_EQ(peer.epsg, code);
        }
    }
}

TEST_F(GeoreferenceWrite, CorpusDemsBecomeFloatGeoTiffsWhereGdalPutsThem)
{
    const auto files = Testing::corpusFiles("dem");
    // The real images are optional; without them the test is skipped, not failed.
    if (files.empty())
        GTEST_SKIP() << "no corpus of real images";
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        // GDAL's reading of the source file is the reference for the samples, the spacing and the
        // place.
        const Peer dem = peerRead(file);
        ASSERT_TRUE(dem.placed);
        FileReadDescriptor in(pathSpec(file.string()));
        // `correlation` points into this object, which must therefore live to the end of the loop
        // body.
        std::unique_ptr<FormatCodecPropertyInterface> property(in.getProperty(kPropertyCorrelation));
        auto* correlation = dynamic_cast<FormatCodecCorrelation*>(property.get());
        ASSERT_NE(correlation, nullptr);
        Size size;
        in.getOrientedSize(size);
        // Our frame may hold fewer rows than GDAL's: it starts `skip` rows below GDAL's top.
        Point3d corner;
        correlation->getInsertionPoint(corner);
        // The spacing down is negative in GDAL's transform, so subtracting it climbs from the
        // lower corner to the top edge.
        const double top = corner.y - size.height * dem.transform[5];
        // For example, with a spacing of -30, our top at 4000 and GDAL's at 4060 give -60 / -30 =
        // 2 rows to skip. Rounding absorbs a small offset between the two grids.
        const int skip = int(std::lround((top - dem.transform[3]) / dem.transform[5]));
        // These three checks guard the slice below: the rows must lie inside GDAL's samples, and
        // equal widths make `dem.width` the right stride.
        ASSERT_GE(skip, 0);
        ASSERT_LE(skip + size.height, dem.height);
        ASSERT_EQ(size.width, dem.width);
        // Takes rows `skip` to `skip + size.height` of GDAL's own samples, so the data written
        // does not depend on our DEM reader.
        std::vector<float> elevations(dem.samples.begin() + std::ptrdiff_t(skip) * dem.width,
                                      dem.samples.begin() + std::ptrdiff_t(skip + size.height) * dem.width);
        const std::string out = dir_.file(file.stem().string() + ".tif");
        ASSERT_TRUE(write(tiff_, out, new MemoryRows(size.width, size.height, elevations), *correlation));

        const Peer back = peerRead(out);
        EXPECT_EQ(back.type, GDT_Float32);
        EXPECT_EQ(back.samples, elevations);
        ASSERT_TRUE(back.placed);
        // The edges may differ by up to half a cell, the same slack that the rounding of `skip`
        // allows, while the spacing must be exact.
        EXPECT_NEAR(back.transform[0], dem.transform[0], 0.5 * dem.transform[1]);
        EXPECT_DOUBLE_EQ(back.transform[1], dem.transform[1]);
        EXPECT_NEAR(back.transform[3], dem.transform[3] + skip * dem.transform[5], 0.5 * dem.transform[1]);
        EXPECT_DOUBLE_EQ(back.transform[5], dem.transform[5]);
        EXPECT_EQ(back.geographic, dem.geographic);
        // Written again as a DEM with the source's own georeference, it keeps the system that GDAL finds.
        const std::string again = dir_.file(file.stem().string() + ".dem");
        {
            // The raw pointer is kept for the model and size; `owned` frees the rows if an
            // assertion ends the test before they are handed over.
            auto* rows = new MemoryRows(size.width, size.height, elevations);
            std::unique_ptr<RowProviderInterface> owned(rows);
            FileWriteDescriptor writer(&dem_);
            ASSERT_TRUE(writer.setFileSpecifier(pathSpec(again)));
            ASSERT_TRUE(writer.createImageFrame(*rows->dataModel(), rows->size()));
            // The property goes in as it was read, not copied field by field as in `write`.
            ASSERT_TRUE(writer.setProperty(correlation));
            ASSERT_TRUE(writer.writeImageFrame(owned.release()));
        }
        const Peer copy = peerRead(again);
        EXPECT_EQ(copy.epsg, dem.epsg);
        // The peer snaps a DEM's extent to whole multiples of its spacing: where the elevations stand on them, it
        // reads what was written, where it was.
        const double step = dem.transform[1];
        // The corner is the outer edge of a cell, and the elevation stands at its centre, half a
        // step higher: with a step of 30, a corner at 1485 puts the lowest elevation at 1500.
        const double post = corner.y + step / 2;
        // Tests whether that position is a whole number of steps, to a millionth of one: 1500 / 30
        // = 50 passes, 1510 / 30 does not, and the exact comparison is then left out.
        if (std::abs(post / step - std::round(post / step)) < 1e-6) {
            ASSERT_EQ(copy.height, size.height);
            EXPECT_EQ(copy.samples, elevations);
            EXPECT_NEAR(copy.transform[3], back.transform[3], 1e-6);
        }
        // The code that our reader finds in the DEM is the one GDAL finds in the GeoTIFF.
        if (auto* geo = dynamic_cast<FormatCodecGeoCorrelation*>(correlation); geo && geo->hasHorizontalEPSGCode()) {
            int code = 0;
            geo->getHorizontalEPSGCode(code);
            EXPECT_EQ(back.epsg, code);
        }
    }
}

// Passes two georeferences through `write`, `unmoved` first; had the first one stayed, the file
// would lie at (1, 2).
TEST_F(GeoreferenceWrite, Jpeg2000HoldsTheLastGeoreferenceGivenWithItsScaleUnitsAndCode)
{
    constexpr int kWidth = 40, kHeight = 30;
    // The product wraps past 255, at index 37 for instance, where 259 is stored as 3. Only the
    // type and the place are checked here, not the samples.
    std::vector<std::uint8_t> gray(std::size_t(kWidth) * kHeight);
    for (std::size_t i = 0; i < gray.size(); ++i)
        gray[i] = std::uint8_t(i * 7);
    // The source's own place, handed over first, gives way to the one moved to the written image.
    FormatCodecGeoCorrelation unmoved;
    unmoved.setInsertionPoint(Point3d(1.0, 2.0, 0.0));
    // `insertion` and `resolution` are in the source's units; `left` and `pixel` are what GDAL
    // must report, in degrees for the arc-second case.
    struct Case {
        const char* name;
        Point3d insertion;
        double resolution;
        int units, epsg;
        bool geographic;
        double left, pixel;
    };
    for (const Case& c :
         {Case{"projected", Point3d(500000.0, 4100000.0, 0.0), 30.0, 4, 32613, false, 500000.0, 30},
          Case{"arc-seconds", Point3d(-432000.0, 162000.0, 0.0), 3.0, 24, 4267, true, -120.0, 3.0 / 3600}}) {
        SCOPED_TRACE(c.name);
        FormatCodecGeoCorrelation moved;
        moved.setInsertionPoint(c.insertion);
        moved.setResolution(Vector2d(c.resolution, c.resolution));
        moved.setScale(Vector2d(2.0, 0.5));
        moved.setResolutionUnits(FormatCodecCorrelation::Units(c.units));
        moved.setHorizontalEPSGCode(c.epsg);
        const std::string out = dir_.file(std::string(c.name) + ".jp2");
        ASSERT_TRUE(write(jp2_, out, new MemoryRows(kWidth, kHeight, gray), moved, &unmoved));

        const Peer peer = peerRead(out);
        EXPECT_EQ(peer.type, GDT_Byte);
        ASSERT_TRUE(peer.placed);
        // The lower edge in GDAL's units: 162000 seconds / 3600 = 45 degrees, or the projected
        // value unchanged.
        const double bottom = c.units == 24 ? 45.0 : c.insertion.y;
        EXPECT_NEAR(peer.transform[0], c.left, 1e-9);
        EXPECT_NEAR(peer.transform[1], 2 * c.pixel, 1e-12);
        // Thirty rows at half the pixel size: 4100000 + 30 * 15 = 4100450 in the projected case,
        // 45 + 0.0125 in the geographic one.
        EXPECT_NEAR(peer.transform[3], bottom + kHeight * 0.5 * c.pixel, 1e-9);
        EXPECT_NEAR(peer.transform[5], -0.5 * c.pixel, 1e-12);
        EXPECT_EQ(peer.geographic, c.geographic);
        EXPECT_EQ(peer.epsg, c.epsg);
    }
}

// A map of any shape is written whole, a north-up one as a tie point and scale and any other as a matrix, and
// GDAL reads it as it was given; a map that places no picture is written as none, with the image.
TEST_F(GeoreferenceWrite, TheMapIsWrittenWholeAndAnImpossibleOneAsNone)
{
    constexpr int kWidth = 40, kHeight = 30;
    std::vector<std::uint8_t> gray(std::size_t(kWidth) * kHeight);
    for (std::size_t i = 0; i < gray.size(); ++i)
        gray[i] = std::uint8_t(i * 7);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // `placed` says whether GDAL should find a transform at all.
    struct Case {
        const char* name;
        MapAffine map;
        bool placed;
    };
    // The last map is singular because 10 * 2 - 20 * 1 = 0: it flattens the image onto a line. The
    // sheared one gives 10 * -10 - 3 * 1 = -103 and can be inverted.
    for (const Case& c :
         {Case{"north-up", {30, 0, 500000, 0, -30, 4100000}, true},
          Case{"south-up", {30, 0, 500000, 0, 30, 4100000}, true},
          Case{"sheared", {10, 3, 500000, 1, -10, 4100000}, true}, Case{"nan", {30, 0, nan, 0, -30, 4100000}, false},
          Case{"singular", {10, 20, 500000, 1, 2, 4100000}, false}}) {
        for (const ImageFormatCodec* codec :
             {static_cast<const ImageFormatCodec*>(&tiff_), static_cast<const ImageFormatCodec*>(&jp2_)}) {
            // Comparing the codec's address picks the extension, and the name includes the case,
            // so no two files collide.
            const std::string out = dir_.file(std::string(c.name) + (codec == &tiff_ ? ".tif" : ".jp2"));
            SCOPED_TRACE(out);
            FormatCodecGeoCorrelation source;
            source.setResolutionUnits(FormatCodecCorrelation::Units(4));
            source.setHorizontalEPSGCode(32613);
            source.setMapAffine(c.map, kHeight);
            // Must succeed for the impossible maps too: they cost the image its place, not its
            // pixels.
            ASSERT_TRUE(write(*codec, out, new MemoryRows(kWidth, kHeight, gray), source));
            const Peer peer = peerRead(out);
            // Checked before `placed`, because an image that could not be read would also count as
            // not placed.
            EXPECT_EQ(peer.samples.size(), gray.size());
            ASSERT_EQ(peer.placed, c.placed);
            if (!c.placed)
                continue;
            // Reorders the map into GDAL's layout, where each offset precedes its two factors: x =
            // c + a * column + b * row and y = f + d * column + e * row. The sheared case gives
            // 500000, 10, 3, 4100000, 1, -10.
            const double expected[6] = {c.map.c, c.map.a, c.map.b, c.map.f, c.map.d, c.map.e};
            for (int i = 0; i < 6; ++i)
                EXPECT_NEAR(peer.transform[i], expected[i], 1e-9) << i;
        }
    }
}

TEST_F(GeoreferenceWrite, ADemTakesAnotherCodecsGeoreference)
{
    constexpr int kWidth = 12, kHeight = 9;
    // Whole numbers from 100 to 421, which survive being stored as integers.
    std::vector<float> elevations(std::size_t(kWidth) * kHeight);
    for (std::size_t i = 0; i < elevations.size(); ++i)
        elevations[i] = float(100 + 3 * int(i));
    // A GeoTIFF's georeference, say: no vertical units, which a DEM must have, and a UTM code. The elevations
    // stand at whole multiples of their spacing, as the peer expects of a DEM.
    FormatCodecGeoCorrelation geo;
    // The lowest row of elevations stands half a cell above this corner, at 5099985 + 15 =
    // 5100000, which is 170000 steps of 30.
    geo.setInsertionPoint(Point3d(549985.0, 5099985.0, 0.0));
    geo.setResolution(Vector2d(30.0, 30.0));
    geo.setResolutionUnits(FormatCodecCorrelation::Units(4));
    geo.setHorizontalEPSGCode(32610);
    // Metres without a code are taken as well: the file then names no system, but lies where it should.
    FormatCodecGeoCorrelation nowhere = geo;
    nowhere.setHorizontalEPSGCode(0);
    for (const FormatCodecGeoCorrelation* given : {&geo, &nowhere}) {
        const bool coded = given == &geo;
        SCOPED_TRACE(coded ? "with a code" : "without a code");
        const std::string out = dir_.file(coded ? "foreign.dem" : "nowhere.dem");
        {
            MemoryRows* rows = new MemoryRows(kWidth, kHeight, elevations);
            // Keeps the rows owned until `writeImageFrame` takes them, so a failed assertion
            // before that frees them.
            std::unique_ptr<RowProviderInterface> owned(rows);
            FileWriteDescriptor writer(&dem_);
            ASSERT_TRUE(writer.setFileSpecifier(pathSpec(out)));
            ASSERT_TRUE(writer.createImageFrame(*rows->dataModel(), rows->size()));
            ASSERT_TRUE(writer.setProperty(given));
            bool written = false;
            // Keeps two failures apart: an exception is reported with its message, while a plain
            // refusal leaves `written` false for the next assertion.
            const auto thrown =
                Testing::thrownBy<OVINException>([&] { written = writer.writeImageFrame(owned.release()); });
            ASSERT_EQ(thrown, nullptr) << Testing::messageOf(*thrown);
            ASSERT_TRUE(written);
        }
        // The quiet handler covers this one read and is popped straight after, so GDAL errors
        // elsewhere are still reported.
        CPLPushErrorHandler(CPLQuietErrorHandler); // a zone the peer cannot name is said on its error channel
        const Peer peer = peerRead(out);
        CPLPopErrorHandler();
        // The size is asserted first, since the transform and the samples mean nothing for a grid
        // that has gained or lost rows.
        ASSERT_EQ(peer.width, kWidth);
        ASSERT_EQ(peer.height, kHeight);
        EXPECT_EQ(peer.samples, elevations);
        ASSERT_TRUE(peer.placed);
        EXPECT_NEAR(peer.transform[0], 549985.0, 1e-6);
        EXPECT_NEAR(peer.transform[1], 30.0, 1e-9);
        // Nine rows of 30 above the corner: 5100255.
        EXPECT_NEAR(peer.transform[3], 5099985.0 + kHeight * 30.0, 1e-6);
        EXPECT_NEAR(peer.transform[5], -30.0, 1e-9);
        // Without a code GDAL must find none, rather than one the writer made up; the position
        // checks above hold in both cases.
        EXPECT_EQ(peer.epsg, coded ? 32610 : 0);
    }
}

TEST_F(GeoreferenceWrite, ADemRefusesAGeoreferenceWithoutUnitsWhereItIsSet)
{
    // Units of no kind a DEM holds, on a georeference of no particular codec: refused at once, not after the rows.
    FormatCodecCorrelation plain;
    plain.setInsertionPoint(Point3d(500.0, 900.0, 0.0));
    plain.setResolution(Vector2d(2.0, 2.0));
    FormatCodecGeoCorrelation feet;
    feet.setInsertionPoint(Point3d(500.0, 900.0, 0.0));
    feet.setResolution(Vector2d(2.0, 2.0));
    feet.setResolutionUnits(FormatCodecCorrelation::Units(7)); // international feet: a DEM holds survey feet
    // One writer serves both attempts, so the second is judged after a first refusal.
    FileWriteDescriptor writer(&dem_);
    ASSERT_TRUE(writer.setFileSpecifier(pathSpec(dir_.file("unitless.dem"))));
    // These rows supply only the model and the size. They are never handed to the writer, so they
    // can live on the stack.
    MemoryRows rows(3, 2, ramp(3, 2));
    ASSERT_TRUE(writer.createImageFrame(*rows.dataModel(), rows.size()));
    // Both refusals must come from `setProperty` itself; no image is written in this test.
    EXPECT_FALSE(writer.setProperty(&plain));
    EXPECT_FALSE(writer.setProperty(&feet));
}
