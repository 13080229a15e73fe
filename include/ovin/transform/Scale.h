#pragma once

#include <ovin/base/Export.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/rows/ImageFilter.h>

#include <memory>

namespace Ovin {

class Image;
class RowPixel;
class Scaler;

/// Nearest-neighbour resizing of the input's rows to `size`. Output row y samples input row
/// floor((y + 0.5) × input height / target height), while column j samples round(j × input width / target width)
/// (enlarging twofold replicates each column instead), so rows and columns are not centred alike. Bitonal rows
/// that shrink vertically are ORed together so that thin lines survive. A side of 0 or less connects nothing: the
/// filter is then invalid, its `getNextRow` throws `ImageFilterException*` type 1, and `input` stays with the
/// caller. Otherwise the filter owns `input`.
class OVIN_API Scale final : public ImageFilter {
public:
    Scale(RowProviderInterface* input, const Size& size);
    ~Scale() override;
    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override;

private:
    void readInputRow(bool scale, DataBuffer& out);
    void passOverInputRow();

    DataBuffer inputRow_;
    std::unique_ptr<RowPixel> columns_;
    std::unique_ptr<Scaler> rows_;
    int lastInputRow_ = -1;
    int nextOutputRow_ = 0;
    int outputHeight_ = 0;
    int mergeInterval_ = 0;
    bool scaleColumns_ = false;
    bool mergeBitonalRows_ = false;
};

/// A new `Scale` over `input`, also when the sizes are equal; the caller owns it.
OVIN_API RowProviderInterface* newScaleFilter(RowProviderInterface* input, const Size& size);

/// The rows of `image` (not null) at `size`, from the nearest reduced resolution that its unmodified file offers
/// when there is one, else from its own rows; the plain reader when the size already fits. The caller owns the
/// result and deletes it before the image.
OVIN_API RowProviderInterface* newScaleFilter(const Image* image, const Size& size);

} // namespace Ovin
