/*
 * Checks the context that a tiled image makes for itself and hands out through getDefaultCxt: how
 * many tiles it caches, which operations keep or replace it, and how threads share it. The tests
 * build images from known pixels and compare what the context reads with them. A replacement is
 * told by the context's id, taken before and after an operation, since a new context may lie at a
 * deleted one's address.
 */
#include "image/ImageFixture.h"
#include "image/ImageModel.h"

#include <ovin/image/Image.h>
#include <ovin/image/ImageContext.h>
#include <ovin/image/TiledImage.h>
#include <ovin/session/Internal.h>
#include <ovin/session/OVINSession.h>

#include <ovin/color/RgbModel.h>

#include <atomic>
#include <functional>
#include <latch>
#include <random>
#include <thread>
#include <vector>

using namespace Ovin;
using namespace Testing;

namespace {

const DataModel kModel(DataModelAttributes::kDataUnsigned, DataModelAttributes::kBits32, 32);

TiledImage& tiledOf(Image& image)
{
    return *dynamic_cast<TiledImage*>(Internal::getRep(&image));
}

/// The id the image gave the context: a new context gets a new one.
unsigned idOf(ImageContext* context)
{
    return static_cast<ImageContextImp*>(Internal::getRep(context))->id();
}

struct DefaultContext : ImageSession {};

TEST_F(DefaultContext, CachesOneAndAHalfTileEdgesUpToAGigabyte)
{
    // The cache holds one and a half times as many tiles as a tile edge has pixels, so 64 gives
    // 96, though this image has only 32 such tiles. At four bytes a pixel a 1024 tile takes 4 MiB,
    // so the gigabyte cuts 1536 down to 256, and one more is expected.
    const struct {
        DataModel::TileSize tiles;
        int cached;
    } cases[] = {
        {DataModel::kTile64, 96}, {DataModel::kTile256, 384}, {DataModel::kTile512, 768}, {DataModel::kTile1024, 257}};
    for (auto [tiles, cached] : cases) {
        Image image({2000, 10}, &kModel, ImagePixel::plain(DataModelAttributes::kPixel32, 0), tiles);
        EXPECT_EQ(tiledOf(image).defaultContextTiles(), cached) << "tile size " << tiles;
    }
}

TEST_F(DefaultContext, OneContextThatReadsThePicture)
{
    std::mt19937 random(3);
    const Flat picture = randomFlat(random, 150, 90, 32);
    Image image(new FlatRows(picture, kModel), DataModel::kTile64);
    TiledImage& tiled = tiledOf(image);
    ImageContext* context = tiled.getDefaultCxt();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(tiled.getDefaultCxt(), context);
    for (auto [x, y] : {std::pair{0, 0}, {149, 89}, {64, 63}, {77, 12}})
        EXPECT_EQ(context->get32(x, y), picture.at(x, y));

    // A paste keeps the context, which then reads the new pixels.
    const unsigned first = idOf(context);
    // The paste covers columns 70 to 79 and rows 5 to 14 of a tile the context has already read,
    // so a stale copy would show at (77, 12), while (69, 12) lies just left of it and must keep
    // its old value.
    image.paste(new FlatRows(Flat(10, 10, 7), kModel), {70, 5});
    ASSERT_EQ(tiled.getDefaultCxt(), context);
    EXPECT_EQ(idOf(context), first);
    EXPECT_EQ(context->get32(77, 12), 7u);
    EXPECT_EQ(context->get32(69, 12), picture.at(69, 12));
}

TEST_F(DefaultContext, OrientedAndColumnarPastesAndReleasesMakeANewOne)
{
    Image image(new FlatRows(Flat(70, 70, 1), kModel), DataModel::kTile64);
    TiledImage& tiled = tiledOf(image);
    const std::function<void()> ends[] = {
        [&] {
            tiled.pasteOriented(new FlatRows(Flat(3, 2, 5), kModel), {0, 0}, kOrientationQuarterTurnClockwise);
        },
        [&] {
            image.columnarPaste(new FlatRows(Flat(3, 2, 6), kModel), {10, 0});
        },
        [&] { tiled.releaseDefaultCxt(); },
        [&] { hackClearOvinTileCacheForApplyAffine(); },
    };
    // The operations run in order on one image, each with a context in place. The last two paste
    // nothing, so the pixels of the first two must still be there at the end.
    for (const auto& end : ends) {
        const unsigned before = idOf(tiled.getDefaultCxt());
        end();
        ImageContext* next = tiled.getDefaultCxt();
        ASSERT_NE(next, nullptr);
        EXPECT_NE(idOf(next), before);
    }
    EXPECT_EQ(tiled.getDefaultCxt()->get32(0, 0), 5u);
    // Each source row becomes a column, so the 3 by 2 paste fills columns 10 and 11 down to row 2;
    // pasted upright it would miss this pixel.
    EXPECT_EQ(tiled.getDefaultCxt()->get32(10, 2), 6u);
}

TEST_F(DefaultContext, ABlendMakesANewOne)
{
    RgbModel rgb(32);
    Image image({20, 20}, &rgb, ImagePixel::plain(DataModelAttributes::kPixelRgba, 0), DataModel::kTile64);
    TiledImage& tiled = tiledOf(image);
    const unsigned before = idOf(tiled.getDefaultCxt());
    image.blend(new FlatRows(Flat(2, 2, 0xff0000ffu), rgb), {1, 1}, 255);
    EXPECT_NE(idOf(tiled.getDefaultCxt()), before);
}

// Threads that ask at once get one context; copies on their own threads read through their own while the original
// is written.
TEST_F(DefaultContext, ThreadsShareOneAndCopiesHaveTheirOwn)
{
    std::mt19937 random(9);
    const Flat picture = randomFlat(random, 200, 130, 32);
    Image original(new FlatRows(picture, kModel), DataModel::kTile64);
    constexpr int kThreads = 4;
    // Holds the threads until all four have arrived, so that their first calls for the context
    // meet.
    std::latch start(kThreads);
    std::vector<ImageContext*> seen(kThreads);
    std::atomic<int> failures{0};
    {
        std::vector<std::thread> threads;
        threads.reserve(kThreads);
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                seen[std::size_t(t)] = tiledOf(original).getDefaultCxt();
            });
        for (auto& thread : threads)
            thread.join();
    }
    for (ImageContext* context : seen)
        EXPECT_EQ(context, seen[0]);

    // The writes to the original wait until all four copies exist, so the copies must go on
    // reading the picture as it was.
    std::latch copied(kThreads);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            Image copy(original);
            copied.count_down();
            ImageContext* context = tiledOf(copy).getDefaultCxt();
            std::mt19937 own(static_cast<unsigned>(t));
            for (int i = 0; i < 2000; ++i) {
                const int x = int(own() % 200), y = int(own() % 130);
                if (context->get32(x, y) != picture.at(x, y))
                    ++failures;
            }
            // Half the threads release the context themselves; the others leave it to the end of
            // their copy.
            if (t % 2)
                tiledOf(copy).releaseDefaultCxt();
        });
    copied.wait();
    for (int i = 0; i < 10; ++i) {
        original.paste(new FlatRows(Flat(50, 50, 3), kModel), {i * 15, 40});
        tiledOf(original).pasteOriented(new FlatRows(Flat(4, 4, 4), kModel), {i, 0}, kOrientationMirrored);
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
}

} // namespace
