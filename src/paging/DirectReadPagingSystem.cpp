#include "paging/DirectReadPagingSystem.h"

#include "base/Checked.h"

#include <ovin/codec/DirectTileReadInterface.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/paging/TemporaryFilePagingSystemException.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Ovin {

namespace {

[[noreturn]] void throwInvalid(const char* text)
{
    throw new TemporaryFilePagingSystemException(AsciiStringBuffer(text),
                                                 TemporaryFilePagingSystemException::kInvalidBlock);
}

} // namespace

/// One image read from its file's tiles: the file, the grid and which tiles are in use.
class DirectReadPageGroup {
public:
    DirectReadPageGroup(std::unique_ptr<PagedFile> file, DirectTileReadInterface* tiles, int across, int down,
                        std::size_t bytesPerTile, KeptTiles& kept)
        : kept_(kept),
          serial_(kept.newSerial()),
          file_(std::move(file)),
          tiles_(tiles),
          across_(across),
          down_(down),
          bytesPerTile_(bytesPerTile),
          inUse_(static_cast<std::size_t>(across) * static_cast<std::size_t>(down), false),
          readBefore_(std::make_unique<std::atomic<bool>[]>(inUse_.size()))
    {}
    ~DirectReadPageGroup() { kept_.forget(serial_); }
    DirectReadPageGroup(const DirectReadPageGroup&) = delete;
    DirectReadPageGroup& operator=(const DirectReadPageGroup&) = delete;

    long long newBlock(int row, int column)
    {
        std::lock_guard guard(lock_);
        if (row < 0 || row >= down_ || column < 0 || column >= across_)
            throwInvalid("Invalid paging block");
        const long long index = static_cast<long long>(row) * across_ + column;
        if (!inUse_[static_cast<std::size_t>(index)]) {
            inUse_[static_cast<std::size_t>(index)] = true;
            ++used_;
        }
        return index;
    }

    bool anyInUse()
    {
        std::lock_guard guard(lock_);
        return used_ > 0;
    }

    /// Whether this call took the last tile in use.
    bool deleteBlock(long long index)
    {
        std::lock_guard guard(lock_);
        if (index < 0 || static_cast<std::size_t>(index) >= inUse_.size() || !inUse_[static_cast<std::size_t>(index)])
            return false;
        inUse_[static_cast<std::size_t>(index)] = false;
        return --used_ == 0;
    }

    /// Reads without the group's lock, which guards only which tiles are in use: the file reads tiles for many
    /// threads at once. A tile still kept is copied; another is decoded, and kept. A read of a few tiles, as a
    /// host asks for a tile of a map, keeps them at once; a read of a longer row of tiles, as a pass over the
    /// picture makes, keeps a tile only when it is read for the second time, so that a picture read once costs its
    /// decoding and no copies besides.
    void read(int count, const long long* blocks, unsigned char* data)
    {
        for (int i = 0; i < count; ++i, data += bytesPerTile_) {
            const long long index = blocks[i];
            if (index < 0 || static_cast<std::size_t>(index) >= inUse_.size())
                throwInvalid("Invalid paging block");
            if (kept_.copyOut(serial_, index, data, bytesPerTile_))
                continue;
            if (!tiles_->getTileData(static_cast<unsigned>(index / across_), static_cast<unsigned>(index % across_),
                                     data))
                throw new FormatCodecException(AsciiStringBuffer("Corrupt image file"),
                                               FormatCodecException::kCorruptImageFile);
            if (readBefore_[static_cast<std::size_t>(index)].exchange(true, std::memory_order_relaxed) ||
                count <= kFewTiles)
                kept_.keep(serial_, index, data, bytesPerTile_);
        }
    }

private:
    /// The most tiles of a read that are kept when first read.
    static constexpr int kFewTiles = 4;

    KeptTiles& kept_;
    std::uint64_t serial_;
    std::unique_ptr<PagedFile> file_;
    DirectTileReadInterface* tiles_;
    int across_;
    int down_;
    std::size_t bytesPerTile_;
    std::mutex lock_;
    std::vector<bool> inUse_;
    long long used_ = 0;
    std::unique_ptr<std::atomic<bool>[]> readBefore_; ///< by tile: whether it was decoded before
};

DirectReadPagingSystem::DirectReadPagingSystem() = default;
DirectReadPagingSystem::~DirectReadPagingSystem() = default;

long long DirectReadPagingSystem::getGroupId(std::unique_ptr<PagedFile> file, DataModel::TileSize tileSize,
                                             const Size& imageSize, DataModelAttributes::BitsPerPixel bitsPerPixel)
{
    if (tileSize < DataModel::kTile64 || tileSize > DataModel::kTile1024 || !file || imageSize.width <= 0 ||
        imageSize.height <= 0)
        return invalidGroupId();
    auto* tiles = dynamic_cast<DirectTileReadInterface*>(file->frame());
    if (!tiles)
        return invalidGroupId();
    int edge = 0;
    int unused = 0;
    DataModel::tileSize(tileSize, edge, unused);
    const int across = static_cast<int>(divideRoundingUp(imageSize.width, edge));
    const int down = static_cast<int>(divideRoundingUp(imageSize.height, edge));
    const auto bytesPerTile = static_cast<std::size_t>(edge) * DataModel::bytesPerRow(edge, bitsPerPixel);
    auto group = std::make_unique<DirectReadPageGroup>(std::move(file), tiles, across, down, bytesPerTile, kept_);
    return groups_.add(std::move(group));
}

DirectReadPageGroup* DirectReadPagingSystem::groupOf(long long group) const
{
    DirectReadPageGroup* found = groups_.with(group, [](DirectReadPageGroup* g) { return g; });
    if (!found)
        throwInvalid("Invalid paging group");
    return found;
}

void DirectReadPagingSystem::releaseGroup(const long long& group)
{
    groups_.dropIdle(group);
}

int DirectReadPagingSystem::groupCount() const
{
    return groups_.count();
}

bool DirectReadPagingSystem::isWriteable(const long long&) const
{
    return false;
}

long long DirectReadPagingSystem::newGroup(int, int, int)
{
    return invalidGroupId();
}

long long DirectReadPagingSystem::newBlock(const long long& group, int row, int column)
{
    return groupOf(group)->newBlock(row, column);
}

void DirectReadPagingSystem::deleteBlock(const long long& group, const long long& block)
{
    DirectReadPageGroup* found = groupOf(group);
    if (found->deleteBlock(block))
        groups_.drop(found);
}

void DirectReadPagingSystem::getBlock(const long long& group, const long long& block, unsigned char* data)
{
    groupOf(group)->read(1, &block, data);
}

void DirectReadPagingSystem::getBlocks(const long long& group, int count, const long long* blocks, unsigned char* data)
{
    groupOf(group)->read(count, blocks, data);
}

void DirectReadPagingSystem::storeBlock(const long long&, const long long&, unsigned char*) {}

void DirectReadPagingSystem::storeBlocks(const long long&, const long long*, int, unsigned char*) {}

} // namespace Ovin
