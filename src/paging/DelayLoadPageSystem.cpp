#include "paging/DelayLoadPageSystem.h"

#include "base/Checked.h"
#include "codec/SideBySideRegions.h"
#include "paging/ForwardedTransfers.h"

#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/paging/TemporaryFilePagingSystemException.h>
#include <ovin/pixel/DataBuffer.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace Ovin {

namespace {

[[noreturn]] void throwInvalidBlock()
{
    throw new TemporaryFilePagingSystemException(AsciiStringBuffer("Invalid paging block"),
                                                 TemporaryFilePagingSystemException::kInvalidBlock);
}

} // namespace

/// One file-backed image: its file, its grid and, per tile, whether it is in use, whether it is being loaded and
/// whether the default pager holds its pixels. One mutex guards the flags. A frame whose regions read side by side
/// loads tiles outside it, each tile once: a thread that wants a tile being loaded waits for it, and others go on.
/// Any other frame serves one thread at a time, and loads under the mutex.
class DelayLoadPageGroup {
public:
    DelayLoadPageGroup(std::unique_ptr<PagedFile> file, PagingSystemInterface* defaultPager, int edge, int across,
                       int down, int bytesPerTileRow, bool keep)
        : file_(std::move(file)),
          frame_(file_->frame()),
          defaultPager_(defaultPager),
          defaultGroup_(defaultPager->invalidGroupId()),
          across_(across),
          down_(down),
          edge_(edge),
          bytesPerTileRow_(bytesPerTileRow),
          bytesPerTile_(static_cast<std::size_t>(edge) * bytesPerTileRow),
          blocks_(static_cast<std::size_t>(across) * static_cast<std::size_t>(down)),
          keep_(keep)
    {
        const auto* regions = dynamic_cast<const SideBySideRegions*>(frame_);
        sideBySide_ = regions && regions->readsRegionsSideBySide();
    }

    bool keep() const { return keep_; }
    long long defaultGroup()
    {
        std::lock_guard guard(lock_);
        return defaultGroup_;
    }
    bool anyInUse()
    {
        std::lock_guard guard(lock_);
        return inUse_ > 0;
    }

    long long newBlock(int row, int column)
    {
        std::lock_guard guard(lock_);
        if (row < 0 || row >= down_ || column < 0 || column >= across_)
            throwInvalidBlock();
        const long long index = static_cast<long long>(row) * across_ + column;
        Block& block = blocks_[static_cast<std::size_t>(index)];
        if (keep_ && !block.hasDefault) {
            // Made with the first block, so that it also goes with the last: a group that never had one would
            // stay in the default pager for ever.
            if (defaultPager_->isInvalidGroupId(defaultGroup_)) {
                defaultGroup_ = defaultPager_->newGroup(down_, across_, static_cast<int>(bytesPerTile_));
                if (defaultPager_->isInvalidGroupId(defaultGroup_))
                    throw new TemporaryFilePagingSystemException(AsciiStringBuffer("Invalid paging group"),
                                                                 TemporaryFilePagingSystemException::kInvalidBlock);
            }
            block.defaultBlock = defaultPager_->newBlock(defaultGroup_, row, column);
            block.hasDefault = true;
        }
        if (!block.inUse) {
            block.inUse = true;
            ++inUse_;
        }
        return index;
    }

    /// Whether this call took the group's last block in use.
    bool deleteBlock(long long index)
    {
        std::unique_lock guard(lock_);
        if (index < 0 || static_cast<std::size_t>(index) >= blocks_.size())
            return false;
        Block& block = blocks_[static_cast<std::size_t>(index)];
        untilLoaded(guard, block);
        // Every block made in the default pager goes back, stored or not, so that its group there can end.
        if (block.hasDefault)
            defaultPager_->deleteBlock(defaultGroup_, block.defaultBlock);
        const bool wasInUse = block.inUse;
        block = Block{};
        return wasInUse && --inUse_ == 0;
    }

    void readBlock(long long index, unsigned char* data) { readBlocks(1, &index, data); }

    /// Runs of tiles loaded before are read from the default pager outside the group's lock, so that threads
    /// reading one image's loaded tiles go side by side; a loaded tile stays where it is while its reader holds it.
    /// Runs of neighbouring tiles not yet loaded are loaded in one pass, outside the lock when the frame allows.
    void readBlocks(int count, const long long* ids, unsigned char* data)
    {
        ForwardedTransfers forwarded;
        std::vector<long long> defaults;
        for (int i = 0; i < count;) {
            std::unique_lock guard(lock_);
            const long long first = ids[i];
            Block& head = blockAt(first);
            untilLoaded(guard, head);
            int length = 1;
            defaults.assign(1, head.defaultBlock);
            if (head.loaded) {
                while (i + length < count && isLoaded(ids[i + length]))
                    defaults.push_back(blockAt(ids[i + length++]).defaultBlock);
                const long long defaultGroup = defaultGroup_;
                guard.unlock();
                defaultPager_->getBlocks(defaultGroup, length, defaults.data(), data);
            } else {
                while (i + length < count && isAbsent(ids[i + length]) &&
                       adjacent(ids[i + length - 1], ids[i + length]))
                    defaults.push_back(blockAt(ids[i + length++]).defaultBlock);
                loadRun(guard, ids + i, length, defaults, data);
            }
            data += static_cast<std::size_t>(length) * bytesPerTile_;
            i += length;
        }
    }

    void storeBlock(long long index, unsigned char* data)
    {
        std::unique_lock guard(lock_);
        ForwardedTransfers forwarded;
        Block& block = blockAt(index);
        untilLoaded(guard, block);
        if (!keep_)
            return;
        defaultPager_->storeBlock(defaultGroup_, block.defaultBlock, data);
        block.loaded = true;
    }

    void storeBlocks(const long long* ids, int count, unsigned char* data)
    {
        std::unique_lock guard(lock_);
        ForwardedTransfers forwarded;
        if (!keep_ || count <= 0)
            return;
        for (int i = 0; i < count; ++i)
            untilLoaded(guard, blockAt(ids[i]));
        std::vector<long long> defaults;
        defaults.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            defaults.push_back(blockAt(ids[i]).defaultBlock);
        defaultPager_->storeBlocks(defaultGroup_, defaults.data(), count, data);
        for (int i = 0; i < count; ++i)
            blockAt(ids[i]).loaded = true;
    }

    /// Whether this call took the group's last block in use.
    bool moveBlock(long long index, unsigned char* scratch, long long& defaultBlock)
    {
        std::unique_lock guard(lock_);
        ForwardedTransfers forwarded;
        Block& block = blockAt(index);
        untilLoaded(guard, block);
        defaultBlock = defaultPager_->invalidGroupId();
        if (!keep_)
            return false;
        if (!block.loaded)
            readLocked(block, index, scratch);
        defaultBlock = block.defaultBlock;
        const bool wasInUse = block.inUse;
        block = Block{}; // the default block is the caller's now
        return wasInUse && --inUse_ == 0;
    }

private:
    struct Block {
        long long defaultBlock = -1;
        bool hasDefault = false; ///< made in the default pager and not yet deleted or handed over
        bool inUse = false;
        bool loaded = false;  ///< the default pager holds its pixels
        bool loading = false; ///< a thread loads it outside the lock
    };

    /// Waits, with the lock held, while another thread loads the block.
    void untilLoaded(std::unique_lock<std::mutex>& guard, Block& block)
    {
        loadEnded_.wait(guard, [&block] { return !block.loading; });
    }
    bool isLoaded(long long index) { return blockAt(index).loaded && !blockAt(index).loading; }
    bool isAbsent(long long index) { return !blockAt(index).loaded && !blockAt(index).loading; }

    /// Loads a run of neighbouring tiles and keeps them in the default pager when the group keeps its tiles. The
    /// run is marked as being loaded while the lock is given up for the load, and stays unloaded if it fails.
    void loadRun(std::unique_lock<std::mutex>& guard, const long long* ids, int length,
                 const std::vector<long long>& defaults, unsigned char* data)
    {
        const int tileRow = static_cast<int>(ids[0] / across_);
        const int tileColumn = static_cast<int>(ids[0] % across_);
        if (!sideBySide_) {
            loadTiles(tileRow, tileColumn, length, data);
            storeLoaded(ids, length, defaults, data);
            return;
        }
        if (!keep_) {
            // Each reader loads its own copy of a tile that is not kept.
            guard.unlock();
            loadTiles(tileRow, tileColumn, length, data);
            return;
        }
        const long long defaultGroup = defaultGroup_;
        for (int k = 0; k < length; ++k)
            blockAt(ids[k]).loading = true;
        guard.unlock();
        try {
            loadTiles(tileRow, tileColumn, length, data);
            defaultPager_->storeBlocks(defaultGroup, defaults.data(), length, data);
        } catch (...) {
            guard.lock();
            endLoading(ids, length, false);
            throw;
        }
        guard.lock();
        endLoading(ids, length, true);
    }

    void storeLoaded(const long long* ids, int length, const std::vector<long long>& defaults, unsigned char* data)
    {
        if (!keep_)
            return;
        defaultPager_->storeBlocks(defaultGroup_, defaults.data(), length, data);
        for (int k = 0; k < length; ++k)
            blockAt(ids[k]).loaded = true;
    }

    void endLoading(const long long* ids, int length, bool loaded)
    {
        for (int k = 0; k < length; ++k) {
            Block& block = blockAt(ids[k]);
            block.loading = false;
            block.loaded = loaded;
        }
        loadEnded_.notify_all();
    }

    Block& blockAt(long long index)
    {
        if (index < 0 || static_cast<std::size_t>(index) >= blocks_.size())
            throwInvalidBlock();
        return blocks_[static_cast<std::size_t>(index)];
    }

    bool adjacent(long long a, long long b) const { return b == a + 1 && a / across_ == b / across_; }

    void readLocked(Block& block, long long index, unsigned char* data)
    {
        if (block.loaded) {
            defaultPager_->getBlock(defaultGroup_, block.defaultBlock, data);
            return;
        }
        loadTiles(static_cast<int>(index / across_), static_cast<int>(index % across_), 1, data);
        if (keep_) {
            defaultPager_->storeBlock(defaultGroup_, block.defaultBlock, data);
            block.loaded = true; // only once the default pager holds it
        }
    }

    /// Decodes `count` neighbouring tiles of one tile row in one pass; what lies outside the image is zero.
    void loadTiles(int tileRow, int tileColumn, int count, unsigned char* data)
    {
        std::unique_ptr<RowIteratorInterface> rows(frame_->getRowIterator());
        auto* region = dynamic_cast<SubRegionRowIteratorInterface*>(rows.get());
        if (!region)
            throw new TemporaryFilePagingSystemException(AsciiStringBuffer("The file cannot be read by regions"),
                                                         TemporaryFilePagingSystemException::kInvalidBlock);
        const int firstRow = tileRow * edge_;
        const int firstColumn = tileColumn * edge_;
        const int lastColumn = (tileColumn + count) * edge_ - 1;
        region->setStart(firstRow, firstColumn);
        region->setEnd(firstRow + edge_ - 1, lastColumn);
        int lastRow = 0;
        int lastColumnRead = 0;
        region->getEnd(lastRow, lastColumnRead);
        const bool cut = lastColumnRead != lastColumn;
        const std::size_t bandRow = static_cast<std::size_t>(count) * bytesPerTileRow_;

        region->beginReadingRows();
        DataBuffer row(static_cast<int>(bandRow));
        std::memset(row.dataPtr(), 0, bandRow);
        for (int y = firstRow; y <= lastRow; ++y) {
            if (cut)
                std::memset(row.dataPtr(), 0, bandRow);
            region->getRow(&row);
            const std::size_t inTile = static_cast<std::size_t>(y - firstRow) * bytesPerTileRow_;
            for (int k = 0; k < count; ++k)
                std::memcpy(data + k * bytesPerTile_ + inTile, row.dataPtr() + k * bytesPerTileRow_,
                            static_cast<std::size_t>(bytesPerTileRow_));
            if (y != lastRow)
                region->incrementRowPointer();
        }
        region->doneReadingRows();
        region->setRegionToExtents();
        rows.reset();

        const int rowsRead = lastRow >= firstRow ? lastRow - firstRow + 1 : 0;
        for (int k = 0; k < count; ++k)
            std::memset(data + k * bytesPerTile_ + static_cast<std::size_t>(rowsRead) * bytesPerTileRow_, 0,
                        static_cast<std::size_t>(edge_ - rowsRead) * bytesPerTileRow_);
    }

    std::unique_ptr<PagedFile> file_;
    ReadImageFileFrameInterface* frame_;
    PagingSystemInterface* defaultPager_;
    long long defaultGroup_;
    int across_;
    int down_;
    int edge_;
    int bytesPerTileRow_;
    std::size_t bytesPerTile_;
    std::mutex lock_;
    std::condition_variable loadEnded_;
    std::vector<Block> blocks_;
    long long inUse_ = 0;
    bool keep_;
    bool sideBySide_ = false;
};

DelayLoadPageSystem::DelayLoadPageSystem(PagingSystemInterface* defaultPager) : defaultPager_(defaultPager) {}

DelayLoadPageSystem::~DelayLoadPageSystem() = default;

long long DelayLoadPageSystem::getGroupId(std::unique_ptr<PagedFile> file, DataModel::TileSize tileSize,
                                          const Size& imageSize, DataModelAttributes::BitsPerPixel bitsPerPixel,
                                          bool keepInDefaultPager)
{
    if (tileSize < DataModel::kTile64 || tileSize > DataModel::kTile1024 || !file || !file->frame() ||
        imageSize.width <= 0 || imageSize.height <= 0)
        return invalidGroupId();
    int edge = 0;
    int unused = 0;
    DataModel::tileSize(tileSize, edge, unused);
    const int across = static_cast<int>(divideRoundingUp(imageSize.width, edge));
    const int down = static_cast<int>(divideRoundingUp(imageSize.height, edge));
    // Block ids count tiles in 64 bits, and a row of tiles is read as one band.
    const auto bandBytes = checkedProduct<int>(across, DataModel::bytesPerRow(edge, bitsPerPixel));
    if (!bandBytes)
        return invalidGroupId();
    auto group = std::make_unique<DelayLoadPageGroup>(std::move(file), defaultPager_, edge, across, down,
                                                      DataModel::bytesPerRow(edge, bitsPerPixel), keepInDefaultPager);
    return groups_.add(std::move(group));
}

DelayLoadPageGroup* DelayLoadPageSystem::groupOf(long long group) const
{
    DelayLoadPageGroup* found = groups_.with(group, [](DelayLoadPageGroup* g) { return g; });
    if (!found)
        throw new TemporaryFilePagingSystemException(AsciiStringBuffer("Invalid paging group"),
                                                     TemporaryFilePagingSystemException::kInvalidBlock);
    return found;
}

void DelayLoadPageSystem::releaseGroup(const long long& group)
{
    groups_.dropIdle(group);
}

int DelayLoadPageSystem::groupCount() const
{
    return groups_.count();
}

bool DelayLoadPageSystem::isWriteable(const long long& group) const
{
    return groups_.with(group, [](const DelayLoadPageGroup* g) { return g && g->keep(); });
}

long long DelayLoadPageSystem::invalidGroupId() const
{
    return defaultPager_->invalidGroupId();
}

bool DelayLoadPageSystem::isInvalidGroupId(const long long& group) const
{
    return defaultPager_->isInvalidGroupId(group);
}

long long DelayLoadPageSystem::newGroup(int, int, int)
{
    return invalidGroupId();
}

long long DelayLoadPageSystem::newBlock(const long long& group, int row, int column)
{
    return groupOf(group)->newBlock(row, column);
}

void DelayLoadPageSystem::deleteBlock(const long long& group, const long long& block)
{
    DelayLoadPageGroup* found = groupOf(group);
    if (found->deleteBlock(block))
        groups_.drop(found);
}

void DelayLoadPageSystem::getBlock(const long long& group, const long long& block, unsigned char* data)
{
    groupOf(group)->readBlock(block, data);
}

void DelayLoadPageSystem::getBlocks(const long long& group, int count, const long long* blocks, unsigned char* data)
{
    groupOf(group)->readBlocks(count, blocks, data);
}

void DelayLoadPageSystem::storeBlock(const long long& group, const long long& block, unsigned char* data)
{
    groupOf(group)->storeBlock(block, data);
}

void DelayLoadPageSystem::storeBlocks(const long long& group, const long long* blocks, int count, unsigned char* data)
{
    groupOf(group)->storeBlocks(blocks, count, data);
}

void DelayLoadPageSystem::moveBlockToDefaultPager(const long long& group, const long long& block,
                                                  unsigned char* scratch, long long& defaultBlock)
{
    DelayLoadPageGroup* found = groupOf(group);
    if (found->moveBlock(block, scratch, defaultBlock))
        groups_.drop(found);
}

void DelayLoadPageSystem::getDefaultPagerGroupId(const long long& group, long long& defaultGroup)
{
    defaultGroup = groupOf(group)->defaultGroup();
}

} // namespace Ovin
