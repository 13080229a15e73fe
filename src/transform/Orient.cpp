#include <ovin/transform/Orient.h>

#include <ovin/image/StaticImage.h>
#include <ovin/image/TiledImage.h>
#include <ovin/rows/ImageFilterException.h>

#include "image/TiledRowComposers.h"
#include "rows/NoValidInputs.h"

#include <cstdint>
#include <limits>
#include <memory>

namespace Ovin {

namespace {

constexpr int kOrientations = 8;
// Inputs up to this many default tile edges each way, or of at most this many bytes, are held in one block of
// memory.
constexpr double kInMemoryTiles = 2.0;
constexpr std::int64_t kInMemoryBytes = 4 << 20;

int defaultTileEdge(const DataModel& model)
{
    int width = 0, height = 0;
    DataModel::tileSize(model.defaultTileSize(), width, height);
    return width;
}

// Either way round, a side above 0 whose row of pixels fits an int.
bool fitsAnImage(const Size& size, const DataModel& model)
{
    constexpr std::int64_t kMost = std::numeric_limits<int>::max();
    return size.width > 0 && size.height > 0 && DataModel::bytesPerRowLong(size.width, model.bitsPerPixel()) <= kMost &&
           DataModel::bytesPerRowLong(size.height, model.bitsPerPixel()) <= kMost;
}

} // namespace

Orient::Orient(RowProviderInterface* input, Orientation orientation)
{
    std::unique_ptr<RowProviderInterface> rows(input);
    if (orientation < 0 || orientation >= kOrientations)
        throw new ImageFilterException(AsciiStringBuffer("Orient"), ImageFilterException::kStageFailure);
    if (!rows)
        return;
    if (!fitsAnImage(rows->size(), *rows->dataModel()))
        throw new ImageFilterException(AsciiStringBuffer("Orient"), ImageFilterException::kStageFailure);
    RowProviderInterface* source = rows.get();
    // Rows of a tiled image, not yet read, are read again from its tiles in the orientation: no copy is needed.
    if (auto* composer = dynamic_cast<TiledComposer*>(source); composer && orientation != kOrientationNormal)
        if (RowProviderInterface* turned = composer->reoriented(orientation)) {
            rows.reset(turned);
            source = turned;
            orientation = kOrientationNormal;
        }
    if (orientation != kOrientationNormal) {
        const Size size = rows->size();
        const DataModel& model = *rows->dataModel();
        const int edge = defaultTileEdge(model);
        const std::int64_t footprint = std::int64_t(rows->bytesPerRow()) * size.height;
        const bool fewTiles = edge > 0 && static_cast<double>(size.width) / edge <= kInMemoryTiles &&
                              static_cast<double>(size.height) / edge <= kInMemoryTiles;
        if ((fewTiles || footprint <= kInMemoryBytes) && size.width > 0 && size.height > 0) {
            // At most 2048 pixels each way or 4 MiB, so the block fits an int.
            const int stride = rows->bytesPerRow();
            const int bytes = stride * size.height;
            pixels.reset(new unsigned char[static_cast<std::size_t>(bytes)]);
            auto memory = std::make_unique<StaticImage>();
            memory->construct(pixels.get(), bytes, stride, size, &model);
            image = std::move(memory);
        } else {
            auto tiled = std::make_unique<TiledImage>();
            tiled->construct_temporary(size, &model, ImagePixel(model.pixelType()), DataModel::kTileRecommended);
            image = std::move(tiled);
        }
        image->paste(rows.release(), Offset(0, 0), false);
        rows.reset(image->read(image->size(), Offset(0, 0), orientation));
        source = rows.get();
    }
    if (!connectInput(source))
        return;
    (void)rows.release();
    reader_ = source;
    rowsRemaining_ = reader_->rowsRemaining();
    init(reader_->size());
}

Orient::~Orient() = default;

void Orient::getNextRow(DataBuffer& row)
{
    if (!reader_)
        throwNoValidInputs();
    reader_->getNextRow(row);
    --rowsRemaining_;
}

} // namespace Ovin
