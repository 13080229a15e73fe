#pragma once

#include <ovin/base/Export.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/rows/RowProviderInterface.h>

#include <memory>

namespace Ovin {

/// The base of every stage that turns rows of one colour model into rows of another. A stage owns its input from
/// the moment its constructor has connected it, and deletes it with itself. It delivers exactly as many rows as its
/// input has; pulling past the last row does nothing. A stage is pulled by one thread at a time.
class OVIN_API ColorConversion : public RowProviderInterface {
public:
    using DataModelType = DataModelAttributes::DataModelType;
    using PixelType = DataModelAttributes::PixelType;
    using ChannelOrder = DataModelAttributes::ChannelOrder;
    using BitFields = DataModelAttributes::BitFields;
    using enum DataModelAttributes::DataModelType;
    using enum DataModelAttributes::PixelType;
    using enum DataModelAttributes::ChannelOrder;
    using enum DataModelAttributes::BitFields;

    ColorConversion(const ColorConversion&) = delete;
    ColorConversion& operator=(const ColorConversion&) = delete;
    ~ColorConversion() override;

    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override { return rowsRemaining_; }
    Size size() const override { return size_; }
    const DataModel* dataModel() const override { return model_.get(); }
    /// Spans are those of the input, whose size is the stage's.
    bool hasSpanInfo() const override;
    bool getNextSpan(int& start, int& count) override;
    void restartSpans() override;
    int numSpans() override;
    int bytesPerRow() const override;
    bool isValid() const override;

    /// Passes `pixel` through the stages below this one, then through `convert`, so that a colour given to the last
    /// stage comes out as the pipeline turns its rows.
    virtual void convertColor(ImagePixel& pixel) const;
    /// Converts one pixel of the source model into the target model in place; other pixel types are left alone.
    virtual void convert(ImagePixel& pixel) const = 0;

    /// The provider that this stage pulls from; the stage keeps ownership.
    RowProviderInterface* input() const { return input_; }

protected:
    /// Connects `input`. With a `wanted` model that the input's model does not equal, the input is first turned into
    /// rows of the wanted model's kind by the two models' own conversions, source first. Throws `OVINException*`
    /// "No valid inputs" when `input` is null, has no model or cannot be turned; the caller then keeps it.
    ColorConversion(RowProviderInterface* input, const DataModel* wanted);

    /// Sets the output model (a copy is kept); the size and rows come from the input, and the input buffer is sized
    /// to one input row.
    void init(const DataModel& output);
    /// Writes the converted next input row into `row`.
    virtual void convertRow(DataBuffer& row) = 0;
    /// Pulls the next input row into the stage's own buffer.
    const unsigned char* nextInputRow();
    /// Pulls the next input row straight into `row`, for stages that widen in place.
    void nextInputRowInto(DataBuffer& row) { input_->getNextRow(row); }
    int width() const { return size_.width; }

private:
    RowProviderInterface* input_ = nullptr;
    std::unique_ptr<DataModel> model_;
    DataBuffer buffer_;
    Size size_;
    int rowsRemaining_ = 0;
};

} // namespace Ovin
