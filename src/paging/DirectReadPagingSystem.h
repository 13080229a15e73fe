#pragma once

#include "paging/KeptTiles.h"
#include "paging/PageGroups.h"
#include "paging/PagedFile.h"

#include <ovin/base/Extents.h>
#include <ovin/paging/PagingSystemInterface.h>
#include <ovin/pixel/DataModel.h>

#include <memory>

namespace Ovin {

class DirectReadPageGroup;
class FileReadDescriptor;

/// Tiles read straight from the file's own square tiles when their pixels are wanted; nothing can be stored. The
/// tiles decoded are kept, up to a budget of bytes that all groups share, so that a tile read again is copied and
/// not decoded again. A group id is the address of its group. Any thread may call, and groups read for many threads
/// at once.
class DirectReadPagingSystem final : public PagingSystemInterface {
public:
    DirectReadPagingSystem();
    ~DirectReadPagingSystem() override;
    DirectReadPagingSystem(const DirectReadPagingSystem&) = delete;
    DirectReadPagingSystem& operator=(const DirectReadPagingSystem&) = delete;

    /// A group over `file`, which it takes over, whose frame must be a `DirectTileReadInterface`, for an image of
    /// `imageSize` in tiles of `tileSize` (0 to 4). The invalid group id otherwise.
    long long getGroupId(std::unique_ptr<PagedFile> file, DataModel::TileSize tileSize, const Size& imageSize,
                         DataModelAttributes::BitsPerPixel bitsPerPixel);
    /// As above, over a copy of `file` that the group keeps, and with it the file open; the invalid id for null.
    long long getGroupId(FileReadDescriptor* file, DataModel::TileSize tileSize, const Size& imageSize,
                         DataModelAttributes::BitsPerPixel bitsPerPixel);

    /// Lets go of a group none of whose blocks is in use, such as one whose image could not be built, and with
    /// it its file. Does nothing for another id.
    void releaseGroup(const long long& group);

    /// Always false.
    bool isWriteable(const long long& group) const override;
    long long invalidGroupId() const override { return -1; }
    bool isInvalidGroupId(const long long& group) const override { return group == -1; }
    /// Groups are made by `getGroupId` only: the invalid id.
    long long newGroup(int rows, int columns, int bytesPerBlock) override;
    long long newBlock(const long long& group, int row, int column) override;
    /// The group goes with its last block, and with it the file.
    void deleteBlock(const long long& group, const long long& block) override;
    /// Throws `FormatCodecException*` "Corrupt image file" when the file's tile cannot be read.
    void getBlock(const long long& group, const long long& block, unsigned char* data) override;
    void getBlocks(const long long& group, int count, const long long* blocks, unsigned char* data) override;
    /// Ignored: the pager keeps nothing.
    void storeBlock(const long long& group, const long long& block, unsigned char* data) override;
    void storeBlocks(const long long& group, const long long* blocks, int count, unsigned char* data) override;

    int groupCount() const;

    /// The bytes that decoded tiles may take, kept for reads to come; 0 keeps none.
    void setKeptBytes(long long bytes) { kept_.setBudget(bytes); }
    long long keptBytes() const { return kept_.budget(); }
    /// For tests: the tiles kept now.
    std::size_t keptTiles() const { return kept_.count(); }

private:
    DirectReadPageGroup* groupOf(long long group) const;

    /// Before the groups, which let go of their tiles as they go.
    KeptTiles kept_;
    PageGroups<DirectReadPageGroup> groups_;
};

} // namespace Ovin
