#pragma once

#include "paging/PageGroups.h"
#include "paging/PagedFile.h"

#include <ovin/base/Extents.h>
#include <ovin/paging/PagingSystemInterface.h>
#include <ovin/pixel/DataModel.h>

#include <memory>

namespace Ovin {

class DelayLoadPageGroup;
class FileReadDescriptor;

/// Tiles of a file-backed image, read from the file the first time they are touched, a band of neighbouring
/// tiles of one tile row in one pass of the codec. A group made with the keep flag keeps what it read, and what
/// is stored into it, in the default pager, and hands its tiles over to that pager when the image lets go of its
/// file. A group id is the address of its group. Any thread may call; each group serialises its own work.
class DelayLoadPageSystem final : public PagingSystemInterface {
public:
    /// `defaultPager` (not owned) must outlive this pager.
    explicit DelayLoadPageSystem(PagingSystemInterface* defaultPager);
    ~DelayLoadPageSystem() override;
    DelayLoadPageSystem(const DelayLoadPageSystem&) = delete;
    DelayLoadPageSystem& operator=(const DelayLoadPageSystem&) = delete;

    /// A group over `file`, which it takes over, for an image of `imageSize` in tiles of `tileSize` (0 to 4) and
    /// pixels of `bitsPerPixel`; the keep flag is also the group's answer to `isWriteable`. The invalid group id for
    /// a tile size without an edge or a grid too large to address.
    long long getGroupId(std::unique_ptr<PagedFile> file, DataModel::TileSize tileSize, const Size& imageSize,
                         DataModelAttributes::BitsPerPixel bitsPerPixel, bool keepInDefaultPager);
    /// As above, over a copy of `file` that the group keeps, and with it the file open; the invalid id for null.
    long long getGroupId(FileReadDescriptor* file, DataModel::TileSize tileSize, const Size& imageSize,
                         DataModelAttributes::BitsPerPixel bitsPerPixel, bool keepInDefaultPager);
    /// Makes the tile's pixels live in the default pager, reading them now if they are not there yet (`scratch`
    /// holds one tile), and gives back its block there. The tile then no longer belongs to this pager; the group
    /// goes with its last tile.
    void moveBlockToDefaultPager(const long long& group, const long long& block, unsigned char* scratch,
                                 long long& defaultBlock);
    /// The group that holds the tiles in the default pager; the invalid id until the group has a block.
    void getDefaultPagerGroupId(const long long& group, long long& defaultGroup);
    /// Lets go of a group none of whose blocks is in use, such as one whose image could not be built, and with
    /// it its file. Does nothing for another id.
    void releaseGroup(const long long& group);

    bool isWriteable(const long long& group) const override;
    long long invalidGroupId() const override;
    bool isInvalidGroupId(const long long& group) const override;
    /// Groups are made by `getGroupId` only: the invalid id.
    long long newGroup(int rows, int columns, int bytesPerBlock) override;
    long long newBlock(const long long& group, int row, int column) override;
    /// The group goes with its last block, and with it the file.
    void deleteBlock(const long long& group, const long long& block) override;
    void getBlock(const long long& group, const long long& block, unsigned char* data) override;
    void getBlocks(const long long& group, int count, const long long* blocks, unsigned char* data) override;
    /// Only a group with the keep flag takes stored blocks; others ignore them.
    void storeBlock(const long long& group, const long long& block, unsigned char* data) override;
    void storeBlocks(const long long& group, const long long* blocks, int count, unsigned char* data) override;

    /// Groups alive now.
    int groupCount() const;

private:
    DelayLoadPageGroup* groupOf(long long group) const;

    PagingSystemInterface* defaultPager_;
    PageGroups<DelayLoadPageGroup> groups_;
};

} // namespace Ovin
