#include "image/ContextTestSupport.h"
#include "image/ImageFixture.h"

#include <ovin/image/TiledImage.h>
#include <ovin/session/Internal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

using namespace Ovin;
using namespace Testing;

namespace {

using ContextThreads = ImageSession;

/// Contexts of one image on several threads, each writing its own band of tiles through a small cache while
/// reading everyone's; the image's rows afterwards hold every write.
TEST_F(ContextThreads, WritersOfSeparateTilesMeet)
{
    session->setTileMemoryLimit(64);
    const DataModel model = plainModelOf(DataModelAttributes::kBits32);
    Image image({256, 256}, &model, ImagePixel(DataModelAttributes::kPixel32), DataModel::kTile64);
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&image, t] {
            std::unique_ptr<ImageContext> context(image.createContext(ImageContext::kReadWrite, 2));
            for (int y = 0; y < 256; ++y)
                for (int x = t * 64; x < t * 64 + 64; x += 3) {
                    context->put32(x, y, unsigned(x * 1000 + y));
                    (void)context->get32((x + 64) % 256, y);
                }
        });
    for (std::thread& thread : threads)
        thread.join();
    const Flat pixels = pixelsOf(image.read({256, 256}, {0, 0}));
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(pixels.at(x, y), x % 3 == (x / 64 * 64) % 3 ? std::uint64_t(x * 1000 + y) : 0u) << x << "," << y;
}

/// One thread stores rows through its context and never flushes it, while this one reads the image and another
/// pastes into the tiles below and makes and deletes contexts: every row stored before a read began is in it, and
/// the default context, flushed by the pastes, reads the stores too. (Writers of one tile at once are the
/// caller's to order, so the paste keeps to other tiles.)
TEST_F(ContextThreads, ReadsSeeStoresOfAWriterOnAnotherThread)
{
    session->setTileMemoryLimit(256);
    const DataModel model = plainModelOf(DataModelAttributes::kBits32);
    constexpr int kWidth = 200, kWritten = 128, kHeight = 230;
    Image image({kWidth, kHeight}, &model, ImagePixel(DataModelAttributes::kPixel32), DataModel::kTile64);
    auto value = [](int x, int y) { return unsigned(y * 1000 + x + 1); };
    std::atomic<int> published{0};
    std::atomic<bool> done{false};

    std::thread writer([&] {
        std::unique_ptr<ImageContext> context(image.createContext(ImageContext::kReadWrite, 6));
        std::vector<unsigned> row(kWidth);
        for (int y = 0; y < kWritten; ++y) {
            for (int x = 0; x < kWidth; ++x)
                row[std::size_t(x)] = value(x, y);
            context->putRow(y, 0, kWidth, row.data());
            context->put32(kWidth - 1, y, value(kWidth - 1, y)); // a single value, in the tile just stored
            published.store(y + 1, std::memory_order_release);
            std::this_thread::sleep_for(std::chrono::microseconds(100)); // so that reads fall between the rows
        }
        // Kept, unflushed, until the reads are done.
        while (!done.load(std::memory_order_acquire))
            std::this_thread::yield();
    });
    std::thread other([&] {
        while (!done.load(std::memory_order_acquire)) {
            image.paste(new FlatRows(Flat(kWidth, kHeight - kWritten, 7), model), {0, kWritten});
            std::unique_ptr<ImageContext> context(image.createContext(ImageContext::kReadWrite, {64, 8}, {10, 200}, 1));
            context->put32(20, 205, 7);
        }
    });

    ImageContext* shared = dynamic_cast<TiledImage&>(*Internal::getRep(&image)).getDefaultCxt();
    int wrong = 0, reads = 0;
    for (int ready = 0; ready < kWritten && wrong == 0; ++reads) {
        ready = published.load(std::memory_order_acquire);
        const Flat pixels = pixelsOf(image.read({kWidth, kWritten}, {0, 0}));
        for (int y = 0; y < ready; ++y)
            for (int x = 0; x < kWidth; ++x)
                wrong += pixels.at(x, y) != value(x, y);
        if (ready > 0)
            wrong += shared->get32(kWidth / 2, ready - 1) != value(kWidth / 2, ready - 1);
    }
    done.store(true, std::memory_order_release);
    writer.join();
    other.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(reads, 1);
}

} // namespace

/// A thread that holds a tile may read the image it belongs to while another context holds a changed copy of that
/// tile: the read stores the other context's changes that it can and returns. A watchdog ends the run should the
/// read never come back.
TEST_F(ContextThreads, AHolderOfATileReadsItsImage)
{
    const DataModel model = plainModelOf(DataModelAttributes::kBits32);
    Image image({128, 128}, &model, ImagePixel(DataModelAttributes::kPixel32), DataModel::kTile64);
    std::unique_ptr<ImageContext> writer(image.createContext(ImageContext::kReadWrite, 4));
    writer->put32(5, 6, 11);   // in the tile that the other thread holds
    writer->put32(70, 80, 22); // in another

    std::promise<Flat> seen;
    std::future<Flat> read = seen.get_future();
    std::thread holder([&] {
        std::unique_ptr<ImageContext> context(image.createContext(ImageContext::kReadOnly, 1));
        unsigned char* data = nullptr;
        context->getTile(0, 0, data);
        seen.set_value(pixelsOf(image.read({128, 128}, {0, 0})));
        context->releaseTile();
    });
    if (read.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        ADD_FAILURE() << "the read of a holder of a tile has not returned";
        std::fflush(nullptr);
        std::_Exit(1); // the stuck thread cannot be joined
    }
    holder.join();
    const Flat pixels = read.get();
    EXPECT_EQ(pixels.at(70, 80), 22u);
    EXPECT_EQ(pixels.at(5, 6), 0u); // kept in the writer's copy while the tile was held
    writer.reset();
    const Flat after = pixelsOf(image.read({128, 128}, {0, 0}));
    EXPECT_EQ(after.at(5, 6), 11u);
    EXPECT_EQ(after.at(70, 80), 22u);
}
