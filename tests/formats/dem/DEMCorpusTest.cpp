/*
 * Compares the elevation reader and writer with GDAL, point by point at the same place on the
 * ground. PeerRaster loads a whole file through GDAL, and expectSameElevations walks the profiles
 * and looks up each point in it. The tests do this for corpus files and their rewritten copies,
 * for a file GDAL writes and for a grid built here. The last test needs no peer: it damages a
 * corpus file and checks that a raster which still forms holds its profiles.
 */
#include "formats/dem/DEMBuilder.h"
#include "formats/dem/DEMDataSet.h"

#include "support/Files.h"

#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

/// A raster read by GDAL, as the peer to compare with.
struct PeerRaster {
    // Reads band 1 whole as floats. A failed open or read leaves `dataset` empty, so a caller must
    // test it before using the rest.
    explicit PeerRaster(const std::string& path)
    {
        GDALAllRegister();
        dataset.reset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
        if (!dataset)
            return;
        width = dataset->GetRasterXSize();
        height = dataset->GetRasterYSize();
        dataset->GetGeoTransform(transform);
        values.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        if (dataset->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, width, height, values.data(), width, height, GDT_Float32,
                                                0, 0) != CE_None)
            dataset.reset();
    }

    /// The value of the cell whose centre lies nearest to (x, y); false when none lies within a quarter cell.
    /// The peer snaps posts that lie off its grid to the nearest cell.
    bool at(double x, double y, float& value) const
    {
        // The transform gives the outer corner of the first cell, half a cell from its centre.
        // With origin 499995 and step 30, x = 500040 gives 45 / 30 - 0.5 = 1, column 1. The row
        // step is negative in a north-up raster, so rows count southwards. The rotation terms are
        // left out, so a rotated raster would be looked up wrongly.
        const double column = (x - transform[0]) / transform[1] - 0.5;
        const double row = (y - transform[3]) / transform[5] - 0.5;
        const double c = std::round(column), r = std::round(row);
        // The range is tested on the doubles, since a negative would not survive the casts below.
        if (std::fabs(column - c) > 0.25 || std::fabs(row - r) > 0.25 || c < 0 || r < 0 || c >= width || r >= height)
            return false;
        value = values[static_cast<std::size_t>(r) * static_cast<std::size_t>(width) + static_cast<std::size_t>(c)];
        return true;
    }

    std::unique_ptr<GDALDataset> dataset;
    int width = 0, height = 0;
    double transform[6] = {};
    std::vector<float> values;
};

/// Every non-void point of `data` against the peer's cell at the same ground position; GDAL speaks degrees
/// where the file speaks arc-seconds.
void expectSameElevations(const DEMDataSet& data, const PeerRaster& peer)
{
    const double scale = data.header()->fields().groundUnits == DEMHeader::ArcSeconds ? 1.0 / 3600 : 1.0;
    int rows = 0, columns = 0;
    data.rasterSize(rows, columns);
    // A failed ASSERT ends only this helper; the test that called it goes on.
    ASSERT_EQ(columns, data.numProfiles());
    // Counted so that a file with nothing but voids cannot pass unnoticed.
    int compared = 0;
    for (int k = 0; k < data.numProfiles(); ++k) {
        const DEMProfile* profile = data.getProfile(k);
        ASSERT_TRUE(profile && profile->isValid());
        for (int i = 0; i < profile->count(); ++i) {
            if (profile->isVoid(i))
                continue;
            double x = 0, y = 0;
            profile->getCoord(i, x, y);
            float expected = 0;
            ASSERT_TRUE(peer.at(x * scale, y * scale, expected))
                << k << " " << i << " " << x << " " << y << " peer " << peer.transform[0] << " " << peer.transform[3]
                << " " << peer.width << "x" << peer.height;
            // Allows a thousandth of the height plus a thousandth: 0.501 at a height of 500.
            ASSERT_NEAR(profile->getElev(i), expected, 1e-3 * std::fabs(expected) + 1e-3) << k << " " << i;
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
}

} // namespace

TEST(DEMCorpus, ElevationsEqualThePeersAtTheSameGround)
{
    const auto files = Testing::corpusFiles("dem");
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        DEMDataSet data(path.c_str(), false);
        ASSERT_TRUE(data.isValid());
        const PeerRaster peer(path);
        ASSERT_TRUE(peer.dataset);
        expectSameElevations(data, peer);

        // Written again, the file reads back the same.
        Testing::TempDir dir;
        ASSERT_TRUE(data.writeToFile(dir.file("again.dem").c_str(), false));
        DEMDataSet again(dir.file("again.dem").c_str(), false);
        ASSERT_TRUE(again.isValid());
        // The copy is compared with the peer's view of the first file, so a change made in writing
        // cannot hide in reading.
        expectSameElevations(again, peer);
    }
}

TEST(DEMCorpus, ReadsWhatThePeerWritesAndThePeerReadsOurs)
{
    Testing::TempDir dir;
    GDALAllRegister();
    // A UTM grid with posts on multiples of the resolution.
    constexpr int kSize = 40;
    constexpr double kResolution = 30;
    auto source = std::unique_ptr<GDALDataset>(
        GetGDALDriverManager()->GetDriverByName("MEM")->Create("", kSize, kSize, 1, GDT_Float32, nullptr));
    // Posts are cell centres, so the grid's outer corner lies 15 outside the first post at
    // (500010, 4099980).
    const double transform[6] = {500010 - 15, kResolution, 0, 4099980 + 15, 0, -kResolution};
    source->SetGeoTransform(const_cast<double*>(transform));
    OGRSpatialReference utm;
    // 26910 is NAD 83 / UTM zone 10 north, matching the zone and datum given to the builder below.
    utm.importFromEPSG(26910);
    source->SetSpatialRef(&utm);
    std::vector<float> values(kSize * kSize);
    // Whole numbers from 100 to 599, which a resolution of 1 stores without rounding; i = 14 gives
    // 100 + 518 % 500 = 118.
    for (int i = 0; i < kSize * kSize; ++i)
        values[static_cast<std::size_t>(i)] = static_cast<float>(100 + (i * 37) % 500);
    ASSERT_EQ(source->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, kSize, kSize, values.data(), kSize, kSize, GDT_Float32,
                                                 0, 0),
              CE_None);
    const std::string made = dir.file("peer.dem");
    char* options[] = {const_cast<char*>("PRODUCT=DEFAULT"), nullptr};
    // Closing the copy flushes it to disk before the reader opens it.
    GDALClose(GetGDALDriverManager()->GetDriverByName("USGSDEM")->CreateCopy(made.c_str(), source.get(), false, options,
                                                                             nullptr, nullptr));
    DEMDataSet theirs(made.c_str(), false);
    ASSERT_TRUE(theirs.isValid());
    expectSameElevations(theirs, PeerRaster(made));

    // The same grid built here and read by the peer.
    DEMBuilder ours(kSize);
    DEMHeaderBuilder& h = *ours.headerBuilder();
    h.setDescription("OURS");
    h.setRefSystem(DEMHeader::UTM, 10);
    h.setHorizontalDatum(4);
    h.setGroundUnits(DEMHeader::Meters);
    h.setElevUnits(DEMHeader::Meters);
    // Corners stand on the outermost posts, not on cell edges: south is 4099980 - 30 * 39 =
    // 4098810 and east is 501180.
    const double west = 500010, south = 4099980 - kResolution * (kSize - 1);
    const double east = west + kResolution * (kSize - 1), north = 4099980;
    h.setCornerPoint(0, west, south);
    h.setCornerPoint(1, west, north);
    h.setCornerPoint(2, east, north);
    h.setCornerPoint(3, east, south);
    h.setXYResolution(kResolution, kResolution);
    h.setZResolution(1);
    for (int column = 0; column < kSize; ++column) {
        DEMProfileBuilder* p = ours.getProfileBuilder(column, kSize);
        p->setFirstCoord(west + kResolution * column, south);
        // Profiles run from south to north but the values from north to south, so row 0 takes the
        // last line: index 39 * 40 + column.
        for (int row = 0; row < kSize; ++row)
            p->setElev(row, values[static_cast<std::size_t>((kSize - 1 - row) * kSize + column)]);
    }
    ASSERT_TRUE(ours.finalize());
    const std::string written = dir.file("ours.dem");
    ASSERT_TRUE(ours.writeToFile(written.c_str(), false));
    const PeerRaster peer(written);
    ASSERT_TRUE(peer.dataset);
    expectSameElevations(ours, peer);
}

TEST(DEMCorpus, CutAndMutatedFilesAreRefusedOrReadWithinBounds)
{
    const auto files = Testing::corpusFiles("dem");
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    const Testing::Bytes original = Testing::readBytes(files.front());
    Testing::TempDir dir;
    const std::string path = dir.file("bad.dem");
    const Testing::Bytes noise = Testing::randomBytes(4096, 7);
    for (int variant = 0; variant < 40; ++variant) {
        Testing::Bytes bytes = original;
        if (variant % 2 == 0) {
            // Even variants keep from 1/41 up to 39/41 of the file.
            bytes.resize(bytes.size() * static_cast<std::size_t>(variant + 1) / 41);
        } else {
            // Digits and signs in the count and coordinate fields of record A and the first profiles.
            for (int k = 0; k < 16; ++k) {
                // The remainder keeps the changes in the first 4096 bytes, which the corpus file
                // must have, as `at` is not compared with its size.
                const std::size_t at = (noise[static_cast<std::size_t>(variant * 16 + k)] * 9u + 800u * k) % 4096u;
                // There are eight characters, so the terminator is never picked; a newline can end
                // a record early.
                bytes[at] = "-9+ 0.E\n"[noise[static_cast<std::size_t>(variant * 16 + k + 1)] % 8];
            }
        }
        Testing::writeBytes(path, bytes);
        DEMDataSet data(path.c_str(), false);
        int rows = 0, columns = 0;
        data.rasterSize(rows, columns);
        if (rows < 0)
            continue;
        // A raster that forms has every profile within it.
        for (int k = 0; k < columns; ++k) {
            const DEMProfile* profile = data.getProfile(k);
            ASSERT_TRUE(profile && profile->isValid());
            ASSERT_LE(data.startRow(k) + profile->count(), rows);
        }
    }
}
