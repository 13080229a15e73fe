#pragma once

#include <ovin/base/Extents.h>
#include <ovin/image/ImageRep.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/runtime/HeapOperators.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Ovin {

class Tile;
class TiledImage;

/// Copies a tile's pixels into `data` under the caller's lock of the tile; false, copying nothing, when blank.
bool copyTileData(const Tile* tile, unsigned char* data);
/// Stores `data` as the pixels of the tile at `at`, under the tile's write lock.
void storeTile(TiledImage* image, RowColumn at, const unsigned char* data);
/// Notes that the calling thread holds, or no longer holds, the read lock of a tile lent through `getTile`.
void noteTileHeld(const TiledImage* image, RowColumn at, bool held);
/// Whether the calling thread holds the tile at `at` of `image` through `getTile`: storing it would wait for ever.
bool tileHeldHere(const TiledImage* image, RowColumn at);

/// One tile copy of a context's cache, or, over caller memory, the caller's whole buffer. Addresses are in bytes.
class Chunk : public HeapOperators {
public:
    /// A copy of the tile at `at`, taken under its read lock; a blank tile becomes the image's clear colour.
    Chunk(TiledImage* image, RowColumn at);
    /// The caller's buffer of `size` rows, `stride` bytes apart; never copied or written back.
    Chunk(unsigned char* memory, int stride, const Size& size);
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;
    /// Drops the copy without writing it back: call `writeModified` first.
    ~Chunk();

    /// Stores a changed copy as the tile's pixels under the tile's write lock.
    void writeModified();
    /// Row `y` of the image, at byte `firstByte` of the image row.
    unsigned char* row(int y) const { return storage + static_cast<std::ptrdiff_t>(y - firstRow) * stride; }

    Chunk* next = nullptr;
    Chunk* previous = nullptr;
    DataBuffer buffer;
    int firstRow = 0;
    int firstByte = 0;
    int stride = 0;
    unsigned char* storage = nullptr;
    TiledImage* image = nullptr;
    RowColumn position;
    bool changed = false;
};

/// Marks the tiles of an image that any writer stores.
class TileModifiedReactor final : public ImageReactorInterface {
public:
    explicit TileModifiedReactor(TiledImage* image);
    ~TileModifiedReactor() override;
    void onModified(int tileRow, int tileColumn) override;

    /// Clears the mark of a tile and answers whether it was set.
    bool takeMark(RowColumn at);

private:
    TiledImage* image_;
    std::unique_ptr<std::atomic<std::uint8_t>[]> marks_;
    int count_ = 0;
    int columns_ = 0;
};

/// The tile copies of one context, at most `capacity` of them, leaving first in, first out. A changed copy is
/// written back when it leaves; an unchanged one that another writer has stored meanwhile is taken again. Used by
/// one thread at a time.
class ChunkPool {
public:
    ChunkPool() = default;
    ChunkPool(const ChunkPool&) = delete;
    ChunkPool& operator=(const ChunkPool&) = delete;
    /// Drops what `close` has not written back.
    ~ChunkPool();

    /// Over a tiled image with the grid `tiles`; a capacity below 1 gives 1.
    void construct(TiledImage* image, RowColumn tiles, int capacity);
    /// Over caller memory: one entry that serves every access.
    void construct(unsigned char* memory, int stride, const Size& size);

    /// The entry of a tile inside the grid, found or loaded.
    Chunk* entry(RowColumn at)
    {
        if (!image_)
            return ring_[0];
        if (Chunk* found = find(at))
            return found;
        return load(at);
    }
    Chunk* find(RowColumn at);
    Chunk* load(RowColumn at);
    /// The slot the entry held, or -1.
    int unload(Chunk* entry);
    /// Writes every changed entry back and drops them all, except a changed entry of a tile that the calling thread
    /// holds through `getTile`: that one stays, to be written back later. Over caller memory it does nothing.
    void flushCache();
    /// Writes back and drops everything, then lets go of the image; the first failure is thrown after all are gone.
    void close();

    int capacity() const { return capacity_; }

private:
    void unlink(Chunk* entry);
    void link(Chunk* entry);

    std::vector<Chunk*> heads_;
    std::vector<Chunk*> ring_;
    int tileRows_ = 0;
    int tileColumns_ = 0;
    int capacity_ = 0;
    int next_ = 0;
    int oldest_ = 0;
    TiledImage* image_ = nullptr;
    std::unique_ptr<TileModifiedReactor> reactor_;
};

} // namespace Ovin
