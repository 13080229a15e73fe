#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/base/Orientation.h>
#include <ovin/image/ImageContext.h>
#include <ovin/image/ImageRep.h>

namespace Ovin {

class Internal;

/// The handle through which callers own an image: a tiled image, an image over caller memory, or empty. Copies of a
/// tiled image share its tiles until one of them writes. Making, assigning and deleting handles of one image from
/// several threads is the caller's to serialise; the image itself locks its own state.
class OVIN_API Image {
public:
    /// The empty image.
    Image();
    /// A copy that shares the other's tiles. Throws `ImageConstructionException*` type 3 for an image over caller
    /// memory.
    Image(const Image& other);
    /// A blank tiled image of `clearColor`; `model` stays the caller's.
    Image(const Size& size, const DataModel* model, ImagePixel clearColor,
          DataModel::TileSize tileSize = DataModel::kTileDefault);
    /// An image over `bytes` bytes of the caller's memory at `data`, rows `rowStride` bytes apart; the memory must
    /// outlive the image. `model` stays the caller's.
    Image(void* data, int bytes, int rowStride, const Size& size, const DataModel* model);
    /// A tiled image filled from `rows`, which it takes and deletes.
    explicit Image(RowProviderInterface* rows, DataModel::TileSize tileSize = DataModel::kTileDefault);
    /// The same for rows laid out in `orientation`.
    Image(RowProviderInterface* rows, Orientation orientation, DataModel::TileSize tileSize = DataModel::kTileDefault);
    /// A tiled image of the descriptor's selected frame.
    explicit Image(FileReadDescriptor& file, DataModel::TileSize tileSize = DataModel::kTileDefault);
    ~Image();

    /// Throws `ImageConstructionException*` type 3 for an image over caller memory, leaving this one as it was.
    Image& operator=(const Image& other);
    /// Replaces the image by a tiled one filled from `rows`, which it takes.
    Image& operator=(RowProviderInterface* rows);
    /// Two empty handles are equal; tiled images equal only themselves.
    bool operator==(const Image& other) const;
    bool operator!=(const Image& other) const { return !(*this == other); }

    const Size& size() const { return rep_->size(); }
    int numTiles(int& tileRows, int& tileColumns) const { return rep_->numTiles(tileRows, tileColumns); }
    Size tileSize() const { return rep_->tileSize(); }
    const DataModel& dataModel() const { return rep_->dataModel(); }
    FileReadDescriptor* fileReadDescriptor() const { return rep_->fileReadDescriptor(); }
    const ImagePixel& clearColor() const { return rep_->clearColor(); }
    void setClearColor(ImagePixel color) { rep_->setClearColor(color); }
    bool isValid() const { return rep_->isValid(); }
    bool isModified() const { return rep_->isModified(); }
    bool usesUserBuffer() const { return rep_->usesUserBuffer(); }
    void setDataModel(const DataModel& model) { rep_->setDataModel(model); }

    /// Rows of `region` at `at`, top to bottom. The caller owns the provider and deletes it before the image.
    /// Throws `ImageException*` when the region leaves the image; null for the empty image.
    RowProviderInterface* read(const Size& region, const Offset& at) const { return rep_->read(region, at); }
    /// The same in `orientation`.
    RowProviderInterface* read(const Size& region, const Offset& at, Orientation orientation) const
    {
        return rep_->read(region, at, orientation);
    }
    /// A context over the region, keeping up to `cachedTiles` tile copies; the caller deletes it before the image.
    /// Throws `ImageException*` type 0 when the region leaves the image, type 5 on the empty image.
    ImageContext* createContext(ImageContext::Access access, const Size& region, const Offset& at, int cachedTiles);
    /// The same over the whole image.
    ImageContext* createContext(ImageContext::Access access, int cachedTiles);
    void clear() { rep_->clear(); }
    /// Writes `rows`, which it takes, with its top left pixel at `at`; the part outside the image is dropped.
    /// Throws `ImageException*` type 5 on the empty image, leaving `rows` with the caller.
    void paste(RowProviderInterface* rows, const Offset& at, bool transparent = false);
    /// Blends RGBA `rows`, which it takes, at `opacity` (0 to 255) into an RGB image.
    void blend(RowProviderInterface* rows, const Offset& at, int opacity, bool transparent = false)
    {
        rep_->blend(rows, at, opacity, transparent);
    }
    /// Writes `rows`, which it takes, as columns: row i becomes column `at.x` + i, read bottom to top.
    void columnarPaste(RowProviderInterface* rows, const Offset& at);
    void addReactor(ImageReactorInterface* reactor) { rep_->addReactor(reactor); }
    void removeReactor(ImageReactorInterface* reactor) { rep_->removeReactor(reactor); }
    bool disablePerTileLocking(bool disable) { return rep_->disablePerTileLocking(disable); }

private:
    friend class Internal;
    /// Makes the representation of the same kind as `other`'s, as a copy of it, and registers it.
    static ImageImp* copyOf(const ImageImp* other, const char* where);
    void adopt(ImageImp* rep);

    ImageImp* rep_ = nullptr;
};

} // namespace Ovin
