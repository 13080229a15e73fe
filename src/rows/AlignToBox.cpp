/*
 * Turns an input into rows of a fixed box, cropping what lies outside it and painting the fill
 * where the input has no pixels. The constructor connects the input, works out one horizontal
 * layout for the whole image and reads past the rows above the box. getNextRow then either paints
 * a row entirely or puts together left fill, copied pixels and right fill, going by its count of
 * delivered rows.
 */
#include <ovin/rows/AlignToBox.h>

#include <ovin/blit/BlitterFactories.h>

#include "rows/NoValidInputs.h"

#include <algorithm>
#include <cstdint>

namespace Ovin {

AlignToBox::AlignToBox(RowProviderInterface* input, const Offset& offset, const Size& boxSize, ImagePixel fill)
    : offset_(offset), box_(std::max(boxSize.width, 0), std::max(boxSize.height, 0)), fill_(fill)
{
    // A palette input cannot show an RGBA fill, so it is converted to RGB first. A null input
    // passes through to the plain connectInput, and input(0) below then throws.
    const DataModel* model = input ? input->dataModel() : nullptr;
    if (model && fill.type() == DataModelAttributes::kPixelRgba &&
        model->pixelType() == DataModelAttributes::kPixelPalette) {
        const std::unique_ptr<DataModel> rgb(newRgbModel());
        if (!connectInput(input, *rgb))
            throwNoValidInputs();
    } else {
        connectInput(input);
    }
    input_ = this->input(0);
    inputSize_ = input_->size();
    rowsToDeliver_ = box_.height;
    // The one-argument init clones the connected input's model, so it has to follow connectInput.
    init(box_);
    buffer_.setSize(input_->bytesPerRow());

    // Offsets of any size: the layout is worked out in 64 bits and cut to the box.
    const std::int64_t width = box_.width;
    const std::int64_t left = std::clamp<std::int64_t>(-std::int64_t(offset.x), 0, width);
    const std::int64_t source = std::max(offset.x, 0);
    // With offset.x -3, a box 10 wide and an input 5 wide, left is 3, source 0 and copied 5, so
    // the right fill starts at 8 and is 2 wide. An input that ends before source gives 0 copied
    // pixels.
    const std::int64_t copied = source < inputSize_.width ? std::min(inputSize_.width - source, width - left) : 0;
    leftFill_ = static_cast<int>(left);
    copySource_ = static_cast<int>(source);
    copyCount_ = static_cast<int>(copied);
    rightFillStart_ = static_cast<int>(left + copied);
    rightFill_ = static_cast<int>(width - left - copied);

    for (int rows = std::clamp(offset.y, 0, inputSize_.height); rows > 0 && input_->rowsRemaining() > 0; --rows)
        input_->getNextRow(buffer_);
    copier_.reset(newPixelCopier(dataModel()->bitsPerPixel(), false, nullptr));
}

AlignToBox::~AlignToBox() = default;

void AlignToBox::getNextRow(DataBuffer& row)
{
    if (delivered_ >= rowsToDeliver_ || !copier_)
        return;
    unsigned char* out = row.dataPtr();
    // With offset.y -2 the first two rows are fill and the third reads input row 0. With offset.y
    // 3 the constructor has already consumed three rows, so the first call matches input row 3.
    const std::int64_t inputRow = std::int64_t(delivered_) + offset_.y;
    ++delivered_;
    if (inputRow < 0 || inputRow >= inputSize_.height || input_->rowsRemaining() <= 0) {
        if (box_.width > 0)
            copier_->draw(out, 0, fill_, box_.width);
        return;
    }
    input_->getNextRow(buffer_);
    if (leftFill_ > 0)
        copier_->draw(out, 0, fill_, leftFill_);
    if (copyCount_ > 0)
        copier_->copy(out, leftFill_, buffer_.dataPtr(), copySource_, copyCount_);
    if (rightFill_ > 0)
        copier_->draw(out, rightFillStart_, fill_, rightFill_);
}

bool AlignToBox::getNextSpan(int& start, int& count)
{
    start = 0;
    count = box_.width;
    return true;
}

bool AlignToBox::isValid() const
{
    return copier_ && ImageFilter::isValid();
}

} // namespace Ovin
