/*
 * Changes the width of an image row by row and leaves its height alone. The constructor does the
 * costly part once: for every output column it lists the input samples that count and their
 * weights, all in one shared pool. Each delivered row is then one input row weighed through those
 * lists. Gray and RGB rows without holes may use a column table for a middle range, with the lists
 * covering the columns on both sides, and one-bit rows that are all clear or all set take a
 * shortcut. The row layout is a template parameter, and the small classes at the end fix it.
 */
#include <ovin/transform/XResamplers.h>

#include <ovin/image/RowComposer.h>

#include "base/Rounding.h"
#include "transform/ColumnTable.h"
#include "transform/PassSupport.h"
#include "transform/SampleMath.h"
#include "transform/Taps.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace Ovin {
namespace {

/// Whether none of the `bytes` bytes at `row` has a bit set, looked at eight bytes at a time.
bool hasNoSetBit(const unsigned char* row, std::size_t bytes)
{
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        std::uint64_t word = 0;
        // Copied rather than read through a cast pointer, since a row need not be aligned for
        // 64-bit access.
        std::memcpy(&word, row + i, 8);
        any |= word;
    }
    // The up to seven bytes left after the last full word.
    for (; i < bytes; ++i)
        any |= row[i];
    return any == 0;
}

/// Whether the first `pixels` bits of `row` are all set; the bits past them may be anything.
bool hasEveryBitSet(const unsigned char* row, int pixels)
{
    // A negative count is treated as 0, for which the answer is true.
    const std::size_t whole = static_cast<std::size_t>(std::max(pixels, 0)) / 8;
    std::uint64_t all = ~std::uint64_t(0);
    std::size_t i = 0;
    for (; i + 8 <= whole; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, row + i, 8);
        all &= word;
    }
    // The upper 56 bits are filled with ones, so that only the byte itself can clear a bit.
    for (; i < whole; ++i)
        all &= 0xFFFFFFFFFFFFFF00u | row[i];
    const int rest = std::max(pixels, 0) % 8;
    // The first pixel is the highest bit. With 3 pixels left the mask is 0xE0, the top three bits.
    const unsigned mask = (0xFF00u >> rest) & 0xFFu;
    // The last byte is read only when pixels remain in it, since with none it may lie past the
    // row.
    return all == ~std::uint64_t(0) && (rest == 0 || (row[whole] & mask) == mask);
}

} // namespace

// A composer can pass over a row without making it. Another input has to deliver the row into the
// buffer, where it is dropped, and without an input nothing happens.
void XResampler::skipNextRow(DataBuffer& buffer)
{
    if (isComposer_)
        dynamic_cast<RowComposer*>(input_)->skipNextRow();
    else if (input_)
        input_->getNextRow(buffer);
}

void XResampler::setInput(RowProviderInterface* input)
{
    // The pointer and the flag must change together, as skipping casts the input on the strength
    // of the flag.
    input_ = input;
    isComposer_ = dynamic_cast<RowComposer*>(input) != nullptr;
}

template <ResampleLayout Layout>
XResamplerOf<Layout>::XResamplerOf(RowProviderInterface* input, int outputWidth, Resample::FilterTypes type,
                                   const float* noDataValue, bool alpha)
    : outputWidth_(outputWidth)
{
    // Needed only while the tables are built; no row is resampled through the kernel itself.
    std::unique_ptr<Resampler> kernel(Resampler::create(type, PassSupport::thresholdOf<Layout>()));
    if (!kernel || outputWidth < 1 || !input || input->size().width < 1)
        PassSupport::throwStage(PassSupport::xName<Layout>());
    PassSupport::connectAs<Layout>(*this, input);
    // From here on sizes and model are taken from what was actually connected, not from the
    // argument.
    RowProviderInterface* source = this->input(0);
    const Size in = source->size();
    rows_ = in.height;
    const DataModel* model = source->dataModel();
    // One-bit input comes out as gray, because a mix of black and white needs the levels between.
    // If its value 0 is fully transparent, gray 0 is made so too.
    if constexpr (Layout == ResampleLayout::kBitonal) {
        RgbGrayModel gray;
        auto* bitonal = dynamic_cast<const BitonalModel*>(model);
        if (bitonal && bitonal->alpha(0) == 0)
            gray.setAlpha(0, 0);
        init(Size(outputWidth, rows_), gray);
    } else {
        init(Size(outputWidth, rows_), *model);
    }
    // Input rows get a buffer of their own, as they differ in length from the output rows.
    row_.setSize(source->bytesPerRow());
    if constexpr (Layout == ResampleLayout::kData16) {
        const int bits = dataModel()->bitsUsedPerPixel();
        // The largest value a sample may take: 4095 for 12 bits, and 65535 for 16 bits or more or
        // when no bit count is given.
        highest_ = static_cast<std::uint16_t>(bits >= 16 ? 0xFFFF : (1 << (bits > 0 ? bits : 16)) - 1);
    }
    if constexpr (Layout == ResampleLayout::kFloat32 || Layout == ResampleLayout::kData16) {
        if (noDataValue) {
            noData_ = *noDataValue;
            hasNoData_ = true;
        }
    }
    // Holes need both the caller's wish and a fourth channel in the connected model.
    if constexpr (Layout == ResampleLayout::kRgb)
        holes_ = alpha && model->bitsUsedPerPixel() == 32;
    const double scale = static_cast<double>(outputWidth) / in.width;
    const std::int64_t perColumn = kernel->reservation(scale);
    const std::uint64_t perColumnBytes = std::uint64_t(perColumn) * sizeof(Contributer) + sizeof(ContributerList);
    // Divides the limit instead of multiplying the need, so that a huge width cannot overflow the
    // test.
    if (perColumnBytes > PassSupport::kMostWorkingBytes / std::uint64_t(outputWidth))
        PassSupport::throwStage(PassSupport::xName<Layout>());
    // Sized once and for all: the lists keep pointers into the pool, which a later growth would
    // leave dangling.
    pool_.resize(static_cast<std::size_t>(perColumn) * static_cast<std::size_t>(outputWidth));
    lists_.resize(static_cast<std::size_t>(outputWidth));
    constexpr bool kVector = Layout == ResampleLayout::kGray || Layout == ResampleLayout::kRgb;
    // With holes the result depends on the pixels as well as the weights, so those rows stay with
    // the tap lists.
    const bool vectorised = kVector && !holes_;
    const Taps::Span span = Taps::span(*kernel, scale, in.width);
    ColumnTable::Plan plan;
    std::vector<float> weights;
    std::vector<double> scratch;
    Contributer* next = pool_.data();
    for (int i = 0; i < outputWidth; ++i) {
        // These positions may lie outside the row. The next step folds them in: for a width of 10,
        // position -1 reads sample 1 and position 10 reads sample 9.
        const std::int64_t first = Taps::dense(*kernel, i, span, weights, scratch);
        int count = 0;
        Taps::appendReflected(first, weights, in.width, next, count);
        lists_[static_cast<std::size_t>(i)] = ContributerList{next, count};
        // Columns are packed end to end, so a column with fewer taps than reserved leaves its room
        // to the next.
        next += count;
        // The plan gets the positions before reflection and the zeros too, unlike the tap list.
        if (vectorised)
            plan.add(first, weights);
    }
    if (vectorised)
        columns_ = plan.finish(Layout == ResampleLayout::kRgb ? ColumnTable::Shape::kRgba : ColumnTable::Shape::kGray,
                               in.width);
    // Scaling the weights once lets a set bit simply add its weight: 0.25 becomes 63.75 gray
    // levels. This has to follow the filling of the pool.
    if constexpr (Layout == ResampleLayout::kBitonal)
        for (auto& tap : pool_)
            tap.weight *= 255.0f;
    setInput(source);
}

template <ResampleLayout Layout> XResamplerOf<Layout>::~XResamplerOf() = default;

template <ResampleLayout Layout> int XResamplerOf<Layout>::rowsRemaining()
{
    // Skipped rows count as delivered too.
    return rows_ - delivered_;
}

template <ResampleLayout Layout> void XResamplerOf<Layout>::getNextRow(DataBuffer& row)
{
    input(0)->getNextRow(row_);
    if constexpr (Layout == ResampleLayout::kBitonal) {
        // A row without a black pixel, as most of a scanned page is, gives gray 0 at every output.
        if (hasNoSetBit(row_.dataPtr(), static_cast<std::size_t>(std::max(input(0)->bytesPerRow(), 0)))) {
            // The test included the padding bits. One that is set there costs only the shortcut,
            // because the taps never reach it.
            std::memset(row.dataPtr(), 0, static_cast<std::size_t>(outputWidth_));
            ++delivered_;
            return;
        }
        // And a row of black alone gives each output the sum of its weights, worked out at the first such row.
        if (hasEveryBitSet(row_.dataPtr(), input(0)->size().width)) {
            // The result depends on the weights alone, so it is kept and copied for every later
            // row of this kind.
            if (fullRow_.empty()) {
                fullRow_.resize(static_cast<std::size_t>(outputWidth_));
                std::vector<unsigned char> black(static_cast<std::size_t>(std::max(input(0)->bytesPerRow(), 0)), 0xFF);
                // Sent through the ordinary path, so the shortcut gives exactly the bytes that
                // path would give.
                resampleRow(black.data(), fullRow_.data());
            }
            std::memcpy(row.dataPtr(), fullRow_.data(), fullRow_.size());
            ++delivered_;
            return;
        }
    }
    resampleRow(row_.dataPtr(), row.dataPtr());
    ++delivered_;
}

template <ResampleLayout Layout> void XResamplerOf<Layout>::skipNextRow(DataBuffer&)
{
    // Past the end the input is not asked for another row.
    if (delivered_ >= rows_)
        return;
    // The row goes into the stage's own buffer, which has the input's length; the caller's buffer
    // is not used.
    XResampler::skipNextRow(row_);
    ++delivered_;
}

template <ResampleLayout Layout> void XResamplerOf<Layout>::convertColor(ImagePixel& pixel) const
{
    ImageFilter::convertColor(pixel);
    // A pixel the base class leaves as one-bit is relabelled as gray, to match the gray output of
    // this layout.
    if constexpr (Layout == ResampleLayout::kBitonal)
        if (pixel.type() == DataModelAttributes::kPixelBitonal)
            pixel = ImagePixel(DataModelAttributes::kPixelGray, pixel.data(), 1);
}

template <ResampleLayout Layout>
void XResamplerOf<Layout>::resampleRow(const unsigned char* in, unsigned char* out) const
{
    // Without a column table the tap lists cover the whole row.
    if (!columns_) {
        resampleColumns(in, out, 0, outputWidth_);
        return;
    }
    columns_->resample(in, out);
    // The table fills begin() up to but not including end(); these two calls supply the columns
    // before and after, and either range may be empty.
    resampleColumns(in, out, 0, columns_->begin());
    resampleColumns(in, out, columns_->end(), outputWidth_);
}

template <ResampleLayout Layout>
void XResamplerOf<Layout>::resampleColumns(const unsigned char* in, unsigned char* out, int from, int to) const
{
    using SampleMath::product;
    // Each layout below handles the columns from `from` up to but not including `to`, and reads
    // input only at indices already folded into the row.
    const ContributerList* lists = lists_.data();
    if constexpr (Layout == ResampleLayout::kBitonal) {
        for (int i = from; i < to; ++i) {
            const ContributerList& list = lists[i];
            double sum = 0.0;
            for (int k = 0; k < list.count; ++k) {
                const int x = list.first[k].index;
                // Pixel 10 is in byte 1 under the mask 0x20, since the highest bit comes first.
                if (in[x >> 3] & (0x80 >> (x & 7)))
                    sum += list.first[k].weight;
            }
            // The weights already carry the factor 255, so the sum is a gray level.
            out[i] = roundHalfUp<std::uint8_t>(sum);
        }
    } else if constexpr (Layout == ResampleLayout::kGray) {
        for (int i = from; i < to; ++i) {
            const ContributerList& list = lists[i];
            double sum = 0.0;
            for (int k = 0; k < list.count; ++k)
                sum += product<false>(list.first[k].weight, in[list.first[k].index]);
            out[i] = roundHalfUp<std::uint8_t>(sum);
        }
    } else if constexpr (Layout == ResampleLayout::kData16) {
        const auto* samples = reinterpret_cast<const std::uint16_t*>(in);
        auto* target = reinterpret_cast<std::uint16_t*>(out);
        for (int i = from; i < to; ++i) {
            const ContributerList& list = lists[i];
            if (hasNoData_) {
                // No output is blended with the no-data value.
                auto valueOf = [&](int k) { return static_cast<float>(samples[list.first[k].index]); };
                const float r = SampleMath::noDataSample<false>(list.first, list.count, valueOf, noData_, false);
                // Weights can carry a result past the bits in use: with 12 bits, 4100 is cut to
                // 4095.
                target[i] = std::min(roundHalfUp<std::uint16_t>(double(r)), highest_);
                continue;
            }
            double sum = 0.0;
            for (int k = 0; k < list.count; ++k)
                sum += product<false>(list.first[k].weight, samples[list.first[k].index]);
            target[i] = std::min(roundHalfUp<std::uint16_t>(sum), highest_);
        }
    } else if constexpr (Layout == ResampleLayout::kFloat32) {
        const auto* samples = reinterpret_cast<const float*>(in);
        auto* target = reinterpret_cast<float*>(out);
        for (int i = from; i < to; ++i) {
            const ContributerList& list = lists[i];
            auto valueOf = [&](int k) { return samples[list.first[k].index]; };
            // Float results are stored as computed, without rounding or a cap.
            target[i] = hasNoData_ ? SampleMath::noDataSample<false>(list.first, list.count, valueOf, noData_, false)
                                   : SampleMath::floatSample<false>(list.first, list.count, valueOf);
        }
    } else {
        for (int i = from; i < to; ++i) {
            const ContributerList& list = lists[i];
            std::uint8_t* pixel = out + 4 * static_cast<std::size_t>(i);
            // The whole pixel is worked out at once here, because its channels cannot be summed
            // independently when some pixels are holes.
            if (holes_) {
                auto pixelOf = [&](int k) { return in + 4 * static_cast<std::size_t>(list.first[k].index); };
                SampleMath::holePixel<false>(list.first, list.count, pixelOf, pixel);
                continue;
            }
            // All four bytes are weighed alike, the fourth included.
            double sum[4] = {0.0, 0.0, 0.0, 0.0};
            for (int k = 0; k < list.count; ++k) {
                const float w = list.first[k].weight;
                const unsigned char* p = in + 4 * static_cast<std::size_t>(list.first[k].index);
                for (int c = 0; c < 4; ++c)
                    sum[c] += product<false>(w, p[c]);
            }
            for (int c = 0; c < 4; ++c)
                pixel[c] = roundHalfUp<std::uint8_t>(sum[c]);
        }
    }
}

// The member bodies are visible only in this source file, so each layout used elsewhere must be
// instantiated here.
template class XResamplerOf<ResampleLayout::kBitonal>;
template class XResamplerOf<ResampleLayout::kGray>;
template class XResamplerOf<ResampleLayout::kData16>;
template class XResamplerOf<ResampleLayout::kFloat32>;
template class XResamplerOf<ResampleLayout::kRgb>;

// This layout has no use for a no-data value or holes, so null and false are passed on.
BitonalXResampler::BitonalXResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes type)
    : XResamplerOf(input, outputWidth, type, nullptr, false)
{}

GrayXResampler::GrayXResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes type)
    : XResamplerOf(input, outputWidth, type, nullptr, false)
{}

// A null pointer means that every sample counts as data.
Data16XResampler::Data16XResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes type,
                                   const float* noDataValue)
    : XResamplerOf(input, outputWidth, type, noDataValue, false)
{}

Float32XResampler::Float32XResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes type,
                                     const float* noDataValue)
    : XResamplerOf(input, outputWidth, type, noDataValue, false)
{}

// The flag asks for holes, but has an effect only if the connected model has 32 bits per pixel.
RgbXResampler::RgbXResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes type, bool alpha)
    : XResamplerOf(input, outputWidth, type, nullptr, alpha)
{}

} // namespace Ovin
