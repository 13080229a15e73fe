#pragma once

#include <ovin/base/Export.h>
#include <ovin/paging/JobManager.h>

namespace Ovin {

/// Tile memory granted to a job.
struct TileMemoryBlock {
    int tiles = 0;     ///< tiles granted
    int tileBytes = 0; ///< bytes of one tile
    void* memory = nullptr;
};

/// A unit of tile work, such as a composer that reads a tiled image or a decomposer that writes one, with the tile
/// memory that the job manager grants it. Before its first row a job sets the session's job manager as its
/// manager and registers with it; for each band of tiles it takes memory with `getMemory()` and gives it back with
/// `releaseMemory`; it unregisters when it is destroyed.
class OVIN_API Job {
public:
    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    /// Unregisters from the manager, if the job has one.
    virtual ~Job()
    {
        if (manager_)
            manager_->unregisterJob(this);
    }

    /// Bytes of one tile of the job's image.
    virtual int tileBytes() const = 0;
    /// The bands of tiles the job walks through and the tiles in a band: tile rows and tiles across for a job that
    /// delivers image rows, tile columns and tiles down for one that delivers columns.
    virtual void jobDimensions(int& bands, int& tilesPerBand) const = 0;
    /// 0 when the job walks its bands forward (down or right), 1 when backward.
    virtual int jobTileProgression() const = 0;
    /// The image row (or column) the job handles next and the rows (or columns) of its region.
    virtual void onRow(int& row, int& rows) const = 0;

    void setJobManager(JobManager* manager) { manager_ = manager; }
    JobManager* jobManager() const { return manager_; }
    void setJobId(int id) { id_ = id; }
    int jobId() const { return id_; }

    /// Asks the manager for memory, which may wait until other jobs give some back, and returns the job's block
    /// as the manager filled it through `setMemory`.
    TileMemoryBlock* getMemory()
    {
        if (manager_)
            manager_->getMemory(this);
        return &block_;
    }
    /// Gives the job's grant back; the argument is not used.
    void releaseMemory(TileMemoryBlock*)
    {
        if (manager_)
            manager_->releaseMemory(this);
    }
    /// Records a grant; called by the manager.
    void setMemory(int tiles, void* memory)
    {
        tiles_ = tiles;
        memory_ = memory;
        block_ = {tiles, tileBytes(), memory};
    }
    /// The last grant.
    void memory(int& tiles, void*& memory) const
    {
        tiles = tiles_;
        memory = memory_;
    }

private:
    JobManager* manager_ = nullptr;
    TileMemoryBlock block_;
    void* memory_ = nullptr;
    int tiles_ = 0;
    int id_ = -1;
};

} // namespace Ovin
