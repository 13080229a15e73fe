#pragma once

#include <ovin/base/Extents.h>
#include <ovin/pixel/DataModel.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace Ovin {

class PagingSystemInterface;

/// Where one tile's pixels live: a block of a group of a pager. Grids that share the tile count their references;
/// the last one to let go deletes the block and the record.
class Tile {
public:
    Tile(RowColumn at, PagingSystemInterface* pager, long long group, long long block, bool blank)
        : group_(group), block_(block), pager_(pager), row_(at.row), column_(at.column), blank_(blank)
    {}
    Tile(const Tile&) = delete;
    Tile& operator=(const Tile&) = delete;

    RowColumn at() const { return {row_, column_}; }
    int numReferences() const { return references_.load(std::memory_order_acquire); }
    void addReference() { references_.fetch_add(1, std::memory_order_acq_rel); }
    /// Returns the references left.
    int decrementReference() { return references_.fetch_sub(1, std::memory_order_acq_rel) - 1; }

    bool isBlank() const { return blank_; }
    /// A shared tile keeps its flag.
    void setBlank(bool blank)
    {
        if (numReferences() < 2)
            blank_ = blank;
    }
    void getPageInfo(PagingSystemInterface*& pager, long long& group, long long& block) const
    {
        pager = pager_;
        group = group_;
        block = block_;
    }
    void setPageInfo(PagingSystemInterface* pager, long long group, long long block)
    {
        pager_ = pager;
        group_ = group;
        block_ = block;
    }
    PagingSystemInterface* pager() const { return pager_; }
    long long group() const { return group_; }
    long long block() const { return block_; }

private:
    long long group_;
    long long block_;
    PagingSystemInterface* pager_;
    std::int32_t row_;
    std::int32_t column_;
    std::atomic<std::int32_t> references_{1};
    bool blank_;
};

/// The tiles of one tiled image, row-major. Each position has a read-many-write-one lock, made when first taken:
/// whoever reads a tile's pixels holds its read lock, whoever replaces or stores them its write lock. Positions, not
/// tile records, are locked, so a tile shared by images on several threads is guarded by each image's own lock;
/// that suffices because a shared tile is never written in place.
class TileGrid {
public:
    TileGrid() = default;
    TileGrid(const TileGrid&) = delete;
    TileGrid& operator=(const TileGrid&) = delete;
    /// Lets go of every tile.
    ~TileGrid();

    /// A blank grid in the session's default pager. Throws `ImageConstructionException*` type 2 for a grid that
    /// cannot be addressed and type 5 when the pager makes no group.
    void construct(Size size, DataModel::TileSize tileSize, DataModelAttributes::BitsPerPixel bpp);
    /// The same for a single-thread image: no locks.
    void constructNoLocks(Size size, DataModel::TileSize tileSize, DataModelAttributes::BitsPerPixel bpp);
    /// A grid over an existing group of another pager; its tiles are not blank.
    void construct(Size size, DataModel::TileSize tileSize, DataModelAttributes::BitsPerPixel bpp,
                   PagingSystemInterface* pager, long long group);
    /// Shares every tile of `source`.
    void construct(TileGrid& source);

    int numTiles() const { return count_; }
    int numTiles(RowColumn& dims) const
    {
        dims = {rows_, columns_};
        return count_;
    }
    DataModel::TileSize tileSize() const { return tileSize_; }
    int tileEdge() const { return edge_; }
    int bytesPerTile() const { return bytesPerTile_; }
    int bytesPerTileRow() const { return bytesPerTileRow_; }
    void getPagingInfo(PagingSystemInterface*& pager, long long& group) const
    {
        pager = defaultPager_;
        group = ownGroup_;
    }
    PagingSystemInterface* sourcePager() const { return sourcePager_; }
    bool contains(RowColumn at) const
    {
        return at.row >= 0 && at.row < rows_ && at.column >= 0 && at.column < columns_;
    }
    /// The tile at a position inside the grid. Hold the position's lock while the result is used.
    Tile* tileAt(RowColumn at) const { return tiles_[index(at)]; }

    bool perTileLocking() const { return locking_; }
    void setPerTileLocking(bool on) { locking_ = on; }
    void getReadLock(RowColumn at);
    void getWriteLock(RowColumn at);
    void releaseReadLock(RowColumn at);
    void releaseWriteLock(RowColumn at);

    /// Stores a whole tile (`data` null: makes it blank), giving this grid a tile of its own first when the tile is
    /// shared or lives in a read-only pager. The caller holds the position's write lock.
    void writeTile(RowColumn at, const unsigned char* data);
    /// Tiles `first` to `count` along a tile row (or down a tile column), one after another in `data`. Takes the
    /// write locks itself.
    void writeTiles(RowColumn first, int count, const unsigned char* data);
    void writeColumnTiles(RowColumn first, int count, const unsigned char* data);
    bool hasSharedTile();
    /// Moves the tile at `at` out of a file's pager into the default pager, pixels and all, so that the file can go;
    /// `scratch` holds one tile. A tile shared with other grids moves for all of them. The caller holds the
    /// position's write lock in every grid that may share the tile. Does nothing for a tile in the default pager.
    void moveToDefaultPager(RowColumn at, unsigned char* scratch);

private:
    std::size_t index(RowColumn at) const
    {
        return static_cast<std::size_t>(at.row) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>(at.column);
    }
    void shape(Size size, DataModel::TileSize tileSize, DataModelAttributes::BitsPerPixel bpp);
    std::shared_mutex& lockOf(RowColumn at);
    long long ownGroup();
    /// Replaces a shared tile, or one in a read-only pager, by a tile of this grid's own group, and returns it.
    Tile* makeOwn(RowColumn at);
    void store(RowColumn first, int count, bool down, const unsigned char* data);
    static void letGo(Tile* tile) noexcept;

    std::vector<Tile*> tiles_;
    std::unique_ptr<std::atomic<std::shared_mutex*>[]> locks_;
    DataModel::TileSize tileSize_ = DataModel::kTileRecommended;
    int edge_ = 0;
    int bytesPerTile_ = 0;
    int bytesPerTileRow_ = 0;
    int count_ = 0;
    int rows_ = 0;
    int columns_ = 0;
    PagingSystemInterface* defaultPager_ = nullptr;
    long long ownGroup_ = -1;
    bool ownGroupValid_ = false;
    PagingSystemInterface* sourcePager_ = nullptr;
    long long sourceGroup_ = -1;
    std::mutex mutex_; ///< guards making the own group
    bool locking_ = true;
};

} // namespace Ovin
