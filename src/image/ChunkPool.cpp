/*
 * Keeps copies of image tiles for one context, so that pixels are read and changed in plain memory
 * and reach the tiles on write-back. ChunkPool finds a copy through a linked list per tile row and
 * owns it through a ring that sets the order of replacement. A reactor registered with the image
 * marks stored tiles, and find uses the marks to renew unchanged copies. A thread-local list of
 * lent tiles tells flushCache which changed copies it cannot store yet.
 */
#include "image/ChunkPool.h"

#include "image/TileGrid.h"

#include <ovin/base/OVINException.h>
#include <ovin/image/TiledImage.h>
#include <ovin/paging/PagingSystemInterface.h>

#include <algorithm>
#include <exception>

namespace Ovin {

bool copyTileData(const Tile* tile, unsigned char* data)
{
    // A blank tile, or one without a pager, has no block to read; the buffer is left as it was and
    // the caller must fill it.
    if (!tile || tile->isBlank() || !tile->pager())
        return false;
    tile->pager()->getBlock(tile->group(), tile->block(), data);
    return true;
}

void storeTile(TiledImage* image, RowColumn at, const unsigned char* data)
{
    Tile* tile = image->lockToWrite(at);
    try {
        image->writeTile(at, data);
    } catch (...) {
        image->releaseWriteLock(tile);
        throw;
    }
    image->releaseWriteLock(tile);
}

namespace {

struct HeldHere {
    const TiledImage* image;
    RowColumn at;
};

/// The tiles that this thread holds through contexts' `getTile`; seldom more than one.
thread_local std::vector<HeldHere> heldHere;

} // namespace

void noteTileHeld(const TiledImage* image, RowColumn at, bool held)
{
    const auto same = [&](const HeldHere& h) { return h.image == image && h.at == at; };
    if (held) {
        // The same tile may be listed more than once; each note of a release removes one listing.
        heldHere.push_back({image, at});
        return;
    }
    const auto found = std::find_if(heldHere.begin(), heldHere.end(), same);
    if (found != heldHere.end())
        heldHere.erase(found);
}

bool tileHeldHere(const TiledImage* image, RowColumn at)
{
    return std::any_of(heldHere.begin(), heldHere.end(),
                       [&](const HeldHere& h) { return h.image == image && h.at == at; });
}

Chunk::Chunk(TiledImage* image, RowColumn at) : buffer(image->bytesPerTile()), image(image), position(at)
{
    const int edge = image->tileSize().height;
    stride = image->bytesPerTileRow();
    // With tiles of 64 rows and 192 bytes a row, the tile at row 2, column 3 starts at image row
    // 128 and byte 576.
    firstRow = at.row * edge;
    firstByte = at.column * stride;
    storage = buffer.dataPtr();
    const Tile* tile = image->lockToRead(at);
    bool loaded = false;
    try {
        loaded = copyTileData(tile, storage);
    } catch (...) {
        image->unlock(tile);
        throw;
    }
    image->unlock(tile);
    if (!loaded)
        image->clear(storage, buffer.numBytes());
}

Chunk::Chunk(unsigned char* memory, int stride, const Size&) : stride(stride), storage(memory) {}

Chunk::~Chunk() = default;

void Chunk::writeModified()
{
    if (!changed || !storage || !image)
        return;
    storeTile(image, position, storage);
    // Reached only when the store succeeded, so a failed write-back leaves the copy marked as
    // changed.
    changed = false;
}

TileModifiedReactor::TileModifiedReactor(TiledImage* image) : image_(image)
{
    int rows = 0;
    count_ = image->numTiles(rows, columns_);
    marks_ = std::make_unique<std::atomic<std::uint8_t>[]>(static_cast<std::size_t>(std::max(count_, 1)));
    image->addReactor(this);
}

TileModifiedReactor::~TileModifiedReactor()
{
    image_->removeReactor(this);
}

void TileModifiedReactor::onModified(int tileRow, int tileColumn)
{
    // With 5 columns, row 2, column 3 is index 13. The column is checked on its own, as column 5
    // of row 2 would otherwise mark column 0 of row 3.
    const long long at = static_cast<long long>(tileRow) * columns_ + tileColumn;
    if (tileRow >= 0 && tileColumn >= 0 && tileColumn < columns_ && at < count_)
        marks_[at].store(1, std::memory_order_release);
}

bool TileModifiedReactor::takeMark(RowColumn at)
{
    // Reading and clearing in one atomic step loses no mark set in between. There is no range
    // check here: the tile must lie inside the grid.
    return marks_[static_cast<std::size_t>(at.row) * columns_ + at.column].exchange(0, std::memory_order_acq_rel);
}

ChunkPool::~ChunkPool()
{
    for (Chunk* entry : ring_)
        delete entry;
}

void ChunkPool::construct(TiledImage* image, RowColumn tiles, int capacity)
{
    tileRows_ = tiles.row;
    tileColumns_ = tiles.column;
    capacity_ = std::max(capacity, 1);
    heads_.assign(static_cast<std::size_t>(std::max(tileRows_, 1)), nullptr);
    ring_.assign(static_cast<std::size_t>(capacity_), nullptr);
    reactor_ = std::make_unique<TileModifiedReactor>(image);
    image_ = image;
}

void ChunkPool::construct(unsigned char* memory, int stride, const Size& size)
{
    tileRows_ = tileColumns_ = capacity_ = 1;
    heads_.assign(1, nullptr);
    ring_.assign(1, nullptr);
    ring_[0] = new Chunk(memory, stride, size);
    heads_[0] = ring_[0];
}

void ChunkPool::unlink(Chunk* entry)
{
    Chunk*& head = heads_[static_cast<std::size_t>(entry->position.row)];
    if (head == entry)
        head = entry->next;
    if (entry->previous)
        entry->previous->next = entry->next;
    if (entry->next)
        entry->next->previous = entry->previous;
    entry->next = entry->previous = nullptr;
}

void ChunkPool::link(Chunk* entry)
{
    Chunk*& head = heads_[static_cast<std::size_t>(entry->position.row)];
    entry->next = head;
    entry->previous = nullptr;
    if (head)
        head->previous = entry;
    head = entry;
}

Chunk* ChunkPool::find(RowColumn at)
{
    Chunk* entry = heads_[static_cast<std::size_t>(at.row)];
    while (entry && entry->position.column != at.column)
        entry = entry->next;
    // The order of the tests matters: a changed copy is returned before takeMark runs, so the mark
    // stays set until the copy has no edits to lose.
    if (!entry || !reactor_ || entry->changed || !reactor_->takeMark(at))
        return entry;
    // Stale and unchanged: take the tile again into the same slot. The mark is already clear, so a store made
    // while the copy is taken marks it again.
    const auto slot = static_cast<std::size_t>(std::find(ring_.begin(), ring_.end(), entry) - ring_.begin());
    std::unique_ptr<Chunk> fresh(new Chunk(image_, at));
    unlink(entry);
    delete entry;
    ring_[slot] = fresh.get();
    link(fresh.get());
    return fresh.release();
}

Chunk* ChunkPool::load(RowColumn at)
{
    reactor_->takeMark(at);
    // The new copy is made before the victim is touched, so a failed read leaves the ring and the
    // lists as they were.
    std::unique_ptr<Chunk> fresh(new Chunk(image_, at));
    if (Chunk* victim = ring_[static_cast<std::size_t>(next_)]) {
        victim->writeModified();
        unlink(victim);
        delete victim;
        oldest_ = (oldest_ + 1) % capacity_;
    }
    ring_[static_cast<std::size_t>(next_)] = fresh.get();
    // With capacity 3 the slots are used in the order 0, 1, 2, 0, and a copy renewed by find keeps
    // its place in that order.
    next_ = (next_ + 1) % capacity_;
    link(fresh.get());
    return fresh.release();
}

int ChunkPool::unload(Chunk* entry)
{
    if (!image_ || capacity_ < 1)
        return -1;
    auto found = std::find(ring_.begin(), ring_.end(), entry);
    if (!entry || found == ring_.end())
        return -1;
    entry->writeModified();
    unlink(entry);
    delete entry;
    *found = nullptr;
    return static_cast<int>(found - ring_.begin());
}

void ChunkPool::flushCache()
{
    if (!image_)
        return;
    // Kept entries move to the front of the ring, in the order they had.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < ring_.size(); ++i) {
        Chunk* entry = ring_[i];
        if (!entry)
            continue;
        ring_[i] = nullptr;
        if (entry->changed && tileHeldHere(image_, entry->position)) {
            // The kept count never exceeds i, so moving an entry forward overwrites only slots
            // already emptied.
            ring_[kept++] = entry;
            continue;
        }
        entry->writeModified();
        unlink(entry);
        delete entry;
    }
    oldest_ = 0;
    // With capacity 4 and 2 entries kept, loading resumes at slot 2; with all 4 kept it resumes at
    // slot 0, the oldest.
    next_ = static_cast<int>(kept % ring_.size());
}

void ChunkPool::close()
{
    std::exception_ptr failure;
    for (Chunk*& entry : ring_) {
        if (!entry)
            continue;
        // Once a store has failed, later entries are deleted without being written, and the
        // failure is held back until the ring is empty.
        if (image_ && !failure) {
            try {
                entry->writeModified();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        delete entry;
        entry = nullptr;
    }
    std::fill(heads_.begin(), heads_.end(), nullptr);
    reactor_.reset();
    image_ = nullptr;
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace Ovin
