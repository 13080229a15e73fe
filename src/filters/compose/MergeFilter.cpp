/*
 * Composes several row providers onto one canvas, a row at a time. Inputs are registered first,
 * each with its offset, a row buffer and a copier that may have a key pixel. Each output row is
 * then filled with the background and overlaid with the matching row of each input that reaches
 * it, in the order of registration, so later inputs cover earlier ones.
 */
#include <ovin/filters/compose/MergeFilter.h>

#include "filters/point/Spans.h"

#include <algorithm>
#include <cstdint>

namespace InternalFilters {

MergeFilter::MergeFilter(Ovin::Size size, const Ovin::DataModel& model, Ovin::ImagePixel background)
    : background_(background), bitsPerPixel_(model.bitsPerPixel())
{
    width_ = std::max(size.width, 0);
    height_ = std::max(size.height, 0);
    init({width_, height_}, model);
    canvas_.reset(Ovin::PixelCopier::construct(bitsPerPixel_, false, nullptr));
}

MergeFilter::~MergeFilter() = default;

bool MergeFilter::appendInput(Ovin::RowProviderInterface* input, Ovin::Offset offset)
{
    return place(input, offset, nullptr);
}

bool MergeFilter::appendInput(Ovin::RowProviderInterface* input, Ovin::Offset offset, Ovin::ImagePixel key)
{
    return place(input, offset, &key);
}

bool MergeFilter::place(Ovin::RowProviderInterface* input, Ovin::Offset offset, const Ovin::ImagePixel* key)
{
    if (input == nullptr || input->dataModel() == nullptr || input->dataModel()->bitsPerPixel() != bitsPerPixel_)
        return false;
    const Ovin::Size size = input->size();
    // The sums are 64-bit so that a large offset plus a size cannot overflow.
    if (offset.y >= height_ || std::int64_t(offset.y) + size.height < 0 || offset.x >= width_ ||
        std::int64_t(offset.x) + size.width < 0)
        return false;
    // The record and its slot in inputs_ are allocated before the input is connected, so a failed
    // allocation cannot leave a connected input without a record.
    auto record = std::make_unique<Input>();
    record->column = offset.x;
    record->row = offset.y;
    record->buffer.setSize(input->bytesPerRow());
    record->copier.reset(Ovin::PixelCopier::construct(bitsPerPixel_, key != nullptr, key));
    inputs_.reserve(inputs_.size() + 1);
    if (!connectInput(input))
        return false;
    record->provider = input;
    // Rows above the canvas are read and thrown away, as a provider delivers its rows in order:
    // with offset.y = -3 the first three are dropped.
    for (; record->row < 0 && input->rowsRemaining() > 0; ++record->row)
        input->getNextRow(record->buffer);
    record->row = std::max(record->row, 0);
    inputs_.push_back(std::move(record));
    return true;
}

void MergeFilter::getNextRow(Ovin::DataBuffer& row)
{
    if (row_ >= height_)
        return;
    unsigned char* out = row.dataPtr();
    canvas_->draw(out, 0, background_, width_);
    for (const std::unique_ptr<Input>& record : inputs_) {
        Ovin::RowProviderInterface& provider = *record->provider;
        if (row_ < record->row || provider.rowsRemaining() <= 0)
            continue;
        // The row is read even if clipping then leaves nothing to copy, which keeps the input in
        // step with the canvas.
        provider.getNextRow(record->buffer);
        forEachSpan(provider, provider.size().width, [&](int start, int end) {
            std::int64_t x = std::int64_t(record->column) + start;
            std::int64_t first = start, count = end - start;
            // Clips at the left edge. With column -5 and a span from 2 to 10, x is -3, so copying
            // starts at source pixel 5 with 5 pixels left, landing at x = 0.
            if (x < 0) {
                first -= x;
                count += x;
                x = 0;
            }
            count = std::min<std::int64_t>(count, width_ - x);
            if (count > 0)
                record->copier->copy(out, int(x), record->buffer.dataPtr(), int(first), int(count));
        });
    }
    ++row_;
}

int MergeFilter::rowsRemaining()
{
    return height_ - row_;
}

bool MergeFilter::hasSpanInfo() const
{
    return false;
}

bool MergeFilter::getNextSpan(int& start, int& count)
{
    start = 0;
    count = width_;
    return true;
}

void MergeFilter::restartSpans() {}

int MergeFilter::numSpans()
{
    return 1;
}

} // namespace InternalFilters
