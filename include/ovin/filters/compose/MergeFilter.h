#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/blit/Blitters.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/rows/ImageFilter.h>

#include <memory>
#include <vector>

namespace InternalFilters {

/// Composes row providers onto a canvas of one size and model that starts as a background pixel. Each provider is
/// placed at an offset, may lie partly outside, and paints the pixels of its spans over the canvas and over the
/// providers appended before it; one appended with a key colour leaves the canvas showing where it holds that
/// colour. The filter itself reports no spans: every row is whole.
class OVIN_API MergeFilter : public Ovin::ImageFilter {
public:
    MergeFilter(Ovin::Size size, const Ovin::DataModel& model, Ovin::ImagePixel background);
    ~MergeFilter() override;

    /// Places `input`, which the filter owns once this returns true. False, leaving it with the caller, when it lies
    /// wholly outside the canvas or its pixels are not as deep as the canvas's. Rows above the canvas are read and
    /// dropped at once.
    bool appendInput(Ovin::RowProviderInterface* input, Ovin::Offset offset);
    /// The same with a transparent key: the input's pixels equal to `key` leave the canvas alone. Copiers of 32-bit
    /// pixels given a `kPixelRgba` key skip pixels of alpha 0; to key on a whole 32-bit value pass a `kPixel32` key.
    bool appendInput(Ovin::RowProviderInterface* input, Ovin::Offset offset, Ovin::ImagePixel key);

    void getNextRow(Ovin::DataBuffer& row) override;
    int rowsRemaining() override;
    bool hasSpanInfo() const override;
    bool getNextSpan(int& start, int& count) override;
    void restartSpans() override;
    int numSpans() override;

private:
    struct Input {
        Ovin::RowProviderInterface* provider;
        int column;
        int row;
        Ovin::DataBuffer buffer;
        std::unique_ptr<Ovin::PixelCopier> copier;
    };
    bool place(Ovin::RowProviderInterface* input, Ovin::Offset offset, const Ovin::ImagePixel* key);

    Ovin::ImagePixel background_;
    Ovin::DataModelAttributes::BitsPerPixel bitsPerPixel_;
    std::vector<std::unique_ptr<Input>> inputs_;
    std::unique_ptr<Ovin::PixelCopier> canvas_;
    int row_ = 0;
    int width_ = 0;
    int height_ = 0;
};

} // namespace InternalFilters
