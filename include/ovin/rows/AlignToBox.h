#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/rows/ImageFilter.h>

#include <memory>

namespace Ovin {

class PixelCopier;

/// Places the image of its input in a box and fills the rest of the box with one pixel. Box pixel (c, r) shows input
/// pixel (c + offset.x, r + offset.y) where there is one, and the fill pixel elsewhere; any offset is taken. The
/// input is pulled in order, once for each box row that crosses it. Pulling past the last row does nothing.
class OVIN_API AlignToBox : public ImageFilter {
public:
    /// Owns `input` from then on, and deletes it also when this throws, except in one case: a palette input with an
    /// RGB fill is turned into 32-bit RGB, and when that cannot be done this throws `ImageFilterException*` type 1
    /// and the caller keeps the input. Other inputs keep their own model, into which the fill's leading bytes are
    /// drawn. The input rows above the box are read and dropped here.
    AlignToBox(RowProviderInterface* input, const Offset& offset, const Size& boxSize, ImagePixel fill);
    ~AlignToBox() override;

    /// The next box row into `row`, which holds `bytesPerRow()` bytes.
    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override { return rowsToDeliver_ - delivered_; }
    /// Rows are whole: one run over the box width, for ever.
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int& start, int& count) override;
    int numSpans() override { return 1; }
    bool isValid() const override;

private:
    /// A new 32-bit RGB model, the target for palette inputs. It names a colour model, so it is defined with them.
    static DataModel* newRgbModel();

    Offset offset_;
    Size box_;
    Size inputSize_;
    int delivered_ = 0;
    int rowsToDeliver_ = 0;
    int leftFill_ = 0;
    int copySource_ = 0;
    int copyCount_ = 0;
    int rightFillStart_ = 0;
    int rightFill_ = 0;
    DataBuffer buffer_;
    ImagePixel fill_;
    std::unique_ptr<PixelCopier> copier_;
    RowProviderInterface* input_ = nullptr;
};

} // namespace Ovin
