#pragma once

#include <ovin/base/Export.h>
#include <ovin/image/ContextList.h>
#include <ovin/image/ImageRep.h>

#include <memory>

namespace Ovin {

/// An image over pixels in the caller's memory: rows of one stride, row y at `dataPtr() + y * bytesPerRow()`. The
/// memory stays the caller's and must outlive the image. It takes no locks: operations that touch the same rows
/// must not run at once. It cannot be copied, takes no reactors and is never modified in its own view.
class OVIN_API StaticImage final : public ImageImp {
public:
    StaticImage();
    ~StaticImage() override;
    StaticImage(const StaticImage&) = delete;
    StaticImage& operator=(const StaticImage&) = delete;

    /// Not offered: false.
    bool construct(ImageRep* other) override;
    bool construct(const Size& size, const DataModel* model, ImagePixel clearColor,
                   DataModel::TileSize tileSize) override;
    /// Lays the image over `bytes` bytes at `data`. Throws `ImageConstructionException*` type 7 for null memory,
    /// 2 for a size not above 0, 6 for a stride below one row's bytes and 5 for memory below stride × height.
    bool construct(void* data, int bytes, int rowStride, const Size& size, const DataModel* model) override;
    bool construct(RowProviderInterface* rows, int orientation, DataModel::TileSize tileSize) override;
    bool construct(FileReadDescriptor& file, DataModel::TileSize tileSize) override;

    /// The same registered image.
    bool operator==(const ImageRep& other) const override;
    const Size& size() const override { return size_; }
    /// One tile: 1 and 1.
    int numTiles(int& tileRows, int& tileColumns) const override;
    /// As wide as the stride, as high as the image.
    Size tileSize() const override;
    const DataModel& dataModel() const override { return *model_; }
    FileReadDescriptor* fileReadDescriptor() const override { return nullptr; }
    const ImagePixel& clearColor() const override { return clear_; }
    void setClearColor(ImagePixel color) override;
    bool isValid() const override { return data_ != nullptr; }
    bool isModified() const override { return false; }
    bool usesUserBuffer() const override { return true; }
    void setDataModel(const DataModel& model) override;
    /// A context over the region, writable whatever `access`. Throws `ImageException*` type 0 "Image::createContext:
    /// Region Out Of Bounds" for a region not wholly inside.
    ImageContextRep* createContext(int access, const Size& region, const Offset& at, int cachedTiles) override;

    /// Throw `ImageException*` type 0 "Image::read: Region Out Of Bounds" for a region not wholly inside.
    RowProviderInterface* read(const Size& region, const Offset& at) const override;
    RowProviderInterface* read(const Size& region, const Offset& at, int orientation) const override;
    void clear() override;
    void paste(RowProviderInterface* rows, const Offset& at, bool transparent) override;
    void blend(RowProviderInterface* rows, const Offset& at, int opacity, bool transparent) override;
    /// Writes rows stored bottom-up: the image's row y lies at `dataPtr() + (height - 1 - y) * bytesPerRow()`.
    void bottomUpPaste(RowProviderInterface* rows, const Offset& at, bool transparent);
    /// Stream row c becomes image column c, from image row `at.x` down, its first pixel lowest.
    void columnarPaste(RowProviderInterface* rows, const Offset& at) override;
    /// Throw `ImageException*` type 2.
    void addReactor(ImageReactorInterface* reactor) override;
    void removeReactor(ImageReactorInterface* reactor) override;
    bool disablePerTileLocking(bool) override { return false; }

    unsigned id() const override { return id_; }
    void setId(unsigned id) override { id_ = id; }
    void unregisterContext(unsigned id) override { contexts_.remove(id); }

    unsigned char* dataPtr() const { return data_; }
    int bytesPerRow() const { return stride_; }

private:
    enum class Mode { kPaste, kBottomUp, kBlend };
    void write(RowProviderInterface* rows, const Offset& at, bool transparent, Mode mode, int opacity);
    std::unique_ptr<RowProviderInterface> converted(RowProviderInterface* rows, const char* message) const;

    unsigned char* data_ = nullptr;
    Size size_;
    ImagePixel clear_;
    std::unique_ptr<DataModel> model_;
    int stride_ = 0;
    unsigned id_ = 0;
    ContextList contexts_;
};

} // namespace Ovin
