#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/rows/RowProviderInterface.h>

#include <memory>

namespace Ovin {

/// The base of every conversion, transform and filter stage: a row provider that pulls from the providers connected
/// as its inputs and owns them, so that deleting the last stage of a pipeline deletes the whole chain. A stage is
/// built in three steps: construction, `connectInput` for each input, then `init` once. Until `init`, `size`,
/// `dataModel` and `bytesPerRow` throw `ImageFilterException*` type 0. Five inputs need no allocation.
class OVIN_API ImageFilter : public RowProviderInterface {
public:
    ImageFilter();
    ImageFilter(const ImageFilter&) = delete;
    ImageFilter& operator=(const ImageFilter&) = delete;
    /// Deletes every input, in the order connected.
    ~ImageFilter() override;

    /// Appends `input` as it is; false for a null input. The filter owns the input once this returns true.
    bool connectInput(RowProviderInterface*& input);
    /// Appends `input` in the layout of `model`: as it is when its model equals `model`, else wrapped in a
    /// conversion that the input's colour model supplies or, failing that, that `model` supplies. True with
    /// `input` set to what was appended, which the filter owns. False when no conversion exists; the caller then
    /// keeps `input`, unchanged. Throws `std::bad_alloc`, leaving the input with the caller.
    bool connectInput(RowProviderInterface*& input, const DataModel& model);

    /// Sets the output size and a copy of `model`. Throws `ImageFilterException*` type 4 when called before.
    void init(const Size& size, const DataModel& model);
    /// Sets the output size and a copy of the single input's model. Throws `ImageFilterException*` type 4 when
    /// called before, type 1 without an input (or one without a model), type 3 with more than one.
    void init(const Size& size);

    int numInputs() const { return count_; }
    /// Input `i`, which the filter keeps. Throws `ImageFilterException*` type 1 when there is no such input.
    RowProviderInterface* input(int i) const;

    Size size() const override;
    const DataModel* dataModel() const override;
    /// With exactly one input of the filter's own size, the input's spans; otherwise one run over the whole row
    /// (`hasSpanInfo` false, `numSpans` 1, and `getNextSpan` true for ever with the whole width).
    bool hasSpanInfo() const override;
    bool getNextSpan(int& start, int& count) override;
    void restartSpans() override;
    int numSpans() override;
    int bytesPerRow() const override;
    /// At least one input, `init` done, and every input valid.
    bool isValid() const override;

    /// Turns `pixel` as the stages below turn their colours: passes it to the first input that is itself an
    /// `ImageFilter`, and leaves it alone when there is none. A stage that changes colours calls this first and
    /// then applies its own change.
    virtual void convertColor(ImagePixel& pixel) const;

private:
    static constexpr int kInlineInputs = 5;

    void makeRoom();
    bool forwardsSpans() const;

    RowProviderInterface* inline_[kInlineInputs] = {};
    std::unique_ptr<RowProviderInterface*[]> grown_;
    RowProviderInterface** inputs_ = inline_;
    int capacity_ = kInlineInputs;
    int count_ = 0;
    std::unique_ptr<DataModel> model_;
    Size size_;
};

} // namespace Ovin
