/*
 * Turns an orientation into a walk over the rows or columns of a region and hands them out one per
 * call. The constructor fixes the first line, the step of 1 or -1 and the stitcher; getNextRow()
 * then stitches line_ and moves it on. When the constructor returns early, rowsOut_ keeps its 0,
 * so getNextRow() leaves its buffer untouched.
 */
#include "image/StaticImageRowComposer.h"

#include <ovin/blit/BlitterFactories.h>
#include <ovin/image/StaticImage.h>

namespace Ovin {

StaticImageRowComposer::StaticImageRowComposer(const StaticImage* image, const Size& size, const Offset& offset,
                                               Orientation orientation)
    : image_(image)
{
    struct Layout {
        bool columns;
        RowStitcher::Progression direction;
        bool fromEnd; ///< lines start at the region's last row (or column)
    };
    // The orientation value is the index here, so the entries must keep their order.
    static constexpr Layout kLayouts[] = {
        {false, RowStitcher::kLeftRight, false}, {false, RowStitcher::kRightLeft, false},
        {false, RowStitcher::kLeftRight, true},  {false, RowStitcher::kRightLeft, true},
        {true, RowStitcher::kTopDown, false},    {true, RowStitcher::kTopDown, true},
        {true, RowStitcher::kBottomUp, false},   {true, RowStitcher::kBottomUp, true},
    };
    if (orientation < 0 || orientation > 7)
        return;
    const Layout layout = kLayouts[orientation];
    const int lines = layout.columns ? size.width : size.height;
    const int firstLine = layout.columns ? offset.x : offset.y;
    stitcher_.reset(newRowStitcher(image->dataModel().bitsPerPixel(), layout.direction, false, nullptr));
    if (!stitcher_)
        return; // no rows of this pixel size
    // Column layouts swap the extents: a region 30 wide and 20 high gives 30 rows of 20 pixels.
    rowWidth_ = layout.columns ? size.height : size.width;
    rowsOut_ = lines;
    // Walking back starts on the last line: with offset.y 10 and 5 rows, line_ begins at 14 and
    // the last row comes from 10.
    line_ = layout.fromEnd ? firstLine + lines - 1 : firstLine;
    step_ = layout.fromEnd ? -1 : 1;
    start_ = layout.columns ? offset.y : offset.x;
    rowBytes_ = DataModel::bytesPerRow(rowWidth_, image->dataModel().bitsPerPixel());
}

const DataModel* StaticImageRowComposer::dataModel() const
{
    return &image_->dataModel();
}

void StaticImageRowComposer::getNextRow(DataBuffer& row)
{
    if (rowsDone_ >= rowsOut_)
        return;
    // Row stitchers take their row at stride × line; column stitchers take column `line`, a stride a pixel.
    stitcher_->setDestination(row.dataPtr(), 0, rowWidth_);
    stitcher_->setSourceIncrement(image_->bytesPerRow(), line_);
    stitcher_->blit(image_->dataPtr(), start_, rowWidth_);
    ++rowsDone_;
    line_ += step_;
}

} // namespace Ovin
