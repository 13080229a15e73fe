/*
 * Turns the weight lists of a horizontal resampling pass into a dense table and applies that table
 * to rows of 8-bit samples. A plan takes one list per output, in output order, because an output
 * is known only by the position of its call. Finishing the plan keeps one unbroken run of outputs
 * and pads their weights to a common length. Resampling goes through a scratch row held by the
 * table, so one table cannot serve two rows at the same time.
 */
#include "transform/ColumnTable.h"

#include "transform/ResampleRows.h"

#include <algorithm>

namespace Ovin {

void ColumnTable::Plan::add(std::int64_t first, const std::vector<float>& weights)
{
    firsts_.push_back(first);
    weights_.insert(weights_.end(), weights.begin(), weights.end());
    // The list starts with 0, so output i owns the weights from offsets_[i] up to offsets_[i + 1].
    // Adding 3 weights and then 2 leaves 0, 3, 5.
    offsets_.push_back(weights_.size());
}

std::unique_ptr<ColumnTable> ColumnTable::Plan::finish(Shape shape, int inputCount) const
{
    const std::size_t outputs = firsts_.size();
    const auto n = static_cast<std::int64_t>(inputCount);
    auto count = [&](std::size_t i) { return static_cast<std::int64_t>(offsets_[i + 1] - offsets_[i]); };
    // First and last positions never fall as the output moves right, so the outputs that need no reflection
    // follow one another.
    auto inside = [&](std::size_t i) { return firsts_[i] >= 0 && firsts_[i] + count(i) <= n; };
    std::size_t lo = 0;
    while (lo < outputs && !inside(lo))
        ++lo;
    std::size_t hi = lo;
    while (hi < outputs && inside(hi))
        ++hi;

    std::unique_ptr<ColumnTable> table(new ColumnTable);
    table->shape_ = shape;
    std::int64_t span = 0;
    if (shape == Shape::kGray) {
        const std::size_t block = ResampleRows::kBlock;
        std::size_t blocks = (hi - lo) / block;
        for (std::size_t b = 0; b < blocks; ++b)
            for (std::size_t l = 0; l < block; ++l) {
                const std::size_t i = lo + b * block + l;
                // The reach is measured from the start of the block's first output, which all its
                // outputs share. If that start is 10, an output at 12 with 4 weights needs a span
                // of 6.
                span = std::max(span, firsts_[i] + count(i) - firsts_[lo + b * block]);
            }
        // Padded taps count as reads too, so a block must have its whole span inside the row. With
        // n = 100 and a span of 8, a block starting at 93 is dropped. Starts never fall, so
        // checking from the end is enough.
        while (blocks > 0 && firsts_[lo + (blocks - 1) * block] + span > n)
            --blocks;
        if (blocks == 0)
            return nullptr;
        table->weights_.assign(blocks * static_cast<std::size_t>(span) * block, 0.0);
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::int64_t start = firsts_[lo + b * block];
            table->starts_.push_back(static_cast<std::int32_t>(start));
            for (std::size_t l = 0; l < block; ++l) {
                const std::size_t i = lo + b * block + l;
                const auto shift = static_cast<std::size_t>(firsts_[i] - start);
                // Weights are interleaved: the block's outputs sit side by side for each tap.
                // Entries not written here keep the zero from assign, before the shift as well as
                // after the last weight.
                for (std::size_t k = 0; k < static_cast<std::size_t>(count(i)); ++k)
                    table->weights_[(b * static_cast<std::size_t>(span) + shift + k) * block + l] =
                        weights_[offsets_[i] + k];
            }
        }
        // Outputs that do not fill a whole block fall outside the range.
        hi = lo + blocks * block;
    } else {
        for (std::size_t i = lo; i < hi; ++i)
            span = std::max(span, count(i));
        while (hi > lo && firsts_[hi - 1] + span > n)
            --hi;
        if (hi == lo)
            return nullptr;
        table->weights_.assign((hi - lo) * static_cast<std::size_t>(span), 0.0);
        for (std::size_t i = lo; i < hi; ++i) {
            table->starts_.push_back(static_cast<std::int32_t>(firsts_[i]));
            for (std::size_t k = 0; k < static_cast<std::size_t>(count(i)); ++k)
                table->weights_[(i - lo) * static_cast<std::size_t>(span) + k] = weights_[offsets_[i] + k];
        }
    }
    table->begin_ = static_cast<int>(lo);
    table->end_ = static_cast<int>(hi);
    table->span_ = static_cast<std::size_t>(span);
    // Samples are counted here, four to an RGBA pixel, while starts_ stays in pixels.
    table->inputSamples_ = static_cast<std::size_t>(inputCount) * (shape == Shape::kRgba ? 4 : 1);
    table->row_.resize(table->inputSamples_);
    return table;
}

void ColumnTable::resample(const unsigned char* in, unsigned char* out)
{
    ResampleRows::widen(in, inputSamples_, row_.data());
    const auto outputs = static_cast<std::size_t>(end_ - begin_);
    if (shape_ == Shape::kGray)
        ResampleRows::grayColumns(row_.data(), starts_.data(), weights_.data(), outputs / ResampleRows::kBlock, span_,
                                  out + begin_);
    else
        ResampleRows::rgbaColumns(row_.data(), starts_.data(), weights_.data(), outputs, span_,
                                  out + 4 * static_cast<std::size_t>(begin_));
}

} // namespace Ovin
