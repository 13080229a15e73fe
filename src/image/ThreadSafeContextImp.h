#pragma once

#include "base/ByteOrder.h"
#include "image/ChunkPool.h"
#include "image/HeldTile.h"

#include <ovin/blit/Blitters.h>
#include <ovin/image/ImageContext.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>

namespace Ovin {

class ImageImp;
class Tile;
class TiledImage;

/// The accessor through which pixels of a type are reached: 0 to 5 for 1, 8, 16, 32, 64 and 128 bits.
int widthOfType(DataModelAttributes::PixelType type);

/// A pixel of `type` read through the context's accessor for that type.
template <class Context> ImagePixel readPixel(Context& context, DataModelAttributes::PixelType type, int x, int y)
{
    ImagePixel pixel(type);
    switch (widthOfType(type)) {
    case 0: pixel.data()[0] = static_cast<std::uint8_t>(context.get1(x, y)); break;
    case 1: pixel.data()[0] = context.get8(x, y); break;
    case 2: pixel.setValue16(context.get16(x, y)); break;
    case 3: pixel.setValue32(context.get32(x, y)); break;
    case 4: pixel.setValue64(context.get64(x, y)); break;
    default: {
        const _OVIN_DATA128 value = context.get128(x, y);
        std::memcpy(pixel.data(), value.words, sizeof value.words);
    }
    }
    return pixel;
}

/// The leading bytes of `pixel` written through the context's accessor for `type`.
template <class Context>
void writePixel(Context& context, DataModelAttributes::PixelType type, int x, int y, const ImagePixel& pixel)
{
    switch (widthOfType(type)) {
    case 0: context.put1(x, y, pixel.data()[0]); break;
    case 1: context.put8(x, y, pixel.value8()); break;
    case 2: context.put16(x, y, pixel.value16()); break;
    case 3: context.put32(x, y, pixel.value32()); break;
    case 4: context.put64(x, y, pixel.value64()); break;
    default: {
        _OVIN_DATA128 value;
        std::memcpy(value.words, pixel.data(), sizeof value.words);
        context.put128(x, y, value);
    }
    }
}

/// Keeps a context's own thread apart from another thread that flushes the context's tile copies. Taking and
/// letting go are one atomic exchange each, with no call, while nobody waits; a waiter sleeps.
class CacheGuard {
public:
    void lock()
    {
        int seen = 0;
        if (!state_.compare_exchange_strong(seen, 1, std::memory_order_acquire, std::memory_order_relaxed))
            wait(seen);
    }
    void unlock()
    {
        if (state_.exchange(0, std::memory_order_release) == kWaited)
            state_.notify_one();
    }

private:
    static constexpr int kWaited = 2;
    void wait(int seen);

    std::atomic<int> state_{0}; ///< 0 free, 1 held, 2 held while someone may wait
};

/// The context that works on private copies of tiles, so that contexts of one image can serve several threads;
/// over caller memory it works on the memory itself.
///
/// A context open for writing over tiles, and the image's default context, may also be flushed by the image on
/// another thread: reads, writes and clears of the image first store what such contexts have changed. That flush
/// waits for the call the context's own thread is in, if any, and the next call waits for the flush, so every store
/// made through the context before a read or write of the image began is in it, except a changed copy of a tile that
/// the flushing thread holds from `getTile`, which stays for later. The context's thread must not hold a tile from
/// `getTile` while it writes or clears the same image.
class ThreadSafeContextImp final : public ImageContextImp {
public:
    /// `image` is a tiled image or an image over caller memory; the region lies inside it.
    ThreadSafeContextImp(ImageRep* image, const Size& region, const Offset& at, int access, int cachedTiles);
    /// Writes changed copies back, then leaves the image. Throws `ImageContextException*` type 3 when either fails.
    ~ThreadSafeContextImp() noexcept(false) override;

    bool isForWrite() const { return forWrite_; }
    /// Lets the image flush this read-only context from other threads too (its default context).
    void shareWithImage() { guarded_ = tiled_ != nullptr; }

    DataModelAttributes::PixelType getPixelType() const override { return pixelType_; }
    void setOutOfBoundsBehavior(int behavior) override;
    void setOutOfBoundsColor(ImagePixel color) override { outColor_ = color; }
    int get1(int x, int y) override;
    unsigned char get8(int x, int y) override { return read<unsigned char>(1, x, y); }
    unsigned short get16(int x, int y) override { return read<unsigned short>(2, x, y); }
    unsigned int get32(int x, int y) override { return read<unsigned int>(3, x, y); }
    unsigned long long get64(int x, int y) override { return read<unsigned long long>(4, x, y); }
    _OVIN_DATA128 get128(int x, int y) override { return read<_OVIN_DATA128>(5, x, y); }
    void put1(int x, int y, int value) override;
    void put8(int x, int y, unsigned char value) override { write(1, x, y, value); }
    void put16(int x, int y, unsigned short value) override { write(2, x, y, value); }
    void put32(int x, int y, unsigned int value) override { write(3, x, y, value); }
    void put64(int x, int y, unsigned long long value) override { write(4, x, y, value); }
    void put128(int x, int y, _OVIN_DATA128 value) override { write(5, x, y, value); }
    void flush() override;
    ImagePixel getPixel(int x, int y) override;
    void putPixel(int x, int y, ImagePixel pixel) override;
    void getRow(int y, int x, int count, void* destination) override;
    void putRow(int y, int x, int count, void* source) override;
    void setRow(int y, int x, int count, ImagePixel value) override;
    bool getTile(int tileRow, int tileColumn, unsigned char*& data) override;
    void releaseTile() override;
    bool putTile() override;
    bool tileHasData(int tileRow, int tileColumn) override;

private:
    struct Box {
        long long x0, x1;
    };
    bool inside(int width, int x, int y) const
    {
        return y >= y0_ && y <= y1_ && x >= boxes_[width].x0 && x <= boxes_[width].x1;
    }
    /// Holds the cache guard, for contexts that the image may flush from another thread.
    class Hold {
    public:
        explicit Hold(ThreadSafeContextImp& context) : guard_(context.guarded_ ? &context.guard_ : nullptr)
        {
            if (guard_)
                guard_->lock();
        }
        ~Hold()
        {
            if (guard_)
                guard_->unlock();
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        CacheGuard* guard_;
    };

    /// Copies `bytes` bytes of row `y` from byte column `first` to or from `value`; bytes past the memory's row or
    /// the grid read as 0 and are not written.
    void transfer(int y, long long first, int bytes, unsigned char* value, bool store)
    {
        Hold hold(*this);
        transferHeld(y, first, bytes, value, store);
    }
    void transferHeld(int y, long long first, int bytes, unsigned char* value, bool store);
    template <class T> T read(int width, int x, int y)
    {
        if (!inside(width, x, y)) {
            if (!returnColor_)
                ImageContextException::raise(ImageContextException::kOutOfBounds);
            return loadUnaligned<T>(outColor_.data());
        }
        T value{};
        transfer(y, static_cast<long long>(x) * static_cast<long long>(sizeof value), sizeof value,
                 reinterpret_cast<unsigned char*>(&value), false);
        return value;
    }
    template <class T> void write(int width, int x, int y, T value)
    {
        checkWrite(width, x, y);
        transfer(y, static_cast<long long>(x) * static_cast<long long>(sizeof value), sizeof value,
                 reinterpret_cast<unsigned char*>(&value), true);
    }
    void checkWrite(int width, int x, int y) const;
    /// Runs `step(row, firstPixelInRow, pixelsHere, pixelsDone)` over the tiles of a run inside the region, holding
    /// the cache guard.
    template <class Step> void eachPiece(int y, int x, int count, bool store, Step&& step);
    PixelCopier& copier();
    RowColumn checkedTile(int tileRow, int tileColumn) const;

    ImageImp* image_;
    TiledImage* tiled_ = nullptr;
    DataModelAttributes::PixelType pixelType_;
    int bitsPerPixel_;
    int x0_, y0_, x1_, y1_;
    std::array<Box, 6> boxes_{};
    ChunkPool pool_;
    unsigned char* memory_ = nullptr;
    int stride_ = 0;
    int tileWidth_ = 0;
    int tileHeight_ = 0;
    int tileColumns_ = 0;
    int tileRows_ = 0;
    HeldTile held_;
    std::unique_ptr<PixelCopier> copier_;
    ImagePixel outColor_;
    bool forWrite_ = false;
    bool returnColor_ = false;
    /// Set when the image may flush the tile copies from another thread: then every use of them holds `guard_`.
    bool guarded_ = false;
    CacheGuard guard_;
};

} // namespace Ovin
