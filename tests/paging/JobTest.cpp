/*
 * Runs the Job base class against a manager that logs its calls, to show which of them a job
 * passes on and in what order. The manager answers getMemory by calling setMemory on the job, and
 * the job hands that grant to its caller.
 */
#include <ovin/paging/Job.h>
#include <ovin/paging/JobManager.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Ovin;

namespace {

/// Grants two tiles of fixed memory and logs every call.
class LoggingManager final : public JobManager {
public:
    std::vector<std::string> calls;
    // Room for exactly the two tiles of 32 bytes that a SmallJob is granted.
    char memory[64] = {};

    void setMemoryLimit(int) override {}
    int memoryLimit() const override { return 0; }
    void registerJob(Job* job) override
    {
        calls.push_back("register");
        // A fixed number, easy to tell from the -1 of an unregistered job.
        job->setJobId(7);
    }
    void unregisterJob(Job*) override { calls.push_back("unregister"); }
    void getMemory(Job* job) override
    {
        calls.push_back("get");
        job->setMemory(2, memory);
    }
    void releaseMemory(Job*) override { calls.push_back("release"); }
};

class SmallJob final : public Job {
public:
    int tileBytes() const override { return 32; }
    void jobDimensions(int& bands, int& tilesPerBand) const override { bands = tilesPerBand = 1; }
    int jobTileProgression() const override { return 0; }
    void onRow(int& row, int& rows) const override { row = rows = 0; }
};

} // namespace

TEST(Job, RunsThroughItsManager)
{
    // Declared outside the block because the job's destructor still calls it.
    LoggingManager manager;
    {
        SmallJob job;
        EXPECT_EQ(job.jobId(), -1);
        job.setJobManager(&manager);
        manager.registerJob(&job);
        EXPECT_EQ(job.jobId(), 7);

        TileMemoryBlock* block = job.getMemory();
        EXPECT_EQ(block->tiles, 2);
        EXPECT_EQ(block->tileBytes, 32);
        EXPECT_EQ(block->memory, manager.memory);
        int tiles = 0;
        void* memory = nullptr;
        job.memory(tiles, memory);
        EXPECT_EQ(tiles, 2);
        EXPECT_EQ(memory, manager.memory);
        job.releaseMemory(block);
    }
    // The last entry comes from the destructor. Reading the grant with memory() logs nothing.
    EXPECT_EQ(manager.calls, (std::vector<std::string>{"register", "get", "release", "unregister"}));
}

TEST(Job, WithoutAManagerCallsNone)
{
    SmallJob job;
    // Still a valid block, with no tiles in it, so callers need not test the pointer.
    TileMemoryBlock* block = job.getMemory();
    EXPECT_EQ(block->tiles, 0);
    EXPECT_EQ(block->memory, nullptr);
    job.releaseMemory(block);
}
