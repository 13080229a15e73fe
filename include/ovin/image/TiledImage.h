#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/image/ContextList.h>
#include <ovin/image/ImageRep.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace Ovin {

class BoundingBox;
class FileReadDescriptorImp;
class ImageContext;
class PagingSystemInterface;
struct TileMemoryBlock;
class RegionFileSpare;
class Tile;
class TileGrid;

/// An image cut into square tiles that the session's pagers keep, in memory and swap files. Copies share tiles
/// until one of them writes. Any thread may read and write; writers of one region at once are the caller's to
/// order.
class OVIN_API TiledImage final : public ImageImp {
public:
    TiledImage();
    TiledImage(const TiledImage&) = delete;
    TiledImage& operator=(const TiledImage&) = delete;
    ~TiledImage() override;

    /// Shares the tiles of another tiled image.
    bool construct(ImageRep* other) override;
    /// A blank image; `model` stays the caller's.
    bool construct(const Size& size, const DataModel* model, ImagePixel clearColor,
                   DataModel::TileSize tileSize) override;
    /// Not offered: false.
    bool construct(void* data, int bytes, int rowStride, const Size& size, const DataModel* model) override;
    bool construct(RowProviderInterface* rows, int orientation, DataModel::TileSize tileSize) override;
    /// Decodes the descriptor's frame into tiles, keeping a copy of the descriptor as the session's setting says.
    /// Throws `ImageConstructionException*` type 2 for a frame without a model or rows, or wider or higher than
    /// 8,388,480 pixels.
    bool construct(FileReadDescriptor& file, DataModel::TileSize tileSize) override;
    /// A blank scratch image for one thread: no tile locks.
    bool construct_temporary(const Size& size, const DataModel* model, ImagePixel clearColor,
                             DataModel::TileSize tileSize);

    /// Always false: two tiled images are never the same one.
    bool operator==(const ImageRep& other) const override;
    const Size& size() const override { return size_; }
    int numTiles(int& tileRows, int& tileColumns) const override;
    Size tileSize() const override { return {edge_, edge_}; }
    const DataModel& dataModel() const override { return *model_; }
    FileReadDescriptor* fileReadDescriptor() const override { return descriptor_.get(); }
    const ImagePixel& clearColor() const override { return clear_; }
    /// Throws `ImageException*` type 4 for a colour of another pixel type.
    void setClearColor(ImagePixel color) override;
    bool isValid() const override { return valid_; }
    bool isModified() const override { return modified_.load(std::memory_order_acquire); }
    bool usesUserBuffer() const override { return false; }
    /// Throws `ImageException*` type 1 for a model of another pixel size.
    void setDataModel(const DataModel& model) override;
    /// Throws `ImageException*` type 0 "Image::createContext: Region Out Of Bounds" for a region not wholly inside.
    ImageContextRep* createContext(int access, const Size& region, const Offset& at, int cachedTiles) override;

    /// Throw `ImageException*` type 0 "Image::read: Region Out Of Bounds" for a region not wholly inside. They, the
    /// writes and `clear` first store what the contexts open for writing have changed, dropping their tile copies.
    RowProviderInterface* read(const Size& region, const Offset& at) const override;
    RowProviderInterface* read(const Size& region, const Offset& at, int orientation) const override;
    void clear() override;
    void paste(RowProviderInterface* rows, const Offset& at, bool transparent) override;
    /// Throws `ImageException*` type 3 "TiledImage:blend" on an image that is not RGB.
    void blend(RowProviderInterface* rows, const Offset& at, int opacity, bool transparent) override;
    /// Writes `rows`, which it takes, laid out in `orientation` with the top left of the footprint at `at`.
    void pasteOriented(RowProviderInterface* rows, const Offset& at, int orientation);
    void columnarPaste(RowProviderInterface* rows, const Offset& at) override;
    void addReactor(ImageReactorInterface* reactor) override;
    void removeReactor(ImageReactorInterface* reactor) override;
    bool disablePerTileLocking(bool disable) override;

    unsigned id() const override { return id_; }
    void setId(unsigned id) override { id_ = id; }
    void unregisterContext(unsigned id) override { contexts_.remove(id); }
    /// The image's own read context over the whole image, made on first use and owned by the image; null for an
    /// image not built. Threads asking at once get the same context, but it serves one thread at a time. It lives
    /// until `releaseDefaultCxt`, a blend, an oriented or columnar paste (which delete it) or the image's end;
    /// a plain paste only drops its tile copies.
    ImageContext* getDefaultCxt();
    void releaseDefaultCxt() { contexts_.releaseDefault(); }
    /// Tiles that the default context caches: one and a half tile edges, at most about 2^30 bytes of them.
    int defaultContextTiles() const;

    /// Identifies the images that share one origin: copies carry their source's.
    std::uint64_t lineage() const { return lineage_; }
    int bytesPerTile() const;
    int bytesPerTileRow() const;
    /// The tile of a pixel.
    RowColumn whichTile(int row, int column) const { return {row / edge_, column / edge_}; }
    /// Whether any tile is shared with another image.
    bool isClonal() const;
    /// Closes the file of this image and of every image of its lineage, and moves their tiles that the
    /// file still serves into the swap pager, so that the file may go away. Reads then come from the tiles.
    void closeImageFile();
    /// Lets go of this image's own copy of its file; reads no longer go straight to the file.
    void closeFileDescriptor();

    // Tile access for the composers, decomposers and contexts. The lock forms return the tile at the position,
    // which stays valid until the lock is released. A position outside the grid throws `ImageException*` type 0.
    Tile* lockToRead(const RowColumn& at) const;
    Tile* lockToWrite(const RowColumn& at);
    void unlock(const Tile* tile) const;
    void releaseWriteLock(Tile* tile);
    /// Stores one tile (null: blank) under the caller's write lock of it, and tells the reactors.
    void writeTile(const RowColumn& at, const unsigned char* data);
    /// Stores `count` tiles along tile row `row` from `column` on; takes the locks itself.
    void writeTiles(int row, int column, int count, const unsigned char* data);
    /// Stores `count` tiles down tile column `column` from `row` on; note the order of the arguments.
    void writeColumnTiles(int column, int row, int count, const unsigned char* data);
    /// Fills memory with the clear colour.
    void clear(unsigned char* data, int bytes) const;
    /// Reads the tiles of a band: `count` tiles from `first` along tile row `band` (or down tile column `band`)
    /// into the job's memory, one every `block.tileBytes`; blank tiles become the clear colour. The address is read
    /// anew after every paging call, which may exchange the job's buffer.
    void pageInTiles(int band, int first, int count, bool columns, TileMemoryBlock& block) const;
    /// As above, for a caller that overwrites every pixel of `overwritten` (a part of the image) before the tiles
    /// are read or stored: of a tile never written, only what lies outside it is cleared.
    void pageInTiles(int band, int first, int count, bool columns, TileMemoryBlock& block,
                     const BoundingBox& overwritten) const;

    /// The object lock: held for reading while a copy is made from this image, and for writing while it is
    /// destroyed. Each claim waits for the lock and returns whether it was obtained.
    bool getObjectReadLock() const;
    void releaseObjectReadLock() const;
    bool getObjectWriteLock() const;
    void releaseObjectWriteLock() const;

private:
    /// The images of one lineage, which share tiles. Its mutex is held while a copy shares its source's tiles, while
    /// an image leaves, and while a closed file's tiles move, so that a tile moves for every grid that holds it.
    struct Lineage;
    /// This image's place in its lineage, left after the contexts are gone and before the tiles go.
    class Membership {
    public:
        explicit Membership(TiledImage* image);
        ~Membership();
        Membership(const Membership&) = delete;
        Membership& operator=(const Membership&) = delete;
        /// Leaves the own lineage for `other`, whose mutex the caller holds.
        void join(const std::shared_ptr<Lineage>& other);
        const std::shared_ptr<Lineage>& lineage() const { return lineage_; }

    private:
        TiledImage* image_;
        std::shared_ptr<Lineage> lineage_;
    };

    void checkRegion(const Size& region, const Offset& at, const char* message) const;
    void build(const Size& size, const DataModel& model, DataModel::TileSize tileSize, bool locks);
    /// The fields and shared tiles of a copy, under the source's object read lock.
    void copyFrom(TiledImage& source);
    /// Converts `rows` to this image's model, clips them to the image and writes them.
    void write(RowProviderInterface* rows, const Offset& at, int orientation, bool transparent, bool blend,
               int opacity);
    void tellReactors(int row, int column, int count, bool down);
    void keepFilePerSetting();
    /// Rows of a region straight from the file, or null when the file does not serve it.
    RowProviderInterface* readFromFile(const Size& region, const Offset& at) const;
    void switchTilesToDefaultPager(const std::vector<TiledImage*>& family) const;
    /// Builds the grid over the file's own tiles or over tiles loaded on first touch; false when neither serves.
    bool overFile(FileReadDescriptorImp& imp, FileReadDescriptor& copy, const DataModel& model, const Size& size,
                  DataModel::TileSize tileSize, bool chosen);

    unsigned id_ = 0;
    std::uint64_t lineage_ = 0;
    std::unique_ptr<TileGrid> grid_;
    std::unique_ptr<FileReadDescriptor> descriptor_;
    mutable std::mutex fileMutex_; ///< guards the descriptor between reads and closing
    /// Regions of the unmodified image are read straight from the file, which reads reduced resolutions or loads
    /// the image's tiles when they are first touched.
    std::atomic<bool> regionsFromFile_{false};
    /// The descriptor that the last region read from the file let go of, kept for the next one.
    std::shared_ptr<RegionFileSpare> spare_;
    std::unique_ptr<DataModel> model_;
    ImagePixel clear_;
    Size size_;
    int edge_ = 0;
    mutable std::shared_mutex objectLock_;
    mutable std::mutex reactorMutex_;
    std::vector<ImageReactorInterface*> reactors_;
    std::atomic<bool> modified_{false};
    bool valid_ = false;
    bool lockingFixed_ = false;
    bool leaving_ = false; ///< set, under the lineage's mutex, once the destructor has begun
    Membership family_{this};
    // Last, so that contexts still registered are deleted while the tiles are there and the image is in its lineage.
    ContextList contexts_;
};

/// The tile size that wastes least padding for an image of `size` in `model`.
OVIN_API DataModel::TileSize recommendTileSize(Size size, const DataModel* model);

} // namespace Ovin
