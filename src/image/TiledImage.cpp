/*
 * Builds an image over a grid of tiles and moves pixels in and out of it. An image starts blank,
 * from rows, as a copy that shares tiles, or over a file whose tiles a pager reads. Pixels written
 * by paste, blend and the oriented pastes pass through write, which converts, clips and hands the
 * rows to a decomposer. Reads flush the writing contexts first and then take rows from the file,
 * if it still matches, or from the tiles. Copies form a lineage with one mutex, so that closing
 * the file can move shared tiles for all of them. Where mutexes nest, the lineage's comes first,
 * then the file's, then the spare's.
 */
#include <ovin/image/TiledImage.h>

#include "image/ThreadSafeContextImp.h"
#include "image/TileGrid.h"
#include "image/TiledImageDecomposers.h"

#include "base/Cause.h"
#include "codec/FileReadDescriptorImp.h"
#include "paging/DelayLoadPageSystem.h"
#include "paging/DirectReadPagingSystem.h"

#include <ovin/base/BoundingBox.h>
#include <ovin/blit/PixelRuns.h>
#include <ovin/codec/DirectTileReadInterface.h>
#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/color/KeyColorMapper.h>
#include <ovin/image/ImageContext.h>
#include <ovin/image/ImageExceptions.h>
#include <ovin/image/RowComposer.h>
#include <ovin/paging/Job.h>
#include <ovin/paging/PagingSystemInterface.h>
#include <ovin/pixel/ColorModelInterface.h>
#include <ovin/rows/RowProviderInterface.h>
#include <ovin/session/Internal.h>
#include <ovin/session/OVINSession.h>
#include <ovin/session/ProgressCallbackInterface.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace Ovin {

namespace {

[[noreturn]] void constructionFailure(ImageConstructionException::ExceptionType type, const std::string& cause = {})
{
    throw withCause(new ImageConstructionException(AsciiStringBuffer("TiledImage::construct"), type), cause);
}

/// Files wider or higher than this are refused.
constexpr int kLargestFileEdge = 0x7FFF80;

// Tests a range, so the sizes have to stay in order in the enumeration. recommendTileSize likewise
// handles them as plain integers.
bool isRealTileSize(DataModel::TileSize size)
{
    return size >= DataModel::kTile64 && size <= DataModel::kTile1024;
}

int edgeOf(DataModel::TileSize size)
{
    int width = 0, height = 0;
    DataModel::tileSize(size, width, height);
    return width;
}

} // namespace

/// One descriptor of the image's file that no region read uses now. Keeping it saves opening the file again for
/// the next region, and lets that region take what the frame still holds decoded, such as the strips that a
/// neighbouring region read before it.
class RegionFileSpare {
public:
    // Moving the pointer out leaves the slot empty, so two regions cannot get the same descriptor.
    // The result is null when none is kept.
    std::unique_ptr<FileReadDescriptor> take()
    {
        std::lock_guard guard(mutex_);
        return std::move(idle_);
    }
    /// Keeps `file` unless a descriptor is kept already or the image has let go of its file.
    void giveBack(std::unique_ptr<FileReadDescriptor>& file)
    {
        std::lock_guard guard(mutex_);
        // A descriptor that is not taken stays with the caller, whose unique_ptr then destroys it
        // after this lock is released.
        if (!idle_ && !closed_)
            idle_ = std::move(file);
    }
    /// Lets go of the kept descriptor, and of every one handed back from now on.
    void close()
    {
        // Declared before the guard and so destroyed after it: the descriptor is let go without
        // the mutex held.
        std::unique_ptr<FileReadDescriptor> gone;
        std::lock_guard guard(mutex_);
        closed_ = true;
        gone = std::move(idle_);
    }

private:
    std::mutex mutex_;
    std::unique_ptr<FileReadDescriptor> idle_;
    // Does not go back to false, so a region that ends after the close cannot put its descriptor
    // back.
    bool closed_ = false;
};

namespace {

/// A region read straight from the image's file, through a descriptor of its own, so that reads on several threads
/// never share a frame. The rows carry the image's model, which may have replaced the file's. The descriptor goes
/// back to the image's spare once the rows are done.
class FileRegionRows final : public RowProviderInterface {
public:
    FileRegionRows(std::unique_ptr<FileReadDescriptor> file, std::unique_ptr<RowProviderInterface> rows,
                   std::unique_ptr<DataModel> model, std::shared_ptr<RegionFileSpare> spare)
        : file_(std::move(file)), rows_(std::move(rows)), model_(std::move(model)), spare_(std::move(spare))
    {}
    ~FileRegionRows() override
    {
        // The rows must be gone before the descriptor is handed back, since another thread may
        // take it at once and read through the same frame.
        rows_.reset();
        if (spare_)
            spare_->giveBack(file_);
    }
    FileRegionRows(const FileRegionRows&) = delete;
    FileRegionRows& operator=(const FileRegionRows&) = delete;

    void getNextRow(DataBuffer& row) override { rows_->getNextRow(row); }
    int rowsRemaining() override { return rows_->rowsRemaining(); }
    Size size() const override { return rows_->size(); }
    const DataModel* dataModel() const override { return model_.get(); }
    bool hasSpanInfo() const override { return rows_->hasSpanInfo(); }
    bool getNextSpan(int& start, int& count) override { return rows_->getNextSpan(start, count); }
    void restartSpans() override { rows_->restartSpans(); }
    int numSpans() override { return rows_->numSpans(); }
    int bytesPerRow() const override { return rows_->bytesPerRow(); }
    bool isValid() const override { return rows_->isValid(); }

private:
    // The rows read the descriptor's frame, so they go first.
    std::unique_ptr<FileReadDescriptor> file_;
    std::unique_ptr<RowProviderInterface> rows_;
    std::unique_ptr<DataModel> model_;
    // Shared ownership lets the rows outlive the image: they can still hand back their descriptor
    // after it is gone.
    std::shared_ptr<RegionFileSpare> spare_;
};

/// Unlocks the tiles of a band, also on a throw.
class ReadLocks {
public:
    explicit ReadLocks(const TiledImage& image) : image_(image) {}
    ~ReadLocks()
    {
        for (const Tile* tile : tiles)
            image_.unlock(tile);
    }
    // Holds tiles whose read locks are already taken. pageInTiles fills it through lockToRead, and
    // the destructor gives back one lock per entry.
    std::vector<const Tile*> tiles;

private:
    const TiledImage& image_;
};

/// The tile size to build with: the recommended one for `kTileRecommended` and `kTileDefault`. Throws
/// `ImageConstructionException*` for an empty size, a null model, an incompatible tile size or a clear colour
/// of another pixel type.
DataModel::TileSize checkedTileSize(const Size& size, const DataModel* model, const ImagePixel& clearColor,
                                    DataModel::TileSize tileSize)
{
    if (size.width <= 0 || size.height <= 0 || !model)
        constructionFailure(ImageConstructionException::kBadSize);
    if (tileSize == DataModel::kTileRecommended || tileSize == DataModel::kTileDefault)
        tileSize = recommendTileSize(size, model);
    else if (!model->isCompatibleTileSize(tileSize))
        constructionFailure(ImageConstructionException::kIncompatibleTileSize);
    if (model->pixelType() != clearColor.type())
        constructionFailure(ImageConstructionException::kClearColorType);
    return tileSize;
}

} // namespace

// Starts from the model's default and prefers smaller tiles for narrow or low images, as far as
// the model accepts them. The width is considered first, then the height, which may override it. A
// model that accepts none of the sizes tried gets back the value reached so far.
DataModel::TileSize recommendTileSize(Size size, const DataModel* model)
{
    auto fits = [model](int size) { return model->isCompatibleTileSize(static_cast<DataModel::TileSize>(size)); };
    int t = model->defaultTileSize();
    if (size.width <= 2048) {
        if (fits(DataModel::kTile128))
            t = DataModel::kTile128;
        else if (fits(DataModel::kTile256))
            t = DataModel::kTile256;
        if (size.width <= 1024 && fits(DataModel::kTile64)) {
            // Unused pixels in the last column decide. Width 300 leaves 20 with tiles of 64 and 84
            // with tiles of 128, so 64 wins. Width 240 leaves 16 with both, so 128 stays. An exact
            // multiple counts as a whole tile unused, not as 0.
            const int p64 = 64 - size.width % 64;
            const int pt = t == DataModel::kTile128 ? 128 - size.width % 128 : 64;
            if (p64 < pt)
                t = DataModel::kTile64;
        }
    }
    if (size.height <= 64 && fits(DataModel::kTile64))
        return DataModel::kTile64;
    // A default that names no size: the smallest the model takes.
    if (!isRealTileSize(static_cast<DataModel::TileSize>(t)) || !fits(t))
        for (int candidate : {1, 2, 3, 0, 4})
            if (fits(candidate)) {
                // The first fit in the order 1, 2, 3, 0, 4 wins, so 0 is reached after 1 to 3 have
                // been refused.
                t = candidate;
                break;
            }
    // Once the image is higher than half a tile the choice stands; below that, most of a tile's
    // rows would go unused.
    if (size.height > edgeOf(static_cast<DataModel::TileSize>(t)) / 2)
        return static_cast<DataModel::TileSize>(t);
    // Turns the height into a lower bound for the size. Height 100 gives 128 * (99 / 64) = 128, so
    // the search starts at 1; height 129 gives 256 and starts at 2; height 200 gives 384 and
    // starts at 3.
    const long long b = 128LL * ((static_cast<long long>(size.height) - 1) / 64);
    int from = 0;
    if (b <= 64)
        from = 0;
    else if (b <= 128)
        from = 1;
    else if (b <= 256)
        from = 2;
    else if (b <= 512)
        from = 3;
    else
        return static_cast<DataModel::TileSize>(t);
    for (int candidate = from; candidate <= 3; ++candidate)
        if (fits(candidate))
            return static_cast<DataModel::TileSize>(candidate);
    return static_cast<DataModel::TileSize>(t);
}

// The images that may share tiles with one another. Holding the mutex keeps members from joining
// or leaving, and so from being destroyed while another image works on them.
struct TiledImage::Lineage {
    std::mutex mutex;
    std::vector<TiledImage*> members;
};

// An image starts in a lineage of its own and moves to another one when it becomes a copy.
TiledImage::Membership::Membership(TiledImage* image) : image_(image), lineage_(std::make_shared<Lineage>())
{
    lineage_->members.push_back(image);
}

// Takes the lineage mutex, so no caller may hold it while an image's members are destroyed.
TiledImage::Membership::~Membership()
{
    std::lock_guard guard(lineage_->mutex);
    std::erase(lineage_->members, image_);
}

// The caller already holds the mutex of the other lineage, as copyFrom does; locking it here would
// wait for itself. For the same reason the other lineage must not be the one the image is in.
void TiledImage::Membership::join(const std::shared_ptr<Lineage>& other)
{
    {
        std::lock_guard guard(lineage_->mutex);
        std::erase(lineage_->members, image_);
    }
    other->members.push_back(image_);
    lineage_ = other;
}

// The empty grid lets the tile queries answer 0 before any construct has run.
TiledImage::TiledImage() : grid_(std::make_unique<TileGrid>()), spare_(std::make_shared<RegionFileSpare>()) {}

TiledImage::~TiledImage()
{
    // Waits for copies being made from this image.
    getObjectWriteLock();
    releaseObjectWriteLock();
    // Its contexts go first; a file closed meanwhile by another image of the lineage leaves them alone.
    std::lock_guard members(family_.lineage()->mutex);
    // Set under the mutex that closeImageFile holds while it reads the flag. That call therefore
    // either flushes the contexts before they start to go or leaves them alone. The guard ends
    // with this body, before the membership locks the same mutex to leave.
    leaving_ = true;
}

// Equality is not worked out: the answer is false even for an image compared with itself.
bool TiledImage::operator==(const ImageRep&) const
{
    return false;
}

int TiledImage::numTiles(int& tileRows, int& tileColumns) const
{
    RowColumn dims;
    const int count = grid_->numTiles(dims);
    tileRows = dims.row;
    tileColumns = dims.column;
    return count;
}

int TiledImage::bytesPerTile() const
{
    return grid_->bytesPerTile();
}

int TiledImage::bytesPerTileRow() const
{
    return grid_->bytesPerTileRow();
}

// Everything that can throw happens on local objects, so a failure leaves the image as it was. The
// caller sets the clear colour and then the valid flag.
void TiledImage::build(const Size& size, const DataModel& model, DataModel::TileSize tileSize, bool locks)
{
    if (model.bitsPerPixel() == DataModelAttributes::kBits128)
        constructionFailure(ImageConstructionException::kIncompatibleTileSize); // no tile blitters of that size
    auto clone = std::unique_ptr<DataModel>(model.clone());
    auto grid = std::make_unique<TileGrid>();
    if (locks)
        grid->construct(size, tileSize, model.bitsPerPixel());
    else
        grid->constructNoLocks(size, tileSize, model.bitsPerPixel());
    // The address of the image first built serves as an identity, which copyFrom passes on to
    // copies.
    lineage_ = reinterpret_cast<std::uintptr_t>(this);
    model_ = std::move(clone);
    grid_ = std::move(grid);
    size_ = size;
    // Read through the member, because the local pointer was emptied by the move above.
    edge_ = grid_->tileEdge();
}

bool TiledImage::construct(const Size& size, const DataModel* model, ImagePixel clearColor,
                           DataModel::TileSize tileSize)
{
    build(size, *model, checkedTileSize(size, model, clearColor, tileSize), true);
    clear_ = clearColor;
    valid_ = true;
    return true;
}

// The grid gets no locks, and lockingFixed_ keeps disablePerTileLocking from turning them on
// later. Such an image must stay on one thread.
bool TiledImage::construct_temporary(const Size& size, const DataModel* model, ImagePixel clearColor,
                                     DataModel::TileSize tileSize)
{
    build(size, *model, checkedTileSize(size, model, clearColor, tileSize), false);
    clear_ = clearColor;
    lockingFixed_ = true;
    valid_ = true;
    return true;
}

// The source's read lock is held for the whole copy. The source's destructor asks for the write
// lock and so waits until the copy is finished.
bool TiledImage::construct(ImageRep* other)
{
    auto* source = dynamic_cast<TiledImage*>(other);
    // The cast gives null for a null pointer as well as for another kind of image, so both end
    // here.
    if (!source)
        constructionFailure(ImageConstructionException::kNotCopyable);
    if (!source->getObjectReadLock())
        constructionFailure(ImageConstructionException::kSourceLocked);
    try {
        copyFrom(*source);
    } catch (...) {
        source->releaseObjectReadLock();
        throw;
    }
    source->releaseObjectReadLock();
    return true;
}

void TiledImage::copyFrom(TiledImage& source)
{
    // The copy shares the tiles and joins the lineage in one step, so that a closing file moves its tiles too.
    const std::shared_ptr<Lineage> lineage = source.family_.lineage();
    std::lock_guard members(lineage->mutex);
    // A source that was never built has no model; the copy then keeps its own empty grid.
    if (source.model_) {
        auto grid = std::make_unique<TileGrid>();
        grid->construct(*source.grid_);
        model_.reset(source.model_->clone());
        grid_ = std::move(grid);
    }
    lineage_ = source.lineage_;
    {
        // Keeps closeFileDescriptor from closing the source's descriptor while it is being copied.
        std::lock_guard file(source.fileMutex_);
        if (source.descriptor_) {
            OVINSession* session = OVINSession::Session();
            // Without a session the descriptor is copied as if files were to be kept always, in
            // line with keepFilePerSetting, which then drops nothing.
            const auto keep = session ? session->keepingImageFilesOpen() : OVINSettingsInterfaceEx::kKeepFilesAlways;
            if (keep == OVINSettingsInterfaceEx::kKeepFilesAlways ||
                (keep == OVINSettingsInterfaceEx::kKeepFilesForReducedResolution &&
                 source.descriptor_->loadMethod() == FileReadDescriptor::kMethodReduced))
                descriptor_ = std::make_unique<FileReadDescriptor>(*source.descriptor_);
        }
        // Regions can come from the file only if this copy got a descriptor of its own, whatever
        // the source does.
        regionsFromFile_.store(descriptor_ && source.regionsFromFile_.load());
    }
    clear_ = source.clear_;
    size_ = source.size_;
    edge_ = source.edge_;
    modified_.store(source.isModified());
    valid_ = source.valid_;
    // Comes last, so closeImageFile finds the copy in the lineage with its tiles and valid flag
    // already set. The lineage mutex is still held, as join requires.
    family_.join(lineage);
}

// This form is not supported: it reads no argument and leaves the image unchanged.
bool TiledImage::construct(void*, int, int, const Size&, const DataModel*)
{
    return false;
}

// Tries first to lay the grid over the file, so that pixels are read on demand, and otherwise
// decodes the file through the row form of construct. A file that delivers its rows in another
// orientation always takes the second way.
bool TiledImage::construct(FileReadDescriptor& file, DataModel::TileSize tileSize)
{
    const DataModel* model = file.dataModel();
    if (!model)
        constructionFailure(ImageConstructionException::kBadSize);
    const bool chosen = tileSize == DataModel::kTileRecommended || tileSize == DataModel::kTileDefault;
    if (!chosen && !model->isCompatibleTileSize(tileSize))
        constructionFailure(ImageConstructionException::kIncompatibleTileSize);
    Size size;
    file.getDataSize(size);
    if (size.width <= 0 || size.height <= 0 || size.width > kLargestFileEdge || size.height > kLargestFileEdge)
        constructionFailure(ImageConstructionException::kBadSize, "the image is " + std::to_string(size.width) + " x " +
                                                                      std::to_string(size.height) +
                                                                      " pixels, where an image's sides are of 1 to " +
                                                                      std::to_string(kLargestFileEdge) + " pixels");
    if (chosen)
        tileSize = recommendTileSize(size, model);
    FileReadDescriptorImp* imp = Internal::getRep(&file);
    std::unique_ptr<FileReadDescriptor> copy;
    // A stream gets no copy of its descriptor. It is therefore decoded at once, and the image
    // keeps no file afterwards.
    if (!imp->isStream())
        copy = std::make_unique<FileReadDescriptor>(file);

    if (copy && file.dataOrientation() == kOrientationNormal && overFile(*imp, *copy, *model, size, tileSize, chosen)) {
        lineage_ = reinterpret_cast<std::uintptr_t>(this);
        descriptor_ = std::move(copy);
        // May drop the descriptor, hence the test that follows.
        keepFilePerSetting();
        // A file that reads reduced resolutions serves regions better than its loaded tiles would, unless its own
        // tiles are the image's. So does one whose tiles are loaded when first touched: a region then costs only
        // the strips or tiles of the file that it touches, not those of every square tile that it touches.
        if (descriptor_) {
            FileReadDescriptorImp* kept = Internal::getRep(descriptor_.get());
            OVINSession* session = OVINSession::Session();
            const bool ownTiles = kept->isSupportedAccessMethod(FileReadDescriptor::kMethodDirectTiles) && session &&
                                  grid_->sourcePager() == session->directReadPagingSystem();
            const bool loadedOnTouch = session && grid_->sourcePager() == session->delayLoadPagingSystem();
            // A file with reduced resolutions, or one loaded on touch, serves regions itself.
            // Direct tiles overrule both: with the grid on the direct pager the flag is false even
            // if the file offers reduced resolutions.
            regionsFromFile_.store(
                (kept->isSupportedAccessMethod(FileReadDescriptor::kMethodReduced) || loadedOnTouch) && !ownTiles);
        }
        return true;
    }
    // Otherwise the file is decoded once into tiles, its rows laid out as the frame stores them.
    RowProviderInterface* rows = file.read();
    if (!rows)
        constructionFailure(ImageConstructionException::kBadSize);
    // Takes ownership of the rows, also when it throws.
    construct(rows, file.dataOrientation(), tileSize);
    lineage_ = reinterpret_cast<std::uintptr_t>(this);
    descriptor_ = std::move(copy);
    keepFilePerSetting();
    return true;
}

// Tries the file's own tiles first and loading on touch second; false tells the caller to decode
// the file. Loading on touch needs more than 1,048,576 pixels, so 1024 x 1024 is still decoded at
// once and 1025 x 1024 is not. The image's members change only after the grid is complete.
bool TiledImage::overFile(FileReadDescriptorImp& imp, FileReadDescriptor& copy, const DataModel& model,
                          const Size& size, DataModel::TileSize tileSize, bool chosen)
{
    OVINSession* session = OVINSession::Session();
    if (!session)
        return false;
    PagingSystemInterface* pager = nullptr;
    long long group = -1;
    const DataModelAttributes::BitsPerPixel bits = model.bitsPerPixel();
    if (bits == DataModelAttributes::kBits128)
        return false;
    // The file's own tiles, when they are squares of the chosen size.
    auto* direct = dynamic_cast<DirectTileReadInterface*>(imp.fileFrameInterface());
    if (session->isDirectLoadEnabled() && direct &&
        imp.isSupportedAccessMethod(FileReadDescriptor::kMethodDirectTiles) && model.isCompatibleTileSize(tileSize) &&
        direct->getTileSize(edgeOf(tileSize)) == edgeOf(tileSize)) {
        if (auto* reader = dynamic_cast<DirectReadPagingSystem*>(session->directReadPagingSystem())) {
            group = reader->getGroupId(&copy, tileSize, size, bits);
            // An invalid group is no error: pager stays null and the next way is tried.
            if (!reader->isInvalidGroupId(group))
                pager = reader;
        }
    }
    // Tiles read from the file when first touched, for images too large to decode at once.
    if (!pager && session->delayLoadBehavior() != OVINSettingsInterfaceEx::kDelayLoadNever &&
        static_cast<long long>(size.width) * size.height > 1048576LL &&
        imp.isSupportedAccessMethod(FileReadDescriptor::kMethodRegion)) {
        const bool reduced = imp.isSupportedAccessMethod(FileReadDescriptor::kMethodReduced);
        // Overrides a size that the library chose, never one that the caller asked for.
        if (reduced && chosen && model.isCompatibleTileSize(DataModel::kTile512))
            tileSize = DataModel::kTile512;
        // Keeping is asked of the loader for files without reduced resolutions, and not when the
        // setting says to load without a store.
        const bool keep = !reduced && session->delayLoadBehavior() != OVINSettingsInterfaceEx::kDelayLoadWithoutStore;
        if (auto* loader = dynamic_cast<DelayLoadPageSystem*>(session->delayLoadPagingSystem())) {
            group = loader->getGroupId(&copy, tileSize, size, bits, keep);
            if (!loader->isInvalidGroupId(group))
                pager = loader;
        }
    }
    if (!pager)
        return false;
    auto grid = std::make_unique<TileGrid>();
    std::unique_ptr<DataModel> clone;
    try {
        clone.reset(model.clone());
        grid->construct(size, tileSize, bits, pager, group);
    } catch (...) {
        // A group none of whose tiles was made would keep its file open for ever.
        grid.reset();
        // The grid has been destroyed by now and its tiles have deleted their blocks, so the group
        // is released last.
        if (auto* loader = dynamic_cast<DelayLoadPageSystem*>(pager))
            loader->releaseGroup(group);
        else if (auto* reader = dynamic_cast<DirectReadPagingSystem*>(pager))
            reader->releaseGroup(group);
        throw;
    }
    model_ = std::move(clone);
    grid_ = std::move(grid);
    size_ = size;
    edge_ = grid_->tileEdge();
    clear_ = ImagePixel(model_->pixelType());
    valid_ = true;
    return true;
}

// Applies the session's setting to the descriptor just taken. Under the middle setting it stays if
// it was loaded by the reduced method. With no session it stays in any case.
void TiledImage::keepFilePerSetting()
{
    OVINSession* session = OVINSession::Session();
    if (!descriptor_ || !session)
        return;
    switch (session->keepingImageFilesOpen()) {
    case OVINSettingsInterfaceEx::kKeepFilesNever: descriptor_.reset(); break;
    case OVINSettingsInterfaceEx::kKeepFilesForReducedResolution:
        if (descriptor_->loadMethod() != FileReadDescriptor::kMethodReduced)
            descriptor_.reset();
        break;
    default: break;
    }
}

// Clears the flag under the file mutex. A readFromFile that saw the flag set tests it again under
// this mutex and falls back to the tiles. Descriptors out with running regions are not touched
// here; the closed spare refuses them when they come back.
void TiledImage::closeFileDescriptor()
{
    std::lock_guard guard(fileMutex_);
    regionsFromFile_.store(false, std::memory_order_release);
    spare_->close();
    if (descriptor_)
        descriptor_->close();
}

// Closes the descriptors of the whole lineage, flushes the writing contexts, and then moves the
// tiles into the default pager. The lineage mutex is held throughout, so the list of images stays
// good and their destructors wait.
void TiledImage::closeImageFile()
{
    if (!valid_)
        return;
    // Every image of the lineage, this one too: copies share tiles, and a tile moves for all who share it. No image
    // joins or leaves meanwhile.
    const std::shared_ptr<Lineage> lineage = family_.lineage();
    std::lock_guard members(lineage->mutex);
    std::vector<TiledImage*> family;
    // The walk that follows uses this grid's positions in every listed grid, so images with
    // another number of tiles are left out.
    for (TiledImage* image : lineage->members)
        if (image->valid_ && image->grid_->numTiles() == grid_->numTiles())
            family.push_back(image);
    for (TiledImage* image : family) {
        image->closeFileDescriptor();
        // Pending pixels reach the tiles before these are moved. An image already in its
        // destructor is skipped, since its contexts may be half destroyed.
        if (!image->leaving_)
            image->contexts_.flushWriters();
    }
    switchTilesToDefaultPager(family);
}

// Goes position by position and holds the locks for one position at a time, so other threads can
// use the rest of the image meanwhile. The caller holds the lineage mutex.
void TiledImage::switchTilesToDefaultPager(const std::vector<TiledImage*>& family) const
{
    RowColumn dims;
    const int count = grid_->numTiles(dims);
    OVINSession* session = OVINSession::Session();
    // Progress is reported when the tiles come from the loader, whose tiles may still have to be
    // read from the file.
    ProgressCallbackInterface* progress =
        session && dynamic_cast<DelayLoadPageSystem*>(grid_->sourcePager()) ? session->progressCallback() : nullptr;
    // One buffer of a single tile serves all positions.
    std::vector<unsigned char> scratch(static_cast<std::size_t>(bytesPerTile()));
    for (int r = 0; r < dims.row; ++r)
        for (int c = 0; c < dims.column; ++c) {
            // Counts the tiles already done, so the values run from 0 to count - 1.
            if (progress)
                progress->reportProgress(r * dims.column + c, count);
            // The position's lock in every grid that may share the tile, in one order for every caller.
            std::size_t locked = 0;
            try {
                // The counter goes up after a lock is taken. When getWriteLock throws, the grid it
                // failed on is not among those unlocked below.
                for (; locked < family.size(); ++locked)
                    family[locked]->grid_->getWriteLock({r, c});
                // The first grid to reach a shared tile moves it for all; the others then find it
                // in the default pager. A grid with a tile of its own here moves that one.
                for (TiledImage* image : family)
                    image->grid_->moveToDefaultPager({r, c}, scratch.data());
            } catch (...) {
                while (locked > 0)
                    family[--locked]->grid_->releaseWriteLock({r, c});
                throw;
            }
            while (locked > 0)
                family[--locked]->grid_->releaseWriteLock({r, c});
        }
}

// Owns the rows from the first line, so each failure deletes them. An orientation outside 0 to 7
// leaves a valid blank image.
bool TiledImage::construct(RowProviderInterface* input, int orientation, DataModel::TileSize tileSize)
{
    std::unique_ptr<RowProviderInterface> rows(input);
    if (!rows || !rows->dataModel())
        constructionFailure(ImageConstructionException::kBadSize);
    // Refers into the rows, so it must not be used once they have been given to write; build makes
    // a clone.
    const DataModel& model = *rows->dataModel();
    const Size given = rows->size();
    if (tileSize == DataModel::kTileRecommended || tileSize == DataModel::kTileDefault) {
        if (given.width <= 0 || given.height <= 0)
            constructionFailure(ImageConstructionException::kBadSize);
        tileSize = recommendTileSize(deliversColumns(orientation) ? Size(given.height, given.width) : given, &model);
    } else if (!model.isCompatibleTileSize(tileSize))
        constructionFailure(ImageConstructionException::kIncompatibleTileSize);
    if (given.width <= 0 || given.height <= 0)
        constructionFailure(ImageConstructionException::kBadSize);
    // Rows that are laid down as columns swap the sides: 200 rows of 300 pixels make an image 200
    // wide and 300 high.
    const Size size = deliversColumns(orientation) ? Size(given.height, given.width) : given;
    build(size, model, tileSize, true);
    clear_ = ImagePixel(model_->pixelType());
    // Has to come before write, which drops the rows of an image that is not valid.
    valid_ = true;
    if (orientation >= 0 && orientation <= 7)
        write(rows.release(), {0, 0}, orientation, false, false, -1);
    return true;
}

// Blank tiles take on the new colour, because they are filled when read and not when cleared.
// Tiles with stored pixels stay as they are.
void TiledImage::setClearColor(ImagePixel color)
{
    if (!model_ || color.type() != model_->pixelType())
        throw new ImageException(AsciiStringBuffer("TiledImage::setClearColor"), ImageException::kBadClearColor);
    clear_ = color;
}

// Changes how the stored pixels are interpreted and converts none of them, so the new model has to
// accept the present pixel size.
void TiledImage::setDataModel(const DataModel& model)
{
    if (!model_ || !model.isCompatibleDataSize(model_->bitsPerPixel()))
        throw new ImageException(AsciiStringBuffer("TiledImage::setDataModel"), ImageException::kNoConversion);
    model_.reset(model.clone());
}

// Works on the last pixel inside the region, in long long so that a large offset cannot overflow.
// In an image 100 wide, a region 10 wide at x = 90 ends at 99 and passes; at x = 91 it ends at 100
// and is refused.
void TiledImage::checkRegion(const Size& region, const Offset& at, const char* message) const
{
    const long long right = static_cast<long long>(at.x) + region.width - 1;
    const long long bottom = static_cast<long long>(at.y) + region.height - 1;
    if (!valid_ || region.width <= 0 || region.height <= 0 || at.x < 0 || at.y < 0 || right >= size_.width ||
        bottom >= size_.height)
        throw withCause(new ImageException(AsciiStringBuffer(message), ImageException::kRegionOutOfBounds),
                        regionCause(region, at, size_));
}

RowProviderInterface* TiledImage::read(const Size& region, const Offset& at) const
{
    return read(region, at, kOrientationNormal);
}

RowProviderInterface* TiledImage::read(const Size& region, const Offset& at, int orientation) const
{
    checkRegion(region, at, "Image::read: Region Out Of Bounds");
    // Flushing comes before the test of isModified, because flushed pixels mark the image as
    // modified and the file then no longer matches.
    contexts_.flushWriters();
    contexts_.flushDefault();
    // The file serves upright regions of an unmodified image. If it cannot deliver, control falls
    // through to the tiles.
    if (orientation == kOrientationNormal && !isModified() && regionsFromFile_.load(std::memory_order_acquire))
        if (RowProviderInterface* rows = readFromFile(region, at))
            return rows;
    return RowComposer::construct(this, region, at, static_cast<Orientation>(orientation));
}

// Null means that the tiles should serve the region. The mutex covers choosing a descriptor but
// not the read, so regions on several threads decode side by side, each through its own
// descriptor.
RowProviderInterface* TiledImage::readFromFile(const Size& region, const Offset& at) const
{
    std::unique_ptr<FileReadDescriptor> file;
    {
        std::lock_guard guard(fileMutex_);
        // The flag is tested again because the file may have been closed since read looked at it;
        // under the mutex a relaxed load is enough.
        if (!descriptor_ || !regionsFromFile_.load(std::memory_order_relaxed))
            return nullptr;
        file = spare_->take();
        if (!file)
            file = std::make_unique<FileReadDescriptor>(*descriptor_);
    }
    std::unique_ptr<RowProviderInterface> rows(Internal::getRep(file.get())->read(region, at));
    // The rows are destroyed before the descriptor they read from, being declared after it. This
    // descriptor does not return to the spare.
    if (!rows || !rows->isValid() || rows->size() != region)
        return nullptr;
    auto model = std::unique_ptr<DataModel>(model_->clone());
    return new FileRegionRows(std::move(file), std::move(rows), std::move(model), spare_);
}

// Turns each tile blank without storing pixels. A tile shared with a copy is replaced by a blank
// one of this grid's own, so the copy keeps its picture.
void TiledImage::clear()
{
    if (!valid_)
        return;
    // Set before the tiles change, so a region read that starts now does not fetch the old picture
    // from the file.
    modified_.store(true, std::memory_order_release);
    // Pixels still waiting in contexts are written first and then cleared; flushed later, they
    // would come back.
    contexts_.flushWriters();
    RowColumn dims;
    grid_->numTiles(dims);
    for (int r = 0; r < dims.row; ++r)
        for (int c = 0; c < dims.column; ++c) {
            grid_->getWriteLock({r, c});
            try {
                grid_->writeTile({r, c}, nullptr);
            } catch (...) {
                grid_->releaseWriteLock({r, c});
                throw;
            }
            grid_->releaseWriteLock({r, c});
        }
}

// Fills a buffer with the clear colour, in whole pixels: for the sizes of 16 bits and more, bytes
// left over at the end stay untouched. A pixel size not listed leaves the buffer as it is.
void TiledImage::clear(unsigned char* data, int bytes) const
{
    if (bytes <= 0)
        return;
    const std::uint8_t* value = clear_.data();
    switch (model_->bitsPerPixel()) {
    case DataModelAttributes::kBits1: std::memset(data, value[0] ? 0xFF : 0x00, static_cast<std::size_t>(bytes)); break;
    case DataModelAttributes::kBits8: std::memset(data, value[0], static_cast<std::size_t>(bytes)); break;
    case DataModelAttributes::kBits16:
    case DataModelAttributes::kBits32:
    case DataModelAttributes::kBits64:
    case DataModelAttributes::kBits128: {
        const int step = DataModel::bitsPerPixel(model_->bitsPerPixel()) / 8;
        // A colour whose bytes are all equal can be set in one go.
        if (std::all_of(value, value + step, [&](std::uint8_t b) { return b == value[0]; })) {
            std::memset(data, value[0], static_cast<std::size_t>(bytes - bytes % step));
            break;
        }
        // One pixel, then what is filled copied onto what follows it, doubling each time.
        const int whole = bytes - bytes % step;
        if (whole <= 0)
            break;
        std::memcpy(data, value, static_cast<std::size_t>(step));
        // With 4-byte pixels and 30 bytes, whole is 28 and the filled part grows from 4 to 8, 16
        // and 28. The count never exceeds what is already filled, so source and target do not
        // overlap.
        for (int filled = step; filled < whole;) {
            const int count = std::min(filled, whole - filled);
            std::memcpy(data + filled, data, static_cast<std::size_t>(count));
            filled += count;
        }
        break;
    }
    default: break;
    }
}

// The image passes a function that makes the read-only context, covering the full size from the
// origin; an image that is not valid has none.
ImageContext* TiledImage::getDefaultCxt()
{
    if (!valid_)
        return nullptr;
    return contexts_.defaultContext([this] {
        auto* context =
            new ThreadSafeContextImp(this, size_, Offset(0, 0), ImageContext::kReadOnly, defaultContextTiles());
        context->shareWithImage();
        return context;
    });
}

// Room for one and a half times the tile edge in tiles, limited by memory to about 1 GiB. An edge
// of 256 with tiles of 262,144 bytes gives 384 tiles. An edge of 1024 with tiles of 4 MiB would
// need 6 GiB, so it gets 1024 / 4 + 1 = 257.
int TiledImage::defaultContextTiles() const
{
    constexpr std::int64_t kMostBytes = std::int64_t(1) << 30;
    const std::int64_t tiles = edge_ + edge_ / 2;
    // At least 1, so the division below cannot be by 0.
    const std::int64_t tileBytes = std::max(bytesPerTile(), 1);
    if (tiles * tileBytes > kMostBytes)
        return static_cast<int>(kMostBytes / tileBytes + 1);
    return static_cast<int>(tiles);
}

void TiledImage::paste(RowProviderInterface* rows, const Offset& at, bool transparent)
{
    // Holds the rows while the contexts are flushed, so they are deleted if that throws; write
    // then takes them over.
    std::unique_ptr<RowProviderInterface> owned(rows);
    contexts_.flushWriters();
    contexts_.flushDefault();
    write(owned.release(), at, kOrientationNormal, transparent, false, -1);
}

// Accepts RGB images only; for others it deletes the rows and throws. An opacity outside 0 to 255
// is brought to the nearer end, so 300 becomes 255.
void TiledImage::blend(RowProviderInterface* rows, const Offset& at, int opacity, bool transparent)
{
    std::unique_ptr<RowProviderInterface> owned(rows);
    if (!model_ || model_->dataModelType() != DataModelAttributes::kModelRgb)
        throw new ImageException(AsciiStringBuffer("TiledImage:blend"), ImageException::kBlendNeedsRgb);
    contexts_.flushWriters();
    contexts_.releaseDefault();
    write(owned.release(), at, kOrientationNormal, transparent, true, std::clamp(opacity, 0, 255));
}

void TiledImage::pasteOriented(RowProviderInterface* rows, const Offset& at, int orientation)
{
    // An unknown orientation writes nothing, but the rows are still consumed and the image counts
    // as modified, which ends reading regions from the file.
    if (orientation < 0 || orientation > 7) {
        delete rows;
        modified_.store(true, std::memory_order_release);
        return;
    }
    std::unique_ptr<RowProviderInterface> owned(rows);
    contexts_.flushWriters();
    contexts_.releaseDefault();
    write(owned.release(), at, orientation, false, false, -1);
}

// Lays the incoming rows down as image columns, through the quarter turn clockwise.
void TiledImage::columnarPaste(RowProviderInterface* rows, const Offset& at)
{
    std::unique_ptr<RowProviderInterface> owned(rows);
    contexts_.flushWriters();
    contexts_.releaseDefault();
    write(owned.release(), at, kOrientationQuarterTurnClockwise, false, false, -1);
}

// Takes the rows through model conversion, clipping and the choice of a transparent key, then
// gives them to the decomposer for the orientation. It owns the rows, so early returns delete
// them. The callers flush the contexts beforehand and pass an orientation from 0 to 7. Opacity
// counts only when blend is set.
void TiledImage::write(RowProviderInterface* input, const Offset& at, int orientation, bool transparent, bool blend,
                       int opacity)
{
    std::unique_ptr<RowProviderInterface> rows(input);
    if (!rows || !valid_)
        return;
    const DataModel* from = rows->dataModel();
    if (!from)
        throw new ImageException(AsciiStringBuffer("TiledImage::paste"), ImageException::kNoConversion);
    if (*from != *model_) {
        const auto* source = dynamic_cast<const ColorModelInterface*>(from);
        const auto* target = dynamic_cast<const ColorModelInterface*>(model_.get());
        RowProviderInterface* converted = nullptr;
        // The model of the rows is asked first and the image's model second; if neither offers a
        // conversion, the paste fails before any tile is touched.
        if (source && target && source->canConvertTo(target))
            converted = source->getModelConversionTo(target, rows.get());
        else if (source && target && target->canConvertFrom(source))
            converted = target->getModelConversionFrom(source, rows.get());
        if (!converted)
            throw new ImageException(AsciiStringBuffer("TiledImage::paste"), ImageException::kNoConversion);
        // A conversion may hand back the same provider, which is then already owned; resetting to
        // it would delete it.
        if (converted != rows.get()) {
            (void)rows.release(); // the stage owns it now
            rows.reset(converted);
        }
    }

    // The footprint of the rows in the image, clipped, and what of the rows falls outside.
    const Size given = rows->size();
    if (given.width <= 0 || given.height <= 0)
        return;
    const bool columns = deliversColumns(orientation);
    const long long footWidth = columns ? given.height : given.width;
    const long long footHeight = columns ? given.width : given.height;
    // Clips with inclusive ends. Rows of 100 x 50 at (-10, 20) in an image of 80 x 60 cover x 0 to
    // 79 and y 20 to 59.
    const long long x0 = std::max<long long>(at.x, 0), y0 = std::max<long long>(at.y, 0);
    const long long x1 = std::min<long long>(at.x + footWidth - 1, size_.width - 1);
    const long long y1 = std::min<long long>(at.y + footHeight - 1, size_.height - 1);
    if (x0 > x1 || y0 > y1)
        return;
    // The same area counted from the footprint's corner; in that example x runs from 10 to 89 and
    // y from 0 to 39.
    const long long cx0 = x0 - at.x, cx1 = x1 - at.x, cy0 = y0 - at.y, cy1 = y1 - at.y;
    // Source rows become image rows (columns: image columns); flipped ones run up (columns: to the left).
    const bool flipLines = columns ? (orientation == 5 || orientation == 7) : (orientation == 2 || orientation == 3);
    const bool flipPixels = columns ? (orientation == 6 || orientation == 7) : (orientation == 1 || orientation == 3);
    const long long lineFirst = columns ? cx0 : cy0, lineLast = columns ? cx1 : cy1;
    const long long pixelFirst = columns ? cy0 : cx0, pixelLast = columns ? cy1 : cx1;
    DecomposerWindow window;
    window.region = BoundingBox(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1));
    // Rows arrive in their own order, so a flip changes which end is skipped. In the example an
    // upright paste skips 0 rows, while a bottom-up one skips 50 - 1 - 39 = 10, the rows that
    // would fall below the image.
    window.skipRows = static_cast<int>(flipLines ? given.height - 1 - lineLast : lineFirst);
    window.skipPixels = static_cast<int>(flipPixels ? given.width - 1 - pixelLast : pixelFirst);

    // A stand-by key, replaced below for RGB images and for rows mapped to a key colour.
    ImagePixel key(DataModelAttributes::kPixel1);
    if (transparent) {
        const DataModel& model = *model_;
        if (model.dataModelType() == DataModelAttributes::kModelRgb) {
            // Only pixels whose four bytes are all 0 are skipped.
            transparent = model.bitsUsedPerPixel() == 32;
            key = ImagePixel::plain(DataModelAttributes::kPixel32, 0);
        } else if (blend || model.dataModelType() != DataModelAttributes::kModelBitonal) {
            // Levels or entries of alpha 0 become one key, which the copy skips.
            transparent = KeyColorMapper::hasAlpha(&model);
            if (transparent) {
                auto mapper = std::make_unique<KeyColorMapper>(rows.release());
                // Fetched before the mapper moves into rows, which knows it only as a row
                // provider.
                key = mapper->getKeyColor();
                rows = std::move(mapper);
            }
        }
    }

    std::unique_ptr<TiledImageDecomposer> job;
    // The decomposer takes the raw pointer over.
    RowProviderInterface* source = rows.release();
    using P = RowComposer::RowProgression;
    // Transparency and blending reach only orientation 0, the one paste and blend use. The other
    // cases pass false, so the clear colour merely fills the place of the key.
    switch (orientation) {
    case 0:
        job = blend ? std::make_unique<TiledImageTopDownRowDecomposer>(this, source, window, P::kRowsLeftRight, opacity,
                                                                       transparent, key)
                    : std::make_unique<TiledImageTopDownRowDecomposer>(this, source, window, P::kRowsLeftRight,
                                                                       transparent, key);
        break;
    case 1:
        job = std::make_unique<TiledImageTopDownRowDecomposer>(this, source, window, P::kRowsRightLeft, false, clear_);
        break;
    case 2:
        job = std::make_unique<TiledImageBottomUpRowDecomposer>(this, source, window, P::kRowsLeftRight, false, clear_);
        break;
    case 3:
        job = std::make_unique<TiledImageBottomUpRowDecomposer>(this, source, window, P::kRowsRightLeft, false, clear_);
        break;
    case 4:
        job = std::make_unique<TiledImageLeftRightColumnDecomposer>(this, source, window, P::kColumnsTopDown, false,
                                                                    clear_);
        break;
    case 5:
        job = std::make_unique<TiledImageRightLeftColumnDecomposer>(this, source, window, P::kColumnsTopDown, false,
                                                                    clear_);
        break;
    case 6:
        job = std::make_unique<TiledImageLeftRightColumnDecomposer>(this, source, window, P::kColumnsBottomUp, false,
                                                                    clear_);
        break;
    default:
        job = std::make_unique<TiledImageRightLeftColumnDecomposer>(this, source, window, P::kColumnsBottomUp, false,
                                                                    clear_);
        break;
    }
    job->doJob();
    // Set once the job is done, on top of what writing single tiles sets, so the image counts as
    // modified even if no tile went through those methods.
    modified_.store(true, std::memory_order_release);
}

namespace {

/// Clears the bytes of a blank tile that lie outside `overwritten`, or all of them unless `overwritten` spans the
/// tile's width (to the image's edge, in whole bytes) or when it misses the tile.
void clearOutside(const TiledImage& image, const RowColumn& at, const BoundingBox& overwritten, unsigned char* data,
                  int tileBytes)
{
    // Spares clearing pixels that are about to be overwritten. Take edge 256, column 3, row 0 of
    // an image 1000 wide, overwritten to x = 999 in rows 100 to 199. Then left is 768 and written
    // is 232, which reaches the image's edge. Rows 0 to 99 and 200 to 255 are cleared in full, and
    // in rows 100 to 199 the last 24 pixels.
    const int edge = image.tileSize().width;
    const int left = at.column * edge, top = at.row * edge;
    const int bits = DataModel::bitsPerPixel(image.dataModel().bitsPerPixel());
    const int written = std::min(overwritten.maxX, image.size().width - 1) - left + 1; // pixels of each row
    const int firstRow = std::max(overwritten.minY - top, 0);
    const int lastRow = std::min(overwritten.maxY - top, edge - 1);
    // Below 8 bits a pixel may end inside a byte, so such tiles are cleared whole. So are tiles
    // whose overwritten part starts right of their left edge or stops short of both the tile's and
    // the image's right edge.
    if (bits < 8 || overwritten.minX > left || firstRow > lastRow || written <= 0 ||
        (written < edge && left + written != image.size().width)) {
        image.clear(data, tileBytes);
        return;
    }
    const int rowBytes = image.bytesPerTileRow();
    const int writtenBytes = written * (bits / 8);
    image.clear(data, firstRow * rowBytes);
    if (writtenBytes < rowBytes)
        for (int y = firstRow; y <= lastRow; ++y)
            image.clear(data + static_cast<std::size_t>(y) * rowBytes + writtenBytes, rowBytes - writtenBytes);
    // When the last row is the tile's bottom row, the count is 0 and clear returns at once.
    image.clear(data + static_cast<std::size_t>(lastRow + 1) * rowBytes, tileBytes - (lastRow + 1) * rowBytes);
}

} // namespace

void TiledImage::pageInTiles(int band, int first, int count, bool columns, TileMemoryBlock& block) const
{
    // The box ends before it starts, so it covers no tile and blank tiles are cleared completely.
    pageInTiles(band, first, count, columns, block, BoundingBox(0, 0, -1, -1));
}

// Reads a run of tiles into the block, one after another: along tile row band, or down tile column
// band when columns is set. Blank tiles are filled with the clear colour instead of being read.
// The pixels inside the overwritten box may be left undefined, so the caller has to write them.
void TiledImage::pageInTiles(int band, int first, int count, bool columns, TileMemoryBlock& block,
                             const BoundingBox& overwritten) const
{
    ReadLocks locks(*this);
    // With the room reserved, push_back cannot throw after a lock has been taken, which would
    // leave that lock held.
    locks.tiles.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        locks.tiles.push_back(lockToRead(columns ? RowColumn(first + i, band) : RowColumn(band, first + i)));
    std::vector<long long> blocks(static_cast<std::size_t>(count));
    const std::size_t step = static_cast<std::size_t>(block.tileBytes);
    for (int i = 0; i < count;) {
        const Tile* tile = locks.tiles[i];
        if (tile->isBlank()) {
            clearOutside(*this, tile->at(), overwritten, static_cast<unsigned char*>(block.memory) + i * step,
                         block.tileBytes);
            ++i;
            continue;
        }
        int end = i + 1;
        // A run ends at a blank tile or at a change of pager or group. Stored tiles 0 and 1, blank
        // tile 2 and stored tile 3 make two getBlocks calls with a fill between them.
        while (end < count && !locks.tiles[end]->isBlank() && locks.tiles[end]->pager() == tile->pager() &&
               locks.tiles[end]->group() == tile->group())
            ++end;
        for (int k = i; k < end; ++k)
            blocks[k - i] = locks.tiles[k]->block();
        tile->pager()->getBlocks(tile->group(), end - i, blocks.data(),
                                 static_cast<unsigned char*>(block.memory) + i * step);
        i = end;
    }
}

// Must run before a lock is asked for, because the grid uses the position as an index without
// testing it.
static void checkTile(const TileGrid& grid, const RowColumn& at)
{
    if (!grid.contains(at))
        throw new ImageException(AsciiStringBuffer("Image::createContext: Region Out Of Bounds"),
                                 ImageException::kRegionOutOfBounds);
}

// Takes the lock before looking up the record, since a writer could replace and delete it in
// between. Give the tile back through unlock.
Tile* TiledImage::lockToRead(const RowColumn& at) const
{
    checkTile(*grid_, at);
    grid_->getReadLock(at);
    return grid_->tileAt(at);
}

// The pointer is good until writeTile is called for this position, which may put another record
// there and delete this one.
Tile* TiledImage::lockToWrite(const RowColumn& at)
{
    checkTile(*grid_, at);
    grid_->getWriteLock(at);
    return grid_->tileAt(at);
}

// Finds the lock by the position in the record, so it has to be called while the record still
// exists.
void TiledImage::unlock(const Tile* tile) const
{
    grid_->releaseReadLock(tile->at());
}

void TiledImage::releaseWriteLock(Tile* tile)
{
    grid_->releaseWriteLock(tile->at());
}

// The caller holds the position's write lock, and the reactors are told while it is still held.
// The modified flag goes up before the pixels change, so new region reads leave the file alone.
void TiledImage::writeTile(const RowColumn& at, const unsigned char* data)
{
    checkTile(*grid_, at);
    modified_.store(true, std::memory_order_release);
    grid_->writeTile(at, data);
    tellReactors(at.row, at.column, 1, false);
}

// The grid takes the write locks itself, so the caller must not hold one in the run. Testing the
// two ends is enough, because a straight run between two tiles of the grid stays inside it.
void TiledImage::writeTiles(int row, int column, int count, const unsigned char* data)
{
    if (count <= 0)
        return;
    checkTile(*grid_, {row, column});
    checkTile(*grid_, {row, column + count - 1});
    modified_.store(true, std::memory_order_release);
    grid_->writeTiles({row, column}, count, data);
    tellReactors(row, column, count, false);
}

// Takes the column before the row, while RowColumn takes the row first.
void TiledImage::writeColumnTiles(int column, int row, int count, const unsigned char* data)
{
    if (count <= 0)
        return;
    checkTile(*grid_, {row, column});
    checkTile(*grid_, {row + count - 1, column});
    modified_.store(true, std::memory_order_release);
    grid_->writeColumnTiles({row, column}, count, data);
    tellReactors(row, column, count, true);
}

// The list is walked with its mutex held, so onModified must not add or remove reactors. Each
// reactor gets one call per tile of the run.
void TiledImage::tellReactors(int row, int column, int count, bool down)
{
    std::lock_guard guard(reactorMutex_);
    for (ImageReactorInterface* reactor : reactors_)
        for (int k = 0; k < count; ++k)
            reactor->onModified(down ? row + k : row, down ? column : column + k);
}

// The image does not own the reactor, which must be removed before it is destroyed. One added
// twice is told twice.
void TiledImage::addReactor(ImageReactorInterface* reactor)
{
    std::lock_guard guard(reactorMutex_);
    reactors_.push_back(reactor);
}

// Removes one entry, so a reactor added twice has to be removed twice; an unknown one is ignored.
void TiledImage::removeReactor(ImageReactorInterface* reactor)
{
    std::lock_guard guard(reactorMutex_);
    auto found = std::find(reactors_.begin(), reactors_.end(), reactor);
    if (found != reactors_.end())
        reactors_.erase(found);
}

// Returns whether locking is off afterwards. For an image from construct_temporary that is true
// whatever is asked. Do not switch while a tile is locked.
bool TiledImage::disablePerTileLocking(bool disable)
{
    if (!lockingFixed_)
        grid_->setPerTileLocking(!disable);
    return !grid_->perTileLocking();
}

bool TiledImage::isClonal() const
{
    return grid_->hasSharedTile();
}

// Guards the life of the image, not its pixels: a copy holds this lock on its source while the
// destructor waits for the write lock. It waits as long as needed, so the result is true.
bool TiledImage::getObjectReadLock() const
{
    objectLock_.lock_shared();
    return true;
}

void TiledImage::releaseObjectReadLock() const
{
    objectLock_.unlock_shared();
}

// Waits until no reader holds the object lock. A thread that still holds the read lock must
// release it first, or it waits for itself.
bool TiledImage::getObjectWriteLock() const
{
    objectLock_.lock();
    return true;
}

void TiledImage::releaseObjectWriteLock() const
{
    objectLock_.unlock();
}

} // namespace Ovin
