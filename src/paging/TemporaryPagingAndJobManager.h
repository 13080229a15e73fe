#pragma once

#include "paging/JobQueue.h"
#include "paging/PageTable.h"
#include "paging/SwapVolumes.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/paging/JobManager.h>
#include <ovin/paging/TemporaryFilePagingSystemInterface.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Ovin {

class FileIOTicket;
class Job;
class StorageSystem;
class TileHeap;

/// The swap pager and the job memory manager in one object: jobs' memory comes from one tile heap, and the pager
/// reads the next row of tiles ahead and writes the last one behind for jobs that walk whole rows of tiles. Its
/// parts lie in files of their own: the page table (groups, rows and tiles: PageTable.cpp), the swap volumes
/// (SwapVolumes.cpp), the job queue (jobs and their tile memory: JobQueue.cpp), and here the transfers between
/// them.
///
/// Locks, taken in this order: the job lock (job records, the heap, and the start of every transfer, so that a
/// transfer never overtakes one still running on the same tiles), the group lock (the group table and its rows), the
/// volume lock (the volume table), and each volume's own. Reads are waited for without the job lock; the rows they
/// read are marked meanwhile, and stores and deletes on those rows wait until they have landed. So is the write-behind
/// that a job's next store finishes; reads, stores and deletes of its row wait for it.
class TemporaryPagingAndJobManager final : public TemporaryFilePagingSystemInterface, public JobManager {
public:
    explicit TemporaryPagingAndJobManager(RunTimeInterface* runTime);
    ~TemporaryPagingAndJobManager() override;
    TemporaryPagingAndJobManager(const TemporaryPagingAndJobManager&) = delete;
    TemporaryPagingAndJobManager& operator=(const TemporaryPagingAndJobManager&) = delete;

    // The pager.
    bool isWriteable(const long long& group) const override;
    long long invalidGroupId() const override { return -1; }
    bool isInvalidGroupId(const long long& group) const override { return group == -1; }
    long long newGroup(int rows, int columns, int bytesPerBlock) override;
    long long newBlock(const long long& group, int row, int column) override;
    void deleteBlock(const long long& group, const long long& block) override;
    void getBlock(const long long& group, const long long& block, unsigned char* data) override;
    void getBlocks(const long long& group, int count, const long long* blocks, unsigned char* data) override;
    void storeBlock(const long long& group, const long long& block, unsigned char* data) override;
    void storeBlocks(const long long& group, const long long* blocks, int count, unsigned char* data) override;
    bool addVolume(const FileSpecifier& file, long long bytes, int& index) override;
    bool setVolumeLimit(int volume, long long bytes) override;
    AddPagingVolumeInterface* setAddPagingVolumeInterface(AddPagingVolumeInterface* provider) override;

    // The job manager.
    void setMemoryLimit(int kilobytes) override;
    int memoryLimit() const override;
    void registerJob(Job* job) override;
    void unregisterJob(Job* job) override;
    void getMemory(Job* job) override;
    void releaseMemory(Job* job) override;

    /// As `addVolume`; also tells why a volume could not be made (`TemporaryFilePagingSystemException` types).
    bool addVolume(const FileSpecifier& file, long long bytes, int& index, int& failure);

    /// Names another swap file beside `first`, in its directory; false when it has none to offer.
    using SwapFileNamer = std::function<bool(const FileSpecifier& first, FileSpecifier& next)>;
    /// Writes into one file wait for one another, whatever their places in it; so threads that store side by side
    /// are given files of their own. Each swap file, those added before and after, stands from now on for a location
    /// of up to `files` files, the further ones made when a thread first stores there and named by `namer`. The files
    /// of a location share its size: together they never take more of their disk than its first file alone could.
    void spreadVolumes(SwapFileNamer namer, int files);

    static long long blockId(int row, int column)
    {
        return static_cast<long long>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(column)) << 32) |
                                      static_cast<std::uint32_t>(row));
    }
    static int blockRow(long long block) { return static_cast<std::int32_t>(block & 0xFFFFFFFF); }
    static int blockColumn(long long block)
    {
        return static_cast<std::int32_t>(static_cast<std::uint64_t>(block) >> 32);
    }

    // For tests.
    int volumeCount() const;
    StorageSystem* volume(int index) const;
    /// Whether the row of the group owns a section now.
    bool rowHasSection(long long group, int row) const;
    /// Reads started on the swap files so far, each read-ahead included.
    long long readsIssued() const { return readsIssued_; }
    /// Requests served from a row read ahead, and rows written behind.
    long long readAheadHits() const { return readAheadHits_; }
    long long writesBehind() const { return writesBehind_; }

private:
    using TileState = PageTable::TileState;
    using Row = PageTable::Row;
    using Group = PageTable::Group;
    using RowPlace = PageTable::RowPlace;
    using Run = PageTable::Run;
    using GroupShape = PageTable::GroupShape;
    using Use = JobQueue::BufferUse;
    using Buffer = JobQueue::Buffer;
    using JobRecord = JobQueue::JobRecord;
    using JobState = JobQueue::JobState;
    using Location = SwapVolumes::Location;
    class Batch;
    /// Marks rows as being read for its lifetime; given the job lock held, it takes the lock again to unmark them.
    class RowsBeingRead {
    public:
        RowsBeingRead(TemporaryPagingAndJobManager& pager, std::unique_lock<std::mutex>& lock, long long group,
                      std::vector<int> rows);
        ~RowsBeingRead();
        RowsBeingRead(const RowsBeingRead&) = delete;
        RowsBeingRead& operator=(const RowsBeingRead&) = delete;

    private:
        TemporaryPagingAndJobManager& pager_;
        std::unique_lock<std::mutex>& lock_;
        long long group_;
        std::vector<int> rows_;
    };

    GroupShape shapeOf(long long group) const;
    std::vector<Run> runsOf(const GroupShape& shape, int count, const long long* blocks) const;
    RowPlace placeOf(long long group, int row) const;
    std::vector<TileState> statesOf(long long group, int row, int column, int count) const;
    void markTiles(long long group, int row, int column, int count, TileState state);
    void findRoom(long long group, int row);
    /// Throws the pager's exception for a store that finds no room in any swap file.
    [[noreturn]] void throwNoRoom() const;
    /// Finishes transfers that jobs keep running on the row: write-behinds always, read-aheads too when
    /// `readAheads`, which are then dropped. A failed write marks its tiles lost.
    void settleRow(long long group, int row, bool readAheads);
    /// Finishes the spare buffer's transfer; a failed write-behind marks its tiles lost and, with `report`, throws.
    void finishSpare(JobRecord& record, bool report);
    bool readAhead(JobRecord& record, long long group, const GroupShape& shape, const Run& run, unsigned char* data,
                   Batch& batch, std::vector<std::pair<unsigned char*, Run>>& delivered);
    bool startReadAhead(JobRecord& record, long long group, int row, int column, int count, int bytesPerBlock);
    bool writeBehind(JobRecord& record, long long group, const GroupShape& shape, const Run& run);
    void readRun(long long group, int bytesPerBlock, const Run& run, unsigned char* data, Batch& batch);
    /// Under the job lock: waits until no read of the rows is running, nor a write-behind landing on them.
    void awaitReaders(std::unique_lock<std::mutex>& lock, long long group, const std::vector<int>& rows);
    /// Under the job lock: waits until no write-behind is landing on the rows.
    void awaitWriters(std::unique_lock<std::mutex>& lock, long long group, const std::vector<int>& rows);
    /// Under the job lock: finishes the job's write-behind, giving the lock up while it lands; a failed one marks
    /// its tiles lost and throws.
    void landWriteBehind(JobRecord& record, std::unique_lock<std::mutex>& lock);
    static void deliver(const std::vector<TileState>& states, int bytesPerBlock, unsigned char* data);
    JobRecord* recordOfBuffer(const void* memory);
    JobRecord* recordOf(const Job* job);

    void ensureHeap();
    bool allocateTiles(Buffer& buffer, int tiles, int tileBytes, bool withinFree, bool force);
    void freeBuffer(Buffer& buffer);
    void grant(JobRecord& record, Buffer&& buffer, int tiles);
    void firstGrant(JobRecord& record, std::unique_lock<std::mutex>& lock);
    bool threadMayWait(const JobRecord& record) const;
    long long freeTiles(int tileBytes) const;
    void signalRelease();
    void retire(JobRecord& record) noexcept;

    RunTimeInterface* runTime_;
    AddPagingVolumeInterface* provider_ = nullptr;

    /// Under the volume lock: a section for `needed` bytes in the location, `key` and `volume` set.
    bool placeIn(Location& location, long long needed, unsigned& key, int& volume);
    /// Under the volume lock: one more file for the location, of `bytes`; false when none could be made.
    bool growLocation(Location& location, long long bytes);

    mutable std::mutex volumeLock_;
    std::vector<std::unique_ptr<StorageSystem>> volumes_;
    std::vector<Location> locations_; ///< in the order added
    std::vector<int> locationOf_;     ///< by volume
    SwapFileNamer namer_;
    int spread_ = 1;
    std::string unmade_; ///< why the first swap file that could not be made was not made

    mutable std::mutex groupLock_;
    std::vector<std::unique_ptr<Group>> groups_;

    mutable std::mutex jobLock_;
    std::condition_variable released_;
    std::uint64_t releases_ = 0;
    std::shared_ptr<TileHeap> heap_;
    int heapPages_ = 0;
    std::vector<std::unique_ptr<JobRecord>> jobs_; ///< by job id; null slots are free
    int lastFreedJob_ = -1;
    int registeredJobs_ = 0;
    int keptTickets_ = 0;                              ///< read-aheads and write-behinds running
    std::map<std::pair<long long, int>, int> reading_; ///< reads running on each row of a group
    std::map<std::pair<long long, int>, int> writing_; ///< write-behinds landing on each row, without the job lock
    std::condition_variable readsLanded_;
    std::atomic<long long> readsIssued_ = 0;
    std::atomic<long long> readAheadHits_ = 0;
    std::atomic<long long> writesBehind_ = 0;
};

} // namespace Ovin
