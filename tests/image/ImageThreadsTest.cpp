/*
 * Exercises images from several threads at once and checks the pixels against flat arrays. The
 * tests cover copies that share tiles, the object lock of a tiled image, and a file closed while
 * copies of its image are read. Threads report through atomic counters, latches order the starts,
 * and the main thread checks the counters after joining. State without atomics, such as the flat
 * arrays, has one writing thread or is guarded by the lock under test.
 */
#include "image/ImageFixture.h"
#include "image/ImageModel.h"
#include "support/FakeCodec.h"

#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/image/Image.h>
#include <ovin/image/TiledImage.h>
#include <ovin/session/Internal.h>

#include <atomic>
#include <latch>
#include <random>
#include <thread>

using namespace Ovin;
using namespace Testing;

namespace {

// Has static lifetime because each FlatRows keeps a reference to it.
const DataModel kModel(DataModelAttributes::kDataUnsigned, DataModelAttributes::kBits32, 32);

// Pastes a random rectangle inside the inclusive bounds x0..x1, y0..y1 and repeats the write in
// the flat array. With bounds 0..150 and w = 100, the left edge is picked from 0..51, so the last
// column is at most 150.
void pasteInto(Image& image, Flat& flat, std::mt19937& random, int x0, int y0, int x1, int y1)
{
    auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const int w = pick(1, x1 - x0 + 1), h = pick(1, y1 - y0 + 1);
    const Offset at(pick(x0, x1 - w + 1), pick(y0, y1 - h + 1));
    const Flat rows = randomFlat(random, w, h, 32);
    image.paste(new FlatRows(rows, kModel), at);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            flat.at(at.x + x, at.y + y) = rows.at(x, y);
}

struct Threads : ImageSession, ::testing::WithParamInterface<int> {};

// Copies that share tiles live on their own threads, each written and read against its own flat array, while the
// original is written in one half and read in the other, whose tiles the halves share.
TEST_P(Threads, ReadCopyAndWriteSharedImages)
{
    // Zero keeps the session's own limit; the other parameter sets one, and then fewer steps are
    // run.
    if (GetParam())
        session->setTileMemoryLimit(GetParam());
    std::mt19937 seed(11);
    const Flat picture = randomFlat(seed, 333, 250, 32);
    Image original(new FlatRows(picture, kModel), DataModel::kTile64);
    std::atomic<int> failures{0};
    // One count for each copying thread; the writer of the original waits on it.
    std::latch copied(4);
    const int steps = GetParam() ? 8 : 25;

    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // A fixed seed for each thread makes its own sequence of operations repeatable, though
            // not the interleaving.
            std::mt19937 random(static_cast<unsigned>(t + 1));
            Image copy(original);
            copied.count_down();
            Flat flat = picture;
            for (int step = 0; step < steps; ++step) {
                pasteInto(copy, flat, random, 0, 0, 332, 249);
                const int orientation = static_cast<int>(random() % 8);
                if (pixelsOf(copy.read({333, 250}, {0, 0}, static_cast<Orientation>(orientation))) !=
                    flat.oriented(orientation))
                    ++failures;
            }
        });
    // Touched by the writer thread alone until it is joined, after which the main thread may read
    // it.
    Flat left = picture;
    threads.emplace_back([&] {
        std::mt19937 random(99);
        copied.wait(); // the copies hold the picture as it was
        for (int step = 0; step < steps; ++step)
            pasteInto(original, left, random, 0, 0, 150, 249);
    });
    // The writer stays in columns 0 to 150 and this reads 151 to 332. Both need the tiles spanning
    // columns 128 to 191, so a write that replaced or moved such a tile carelessly would disturb
    // pixels it never meant to change.
    for (int step = 0; step < steps; ++step)
        if (pixelsOf(original.read({182, 250}, {151, 0})) != picture.crop(151, 0, 182, 250))
            ++failures;
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(pixelsOf(original.read({151, 250}, {0, 0})), left.crop(0, 0, 151, 250));
}

INSTANTIATE_TEST_SUITE_P(Memory, Threads, ::testing::Values(0, 64));

struct ObjectLock : ImageSession {};

// Writers of the object lock exclude every other holder; readers, among them copies being made, share it. Each
// holder checks who else is inside, and the writers count without atomics, so a lapse also shows as a race.
TEST_F(ObjectLock, AWriterExcludesReadersAndOtherWriters)
{
    std::mt19937 seed(5);
    const Flat picture = randomFlat(seed, 70, 40, 32);
    Image original(new FlatRows(picture, kModel), DataModel::kTile64);
    // The lock functions belong to the tiled representation, so the test reaches past the Image
    // handle.
    auto& lock = dynamic_cast<TiledImage&>(*Internal::getRep(&original));
    std::atomic<int> readers{0}, writers{0}, overlaps{0}, failures{0};
    int written = 0;
    const int rounds = 200;
    // Three writers and three readers leave the latch together, so that their rounds overlap.
    std::latch start(6);

    std::vector<std::thread> threads;
    threads.reserve(3);
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int round = 0; round < rounds; ++round) {
                ASSERT_TRUE(lock.getObjectWriteLock());
                // fetch_add returns the count before the addition, so anything but 0 means that
                // another writer is inside.
                if (writers.fetch_add(1) != 0 || readers.load() != 0)
                    ++overlaps;
                // A plain int on purpose: the write lock is all that orders these increments.
                ++written;
                std::this_thread::yield();
                if (readers.load() != 0)
                    ++overlaps;
                // The count has to drop before the lock is released, or the next holder could
                // still see it and report a false overlap.
                writers.fetch_sub(1);
                lock.releaseObjectWriteLock();
            }
        });
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < rounds; ++round) {
                // One reader makes a copy in rounds 0, 20, 40 and so on, ten in all, and takes no
                // lock itself in those rounds.
                if (t == 0 && round % 20 == 0) {
                    // A copy reads its source under the object lock.
                    Image copy(original);
                    if (pixelsOf(copy.read({70, 40}, {0, 0})) != picture)
                        ++failures;
                    continue;
                }
                ASSERT_TRUE(lock.getObjectReadLock());
                readers.fetch_add(1);
                // Other readers may be inside as well, so writers are the sole thing to check for.
                if (writers.load() != 0)
                    ++overlaps;
                std::this_thread::yield();
                if (writers.load() != 0)
                    ++overlaps;
                readers.fetch_sub(1);
                lock.releaseObjectReadLock();
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(written, 3 * rounds);
}

struct FileThreads : ImageSession {
    FileThreads() { session->registerFormatCodec(fake); }
    FakeCodec fake;
};

// Readers of a file's lineage, each on its own thread with copies of its own that it makes and drops, go on reading
// the file's pixels while another thread closes the file and the tiles move under them.
TEST_F(FileThreads, ReadersOfALineageMeetTheClosingOfItsFile)
{
    for (auto behaviour :
         {OVINSettingsInterfaceEx::kDelayLoadAllowed, OVINSettingsInterfaceEx::kDelayLoadWithoutStore}) {
        session->setDelayLoadBehavior(behaviour);
        // The file name carries the dimensions that the expected array uses.
        FileReadDescriptor file(FileSpecifier(AsciiStringBuffer("lineage-1100x1000.fake"), FileSpecifier::kPath));
        Image image(file);
        Flat expected(1100, 1000);
        for (int y = 0; y < 1000; ++y)
            for (int x = 0; x < 1100; ++x)
                expected.at(x, y) = fakePixel(x, y, 0);
        std::atomic<int> failures{0};
        std::latch copied(3);
        std::vector<std::thread> threads;
        threads.reserve(3);
        for (int t = 0; t < 3; ++t)
            threads.emplace_back([&, t] {
                std::mt19937 random(static_cast<unsigned>(t + 7));
                Image copy(image);
                copied.count_down();
                // Reads a random region of up to 600 by 600. At w = 600 the left edge ranges over
                // 0..500, so the region stays inside the 1100 columns.
                auto readSome = [&](Image& from) {
                    const int w = static_cast<int>(random() % 600) + 1, h = static_cast<int>(random() % 600) + 1;
                    const Offset at(static_cast<int>(random() % (1100 - w + 1)),
                                    static_cast<int>(random() % (1000 - h + 1)));
                    const int orientation = static_cast<int>(random() % 8);
                    if (pixelsOf(from.read({w, h}, at, static_cast<Orientation>(orientation))) !=
                        expected.crop(at.x, at.y, w, h).oriented(orientation))
                        ++failures;
                };
                for (int step = 0; step < 6; ++step) {
                    // A fresh copy is made and dropped in each step. Even steps read from it, odd
                    // steps from the thread's longer-lived copy.
                    Image again(copy);
                    readSome(step % 2 ? copy : again);
                }
            });
        threads.emplace_back([&] {
            // The file is closed once the three copies exist, so the closing meets readers that
            // already belong to the lineage.
            copied.wait();
            session->closeImageFile(image);
        });
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(failures.load(), 0) << behaviour;
        // The image that was closed must itself still deliver the file's pixels.
        EXPECT_EQ(pixelsOf(image.read({1100, 1000}, {0, 0})), expected) << behaviour;
    }
}

} // namespace
