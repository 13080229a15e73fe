/*
 * Compares two ways of bringing the same number of bytes into memory. SwapImage sets up the paged
 * side before the clock starts: it makes a run time, a job manager and a pager, then allocates and
 * fills every tile. The job benchmark registers a BandJob with that manager and, for each row of
 * tiles, borrows a block from the job, has the pager fill it by tile id and gives it back. The
 * file benchmark walks rows of equal size with pread into one buffer.
 */
#include "paging/TemporaryPagingAndJobManager.h"
#include "runtime/RunTime.h"
#include "support/Files.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/paging/Job.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

// Reading a swap-backed image of 64 MB of RGBA tiles of 64 x 64 pixels, row of tiles by row of tiles as a
// composer does, against reading the same bytes from a file the system has cached.

using namespace Ovin;

namespace {

constexpr int kTileBytes = 64 * 64 * 4;
constexpr int kColumns = 128;
constexpr int kRows = 32;
// 128 tiles of 16,384 bytes make 2,097,152 bytes a row, and 32 rows make the 64 MB. The type is 64
// bits wide so that file offsets such as r * kRowBytes are too.
constexpr long long kRowBytes = static_cast<long long>(kColumns) * kTileBytes;

// The block this job hands out must hold a whole band, because the benchmark has 128 tiles written
// into it at once.
class BandJob final : public Job {
public:
    explicit BandJob(JobManager* manager)
    {
        setJobManager(manager);
        manager->registerJob(this);
    }
    int tileBytes() const override { return kTileBytes; }
    void jobDimensions(int& bands, int& tiles) const override
    {
        bands = kRows;
        tiles = kColumns;
    }
    int jobTileProgression() const override { return 0; }
    // Reports row 0 however far the loop has got; the job keeps no position of its own.
    void onRow(int& row, int& rows) const override
    {
        row = 0;
        rows = kRows;
    }
};

// The destructor's body ends the pager while the run time still stands. The members then go in
// reverse order, so the run time is destroyed before the directory that holds the swap file.
struct SwapImage {
    SwapImage() : runTime(makeRunTime(), destroyRunTime)
    {
        manager = makeJobManager(runTime.get());
        FileSpecifier swap(AsciiStringBuffer(dir.file("swap").c_str()), FileSpecifier::kPath);
        pager = static_cast<TemporaryPagingAndJobManager*>(makeTemporaryFilePagingSystem(manager, swap));
        manager->setMemoryLimit(16 * 1024);
        group = pager->newGroup(kRows, kColumns, kTileBytes);
        ids.resize(kRows);
        std::vector<unsigned char> row(static_cast<std::size_t>(kRowBytes), 0x3C);
        for (int r = 0; r < kRows; ++r) {
            // A row's ids must lie side by side in column order: storeBlocks here and getBlocks
            // later take a pointer to the first id and a count.
            for (int c = 0; c < kColumns; ++c)
                ids[r].push_back(pager->newBlock(group, r, c));
            pager->storeBlocks(group, ids[r].data(), kColumns, row.data());
        }
    }
    ~SwapImage() { destroyTemporaryFilePagingSystem(pager); }

    Testing::TempDir dir;
    std::unique_ptr<RunTimeInterface, void (*)(RunTimeInterface*)> runTime;
    JobManager* manager;
    TemporaryPagingAndJobManager* pager;
    long long group;
    std::vector<std::vector<long long>> ids;
};

void BM_SwapRowsThroughAJob(benchmark::State& state)
{
    SwapImage image;
    for (auto _ : state) {
        // Made anew in each iteration, so registering and ending the job is part of the measured
        // time.
        BandJob job(image.manager);
        for (int r = 0; r < kRows; ++r) {
            TileMemoryBlock* block = job.getMemory();
            image.pager->getBlocks(image.group, kColumns, image.ids[r].data(),
                                   static_cast<unsigned char*>(block->memory));
            benchmark::DoNotOptimize(static_cast<unsigned char*>(block->memory)[kRowBytes - 1]);
            // Released before the next getMemory, so the loop holds one block at a time.
            job.releaseMemory(block);
        }
    }
    state.SetBytesProcessed(state.iterations() * kRows * kRowBytes);
}
BENCHMARK(BM_SwapRowsThroughAJob)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CachedFileRows(benchmark::State& state)
{
    Testing::TempDir dir;
    std::vector<unsigned char> row(static_cast<std::size_t>(kRowBytes), 0x3C);
    // If the open fails, file is -1 and the first pwrite fails as well, which ends the run with
    // the "write" error.
    int file = ::open(dir.file("flat").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    for (int r = 0; r < kRows; ++r)
        if (::pwrite(file, row.data(), row.size(), r * kRowBytes) != kRowBytes)
            state.SkipWithError("write");
    for (auto _ : state) {
        for (int r = 0; r < kRows; ++r) {
            if (::pread(file, row.data(), row.size(), r * kRowBytes) != kRowBytes)
                state.SkipWithError("read");
            benchmark::DoNotOptimize(row[kRowBytes - 1]);
        }
    }
    ::close(file);
    state.SetBytesProcessed(state.iterations() * kRows * kRowBytes);
}
BENCHMARK(BM_CachedFileRows)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
