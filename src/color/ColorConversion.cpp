/*
 * Shared base of the conversion stages: it connects the input, counts the rows down and leaves the
 * pixel work to convertRow() and convert().
 */
#include <ovin/color/ColorConversion.h>

#include "rows/NoValidInputs.h"

namespace Ovin {

// A null `wanted` connects the input without asking for a particular model.
ColorConversion::ColorConversion(RowProviderInterface* input, const DataModel* wanted)
{
    const bool connected = input && input->dataModel() && (wanted ? connectInput(input, *wanted) : connectInput(input));
    if (!connected)
        throwNoValidInputs();
    source_ = input;
}

ColorConversion::~ColorConversion() = default;

void ColorConversion::setOutput(const DataModel& output)
{
    const Size size = source_->size();
    init(size, output);
    width_ = size.width;
    rowsRemaining_ = size.height;
    buffer_.setSize(source_->bytesPerRow());
}

const unsigned char* ColorConversion::nextInputRow()
{
    source_->getNextRow(buffer_);
    return buffer_.dataPtr();
}

void ColorConversion::getNextRow(DataBuffer& row)
{
    // Once every row is delivered, further calls leave `row` untouched.
    if (rowsRemaining_ <= 0)
        return;
    convertRow(row);
    --rowsRemaining_;
}

void ColorConversion::convertColor(ImagePixel& pixel) const
{
    // The base class goes first, so convert() sees the pixel it leaves.
    ImageFilter::convertColor(pixel);
    convert(pixel);
}

} // namespace Ovin
