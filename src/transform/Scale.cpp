/*
 * Scales an image by nearest neighbour as a pull-driven filter: each `getNextRow` works out which
 * input row it needs, advances the input to it and resizes that row's columns with a RowPixel
 * worker. Input rows are consumed strictly forward, with `lastInputRow_` counting both those read
 * and those skipped. Bitonal images losing height instead OR several input rows into one output
 * row, so that thin lines are less likely to vanish. The factory taking an Image first tries a
 * reduced resolution from the image's file and scales only if the size still differs.
 */
#include <ovin/transform/Scale.h>

#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/image/Image.h>
#include <ovin/image/RowComposer.h>
#include <ovin/session/Internal.h>

#include "codec/FileReadDescriptorImp.h"

#include "transform/RowPixel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ovin {

Scale::Scale(RowProviderInterface* input, const Size& size) : outputHeight_(size.height)
{
    if (size.width <= 0 || size.height <= 0 || !input)
        return;
    RowProviderInterface* source = input;
    if (!connectInput(source))
        return;
    init(size);
    const Size in = source->size();
    inputRow_.setSize(source->bytesPerRow());
    scaleColumns_ = in.width != size.width;
    const DataModel::BitsPerPixel bpp = source->dataModel()->bitsPerPixel();
    if (scaleColumns_) {
        columns_ = RowPixel::newRowPixel(bpp);
        columns_->init(in.width, size.width);
    }
    rows_ = std::make_unique<Scaler>();
    // Rows need no table, because `getNextRow` computes each input row from the ratio alone.
    rows_->initialize(in.height, size.height, false);
    if (dataModel()->dataModelType() == DataModelAttributes::kModelBitonal && in.height > size.height) {
        mergeBitonalRows_ = true;
        const int q = in.height / size.height;
        // The interval is the spacing of the input rows that get merged. A quotient of 1 or 2
        // gives 0 or 1, which merges every row; 4 gives 2, 30 gives 5 and 60 gives 10.
        mergeInterval_ = q <= 2 ? q - 1 : q <= 10 ? 2 : q <= 50 ? 5 : 10;
        // Merging relies on the worker's ORing, so a 1-bit worker of equal width is made even when
        // the columns keep their size.
        if (!scaleColumns_) {
            columns_ = RowPixel::newRowPixel(DataModelAttributes::kBits1);
            columns_->init(in.width, in.width);
            scaleColumns_ = true;
        }
    }
}

Scale::~Scale() = default;

int Scale::rowsRemaining()
{
    return isValid() ? outputHeight_ - nextOutputRow_ : 0;
}

// Advances past a row that is not wanted. A composer can skip it; other inputs have to deliver it
// into `inputRow_`, where the next read overwrites it.
void Scale::passOverInputRow()
{
    if (auto* composer = dynamic_cast<RowComposer*>(input(0)))
        composer->skipNextRow();
    else
        input(0)->getNextRow(inputRow_);
    ++lastInputRow_;
}

// With `orInto`, the worker ORs the new row into the target that the caller's `setRows` has
// already set, which is why `out` goes unused.
void Scale::readInputRow(bool orInto, DataBuffer& out)
{
    input(0)->getNextRow(inputRow_);
    ++lastInputRow_;
    if (orInto)
        columns_->scaleRow();
    (void)out;
}

void Scale::getNextRow(DataBuffer& row)
{
    RowProviderInterface* source = input(0);
    const int inputHeight = source->size().height;
    // Samples at the centre of the output row. From 10 rows to 4 the ratio is 2.5, and the rows
    // taken are 1, 3, 6 and 8.
    int s = static_cast<int>(std::floor((nextOutputRow_ + 0.5) * rows_->ratio()));
    s = std::min(s, inputHeight - 1);
    if (!mergeBitonalRows_) {
        auto* composer = dynamic_cast<RowComposer*>(source);
        // Skipping stops one short of `s`, so that row `s` itself is really read. When enlarging,
        // `s` can repeat; nothing is read then and `inputRow_` is used again.
        while (composer && lastInputRow_ < s - 1) {
            composer->skipNextRow();
            ++lastInputRow_;
        }
        while (lastInputRow_ < s)
            readInputRow(false, row);
        if (scaleColumns_) {
            columns_->setRows(inputRow_.dataPtr(), row.dataPtr());
            columns_->scaleRow();
        } else {
            std::memcpy(row.dataPtr(), inputRow_.dataPtr(), static_cast<std::size_t>(inputRow_.numBytes()));
        }
    } else {
        // Clears the output row, so it must run once per output row and before the first merge.
        columns_->setRows(inputRow_.dataPtr(), row.dataPtr());
        if (mergeInterval_ <= 1) {
            while (lastInputRow_ < s)
                readInputRow(true, row);
        } else {
            // Merges rows whose index is a multiple of the interval, and row `s` in any case. With
            // interval 2, last row 2 and `s` 6, row 4 is merged, 3 and 5 are passed over, and 6 is
            // read after the loop.
            while (lastInputRow_ < s - 1) {
                if ((lastInputRow_ + 1) % mergeInterval_ == 0)
                    readInputRow(true, row);
                else
                    passOverInputRow();
            }
            if (lastInputRow_ < s)
                readInputRow(true, row);
        }
    }
    ++nextOutputRow_;
}

RowProviderInterface* newScaleFilter(RowProviderInterface* input, const Size& size)
{
    return new Scale(input, size);
}

namespace {

/// The whole image read from a reduced resolution of its file near `size`, or null.
RowProviderInterface* reducedRead(const Image& image, const Size& size)
{
    FileReadDescriptor* descriptor = image.fileReadDescriptor();
    if (image.isModified() || !descriptor)
        return nullptr;
    FileReadDescriptorImp* imp = Internal::getRep(descriptor);
    if (!imp->isSupportedAccessMethod(FileReadDescriptor::kMethodReduced))
        return nullptr;
    Size first;
    Size second;
    if (!imp->getAvailableResolution(image.size(), size, first, second))
        return nullptr;
    // The nearer width wins, and a tie goes to `second`.
    const Size chosen = std::abs(first.width - size.width) < std::abs(second.width - size.width) ? first : second;
    std::unique_ptr<RowProviderInterface> rows(imp->read(image.size(), Offset(0, 0), chosen));
    if (!rows || !rows->isValid())
        return nullptr;
    // Rows read from the file carry their own gray model, so the image's alpha table is copied
    // over level by level.
    auto* from = dynamic_cast<const RgbGrayModel*>(&image.dataModel());
    auto* to = dynamic_cast<const RgbGrayModel*>(rows->dataModel());
    if (from && to && from->dataModelType() == DataModelAttributes::kModelGray &&
        to->dataModelType() == DataModelAttributes::kModelGray)
        for (int level = 0; level < 256; ++level)
            to->setAlpha(static_cast<unsigned char>(level), from->alpha(static_cast<unsigned char>(level)));
    return rows.release();
}

} // namespace

RowProviderInterface* newScaleFilter(const Image* image, const Size& size)
{
    std::unique_ptr<RowProviderInterface> rows(reducedRead(*image, size));
    if (!rows)
        rows.reset(image->read(image->size(), Offset(0, 0)));
    if (!rows || rows->size() == size)
        return rows.release();
    return new Scale(rows.release(), size);
}

} // namespace Ovin
