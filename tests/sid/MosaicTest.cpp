/*
 * Compares mosaics read through MosaicFilter with a slow per-pixel reference, and checks the
 * filter's derived properties, resolution rules and image lifetimes. A table of Tile entries
 * drives both sides: Manager builds a SyntheticImage from an entry on request, while naive paints
 * the same entries directly. Both take their samples from tileValue, so a difference points to
 * placement, layering or level choice. Manager also counts the stages it hands out, which lets the
 * tests see when the filter gives them back. A manager owned by the test has to outlive its
 * filter.
 */
#include "SyntheticImage.h"

#include "sid/metadata/MetadataAcc.h"
#include "sid/stage/MosaicFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Sid;
using Testing::SyntheticImage;

namespace {

const BandPixel kRgb(kColorSpaceRGB, 3, kSampleUint8, nullptr);

struct Tile {
    unsigned int width, height;
    double x, y; // ground of the upper-left pixel centre
    double xRes = 1, yRes = -1;
    const char* name = nullptr;
};

// Tile i's sample; 0 (the no-data value) wherever (col + row + i) is a multiple of 7.
double tileValue(int i, int col, int row, int band, int level)
{
    // The test leaves out band and level, so a hole is zero in all three bands at once, which is
    // what makes it a no-data pixel.
    if ((col + row + i) % 7 == 0)
        return 0;
    // Stays within 1 to 250, so it fits a uint8 and can't be mistaken for no-data. Tile 1 at
    // column 3, row 5, band 0, level 0 gives 1 + (37 + 9 + 25) % 250 = 72.
    return 1 + (i * 37 + col * 3 + row * 5 + band * 11 + level * 13) % 250;
}

class Manager final : public ImageStageManager {
public:
    explicit Manager(std::vector<Tile> tiles) : tiles_(std::move(tiles)) { setNumImages(tiles_.size()); }

    // Hands out a new stage that counts as live until deleteImageStage gets it back. On failure
    // the half-built image is deleted here, and neither the stage argument nor the counters
    // change.
    Status createImageStage(unsigned int index, ImageStage*& stage) override
    {
        const Tile& t = tiles_.at(index);
        auto* image = new SyntheticImage(t.width, t.height, kRgb, [index](int c, int r, int b, int l) {
            return tileValue(static_cast<int>(index), c, r, b, l);
        });
        Status status = image->initialize();
        // kSuccess converts to false, so each step runs only if the ones before it succeeded, and
        // the first failure is the one returned.
        if (!status)
            status = image->setGeoCoord(GeoCoord(t.x, t.y, t.xRes, t.yRes, 0, 0, nullptr));
        if (!status && t.name)
            status = MetadataAcc(image->getMetadataRef()).set_input_name(t.name);
        if (status) {
            delete image;
            return status;
        }
        stage = image;
        ++live;
        ++created;
        peak = std::max(peak, live);
        return kSuccess;
    }
    Status deleteImageStage(unsigned int, ImageStage* stage) override
    {
        delete stage;
        --live;
        return kSuccess;
    }

    const std::vector<Tile>& tiles() const { return tiles_; }
    int live = 0, created = 0, peak = 0;

private:
    std::vector<Tile> tiles_;
};

// Paints the tiles in index order over a background of zeros, pixel by pixel.
int naive(const Manager& manager, const GeoCoord& mosaic, double mag, int col, int row, int band)
{
    int value = 0;
    const int level = LevelMath::magToLevel(mag);
    for (std::size_t i = 0; i < manager.tiles().size(); ++i) {
        const Tile& t = manager.tiles()[i];
        // Dividing by the signed resolution turns ground distance into mosaic pixels: with a yRes
        // of -1, a tile 30 units lower gets dy = 30.
        const double dx = (t.x - mosaic.getX()) / mosaic.getXRes(), dy = (t.y - mosaic.getY()) / mosaic.getYRes();
        // The tile's origin is scaled first and then rounded, halves upwards: an offset of 15 at
        // magnification 0.5 becomes floor(7.5 + 0.5) = 8.
        const int c = col - static_cast<int>(std::floor(dx * mag + 0.5));
        const int r = row - static_cast<int>(std::floor(dy * mag + 0.5));
        const int w = LevelMath::projectImageDimension(static_cast<int>(t.width), level);
        const int h = LevelMath::projectImageDimension(static_cast<int>(t.height), level);
        if (c < 0 || r < 0 || c >= w || r >= h)
            continue;
        const int v = static_cast<std::uint8_t>(tileValue(static_cast<int>(i), c, r, band, level));
        // A pixel is transparent only when all three bands are zero, so bands 0 to 2 are examined
        // whichever band was asked for. Otherwise the later tile replaces what earlier ones
        // painted.
        const bool noData = tileValue(static_cast<int>(i), c, r, 0, level) == 0 &&
                            tileValue(static_cast<int>(i), c, r, 1, level) == 0 &&
                            tileValue(static_cast<int>(i), c, r, 2, level) == 0;
        if (!noData)
            value = v;
    }
    return value;
}

std::vector<Tile> overlappingTiles(int count)
{
    // The fixed seed repeats the same layout on each run with a given standard library. Tiles of
    // 20 to 70 pixels with origins spread over 0 to 150 overlap heavily once there are 25 of them.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> size(20, 70), place(0, 150);
    std::vector<Tile> tiles;
    tiles.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        tiles.push_back({static_cast<unsigned>(size(random)), static_cast<unsigned>(size(random)),
                         1000.0 + place(random), 5000.0 - place(random)});
    return tiles;
}

} // namespace

TEST(MosaicFilter, EqualsNaivePaintingInIndexOrder)
{
    for (const int count : {1, 3, 25}) {
        Manager owner(overlappingTiles(count));
        Manager* manager = &owner;
        // The last argument is false because the manager is a local object that the filter must
        // not delete.
        auto mosaicOwner = std::make_unique<MosaicFilter>(manager, nullptr, true, true, false);
        MosaicFilter& mosaic = *mosaicOwner;
        ASSERT_EQ(mosaic.initialize(), kSuccess) << count;
        // Images opened to learn their sizes and formats have to be closed again by the time
        // initialization ends.
        EXPECT_EQ(manager->live, 0);
        for (const double mag : {1.0, 0.5}) {
            // Strips of 7 rows are shorter than the smallest tile, so even at half magnification
            // tiles are cut by strip borders; 64 covers the case of few strips.
            for (const unsigned int strip : {64u, 7u}) {
                mosaic.setStripHeight(strip);
                unsigned int w = 0, h = 0;
                ASSERT_EQ(mosaic.getDimsAtMag(mag, w, h), kSuccess);
                // The second scene starts at a fractional position inside the mosaic, so the
                // offsets of the scene and of the tiles have to be combined correctly.
                for (const Scene& scene : {Scene(0, 0, w, h, mag), Scene(w / 3.0, h / 4.0, w / 2.0, h / 2.0, mag)}) {
                    SceneBuffer buffer(kRgb, scene.getNumCols(), scene.getNumRows(), nullptr);
                    ASSERT_EQ(mosaic.read(scene, buffer), kSuccess) << count << " tiles at " << mag;
                    // Mismatches are counted and checked once, which keeps a misplaced tile from
                    // printing thousands of failures.
                    int wrong = 0;
                    for (unsigned short b = 0; b < 3; ++b)
                        for (int r = 0; r < scene.getNumRows(); ++r)
                            for (int c = 0; c < scene.getNumCols(); ++c)
                                wrong += *static_cast<std::uint8_t*>(buffer.getWindowSample(c, r, b)) !=
                                         naive(*manager, mosaic.getGeoCoord(), mag, scene.getUpperLeftCol() + c,
                                               scene.getUpperLeftRow() + r, b);
                    EXPECT_EQ(wrong, 0) << count << " tiles at " << mag << " strips " << strip << " x " << scene.getX();
                    EXPECT_LE(manager->live, count);
                }
            }
        }
        // Destroying the filter while the manager still exists gives it the chance to return any
        // stage it holds, and lets the counter be read afterwards.
        mosaicOwner.reset();
        EXPECT_EQ(manager->live, 0);
    }
}

TEST(MosaicFilter, DerivesItsPropertiesFromTheImages)
{
    // This manager is handed over through the final true and is not deleted here. The three tiles
    // sit side by side, covering columns 0 to 99, 100 to 179 and 180 to 199. The unnamed second
    // one must leave no gap in the joined names.
    auto* manager = new Manager(
        {{100, 50, 0, 49, 1, -1, "first"}, {80, 50, 100, 49, 1, -1, nullptr}, {20, 10, 180, 49, 1, -1, "third"}});
    MosaicFilter mosaic(manager, nullptr, false, false, true);
    ASSERT_EQ(mosaic.initialize(), kSuccess);
    EXPECT_EQ(mosaic.getWidth(), 200u);
    EXPECT_EQ(mosaic.getHeight(), 50u);
    const char* names = nullptr;
    ASSERT_EQ(MetadataAcc(mosaic.getMetadataRef()).get_input_name(names), kSuccess);
    EXPECT_STREQ(names, "first, third");
    EXPECT_EQ(mosaic.getPhysicalFileSize(), 3000);
    EXPECT_LE(mosaic.getMinMagnification(), 1);
    EXPECT_GE(mosaic.getMaxMagnification(), 1);
    EXPECT_EQ(mosaic.getGeoCoord().getX(), 0);
    // Only image 0 meets this scene, since image 1 starts right at column 100. The 100 rows asked
    // for are cut to its 50, giving 15000 bytes, or 14 after integer division.
    EXPECT_EQ(mosaic.getEncodingCost(Scene(0, 0, 100, 100, 1)), 100 * 50 * 3 / 1024);
    Scene imageScene, readerScene;
    // The scene covers columns 90 to 119, but image 1 begins at 100, so the part assigned to it
    // starts there.
    EXPECT_TRUE(mosaic.getReaderScene(1, Scene(90, 0, 30, 10, 1), imageScene, readerScene));
    EXPECT_EQ(imageScene.getX(), 100);
    EXPECT_FALSE(mosaic.getReaderScene(2, Scene(0, 0, 10, 10, 1), imageScene, readerScene));
    EXPECT_FALSE(mosaic.getReaderScene(Scene(0, 0, 10, 10, 1), readerScene));
    EXPECT_EQ(manager->live, 0);

    MosaicFilter none(new Manager({}), nullptr, false, false, true);
    EXPECT_EQ(none.initialize(), kMosaicNoImages);
}

TEST(MosaicFilter, ChecksResolutions)
{
    // Each row describes the second image; the first always has steps of 1 and -1. Strict matching
    // accepts a difference of 1e-10 but not 1e-5. With multi set, a ratio near a power of two
    // passes, so 2.015 counts as 2 while 3 fails, and both axes need the same ratio. Zero and NaN
    // fail even with both flags set; NaN matters because comparisons with it are false, which can
    // slip past a plain difference test.
    const struct {
        double xRes, yRes;
        bool relaxed, multi;
        Status status;
    } cases[] = {
        {-1, -1, false, false, kMosaicXResolution},
        {1, -1, true, true, kSuccess},
        {1.0000000001, -1, false, false, kSuccess},
        {1.00001, -1, false, false, kMosaicXResolution},
        {2, -2, false, true, kSuccess},
        {2.015, -2.015, false, true, kSuccess},
        {3, -3, false, true, kMosaicXNotPowerOfTwo},
        {2, -4, false, true, kMosaicXResolution},
        {0, -1, true, true, kMosaicXResolution},
        {NAN, -1, true, true, kMosaicXResolution},
    };
    for (const auto& c : cases) {
        Manager manager({{10, 10, 0, 9}, {10, 10, 50, 9, c.xRes, c.yRes}});
        const Status status = MosaicFilter::checkResolutionConformance(&manager, c.relaxed, c.multi);
        EXPECT_EQ(status, c.status) << c.xRes << " " << c.yRes;
        EXPECT_EQ(manager.live, 0);
    }
    // A mosaic whose rows grow upwards keeps its images inside.
    Manager upward({{10, 10, 0, 0, 1, 1}, {10, 10, 0, 10, 1, 1}});
    MosaicFilter mosaic(&upward, nullptr, false, false, false);
    ASSERT_EQ(mosaic.initialize(), kSuccess);
    EXPECT_EQ(mosaic.getHeight(), 20u);
    SceneBuffer buffer(kRgb, 10, 20, nullptr);
    ASSERT_EQ(mosaic.read(Scene(0, 0, 10, 20, 1), buffer), kSuccess);
    // Row 15 of the mosaic is row 5 of the second image, which starts at y = 10. The expected
    // value is 72, so the pixel is not a hole.
    EXPECT_EQ(*static_cast<std::uint8_t*>(buffer.getWindowSample(3, 15, 0)), tileValue(1, 3, 5, 0, 0));
}

TEST(MosaicFilter, KeepsImagesWhenAsked)
{
    auto* manager = new Manager(overlappingTiles(12));
    {
        MosaicFilter mosaic(manager, nullptr, true, true, false);
        ASSERT_EQ(mosaic.initialize(), kSuccess);
        // From here on the filter keeps the images it opens, so one read of the whole mosaic
        // leaves all 12 live.
        mosaic.setDeleteImages(false);
        SceneBuffer buffer(kRgb, mosaic.getWidth(), mosaic.getHeight(), nullptr);
        ASSERT_EQ(mosaic.read(Scene(0, 0, mosaic.getWidth(), mosaic.getHeight(), 1), buffer), kSuccess);
        EXPECT_EQ(manager->live, 12);
        // The count is compared with its own earlier value, not with 12, because initialization
        // may have created stages too.
        const int created = manager->created;
        ASSERT_EQ(mosaic.read(Scene(0, 0, mosaic.getWidth(), mosaic.getHeight(), 1), buffer), kSuccess);
        EXPECT_EQ(manager->created, created);
    }
    // The inner block has ended the filter's life, so even kept images must be back before the
    // manager is deleted.
    EXPECT_EQ(manager->live, 0);
    delete manager;
}

TEST(MosaicFilter, PlacesCoarserImagesOnItsGrid)
{
    // Image 1 has twice the step of image 0 and lies right of it; the mosaic keeps the finer step.
    Manager manager({{20, 10, 0, 9, 1, -1}, {8, 5, 20.5, 9.5, 2, -2}});
    MosaicFilter mosaic(&manager, nullptr, false, true, false);
    ASSERT_EQ(mosaic.initialize(), kSuccess);
    EXPECT_EQ(mosaic.getGeoCoord().getXRes(), 1);
    EXPECT_EQ(mosaic.getWidth(), 37u); // boxes run from 0 to 20.5 + 8 x 2
    // The top is image 1's 9.5 and the bottom is image 0's 9 - 10 = -1; the span of 10.5 is
    // rounded up.
    EXPECT_EQ(mosaic.getHeight(), 11u);
    SceneBuffer buffer(kRgb, mosaic.getWidth(), mosaic.getHeight(), nullptr);
    ASSERT_EQ(mosaic.read(Scene(0, 0, mosaic.getWidth(), mosaic.getHeight(), 1), buffer), kSuccess);
    int wrong = 0;
    // Image 1 starts at column floor(20.5 + 0.5) and row 0; each of its pixels covers 2 x 2.
    for (int r = 0; r < 10; ++r) {
        // Columns 21 to 36 are the 8 image columns doubled: 21 and 22 show column 0, 35 and 36
        // show column 7. Holes are skipped, as they show the background instead.
        for (int c = 21; c < 37; ++c) {
            const double want = tileValue(1, (c - 21) / 2, r / 2, 0, 0);
            if (want != 0)
                wrong += *static_cast<std::uint8_t*>(buffer.getWindowSample(c, r, 0)) != want;
        }
    }
    EXPECT_EQ(wrong, 0);
}
