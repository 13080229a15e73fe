/*
 * Checks how the pager shares tile memory among jobs, and how it reads rows ahead and writes them
 * behind while a job walks an image. The tests set a limit in kilobytes on a fresh fixture,
 * register RowJobs and look at what getMemory grants. The later ones put a StoredGroup beside the
 * job, which takes a row through getMemory, a transfer and releaseMemory, in that order. Contents
 * are compared with bytes computed from group, place and version, so a stale or misplaced tile
 * shows as a mismatch.
 */
#include "paging/PagerFixture.h"
#include "support/Thrown.h"

#include <ovin/base/FileIOException.h>

#include <gtest/gtest.h>

#include <new>

using namespace Testing;
using Ovin::FileIOException;
using Ovin::TemporaryPagingAndJobManager;
using Bytes = std::vector<unsigned char>;

namespace {

constexpr int kPage = 16384; // one tile a page keeps the figures plain
constexpr auto id = TemporaryPagingAndJobManager::blockId;

// Looks at the grant that the job holds now, through Job::memory, without asking the manager for
// one as getMemory does. Tests use it where a new request would change what they check.
int grantedTiles(const Ovin::Job& job)
{
    int tiles = 0;
    void* memory = nullptr;
    job.memory(tiles, memory);
    return tiles;
}

// The address half of the same look; null means that the job holds no memory.
void* grantedMemory(const Ovin::Job& job)
{
    int tiles = 0;
    void* memory = nullptr;
    job.memory(tiles, memory);
    return memory;
}

// Limits are in kilobytes and are rounded down to whole pages of 16: 100007 is 6250 pages and 7
// over, so it reads back as 100000.
TEST(JobMemory, TheLimitIsKeptInSixteenKilobytePages)
{
    PagerFixture fixture;
    auto* manager = static_cast<Ovin::JobManager*>(fixture.pager);
    manager->setMemoryLimit(100000);
    EXPECT_EQ(manager->memoryLimit(), 100000);
    manager->setMemoryLimit(100007);
    EXPECT_EQ(manager->memoryLimit(), 100000);
    // Has to be in place before the limit is set, since the fallback is taken when setMemoryLimit
    // finds no whole page: 300 pages read back as 4800.
    fixture.runTime.setAutomaticPages(300);
    manager->setMemoryLimit(15); // no whole page: the run time chooses
    EXPECT_EQ(manager->memoryLimit(), 300 * 16);
}

TEST(JobMemory, ShortMemoryGivesReducedGrants)
{
    // Ten tiles wanted, and only so many free.
    for (auto [free, granted] : {std::pair{12, 10}, {10, 10}, {6, 5}, {5, 4}, {4, 3}, {3, 2}, {2, 1}, {1, 1}}) {
        // A fresh pager for each case, so that exactly `free` tiles are free when the one job
        // asks.
        PagerFixture fixture;
        fixture.pager->setMemoryLimit(free * 16);
        RowJob job(fixture.pager, 4, 10, kPage);
        Ovin::TileMemoryBlock* block = job.getMemory();
        // A reduced grant is not simply what is free: six free tiles give five and two give one,
        // but a single free tile is still granted.
        EXPECT_EQ(block->tiles, granted) << free << " free";
        EXPECT_EQ(block->tileBytes, kPage);
        EXPECT_NE(block->memory, nullptr);
    }
}

// The first job takes both tiles of the heap, so the other two find none free. They still get two
// tiles each, although a job that finds one tile free gets just that one.
TEST(JobMemory, WithNoTileFreeTwoAreForcedWhateverTheJobs)
{
    PagerFixture fixture;
    fixture.pager->setMemoryLimit(2 * 16);
    RowJob first(fixture.pager, 4, 2, kPage);
    RowJob second(fixture.pager, 4, 6, kPage);
    RowJob third(fixture.pager, 4, 6, kPage);
    EXPECT_EQ(first.getMemory()->tiles, 2);
    EXPECT_EQ(second.getMemory()->tiles, 2);
    EXPECT_EQ(third.getMemory()->tiles, 2);
    // Writes over both forced tiles, to show that there is real memory behind the count. The job
    // still holds its grant here, so asking again must not shrink it.
    std::memset(third.getMemory()->memory, 1, 2 * kPage);
}

// With 16 of 20 tiles free there is no need to take the job's four back, so the next request finds
// the same address and whatever the memory held.
TEST(JobMemory, ReleasedMemoryIsKeptWhileEnoughIsFree)
{
    PagerFixture fixture;
    fixture.pager->setMemoryLimit(20 * 16);
    RowJob job(fixture.pager, 4, 4, kPage);
    void* memory = job.getMemory()->memory;
    // Null will do for the block: the job knows its own grant.
    job.releaseMemory(nullptr);
    Ovin::TileMemoryBlock* again = job.getMemory();
    EXPECT_EQ(again->memory, memory);
    EXPECT_EQ(again->tiles, 4);
}

TEST(JobMemory, ReleasedMemoryIsFreedWhenShortAndItGrowsBackLater)
{
    PagerFixture fixture;
    fixture.pager->setMemoryLimit(10 * 16);
    // On the heap so that it can end, and give its tiles back, before the other jobs do.
    auto first = std::make_unique<RowJob>(fixture.pager, 4, 8, kPage);
    RowJob second(fixture.pager, 4, 8, kPage);
    // Never asks for memory. It is registered to bring the number of jobs to three, which counts
    // when the pager decides whether a released grant may stay.
    RowJob idle(fixture.pager, 4, 8, kPage);
    EXPECT_EQ(first->getMemory()->tiles, 8);
    EXPECT_EQ(second.getMemory()->tiles, 1); // two free: an eighth
    second.releaseMemory(nullptr);           // under five free with three jobs: given back
    // Read without getMemory, which would take a new grant and hide that the old one was given
    // back.
    EXPECT_EQ(grantedMemory(second), nullptr);
    EXPECT_EQ(second.getMemory()->tiles, 1);
    first.reset(); // its eight tiles come back
    // Ends the one-tile grant, so that the next request is worked out anew from a heap with room
    // for all eight.
    second.releaseMemory(nullptr);
    EXPECT_EQ(second.getMemory()->tiles, 8);
}

// Raising the limit while a job holds memory starts a new heap and leaves the old one standing, so
// pointers already handed out stay valid.
TEST(JobMemory, AnOldHeapLivesUntilItsBlocksReturn)
{
    PagerFixture fixture;
    fixture.pager->setMemoryLimit(8 * 16);
    auto job = std::make_unique<RowJob>(fixture.pager, 4, 4, kPage);
    auto* block = job->getMemory();
    fixture.pager->setMemoryLimit(32 * 16);
    EXPECT_EQ(fixture.pager->memoryLimit(), 32 * 16);
    std::memset(block->memory, 7, 4 * kPage); // still the job's
    job->releaseMemory(nullptr);
    EXPECT_EQ(job->getMemory()->tiles, 4);
    // The job's four tiles and these thirty make 34, more than the new heap's 32, so the job's
    // grant must still lie in the old heap.
    RowJob other(fixture.pager, 4, 30, kPage);
    EXPECT_EQ(other.getMemory()->tiles, 30); // the new heap is all free
    job.reset();
}

// The heap has 100 tiles free but can be cut into one block only. The thread that asks is also the
// one that holds the block, so waiting would never end and the request throws instead.
TEST(JobMemory, AThreadThatHoldsEveryBlockIsToldRatherThanLeftWaiting)
{
    PagerFixture fixture;
    fixture.runTime.setHeapBlocks(1);
    fixture.pager->setMemoryLimit(100 * 16);
    RowJob first(fixture.pager, 4, 2, kPage);
    RowJob second(fixture.pager, 4, 2, kPage);
    first.getMemory();
    EXPECT_THROW(second.getMemory(), std::bad_alloc);
    first.releaseMemory(nullptr);
    EXPECT_THROW(second.getMemory(), std::bad_alloc); // kept idle for `first`, still its
}

TEST(JobMemory, JobsNotRegisteredAreIgnored)
{
    PagerFixture fixture;
    RowJob job(fixture.pager, 4, 2, kPage);
    RowJob stranger(fixture.pager, 4, 2, kPage);
    // Takes the job's id away. The second call below then finds -1 and must change nothing, and
    // getMemory must leave the job with no tiles.
    fixture.pager->unregisterJob(&stranger);
    EXPECT_EQ(stranger.jobId(), -1);
    fixture.pager->unregisterJob(&stranger);
    stranger.getMemory();
    EXPECT_EQ(grantedTiles(stranger), 0);
    EXPECT_EQ(job.jobId(), 0);
    RowJob next(fixture.pager, 4, 2, kPage);
    EXPECT_EQ(next.jobId(), 1); // the id `stranger` gave back
}

/// A group of `rows` rows of `columns` tiles, all stored with version 0.
struct StoredGroup {
    StoredGroup(PagerFixture& fixture, int rows, int columns, int bytes)
        : pager(fixture.pager), rows(rows), columns(columns), bytes(bytes)
    {
        // Comes before any call of rowBytes, because the group number is part of the pattern that
        // fills the tiles.
        group = pager->newGroup(rows, columns, bytes);
        ids.resize(rows);
        for (int row = 0; row < rows; ++row) {
            // The blocks of a row are made before the row is stored, and their ids lie side by
            // side so that one storeBlocks call can take them all.
            for (int column = 0; column < columns; ++column)
                ids[row].push_back(pager->newBlock(group, row, column));
            Bytes data = rowBytes(row, 0);
            pager->storeBlocks(group, ids[row].data(), columns, data.data());
        }
    }
    // Lays the tiles end to end in column order, as getBlocks and storeBlocks do: with 16384-byte
    // tiles, column 2 starts at byte 32768.
    Bytes rowBytes(int row, int version) const
    {
        Bytes data;
        for (int column = 0; column < columns; ++column) {
            Bytes tile = tileBytes(bytes, group, row, column, version);
            data.insert(data.end(), tile.begin(), tile.end());
        }
        return data;
    }
    /// Reads the row as a composer does, into the job's memory, and returns what the job then holds.
    Bytes compose(Ovin::Job& job, int row)
    {
        // The grant must cover the whole row, which is not checked here; the callers set a limit
        // of 64 tiles so that it is never reduced.
        Ovin::TileMemoryBlock* block = job.getMemory();
        pager->getBlocks(group, columns, ids[row].data(), static_cast<unsigned char*>(block->memory));
        auto* memory = static_cast<unsigned char*>(block->memory);
        // Copied before the release, after which the memory is no longer the job's to read.
        Bytes data(memory, memory + static_cast<std::size_t>(columns) * bytes);
        job.releaseMemory(block);
        return data;
    }
    /// Writes the row as a decomposer does, from the job's memory.
    void decompose(Ovin::Job& job, int row, int version)
    {
        // The same precondition as compose: a grant smaller than the row would be overrun by the
        // copy.
        Ovin::TileMemoryBlock* block = job.getMemory();
        Bytes data = rowBytes(row, version);
        std::memcpy(block->memory, data.data(), data.size());
        pager->storeBlocks(group, ids[row].data(), columns, static_cast<unsigned char*>(block->memory));
        job.releaseMemory(block);
    }
    // Goes to a buffer of its own, outside any job, so it shows what the pager holds for the row
    // whatever jobs are doing.
    Bytes read(int row)
    {
        Bytes data(static_cast<std::size_t>(columns) * bytes);
        pager->getBlocks(group, columns, ids[row].data(), data.data());
        return data;
    }

    // Borrowed from the fixture, which must outlive the group.
    TemporaryPagingAndJobManager* pager;
    int rows, columns, bytes;
    long long group;
    std::vector<std::vector<long long>> ids;
};

TEST(ReadAhead, AJobWalkingRowsGetsEachNextRowReadAhead)
{
    struct Case {
        int rows;
        int progression;
        long long hits;
    };
    // The first row of a walk is a miss and the rest are hits, so six rows give five in either
    // direction. A job of two rows gets no read-ahead at all.
    for (auto [rows, progression, hits] : {Case{6, 0, 5}, Case{6, 1, 5}, Case{3, 0, 2}, Case{2, 0, 0}}) {
        PagerFixture fixture;
        fixture.pager->setMemoryLimit(64 * 16);
        StoredGroup image(fixture, rows, 4, kPage);
        RowJob job(fixture.pager, rows, 4, kPage, progression);
        for (int i = 0; i < rows; ++i) {
            // Follows the order that the job announced: with six rows and progression 1 the walk
            // goes from row 5 to row 0.
            int row = progression == 0 ? i : rows - 1 - i;
            EXPECT_EQ(image.compose(job, row), image.rowBytes(row, 0)) << "row " << row;
        }
        EXPECT_EQ(fixture.pager->readAheadHits(), hits) << rows << " rows, progression " << progression;
        // Holds while the job is still registered, since after the last row there is nothing left
        // to read ahead.
        EXPECT_EQ(fixture.runTime.ticketsOut(), 0);
    }
}

TEST(ReadAhead, ARowStoredWhileReadAheadIsSeenAsStored)
{
    PagerFixture fixture;
    fixture.pager->setMemoryLimit(64 * 16);
    StoredGroup image(fixture, 6, 3, kPage);
    RowJob job(fixture.pager, 6, 3, kPage);
    EXPECT_EQ(image.compose(job, 0), image.rowBytes(0, 0)); // row 1 is being read ahead
    Bytes newer = tileBytes(kPage, image.group, 1, 2, 5);
    // Row 1 is already on its way into memory with the old tile, so the store must make that copy
    // unusable.
    fixture.pager->storeBlock(image.group, image.ids[1][2], newer.data());
    Bytes row1 = image.compose(job, 1);
    EXPECT_TRUE(std::equal(newer.begin(), newer.end(), row1.begin() + 2 * kPage));
    EXPECT_EQ(image.compose(job, 2), image.rowBytes(2, 0)); // read-ahead starts again, with row 3
    // A deleted and re-made tile is blank, whatever was read ahead.
    fixture.pager->deleteBlock(image.group, image.ids[3][0]);
    fixture.pager->newBlock(image.group, 3, 0);
    // Uses the ids from before the deletion, so a tile made again at the same place has to get the
    // same id.
    Bytes row3 = image.compose(job, 3);
    EXPECT_EQ(Bytes(row3.begin(), row3.begin() + kPage), Bytes(kPage, 0));
}

TEST(ReadAhead, AFailedReadAheadIsOnlyAMiss)
{
    PagerFixture fixture;
    fixture.pager->setMemoryLimit(64 * 16);
    StoredGroup image(fixture, 5, 2, kPage);
    RowJob job(fixture.pager, 5, 2, kPage);
    // Counts reads alone, since the fault function tests `write` first. The group was stored
    // before the fault was set.
    int reads = 0;
    // The second read of the walk is the read-ahead of row 1.
    fixture.runTime.setFault([&](bool write, long long, unsigned, int) { return !write && ++reads == 2; });
    // Row 1 has to be read a second time when the job asks for it, and the failure must not reach
    // the job.
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(image.compose(job, row), image.rowBytes(row, 0)) << row;
}

TEST(WriteBehind, AJobWritingRowsGoesOnInTheOtherBuffer)
{
    PagerFixture fixture;
    fixture.pager->setMemoryLimit(64 * 16);
    StoredGroup image(fixture, 5, 3, kPage);
    {
        RowJob job(fixture.pager, 5, 3, kPage);
        void* before = job.getMemory()->memory;
        // Released with nothing stored, so the first decompose starts from this same buffer.
        job.releaseMemory(nullptr);
        image.decompose(job, 0, 1);
        EXPECT_EQ(fixture.pager->writesBehind(), 1);
        EXPECT_NE(grantedMemory(job), before); // the job was moved to the spare buffer
        EXPECT_EQ(grantedTiles(job), 3);
        image.decompose(job, 1, 1);
        // Row 1 is still being written behind: readers and writers of it wait for that.
        EXPECT_EQ(image.read(1), image.rowBytes(1, 1));
        image.decompose(job, 2, 1);
        Bytes newest = tileBytes(kPage, image.group, 2, 0, 9);
        // Goes past the job while its own store of row 2 may be pending. The later store has to
        // win, so version 9 must not be overwritten by version 1.
        fixture.pager->storeBlock(image.group, image.ids[2][0], newest.data());
        image.decompose(job, 3, 1);
        image.decompose(job, 4, 1);
        EXPECT_EQ(image.read(2), [&] {
            Bytes row = image.rowBytes(2, 1);
            std::copy(newest.begin(), newest.end(), row.begin());
            return row;
        }());
    }
    for (int row : {0, 1, 3, 4})
        EXPECT_EQ(image.read(row), image.rowBytes(row, 1)) << row;
    EXPECT_EQ(fixture.runTime.ticketsOut(), 0);
}

TEST(WriteBehind, AFailedWriteIsReportedAtTheJobsNextCallAndItsTilesAreLost)
{
    PagerFixture fixture;
    fixture.pager->setMemoryLimit(64 * 16);
    StoredGroup image(fixture, 4, 2, kPage);
    bool failing = false;
    fixture.runTime.setFault([&](bool write, long long, unsigned, int) { return write && failing; });
    {
        RowJob job(fixture.pager, 4, 2, kPage);
        failing = true;
        image.decompose(job, 0, 1); // written behind; the failure shows later
        // The failure is still expected although the flag is already off, so the fault must strike
        // while row 0 is being stored.
        failing = false;
        auto thrown = thrownBy<FileIOException>([&] { image.decompose(job, 1, 1); });
        ASSERT_TRUE(thrown);
        EXPECT_EQ(thrown->getExceptionType(), FileIOException::kSwapTransfer);
        // The same row again, now without a throw: a failure is reported once and the job can go
        // on.
        image.decompose(job, 1, 1);
        failing = true;
        image.decompose(job, 2, 1); // still pending when the job ends: no throw from there
        job.releaseMemory(nullptr);
    }
    // The reads below cannot meet the fault, which is for writes alone. They throw because the
    // tiles of rows 0 and 2 are marked as lost, while row 3, never rewritten, keeps version 0.
    failing = false;
    EXPECT_TRUE(thrownBy<FileIOException>([&] { image.read(0); }));
    EXPECT_EQ(image.read(1), image.rowBytes(1, 1));
    EXPECT_TRUE(thrownBy<FileIOException>([&] { image.read(2); }));
    EXPECT_EQ(image.read(3), image.rowBytes(3, 0));
    EXPECT_EQ(fixture.runTime.ticketsOut(), 0);
}

} // namespace
