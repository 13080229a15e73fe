#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/blit/Blitters.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/rows/ImageFilter.h>

#include <memory>

namespace OvinFilters {

/// Places its input on a canvas of a given size filled with one pixel, or cuts a window out of it: output pixel
/// (x, y) shows input pixel (x + offset.x, y + offset.y) where that exists and the fill elsewhere. The output
/// model is the input's. Input rows are read strictly in order, and only those the output shows.
class OVIN_API ExpandFilter : public Ovin::ImageFilter {
public:
    /// Owns `input` from the call on; the exceptions of connecting it pass through.
    ExpandFilter(Ovin::RowProviderInterface* input, Ovin::Offset offset, Ovin::Size size, Ovin::ImagePixel fill);
    ~ExpandFilter() override;

    void getNextRow(Ovin::DataBuffer& row) override;
    int rowsRemaining() override;
    /// Always one span, the whole output row.
    bool getNextSpan(int& start, int& count) override;
    int numSpans() override;

private:
    Ovin::Offset offset_;
    Ovin::Size size_;
    Ovin::Size inputSize_;
    int row_ = 0;
    int leftFill_ = 0;
    int copyDestination_ = 0;
    int copySource_ = 0;
    int copyCount_ = 0;
    int rightStart_ = 0;
    int rightCount_ = 0;
    Ovin::DataBuffer rowBuffer_;
    Ovin::ImagePixel fill_;
    std::unique_ptr<Ovin::PixelCopier> copier_;
};

} // namespace OvinFilters
