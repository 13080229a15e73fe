// The job queue: the jobs registered with the pager, the tile memory each is granted from the heap, and the jobs
// that wait for memory to come back.
#include "paging/TemporaryPagingAndJobManager.h"

#include "paging/ForwardedTransfers.h"

#include <ovin/paging/Job.h>
#include <ovin/runtime/RunTimeInterface.h>
#include <ovin/runtime/TileHeap.h>

#include <algorithm>
#include <new>

namespace Ovin {

namespace {

// Adds the remainder's page after dividing, so a large `count` cannot overflow on the way: 33 by
// 16 gives 2 + 1 = 3, and 32 gives 2.
long long divideUp(long long count, long long unit)
{
    return count / unit + (count % unit != 0);
}

/// The reduced grant for `freeTiles` free when `wanted` could not be had whole.
int reducedTiles(long long freeTiles, int wanted)
{
    // For 20 tiles wanted the steps are 10, 7, 5 and 3. Each test is strict, so 10 free give 7,
    // and 3 free fall through to min(2, 3) = 2. With at least one tile free the result is never
    // more than what is free.
    const int half = static_cast<int>(divideUp(wanted, 2));
    const int third = wanted / 3 + 1;
    const int quarter = static_cast<int>(divideUp(wanted, 4));
    const int eighth = static_cast<int>(divideUp(wanted, 8));
    if (freeTiles > half)
        return half;
    if (freeTiles > third)
        return third;
    if (freeTiles > quarter)
        return quarter;
    if (freeTiles > eighth)
        return eighth;
    return static_cast<int>(std::min<long long>(divideUp(wanted, 10), freeTiles));
}

} // namespace

TemporaryPagingAndJobManager::JobRecord* TemporaryPagingAndJobManager::recordOfBuffer(const void* memory)
{
    // Another pager passing a job's buffer on is not the job: it goes on using the buffer it passed.
    if (ForwardedTransfers::active())
        return nullptr;
    // Takes no lock itself. Slots of unregistered jobs are null and skipped, and a null `memory`
    // matches no record.
    for (auto& record : jobs_)
        if (record && record->state == JobState::kGranted && record->current.memory && record->current.memory == memory)
            return record.get();
    return nullptr;
}

void TemporaryPagingAndJobManager::ensureHeap()
{
    // The heap is made on the first grant. If that fails, `heap_` stays null and the next call
    // tries again.
    if (!heap_) {
        heap_.reset(runTime_->createHeap(16, 0));
        if (!heap_)
            throw std::bad_alloc();
        heapPages_ = static_cast<int>(heap_->heapPages());
    }
}

void TemporaryPagingAndJobManager::setMemoryLimit(int kilobytes)
{
    // Made before the lock is taken, so a failure leaves the old heap in use. A limit under 16 or
    // below zero passes 0, as `ensureHeap` does.
    std::shared_ptr<TileHeap> heap(runTime_->createHeap(16, static_cast<unsigned>(std::max(kilobytes, 0) / 16)));
    if (!heap)
        throw std::bad_alloc();
    std::lock_guard guard(jobLock_);
    // Blocks of the old heap keep it alive until they come back.
    heap_ = std::move(heap);
    heapPages_ = static_cast<int>(heap_->heapPages());
    // Jobs waiting in `firstGrant` look at `heap_` afresh on each pass, so waking them lets them
    // try the new heap.
    signalRelease();
}

int TemporaryPagingAndJobManager::memoryLimit() const
{
    std::lock_guard guard(jobLock_);
    return heap_ ? static_cast<int>(static_cast<long long>(heapPages_) * static_cast<long long>(heap_->pageBytes()) /
                                    1024)
                 : 0;
}

// Gets whole pages for `tiles` tiles and leaves `buffer` untouched on failure. With pages of 16384
// bytes, 3 tiles of 12288 need 36864 bytes, so 3 pages, and `bytes` becomes 49152.
bool TemporaryPagingAndJobManager::allocateTiles(Buffer& buffer, int tiles, int tileBytes, bool withinFree, bool force)
{
    ensureHeap();
    const long long bytes = static_cast<long long>(std::max(tiles, 1)) * std::max(tileBytes, 1);
    const long long pages = divideUp(bytes, static_cast<long long>(heap_->pageBytes()));
    // The first test keeps the casts to `int` below from cutting the page count short.
    if (pages > INT_MAX || (withinFree && pages > static_cast<long long>(heap_->pagesFree())))
        return false;
    void* memory = force ? heap_->force_allocate(static_cast<int>(pages)) : heap_->allocate(static_cast<int>(pages));
    if (!memory)
        return false;
    buffer.memory = memory;
    buffer.bytes = pages * static_cast<long long>(heap_->pageBytes());
    buffer.heap = heap_;
    return true;
}

void TemporaryPagingAndJobManager::freeBuffer(Buffer& buffer)
{
    // The block goes back to the heap it came from, which may no longer be `heap_`. The heap
    // reference is dropped last, since it may be what keeps that heap alive. A second call does
    // nothing.
    if (buffer.memory)
        buffer.heap->deallocate(buffer.memory);
    buffer.memory = nullptr;
    buffer.bytes = 0;
    buffer.heap.reset();
}

long long TemporaryPagingAndJobManager::freeTiles(int tileBytes) const
{
    if (!heap_)
        return 0;
    return static_cast<long long>(heap_->pagesFree()) * static_cast<long long>(heap_->pageBytes()) /
           std::max(tileBytes, 1);
}

// Overwrites the memory in `current`, so an earlier block must have been freed before. The job is
// told last, when the record is complete, and with `jobLock_` held: `setMemory` must not call back
// into a method that takes it.
void TemporaryPagingAndJobManager::grant(JobRecord& record, Buffer&& buffer, int tiles)
{
    record.current.memory = buffer.memory;
    record.current.bytes = buffer.bytes;
    record.current.heap = std::move(buffer.heap);
    record.current.count = tiles;
    record.current.ticket = nullptr;
    record.granted = tiles;
    record.state = JobState::kGranted;
    record.job->setMemory(tiles, record.current.memory);
}

// A thread that holds a block through any job, this one included, would sleep on memory that only
// it can give back. With no block held at all, no release would come to wake it.
bool TemporaryPagingAndJobManager::threadMayWait(const JobRecord& record) const
{
    bool others = false;
    for (const auto& other : jobs_) {
        if (!other || (!other->current.memory && !other->spare.memory))
            continue;
        if (other->thread == record.thread)
            return false;
        others = true;
    }
    return others;
}

// Each pass tries the full wish, then a reduced grant or, with nothing free, two forced tiles. The
// record lives behind a pointer, so the reference stays good if `jobs_` grows during a wait.
void TemporaryPagingAndJobManager::firstGrant(JobRecord& record, std::unique_lock<std::mutex>& lock)
{
    for (;;) {
        const int wanted = std::max(record.wanted, 1);
        const int tileBytes = std::max(record.job->tileBytes(), 1);
        Buffer block;
        if (allocateTiles(block, wanted, tileBytes, true, false))
            return grant(record, std::move(block), wanted);
        const long long free = freeTiles(tileBytes);
        int tiles = 2;
        bool got = false;
        if (free <= 0) {
            got = allocateTiles(block, tiles, tileBytes, false, true);
        } else {
            tiles = reducedTiles(free, wanted);
            got = allocateTiles(block, tiles, tileBytes, true, false);
        }
        if (got)
            return grant(record, std::move(block), tiles);
        // The heap has no block left to give. The job's own spare goes first.
        if (record.spare.memory) {
            // A transfer may still be using the spare's memory, so it is finished before the block
            // is freed. The spare is then null, so this branch cannot repeat within the loop.
            finishSpare(record, true);
            freeBuffer(record.spare);
            continue;
        }
        // Waiting helps only when another thread will give a block back.
        if (!threadMayWait(record))
            throw std::bad_alloc();
        // `releases_` changes under the same lock, so no release is missed between this read and
        // the wait, and a spurious wake-up goes back to sleep.
        const std::uint64_t seen = releases_;
        released_.wait(lock, [&] { return releases_ != seen; });
    }
}

void TemporaryPagingAndJobManager::getMemory(Job* job)
{
    std::unique_lock lock(jobLock_);
    JobRecord* record = recordOf(job);
    if (!record)
        return;
    // Refreshed on each call, because `threadMayWait` judges by the thread that last asked for
    // memory.
    record->thread = std::this_thread::get_id();
    ensureHeap();
    if (record->state == JobState::kGranted && record->current.memory) {
        const int tileBytes = std::max(job->tileBytes(), 1);
        const long long free = freeTiles(tileBytes);
        const int granted = record->granted;
        // A grant grows only if at least as much again is free. With 5 granted and 20 wanted, 4
        // free keep the same block, while 8 free lead to min(8 + 5, 20) = 13.
        if (free <= 0 || granted >= record->wanted || free < granted) {
            record->current.heap->reallocate(record->current.memory);
            job->setMemory(granted, record->current.memory);
            return;
        }
        const int tiles = static_cast<int>(std::min<long long>(free + granted, record->wanted));
        // Freed first so that its pages count towards the larger block; its contents are not
        // carried over. If the larger size fails, the old size is tried, then one forced tile,
        // then `firstGrant`.
        freeBuffer(record->current);
        Buffer block;
        if (allocateTiles(block, tiles, tileBytes, true, false))
            return grant(*record, std::move(block), tiles);
        if (allocateTiles(block, granted, tileBytes, true, false))
            return grant(*record, std::move(block), granted);
        if (allocateTiles(block, 1, tileBytes, false, true))
            return grant(*record, std::move(block), 1);
    }
    firstGrant(*record, lock);
}

void TemporaryPagingAndJobManager::releaseMemory(Job* job)
{
    std::lock_guard guard(jobLock_);
    JobRecord* record = recordOf(job);
    if (!record)
        return;
    if (record->current.memory) {
        // Only when tiles are short and more than two jobs are registered does the block really go
        // back. Otherwise it stays with the job, marked inactive, and `getMemory` can hand out the
        // same address again.
        if (freeTiles(job->tileBytes()) < 5 && registeredJobs_ > 2) {
            freeBuffer(record->current);
            record->granted = 0;
            record->current.count = 0;
            job->setMemory(0, nullptr);
        } else {
            record->current.heap->setInactive(record->current.memory);
        }
    }
    signalRelease();
}

TemporaryPagingAndJobManager::JobRecord* TemporaryPagingAndJobManager::recordOf(const Job* job)
{
    // The id is just an index, and slots are reused, so the stored pointer must match too. This
    // rejects a job whose old id now belongs to another.
    const int id = job->jobId();
    if (id < 0 || id >= static_cast<int>(jobs_.size()) || !jobs_[id] || jobs_[id]->job != job)
        return nullptr;
    return jobs_[id].get();
}

void TemporaryPagingAndJobManager::registerJob(Job* job)
{
    auto record = std::make_unique<JobRecord>();
    int bands = 0;
    int tiles = 0;
    // The job is questioned before `jobLock_` is taken, so its own code does not run under the
    // lock here.
    job->jobDimensions(bands, tiles);
    record->rows = bands;
    record->wanted = tiles;
    record->lastRow = bands > 2 ? JobQueue::kReadAheadUndecided : JobQueue::kReadAheadOff;
    record->direction = job->jobTileProgression() == 0 ? 1 : -1;
    record->job = job;
    record->thread = std::this_thread::get_id();
    std::lock_guard guard(jobLock_);
    // A job registered already keeps its record and grant; the new record is dropped.
    if (recordOf(job))
        return;
    int id = -1;
    // The slot freed last may have been filled since, so it is checked. Otherwise the first empty
    // slot serves; with none, `find` yields the size of the table, which then grows by one.
    if (lastFreedJob_ >= 0 && lastFreedJob_ < static_cast<int>(jobs_.size()) && !jobs_[lastFreedJob_])
        id = lastFreedJob_;
    else
        id = static_cast<int>(std::find(jobs_.begin(), jobs_.end(), nullptr) - jobs_.begin());
    if (id == static_cast<int>(jobs_.size()))
        jobs_.push_back(nullptr);
    jobs_[id] = std::move(record);
    job->setJobId(id);
    ++registeredJobs_;
}

void TemporaryPagingAndJobManager::unregisterJob(Job* job)
{
    std::lock_guard guard(jobLock_);
    JobRecord* record = recordOf(job);
    if (!record)
        return;
    const int id = job->jobId();
    // Empties the slot but keeps the record alive for `retire`, which still needs its buffers.
    std::unique_ptr<JobRecord> owned = std::move(jobs_[id]);
    lastFreedJob_ = id;
    --registeredJobs_;
    retire(*owned);
    job->setJobId(-1);
    signalRelease();
}

// The spare's transfer ends before either buffer is freed, since it works on that memory.
void TemporaryPagingAndJobManager::retire(JobRecord& record) noexcept
{
    // A write-behind that fails now leaves its tiles marked lost; a later read of them throws.
    finishSpare(record, false);
    record.state = JobState::kRetired;
    freeBuffer(record.current);
    freeBuffer(record.spare);
}

// Call with `jobLock_` held. All waiters wake, as each may need a different amount and must try
// for itself.
void TemporaryPagingAndJobManager::signalRelease()
{
    ++releases_;
    released_.notify_all();
}

} // namespace Ovin
