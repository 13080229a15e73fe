/*
 * Runs the pager, its jobs, the delay-load system and the kept tiles from several threads at once
 * and checks that every thread gets back the right bytes. Worker threads mostly count mismatches
 * in an atomic, and the main thread looks at the total and at what is still in use after joining
 * them. Some tests leave the interleaving open, while others use barriers, flags or joins to fix
 * the order that they depend on. Contents depend on thread, group or place, so data that strays
 * between threads is seen.
 */
#include "paging/DelayLoadPageSystem.h"
#include "paging/FakeFrame.h"
#include "paging/KeptTiles.h"
#include "paging/PagerFixture.h"
#include "support/Thrown.h"

#include "base/TerminatedText.h"

#include "runtime/RunTime.h"

#include <ovin/base/FileIOException.h>
#include <ovin/paging/TemporaryFilePagingSystemException.h>

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <thread>

using namespace Testing;
using Ovin::TemporaryFilePagingSystemException;
using Ovin::TemporaryPagingAndJobManager;
using Bytes = std::vector<unsigned char>;

namespace {

// Turns a row and a column into the block id, for tests that do not keep what newBlock returned.
constexpr auto id = TemporaryPagingAndJobManager::blockId;

// Threads that make, store, read and delete tiles of their own groups, while the group table grows and entries are
// freed and reused, each see exactly what they stored.
TEST(PagingThreads, EachThreadReadsBackWhatItStored)
{
    PagerFixture fixture(64LL * 1024);
    fixture.addVolume(1LL << 24, "second");
    auto* pager = fixture.pager;
    const int bytes = 200;
    // Shared by all threads, so it is atomic; the test framework is asked once, after the join.
    std::atomic<int> mismatches = 0;
    auto work = [&](unsigned seed) {
        // One generator a thread, seeded by its number: the steps of a thread are the same in each
        // run, though their interleaving is not.
        std::mt19937 random(seed);
        for (int round = 0; round < 12; ++round) {
            const int rows = 1 + static_cast<int>(random() % 4), columns = 1 + static_cast<int>(random() % 5);
            long long group = pager->newGroup(rows, columns, bytes);
            // What the thread last stored at each place. No other thread touches this group, so
            // the model needs no lock.
            std::map<std::pair<int, int>, Bytes> model;
            for (int row = 0; row < rows; ++row)
                for (int column = 0; column < columns; ++column) {
                    pager->newBlock(group, row, column);
                    // A tile that was made but never stored reads as zeros.
                    model[{row, column}] = Bytes(bytes, 0);
                }
            for (int step = 0; step < 60; ++step) {
                int row = static_cast<int>(random() % rows), column = static_cast<int>(random() % columns);
                if (random() % 2) {
                    // The version differs for every step: steps stay below 100, and rounds add at
                    // most 1100, below the 10000 between seeds. Seed 2, round 3, step 7 gives
                    // 20307.
                    Bytes tile =
                        tileBytes(bytes, group, row, column, step + round * 100 + static_cast<int>(seed) * 10000);
                    pager->storeBlock(group, id(row, column), tile.data());
                    model[{row, column}] = tile;
                } else {
                    std::vector<long long> ids;
                    // Reads from the chosen column to the end of the row in one call, so stored
                    // and blank tiles are mixed. From column 2 of 5 it takes three tiles, and
                    // column 4 lands at byte 400.
                    for (int c = column; c < columns; ++c)
                        ids.push_back(id(row, c));
                    Bytes out(ids.size() * bytes);
                    pager->getBlocks(group, static_cast<int>(ids.size()), ids.data(), out.data());
                    for (int c = column; c < columns; ++c)
                        if (!std::equal(out.begin() + (c - column) * bytes, out.begin() + (c - column + 1) * bytes,
                                        model[{row, c}].begin()))
                            ++mismatches;
                }
            }
            // Gives back all that the round stored; the count of zero sections after the join
            // depends on it.
            for (auto& [place, tile] : model)
                pager->deleteBlock(group, id(place.first, place.second));
        }
    };
    std::vector<std::thread> threads;
    for (unsigned seed = 1; seed <= 6; ++seed)
        threads.emplace_back(work, seed);
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(pager->volume(0)->sectionsInUse() + pager->volume(1)->sectionsInUse(), 0);
    EXPECT_EQ(fixture.runTime.ticketsOut(), 0);
}

// Jobs on several threads share a heap too small for all: they get reduced grants, wait for one another, read
// ahead and write behind, and every row comes back as written. Returns the rows that did not.
int writeAndReadBackWithJobs(TemporaryPagingAndJobManager* pager, int threadCount)
{
    const int tile = 16384, rows = 6, columns = 4;
    std::atomic<int> mismatches = 0;
    auto work = [&](int seed) {
        // A group for each thread, so the threads compete for memory and swap space but never for
        // the same tile.
        long long group = pager->newGroup(rows, columns, tile);
        std::vector<std::vector<long long>> ids(rows);
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column)
                ids[row].push_back(pager->newBlock(group, row, column));
        auto rowBytes = [&](int row, int version) {
            Bytes data;
            for (int column = 0; column < columns; ++column) {
                Bytes one = tileBytes(tile, group, row, column, version);
                data.insert(data.end(), one.begin(), one.end());
            }
            return data;
        };
        for (int pass = 0; pass < 3; ++pass) {
            {
                // The writer lives in a block of its own and ends before the reader is made. A
                // thread thus never has two jobs at once, which could leave it waiting for memory
                // that it holds itself.
                RowJob writer(pager, rows, columns, tile);
                for (int row = 0; row < rows; ++row) {
                    Ovin::TileMemoryBlock* block = writer.getMemory();
                    // Passes stay below 10, so no two threads or passes share a version: seed 3 in
                    // pass 2 writes version 32.
                    Bytes data = rowBytes(row, pass + seed * 10);
                    // A reduced grant, of three tiles for instance, cannot take a row of four. The
                    // row then goes tile by tile from the local copy, and the job's memory is left
                    // alone.
                    if (block->tiles >= columns) {
                        std::memcpy(block->memory, data.data(), data.size());
                        pager->storeBlocks(group, ids[row].data(), columns, static_cast<unsigned char*>(block->memory));
                    } else {
                        for (int column = 0; column < columns; ++column)
                            pager->storeBlock(group, ids[row][column], data.data() + column * tile);
                    }
                    // Released after each row rather than at the end, so that other threads' jobs
                    // get a turn at the heap.
                    writer.releaseMemory(block);
                }
            }
            // Odd passes walk from the last row up, so read-ahead is tried in both directions over
            // the same group.
            RowJob reader(pager, rows, columns, tile, pass % 2);
            for (int i = 0; i < rows; ++i) {
                int row = pass % 2 ? rows - 1 - i : i;
                Ovin::TileMemoryBlock* block = reader.getMemory();
                Bytes got(static_cast<std::size_t>(columns) * tile);
                if (block->tiles >= columns) {
                    pager->getBlocks(group, columns, ids[row].data(), static_cast<unsigned char*>(block->memory));
                    // Taken out of the job's memory before the release below, after which another
                    // row may be read into it.
                    std::memcpy(got.data(), block->memory, got.size());
                } else {
                    pager->getBlocks(group, columns, ids[row].data(), got.data());
                }
                if (got != rowBytes(row, pass + seed * 10))
                    ++mismatches;
                reader.releaseMemory(block);
            }
        }
        // The tiles go only when all jobs of this thread have ended.
        for (auto& row : ids)
            for (long long block : row)
                pager->deleteBlock(group, block);
    };
    std::vector<std::thread> threads;
    threads.reserve(threadCount);
    for (int seed = 0; seed < threadCount; ++seed)
        threads.emplace_back(work, seed);
    for (auto& thread : threads)
        thread.join();
    return mismatches;
}

// Threads that store side by side each get a swap file of their own, named by the namer beside the first; the files
// of one location share its size, so together they take no more of the disk than the first alone could.
TEST(PagingThreads, ThreadsStoringSideBySideSpreadOverFilesThatShareTheLocationsSize)
{
    constexpr int kBytes = 1000, kColumns = 4, kThreads = 4;
    // 24000 bytes, at 4000 a row. The size counts for all files of the location together, which
    // the end of the test relies on.
    PagerFixture fixture(6 * kColumns * kBytes); // room for six rows
    auto* pager = fixture.pager;
    std::vector<std::string> named;
    std::mutex lock;
    pager->spreadVolumes(
        [&](const Ovin::FileSpecifier& first, Ovin::FileSpecifier& next) {
            // The namer is called from whichever thread needs a file, so the list of names is
            // guarded.
            std::lock_guard guard(lock);
            EXPECT_EQ(std::string(Ovin::terminatedText(first.string())), fixture.dir.file("swap0"));
            // The list is still empty at the first call, so the names run from swap1 upward.
            named.push_back(fixture.dir.file("swap" + std::to_string(named.size() + 1)));
            next = pathSpecifier(named.back());
            return true;
        },
        kThreads);
    std::vector<long long> groups;
    std::vector<std::vector<long long>> blocks;
    groups.reserve(kThreads);
    blocks.reserve(kThreads);
    // Groups and blocks are made here, before any thread starts; the threads then only read these
    // vectors.
    for (int t = 0; t < kThreads; ++t) {
        groups.push_back(pager->newGroup(2, kColumns, kBytes));
        blocks.emplace_back().reserve(kColumns);
        for (int column = 0; column < kColumns; ++column)
            blocks.back().push_back(pager->newBlock(groups.back(), 0, column));
    }
    auto rowOf = [&](int t, int version) {
        Bytes data;
        for (int column = 0; column < kColumns; ++column) {
            Bytes tile = tileBytes(kBytes, groups[t], 0, column, version);
            data.insert(data.end(), tile.begin(), tile.end());
        }
        return data;
    };
    // All threads are alive from before the first store until after the last, so that each has a lane of its own.
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            Bytes data = rowOf(t, 0);
            pager->storeBlocks(groups[t], blocks[t].data(), kColumns, data.data());
            start.arrive_and_wait();
        });
    for (auto& thread : threads)
        thread.join();
    // The first file and three named ones, one for each thread.
    ASSERT_EQ(pager->volumeCount(), kThreads);
    EXPECT_EQ(named.size(), std::size_t(kThreads - 1));
    for (int v = 0; v < kThreads; ++v) {
        // Each file holds a single section, because the four tiles of a row were stored by one
        // call.
        EXPECT_EQ(pager->volume(v)->sectionsInUse(), 1) << v;
        EXPECT_TRUE(std::filesystem::exists(v == 0 ? fixture.dir.file("swap0") : named[std::size_t(v - 1)])) << v;
    }
    for (int t = 0; t < kThreads; ++t) {
        Bytes back(kColumns * kBytes);
        // Compared by group, since it is not fixed which thread got which file.
        pager->getBlocks(groups[t], kColumns, blocks[t].data(), back.data());
        EXPECT_EQ(back, rowOf(t, 0)) << t;
    }
    // Two rows more fit, wherever they go; a third finds the location full.
    long long more = pager->newGroup(3, kColumns, kBytes);
    // Four of the six rows are taken, so rows 0 and 1 fit and row 2 must fail, although it is
    // stored by a single thread.
    for (int row = 0; row < 3; ++row) {
        std::vector<long long> ids;
        ids.reserve(kColumns);
        for (int column = 0; column < kColumns; ++column)
            ids.push_back(pager->newBlock(more, row, column));
        Bytes data(kColumns * kBytes, static_cast<unsigned char>(row + 1));
        if (row < 2) {
            EXPECT_NO_THROW(pager->storeBlocks(more, ids.data(), kColumns, data.data())) << row;
        } else {
            auto thrown = thrownBy<TemporaryFilePagingSystemException>(
                [&] { pager->storeBlocks(more, ids.data(), kColumns, data.data()); });
            ASSERT_TRUE(thrown);
            EXPECT_EQ(thrown->getExceptionType(), TemporaryFilePagingSystemException::kSwapFull);
        }
    }
    // The files differ in how far they reach, but the sum is the location's 24000 bytes: the
    // refused row added nothing.
    long long reached = 0;
    for (int v = 0; v < pager->volumeCount(); ++v)
        reached += pager->volume(v)->extent();
    EXPECT_EQ(reached, 6 * kColumns * kBytes);
    // A freed row is room again, in the file that held it.
    for (long long block : blocks[1])
        pager->deleteBlock(groups[1], block);
    // The blocks of the refused row are made again at the same places before the second try.
    std::vector<long long> last;
    last.reserve(kColumns);
    for (int column = 0; column < kColumns; ++column)
        last.push_back(pager->newBlock(more, 2, column));
    Bytes data(kColumns * kBytes, 9);
    // Fits now, in the 4000 bytes that the second group gave back.
    EXPECT_NO_THROW(pager->storeBlocks(more, last.data(), kColumns, data.data()));
    Bytes back(data.size());
    pager->getBlocks(more, kColumns, last.data(), back.data());
    EXPECT_EQ(back, data);
}

// A thread that ends leaves its file to the threads made after it: a host whose requests each run on a new thread
// stores into the files of the threads that are gone, over the pages of the rows they freed, rather than into ever
// more files.
TEST(PagingThreads, ThreadsMadeOneAfterAnotherStoreIntoTheFileOfTheOnesGone)
{
    constexpr int kBytes = 1000, kColumns = 4, kRounds = 6;
    // Room for 64 rows, so any reuse of space below is the pager's choice and not forced by a full
    // location.
    PagerFixture fixture(64 * kColumns * kBytes);
    auto* pager = fixture.pager;
    int named = 0;
    pager->spreadVolumes(
        [&](const Ovin::FileSpecifier&, Ovin::FileSpecifier& next) {
            // Needs no lock, because the threads run one after another.
            next = pathSpecifier(fixture.dir.file("swap" + std::to_string(++named)));
            return true;
        },
        8);
    for (int round = 0; round < kRounds; ++round) {
        // Joined at once, so the thread is gone before the next round makes its own.
        std::thread([&] {
            const long long group = pager->newGroup(1, kColumns, kBytes);
            std::vector<long long> ids;
            ids.reserve(kColumns);
            for (int column = 0; column < kColumns; ++column)
                ids.push_back(pager->newBlock(group, 0, column));
            Bytes data(kColumns * kBytes, static_cast<unsigned char>(round + 1));
            pager->storeBlocks(group, ids.data(), kColumns, data.data());
            Bytes back(data.size());
            pager->getBlocks(group, kColumns, ids.data(), back.data());
            EXPECT_EQ(back, data) << round;
            // Frees the row, so that the next thread can store over it.
            for (long long id : ids)
                pager->deleteBlock(group, id);
        }).join();
    }
    EXPECT_LE(pager->volumeCount(), 2);
    long long reached = 0;
    for (int v = 0; v < pager->volumeCount(); ++v)
        reached += pager->volume(v)->extent();
    // One row's worth in all files together, after six rounds that stored a row each.
    EXPECT_EQ(reached, kColumns * kBytes);
}

// A namer that offers nothing, or a file that cannot be made, leaves the location with the files it has.
TEST(PagingThreads, ALocationThatCannotSpreadKeepsStoringInItsFirstFile)
{
    // With false the namer declines, although it has filled in a name; with true it offers the
    // first file's own name, which is already taken. Both must end with one file.
    for (const bool offers : {false, true}) {
        PagerFixture fixture(1 << 20);
        auto* pager = fixture.pager;
        pager->spreadVolumes(
            [&](const Ovin::FileSpecifier& first, Ovin::FileSpecifier& next) {
                next = first; // already there: it cannot be made anew
                return offers;
            },
            8);
        std::vector<std::thread> threads;
        threads.reserve(3);
        for (int t = 0; t < 3; ++t)
            threads.emplace_back([&, t] {
                long long group = pager->newGroup(1, 2, 512);
                std::vector<long long> ids{pager->newBlock(group, 0, 0), pager->newBlock(group, 0, 1)};
                Bytes data(1024, static_cast<unsigned char>(t + 1));
                // Has to succeed even when the pager has just failed to get a file for this
                // thread.
                pager->storeBlocks(group, ids.data(), 2, data.data());
                Bytes back(1024);
                pager->getBlocks(group, 2, ids.data(), back.data());
                EXPECT_EQ(back, data) << t;
            });
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(pager->volumeCount(), 1) << offers;
        // One section for each thread's pair of tiles, none of which is deleted.
        EXPECT_EQ(pager->volume(0)->sectionsInUse(), 3) << offers;
    }
}

TEST(PagingThreads, JobsSharingAShortHeapWriteAndReadBackTheirRows)
{
    PagerFixture fixture;
    // Room for some jobs to read ahead and write behind, too few blocks for all of them to.
    fixture.runTime.setHeapBlocks(6);
    // Four jobs of four tiles take 16 of the 20, which leaves room for one more buffer of a whole
    // row.
    fixture.pager->setMemoryLimit(20 * 16);
    EXPECT_EQ(writeAndReadBackWithJobs(fixture.pager, 4), 0);
    EXPECT_EQ(fixture.runTime.ticketsOut(), 0);
}

TEST(PagingThreads, TheSameOnThePlatformsRunTime)
{
    // Declared first so that it outlives the pager built on it; the deleter hands it back through
    // destroyRunTime.
    std::unique_ptr<Ovin::RunTimeInterface, void (*)(Ovin::RunTimeInterface*)> runTime(Ovin::makeRunTime(),
                                                                                       Ovin::destroyRunTime);
    TempDir dir;
    Ovin::JobManager* manager = Ovin::makeJobManager(runTime.get());
    auto* pager = Ovin::makeTemporaryFilePagingSystem(manager, pathSpecifier(dir.file("swap")));
    // Twelve tiles for four jobs that want four each, so a full grant for all of them at once is
    // impossible.
    manager->setMemoryLimit(12 * 16);
    EXPECT_EQ(writeAndReadBackWithJobs(dynamic_cast<TemporaryPagingAndJobManager*>(pager), 4), 0);
    // Done before the directory is looked at, since the swap file must be gone by then.
    Ovin::destroyTemporaryFilePagingSystem(pager);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Threads that read the tiles of one delay-loaded image at once each decode a tile only if nobody did before.
TEST(PagingThreads, ThreadsShareTheTilesOfADelayLoadedImage)
{
    // The delay-load system works on top of this pager.
    PagerFixture swap;
    FakeFrame frame(600, 400);
    bool closed = false;
    Ovin::DelayLoadPageSystem pager(swap.pager);
    long long group = pager.getGroupId(std::make_unique<FakeFile>(frame, closed), Ovin::DataModel::kTile64,
                                       Ovin::Size{600, 400}, Ovin::DataModelAttributes::kBits8, true);
    // 600 pixels need ten tiles of 64 and 400 need seven; the last column and the last row are
    // only partly covered.
    const int across = 10, down = 7;
    for (int row = 0; row < down; ++row)
        for (int column = 0; column < across; ++column)
            pager.newBlock(group, row, column);
    std::atomic<int> mismatches = 0;
    auto work = [&](int seed) {
        for (int i = 0; i < across * down; ++i) {
            // Steps of 7 through 70 blocks come round after ten, so a thread goes over the same
            // ten starting blocks seven times. Seed 0 takes 0, 7, 14 and so on to 63.
            int block = (i * 7 + seed * 11) % (across * down);
            std::vector<long long> blocks = {block};
            // Adds the right-hand neighbour unless the block ends its row: block 9 is read alone,
            // block 8 together with 9. The neighbours make the threads meet on the same tiles.
            if (block % across + 1 < across)
                blocks.push_back(block + 1);
            // One byte a pixel, so a tile takes 4096 bytes.
            Bytes out(blocks.size() * 64 * 64);
            pager.getBlocks(group, static_cast<int>(blocks.size()), blocks.data(), out.data());
            for (std::size_t k = 0; k < blocks.size(); ++k) {
                // Block numbers count along the rows here, so block 23 is row 2, column 3.
                Bytes want = expectedTile(600, 400, 64, static_cast<int>(blocks[k] / across),
                                          static_cast<int>(blocks[k] % across));
                if (!std::equal(want.begin(), want.end(), out.begin() + static_cast<long>(k * want.size())))
                    ++mismatches;
            }
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int seed = 0; seed < 4; ++seed)
        threads.emplace_back(work, seed);
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
    // At most one decoding pass for each of the 70 tiles, however the threads overlap.
    EXPECT_LE(frame.passes, across * down);
    // The file is closed when the last tile of its group is gone, which the flag shows.
    for (long long block = 0; block < across * down; ++block)
        pager.deleteBlock(group, block);
    EXPECT_TRUE(closed);
}

TEST(PagingThreads, AJobWaitsForABlockThatAnotherThreadGivesBack)
{
    PagerFixture fixture;
    // One block for the whole heap, so the second job cannot be served while the first holds
    // memory, however many tiles are free.
    fixture.runTime.setHeapBlocks(1);
    fixture.pager->setMemoryLimit(100 * 16);
    auto holder = std::make_unique<RowJob>(fixture.pager, 4, 2, 16384);
    std::atomic<bool> held = false, granted = false, done = false;
    std::thread other([&] {
        holder->getMemory();
        held = true;
        while (!done)
            std::this_thread::yield();
        holder.reset(); // unregistering gives the block back
    });
    // Makes sure that the other thread has the block before this one asks for it.
    while (!held)
        std::this_thread::yield();
    RowJob waiter(fixture.pager, 4, 2, 16384);
    std::thread release([&] {
        // Gives the main thread time to start waiting. If it comes late, it finds the block free
        // and the test still passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        done = true;
    });
    // Waits instead of throwing, because the block is held by another thread, which can still give
    // it back.
    EXPECT_EQ(waiter.getMemory()->tiles, 2);
    granted = true;
    other.join();
    release.join();
    EXPECT_TRUE(granted);
}

// Threads that keep, copy out and drop decoded tiles of groups that they share, in a budget too small for all of
// them, each copy out only the tile that they asked for, whole.
TEST(PagingThreads, KeptTilesAreCopiedWholeWhileOthersComeAndGo)
{
    Ovin::KeptTiles kept;
    constexpr std::size_t kBytes = 4096;
    // Makes 96 tiles in all, while the threads ask for 400 different ones, so tiles are dropped
    // all the time.
    kept.setBudget(16 * 6 * static_cast<long long>(kBytes)); // six tiles a shard
    const std::uint64_t serials[] = {kept.newSerial(), kept.newSerial()};
    // Fills the tile with one value, so a copy mixed from two tiles shows. Indexes stay below 200,
    // so no two tiles of a serial look alike; serial 1 with index 5 would give 36.
    auto tileOf = [](std::uint64_t serial, long long index) {
        return Bytes(kBytes, static_cast<unsigned char>(serial * 31 + static_cast<std::uint64_t>(index)));
    };
    std::atomic<int> mismatches = 0;
    std::atomic<int> hits = 0;
    std::vector<std::thread> threads;
    threads.reserve(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t));
            Bytes out(kBytes);
            for (int i = 0; i < 3000; ++i) {
                const std::uint64_t serial = serials[random() % 2];
                const long long index = static_cast<long long>(random() % 200);
                // Thread 0 drops a whole group six times in its 3000 steps, while the others may
                // be copying from it.
                if (t == 0 && i % 500 == 499)
                    kept.forget(serial);
                // A miss leads to keeping the tile, so a later request for it may be a hit.
                if (kept.copyOut(serial, index, out.data(), kBytes)) {
                    ++hits;
                    if (out != tileOf(serial, index))
                        ++mismatches;
                } else {
                    const Bytes tile = tileOf(serial, index);
                    kept.keep(serial, index, tile.data(), kBytes);
                }
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
    // Without hits no copy would have been compared, and the count of mismatches would say
    // nothing.
    EXPECT_GT(hits, 0);
    EXPECT_LE(kept.heldBytes(), kept.budget());
    // All tiles have the same size, so the bytes held must match the count exactly after all the
    // keeping, dropping and forgetting.
    EXPECT_EQ(kept.heldBytes(), static_cast<long long>(kept.count() * kBytes));
}

} // namespace
