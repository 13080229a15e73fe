#include <ovin/rows/RowProviderInterface.h>
#include <ovin/session/OVINSession.h>
#include <ovin/session/ProgressCallbackInterface.h>

#include "codec/RowProviderToRowIterator.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Ovin {

namespace {

constexpr int kReportsPerWrite = 100;

/// The bytes of one channel of a blue-first model whose channels are whole bytes, four to a pixel; 0 for any
/// other model.
int blueFirstChannelBytes(const DataModel* model)
{
    if (!model || model->channelOrder() != DataModelAttributes::kOrderBgra)
        return 0;
    switch (model->dataModelType()) {
    case DataModelAttributes::kModelRgb: return 1;
    case DataModelAttributes::kModelRgb16i:
    case DataModelAttributes::kModelRgb16f: return 2;
    case DataModelAttributes::kModelRgb32f: return 4;
    default: return 0;
    }
}

} // namespace

RowProviderToRowIterator::RowProviderToRowIterator(RowProviderInterface* rows) : rows_(rows)
{
    if (!rows_)
        return;
    const Size size = rows_->size();
    const DataModel* model = rows_->dataModel();
    const std::int64_t bits = model ? DataModel::bitsPerPixel(model->bitsPerPixel()) : 0;
    rowBytes_ = int(std::clamp<std::int64_t>((std::int64_t(std::max(size.width, 0)) * bits + 7) / 8, 0, INT32_MAX));
    channelBytes_ = blueFirstChannelBytes(model);
    if (const int spare = int((std::int64_t(std::max(size.width, 0)) * bits) % 8))
        lastByteMask_ = static_cast<std::uint8_t>(0xFF << (8 - spare));
    numRows_ = std::max(size.height, 0);
    numColumns_ = std::max(size.width, 0);
    row_.setSize(std::max(rows_->bytesPerRow(), rowBytes_));
    if (OVINSession* session = OVINSession::Session())
        progress_ = session->progressCallback();
    progressStep_ = numRows_ > kReportsPerWrite ? numRows_ / kReportsPerWrite : 1;
}

RowProviderToRowIterator::~RowProviderToRowIterator() = default;

bool RowProviderToRowIterator::deliversRedFirst(const DataModel& model)
{
    return model.channelOrder() != DataModelAttributes::kOrderBgra || blueFirstChannelBytes(&model) > 0;
}

void RowProviderToRowIterator::swapRedAndBlue(DataBuffer& row) const
{
    if (channelBytes_ == 0 || !row.dataPtr())
        return;
    const std::size_t pixel = std::size_t(4 * channelBytes_);
    const std::size_t pixels = std::size_t(std::min(rowBytes_, row.numBytes())) / pixel;
    std::uint8_t* at = row.dataPtr();
    for (std::size_t i = 0; i < pixels; ++i, at += pixel)
        std::swap_ranges(at, at + channelBytes_, at + 2 * channelBytes_);
}

void RowProviderToRowIterator::clearPadding(DataBuffer& row) const
{
    // Providers write the pixels of a row, not the bits after the last one, which reach the file all the same.
    if (rowBytes_ > 0 && row.dataPtr() && row.numBytes() >= rowBytes_)
        row.dataPtr()[rowBytes_ - 1] &= lastByteMask_;
}

void RowProviderToRowIterator::pull()
{
    if (rows_ && rows_->rowsRemaining() > 0 && row_.numBytes() > 0) {
        rows_->getNextRow(row_);
        swapRedAndBlue(row_);
        clearPadding(row_);
    }
}

void RowProviderToRowIterator::beginReadingRows()
{
    current_ = 0;
    pending_ = numRows_ > 0;
    filled_ = nullptr;
}

void RowProviderToRowIterator::getRow(DataBuffer* row)
{
    if (!row || !row->dataPtr())
        return;
    if (pending_) {
        pending_ = false;
        // The provider writes the row straight into the caller's buffer when it has room for all it writes.
        if (rows_ && rows_->rowsRemaining() > 0 && row->numBytes() >= rows_->bytesPerRow()) {
            rows_->getNextRow(*row);
            swapRedAndBlue(*row);
            clearPadding(*row);
            filled_ = row;
            return;
        }
        pull();
    }
    const DataBuffer* from = filled_ ? filled_ : &row_;
    if (from == row || !from->dataPtr())
        return;
    std::memcpy(row->dataPtr(), from->dataPtr(), std::size_t(std::min({rowBytes_, row->numBytes(), from->numBytes()})));
}

bool RowProviderToRowIterator::incrementRowPointer()
{
    // A row that nobody took is read all the same, so that the provider stays in step.
    if (pending_)
        pull();
    ++current_;
    pending_ = current_ < numRows_;
    filled_ = nullptr;
    if (!progress_ || !keepGoing_)
        return keepGoing_;
    // Past the last row the frame is complete: the write descriptor reports the whole once the writer is done.
    if (current_ >= numRows_)
        return true;
    if (++rowsSinceReport_ > progressStep_) {
        keepGoing_ = progress_->reportProgress(current_, numRows_);
        rowsSinceReport_ = 0;
    }
    return keepGoing_;
}

void RowProviderToRowIterator::doneReadingRows()
{
    rows_.reset();
}

} // namespace Ovin
