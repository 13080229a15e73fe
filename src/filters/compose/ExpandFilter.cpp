/*
 * Shows a window of a chosen size onto its input, moved by an offset that may be negative, and
 * paints the fill wherever the window lies outside the input. The constructor splits a row once
 * into left fill, copied pixels and right fill, and getNextRow applies that split to each row that
 * meets the input. An input that can't be connected makes the constructor throw.
 */
#include <ovin/filters/compose/ExpandFilter.h>

#include "rows/NoValidInputs.h"

#include <algorithm>
#include <cstdint>

namespace OvinFilters {

ExpandFilter::ExpandFilter(Ovin::RowProviderInterface* input, Ovin::Offset offset, Ovin::Size size,
                           Ovin::ImagePixel fill)
    : offset_(offset), size_{std::max(size.width, 0), std::max(size.height, 0)}, fill_(fill)
{
    if (!connectInput(input))
        Ovin::throwNoValidInputs();
    init(size_);
    inputSize_ = input->size();
    rowBuffer_.setSize(input->bytesPerRow());
    // Rows above the window are dropped now, so the input's next row is the first one shown.
    for (int skipped = 0; skipped < offset_.y && input->rowsRemaining() > 0 && skipped < inputSize_.height; ++skipped)
        input->getNextRow(rowBuffer_);
    copier_.reset(Ovin::PixelCopier::construct(input->dataModel()->bitsPerPixel(), false, nullptr));

    const std::int64_t width = size_.width, inputWidth = std::max(inputSize_.width, 0);
    std::int64_t left = 0, destination = 0, source = offset_.x;
    if (offset_.x < 0) {
        // Negating in 64 bits keeps the lowest int from overflowing.
        left = std::min<std::int64_t>(-std::int64_t(offset_.x), width);
        destination = -std::int64_t(offset_.x);
        source = 0;
    }
    leftFill_ = int(left);
    if (source >= inputWidth) {
        rightStart_ = 0;
        rightCount_ = int(width);
    } else if (left < width) {
        // With offset_.x = -3, an output width of 10 and an input width of 4, pixels 0 to 2 are
        // filled, 4 pixels are copied to 3, and the right fill takes 3 pixels from 7.
        std::int64_t count = inputWidth - source;
        if (destination + count > width) {
            count = width - destination;
        } else {
            rightStart_ = int(destination + count);
            rightCount_ = int(width - (destination + count));
        }
        copyDestination_ = int(destination);
        copySource_ = int(source);
        copyCount_ = int(count);
    }
}

ExpandFilter::~ExpandFilter() = default;

void ExpandFilter::getNextRow(Ovin::DataBuffer& row)
{
    if (row_ >= size_.height)
        return;
    const std::int64_t wanted = std::int64_t(row_) + offset_.y;
    unsigned char* out = row.dataPtr();
    ++row_;
    // With offset_.y = -2, rows 0 and 1 are painted and row 2 shows the input's row 0; pulling
    // from the input while painting would lose those rows.
    if (wanted < 0 || wanted >= inputSize_.height) {
        copier_->draw(out, 0, fill_, size_.width);
        return;
    }
    input(0)->getNextRow(rowBuffer_);
    if (leftFill_ != 0)
        copier_->draw(out, 0, fill_, leftFill_);
    if (copyCount_ != 0)
        copier_->copy(out, copyDestination_, rowBuffer_.dataPtr(), copySource_, copyCount_);
    if (rightCount_ != 0)
        copier_->draw(out, rightStart_, fill_, rightCount_);
}

int ExpandFilter::rowsRemaining()
{
    return size_.height - row_;
}

bool ExpandFilter::getNextSpan(int& start, int& count)
{
    // No position is kept, so each call gives the whole row again; numSpans() tells callers when
    // to stop.
    start = 0;
    count = size_.width;
    return true;
}

int ExpandFilter::numSpans()
{
    return 1;
}

} // namespace OvinFilters
