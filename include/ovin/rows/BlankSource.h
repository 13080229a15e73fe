#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/rows/RowProviderInterface.h>

#include <memory>

namespace Ovin {

class PixelCopier;

/// A stream of rows of one pixel value. Pulling past the last row does nothing.
class OVIN_API BlankSource : public RowProviderInterface {
public:
    /// `size` rows in `model`'s layout, every pixel `fill` (its leading bytes, as wide as the model's pixels).
    /// Throws `std::bad_alloc`.
    BlankSource(Size size, ImagePixel fill, const DataModel& model);
    BlankSource(const BlankSource&) = delete;
    BlankSource& operator=(const BlankSource&) = delete;
    ~BlankSource() override;

    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override { return rowsRemaining_; }
    Size size() const override { return size_; }
    const DataModel* dataModel() const override { return model_.get(); }
    bool hasSpanInfo() const override { return false; }
    /// One run over the whole row, for ever.
    bool getNextSpan(int& start, int& count) override;
    void restartSpans() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() const override { return bytesPerRow_; }
    /// False only for a pixel size that no copier serves.
    bool isValid() const override { return copier_ != nullptr; }

private:
    int rowsRemaining_;
    int bytesPerRow_;
    Size size_;
    std::unique_ptr<DataModel> model_;
    std::unique_ptr<PixelCopier> copier_;
    ImagePixel fill_;
};

} // namespace Ovin
