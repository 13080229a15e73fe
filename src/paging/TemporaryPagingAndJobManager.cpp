#include "paging/TemporaryPagingAndJobManager.h"

#include "base/Rounding.h"
#include "base/ThreadLane.h"
#include "paging/ForwardedTransfers.h"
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

namespace {

constexpr std::size_t kBatchTickets = 100;
// Tickets that jobs keep between calls, so that a batch always finds tickets in the run time's pool, which holds
// 200: a batch that waited for a kept one would wait for ever, since only a later call gives it back.
constexpr int kKeptTickets = 64;
// One request of the run time moves at most this much; larger runs are split.
constexpr long long kLargestTransfer = 1LL << 30;

[[noreturn]] void throwTransferFailure(const char* text)
{
    throw new FileIOException(AsciiStringBuffer(text), FileIOException::kSwapTransfer);
}

[[noreturn]] void throwInvalid(const char* text)
{
    throw new TemporaryFilePagingSystemException(AsciiStringBuffer(text),
                                                 TemporaryFilePagingSystemException::kInvalidBlock);
}

/// Whether `row` lies beyond `lastRow` for a walk in `direction`.
bool passed(int row, int lastRow, int direction)
{
    return direction > 0 ? row > lastRow : row < lastRow;
}

long long divideUp(long long count, long long unit)
{
    return count / unit + (count % unit != 0);
}

/// The reduced grant for `freeTiles` free when `wanted` could not be had whole.
int reducedTiles(long long freeTiles, int wanted)
{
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

/// Waits for a ticket and gives it back; whether every byte was moved.
bool finishTicket(RunTimeInterface* runTime, FileIOTicket* ticket) noexcept
{
    bool done = ticket->error() == FileIOTicket::kNoError && ticket->redeem(-1);
    runTime->releaseIOTicket(ticket);
    return done;
}

} // namespace

/// The transfers of one call, waited for in batches; every ticket is finished and released, also on a throw.
class TemporaryPagingAndJobManager::Batch {
public:
    explicit Batch(TemporaryPagingAndJobManager& pager) : pager_(pager) {}
    ~Batch() { finish(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    /// Starts moving `bytes` between `data` and the file; `tag` names the transfer among the failures.
    void add(bool write, unsigned char* data, long long bytes, long long position, int file, int tag)
    {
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
    for (auto& record : jobs_)
        if (record)
            retire(*record);
    jobs_.clear();
    groups_.clear();
    volumes_.clear();
    heap_.reset();
}

// ---- groups and blocks

bool TemporaryPagingAndJobManager::isWriteable(const long long& group) const
{
    return group != -1;
}

long long TemporaryPagingAndJobManager::newGroup(int rows, int columns, int bytesPerBlock)
{
    if (rows <= 0 || columns <= 0 || bytesPerBlock <= 0)
        return -1;
    auto fresh = std::make_unique<Group>();
    fresh->rows = rows;
    fresh->columns = columns;
    fresh->bytesPerBlock = bytesPerBlock;
    fresh->rowTable.resize(static_cast<std::size_t>(rows));
    std::lock_guard guard(groupLock_);
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        if (groups_[i]->rows == -1) {
            groups_[i] = std::move(fresh);
            return static_cast<long long>(i);
        }
    }
    groups_.push_back(std::move(fresh));
    return static_cast<long long>(groups_.size() - 1);
}

long long TemporaryPagingAndJobManager::newBlock(const long long& group, int row, int column)
{
    std::lock_guard guard(groupLock_);
    if (group < 0 || static_cast<std::size_t>(group) >= groups_.size() || groups_[group]->rows == -1)
        throwInvalid("Invalid paging group");
    Group& entry = *groups_[group];
    if (row < 0 || row >= entry.rows || column < 0 || column >= entry.columns)
        throwInvalid("Invalid paging block");
    ++entry.rowTable[row].references;
    ++entry.liveBlocks;
    return blockId(row, column);
}

void TemporaryPagingAndJobManager::deleteBlock(const long long& group, const long long& block)
{
    std::unique_lock jobs(jobLock_);
    const int row = blockRow(block);
    // Whatever jobs still move on the row lands first: its section may be handed out again, or the block made anew.
    awaitReaders(jobs, group, {row});
    settleRow(group, row, true);
    unsigned key = StorageSystem::kNoKey;
    int volume = -1;
    {
        std::lock_guard guard(groupLock_);
        if (group < 0 || static_cast<std::size_t>(group) >= groups_.size())
            return;
        Group& entry = *groups_[group];
        const int column = blockColumn(block);
        if (entry.rows == -1 || entry.rowTable.empty() || row < 0 || row >= entry.rows || column < 0 ||
            column >= entry.columns)
            return;
        Row& record = entry.rowTable[row];
        if (record.references <= 0)
            return;
        --record.references;
        --entry.liveBlocks;
        if (record.references == 0 && record.hasSection) {
            key = record.sectionKey;
            volume = record.volume;
            record = Row{};
        } else if (record.hasSection) {
            // A block made later at this place starts out blank, not with these bytes.
            record.tiles[column] = TileState::kEmpty;
        }
        if (entry.liveBlocks == 0)
            *groups_[group] = Group{};
    }
    if (volume >= 0) {
        std::lock_guard guard(volumeLock_);
        volumes_[volume]->deallocate(key);
    }
}

TemporaryPagingAndJobManager::GroupShape TemporaryPagingAndJobManager::shapeOf(long long group) const
{
    std::lock_guard guard(groupLock_);
    if (group < 0 || static_cast<std::size_t>(group) >= groups_.size() || groups_[group]->rows == -1)
        throwInvalid("Invalid paging group");
    const Group& entry = *groups_[group];
    return {entry.rows, entry.columns, entry.bytesPerBlock};
}

std::vector<TemporaryPagingAndJobManager::Run> TemporaryPagingAndJobManager::runsOf(const GroupShape& shape, int count,
                                                                                    const long long* blocks) const
{
    std::vector<Run> runs;
    for (int i = 0; i < count; ++i) {
        const int row = blockRow(blocks[i]);
        const int column = blockColumn(blocks[i]);
        if (row < 0 || row >= shape.rows || column < 0 || column >= shape.columns)
            throwInvalid("Invalid paging block");
        if (!runs.empty() && runs.back().row == row && runs.back().column + runs.back().count == column)
            ++runs.back().count;
        else
            runs.push_back({i, row, column, 1});
    }
    return runs;
}

TemporaryPagingAndJobManager::RowPlace TemporaryPagingAndJobManager::placeOf(long long group, int row) const
{
    std::lock_guard guard(groupLock_);
    if (group < 0 || static_cast<std::size_t>(group) >= groups_.size())
        return {};
    const Group& entry = *groups_[group];
    if (row < 0 || row >= entry.rows || !entry.rowTable[row].hasSection)
        return {};
    const Row& record = entry.rowTable[row];
    std::lock_guard volumes(volumeLock_);
    const StorageSystem& volume = *volumes_[record.volume];
    return {true, volume.file(), record.volume, volume.sectionOffset(record.sectionKey)};
}

bool TemporaryPagingAndJobManager::rowHasSection(long long group, int row) const
{
    return placeOf(group, row).hasSection;
}

std::vector<TemporaryPagingAndJobManager::TileState> TemporaryPagingAndJobManager::statesOf(long long group, int row,
                                                                                            int column, int count) const
{
    std::vector<TileState> states(static_cast<std::size_t>(count), TileState::kEmpty);
    std::lock_guard guard(groupLock_);
    if (group < 0 || static_cast<std::size_t>(group) >= groups_.size())
        return states;
    const Group& entry = *groups_[group];
    if (row < 0 || row >= entry.rows || !entry.rowTable[row].hasSection)
        return states;
    const auto& tiles = entry.rowTable[row].tiles;
    std::copy_n(tiles.begin() + column, count, states.begin());
    return states;
}

void TemporaryPagingAndJobManager::markTiles(long long group, int row, int column, int count, TileState state)
{
    std::lock_guard guard(groupLock_);
    if (group < 0 || static_cast<std::size_t>(group) >= groups_.size())
        return;
    Group& entry = *groups_[group];
    if (row < 0 || row >= entry.rows || !entry.rowTable[row].hasSection || column < 0 || column + count > entry.columns)
        return;
    std::fill_n(entry.rowTable[row].tiles.begin() + column, count, state);
}

void TemporaryPagingAndJobManager::deliver(const std::vector<TileState>& states, int bytesPerBlock, unsigned char* data)
{
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (states[i] == TileState::kLost)
            throwTransferFailure("A tile in a temporary file was lost");
        if (states[i] == TileState::kEmpty)
            std::memset(data + i * static_cast<std::size_t>(bytesPerBlock), 0, static_cast<std::size_t>(bytesPerBlock));
    }
}

// ---- volumes

void TemporaryPagingAndJobManager::findRoom(long long group, int row)
{
    long long needed = 0;
    {
        std::lock_guard guard(groupLock_);
        const Group& entry = *groups_[group];
        if (entry.rowTable[row].hasSection)
            return;
        needed = static_cast<long long>(entry.columns) * entry.bytesPerBlock;
    }
    unsigned key = StorageSystem::kNoKey;
    int volume = -1;
    auto tryLocations = [&](int first) {
        std::lock_guard guard(volumeLock_);
        for (std::size_t i = static_cast<std::size_t>(first); i < locations_.size(); ++i)
            if (placeIn(locations_[i], needed, key, volume))
                return true;
        return false;
    };
    if (!tryLocations(0)) {
        bool found = false;
        if (provider_) {
            FileSpecifier file;
            long long bytes = 0;
            int index = 0;
            int failure = 0;
            if (provider_->requestVolume(static_cast<int>(std::min<long long>(needed, INT_MAX)), file, bytes) &&
                addVolume(file, bytes, index, failure)) {
                std::unique_lock guard(volumeLock_);
                const int location = locationOf_[static_cast<std::size_t>(index)];
                guard.unlock();
                found = tryLocations(location);
            }
        }
        if (!found)
            throwNoRoom();
    }
    std::lock_guard guard(groupLock_);
    Group& entry = *groups_[group];
    Row& record = entry.rowTable[row];
    record.firstBlock = static_cast<long long>(entry.columns) * row;
    record.blockCount = entry.columns;
    record.sectionKey = key;
    record.volume = volume;
    record.hasSection = true;
    record.tiles.assign(static_cast<std::size_t>(entry.columns), TileState::kEmpty);
}

bool TemporaryPagingAndJobManager::addVolume(const FileSpecifier& file, long long bytes, int& index)
{
    int failure = 0;
    return addVolume(file, bytes, index, failure);
}

bool TemporaryPagingAndJobManager::addVolume(const FileSpecifier& file, long long bytes, int& index, int& failure)
{
    if (bytes == 0) {
        const long long free = runTime_->maximumFileBytesOnVolume(&file.string());
        bytes = free - roundToEven<long long>(static_cast<double>(free) * 0.25);
    }
    auto volume = std::make_unique<StorageSystem>(runTime_, &file, bytes);
    std::lock_guard guard(volumeLock_);
    if (volume->state() != StorageSystem::State::kReady) {
        failure = volume->state() == StorageSystem::State::kNotCreated
                      ? TemporaryFilePagingSystemException::kFileNotCreated
                      : TemporaryFilePagingSystemException::kTooLittleSpace;
        if (unmade_.empty())
            unmade_ = volume->failure();
        return false;
    }
    index = static_cast<int>(volumes_.size());
    locations_.push_back({{index}, volume->size(), spread_ > 1 && namer_, file});
    locationOf_.push_back(static_cast<int>(locations_.size() - 1));
    volumes_.push_back(std::move(volume));
    return true;
}

void TemporaryPagingAndJobManager::spreadVolumes(SwapFileNamer namer, int files)
{
    std::lock_guard guard(volumeLock_);
    namer_ = std::move(namer);
    spread_ = std::max(files, 1);
    for (Location& location : locations_)
        location.mayGrow = spread_ > 1 && namer_;
}

bool TemporaryPagingAndJobManager::placeIn(Location& location, long long needed, unsigned& key, int& volume)
{
    // Threads keep to the file of their lane, so that two of them seldom write into one file at once.
    const unsigned lane = threadLane();
    long long reached = 0;
    for (int member : location.volumes)
        reached += volumes_[static_cast<std::size_t>(member)]->extent();
    const long long room = std::max(0LL, location.bytes - reached);
    const std::size_t own = lane % static_cast<unsigned>(spread_);
    while (location.volumes.size() <= own && location.mayGrow && room >= needed)
        location.mayGrow = growLocation(location, room);
    const std::size_t count = location.volumes.size();
    const std::size_t first = std::min(own, count - 1);
    for (std::size_t i = 0; i < count; ++i) {
        const int member = location.volumes[(first + i) % count];
        if (volumes_[static_cast<std::size_t>(member)]->allocate(needed, key, room)) {
            volume = member;
            return true;
        }
    }
    return false;
}

bool TemporaryPagingAndJobManager::growLocation(Location& location, long long bytes)
{
    FileSpecifier file;
    if (!namer_ || !namer_(location.file, file))
        return false;
    auto volume = std::make_unique<StorageSystem>(runTime_, &file, bytes);
    if (volume->state() != StorageSystem::State::kReady)
        return false;
    const int index = static_cast<int>(volumes_.size());
    volumes_.push_back(std::move(volume));
    locationOf_.push_back(locationOf_[static_cast<std::size_t>(location.volumes.front())]);
    location.volumes.push_back(index);
    return true;
}

void TemporaryPagingAndJobManager::throwNoRoom() const
{
    std::unique_lock guard(volumeLock_);
    // Without a single swap file, why the first could not be made says more than that there is no room.
    if (volumes_.empty() && !unmade_.empty()) {
        const std::string text = "Unable to create temporary file " + unmade_;
        guard.unlock();
        throw new TemporaryFilePagingSystemException(AsciiStringBuffer(text.c_str()),
                                                     TemporaryFilePagingSystemException::kFileNotCreated);
    }
    guard.unlock();
    throw new TemporaryFilePagingSystemException(AsciiStringBuffer("The temporary files are full"),
                                                 TemporaryFilePagingSystemException::kSwapFull);
}

bool TemporaryPagingAndJobManager::setVolumeLimit(int volume, long long bytes)
{
    std::lock_guard guard(volumeLock_);
    if (volume < 0 || volume >= static_cast<int>(volumes_.size()))
        return false;
    return volumes_[volume]->resetSize(bytes);
}

AddPagingVolumeInterface* TemporaryPagingAndJobManager::setAddPagingVolumeInterface(AddPagingVolumeInterface* provider)
{
    std::lock_guard guard(jobLock_);
    std::swap(provider, provider_);
    return provider;
}

int TemporaryPagingAndJobManager::volumeCount() const
{
    std::lock_guard guard(volumeLock_);
    return static_cast<int>(volumes_.size());
}

StorageSystem* TemporaryPagingAndJobManager::volume(int index) const
{
    std::lock_guard guard(volumeLock_);
    return index >= 0 && index < static_cast<int>(volumes_.size()) ? volumes_[index].get() : nullptr;
}

// ---- transfers

void TemporaryPagingAndJobManager::settleRow(long long group, int row, bool readAheads)
{
    for (auto& record : jobs_) {
        if (!record)
            continue;
        const Buffer& spare = record->spare;
        if (spare.ticket && spare.group == group && spare.row == row && (spare.use == Use::kWriteBehind || readAheads))
            finishSpare(*record, false);
    }
}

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
    if (place.hasSection)
        batch.add(false, data, static_cast<long long>(run.count) * bytesPerBlock,
                  place.offset + static_cast<long long>(run.column) * bytesPerBlock, place.file, 0);
}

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
    spare.volume = place.volume;
    return true;
}

bool TemporaryPagingAndJobManager::readAhead(JobRecord& record, long long group, const GroupShape& shape,
                                             const Run& run, unsigned char* data, Batch& batch,
                                             std::vector<std::pair<unsigned char*, Run>>& delivered)
{
    const int tileBytes = shape.bytesPerBlock;
    Buffer& spare = record.spare;
    if (!spare.memory) {
        if (record.lastRow != -1)
            return false;
        if (run.count != record.current.count || run.count < 2) {
            record.lastRow = -2;
            return false;
        }
        record.lastRow = run.row + (record.rows - 1) * record.direction;
        const int next = run.row + record.direction;
        if (passed(next, record.lastRow, record.direction) || next < 0 || next >= shape.rows ||
            !placeOf(group, next).hasSection || !allocateTiles(spare, record.wanted, tileBytes, true, false)) {
            record.lastRow = -2;
            return false;
        }
        readRun(group, tileBytes, run, data, batch);
        delivered.emplace_back(data, run);
        startReadAhead(record, group, next, run.column, run.count, tileBytes);
        return true;
    }
    if (record.lastRow < 0) {
        finishSpare(record, true);
        freeBuffer(spare);
        record.lastRow = -2;
        return false;
    }
    const long long grantBytes = static_cast<long long>(record.granted) * record.job->tileBytes();
    if (spare.use == Use::kReadAhead && spare.group == group && spare.row == run.row && spare.column == run.column &&
        spare.count == run.count && spare.volume == placeOf(group, run.row).volume) {
        // The read-ahead lands outside the job lock; one that failed is read again then.
        if (spare.bytes >= grantBytes) {
            FileIOTicket* ticket = spare.ticket;
            spare.ticket = nullptr;
            --keptTickets_;
            spare.use = Use::kNone;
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
                record.lastRow = -2;
            return true;
        }
    }
    finishSpare(record, true);
    freeBuffer(spare);
    const int probe = run.row + 2 + record.direction;
    record.lastRow = passed(probe, record.lastRow, record.direction) ? -2 : -1;
    return false;
}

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
    std::swap(record.current.memory, spare.memory);
    std::swap(record.current.bytes, spare.bytes);
    std::swap(record.current.heap, spare.heap);
    FileIOTicket* ticket =
        runTime_->writeFile(spare.memory, static_cast<unsigned>(bytes),
                            place.offset + static_cast<long long>(run.column) * shape.bytesPerBlock, place.file);
    if (!ticket || ticket->error() != FileIOTicket::kNoError) {
        if (ticket)
            finishTicket(runTime_, ticket);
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
    markTiles(group, run.row, run.column, run.count, TileState::kStored);
    ++writesBehind_;
    record.job->setMemory(record.current.count, record.current.memory);
    return true;
}

TemporaryPagingAndJobManager::JobRecord* TemporaryPagingAndJobManager::recordOfBuffer(const void* memory)
{
    // Another pager passing a job's buffer on is not the job: it goes on using the buffer it passed.
    if (ForwardedTransfers::active())
        return nullptr;
    for (auto& record : jobs_)
        if (record && record->state == 2 && record->current.memory && record->current.memory == memory)
            return record.get();
    return nullptr;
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
    JobRecord* record = runs.size() == 1 ? recordOfBuffer(data) : nullptr;
    if (record)
        record->thread = std::this_thread::get_id();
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
    std::vector<int> rows;
    rows.reserve(runs.size());
    for (const Run& run : runs)
        rows.push_back(run.row);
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
    for (const auto& [place, run] : delivered)
        deliver(statesOf(group, run.row, run.column, run.count), shape.bytesPerBlock, place);
}

TemporaryPagingAndJobManager::RowsBeingRead::RowsBeingRead(TemporaryPagingAndJobManager& pager,
                                                           std::unique_lock<std::mutex>& lock, long long group,
                                                           std::vector<int> rows)
    : pager_(pager), lock_(lock), group_(group), rows_(std::move(rows))
{
    for (int row : rows_)
        ++pager_.reading_[{group_, row}];
}

TemporaryPagingAndJobManager::RowsBeingRead::~RowsBeingRead()
{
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
    readsLanded_.wait(lock, [&] {
        return std::none_of(rows.begin(), rows.end(), [&](int row) { return reading_.contains({group, row}); });
    });
}

void TemporaryPagingAndJobManager::storeBlock(const long long& group, const long long& block, unsigned char* data)
{
    std::unique_lock jobs(jobLock_);
    const GroupShape shape = shapeOf(group);
    const Run run = runsOf(shape, 1, &block).front();
    awaitReaders(jobs, group, {run.row});
    findRoom(group, run.row);
    settleRow(group, run.row, true);
    const RowPlace place = placeOf(group, run.row);
    Batch batch(*this);
    batch.add(true, data, shape.bytesPerBlock, place.offset + static_cast<long long>(run.column) * shape.bytesPerBlock,
              place.file, 0);
    batch.finish();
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
    awaitReaders(jobs, group, rows);
    JobRecord* record = runs.size() == 1 ? recordOfBuffer(data) : nullptr;
    if (record) {
        record->thread = std::this_thread::get_id();
        finishSpare(*record, true);
    }
    // Room for every row first, so that a full swap leaves all tiles as they were.
    for (const Run& run : runs)
        findRoom(group, run.row);
    Batch batch(*this);
    std::vector<bool> plain(runs.size(), true);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Run& run = runs[i];
        settleRow(group, run.row, true);
        if (record && writeBehind(*record, group, shape, run)) {
            plain[i] = false;
            continue;
        }
        const RowPlace place = placeOf(group, run.row);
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

// ---- job memory

void TemporaryPagingAndJobManager::ensureHeap()
{
    if (!heap_) {
        heap_.reset(runTime_->createHeap(16, 0));
        if (!heap_)
            throw std::bad_alloc();
        heapPages_ = static_cast<int>(heap_->heapPages());
    }
}

void TemporaryPagingAndJobManager::setMemoryLimit(int kilobytes)
{
    std::shared_ptr<TileHeap> heap(runTime_->createHeap(16, static_cast<unsigned>(std::max(kilobytes, 0) / 16)));
    if (!heap)
        throw std::bad_alloc();
    std::lock_guard guard(jobLock_);
    // Blocks of the old heap keep it alive until they come back.
    heap_ = std::move(heap);
    heapPages_ = static_cast<int>(heap_->heapPages());
    signalRelease();
}

int TemporaryPagingAndJobManager::memoryLimit() const
{
    std::lock_guard guard(jobLock_);
    return heap_ ? static_cast<int>(static_cast<long long>(heapPages_) * static_cast<long long>(heap_->pageBytes()) /
                                    1024)
                 : 0;
}

bool TemporaryPagingAndJobManager::allocateTiles(Buffer& buffer, int tiles, int tileBytes, bool withinFree, bool force)
{
    ensureHeap();
    const long long bytes = static_cast<long long>(std::max(tiles, 1)) * std::max(tileBytes, 1);
    const long long pages = divideUp(bytes, static_cast<long long>(heap_->pageBytes()));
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

void TemporaryPagingAndJobManager::grant(JobRecord& record, Buffer&& buffer, int tiles)
{
    record.current.memory = buffer.memory;
    record.current.bytes = buffer.bytes;
    record.current.heap = std::move(buffer.heap);
    record.current.count = tiles;
    record.current.ticket = nullptr;
    record.granted = tiles;
    record.state = 2;
    record.job->setMemory(tiles, record.current.memory);
}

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
            finishSpare(record, true);
            freeBuffer(record.spare);
            continue;
        }
        // Waiting helps only when another thread will give a block back.
        if (!threadMayWait(record))
            throw std::bad_alloc();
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
    record->thread = std::this_thread::get_id();
    ensureHeap();
    if (record->state == 2 && record->current.memory) {
        const int tileBytes = std::max(job->tileBytes(), 1);
        const long long free = freeTiles(tileBytes);
        const int granted = record->granted;
        if (free <= 0 || granted >= record->wanted || free < granted) {
            record->current.heap->reallocate(record->current.memory);
            job->setMemory(granted, record->current.memory);
            return;
        }
        const int tiles = static_cast<int>(std::min<long long>(free + granted, record->wanted));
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
    job->jobDimensions(bands, tiles);
    record->rows = bands;
    record->wanted = tiles;
    record->lastRow = bands > 2 ? -1 : -2;
    record->direction = job->jobTileProgression() == 0 ? 1 : -1;
    record->job = job;
    record->thread = std::this_thread::get_id();
    std::lock_guard guard(jobLock_);
    if (recordOf(job))
        return;
    int id = -1;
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
    std::unique_ptr<JobRecord> owned = std::move(jobs_[id]);
    lastFreedJob_ = id;
    --registeredJobs_;
    retire(*owned);
    job->setJobId(-1);
    signalRelease();
}

void TemporaryPagingAndJobManager::retire(JobRecord& record) noexcept
{
    // A write-behind that fails now leaves its tiles marked lost; a later read of them throws.
    finishSpare(record, false);
    record.state = 0;
    freeBuffer(record.current);
    freeBuffer(record.spare);
}

void TemporaryPagingAndJobManager::signalRelease()
{
    ++releases_;
    released_.notify_all();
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

void destroyJobManager(JobManager*) {}

TemporaryFilePagingSystemInterface* makeTemporaryFilePagingSystem(JobManager* manager, const FileSpecifier& pageFile)
{
    auto* pager = dynamic_cast<TemporaryPagingAndJobManager*>(manager);
    if (!pager)
        return nullptr;
    // A first swap file that cannot be made does not stop the session: images that fit in memory need none, and
    // the first store that needs room says why there is none.
    int index = 0;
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
