#pragma once

#include <cstdint>
#include <vector>

namespace Ovin::PageTable {

/// What the swap file holds for one tile of a row that owns a section:
///   kEmpty  -> kStored  a store of the tile lands (at once, or when its write-behind is finished)
///   kEmpty  -> kLost    a store of the tile fails
///   kStored -> kLost    a later store of the tile fails, or its write-behind does
///   kLost   -> kStored  the tile is stored again, and the store lands
///   kStored, kLost -> kEmpty  the tile's block is deleted while the row keeps its section
/// A row that gives its section back drops its tiles' states with it. Reading a kEmpty tile gives zeros; reading a
/// kLost one throws.
enum class TileState : std::uint8_t { kEmpty, kStored, kLost };

/// One row of tiles of a group. A row owns no section of a swap file until its first store finds it room, and gives
/// the section back when its last block is deleted: without a section -> with one (the first store) -> without one
/// (the last delete).
struct Row {
    long long firstBlock = 0;
    int blockCount = 0;
    int references = 0; ///< blocks made in this row and not yet deleted
    unsigned sectionKey = 0xFFFFFFFFu;
    int volume = -1;
    bool hasSection = false;
    std::vector<TileState> tiles; ///< one a column while the row has a section
};

/// One image's tiles. An entry of the group table is free (`rows` -1) until `newGroup` takes it, and free again
/// once the group's last live block is deleted.
struct Group {
    int rows = -1; ///< -1: a free entry
    int columns = 0;
    int bytesPerBlock = 0;
    long long liveBlocks = 0;
    std::vector<Row> rowTable;
};

/// Where a row's tiles lie, copied out under the group lock.
struct RowPlace {
    bool hasSection = false;
    int file = -1;
    int volume = -1;
    long long offset = 0; ///< of the section
};

/// Tiles of a request that lie side by side in one row.
struct Run {
    int index; ///< of its first id in the request
    int row;
    int column;
    int count;
};

struct GroupShape {
    int rows;
    int columns;
    int bytesPerBlock;
};

} // namespace Ovin::PageTable
