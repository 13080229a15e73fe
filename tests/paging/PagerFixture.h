/*
 * Gives the paging tests a pager over a test run time, tile contents that can be computed again,
 * and a job of any shape. The fixture owns directory, run time and pager; RowJobs borrow the pager
 * and so must end before it.
 */
#pragma once

#include "paging/StorageSystem.h"
#include "paging/TemporaryPagingAndJobManager.h"
#include "paging/TestRunTime.h"
#include "support/Files.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/paging/Job.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Testing {

inline Ovin::FileSpecifier pathSpecifier(const std::string& path)
{
    return Ovin::FileSpecifier(Ovin::AsciiStringBuffer(path.c_str()), Ovin::FileSpecifier::kPath);
}

/// A pager over a test run time, with its first swap file in a fresh directory.
class PagerFixture {
public:
    explicit PagerFixture(long long firstVolumeBytes = 0)
    {
        manager_ = Ovin::makeJobManager(&runTime);
        // The tests need the concrete class, for volumes and counters that JobManager does not
        // offer.
        pager = dynamic_cast<Ovin::TemporaryPagingAndJobManager*>(manager_);
        int index = 0;
        if (!pager->addVolume(pathSpecifier(dir.file("swap0")), firstVolumeBytes, index))
            throw std::runtime_error("no swap file");
    }
    ~PagerFixture() { Ovin::destroyTemporaryFilePagingSystem(pager); }
    // A copy would destroy the same pager twice.
    PagerFixture(const PagerFixture&) = delete;
    PagerFixture& operator=(const PagerFixture&) = delete;

    // Returns -1 if the pager sets no index.
    int addVolume(long long bytes, const std::string& name)
    {
        int index = -1;
        pager->addVolume(pathSpecifier(dir.file(name)), bytes, index);
        return index;
    }

    // Declared before the pager and destroyed after it, so the swap file's directory is there
    // until the pager is gone.
    TempDir dir;
    TestRunTime runTime;
    Ovin::TemporaryPagingAndJobManager* pager = nullptr;

private:
    Ovin::JobManager* manager_ = nullptr;
};

/// Tile bytes that tell group, position and version apart.
inline std::vector<unsigned char> tileBytes(int bytes, long long group, int row, int column, int version)
{
    std::vector<unsigned char> tile(static_cast<std::size_t>(bytes));
    // Unsigned arithmetic wraps, so large arguments do no harm. With all four at zero the state
    // starts at 1 and the first byte is 60.
    auto state = static_cast<std::uint32_t>(group) * 7919u + static_cast<std::uint32_t>(row) * 104729u +
                 static_cast<std::uint32_t>(column) * 1299709u + static_cast<std::uint32_t>(version) * 15485863u + 1u;
    for (auto& byte : tile) {
        state = state * 1664525u + 1013904223u;
        // The top byte, because the low bits of such a generator repeat after short periods.
        byte = static_cast<unsigned char>(state >> 24);
    }
    return tile;
}

/// A job that walks the rows of one group, `tiles` tiles a band.
class RowJob final : public Ovin::Job {
public:
    RowJob(Ovin::JobManager* manager, int bands, int tiles, int tileBytes, int progression = 0)
        : bands_(bands), tiles_(tiles), tileBytes_(tileBytes), progression_(progression)
    {
        setJobManager(manager);
        // Registered once the fields are set, so the pager may ask for the dimensions at once. The
        // Job destructor unregisters.
        manager->registerJob(this);
    }

    int tileBytes() const override { return tileBytes_; }
    void jobDimensions(int& bands, int& tiles) const override
    {
        bands = bands_;
        tiles = tiles_;
    }
    int jobTileProgression() const override { return progression_; }
    void onRow(int& row, int& rows) const override
    {
        // The same answer wherever the walk stands, so the pager cannot learn the current row from
        // here.
        row = 0;
        rows = bands_;
    }

private:
    int bands_;
    int tiles_;
    int tileBytes_;
    int progression_;
};

} // namespace Testing
