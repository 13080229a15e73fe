/*
 * Delivers rows in another orientation by pasting them all into a tiled image at construction and
 * reading that image back from the top. With the normal orientation no copy is made and the input
 * is read directly. The input is owned from the start, so it is also deleted when a refusal
 * throws.
 */
#include <ovin/transform/ReorientFilter.h>

#include <ovin/image/TiledImage.h>
#include <ovin/rows/ImageFilterException.h>

#include "rows/NoValidInputs.h"

#include <cstdint>
#include <limits>
#include <memory>

namespace Ovin {

namespace {

constexpr int kOrientations = 8;

// Either way round, a side above 0 whose row of pixels fits an int.
bool fitsAnImage(const Size& size, const DataModel& model)
{
    constexpr std::int64_t kMost = std::numeric_limits<int>::max();
    // Both sides are tested as row widths because a quarter turn makes the height the new width.
    return size.width > 0 && size.height > 0 && DataModel::bytesPerRowLong(size.width, model.bitsPerPixel()) <= kMost &&
           DataModel::bytesPerRowLong(size.height, model.bitsPerPixel()) <= kMost;
}

} // namespace

ReorientFilter::ReorientFilter(RowProviderInterface* input, Orientation orientation)
{
    std::unique_ptr<RowProviderInterface> rows(input);
    if (orientation < 0 || orientation >= kOrientations)
        throw new ImageFilterException(AsciiStringBuffer("ReorientFilter"), ImageFilterException::kStageFailure);
    if (!rows)
        return;
    if (!fitsAnImage(rows->size(), *rows->dataModel()))
        throw new ImageFilterException(AsciiStringBuffer("ReorientFilter"), ImageFilterException::kStageFailure);
    if (orientation != kOrientationNormal) {
        Size size = rows->size();
        if (deliversColumns(orientation))
            size = Size(size.height, size.width);
        const DataModel& model = *rows->dataModel();
        auto tiled = std::make_unique<TiledImage>();
        // model refers into rows, so the tiles have to be built before the paste takes the rows
        // away.
        tiled->construct_temporary(size, &model, ImagePixel(model.pixelType()), DataModel::kTileRecommended);
        tiled->pasteOriented(rows.release(), Offset(0, 0), orientation);
        rows.reset(tiled->read(tiled->size(), Offset(0, 0)));
        // Held by the filter because the reader just made draws its rows from these tiles.
        image = std::move(tiled);
    }
    RowProviderInterface* source = rows.get();
    // On failure rows still owns the source and deletes it; reader_ stays unset, so getNextRow
    // throws and rowsRemaining gives 0.
    if (!connectInput(source))
        return;
    (void)rows.release();
    reader_ = source;
    init(reader_->size());
}

ReorientFilter::~ReorientFilter() = default;

void ReorientFilter::getNextRow(DataBuffer& row)
{
    if (!reader_)
        throwNoValidInputs();
    reader_->getNextRow(row);
}

int ReorientFilter::rowsRemaining()
{
    return reader_ ? reader_->rowsRemaining() : 0;
}

} // namespace Ovin
