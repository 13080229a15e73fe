// The page table: the groups of tiles that images keep in the swap files, their rows and what each tile holds.
#include "paging/TemporaryPagingAndJobManager.h"

#include "paging/PagerFailures.h"
#include "paging/StorageSystem.h"

#include <algorithm>
#include <cstring>

namespace Ovin {

using PagerFailures::throwInvalid;
using PagerFailures::throwTransferFailure;

// Tests only for the invalid id. Another id that names no group also gives true, and `newBlock`
// throws for it.
bool TemporaryPagingAndJobManager::isWriteable(const long long& group) const
{
    return group != -1;
}

long long TemporaryPagingAndJobManager::newGroup(int rows, int columns, int bytesPerBlock)
{
    if (rows <= 0 || columns <= 0 || bytesPerBlock <= 0)
        return -1;
    // Built before the lock is taken, so the row table is not allocated under it.
    auto fresh = std::make_unique<Group>();
    fresh->rows = rows;
    fresh->columns = columns;
    fresh->bytesPerBlock = bytesPerBlock;
    fresh->rowTable.resize(static_cast<std::size_t>(rows));
    std::lock_guard guard(groupLock_);
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        // A row count of -1 marks a free slot. The id is the slot's index, so the lowest free one
        // is handed out again first.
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
    // Only counts: no section is taken here, and a second block at the same place counts again.
    // Each call needs its own `deleteBlock`.
    ++entry.rowTable[row].references;
    ++entry.liveBlocks;
    return blockId(row, column);
}

void TemporaryPagingAndJobManager::deleteBlock(const long long& group, const long long& block)
{
    // `jobLock_` is held to the end, and `groupLock_` is taken inside it, so no job starts a new
    // transfer through this lock while the row is being taken apart.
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
        // Unlike `newBlock`, a bad id or place is ignored here, not thrown.
        if (entry.rows == -1 || entry.rowTable.empty() || row < 0 || row >= entry.rows || column < 0 ||
            column >= entry.columns)
            return;
        Row& record = entry.rowTable[row];
        if (record.references <= 0)
            return;
        --record.references;
        --entry.liveBlocks;
        // The key and volume are copied out before the row is reset, which would lose them. In a
        // row of three blocks, the first two deletions only blank their tiles and the third gives
        // the section back.
        if (record.references == 0 && record.hasSection) {
            key = record.sectionKey;
            volume = record.volume;
            record = Row{};
        } else if (record.hasSection) {
            // A block made later at this place starts out blank, not with these bytes.
            record.tiles[column] = TileState::kEmpty;
        }
        // The slot is reset in place and not erased, so the ids of other groups, being indexes, do
        // not shift.
        if (entry.liveBlocks == 0)
            *groups_[group] = Group{};
    }
    // `volume` is still -1 unless the row gave up its section. `groupLock_` has been released by
    // now.
    if (volume >= 0) {
        std::lock_guard guard(volumeLock_);
        volumes_[volume]->deallocate(key);
    }
}

// Returns a copy, so callers can use the shape without holding `groupLock_`.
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
    // Joins neighbours in the caller's order without sorting. Blocks at row 2, columns 3 and 4,
    // then row 3, column 0, give the runs {0, 2, 3, 2} and {2, 3, 0, 1}: first index, row, column,
    // count. A run never crosses a row, and one bad block throws for the whole list.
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
    // A freed slot has -1 rows, so this test turns it away before the row table is touched.
    if (row < 0 || row >= entry.rows || !entry.rowTable[row].hasSection)
        return {};
    const Row& record = entry.rowTable[row];
    // `volumeLock_` is taken inside `groupLock_`; code that needs both must keep this order or
    // risk a deadlock.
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
    // The result has `count` entries even when the group, row or section is absent, and those read
    // as empty. For a row with a section, `column` and `count` must already lie within it, as
    // those of `runsOf` do.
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
    // The range is marked whole or not at all: with 8 columns, column 6 and count 3 reach 9, so
    // nothing changes.
    if (row < 0 || row >= entry.rows || !entry.rowTable[row].hasSection || column < 0 || column + count > entry.columns)
        return;
    std::fill_n(entry.rowTable[row].tiles.begin() + column, count, state);
}

void TemporaryPagingAndJobManager::deliver(const std::vector<TileState>& states, int bytesPerBlock, unsigned char* data)
{
    // Tiles in other states keep the bytes that `data` already holds. An empty tile is zeroed:
    // with 100 bytes per block, the second one clears bytes 100 to 199. A lost tile throws, and
    // empty tiles before it have been cleared by then.
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (states[i] == TileState::kLost)
            throwTransferFailure("A tile in a temporary file was lost");
        if (states[i] == TileState::kEmpty)
            std::memset(data + i * static_cast<std::size_t>(bytesPerBlock), 0, static_cast<std::size_t>(bytesPerBlock));
    }
}

} // namespace Ovin
