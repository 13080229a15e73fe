#pragma once

#include <ovin/base/Export.h>

namespace Ovin {

/// Where the tiles of an image live: groups of equally sized blocks, named by 64-bit ids. The swap pager keeps
/// them in swap files, the delay-load pager reads them from the image's file when first touched, and the
/// direct-read pager reads a codec's own tiles. The four transfers return nothing: a transfer that fails throws.
class OVIN_API PagingSystemInterface {
public:
    virtual ~PagingSystemInterface() = default;
    /// Whether the group accepts stored blocks.
    virtual bool isWriteable(const long long& group) const = 0;
    /// The id that names no group.
    virtual long long invalidGroupId() const = 0;
    virtual bool isInvalidGroupId(const long long& group) const = 0;
    /// A group for a grid of `rows` by `columns` blocks of `bytesPerBlock` bytes each.
    virtual long long newGroup(int rows, int columns, int bytesPerBlock) = 0;
    /// The block of one grid position.
    virtual long long newBlock(const long long& group, int row, int column) = 0;
    virtual void deleteBlock(const long long& group, const long long& block) = 0;
    /// Fills `data` with the block's bytes.
    virtual void getBlock(const long long& group, const long long& block, unsigned char* data) = 0;
    /// Fills `data` with `count` blocks one after the other.
    virtual void getBlocks(const long long& group, int count, const long long* blocks, unsigned char* data) = 0;
    /// Keeps the block's bytes.
    virtual void storeBlock(const long long& group, const long long& block, unsigned char* data) = 0;
    virtual void storeBlocks(const long long& group, const long long* blocks, int count, unsigned char* data) = 0;
};

} // namespace Ovin
