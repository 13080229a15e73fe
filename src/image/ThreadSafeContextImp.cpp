/*
 * Moves pixels between callers and the entries of pool_, which stand for tiles or for caller
 * memory treated as one big tile. Single-pixel calls count in byte columns and go through
 * transferHeld(); row calls count in pixels and go through eachPiece(). Both mark an entry changed
 * after a store, so that a later flush can write it back. Whole tiles travel separately, through
 * held_. Where guarded_ is set, a Hold keeps another thread's flush out while entries are in use;
 * the guard is not recursive, so code under a Hold must not take it again through flush(),
 * transfer() or eachPiece().
 */
#include "image/ThreadSafeContextImp.h"

#include "image/TileGrid.h"

#include <ovin/blit/BlitterFactories.h>
#include <ovin/image/StaticImage.h>
#include <ovin/image/TiledImage.h>

#include <algorithm>
#include <cstring>
#include <exception>

namespace Ovin {

namespace {

// Shares its index with widthOfType() and boxes_.
constexpr int kWidthBits[6] = {1, 8, 16, 32, 64, 128};

} // namespace

// Slow path of lock(), entered with the non-zero state that was seen there. The exchange writes
// kWaited even when it wins the guard, because other threads may still be asleep; the price is at
// most a needless notify in unlock(). An old value of 0 means that this thread now owns the guard.
void CacheGuard::wait(int seen)
{
    if (seen != kWaited)
        seen = state_.exchange(kWaited, std::memory_order_acquire);
    while (seen != 0) {
        // Returns at once if the state has already left kWaited, so a release just before this
        // call is not missed.
        state_.wait(kWaited, std::memory_order_relaxed);
        seen = state_.exchange(kWaited, std::memory_order_acquire);
    }
}

int widthOfType(DataModelAttributes::PixelType type)
{
    switch (type) {
    case DataModelAttributes::kPixel1:
    case DataModelAttributes::kPixelBitonal: return 0;
    case DataModelAttributes::kPixel8:
    case DataModelAttributes::kPixelGray:
    case DataModelAttributes::kPixelPalette: return 1;
    case DataModelAttributes::kPixel16:
    case DataModelAttributes::kPixelGray16i:
    case DataModelAttributes::kPixelGray16f: return 2;
    case DataModelAttributes::kPixel32:
    case DataModelAttributes::kPixelRgba:
    case DataModelAttributes::kPixelGray32f: return 3;
    case DataModelAttributes::kPixel64: return 4;
    case DataModelAttributes::kPixel128: return 5;
    }
    // A value outside the listed types is handled as 8 bits wide.
    return 1;
}

ThreadSafeContextImp::ThreadSafeContextImp(ImageRep* image, const Size& region, const Offset& at, int access,
                                           int cachedTiles)
    : image_(dynamic_cast<ImageImp*>(image)),
      pixelType_(image->dataModel().pixelType()),
      bitsPerPixel_(DataModel::bitsPerPixel(image->dataModel().bitsPerPixel())),
      x0_(at.x),
      y0_(at.y),
      x1_(at.x + region.width - 1),
      y1_(at.y + region.height - 1)
{
    // Works out the legal x range for each accessor width, since x counts units of that width and
    // not pixels. With 32-bit pixels, x0 10 and width 5, the 8-bit accessor gets 40 to 59 and the
    // 64-bit one gets 5 to 7, the width being rounded up to 3 units.
    for (int k = 0; k < 6; ++k) {
        const long long unit = kWidthBits[k];
        const long long x0 = x0_;
        const long long width = region.width;
        if (unit >= bitsPerPixel_) {
            const long long per = unit / bitsPerPixel_;
            boxes_[k].x0 = x0 / per;
            boxes_[k].x1 = boxes_[k].x0 + (width + per - 1) / per - 1;
        } else {
            const long long per = bitsPerPixel_ / unit;
            boxes_[k].x0 = per * x0;
            boxes_[k].x1 = per * (x0 + width) - 1;
        }
    }
    // Caller memory becomes a grid of one tile whose width comes from the stride, padding
    // included: 100 bytes at 24 bits give 33 pixels. It is writable whatever `access` says, and
    // guarded_ stays false.
    if (auto* memory = dynamic_cast<StaticImage*>(image)) {
        memory_ = memory->dataPtr();
        stride_ = memory->bytesPerRow();
        tileWidth_ = static_cast<int>(static_cast<long long>(stride_) * 8 / bitsPerPixel_);
        tileHeight_ = memory->size().height;
        tileRows_ = tileColumns_ = 1;
        pool_.construct(memory_, stride_, memory->size());
        forWrite_ = true;
    } else {
        tiled_ = dynamic_cast<TiledImage*>(image);
        tiled_->numTiles(tileRows_, tileColumns_);
        tileWidth_ = tiled_->tileSize().width;
        tileHeight_ = tiled_->tileSize().height;
        stride_ = tiled_->bytesPerTileRow();
        pool_.construct(tiled_, {tileRows_, tileColumns_}, cachedTiles);
        forWrite_ = access == ImageContext::kReadWrite;
        guarded_ = forWrite_;
    }
    outColor_ = image->clearColor();
}

// Leaving the image and closing the pool are tried separately, so a failure of the first does not
// keep the second from running. Exceptions arrive as pointers, hence the deletes. The failure is
// raised only at the end, and dropped if another exception is already unwinding, when a second
// throw could terminate the program.
ThreadSafeContextImp::~ThreadSafeContextImp() noexcept(false)
{
    copier_.reset();
    releaseTile();
    bool failed = false;
    try {
        if (id_ != ~0u)
            image_->unregisterContext(id_);
    } catch (OVINException* e) {
        delete e;
        failed = true;
    } catch (...) {
        failed = true;
    }
    try {
        pool_.close();
    } catch (OVINException* e) {
        delete e;
        failed = true;
    } catch (...) {
        failed = true;
    }
    if (failed && !std::uncaught_exceptions())
        ImageContextException::raise(ImageContextException::kInvalidImplementation);
}

// Also resets the colour to zero, so setOutOfBoundsColor() has to come after this call. getRow()
// and getTile() fill with the same colour.
void ThreadSafeContextImp::setOutOfBoundsBehavior(int behavior)
{
    returnColor_ = behavior == ImageContext::kUseOutOfBoundsColor;
    outColor_.setToZero();
}

void ThreadSafeContextImp::flush()
{
    Hold hold(*this);
    pool_.flushCache();
}

// The caller must already be under a Hold. The run is split at tile edges: with stride_ 30, 4
// bytes from byte 28 take 2 from tile column 0 and 2 from column 1. Bytes that are not reached
// keep what `value` held, which is why readers zero it first.
void ThreadSafeContextImp::transferHeld(int y, long long first, int bytes, unsigned char* value, bool store)
{
    long long at = first;
    const long long end = first + bytes;
    while (at < end) {
        const long long tileColumn = memory_ ? 0 : at / stride_;
        const long long rowEnd = memory_ ? stride_ : (tileColumn + 1) * stride_;
        if (tileColumn >= tileColumns_ || at >= rowEnd)
            return; // past the memory's row or the grid: reads stay 0
        Chunk* entry = pool_.entry({memory_ ? 0 : y / tileHeight_, static_cast<int>(tileColumn)});
        const auto here = static_cast<std::size_t>(std::min(end, rowEnd) - at);
        unsigned char* place = entry->row(y) + (at - entry->firstByte);
        if (store) {
            std::memcpy(place, value + (at - first), here);
            entry->changed = true;
        } else {
            std::memcpy(value + (at - first), place, here);
        }
        at += static_cast<long long>(here);
    }
}

// Writes outside the region raise even when reads there return the colour. Bounds are tested
// before access, so a bad position in a read-only context reports kOutOfBounds.
void ThreadSafeContextImp::checkWrite(int width, int x, int y) const
{
    if (!inside(width, x, y))
        ImageContextException::raise(ImageContextException::kOutOfBounds);
    if (!forWrite_)
        ImageContextException::raise(ImageContextException::kReadOnlyContext);
}

int ThreadSafeContextImp::get1(int x, int y)
{
    if (!inside(0, x, y)) {
        if (!returnColor_)
            ImageContextException::raise(ImageContextException::kOutOfBounds);
        return outColor_.data()[0];
    }
    unsigned char byte = 0;
    transfer(y, x >> 3, 1, &byte, false);
    // The leftmost pixel is the highest bit: x 10 lies in byte 1 and is shifted down by 5.
    return (byte >> (7 - (x & 7))) & 1;
}

void ThreadSafeContextImp::put1(int x, int y, int value)
{
    checkWrite(0, x, y);
    // One Hold spans the read and the store, so no flush from another thread falls between them.
    // transfer() would lock again and hang here.
    Hold hold(*this);
    unsigned char byte = 0;
    transferHeld(y, x >> 3, 1, &byte, false);
    const auto bit = static_cast<unsigned char>(0x80u >> (x & 7));
    byte = static_cast<unsigned char>(value ? byte | bit : byte & ~bit);
    transferHeld(y, x >> 3, 1, &byte, true);
}

ImagePixel ThreadSafeContextImp::getPixel(int x, int y)
{
    return readPixel(*this, pixelType_, x, y);
}

void ThreadSafeContextImp::putPixel(int x, int y, ImagePixel pixel)
{
    writePixel(*this, pixelType_, x, y, pixel);
}

// Made on first use and kept until destruction; a null result from the factory becomes
// std::bad_alloc.
PixelCopier& ThreadSafeContextImp::copier()
{
    if (!copier_) {
        copier_.reset(newPixelCopier(image_->dataModel().bitsPerPixel(), false, nullptr));
        if (!copier_)
            throw std::bad_alloc();
    }
    return *copier_;
}

// The run must be clipped or checked beforehand, as no bounds are tested here. With tiles 64 wide,
// x 60 and count 10 give one step with start 60, here 4, done 0, and a second with start 0, here
// 6, done 4.
template <class Step> void ThreadSafeContextImp::eachPiece(int y, int x, int count, bool store, Step&& step)
{
    Hold hold(*this);
    int done = 0;
    while (done < count) {
        const int column = x + done;
        const int tileColumn = memory_ ? 0 : column / tileWidth_;
        const int start = column - tileColumn * tileWidth_;
        const int here = std::min(count - done, tileWidth_ - start);
        Chunk* entry = pool_.entry({memory_ ? 0 : y / tileHeight_, tileColumn});
        step(entry->row(y), start, here, done);
        if (store)
            entry->changed = true;
        done += here;
    }
}

void ThreadSafeContextImp::getRow(int y, int x, int count, void* destination)
{
    if (count <= 0)
        return;
    auto* out = static_cast<unsigned char*>(destination);
    PixelCopier& copy = copier();
    // Widened to long long so that x + count cannot overflow int.
    const bool whole = y >= y0_ && y <= y1_ && x >= x0_ && static_cast<long long>(x) + count - 1 <= x1_;
    if (!whole && !returnColor_)
        ImageContextException::raise(ImageContextException::kOutOfBounds);
    // The colour goes in first, and a run that is only partly inside stops there: it returns
    // nothing but colour, with no pixels of the region.
    copy.draw(out, 0, outColor_, count);
    if (!whole)
        return;
    eachPiece(y, x, count, false,
              [&](unsigned char* row, int start, int here, int done) { copy.copy(out, done, row, start, here); });
}

void ThreadSafeContextImp::putRow(int y, int x, int count, void* source)
{
    // Comes before the count test, so even an empty run raises in a read-only context.
    if (!forWrite_)
        ImageContextException::raise(ImageContextException::kReadOnlyContext);
    if (count <= 0)
        return;
    auto* in = static_cast<unsigned char*>(source);
    PixelCopier& copy = copier();
    const long long last = static_cast<long long>(x) + count - 1;
    const bool whole = y >= y0_ && y <= y1_ && x >= x0_ && last <= x1_;
    if (!whole) {
        if (!returnColor_)
            ImageContextException::raise(ImageContextException::kOutOfBounds);
        if (y < y0_ || y > y1_)
            return;
        // Unlike getRow(), a partly outside run is clipped and the rest is stored. For columns 100
        // to 199, x 95 and count 10 store 100 to 104, and from - x skips the first 5 source
        // pixels.
        const int from = std::max(x, x0_);
        const auto to = static_cast<int>(std::min<long long>(last, x1_));
        if (from > to)
            return;
        eachPiece(y, from, to - from + 1, true, [&](unsigned char* row, int start, int here, int done) {
            copy.copy(row, start, in, from - x + done, here);
        });
        return;
    }
    eachPiece(y, x, count, true,
              [&](unsigned char* row, int start, int here, int done) { copy.copy(row, start, in, done, here); });
}

void ThreadSafeContextImp::setRow(int y, int x, int count, ImagePixel value)
{
    if (!forWrite_)
        ImageContextException::raise(ImageContextException::kReadOnlyContext);
    if (count <= 0)
        return;
    // There is no clipping here: a run that leaves the region raises whatever returnColor_ says.
    if (y < y0_ || y > y1_ || x < x0_ || static_cast<long long>(x) + count - 1 > x1_)
        ImageContextException::raise(ImageContextException::kOutOfBounds);
    PixelCopier& copy = copier();
    eachPiece(y, x, count, true,
              [&](unsigned char* row, int start, int here, int) { copy.draw(row, start, value, here); });
}

// Tests against the whole tile grid, not the context's region.
RowColumn ThreadSafeContextImp::checkedTile(int tileRow, int tileColumn) const
{
    if (tileRow < 0 || tileColumn < 0 || tileRow >= tileRows_ || tileColumn >= tileColumns_)
        ImageContextException::raise(ImageContextException::kOutOfBounds);
    return {tileRow, tileColumn};
}

bool ThreadSafeContextImp::getTile(int tileRow, int tileColumn, unsigned char*& data)
{
    // Hands out the caller's buffer itself from its start, without looking at the tile indices;
    // held_ stays empty.
    if (memory_) {
        data = memory_;
        return true;
    }
    if (held_.held())
        ImageContextException::raise(ImageContextException::kTileAlreadyAllocated);
    const RowColumn at = checkedTile(tileRow, tileColumn);
    // Stores changed pool entries first, since the tile is taken from tiled_ and not from the
    // pool.
    if (forWrite_)
        flush();
    PixelCopier& copy = copier();
    // The callback paints a tile buffer with the out-of-bounds colour, one row every stride_
    // bytes.
    data = held_.take(*tiled_, at, tiled_->bytesPerTile(), [&](unsigned char* blank) {
        for (int r = 0; r < tileHeight_; ++r)
            copy.draw(blank + static_cast<std::ptrdiff_t>(r) * stride_, 0, outColor_, tileWidth_);
    });
    return true;
}

// Does nothing when no tile is held, so the destructor can call it unconditionally.
void ThreadSafeContextImp::releaseTile()
{
    if (held_.held())
        held_.release(*tiled_);
}

bool ThreadSafeContextImp::putTile()
{
    // With nothing held this succeeds before the access test, which covers caller memory as well.
    if (!held_.held())
        return true;
    if (!forWrite_)
        ImageContextException::raise(ImageContextException::kReadOnlyContext);
    held_.put(*tiled_);
    return true;
}

bool ThreadSafeContextImp::tileHasData(int tileRow, int tileColumn)
{
    // Caller memory counts as present throughout, and the indices are not checked.
    if (memory_)
        return true;
    return HeldTile::hasData(*tiled_, checkedTile(tileRow, tileColumn));
}

} // namespace Ovin
