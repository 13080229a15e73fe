/*
 * Gives one context access to a tiled image in two ways. One is a fixed set of tile copies, filled
 * by loadTileRow, replaced in rotation and stored by writeBack when changed. The other is the
 * single tile in held_, which the row and tile calls use, so a row call needs that tile free on
 * entry. Destruction gives the held tile back first, then flushes the copies and unregisters from
 * the image.
 */
#include "image/DirectTileContextImp.h"

#include "image/ChunkPool.h"
#include "image/ThreadSafeContextImp.h"
#include "image/TileGrid.h"

#include <ovin/blit/BlitterFactories.h>
#include <ovin/image/TiledImage.h>

#include <algorithm>
#include <cstring>
#include <exception>

namespace Ovin {

DirectTileContextImp::DirectTileContextImp(ImageRep* image, int capacity)
    : image_(dynamic_cast<TiledImage*>(image)),
      pixelType_(image->dataModel().pixelType()),
      capacity_(std::max(capacity, 1))
{
    image_->numTiles(tileRows_, tileColumns_);
    tileHeight_ = image_->tileSize().height;
    tileWidth_ = image_->tileSize().width;
    bytesPerTileRow_ = image_->bytesPerTileRow();
    bytesPerTile_ = image_->bytesPerTile();
    storage_ = std::make_unique<unsigned char[]>(static_cast<std::size_t>(capacity_) *
                                                 static_cast<std::size_t>(bytesPerTile_));
    entries_.resize(static_cast<std::size_t>(capacity_));
    for (int i = 0; i < capacity_; ++i) {
        // One allocation serves all entries. With rows of 192 bytes and tiles of 12288, row 2 of
        // entry 1 starts at 12288 + 384 = 12672, and rows[0] is the start of an entry's block.
        unsigned char* block = storage_.get() + static_cast<std::size_t>(i) * static_cast<std::size_t>(bytesPerTile_);
        entries_[i].rows.resize(static_cast<std::size_t>(tileHeight_));
        for (int r = 0; r < tileHeight_; ++r)
            entries_[i].rows[r] = block + static_cast<std::ptrdiff_t>(r) * bytesPerTileRow_;
    }
}

DirectTileContextImp::~DirectTileContextImp() noexcept(false)
{
    // The held tile goes first, because storing a tile that this thread still has locked would
    // wait for ever.
    releaseTile();
    bool failed = false;
    try {
        flush();
    } catch (OVINException* e) {
        delete e;
        failed = true;
    } catch (...) {
        failed = true;
    }
    try {
        if (id_ != ~0u)
            image_->unregisterContext(id_);
    } catch (OVINException* e) {
        delete e;
        failed = true;
    } catch (...) {
        failed = true;
    }
    // Throwing while another exception unwinds the stack would end the process, so the failure is
    // reported only outside unwinding.
    if (failed && !std::uncaught_exceptions())
        ImageContextException::raise(ImageContextException::kInvalidImplementation);
}

void DirectTileContextImp::writeBack(CacheEntry& entry)
{
    if (!entry.changed || entry.tileRow < 0)
        return;
    storeTile(image_, {entry.tileRow, entry.tileColumn}, entry.rows[0]);
    entry.changed = false;
}

int DirectTileContextImp::loadTileRow(int tileRow, int tileColumn)
{
    const bool fresh = inUse_ < capacity_;
    // Free entries are used first. With capacity 2, loads take entries 0 and 1, then replace 0, 1,
    // 0 in turn.
    const int index = fresh ? inUse_ : nextVictim_;
    CacheEntry& entry = entries_[index];
    if (!fresh)
        writeBack(entry);
    // Until the copy is whole the entry matches no tile.
    entry.tileRow = entry.tileColumn = -1;
    entry.changed = false;
    const RowColumn at{tileRow, tileColumn};
    Tile* tile = image_->lockToRead(at);
    try {
        if (!copyTileData(tile, entry.rows[0]))
            image_->clear(entry.rows[0], bytesPerTile_);
    } catch (...) {
        image_->unlock(tile);
        throw;
    }
    image_->unlock(tile);
    entry.tileRow = tileRow;
    entry.tileColumn = tileColumn;
    entry.firstRow = tileRow * tileHeight_;
    entry.firstByte = static_cast<long long>(tileColumn) * bytesPerTileRow_;
    // The counters move only after a complete load, so after a failure the next load takes the
    // same entry again.
    if (fresh)
        ++inUse_;
    else
        nextVictim_ = (nextVictim_ + 1) % capacity_;
    return index;
}

void DirectTileContextImp::flush()
{
    // All stores come before any entry is forgotten, so a failed one leaves the tile numbers in
    // place for another try.
    for (int i = 0; i < inUse_; ++i)
        writeBack(entries_[i]);
    for (CacheEntry& entry : entries_)
        entry.tileRow = entry.tileColumn = -1;
    inUse_ = 0;
    nextVictim_ = 0;
}

void DirectTileContextImp::put1(int x, int y, int value)
{
    unsigned char* byte = at(y, x >> 3, true);
    // The leftmost pixel of a byte is its top bit: x = 10 lies in byte 1 and has the mask 0x20.
    const auto bit = static_cast<unsigned char>(0x80u >> (x & 7));
    *byte = static_cast<unsigned char>(value ? *byte | bit : *byte & ~bit);
}

ImagePixel DirectTileContextImp::getPixel(int x, int y)
{
    return readPixel(*this, pixelType_, x, y);
}

void DirectTileContextImp::putPixel(int x, int y, ImagePixel pixel)
{
    writePixel(*this, pixelType_, x, y, pixel);
}

PixelCopier& DirectTileContextImp::copier()
{
    if (!copier_) {
        copier_.reset(newPixelCopier(image_->dataModel().bitsPerPixel(), false, nullptr));
        if (!copier_)
            throw std::bad_alloc();
    }
    return *copier_;
}

template <class Step> void DirectTileContextImp::eachTile(int y, int x, int count, bool store, Step&& step)
{
    // Checked before the loop so that a call with a count of 0 raises as well.
    if (held_.held())
        ImageContextException::raise(ImageContextException::kTileAlreadyAllocated);
    int done = 0;
    while (done < count) {
        const int column = x + done;
        const int tileColumn = column / tileWidth_;
        const int start = column - tileColumn * tileWidth_;
        // For x = 50, count = 100 and tiles 64 wide, the pieces are 14 pixels of tile 0 from
        // column 50, then 64 of tile 1, then 22 of tile 2.
        const int here = std::min(count - done, tileWidth_ - start);
        unsigned char* data = nullptr;
        getTile(y / tileHeight_, tileColumn, data);
        try {
            step(data + static_cast<std::ptrdiff_t>(y % tileHeight_) * bytesPerTileRow_, start, here, done);
        } catch (...) {
            // A failed step gives its tile back unstored; tiles finished earlier in a storing call
            // remain stored.
            releaseTile();
            throw;
        }
        if (store)
            putTile();
        else
            releaseTile();
        done += here;
    }
}

void DirectTileContextImp::getRow(int y, int x, int count, void* destination)
{
    auto* out = static_cast<unsigned char*>(destination);
    PixelCopier& copy = copier();
    eachTile(y, x, count, false,
             [&](unsigned char* row, int start, int here, int done) { copy.copy(out, done, row, start, here); });
}

void DirectTileContextImp::putRow(int y, int x, int count, void* source)
{
    auto* in = static_cast<unsigned char*>(source);
    PixelCopier& copy = copier();
    eachTile(y, x, count, true,
             [&](unsigned char* row, int start, int here, int done) { copy.copy(row, start, in, done, here); });
}

void DirectTileContextImp::setRow(int y, int x, int count, ImagePixel value)
{
    PixelCopier& copy = copier();
    eachTile(y, x, count, true,
             [&](unsigned char* row, int start, int here, int) { copy.draw(row, start, value, here); });
}

RowColumn DirectTileContextImp::checkedTile(int tileRow, int tileColumn) const
{
    // The grid sizes are one past the last valid number: with 3 tile rows, 2 passes and 3 raises.
    if (tileRow < 0 || tileColumn < 0 || tileRow >= tileRows_ || tileColumn >= tileColumns_)
        ImageContextException::raise(ImageContextException::kOutOfBounds);
    return {tileRow, tileColumn};
}

bool DirectTileContextImp::getTile(int tileRow, int tileColumn, unsigned char*& data)
{
    if (held_.held())
        ImageContextException::raise(ImageContextException::kTileAlreadyAllocated);
    // The numbers are checked before the tile is taken, so a bad one raises with nothing held.
    const RowColumn at = checkedTile(tileRow, tileColumn);
    data = held_.take(*image_, at, bytesPerTile_, [&](unsigned char* blank) { image_->clear(blank, bytesPerTile_); });
    return true;
}

void DirectTileContextImp::releaseTile()
{
    // Holding nothing is allowed, so the destructor can call this without asking.
    if (held_.held())
        held_.release(*image_);
}

bool DirectTileContextImp::putTile()
{
    if (held_.held())
        held_.put(*image_);
    // The answer is true even when no tile was held and nothing was stored.
    return true;
}

bool DirectTileContextImp::tileHasData(int tileRow, int tileColumn)
{
    return HeldTile::hasData(*image_, checkedTile(tileRow, tileColumn));
}

} // namespace Ovin
