#pragma once

#include <ovin/base/Export.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/rows/ImageFilter.h>

namespace Ovin {

/// The base of every stage that turns rows of one colour model into rows of another. A stage owns its input from
/// the moment its constructor has connected it, and deletes it with itself. It delivers exactly as many rows as its
/// input has; pulling past the last row does nothing. A stage is pulled by one thread at a time.
class OVIN_API ColorConversion : public ImageFilter {
public:
    using DataModelType = DataModelAttributes::DataModelType;
    using PixelType = DataModelAttributes::PixelType;
    using ChannelOrder = DataModelAttributes::ChannelOrder;
    using BitFields = DataModelAttributes::BitFields;
    using enum DataModelAttributes::DataModelType;
    using enum DataModelAttributes::PixelType;
    using enum DataModelAttributes::ChannelOrder;
    using enum DataModelAttributes::BitFields;

    ~ColorConversion() override;

    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override { return rowsRemaining_; }

    /// Passes `pixel` through the stages below this one, then through `convert`, so that a colour given to the last
    /// stage comes out as the pipeline turns its rows.
    void convertColor(ImagePixel& pixel) const override;
    /// Converts one pixel of the source model into the target model in place; other pixel types are left alone.
    virtual void convert(ImagePixel& pixel) const = 0;

    using ImageFilter::input;
    /// The provider that this stage pulls from; the stage keeps ownership.
    RowProviderInterface* input() const { return source_; }

protected:
    /// Connects `input`: as it is, or with a `wanted` model through `connectInput`, which turns a differing input
    /// into rows of the wanted model's kind. Throws `ImageFilterException*` "No valid inputs" (type 1) when
    /// `input` is null, has no model or cannot be turned; the caller then keeps it.
    ColorConversion(RowProviderInterface* input, const DataModel* wanted);

    /// Initialises the filter with the input's size and the output model, and sizes the input buffer to one input
    /// row.
    void setOutput(const DataModel& output);
    /// Writes the converted next input row into `row`.
    virtual void convertRow(DataBuffer& row) = 0;
    /// Pulls the next input row into the stage's own buffer.
    const unsigned char* nextInputRow();
    /// Pulls the next input row straight into `row`, for stages that widen in place.
    void nextInputRowInto(DataBuffer& row) { source_->getNextRow(row); }
    int width() const { return width_; }

private:
    RowProviderInterface* source_ = nullptr;
    DataBuffer buffer_;
    int width_ = 0;
    int rowsRemaining_ = 0;
};

} // namespace Ovin
