/*
 * Runs an image on one block of memory supplied by the caller, with rows `stride_` bytes apart,
 * and never frees that block. Only the `construct` that takes memory succeeds, and it must come
 * before other use because it sets `data_` and `model_`. `paste`, `bottomUpPaste` and `blend`
 * share `write`, which converts the incoming rows to this image's model, clips them and copies
 * them one at a time. `columnarPaste` instead lays each incoming row along a column, and `read`
 * hands its region to `RowComposer`.
 */
#include <ovin/image/StaticImage.h>

#include "base/Cause.h"

#include <ovin/blit/BlitterFactories.h>
#include <ovin/color/KeyColorMapper.h>
#include <ovin/image/ImageExceptions.h>
#include <ovin/image/RowComposer.h>
#include <ovin/pixel/ColorModelInterface.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/rows/RowProviderInterface.h>
#include <ovin/session/OVINSession.h>
#include <ovin/session/ProgressCallbackInterface.h>

#include <algorithm>
#include <vector>

namespace Ovin {

namespace {

[[noreturn]] void constructionFailure(const char* message, ImageConstructionException::ExceptionType type)
{
    throw new ImageConstructionException(AsciiStringBuffer(message), type);
}

/// Reports progress about once a hundredth of the rows; `stopped` once the callback says so.
class Progress {
public:
    // 1000 rows give a step of 10; 100 rows or fewer give 1, so the step is never 0.
    explicit Progress(int rows) : rows_(rows), step_(rows > 100 ? rows / 100 : 1)
    {
        if (OVINSession* session = OVINSession::Session())
            callback_ = session->progressCallback();
    }
    /// After a row; false stops.
    bool row(int index)
    {
        // Lets `step_` rows pass and reports on the next: with a step of 10, at index 10 and then
        // at 21. Without a callback nothing is counted and the work is never stopped.
        if (!callback_ || ++counter_ <= step_)
            return true;
        counter_ = 0;
        stopped_ = !callback_->reportProgress(index, rows_);
        return !stopped_;
    }
    // The last row seldom falls on a report, so completion is told separately, but not after a
    // stop.
    void finish()
    {
        if (callback_ && !stopped_)
            callback_->reportProgress(rows_, rows_);
    }

private:
    ProgressCallbackInterface* callback_ = nullptr;
    int rows_;
    int step_;
    int counter_ = 0;
    bool stopped_ = false;
};

} // namespace

StaticImage::StaticImage() = default;
StaticImage::~StaticImage() = default;

// This kind can't start from another image, a bare size, rows or a file. Those overloads return
// false and set nothing.
bool StaticImage::construct(ImageRep*)
{
    return false;
}

bool StaticImage::construct(const Size&, const DataModel*, ImagePixel, DataModel::TileSize)
{
    return false;
}

bool StaticImage::construct(RowProviderInterface*, int, DataModel::TileSize)
{
    return false;
}

bool StaticImage::construct(FileReadDescriptor&, DataModel::TileSize)
{
    return false;
}

// Every check comes before the first field is set, so a throw leaves the object unconstructed. The
// caller still owns `data` and must keep it alive; `model` is cloned.
bool StaticImage::construct(void* data, int bytes, int rowStride, const Size& size, const DataModel* model)
{
    if (!data)
        constructionFailure("TiledImage::construct", ImageConstructionException::kNullMemory);
    if (size.width <= 0 || size.height <= 0 || !model)
        constructionFailure("TiledImage::construct", ImageConstructionException::kBadSize);
    // Rounds up to whole bytes: 10 pixels of 1 bit are (10 + 7) / 8 = 2 bytes.
    const long long rowBytes =
        (static_cast<long long>(size.width) * DataModel::bitsPerPixel(model->bitsPerPixel()) + 7) / 8;
    if (rowStride < rowBytes)
        constructionFailure("TiledImage::construct:: The set row stride is insufficient for a row of data.",
                            ImageConstructionException::kStrideTooSmall);
    // The last row needs its full stride too: stride 100 and height 10 call for 1000 bytes, even
    // if the pixels end sooner. The product is taken in 64 bits so that it can't wrap.
    if (static_cast<long long>(rowStride) * size.height > bytes)
        constructionFailure("TiledImage::construct:: Allocated buffer is too small for the image",
                            ImageConstructionException::kNoPagingGroup);
    model_.reset(model->clone());
    data_ = static_cast<unsigned char*>(data);
    size_ = size;
    stride_ = rowStride;
    clear_ = ImagePixel(model_->pixelType());
    return true;
}

// Compares identity: two images with the same pixels but different ids are unequal.
bool StaticImage::operator==(const ImageRep& other) const
{
    const auto* imp = dynamic_cast<const ImageImp*>(&other);
    return imp && imp->id() == id_;
}

int StaticImage::numTiles(int& tileRows, int& tileColumns) const
{
    tileRows = tileColumns = 1;
    return 1;
}

Size StaticImage::tileSize() const
{
    // The whole buffer counts as one tile, as wide as the stride and not the image: a stride of
    // 100 bytes at 24 bits gives 800 / 24 = 33 pixels.
    return {static_cast<int>(8LL * stride_ / DataModel::bitsPerPixel(model_->bitsPerPixel())), size_.height};
}

void StaticImage::setClearColor(ImagePixel color)
{
    if (color.type() != model_->pixelType())
        throw new ImageException(AsciiStringBuffer("StaticImage::setClearColor"), ImageException::kBadClearColor);
    // Pixels already in the buffer keep their values until `clear` is called.
    clear_ = color;
}

// Changes only how the bytes are understood; no pixel is converted, which is why the new model
// must suit the present pixel size.
void StaticImage::setDataModel(const DataModel& model)
{
    if (!model.isCompatibleDataSize(model_->bitsPerPixel()))
        throw new ImageException(AsciiStringBuffer("StaticImage::setDataModel"), ImageException::kNoConversion);
    model_.reset(model.clone());
}

void StaticImage::addReactor(ImageReactorInterface*)
{
    throw new ImageException(AsciiStringBuffer("StaticImage::addReactor"), ImageException::kReactorsUnsupported);
}

void StaticImage::removeReactor(ImageReactorInterface*)
{
    throw new ImageException(AsciiStringBuffer("StaticImage::removeReactor"), ImageException::kReactorsUnsupported);
}

RowProviderInterface* StaticImage::read(const Size& region, const Offset& at) const
{
    return read(region, at, kOrientationNormal);
}

RowProviderInterface* StaticImage::read(const Size& region, const Offset& at, int orientation) const
{
    // Last column and row of the region, in 64 bits so that a large offset can't wrap and slip
    // through.
    const long long right = static_cast<long long>(at.x) + region.width - 1;
    const long long bottom = static_cast<long long>(at.y) + region.height - 1;
    if (!data_ || region.width <= 0 || region.height <= 0 || at.x < 0 || at.y < 0 || right >= size_.width ||
        bottom >= size_.height)
        throw withCause(new ImageException(AsciiStringBuffer("Image::read: Region Out Of Bounds"),
                                           ImageException::kRegionOutOfBounds),
                        regionCause(region, at, size_));
    return RowComposer::construct(this, region, at, static_cast<Orientation>(orientation));
}

void StaticImage::clear()
{
    if (!data_)
        return;
    std::unique_ptr<PixelCopier> copier(newPixelCopier(model_->bitsPerPixel(), false, &clear_));
    if (!copier)
        return;
    // Goes row by row so that any padding between the last pixel and the stride is left alone.
    for (int y = 0; y < size_.height; ++y)
        copier->draw(data_ + static_cast<std::size_t>(y) * stride_, 0, clear_, size_.width);
}

// Returns an owner of rows in this image's model: the input itself if the models are equal, else a
// conversion stage over it. The source model's own conversion is tried before the target's. If
// neither yields a stage it throws `kNoConversion` with `message`, and the rows aren't taken.
std::unique_ptr<RowProviderInterface> StaticImage::converted(RowProviderInterface* rows, const char* message) const
{
    const DataModel* from = rows->dataModel();
    if (from && *from == *model_)
        return std::unique_ptr<RowProviderInterface>(rows);
    const auto* source = dynamic_cast<const ColorModelInterface*>(from);
    const auto* target = dynamic_cast<const ColorModelInterface*>(model_.get());
    RowProviderInterface* stage = nullptr;
    if (source && target && source->canConvertTo(target))
        stage = source->getModelConversionTo(target, rows);
    else if (source && target && target->canConvertFrom(source))
        stage = target->getModelConversionFrom(source, rows);
    if (!stage || stage == rows) // not consumed: the rows stay the caller's
        throw new ImageException(AsciiStringBuffer(message), ImageException::kNoConversion);
    return std::unique_ptr<RowProviderInterface>(stage);
}

void StaticImage::paste(RowProviderInterface* rows, const Offset& at, bool transparent)
{
    // The opacity of 0 is unused here, since only the blend mode reads it.
    write(rows, at, transparent, Mode::kPaste, 0);
}

void StaticImage::bottomUpPaste(RowProviderInterface* rows, const Offset& at, bool transparent)
{
    write(rows, at, transparent, Mode::kBottomUp, 0);
}

void StaticImage::blend(RowProviderInterface* rows, const Offset& at, int opacity, bool transparent)
{
    if (model_->dataModelType() != DataModelAttributes::kModelRgb)
        throw new ImageException(AsciiStringBuffer("StaticImage:blend"), ImageException::kBlendNeedsRgb);
    write(rows, at, transparent, Mode::kBlend, opacity);
}

// Common path of the pasting and blending calls. Once `converted` has returned, the rows are owned
// here and go on every exit, even when nothing overlaps the image.
void StaticImage::write(RowProviderInterface* input, const Offset& at, bool transparent, Mode mode, int opacity)
{
    if (!input || !data_)
        return;
    std::unique_ptr<RowProviderInterface> rows =
        converted(input, mode == Mode::kBlend ? "StaticImage::blend" : "StaticImage::paste");
    const Size given = rows->size();
    // Clips the rectangle to the image with inclusive ends. Rows 10 wide at x = -3 on an image 5
    // wide give `x0` 0 and `x1` 4, so 3 pixels are skipped and 5 copied.
    const long long x0 = std::max<long long>(at.x, 0), y0 = std::max<long long>(at.y, 0);
    const long long x1 = std::min<long long>(static_cast<long long>(at.x) + given.width - 1, size_.width - 1);
    const long long y1 = std::min<long long>(static_cast<long long>(at.y) + given.height - 1, size_.height - 1);
    if (given.width <= 0 || given.height <= 0 || x0 > x1 || y0 > y1)
        return;
    const int skipRows = static_cast<int>(y0 - at.y), skipPixels = static_cast<int>(x0 - at.x);
    const int width = static_cast<int>(x1 - x0 + 1), height = static_cast<int>(y1 - y0 + 1);

    ImagePixel key = clear_;
    if (transparent) {
        const DataModel& model = *model_;
        if (model.dataModelType() == DataModelAttributes::kModelRgb) {
            // RGB pixels carry alpha only when all 32 bits are used; otherwise the request for
            // transparency is dropped and the copy is opaque.
            transparent = model.bitsUsedPerPixel() == 32;
        } else {
            // Levels or entries of alpha 0 become one key, which the copy skips.
            transparent = KeyColorMapper::hasAlpha(&model);
            if (transparent) {
                // The mapper takes the rows over and becomes the new source, so the size and span
                // queries below go to it.
                auto mapper = std::make_unique<KeyColorMapper>(rows.release());
                key = mapper->getKeyColor();
                rows = std::move(mapper);
            }
        }
    }
    std::unique_ptr<PixelCopier> copier(mode == Mode::kBlend
                                            ? newPixelBlender(opacity, transparent, &key)
                                            : newPixelCopier(model_->bitsPerPixel(), transparent, &key));
    if (!copier)
        return;
    const bool spans = rows->hasSpanInfo();
    // Taken before any row is read, so that the total also covers the rows skipped by clipping.
    const int rowsInAll = mode == Mode::kBottomUp ? given.height : rows->rowsRemaining();
    Progress progress(rowsInAll);
    // `row` wraps this memory, so what `getNextRow` stores is read back through `buffer`. The
    // minimum of 1 keeps the vector from being empty.
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::max(rows->bytesPerRow(), 1)));
    StaticBuffer row(buffer.data(), static_cast<int>(buffer.size()));

    // Rows come strictly in order, so those above the image must be read and dropped to reach the
    // first visible one.
    for (int i = 0; i < skipRows && rows->rowsRemaining() > 0; ++i)
        rows->getNextRow(row);
    for (int i = 0; i < height && rows->rowsRemaining() > 0; ++i) {
        rows->getNextRow(row);
        const int y = static_cast<int>(y0) + i;
        // Bottom-up counts rows from the lower edge: with a height of 10, `y` 0 lands on image row
        // 9.
        unsigned char* destination =
            data_ + static_cast<std::size_t>(mode == Mode::kBottomUp ? size_.height - 1 - y : y) * stride_;
        if (!spans) {
            // Without span information the whole clipped width of the row is copied.
            copier->copy(destination, static_cast<int>(x0), buffer.data(), skipPixels, width);
        } else if (rows->numSpans() > 0) {
            // A row that has span information but no spans writes nothing, though it still counts
            // for progress.
            rows->restartSpans();
            int start = 0, count = 0;
            while (rows->getNextSpan(start, count)) {
                // Cuts the span to the visible part. With 5 pixels skipped and a width of 10, a
                // span at 3 of length 4 becomes 5 to 7, so 2 pixels go to `x0`.
                const int from = std::max(start, skipPixels), to = std::min(start + count, skipPixels + width);
                if (from < to)
                    copier->copy(destination, static_cast<int>(x0) + from - skipPixels, buffer.data(), from, to - from);
            }
        }
        // When the callback stops the work, the rows already written stay in the image.
        if (!progress.row(skipRows + i))
            return;
    }
    if (mode != Mode::kBottomUp)
        progress.finish();
}

// Turns rows into columns: incoming row `c` fills image column `c`, and `at.x` gives the first
// image row. `at.y` isn't used.
void StaticImage::columnarPaste(RowProviderInterface* input, const Offset& at)
{
    if (!input || !data_)
        return;
    std::unique_ptr<RowProviderInterface> rows = converted(input, "StaticImage::paste");
    const int bits = DataModel::bitsPerPixel(model_->bitsPerPixel());
    const Size given = rows->size();
    // Rows of pixels from `at.x` down, clipped to the image; columns from 0 across.
    const long long first = std::max<long long>(at.x, 0);
    // `at.x` and the row width are measured against the image height, since a row runs vertically
    // here. Width 4 at 3 in an image 10 high covers image rows 3 to 6, with pixel 0 on row 6 and
    // pixel 3 on row 3.
    const long long last = std::min<long long>(static_cast<long long>(at.x) + given.width - 1, size_.height - 1);
    if (first > last || given.width <= 0)
        return;
    const int skip = static_cast<int>(first - at.x), count = static_cast<int>(last - first + 1);
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::max(rows->bytesPerRow(), 1)));
    StaticBuffer row(buffer.data(), static_cast<int>(buffer.size()));
    // The column copier steps a whole number of pixels from row to row; a stride that is none is written a pixel
    // a row.
    const bool whole = (8LL * stride_) % bits == 0;
    // At 24 bits a stride of 12 bytes is 4 whole pixels and uses the column copier; a stride of 10
    // bytes is not a whole number and goes through `pixel`. Exactly one of the two is asked for.
    std::unique_ptr<PixelColumnCopier> column(
        whole ? newPixelColumnCopier(model_->bitsPerPixel(), RowStitcher::kBottomUp) : nullptr);
    std::unique_ptr<PixelCopier> pixel(whole ? nullptr : newPixelCopier(model_->bitsPerPixel(), false, &clear_));
    if (!column && !pixel)
        return;
    // Stops at the right edge or when the rows run out, whichever comes first; columns not reached
    // keep their pixels.
    for (int c = 0; c < size_.width && rows->rowsRemaining() > 0; ++c) {
        rows->getNextRow(row);
        // The row's pixels from its end back: pixel `skip` + k of the row lands on image row `last` - k.
        if (column) {
            // The step between image rows is given in pixels, together with the column to fill, so
            // it is set anew for each column.
            column->setDestinationIncrement(static_cast<int>(8LL * stride_ / bits), c);
            column->copy(data_, static_cast<int>(first), buffer.data(), skip, count);
        } else {
            for (int k = 0; k < count; ++k)
                pixel->copy(data_ + static_cast<std::size_t>(last - k) * stride_, c, buffer.data(), skip + k, 1);
        }
    }
}

} // namespace Ovin
