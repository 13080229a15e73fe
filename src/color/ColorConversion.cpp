#include <ovin/color/ColorConversion.h>

#include <ovin/base/OVINException.h>
#include <ovin/pixel/ColorModelInterface.h>

namespace Ovin {

namespace {

// The input itself when its model is the wanted one, else the stage that one of the two models makes; null when
// neither can.
RowProviderInterface* reconciled(RowProviderInterface* input, const DataModel* wanted)
{
    const DataModel* model = input->dataModel();
    if (!wanted || (model && !(*wanted != *model)))
        return input;
    const auto* source = dynamic_cast<const ColorModelInterface*>(model);
    const auto* target = dynamic_cast<const ColorModelInterface*>(wanted);
    if (!source || !target)
        return nullptr;
    if (source->canConvertTo(target))
        return source->getModelConversionTo(target, input);
    if (target->canConvertFrom(source))
        return target->getModelConversionFrom(source, input);
    return nullptr;
}

} // namespace

ColorConversion::ColorConversion(RowProviderInterface* input, const DataModel* wanted)
{
    input_ = input && input->dataModel() ? reconciled(input, wanted) : nullptr;
    if (!input_)
        throw new OVINException(AsciiStringBuffer("No valid inputs"));
}

ColorConversion::~ColorConversion()
{
    delete input_;
}

void ColorConversion::init(const DataModel& output)
{
    model_.reset(output.clone());
    size_ = input_->size();
    rowsRemaining_ = size_.height;
    buffer_.setSize(input_->bytesPerRow());
}

const unsigned char* ColorConversion::nextInputRow()
{
    input_->getNextRow(buffer_);
    return buffer_.dataPtr();
}

void ColorConversion::getNextRow(DataBuffer& row)
{
    if (rowsRemaining_ <= 0)
        return;
    convertRow(row);
    --rowsRemaining_;
}

bool ColorConversion::hasSpanInfo() const
{
    return input_->size() == size_ && input_->hasSpanInfo();
}

bool ColorConversion::getNextSpan(int& start, int& count)
{
    if (input_->size() == size_)
        return input_->getNextSpan(start, count);
    start = 0;
    count = size_.width;
    return true;
}

void ColorConversion::restartSpans()
{
    input_->restartSpans();
}

int ColorConversion::numSpans()
{
    return input_->size() == size_ ? input_->numSpans() : 1;
}

int ColorConversion::bytesPerRow() const
{
    return model_ ? DataModel::bytesPerRow(size_.width, model_->bitsPerPixel()) : 0;
}

bool ColorConversion::isValid() const
{
    return model_ && input_->isValid();
}

void ColorConversion::convertColor(ImagePixel& pixel) const
{
    if (const auto* below = dynamic_cast<const ColorConversion*>(input_))
        below->convertColor(pixel);
    convert(pixel);
}

} // namespace Ovin
