#pragma once

#include <ovin/base/Extents.h>
#include <ovin/blit/Blitters.h>
#include <ovin/image/ImageContext.h>
#include <ovin/pixel/DataBuffer.h>

#include "base/ByteOrder.h"
#include "image/HeldTile.h"

#include <memory>
#include <vector>

namespace Ovin {

class ImageRep;
class Tile;
class TiledImage;

/// A context for speed over safety on a tiled image: whole tiles in one block, single values with no bounds test,
/// no access check and no out-of-bounds colour. Coordinates inside the image are the caller's duty. Owned
/// directly by its one user, not registered with the image, and deleted before it. Stores by other writers are not
/// seen until a tile is loaded again.
class DirectTileContextImp final : public ImageContextImp {
public:
    /// `image` is a tiled image; room for `capacity` tiles (at least 1).
    DirectTileContextImp(ImageRep* image, int capacity);
    /// Writes changed tiles back.
    ~DirectTileContextImp() noexcept(false) override;

    /// Loads a tile into an entry, first in first out, and returns the entry's index.
    int loadTileRow(int tileRow, int tileColumn);

    DataModelAttributes::PixelType getPixelType() const override { return pixelType_; }
    void setOutOfBoundsBehavior(int) override {}
    void setOutOfBoundsColor(ImagePixel) override {}
    int get1(int x, int y) override { return (*at(y, x >> 3, false) >> (7 - (x & 7))) & 1; }
    unsigned char get8(int x, int y) override { return read<unsigned char>(x, y); }
    unsigned short get16(int x, int y) override { return read<unsigned short>(x, y); }
    unsigned int get32(int x, int y) override { return read<unsigned int>(x, y); }
    unsigned long long get64(int x, int y) override { return read<unsigned long long>(x, y); }
    _OVIN_DATA128 get128(int x, int y) override { return read<_OVIN_DATA128>(x, y); }
    void put1(int x, int y, int value) override;
    void put8(int x, int y, unsigned char value) override { write(x, y, value); }
    void put16(int x, int y, unsigned short value) override { write(x, y, value); }
    void put32(int x, int y, unsigned int value) override { write(x, y, value); }
    void put64(int x, int y, unsigned long long value) override { write(x, y, value); }
    void put128(int x, int y, _OVIN_DATA128 value) override { write(x, y, value); }
    void flush() override;
    ImagePixel getPixel(int x, int y) override;
    void putPixel(int x, int y, ImagePixel pixel) override;
    /// Row operations go through private tile copies and neither see nor update the entries.
    void getRow(int y, int x, int count, void* destination) override;
    void putRow(int y, int x, int count, void* source) override;
    void setRow(int y, int x, int count, ImagePixel value) override;
    bool getTile(int tileRow, int tileColumn, unsigned char*& data) override;
    void releaseTile() override;
    bool putTile() override;
    bool tileHasData(int tileRow, int tileColumn) override;

private:
    struct CacheEntry {
        int tileRow = -1;
        int tileColumn = -1;
        int firstRow = 0;
        long long firstByte = 0;
        std::vector<unsigned char*> rows;
        bool changed = false;
    };

    /// Byte `byte` of image row `y`, its tile found or loaded.
    unsigned char* at(int y, long long byte, bool store)
    {
        const int tileRow = y / tileHeight_;
        const auto tileColumn = static_cast<int>(byte / bytesPerTileRow_);
        int index = 0;
        while (index < inUse_ && (entries_[index].tileRow != tileRow || entries_[index].tileColumn != tileColumn))
            ++index;
        if (index == inUse_)
            index = loadTileRow(tileRow, tileColumn);
        CacheEntry& entry = entries_[index];
        entry.changed = entry.changed || store;
        return entry.rows[y - entry.firstRow] + (byte - entry.firstByte);
    }
    template <class T> T read(int x, int y)
    {
        return loadUnaligned<T>(at(y, static_cast<long long>(x) * static_cast<long long>(sizeof(T)), false));
    }
    template <class T> void write(int x, int y, T value)
    {
        storeUnaligned(at(y, static_cast<long long>(x) * static_cast<long long>(sizeof(T)), true), value);
    }
    void writeBack(CacheEntry& entry);
    RowColumn checkedTile(int tileRow, int tileColumn) const;
    PixelCopier& copier();
    /// Runs `step(tileData, rowInTile, startInTile, here, done)` over the tiles of a run, each held meanwhile.
    template <class Step> void eachTile(int y, int x, int count, bool store, Step&& step);

    TiledImage* image_;
    DataModelAttributes::PixelType pixelType_;
    int nextVictim_ = 0;
    int capacity_;
    int inUse_ = 0;
    int tileColumns_ = 0;
    int tileRows_ = 0;
    int tileHeight_ = 0;
    int tileWidth_ = 0;
    int bytesPerTileRow_ = 0;
    int bytesPerTile_ = 0;
    std::vector<CacheEntry> entries_;
    std::unique_ptr<unsigned char[]> storage_;
    HeldTile held_;
    std::unique_ptr<PixelCopier> copier_;
};

} // namespace Ovin
