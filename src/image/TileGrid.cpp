/*
 * Keeps the tiles of one image as a row-major table of records, each naming the pager block that
 * holds the pixels. The construct methods fill the table with new blocks or with records shared
 * from another grid. A write goes in place when the tile is unshared and its pager takes writes;
 * otherwise makeOwn first swaps in a record from the grid's own group, so sharing works as copy on
 * write. Position locks are made on demand and must be held around tile access. The last grid to
 * let go of a record deletes its block.
 */
#include "image/TileGrid.h"

#include "base/Cause.h"
#include "paging/DelayLoadPageSystem.h"

#include <ovin/base/OVINException.h>
#include <ovin/image/ImageExceptions.h>
#include <ovin/paging/PagingSystemInterface.h>
#include <ovin/session/OVINSession.h>

#include <climits>
#include <string>

namespace Ovin {

namespace {

/// The most tiles one grid holds: 8,388,608, which at 256 pixels a side cover 550 billion pixels.
constexpr long long kMostTiles = 1LL << 23;

[[noreturn]] void constructionFailure(ImageConstructionException::ExceptionType type, const std::string& cause = {})
{
    throw withCause(new ImageConstructionException(AsciiStringBuffer("TiledImage::construct"), type), cause);
}

PagingSystemInterface* sessionPager()
{
    OVINSession* session = OVINSession::Session();
    if (!session)
        throw new SystemException(AsciiStringBuffer("Invalid Page Volume"), SystemException::kInvalidPageVolume);
    return session->defaultPagingSystem();
}

/// Holds write locks on a run of positions and gives them back, also on a throw.
class WriteLocks {
public:
    explicit WriteLocks(TileGrid& grid) : grid_(grid) {}
    ~WriteLocks()
    {
        for (RowColumn at : held_)
            grid_.releaseWriteLock(at);
    }
    void take(RowColumn at)
    {
        grid_.getWriteLock(at);
        // Recorded after the lock is held, so the destructor does not unlock a position whose
        // getWriteLock threw.
        held_.push_back(at);
    }

private:
    TileGrid& grid_;
    std::vector<RowColumn> held_;
};

} // namespace

// A construct that threw half way leaves null entries, which letGo skips. A relaxed load is enough
// because no other thread may still use the grid.
TileGrid::~TileGrid()
{
    for (Tile* tile : tiles_)
        letGo(tile);
    if (locks_)
        for (int i = 0; i < count_; ++i)
            delete locks_[i].load(std::memory_order_relaxed);
}

// The block is looked up through the record at the moment the count reaches 0, so a tile that
// moveToDefaultPager has moved is deleted where it lives now.
void TileGrid::letGo(Tile* tile) noexcept
{
    if (!tile || tile->decrementReference() > 0)
        return;
    try {
        tile->pager()->deleteBlock(tile->group(), tile->block());
    } catch (OVINException* failure) {
        delete failure; // the block is lost either way; a destructor must not throw
    }
    delete tile;
}

// Computes in long long and sets no member until the size checks have passed, so a refused size
// leaves the grid as it was.
void TileGrid::shape(Size size, DataModel::TileSize tileSize, DataModelAttributes::BitsPerPixel bpp)
{
    int width = 0, height = 0;
    DataModel::tileSize(tileSize, width, height);
    const std::string image =
        "the image of " + std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels";
    if (width <= 0 || size.width <= 0 || size.height <= 0)
        constructionFailure(ImageConstructionException::kBadSize, width <= 0 ? "" : image + " holds no pixel");
    // Rounds up, so a partly filled last column gets a tile: 1000 pixels at 256 a side give (1000
    // + 255) / 256 = 4 columns. Rows use the same width because tiles are square.
    const long long columns = (static_cast<long long>(size.width) + width - 1) / width;
    const long long rows = (static_cast<long long>(size.height) + width - 1) / width;
    const long long count = rows * columns;
    const long long rowBytes = DataModel::bytesPerRowLong(width, bpp);
    // A row of tiles is stored as one section, whose size the pager counts in an int. Every tile is tracked from
    // the start, whether or not it is ever loaded, so a size that a few damaged bytes of a file may claim is held
    // to a count of tiles whose records take a few hundred megabytes at most.
    const std::string tiles = " tiles of " + std::to_string(width) + " pixels a side";
    if (count > kMostTiles)
        constructionFailure(ImageConstructionException::kBadSize, image + " takes " + std::to_string(count) + tiles +
                                                                      ", more than the " + std::to_string(kMostTiles) +
                                                                      " that an image holds");
    // The shorter product is tested first, which keeps the longer one below 2^54. With rows of
    // 1024 bytes and an edge of 256 a tile takes 262,144 bytes, so 8191 columns pass and 8192 do
    // not.
    if (rowBytes <= 0 || rowBytes * width > INT_MAX || rowBytes * width * columns > INT_MAX)
        constructionFailure(ImageConstructionException::kBadSize,
                            image + " takes rows of " + std::to_string(columns) + tiles + ", whose " +
                                std::to_string(rowBytes * width * columns) + " bytes pass the " +
                                std::to_string(INT_MAX) + " that a row of tiles holds");
    tileSize_ = tileSize;
    edge_ = width;
    bytesPerTileRow_ = static_cast<int>(rowBytes);
    bytesPerTile_ = static_cast<int>(rowBytes * width);
    rows_ = static_cast<int>(rows);
    columns_ = static_cast<int>(columns);
    count_ = static_cast<int>(count);
    tiles_.assign(static_cast<std::size_t>(count), nullptr);
    // The slots start as null pointers, which lockOf takes to mean that no lock has been made yet.
    locks_ = std::make_unique<std::atomic<std::shared_mutex*>[]>(static_cast<std::size_t>(count));
}

// The tiles start with the blank flag set and no pixels stored. The group is not recorded as the
// grid's own, so a later makeOwn opens another one and cannot collide with the blocks made here.
void TileGrid::construct(Size size, DataModel::TileSize tileSize, DataModelAttributes::BitsPerPixel bpp)
{
    shape(size, tileSize, bpp);
    defaultPager_ = sessionPager();
    sourceGroup_ = defaultPager_->newGroup(rows_, columns_, bytesPerTile_);
    if (defaultPager_->isInvalidGroupId(sourceGroup_))
        constructionFailure(ImageConstructionException::kNoPagingGroup);
    sourcePager_ = defaultPager_;
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c) {
            const long long block = defaultPager_->newBlock(sourceGroup_, r, c);
            tiles_[index({r, c})] = new Tile({r, c}, defaultPager_, sourceGroup_, block, true);
        }
}

void TileGrid::constructNoLocks(Size size, DataModel::TileSize tileSize, DataModelAttributes::BitsPerPixel bpp)
{
    construct(size, tileSize, bpp);
    // Tiles this grid writes stay in its first group: nothing shares them.
    ownGroup_ = sourceGroup_;
    ownGroupValid_ = true;
    locking_ = false;
}

// The given pager serves reads, while the session's default pager is kept for tiles that this grid
// later has to own.
void TileGrid::construct(Size size, DataModel::TileSize tileSize, DataModelAttributes::BitsPerPixel bpp,
                         PagingSystemInterface* pager, long long group)
{
    shape(size, tileSize, bpp);
    sourcePager_ = pager;
    sourceGroup_ = group;
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c) {
            const long long block = pager->newBlock(group, r, c);
            tiles_[index({r, c})] = new Tile({r, c}, pager, group, block, false);
        }
    defaultPager_ = sessionPager();
}

// The own group is not taken over from the source, so the first write to a shared tile opens a
// group for this grid alone.
void TileGrid::construct(TileGrid& source)
{
    tileSize_ = source.tileSize_;
    edge_ = source.edge_;
    bytesPerTile_ = source.bytesPerTile_;
    bytesPerTileRow_ = source.bytesPerTileRow_;
    count_ = source.count_;
    rows_ = source.rows_;
    columns_ = source.columns_;
    tiles_.assign(source.tiles_.size(), nullptr);
    locks_ = std::make_unique<std::atomic<std::shared_mutex*>[]>(static_cast<std::size_t>(count_));
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c) {
            // Without this lock a writer could replace the tile and drop its last reference
            // between tileAt and addReference.
            source.getReadLock({r, c});
            Tile* tile = source.tileAt({r, c});
            tile->addReference();
            tiles_[index({r, c})] = tile;
            source.releaseReadLock({r, c});
        }
    defaultPager_ = sessionPager();
    sourcePager_ = source.sourcePager_;
    sourceGroup_ = source.sourceGroup_;
}

// Makes the lock on first use without a table-wide mutex. Threads that arrive together each make
// one, and the exchange lets a single one into the slot.
std::shared_mutex& TileGrid::lockOf(RowColumn at)
{
    std::atomic<std::shared_mutex*>& slot = locks_[index(at)];
    std::shared_mutex* lock = slot.load(std::memory_order_acquire);
    if (lock)
        return *lock;
    auto made = std::make_unique<std::shared_mutex>();
    if (slot.compare_exchange_strong(lock, made.get(), std::memory_order_acq_rel))
        return *made.release();
    // A failed exchange has loaded the winner's pointer into lock; the mutex made here is deleted
    // with its unique_ptr.
    return *lock;
}

// The locking switch is read again on release, so it must not change while a position is locked,
// or taking and giving back no longer match.
void TileGrid::getReadLock(RowColumn at)
{
    if (locking_)
        lockOf(at).lock_shared();
}

void TileGrid::getWriteLock(RowColumn at)
{
    if (locking_)
        lockOf(at).lock();
}

void TileGrid::releaseReadLock(RowColumn at)
{
    if (locking_)
        lockOf(at).unlock_shared();
}

void TileGrid::releaseWriteLock(RowColumn at)
{
    if (locking_)
        lockOf(at).unlock();
}

// Opens the group when first needed. The mutex is required because writers of different positions
// hold different locks. After a failure the flag stays false, so the next call tries again.
long long TileGrid::ownGroup()
{
    std::lock_guard guard(mutex_);
    if (!ownGroupValid_) {
        const long long group = defaultPager_->newGroup(rows_, columns_, bytesPerTile_);
        if (defaultPager_->isInvalidGroupId(group))
            constructionFailure(ImageConstructionException::kNoPagingGroup);
        ownGroup_ = group;
        ownGroupValid_ = true;
    }
    return ownGroup_;
}

// Does not copy the old pixels, because its callers replace the whole tile or blank it. The caller
// holds the position's write lock.
Tile* TileGrid::makeOwn(RowColumn at)
{
    Tile* old = tileAt(at);
    long long group = ownGroup();
    if (old->pager() == defaultPager_ && old->group() == group) {
        // The block of this position in the own group is the shared tile's: start another own group.
        std::lock_guard guard(mutex_);
        // Another thread may have opened a newer group since the call above; that one is left in
        // use.
        if (ownGroup_ == group)
            ownGroupValid_ = false;
    }
    group = ownGroup();
    const long long block = defaultPager_->newBlock(group, at.row, at.column);
    Tile* own = nullptr;
    try {
        own = new Tile(at, defaultPager_, group, block, true);
    } catch (...) {
        // No record names this block yet, so nothing else would delete it.
        defaultPager_->deleteBlock(group, block);
        throw;
    }
    // The table gets the new record before the old one is let go, so it does not point at a
    // deleted record.
    tiles_[index(at)] = own;
    letGo(old);
    return own;
}

static bool needsOwn(const Tile* tile)
{
    return tile->numReferences() > 1 || !tile->pager()->isWriteable(tile->group());
}

// Null data stores nothing: the blank flag alone tells readers to ignore what the block holds. The
// flag changes after the store, so a store that throws leaves it as it was.
void TileGrid::writeTile(RowColumn at, const unsigned char* data)
{
    Tile* tile = tileAt(at);
    if (needsOwn(tile))
        tile = makeOwn(at);
    if (data)
        tile->pager()->storeBlock(tile->group(), tile->block(), const_cast<unsigned char*>(data));
    tile->setBlank(data == nullptr);
}

void TileGrid::writeTiles(RowColumn first, int count, const unsigned char* data)
{
    store(first, count, false, data);
}

void TileGrid::writeColumnTiles(RowColumn first, int count, const unsigned char* data)
{
    store(first, count, true, data);
}

// Takes the locks in ascending row-major order in both directions and holds them to the end, so
// two overlapping runs on one grid cannot wait for each other in a circle.
void TileGrid::store(RowColumn first, int count, bool down, const unsigned char* data)
{
    if (count <= 0 || !data)
        return;
    WriteLocks locks(*this);
    std::vector<Tile*> run(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        const RowColumn at = down ? RowColumn(first.row + k, first.column) : RowColumn(first.row, first.column + k);
        locks.take(at);
        Tile* tile = tileAt(at);
        run[k] = needsOwn(tile) ? makeOwn(at) : tile;
    }
    std::vector<long long> blocks(static_cast<std::size_t>(count));
    // Neighbours in the same pager and group go out in one call. Groups A, A, B, A make three
    // calls, with the data starting at tiles 0, 2 and 3.
    for (int k = 0; k < count;) {
        int end = k + 1;
        while (end < count && run[end]->pager() == run[k]->pager() && run[end]->group() == run[k]->group())
            ++end;
        for (int i = k; i < end; ++i)
            blocks[i - k] = run[i]->block();
        run[k]->pager()->storeBlocks(run[k]->group(), blocks.data(), end - k,
                                     const_cast<unsigned char*>(data) + static_cast<std::size_t>(k) * bytesPerTile_);
        for (int i = k; i < end; ++i)
            run[i]->setBlank(false);
        k = end;
    }
}

// Changes the shared record itself, which is why one call serves every grid that shares it; the
// others then find the default pager and return.
void TileGrid::moveToDefaultPager(RowColumn at, unsigned char* scratch)
{
    Tile* tile = tileAt(at);
    PagingSystemInterface* pager = tile->pager();
    if (pager == defaultPager_)
        return;
    const long long group = tile->group();
    const long long block = tile->block();
    // A loader that keeps its tiles in the default pager already has a block there for this one.
    auto* loader = dynamic_cast<DelayLoadPageSystem*>(pager);
    if (loader && loader->isWriteable(group)) {
        long long keptGroup = -1;
        loader->getDefaultPagerGroupId(group, keptGroup);
        long long kept = -1;
        loader->moveBlockToDefaultPager(group, block, scratch, kept);
        tile->setPageInfo(defaultPager_, keptGroup, kept);
        return;
    }
    pager->getBlock(group, block, scratch);
    // This grid's own group has no other block at this position: the grid's tile here was never its own.
    const long long own = ownGroup();
    const long long fresh = defaultPager_->newBlock(own, at.row, at.column);
    try {
        defaultPager_->storeBlock(own, fresh, scratch);
    } catch (...) {
        defaultPager_->deleteBlock(own, fresh);
        throw;
    }
    // The record is switched after the pixels are stored and before the old block goes, so a throw
    // from getBlock or storeBlock leaves the tile readable where it was.
    tile->setPageInfo(defaultPager_, own, fresh);
    pager->deleteBlock(group, block);
}

// Looks at one position at a time, so the answer can be out of date by the time it is returned.
bool TileGrid::hasSharedTile()
{
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c) {
            getReadLock({r, c});
            const bool shared = tileAt({r, c})->numReferences() > 1;
            releaseReadLock({r, c});
            if (shared)
                return true;
        }
    return false;
}

} // namespace Ovin
