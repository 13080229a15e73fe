/*
 * Cuts an input placed at a box down to the part inside a clip, and writes that part back into the
 * caller's box. The constructor settles the columns to skip and copy and reads past the rows above
 * the clip, so getNextRow only copies one stretch a row. A box wholly outside the clip leaves a
 * stage that is not valid and has no rows remaining, though it still owns its input.
 */
#include <ovin/rows/InputClipFilter.h>

#include <ovin/blit/BlitterFactories.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace Ovin {

namespace {

// A box's extent can pass the range of int; it is saturated, and a box inside a clip always fits.
int extent(int min, int max)
{
    // Both corners belong to the box: 2 to 5 is 4 pixels, and a maximum one below the minimum
    // gives 0.
    const std::int64_t length = std::int64_t(max) - min + 1;
    return static_cast<int>(std::clamp<std::int64_t>(length, 0, INT_MAX));
}

int skip(int boxMin, int clipMin)
{
    return boxMin < clipMin ? static_cast<int>(std::min<std::int64_t>(std::int64_t(clipMin) - boxMin, INT_MAX)) : 0;
}

} // namespace

InputClipFilter::InputClipFilter(const BoundingBox& clip, RowProviderInterface* input, BoundingBox& box)
{
    // The box is overwritten below, while the skips need its corner from before the cut: a box
    // starting at 10 under a clip starting at 25 skips 15.
    const BoundingBox entry = box;
    if (clip.intersects(box)) {
        const bool inside = clip.minX <= box.minX && box.minX <= clip.maxX && clip.minY <= box.minY &&
                            box.minY <= clip.maxY && clip.minX <= box.maxX && box.maxX <= clip.maxX &&
                            clip.minY <= box.maxY && box.maxY <= clip.maxY;
        if (!inside)
            clip.getIntersection(entry, box);
        first_ = skip(entry.minX, clip.minX);
    } else {
        valid_ = false;
    }
    width_ = extent(box.minX, box.maxX);
    height_ = extent(box.minY, box.maxY);

    connectInput(input);
    init(Size(width_, height_));
    const DataModel* model = dataModel();
    copier_.reset(newPixelCopier(model->bitsPerPixel(), false, nullptr));
    if (!copier_) {
        valid_ = false;
        return;
    }
    RowProviderInterface* source = this->input(0);
    buffer_.setSize(source->bytesPerRow());
    // The input may be narrower than its box says; never read past its row.
    copyCount_ = std::clamp(source->size().width - first_, 0, width_);
    if (!valid_)
        return;
    for (int rows = skip(entry.minY, clip.minY); rows > 0 && source->rowsRemaining() > 0; --rows)
        source->getNextRow(buffer_);
}

InputClipFilter::~InputClipFilter() = default;

void InputClipFilter::getNextRow(DataBuffer& row)
{
    if (!valid_ || delivered_ >= height_)
        return;
    // Counted even when the input has run out, so the promised height is still reached; such a row
    // is left as the caller passed it.
    ++delivered_;
    RowProviderInterface* source = input(0);
    if (source->rowsRemaining() <= 0)
        return;
    source->getNextRow(buffer_);
    if (copyCount_ > 0)
        copier_->copy(row.dataPtr(), 0, buffer_.dataPtr(), first_, copyCount_);
}

int InputClipFilter::rowsRemaining()
{
    return valid_ ? height_ - delivered_ : 0;
}

bool InputClipFilter::isValid() const
{
    return valid_ && ImageFilter::isValid();
}

bool InputClipFilter::contained(const Size& image, const Size& source, const Offset& at)
{
    // The last column covered, in 64 bits so that a large offset cannot overflow. A source 20 wide
    // at 80 ends at 99 and fits an image 100 wide; at 81 it does not.
    const std::int64_t right = std::int64_t(at.x) + source.width - 1;
    const std::int64_t bottom = std::int64_t(at.y) + source.height - 1;
    return at.x >= 0 && at.y >= 0 && at.x <= image.width - 1 && at.y <= image.height - 1 && right >= 0 && bottom >= 0 &&
           right <= image.width - 1 && bottom <= image.height - 1;
}

} // namespace Ovin
