/*
 * Lets an `Image` without pixels hold a real object instead of a null pointer, so that size, model
 * and validity can be asked of it at any time. Most mutators are empty and each `construct`
 * refuses, so it never turns into a usable image; `Image` replaces it with another representation
 * instead.
 */
#pragma once

#include <ovin/image/ImageRep.h>

namespace Ovin {

/// The representation of an empty image: every operation changes nothing and answers neutrally.
class NullImageImp final : public ImageImp {
public:
    // `dataModel` returns a reference, so a placeholder model has to exist.
    NullImageImp() : model_(DataModelAttributes::kDataNone, DataModelAttributes::kBits1, 1) {}

    bool construct(ImageRep*) override { return false; }
    bool construct(const Size&, const DataModel*, ImagePixel, DataModel::TileSize) override { return false; }
    bool construct(void*, int, int, const Size&, const DataModel*) override { return false; }
    bool construct(RowProviderInterface*, int, DataModel::TileSize) override { return false; }
    bool construct(FileReadDescriptor&, DataModel::TileSize) override { return false; }
    // Any two empty images are equal, whatever their ids.
    bool operator==(const ImageRep& other) const override { return dynamic_cast<const NullImageImp*>(&other); }
    const Size& size() const override { return size_; }
    // Leaves both arguments as they were, so only the returned 0 tells the caller that there are
    // no tiles.
    int numTiles(int&, int&) const override { return 0; }
    Size tileSize() const override { return {}; }
    const DataModel& dataModel() const override { return model_; }
    FileReadDescriptor* fileReadDescriptor() const override { return nullptr; }
    const ImagePixel& clearColor() const override { return clear_; }
    void setClearColor(ImagePixel) override {}
    bool isValid() const override { return false; }
    bool isModified() const override { return false; }
    bool usesUserBuffer() const override { return false; }
    void setDataModel(const DataModel&) override {}
    // `Image::createContext` tests for this kind first and throws, so this null doesn't reach a
    // wrapper.
    ImageContextRep* createContext(int, const Size&, const Offset&, int) override { return nullptr; }
    RowProviderInterface* read(const Size&, const Offset&) const override { return nullptr; }
    RowProviderInterface* read(const Size&, const Offset&, int) const override { return nullptr; }
    void clear() override {}
    void paste(RowProviderInterface*, const Offset&, bool) override {}
    void blend(RowProviderInterface*, const Offset&, int, bool) override {}
    void addReactor(ImageReactorInterface*) override {}
    void removeReactor(ImageReactorInterface*) override {}
    bool disablePerTileLocking(bool) override { return false; }
    unsigned id() const override { return id_; }
    // The id does change, because empty images are enrolled with the session like the others.
    void setId(unsigned id) override { id_ = id; }
    void unregisterContext(unsigned) override {}
    void columnarPaste(RowProviderInterface*, const Offset&) override {}

private:
    unsigned id_ = 0;
    Size size_;
    DataModel model_;
    ImagePixel clear_;
};

} // namespace Ovin
