/*
 * Moves tiles between callers' memory and the swap files. A request is cut into runs of
 * neighbouring tiles in one row. A run becomes a transfer of a Batch or, when the data is a job's
 * own buffer, may use the job's spare buffer to read the next row ahead or to write behind.
 * Transfers are started under the job lock; where one is waited for without it, reading_ or
 * writing_ marks the row so that conflicting calls wait. A store finds room, settles kept
 * transfers on the row, writes, and marks the tiles as stored or lost.
 */
#include "paging/TemporaryPagingAndJobManager.h"

#include "base/Rounding.h"
#include "base/ThreadLane.h"
#include "paging/ForwardedTransfers.h"
#include "paging/PagerFailures.h"
#include "paging/StorageSystem.h"

#include <ovin/base/FileIOException.h>
#include <ovin/base/FileSpecifier.h>
#include <ovin/paging/AddPagingVolumeInterface.h>
#include <ovin/paging/Job.h>
#include <ovin/paging/TemporaryFilePagingSystemException.h>
#include <ovin/runtime/RunTimeInterface.h>
#include <ovin/runtime/TileHeap.h>
#include <ovin/session/OVINSession.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace Ovin {

using PagerFailures::throwTransferFailure;

namespace {

// Together with the tickets that jobs keep, 100 + 64 = 164, this stays below the 200 of the pool.
constexpr std::size_t kBatchTickets = 100;
// Tickets that jobs keep between calls, so that a batch always finds tickets in the run time's pool, which holds
// 200: a batch that waited for a kept one would wait for ever, since only a later call gives it back.
constexpr int kKeptTickets = 64;
// One request of the run time moves at most this much; larger runs are split.
constexpr long long kLargestTransfer = 1LL << 30;

/// Whether `row` lies beyond `lastRow` for a walk in `direction`.
bool passed(int row, int lastRow, int direction)
{
    return direction > 0 ? row > lastRow : row < lastRow;
}

/// Waits for a ticket and gives it back; whether every byte was moved.
bool finishTicket(RunTimeInterface* runTime, FileIOTicket* ticket) noexcept
{
    // A ticket that already carries an error is not redeemed, but it is released either way, so
    // that it returns to the pool.
    bool done = ticket->error() == FileIOTicket::kNoError && ticket->redeem(-1);
    runTime->releaseIOTicket(ticket);
    return done;
}

} // namespace

/// The transfers of one call, waited for in batches; every ticket is finished and released, also on a throw.
class TemporaryPagingAndJobManager::Batch {
public:
    explicit Batch(TemporaryPagingAndJobManager& pager) : pager_(pager) {}
    // Waits even when a throw unwinds the caller, since running transfers still use its memory.
    ~Batch() { finish(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    /// Starts moving `bytes` between `data` and the file; `tag` names the transfer among the failures.
    void add(bool write, unsigned char* data, long long bytes, long long position, int file, int tag)
    {
        // A run of 2.5 GiB becomes parts of 1, 1 and 0.5 GiB under one tag, so one failed part
        // fails the whole run.
        while (bytes > 0) {
            if (pending_.size() >= kBatchTickets)
                finish();
            const auto part = static_cast<unsigned>(std::min(bytes, kLargestTransfer));
            FileIOTicket* ticket = write ? pager_.runTime_->writeFile(data, part, position, file)
                                         : pager_.runTime_->readFile(data, part, position, file);
            if (!write)
                ++pager_.readsIssued_;
            if (ticket)
                pending_.push_back({ticket, tag});
            else
                failed_.push_back(tag);
            data += part;
            position += part;
            bytes -= part;
        }
    }

    /// A job's read-ahead of `run` into `place`, started by an earlier call, to be waited for with the rest. One
    /// that fails is no failure of the batch: it is only a miss, which the caller reads again.
    void awaitReadAhead(FileIOTicket* ticket, unsigned char* place, const Run& run)
    {
        readAheads_.push_back({ticket, place, run});
    }

    void finish() noexcept
    {
        for (auto [ticket, tag] : pending_)
            if (!finishTicket(pager_.runTime_, ticket))
                failed_.push_back(tag);
        pending_.clear();
        for (const ReadAhead& ahead : readAheads_) {
            if (finishTicket(pager_.runTime_, ahead.ticket))
                ++pager_.readAheadHits_;
            else
                missed_.emplace_back(ahead.place, ahead.run);
        }
        readAheads_.clear();
    }

    bool failed(int tag) const { return std::find(failed_.begin(), failed_.end(), tag) != failed_.end(); }
    bool anyFailed() const { return !failed_.empty(); }
    bool readAheadsFailed() const { return !missed_.empty(); }
    const std::vector<std::pair<unsigned char*, Run>>& failedReadAheads() const { return missed_; }

private:
    struct Pending {
        FileIOTicket* ticket;
        int tag;
    };
    struct ReadAhead {
        FileIOTicket* ticket;
        unsigned char* place;
        Run run;
    };

    TemporaryPagingAndJobManager& pager_;
    std::vector<Pending> pending_;
    std::vector<int> failed_;
    std::vector<ReadAhead> readAheads_;
    std::vector<std::pair<unsigned char*, Run>> missed_;
};

TemporaryPagingAndJobManager::TemporaryPagingAndJobManager(RunTimeInterface* runTime) : runTime_(runTime) {}

TemporaryPagingAndJobManager::~TemporaryPagingAndJobManager()
{
    // Jobs go first, while the groups, swap files and heap that their buffers and kept transfers
    // refer to still exist.
    for (auto& record : jobs_)
        if (record)
            retire(*record);
    jobs_.clear();
    groups_.clear();
    volumes_.clear();
    heap_.reset();
}

// ---- transfers

void TemporaryPagingAndJobManager::settleRow(long long group, int row, bool readAheads)
{
    for (auto& record : jobs_) {
        if (!record)
            continue;
        const Buffer& spare = record->spare;
        // A write-behind must land before another transfer touches its row. A read-ahead matters
        // to a store, which would make its bytes stale; once finished here it no longer counts as
        // one, and the job reads the row again. A failed write is not thrown into this call, which
        // may belong to another job, but marks the tiles as lost.
        if (spare.ticket && spare.group == group && spare.row == row && (spare.use == Use::kWriteBehind || readAheads))
            finishSpare(*record, false);
    }
}

// Waits for the job's kept transfer, if there is one, and leaves the spare buffer idle with its
// memory in place. A read-ahead is dropped whatever its result. A failed write-behind turns tiles
// already marked as stored into lost ones, and report decides whether this call throws as well.
void TemporaryPagingAndJobManager::finishSpare(JobRecord& record, bool report)
{
    Buffer& spare = record.spare;
    const Use use = spare.use;
    spare.use = Use::kNone;
    if (!spare.ticket)
        return;
    const bool done = finishTicket(runTime_, spare.ticket);
    spare.ticket = nullptr;
    --keptTickets_;
    if (use == Use::kWriteBehind && !done) {
        markTiles(spare.group, spare.row, spare.column, spare.count, TileState::kLost);
        if (report)
            throwTransferFailure("Unable to write temporary file");
    }
}

void TemporaryPagingAndJobManager::readRun(long long group, int bytesPerBlock, const Run& run, unsigned char* data,
                                           Batch& batch)
{
    settleRow(group, run.row, false);
    const RowPlace place = placeOf(group, run.row);
    // A row without a section starts no transfer; the tile states decide later what the caller
    // gets. Tag 0 will do, as the readers ask only whether any transfer failed.
    if (place.hasSection)
        batch.add(false, data, static_cast<long long>(run.count) * bytesPerBlock,
                  place.offset + static_cast<long long>(run.column) * bytesPerBlock, place.file, 0);
}

// Starts reading a run into the spare buffer, which must have no transfer running, and notes what
// it will hold. Returns false, with no ticket kept, when the run does not fit the buffer or one
// request, too many tickets are kept already, the row is below 0 or has no section, or the read
// cannot be started.
bool TemporaryPagingAndJobManager::startReadAhead(JobRecord& record, long long group, int row, int column, int count,
                                                  int bytesPerBlock)
{
    Buffer& spare = record.spare;
    const long long bytes = static_cast<long long>(count) * bytesPerBlock;
    if (row < 0 || bytes > spare.bytes || bytes > kLargestTransfer || keptTickets_ >= kKeptTickets)
        return false;
    settleRow(group, row, false);
    const RowPlace place = placeOf(group, row);
    if (!place.hasSection)
        return false;
    FileIOTicket* ticket =
        runTime_->readFile(spare.memory, static_cast<unsigned>(bytes),
                           place.offset + static_cast<long long>(column) * bytesPerBlock, place.file);
    ++readsIssued_;
    if (!ticket)
        return false;
    if (ticket->error() != FileIOTicket::kNoError) {
        finishTicket(runTime_, ticket);
        return false;
    }
    spare.ticket = ticket;
    ++keptTickets_;
    spare.use = Use::kReadAhead;
    spare.group = group;
    spare.row = row;
    spare.column = column;
    spare.count = count;
    // Compared by readAhead, since the row may give its section back and get one in another file
    // meanwhile.
    spare.volume = place.volume;
    return true;
}

// Serves a run from the job's read-ahead where it can, and returns false when the caller must read
// it itself. Reading ahead begins with a first full run, goes on while the requests match the rows
// expected, and is dropped when one does not. lastRow holds the row where the walk ends, or a mark
// for off or undecided.
bool TemporaryPagingAndJobManager::readAhead(JobRecord& record, long long group, const GroupShape& shape,
                                             const Run& run, unsigned char* data, Batch& batch,
                                             std::vector<std::pair<unsigned char*, Run>>& delivered)
{
    const int tileBytes = shape.bytesPerBlock;
    Buffer& spare = record.spare;
    if (!spare.memory) {
        if (record.lastRow != JobQueue::kReadAheadUndecided)
            return false;
        if (run.count != record.current.count || run.count < 2) {
            record.lastRow = JobQueue::kReadAheadOff;
            return false;
        }
        // From row 4 with 3 rows, the walk ends at row 6 going up and at row 2 going down.
        record.lastRow = run.row + (record.rows - 1) * record.direction;
        const int next = run.row + record.direction;
        // The spare memory is asked for last, so that a walk that cannot go on allocates nothing.
        if (passed(next, record.lastRow, record.direction) || next < 0 || next >= shape.rows ||
            !placeOf(group, next).hasSection || !allocateTiles(spare, record.wanted, tileBytes, true, false)) {
            record.lastRow = JobQueue::kReadAheadOff;
            return false;
        }
        readRun(group, tileBytes, run, data, batch);
        delivered.emplace_back(data, run);
        // If this does not start, the next call finds no read-ahead to match and frees the buffer.
        startReadAhead(record, group, next, run.column, run.count, tileBytes);
        return true;
    }
    if (record.lastRow < 0) {
        finishSpare(record, true);
        freeBuffer(spare);
        record.lastRow = JobQueue::kReadAheadOff;
        return false;
    }
    const long long grantBytes = static_cast<long long>(record.granted) * record.job->tileBytes();
    if (spare.use == Use::kReadAhead && spare.group == group && spare.row == run.row && spare.column == run.column &&
        spare.count == run.count && spare.volume == placeOf(group, run.row).volume) {
        // The read-ahead lands outside the job lock; one that failed is read again then.
        if (spare.bytes >= grantBytes) {
            // The ticket passes to the batch, which waits for it and releases it, so it leaves the
            // count of kept ones.
            FileIOTicket* ticket = spare.ticket;
            spare.ticket = nullptr;
            --keptTickets_;
            spare.use = Use::kNone;
            // The job takes the buffer being filled, and its old one becomes the spare for the
            // next row. The tiles therefore land in the swapped buffer and not in the data the
            // caller passed, and setMemory tells the job so.
            std::swap(record.current.memory, spare.memory);
            std::swap(record.current.bytes, spare.bytes);
            std::swap(record.current.heap, spare.heap);
            record.current.group = group;
            record.current.row = run.row;
            record.current.column = run.column;
            record.current.volume = spare.volume;
            record.job->setMemory(record.current.count, record.current.memory);
            auto* place = static_cast<unsigned char*>(record.current.memory);
            batch.awaitReadAhead(ticket, place, run);
            delivered.emplace_back(place, run);
            const int next = run.row + record.direction;
            if (passed(next, record.lastRow, record.direction) || next >= shape.rows ||
                !startReadAhead(record, group, next, run.column, run.count, tileBytes))
                record.lastRow = JobQueue::kReadAheadOff;
            return true;
        }
    }
    // The spare buffer holds no read-ahead that fits this request; a transfer still running in it
    // must end before its memory is freed.
    finishSpare(record, true);
    freeBuffer(spare);
    const int probe = run.row + 2 + record.direction;
    record.lastRow =
        passed(probe, record.lastRow, record.direction) ? JobQueue::kReadAheadOff : JobQueue::kReadAheadUndecided;
    return false;
}

// Writes a run from the job's buffer without waiting, and lets the job go on in the spare one.
// Returns false, with the job's current buffer unchanged, when the caller must write the run
// itself. The row must have its section by now, and the spare buffer must have no transfer
// running.
bool TemporaryPagingAndJobManager::writeBehind(JobRecord& record, long long group, const GroupShape& shape,
                                               const Run& run)
{
    const long long bytes = static_cast<long long>(run.count) * shape.bytesPerBlock;
    const long long grantBytes = static_cast<long long>(record.granted) * record.job->tileBytes();
    Buffer& spare = record.spare;
    if (run.count < record.current.count || bytes > record.current.bytes || bytes > kLargestTransfer ||
        keptTickets_ >= kKeptTickets)
        return false;
    if (!spare.memory && !allocateTiles(spare, record.wanted, record.job->tileBytes(), true, false))
        return false;
    // The buffer the job goes on with must hold its grant.
    if (spare.bytes < grantBytes || spare.bytes < bytes)
        return false;
    const RowPlace place = placeOf(group, run.row);
    // After the swap the spare buffer holds the tiles to write, and the job can fill the other one
    // while they are on their way.
    std::swap(record.current.memory, spare.memory);
    std::swap(record.current.bytes, spare.bytes);
    std::swap(record.current.heap, spare.heap);
    FileIOTicket* ticket =
        runTime_->writeFile(spare.memory, static_cast<unsigned>(bytes),
                            place.offset + static_cast<long long>(run.column) * shape.bytesPerBlock, place.file);
    if (!ticket || ticket->error() != FileIOTicket::kNoError) {
        if (ticket)
            finishTicket(runTime_, ticket);
        // Swapped back, so that the caller's data is the job's current buffer again and can be
        // written the plain way.
        std::swap(record.current.memory, spare.memory);
        std::swap(record.current.bytes, spare.bytes);
        std::swap(record.current.heap, spare.heap);
        return false;
    }
    spare.ticket = ticket;
    ++keptTickets_;
    spare.use = Use::kWriteBehind;
    spare.group = group;
    spare.row = run.row;
    spare.column = run.column;
    spare.count = run.count;
    spare.volume = place.volume;
    // Marked before the bytes have landed: readers settle the row first, and finishSpare or
    // landWriteBehind turns the tiles to lost if the write fails.
    markTiles(group, run.row, run.column, run.count, TileState::kStored);
    ++writesBehind_;
    record.job->setMemory(record.current.count, record.current.memory);
    return true;
}

void TemporaryPagingAndJobManager::getBlock(const long long& group, const long long& block, unsigned char* data)
{
    getBlocks(group, 1, &block, data);
}

// Transfers are started under the job lock, which orders them after every write still running on their rows, and
// are waited for without it; the rows stay marked as being read until they have landed, and no store or delete
// touches a row meanwhile.
void TemporaryPagingAndJobManager::getBlocks(const long long& group, int count, const long long* blocks,
                                             unsigned char* data)
{
    if (count <= 0)
        return;
    std::unique_lock jobs(jobLock_);
    const GroupShape shape = shapeOf(group);
    const std::vector<Run> runs = runsOf(shape, count, blocks);
    std::vector<int> rows;
    rows.reserve(runs.size());
    for (const Run& run : runs)
        rows.push_back(run.row);
    // Comes before any transfer is started, because the wait gives up the job lock.
    awaitWriters(jobs, group, rows);
    JobRecord* record = runs.size() == 1 ? recordOfBuffer(data) : nullptr;
    if (record)
        record->thread = std::this_thread::get_id();
    // Declared after the lock, so that a throw while transfers are being started still waits for
    // them before the job lock is released.
    Batch batch(*this);
    std::vector<std::pair<unsigned char*, Run>> delivered;
    for (const Run& run : runs) {
        if (record && readAhead(*record, group, shape, run, data, batch, delivered))
            continue;
        unsigned char* place =
            data + static_cast<std::size_t>(run.index) * static_cast<std::size_t>(shape.bytesPerBlock);
        readRun(group, shape.bytesPerBlock, run, place, batch);
        delivered.emplace_back(place, run);
    }
    // Made before the job lock is given up, so that no store can slip in between.
    const RowsBeingRead reading(*this, jobs, group, std::move(rows));
    jobs.unlock();
    batch.finish();
    if (batch.readAheadsFailed()) {
        // Rare: a read-ahead that did not land is read again, in order after the writes on its row.
        jobs.lock();
        Batch again(*this);
        for (const auto& [place, run] : batch.failedReadAheads())
            readRun(group, shape.bytesPerBlock, run, place, again);
        again.finish();
        if (again.anyFailed())
            throwTransferFailure("Unable to read temporary file");
        jobs.unlock();
    }
    if (batch.anyFailed())
        throwTransferFailure("Unable to read temporary file");
    // The rows are still marked here, so no store changes the states between the read and this
    // look at them.
    for (const auto& [place, run] : delivered)
        deliver(statesOf(group, run.row, run.column, run.count), shape.bytesPerBlock, place);
}

TemporaryPagingAndJobManager::RowsBeingRead::RowsBeingRead(TemporaryPagingAndJobManager& pager,
                                                           std::unique_lock<std::mutex>& lock, long long group,
                                                           std::vector<int> rows)
    : pager_(pager), lock_(lock), group_(group), rows_(std::move(rows))
{
    // Counted, as several calls may read a row at once: with two readers the count is 2, and a
    // store can go on when both are done. A row named twice in one request is counted twice and
    // taken back twice.
    for (int row : rows_)
        ++pager_.reading_[{group_, row}];
}

TemporaryPagingAndJobManager::RowsBeingRead::~RowsBeingRead()
{
    // The lock is already held after a throw during the second read; it is left held for the
    // caller's lock object to release.
    if (!lock_.owns_lock())
        lock_.lock();
    for (int row : rows_) {
        auto found = pager_.reading_.find({group_, row});
        if (found != pager_.reading_.end() && --found->second == 0)
            pager_.reading_.erase(found);
    }
    pager_.readsLanded_.notify_all();
}

void TemporaryPagingAndJobManager::awaitReaders(std::unique_lock<std::mutex>& lock, long long group,
                                                const std::vector<int>& rows)
{
    // A store waits for reads as well as for landing writes on its rows. The job lock is given up
    // meanwhile, so the place of a row is looked up afterwards.
    readsLanded_.wait(lock, [&] {
        return std::none_of(rows.begin(), rows.end(), [&](int row) {
            return reading_.contains({group, row}) || writing_.contains({group, row});
        });
    });
}

void TemporaryPagingAndJobManager::awaitWriters(std::unique_lock<std::mutex>& lock, long long group,
                                                const std::vector<int>& rows)
{
    // Reads may share a row, so a read waits for landing writes alone.
    readsLanded_.wait(lock, [&] {
        return std::none_of(rows.begin(), rows.end(), [&](int row) { return writing_.contains({group, row}); });
    });
}

// Waits for the job's write-behind with the job lock given up. The place is copied and the ticket
// taken out of the record first, so that no other call finishes it too; the entry in writing_ then
// holds back transfers on the row. A failure marks the tiles as lost and is thrown with the lock
// held again.
void TemporaryPagingAndJobManager::landWriteBehind(JobRecord& record, std::unique_lock<std::mutex>& lock)
{
    Buffer& spare = record.spare;
    if (!spare.ticket || spare.use != Use::kWriteBehind)
        return;
    FileIOTicket* ticket = spare.ticket;
    const long long group = spare.group;
    const int row = spare.row;
    const int column = spare.column;
    const int count = spare.count;
    spare.ticket = nullptr;
    spare.use = Use::kNone;
    --keptTickets_;
    ++writing_[{group, row}];
    lock.unlock();
    const bool done = finishTicket(runTime_, ticket);
    lock.lock();
    if (auto found = writing_.find({group, row}); found != writing_.end() && --found->second == 0)
        writing_.erase(found);
    // Woken threads cannot go on until this call lets the lock go, so they find the tiles already
    // marked if the write failed.
    readsLanded_.notify_all();
    if (!done) {
        markTiles(group, row, column, count, TileState::kLost);
        throwTransferFailure("Unable to write temporary file");
    }
}

void TemporaryPagingAndJobManager::storeBlock(const long long& group, const long long& block, unsigned char* data)
{
    std::unique_lock jobs(jobLock_);
    const GroupShape shape = shapeOf(group);
    const Run run = runsOf(shape, 1, &block).front();
    // The order counts: wait until the row is idle, find it room, which may throw with the tiles
    // as they were, then land kept transfers, so that an older write cannot overtake this one.
    awaitReaders(jobs, group, {run.row});
    findRoom(group, run.row);
    settleRow(group, run.row, true);
    const RowPlace place = placeOf(group, run.row);
    Batch batch(*this);
    batch.add(true, data, shape.bytesPerBlock, place.offset + static_cast<long long>(run.column) * shape.bytesPerBlock,
              place.file, 0);
    batch.finish();
    // The states are set before the throw, so that a later read of a lost tile throws instead of
    // giving broken bytes.
    markTiles(group, run.row, run.column, 1, batch.anyFailed() ? TileState::kLost : TileState::kStored);
    if (batch.anyFailed())
        throwTransferFailure("Unable to write temporary file");
}

void TemporaryPagingAndJobManager::storeBlocks(const long long& group, const long long* blocks, int count,
                                               unsigned char* data)
{
    if (count <= 0)
        return;
    std::unique_lock jobs(jobLock_);
    const GroupShape shape = shapeOf(group);
    const std::vector<Run> runs = runsOf(shape, count, blocks);
    std::vector<int> rows;
    rows.reserve(runs.size());
    for (const Run& run : runs)
        rows.push_back(run.row);
    JobRecord* record = runs.size() == 1 ? recordOfBuffer(data) : nullptr;
    if (record) {
        record->thread = std::this_thread::get_id();
        // The job's last write-behind lands without the job lock, so that other threads' calls go on meanwhile;
        // transfers on its row wait for it. Only this thread changes the job's buffers.
        landWriteBehind(*record, jobs);
        // A transfer still left in the spare buffer is a read-ahead; it ends here so that
        // writeBehind can use the buffer.
        finishSpare(*record, true);
    }
    awaitReaders(jobs, group, rows);
    // Room for every row first, so that a full swap leaves all tiles as they were.
    for (const Run& run : runs)
        findRoom(group, run.row);
    Batch batch(*this);
    // True for the runs that the batch writes, which are marked once it has finished; writeBehind
    // marks its own run.
    std::vector<bool> plain(runs.size(), true);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Run& run = runs[i];
        settleRow(group, run.row, true);
        if (record && writeBehind(*record, group, shape, run)) {
            plain[i] = false;
            continue;
        }
        const RowPlace place = placeOf(group, run.row);
        // The tag is the run's index, so a failure costs the tiles of that run and not those of
        // the others.
        batch.add(true, data + static_cast<std::size_t>(run.index) * static_cast<std::size_t>(shape.bytesPerBlock),
                  static_cast<long long>(run.count) * shape.bytesPerBlock,
                  place.offset + static_cast<long long>(run.column) * shape.bytesPerBlock, place.file,
                  static_cast<int>(i));
    }
    batch.finish();
    for (std::size_t i = 0; i < runs.size(); ++i)
        if (plain[i])
            markTiles(group, runs[i].row, runs[i].column, runs[i].count,
                      batch.failed(static_cast<int>(i)) ? TileState::kLost : TileState::kStored);
    if (batch.anyFailed())
        throwTransferFailure("Unable to write temporary file");
}

// ---- factories

JobManager* makeJobManager(RunTimeInterface* runTime)
{
    if (!runTime)
        return nullptr;
    return new (std::nothrow) TemporaryPagingAndJobManager(runTime);
}

JobManager* makeJobManager()
{
    OVINSession* session = OVINSession::Session();
    return session ? makeJobManager(session->runTime()) : nullptr;
}

// Does nothing, since the job manager and the paging system are one object, which
// destroyTemporaryFilePagingSystem deletes.
void destroyJobManager(JobManager*) {}

TemporaryFilePagingSystemInterface* makeTemporaryFilePagingSystem(JobManager* manager, const FileSpecifier& pageFile)
{
    auto* pager = dynamic_cast<TemporaryPagingAndJobManager*>(manager);
    if (!pager)
        return nullptr;
    // A first swap file that cannot be made does not stop the session: images that fit in memory need none, and
    // the first store that needs room says why there is none.
    int index = 0;
    // A size of 0 lets addVolume take its share of the free space; on failure it keeps the reason,
    // so the result can be ignored here.
    pager->addVolume(pageFile, 0, index);
    return pager;
}

void destroyTemporaryFilePagingSystem(TemporaryFilePagingSystemInterface* pager)
{
    delete pager;
}

TemporaryFilePagingSystemException::TemporaryFilePagingSystemException(const StringBuffer& message, ExceptionType type)
    : OVINException(message), type_(type)
{}

TemporaryFilePagingSystemException::TemporaryFilePagingSystemException(
    const TemporaryFilePagingSystemException& other) = default;

TemporaryFilePagingSystemException::~TemporaryFilePagingSystemException() = default;

TemporaryFilePagingSystemException::ExceptionType TemporaryFilePagingSystemException::getExceptionType() const
{
    return type_;
}

} // namespace Ovin
