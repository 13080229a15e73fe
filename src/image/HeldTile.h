#pragma once

#include "image/ChunkPool.h"
#include "image/TileGrid.h"

#include <ovin/base/Extents.h>
#include <ovin/image/TiledImage.h>
#include <ovin/pixel/DataBuffer.h>

#include <memory>
#include <utility>

namespace Ovin {

/// The copy of one tile that a context lends through `getTile`. The tile stays read-locked until the copy is
/// released or put back; dropping a held copy leaves the lock held.
class HeldTile {
public:
    bool held() const { return tile_ != nullptr; }

    /// Locks the tile at `at` and copies it; `fill(data)` fills the copy of a blank tile. Call it only while no copy
    /// is held.
    template <class Fill> unsigned char* take(TiledImage& image, RowColumn at, int bytes, Fill&& fill)
    {
        auto buffer = std::make_unique<DataBuffer>(bytes);
        Tile* tile = image.lockToRead(at);
        try {
            if (!copyTileData(tile, buffer->dataPtr()))
                std::forward<Fill>(fill)(buffer->dataPtr());
        } catch (...) {
            image.unlock(tile);
            throw;
        }
        noteTileHeld(&image, at, true);
        tile_ = tile;
        at_ = at;
        image_ = &image;
        buffer_ = std::move(buffer);
        return buffer_->dataPtr();
    }

    /// Unlocks the tile and drops the copy; only while a copy is held.
    void release(const TiledImage& image)
    {
        noteTileHeld(image_, at_, false);
        image.unlock(tile_);
        tile_ = nullptr;
        buffer_.reset();
    }

    /// Unlocks the tile and stores the copy as its pixels; only while a copy is held.
    void put(TiledImage& image)
    {
        noteTileHeld(image_, at_, false);
        image.unlock(tile_);
        tile_ = nullptr;
        const std::unique_ptr<DataBuffer> buffer = std::move(buffer_);
        storeTile(&image, at_, buffer->dataPtr());
    }

    /// Whether the tile at `at` holds pixels of its own.
    static bool hasData(const TiledImage& image, RowColumn at)
    {
        const Tile* tile = image.lockToRead(at);
        const bool data = tile && !tile->isBlank();
        image.unlock(tile);
        return data;
    }

private:
    std::unique_ptr<DataBuffer> buffer_;
    RowColumn at_;
    const TiledImage* image_ = nullptr;
    Tile* tile_ = nullptr;
};

} // namespace Ovin
