#include "host/MurOvinImageFactoryOvin.h"
#include "host/MurOvinImagePool.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/color/BitonalModel.h>
#include <ovin/image/Image.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/rows/RowProviderInterface.h>
#include <ovin/session/OVINSession.h>

#include <mur/MurException.h>

#include "support/FakeCodec.h"
#include "support/Files.h"
#include "support/Rows.h"
#include "support/Thrown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Ovin;

namespace {

using Testing::pathSpec;

std::wstring messageOf(const MurException& exception)
{
    return exception.GetMessage();
}

/// The image's pixels, row by row, as wide as the image.
std::vector<unsigned char> pixelsOf(const Image& image)
{
    std::unique_ptr<RowProviderInterface> rows(image.read(image.size(), Offset()));
    DataBuffer row(rows->bytesPerRow());
    std::vector<unsigned char> pixels;
    for (int y = 0; y < image.size().height; ++y) {
        rows->getNextRow(row);
        pixels.insert(pixels.end(), row.dataPtr(), row.dataPtr() + image.size().width);
    }
    return pixels;
}

/// What a fake frame of that size holds.
std::vector<unsigned char> fakePixels(int width, int height, int frame)
{
    std::vector<unsigned char> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(Testing::fakePixel(x, y, frame));
    return pixels;
}

/// A session with the fake codec, and a pool over it whose clock the test sets.
class ImagePool : public testing::Test {
protected:
    ImagePool()
    {
        newOVINSession(pathSpec(directory.file("swap")), 0)->registerFormatCodec(fake);
        pool = std::make_unique<MurOvinImagePool>();
        pool->SetClock([this] { return now; });
    }
    ~ImagePool() override
    {
        pool.reset();
        deleteOVINSession();
    }

    std::unique_ptr<FileReadDescriptor> descriptor(const std::string& file, int frame = 0)
    {
        auto made = std::make_unique<FileReadDescriptor>(pathSpec(file));
        made->setFrame(frame);
        return made;
    }
    Image* get(const std::string& file, int frame = 0)
    {
        Image* image = nullptr;
        pool->GetImage(descriptor(file, frame).get(), image);
        return image;
    }

    Testing::TempDir directory;
    Testing::FakeCodec fake;
    std::unique_ptr<MurOvinImagePool> pool;
    std::time_t now = 1000;
};

TEST_F(ImagePool, SharesOneImagePerFileAndFrame)
{
    pool->SetCacheStrategy(new MurOvinFirstInFirstOut(4));
    Image* first = get("/d/a-8x4.fake");
    Image* again = get("/d/a-8x4.fake");
    Image* frame1 = get("/d/a-8x4.fake", 1);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, frame1);
    EXPECT_EQ(first->size(), Size(8, 4));
    EXPECT_EQ(frame1->size(), Size(4, 2));
    EXPECT_EQ(pool->ReferenceCount("/d/a-8x4.fake#0"), 2);
    EXPECT_EQ(pool->ReferenceCount("/d/a-8x4.fake#1"), 1);

    pool->ReleaseImage(first, false);
    EXPECT_EQ(pool->ReferenceCount("/d/a-8x4.fake#0"), 1);
    pool->ReleaseImage(first, false);
    EXPECT_EQ(pool->ReferenceCount("/d/a-8x4.fake#0"), 0);
    // Taken again while idle: the same image, and no longer in the strategy's queue to be evicted.
    EXPECT_EQ(get("/d/a-8x4.fake"), first);
    pool->ReleaseImage(frame1, false);
    for (int i = 0; i < 4; ++i)
        pool->ReleaseImage(get("/d/b" + std::to_string(i) + "-2x2.fake"), false);
    EXPECT_EQ(pool->ReferenceCount("/d/a-8x4.fake#0"), 1);
    EXPECT_EQ(pool->ReferenceCount("/d/a-8x4.fake#1"), -1);
    EXPECT_EQ(pool->NumberOfImages(), 5u);
}

TEST_F(ImagePool, ReleaseOfAnIdleImageIsIgnored)
{
    pool->SetCacheStrategy(new MurOvinFirstInFirstOut(4));
    Image* image = get("/d/a-8x4.fake");
    pool->ReleaseImage(image, false);
    pool->ReleaseImage(image, false);
    EXPECT_EQ(pool->ReferenceCount("/d/a-8x4.fake#0"), 0);
    // Held again, it is not unloaded by the sweep or by unloading the unreferenced.
    EXPECT_EQ(get("/d/a-8x4.fake"), image);
    now += 100;
    pool->_refresh();
    pool->UnloadUnreferencedImage(nullptr);
    EXPECT_EQ(pool->ReferenceCount("/d/a-8x4.fake#0"), 1);
}

TEST_F(ImagePool, UnloadsAtOnceWithoutCachingOrWhenAsked)
{
    pool->SetCacheStrategy(new MurOvinNoCache());
    Image* image = get("/d/a-8x4.fake");
    get("/d/a-8x4.fake");
    pool->ReleaseImage(image, true);
    EXPECT_EQ(pool->ReferenceCount("/d/a-8x4.fake#0"), 1);
    pool->ReleaseImage(image, false);
    EXPECT_EQ(pool->ReferenceCount("/d/a-8x4.fake#0"), -1);

    pool->SetCacheStrategy(new MurOvinFirstInFirstOut(-1));
    pool->ReleaseImage(get("/d/b-2x2.fake"), true);
    EXPECT_EQ(pool->NumberOfImages(), 0u);
}

TEST_F(ImagePool, EvictsByCountAndByBytes)
{
    pool->SetCacheStrategy(new MurOvinFirstInFirstOut(1));
    pool->ReleaseImage(get("/d/a-8x4.fake"), false);
    pool->ReleaseImage(get("/d/b-8x4.fake"), false);
    EXPECT_EQ(pool->ReferenceCount("/d/a-8x4.fake#0"), -1);
    EXPECT_EQ(pool->ReferenceCount("/d/b-8x4.fake#0"), 0);

    // Rows of 100 gray pixels take 104 bytes: two images of 10 rows fit 2080 bytes, a third does not.
    pool->SetCacheStrategy(new MurOvinMemory(2080));
    pool->UnloadUnreferencedImage(nullptr);
    pool->ReleaseImage(get("/d/c-100x10.fake"), false);
    pool->ReleaseImage(get("/d/d-100x10.fake"), false);
    EXPECT_EQ(pool->NumberOfImages(), 2u);
    pool->ReleaseImage(get("/d/e-100x10.fake"), false);
    EXPECT_EQ(pool->ReferenceCount("/d/c-100x10.fake#0"), -1);
    EXPECT_EQ(pool->NumberOfImages(), 2u);
}

TEST_F(ImagePool, ExpiresImagesIdleLongerThanTheTimeout)
{
    pool->SetCacheStrategy(new MurOvinFirstInFirstOut(-1));
    pool->SetTimeout(60);
    pool->ReleaseImage(get("/d/a-8x4.fake"), false);
    now += 30;
    pool->ReleaseImage(get("/d/b-8x4.fake"), false);
    now += 30;
    pool->_refresh();
    EXPECT_EQ(pool->NumberOfImages(), 2u);
    now += 1;
    pool->_refresh();
    EXPECT_EQ(pool->ReferenceCount("/d/a-8x4.fake#0"), -1);
    EXPECT_EQ(pool->ReferenceCount("/d/b-8x4.fake#0"), 0);

    pool->SetTimeout(-1);
    now += 1000000;
    pool->_refresh();
    EXPECT_EQ(pool->NumberOfImages(), 1u);
}

TEST_F(ImagePool, TheIdleThreadExpiresImages)
{
    pool.reset();
    pool = std::make_unique<MurOvinImagePool>();
    pool->SetCacheStrategy(new MurOvinFirstInFirstOut(-1));
    pool->SetTimeout(0);
    pool->SetSweepInterval(std::chrono::milliseconds(20));
    pool->Start();
    pool->ReleaseImage(get("/d/a-8x4.fake"), false);
    for (int i = 0; i < 500 && pool->NumberOfImages() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(pool->NumberOfImages(), 0u);
    pool->Stop();
    pool->Stop();
}

TEST_F(ImagePool, UnloadsTheUnreferencedFramesOfOneFile)
{
    pool->SetCacheStrategy(new MurOvinFirstInFirstOut(-1));
    pool->ReleaseImage(get("/d/a-8x4.fake", 0), false);
    get("/d/a-8x4.fake", 1);
    pool->ReleaseImage(get("/d/a-8x4.fake2-2x2.fake"), false);
    pool->UnloadUnreferencedImage(L"/d/a-8x4.fake");
    EXPECT_EQ(pool->ReferenceCount("/d/a-8x4.fake#0"), -1);
    EXPECT_EQ(pool->ReferenceCount("/d/a-8x4.fake#1"), 1);
    EXPECT_EQ(pool->ReferenceCount("/d/a-8x4.fake2-2x2.fake#0"), 0);

    // A name with no multibyte form in this locale is refused before anything is unloaded.
    auto refused = Testing::thrownBy<MurException>([&] { pool->UnloadUnreferencedImage(L"/d/\u00e9"); });
    ASSERT_NE(refused, nullptr);
    refused.release()->Release();
    EXPECT_EQ(pool->NumberOfImages(), 2u);
}

TEST_F(ImagePool, ReleasingNullUnloadsEveryImage)
{
    pool->SetCacheStrategy(new MurOvinFirstInFirstOut(-1));
    get("/d/a-8x4.fake");
    pool->ReleaseImage(get("/d/b-8x4.fake"), false);
    pool->ReleaseImage(nullptr, false);
    EXPECT_EQ(pool->NumberOfImages(), 0u);
}

// One holder gives its loan back twice while another still has the image. The pool cannot tell the two holders
// apart, so the count reaches 0 under the second one; the other's own release then has nothing to give back and is
// ignored, never unloading or deleting the image a second time. The image stays whole for the next request.
TEST_F(ImagePool, AReleaseTooManyIsIgnored)
{
    struct Case {
        const char* name;
        MurOvinICacheStrategy* (*strategy)();
        bool unload;
        bool stillHeld; // the image outlives the extra release, idle in the cache
    };
    const Case cases[] = {
        {"cached", []() -> MurOvinICacheStrategy* { return new MurOvinFirstInFirstOut(4); }, false, true},
        {"cached, unloaded", []() -> MurOvinICacheStrategy* { return new MurOvinFirstInFirstOut(4); }, true, false},
        {"not cached", []() -> MurOvinICacheStrategy* { return new MurOvinNoCache(); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pool->SetCacheStrategy(c.strategy());
        Image* first = get("/d/a-8x4.fake");
        Image* second = get("/d/a-8x4.fake");
        ASSERT_EQ(first, second);
        pool->ReleaseImage(first, c.unload);
        testing::internal::CaptureStderr();
        pool->ReleaseImage(first, c.unload);
        EXPECT_EQ(pool->ReferenceCount("/d/a-8x4.fake#0"), c.stillHeld ? 0 : -1);
        if (c.stillHeld) {
            EXPECT_EQ(pixelsOf(*second), fakePixels(8, 4, 0));
        }
        pool->ReleaseImage(second, c.unload);
        pool->ReleaseImage(second, false);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(pool->ReferenceCount("/d/a-8x4.fake#0"), c.stillHeld ? 0 : -1);

        Image* again = get("/d/a-8x4.fake");
        EXPECT_EQ(pool->ReferenceCount("/d/a-8x4.fake#0"), 1);
        EXPECT_EQ(pixelsOf(*again), fakePixels(8, 4, 0));
        pool->ReleaseImage(again, true);
        EXPECT_EQ(pool->NumberOfImages(), 0u);
        // Said once in the pool's life, and not again.
        if (&c == &cases[0]) {
            EXPECT_NE(said.find("ignored a release"), std::string::npos) << said;
        } else {
            EXPECT_EQ(said, "");
        }
    }
}

// An image the pool has unloaded, however it went, may be freed memory: a late release of it touches nothing.
TEST_F(ImagePool, AReleaseOfAnUnloadedImageIsIgnored)
{
    struct Case {
        const char* name;
        std::function<void(Image*)> unload;
    };
    const Case cases[] = {
        {"all released", [&](Image*) { pool->ReleaseImage(nullptr, false); }},
        {"released with unload",
         [&](Image* image) {
             pool->ReleaseImage(image, true);
             pool->ReleaseImage(image, true);
         }},
        {"expired",
         [&](Image* image) {
             pool->ReleaseImage(image, false);
             now += 100;
             pool->_refresh();
         }},
        {"evicted",
         [&](Image* image) {
             pool->ReleaseImage(image, false);
             pool->ReleaseImage(get("/d/b-2x2.fake"), false);
             pool->ReleaseImage(get("/d/c-2x2.fake"), false);
         }},
        {"unreferenced unloaded",
         [&](Image* image) {
             pool->ReleaseImage(image, false);
             pool->UnloadUnreferencedImage(L"/d/a-8x4.fake");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pool->SetCacheStrategy(new MurOvinFirstInFirstOut(1));
        pool->SetTimeout(10);
        Image* image = get("/d/a-8x4.fake");
        Image* other = get("/d/other-4x2.fake");
        c.unload(image);
        ASSERT_EQ(pool->ReferenceCount("/d/a-8x4.fake#0"), -1);
        pool->ReleaseImage(image, false);
        pool->ReleaseImage(image, true);
        EXPECT_EQ(pool->ReferenceCount("/d/a-8x4.fake#0"), -1);
        if (pool->ReferenceCount("/d/other-4x2.fake#0") == 1) {
            EXPECT_EQ(pixelsOf(*other), fakePixels(4, 2, 0));
            pool->ReleaseImage(other, true);
        }
        pool->ReleaseImage(nullptr, true);
    }
}

// A pointer the pool never lent is its owner's: the pool neither reads nor deletes it, and what it holds is untouched.
TEST_F(ImagePool, AReleaseOfAnImageNeverLentIsIgnored)
{
    pool->SetCacheStrategy(new MurOvinFirstInFirstOut(-1));
    Image* lent = get("/d/a-8x4.fake");
    auto own = std::make_unique<Image>();
    pool->ReleaseImage(own.get(), true);
    pool->ReleaseImage(own.get(), false);
    // Not an image at all: the pool compares the pointer and goes no further.
    int notAnImage = 0;
    pool->ReleaseImage(reinterpret_cast<const Image*>(&notAnImage), true);
    EXPECT_EQ(pool->ReferenceCount("/d/a-8x4.fake#0"), 1);
    EXPECT_EQ(pixelsOf(*lent), fakePixels(8, 4, 0));
    pool->ReleaseImage(lent, false);
    EXPECT_EQ(pool->ReferenceCount("/d/a-8x4.fake#0"), 0);
}

TEST(ImagePoolFailures, LeaveNoEntry)
{
    // The descriptor opens with a codec the session does not have, so no registered codec reads the file.
    Testing::TempDir directory;
    newOVINSession(pathSpec(directory.file("swap")), 0);
    {
        Testing::FakeCodec unregistered;
        FileReadDescriptor fd(pathSpec("/d/a-8x4.fake"), &unregistered);
        MurOvinImagePool pool;
        pool.SetCacheStrategy(new MurOvinNoCache());
        Image* image = nullptr;
        auto unreadable = Testing::thrownBy<MurException>([&] { pool.GetImage(&fd, image); });
        ASSERT_NE(unreadable, nullptr);
        // The fake codec's file is nowhere on disk, and the message says so after its path.
        EXPECT_EQ(messageOf(*unreadable), L"The image is not readable. /d/a-8x4.fake: No such file or directory");
        unreadable.release()->Release();

        auto null = Testing::thrownBy<MurException>([&] { pool.GetImage(nullptr, image); });
        ASSERT_NE(null, nullptr);
        null.release()->Release();
        EXPECT_EQ(pool.NumberOfImages(), 0u);
        EXPECT_EQ(image, nullptr);
    }
    deleteOVINSession();
}

TEST(ImageFactory, MeasuresPaddedRowsIn64Bits)
{
    Testing::TempDir directory;
    newOVINSession(pathSpec(directory.file("swap")), 0);
    {
        BitonalModel bitonal;
        Image narrow(Size(1000, 10), &bitonal, ImagePixel::bitonal(false));
        EXPECT_EQ(MurOvinImageFactoryOvin::GetImageSize(&narrow), 1280);
    }
    MurOvinImageFactoryOvin::DestroyImage(nullptr);
    deleteOVINSession();
}

// Making one file's image holds up no request for another file; a second request for the file being made waits for
// it and takes the same image, made once.
TEST_F(ImagePool, MakingAnImageHoldsUpOnlyRequestsForItsFile)
{
    pool->SetCacheStrategy(new MurOvinFirstInFirstOut(4));
    std::promise<void> entered, open;
    std::shared_future<void> gate = open.get_future().share();
    std::atomic<int> slowReads{0};
    fake.log.reading = [&](const std::string& path) {
        if (path.find("slow") == std::string::npos)
            return true;
        if (slowReads++ == 0)
            entered.set_value();
        gate.wait();
        return true;
    };
    auto first = std::async(std::launch::async, [&] { return get("/d/slow-8x4.fake"); });
    entered.get_future().wait();
    auto second = std::async(std::launch::async, [&] { return get("/d/slow-8x4.fake"); });
    // Another file, taken and given back, and the pool's other calls, while the slow one is being made.
    auto other = std::async(std::launch::async, [&] {
        Image* image = get("/d/b-8x4.fake");
        pool->ReleaseImage(image, false);
        pool->UnloadUnreferencedImage(nullptr);
        pool->_refresh();
        return pool->NumberOfImages();
    });
    const bool otherDone = other.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(otherDone);
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_EQ(pool->ReferenceCount("/d/slow-8x4.fake#0"), -1);
    open.set_value();
    Image* image = first.get();
    EXPECT_EQ(second.get(), image);
    if (otherDone) {
        EXPECT_EQ(other.get(), 0u);
    }
    EXPECT_EQ(slowReads, 1);
    EXPECT_EQ(pool->ReferenceCount("/d/slow-8x4.fake#0"), 2);
    fake.log.reading = nullptr;
}

// A request that waited for an image whose making failed tries itself, and fails the same way; nothing is left.
TEST_F(ImagePool, AFailedImageLeavesTheWaitersToTryThemselves)
{
    pool->SetCacheStrategy(new MurOvinFirstInFirstOut(4));
    std::promise<void> entered, open;
    std::shared_future<void> gate = open.get_future().share();
    std::atomic<int> reads{0};
    fake.log.reading = [&](const std::string&) {
        if (reads++ == 0) {
            entered.set_value();
            gate.wait();
        }
        return false;
    };
    auto attempt = [&] {
        auto failure = Testing::thrownBy<MurException>([&] { get("/d/gone-8x4.fake"); });
        const bool failed = failure != nullptr;
        if (failed)
            failure.release()->Release();
        return failed;
    };
    auto first = std::async(std::launch::async, attempt);
    entered.get_future().wait();
    auto second = std::async(std::launch::async, attempt);
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    open.set_value();
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(pool->NumberOfImages(), 0u);
    // The key is free again for a file that reads.
    fake.log.reading = nullptr;
    EXPECT_NE(get("/d/gone-8x4.fake"), nullptr);
}

TEST_F(ImagePool, EightThreadsShareAndExpireImages)
{
    pool.reset();
    pool = std::make_unique<MurOvinImagePool>();
    pool->SetCacheStrategy(new MurOvinFirstInFirstOut(2));
    pool->SetTimeout(0);
    pool->SetSweepInterval(std::chrono::milliseconds(5));
    pool->Start();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    threads.reserve(8);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                const std::string file = "/d/f" + std::to_string((t + i) % 3) + "-16x8.fake";
                const int frame = i % 2;
                auto fd = descriptor(file, frame);
                Image* image = nullptr;
                pool->GetImage(fd.get(), image);
                std::unique_ptr<RowProviderInterface> rows(image->read(image->size(), Offset()));
                DataBuffer row(rows->bytesPerRow());
                for (int y = 0; y < image->size().height; ++y) {
                    rows->getNextRow(row);
                    if (row.dataPtr()[1] != Testing::fakePixel(1, y, frame))
                        ++wrong;
                }
                rows.reset();
                pool->ReleaseImage(image, i % 7 == 0);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    pool->Stop();
    EXPECT_EQ(wrong, 0);
}

// Threads take and give back one image, some unloading it as they go, so that it is made and unloaded again and
// again; meanwhile others give back images the pool never lent. Every read sees the file's pixels, and the stray
// releases touch nothing.
TEST_F(ImagePool, ManyThreadsTakeAndGiveBackOneImage)
{
    pool.reset();
    pool = std::make_unique<MurOvinImagePool>();
    pool->SetCacheStrategy(new MurOvinFirstInFirstOut(1));
    pool->SetTimeout(0);
    pool->SetSweepInterval(std::chrono::milliseconds(2));
    pool->Start();
    const std::vector<unsigned char> expected = fakePixels(16, 8, 0);
    std::atomic<int> wrong{0};
    const std::unique_ptr<Image> strays[] = {std::make_unique<Image>(), std::make_unique<Image>()};
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    threads.reserve(8);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 60; ++i) {
                if (t < 2) {
                    pool->ReleaseImage(strays[std::size_t(t)].get(), i % 2 == 0);
                    continue;
                }
                Image* image = get("/d/one-16x8.fake");
                if (pixelsOf(*image) != expected)
                    ++wrong;
                pool->ReleaseImage(image, (i + t) % 5 == 0);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    pool->Stop();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(wrong, 0);
    EXPECT_LE(pool->ReferenceCount("/d/one-16x8.fake#0"), 0);
    // The stray releases were reported once between them.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

} // namespace
