/*
 * Produces rows of a single fill colour without any input, counting down the height that the
 * constructor raised to at least 0.
 */
#include <ovin/rows/BlankSource.h>

#include <ovin/blit/Blitters.h>

#include <algorithm>

namespace Ovin {

BlankSource::BlankSource(Size size, ImagePixel fill, const DataModel& model)
    : rowsRemaining_(std::max(size.height, 0)),
      bytesPerRow_(DataModel::bytesPerRow(std::max(size.width, 0), model.bitsPerPixel())),
      size_(size),
      model_(model.clone()),
      copier_(PixelCopier::construct(model.bitsPerPixel(), false, nullptr)),
      fill_(fill)
{}

BlankSource::~BlankSource() = default;

void BlankSource::getNextRow(DataBuffer& row)
{
    if (rowsRemaining_ <= 0 || !copier_)
        return;
    // A row without width has no pixels to draw but still counts as delivered, so the countdown
    // reaches its end.
    if (size_.width > 0)
        copier_->draw(row.dataPtr(), 0, fill_, size_.width);
    --rowsRemaining_;
}

bool BlankSource::getNextSpan(int& start, int& count)
{
    start = 0;
    count = size_.width;
    return true;
}

} // namespace Ovin
