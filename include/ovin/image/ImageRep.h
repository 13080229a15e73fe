#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/runtime/HeapOperators.h>

namespace Ovin {

class FileReadDescriptor;
class ImageContextRep;
class RowProviderInterface;

/// Told of changes to an image it was added to. Called on the writing thread, with the image's reactor list
/// locked: it must not add or remove reactors of the same image.
class OVIN_API ImageReactorInterface {
public:
    virtual ~ImageReactorInterface() = default;
    /// The tile at (`row`, `column`) of the image's tile grid was written.
    virtual void onModified(int row, int column);
};

/// What an image handle holds: a tiled image, an image over caller memory or the empty image. Row providers that
/// the operations take become the representation's; those they return are the caller's, to delete before the
/// image. Failures throw `ImageException*` or `ImageConstructionException*`.
class OVIN_API ImageRep {
public:
    virtual ~ImageRep() = default;

    /// The construct forms answer false when the representation does not offer them.
    virtual bool construct(ImageRep* other) = 0;
    virtual bool construct(const Size& size, const DataModel* model, ImagePixel clearColor,
                           DataModel::TileSize tileSize) = 0;
    virtual bool construct(void* data, int bytes, int rowStride, const Size& size, const DataModel* model) = 0;
    /// Takes `rows`, laid out in the orientation code `orientation`, and deletes it.
    virtual bool construct(RowProviderInterface* rows, int orientation, DataModel::TileSize tileSize) = 0;
    virtual bool construct(FileReadDescriptor& file, DataModel::TileSize tileSize) = 0;

    virtual bool operator==(const ImageRep& other) const = 0;
    virtual const Size& size() const = 0;
    /// Tile rows and tile columns of the grid, rows first; returns their product.
    virtual int numTiles(int& tileRows, int& tileColumns) const = 0;
    virtual Size tileSize() const = 0;
    virtual const DataModel& dataModel() const = 0;
    /// Null when the image keeps no file.
    virtual FileReadDescriptor* fileReadDescriptor() const = 0;
    virtual const ImagePixel& clearColor() const = 0;
    virtual void setClearColor(ImagePixel color) = 0;
    virtual bool isValid() const = 0;
    virtual bool isModified() const = 0;
    /// Whether the pixels lie in the caller's memory.
    virtual bool usesUserBuffer() const = 0;
    virtual void setDataModel(const DataModel& model) = 0;
    /// A new context over the region, registered with the image; the caller wraps and owns it. `access` is an
    /// `ImageContext::Access` code.
    virtual ImageContextRep* createContext(int access, const Size& region, const Offset& at, int cachedTiles) = 0;

    /// Rows of the region, top row first.
    virtual RowProviderInterface* read(const Size& region, const Offset& at) const = 0;
    /// Rows of the region in the orientation code `orientation` (0 to 7).
    virtual RowProviderInterface* read(const Size& region, const Offset& at, int orientation) const = 0;
    /// Every pixel becomes the clear colour.
    virtual void clear() = 0;
    /// Writes `rows` with its top left pixel at `at`, skipping transparent pixels when asked.
    virtual void paste(RowProviderInterface* rows, const Offset& at, bool transparent) = 0;
    /// Blends RGBA `rows` at `opacity` (0 to 255) into an RGB image.
    virtual void blend(RowProviderInterface* rows, const Offset& at, int opacity, bool transparent) = 0;
    virtual void addReactor(ImageReactorInterface* reactor) = 0;
    virtual void removeReactor(ImageReactorInterface* reactor) = 0;
    /// For callers that use the image from one thread only. Returns whether per-tile locking is off afterwards.
    virtual bool disablePerTileLocking(bool disable) = 0;

protected:
    ImageRep() = default;
    ImageRep(const ImageRep&) = default;
    ImageRep& operator=(const ImageRep&) = default;
};

/// The base of the representations the library makes: they live on the library heap and carry the id that the
/// session gave them.
class OVIN_API ImageImp : public ImageRep, public HeapOperators {
public:
    using HeapOperators::operator new;
    using HeapOperators::operator delete;

    virtual unsigned id() const = 0;
    virtual void setId(unsigned id) = 0;
    /// Forgets a context of the image that is going away.
    virtual void unregisterContext(unsigned id) = 0;
    /// Writes a stream whose rows are columns of the image, bottom to top: row i becomes column `at.x` + i.
    virtual void columnarPaste(RowProviderInterface* rows, const Offset& at) = 0;
};

} // namespace Ovin
