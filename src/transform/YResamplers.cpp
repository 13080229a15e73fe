/*
 * Resizes an image vertically, one output row per call, by weighting input rows with a filter
 * kernel. The constructor connects the input, sizes the buffers and already reads the first rows
 * into a ring of recent rows. After that, getNextRow works out the contributing rows and weights,
 * pulls newer rows into the ring as needed, and blends them with a loop chosen by sample layout.
 * Input and output are consumed strictly in order, because the input position, the ring and the
 * output row counter advance together.
 */
#include <ovin/transform/YResamplers.h>

#include "base/Rounding.h"
#include "transform/PassSupport.h"
#include "transform/ResampleRows.h"
#include "transform/SampleMath.h"
#include "transform/Taps.h"

#include <algorithm>
#include <cstring>

namespace Ovin {

namespace {

template <ResampleLayout Layout> constexpr const char* yName()
{
    switch (Layout) {
    case ResampleLayout::kGray: return "GrayYResampler";
    case ResampleLayout::kData16: return "Data16YResampler";
    case ResampleLayout::kFloat32: return "Float32YResampler";
    default: return "RgbYResampler";
    }
}

template <ResampleLayout Layout> constexpr int channelsOf()
{
    // An RGB pixel counts as four samples whether or not alpha is in use, so buffer sizes and
    // blending loops cover the fourth byte too.
    return Layout == ResampleLayout::kRgb ? 4 : 1;
}

template <ResampleLayout Layout> struct SampleOf {
    using type = std::uint8_t;
};
template <> struct SampleOf<ResampleLayout::kData16> {
    using type = std::uint16_t;
};
template <> struct SampleOf<ResampleLayout::kFloat32> {
    using type = float;
};

} // namespace

template <ResampleLayout Layout>
YResamplerOf<Layout>::YResamplerOf(RowProviderInterface* input, int height, Resample::FilterTypes type,
                                   const float* noDataValue, bool alpha)
    : outputHeight_(height)
{
    kernel_.reset(Resampler::create(type, PassSupport::thresholdOf<Layout>()));
    // Checked before the input is connected. The null test on input has to come before the size()
    // calls that dereference it.
    if (!kernel_ || height < 1 || !input || input->size().width < 1 || input->size().height < 1)
        PassSupport::throwStage(yName<Layout>());
    PassSupport::connectAs<Layout>(*this, input);
    // From here on, sizes, model and rows come from the connected provider, not from the argument.
    // The parameter hides the member function of the same name, hence this->.
    RowProviderInterface* source = this->input(0);
    width_ = source->size().width;
    inputHeight_ = source->size().height;
    init(Size(width_, height));
    // Hole handling needs both the caller's request and a source that uses all 32 bits; otherwise
    // the four channels go through the plain byte path.
    if constexpr (Layout == ResampleLayout::kRgb)
        holes_ = alpha && source->dataModel()->bitsUsedPerPixel() == 32;
    if constexpr (Layout == ResampleLayout::kData16) {
        const int bits = dataModel()->bitsUsedPerPixel();
        // The largest value the model's used bits can hold: 12 bits give (1 << 12) - 1 = 4095. A
        // count below 1 or from 16 up gives 0xFFFF, which also keeps the shift in range.
        highest_ = static_cast<std::uint16_t>(bits >= 16 || bits < 1 ? 0xFFFF : (1 << bits) - 1);
    }
    if constexpr (Layout == ResampleLayout::kFloat32 || Layout == ResampleLayout::kData16) {
        if (noDataValue) {
            noData_ = *noDataValue;
            hasNoData_ = true;
        }
    }
    // Output rows per input row: 200 rows reduced to 50 give 0.25.
    scale_ = static_cast<double>(height) / inputHeight_;
    const Taps::Span span = Taps::span(*kernel_, scale_, inputHeight_);
    halfWidth_ = span.halfWidth;
    inverseScale_ = span.inverseScale;
    // An odd count, a centre row plus equal sides: a half width of 2.0 gives 2 * 3 + 1 = 7 taps.
    // The window is capped at the input height, so a 4-row image keeps 4 rows even with 7 taps.
    const std::int64_t taps = 2 * roundToEven<std::int64_t>(1.0 + halfWidth_) + 1;
    const auto windowSize = static_cast<std::size_t>(std::min<std::int64_t>(taps, inputHeight_));
    // Dividing the limit, instead of multiplying row bytes by window size, makes the same test
    // without risk of overflow.
    if (std::uint64_t(source->bytesPerRow()) > PassSupport::kMostWorkingBytes / windowSize)
        PassSupport::throwStage(yName<Layout>());
    taps_.resize(static_cast<std::size_t>(taps));
    rows_.resize(static_cast<std::size_t>(taps));
    const std::size_t samples = static_cast<std::size_t>(width_) * channelsOf<Layout>();
    if constexpr (Layout == ResampleLayout::kFloat32) {
        lows_.resize(samples);
        highs_.resize(samples);
    }
    if constexpr (Layout == ResampleLayout::kData16)
        sums_.resize(samples);
    denseWeights_.reserve(static_cast<std::size_t>(taps));
    scratch_.reserve(static_cast<std::size_t>(taps));
    const int bytes = source->bytesPerRow();
    window_.reserve(windowSize);
    for (std::size_t k = 0; k < windowSize; ++k)
        window_.emplace_back(bytes);
    // Fills the ring with input rows 0 to windowSize - 1. The cap on windowSize keeps this from
    // reading past the last input row.
    while (static_cast<std::size_t>(loaded_) < windowSize)
        source->getNextRow(window_[static_cast<std::size_t>(loaded_++)]);
}

template <ResampleLayout Layout> YResamplerOf<Layout>::~YResamplerOf() = default;

template <ResampleLayout Layout> int YResamplerOf<Layout>::rowsRemaining()
{
    return outputHeight_ - outputRow_;
}

// Rebuilds the tap list for the current outputRow_, so it must run before getNextRow advances that
// counter.
template <ResampleLayout Layout> void YResamplerOf<Layout>::calculateContributers()
{
    tapCount_ = 0;
    Taps::build(*kernel_, inputHeight_, outputRow_, Taps::Span{scale_, halfWidth_, inverseScale_}, taps_.data(),
                tapCount_, denseWeights_, scratch_);
}

// Returns input row `index` from the ring, where it sits in slot index % n, reading forward first
// if it has not arrived yet. With n = 7 and loaded_ = 10 the ring holds rows 3 to 9: row 8 is in
// slot 1, while row 2 has been overwritten and throws. The pointer stays good only until a later
// load reuses its slot.
template <ResampleLayout Layout> const unsigned char* YResamplerOf<Layout>::inputRow(int index)
{
    const auto n = static_cast<int>(window_.size());
    while (loaded_ <= index) {
        input(0)->getNextRow(window_[static_cast<std::size_t>(loaded_ % n)]);
        ++loaded_;
    }
    if (index < loaded_ - n)
        PassSupport::throwStage(yName<Layout>());
    return window_[static_cast<std::size_t>(index % n)].dataPtr();
}

template <ResampleLayout Layout> void YResamplerOf<Layout>::getNextRow(DataBuffer& row)
{
    using Sample = typename SampleOf<Layout>::type;
    using SampleMath::product;
    calculateContributers();
    // The newest row needed is loaded before any pointer is collected. Loading inside the
    // collecting loop could overwrite a slot whose pointer is already in rows_.
    int highest = 0;
    for (int k = 0; k < tapCount_; ++k)
        highest = std::max(highest, static_cast<int>(taps_[static_cast<std::size_t>(k)].index));
    if (highest < inputHeight_)
        inputRow(highest);
    for (int k = 0; k < tapCount_; ++k)
        rows_[static_cast<std::size_t>(k)] = inputRow(taps_[static_cast<std::size_t>(k)].index);
    const Contributer* taps = taps_.data();
    const int count = tapCount_;
    const unsigned char* const* rows = rows_.data();
    const std::size_t samples = static_cast<std::size_t>(width_) * channelsOf<Layout>();
    unsigned char* out = row.dataPtr();

    if constexpr (Layout == ResampleLayout::kFloat32) {
        auto* target = reinterpret_cast<float*>(out);
        for (std::size_t x = 0; x < samples; ++x) {
            auto valueOf = [&](int k) {
                float v;
                std::memcpy(&v, rows[k] + x * sizeof(float), sizeof v);
                return v;
            };
            target[x] = hasNoData_ ? SampleMath::noDataSample<true>(taps, count, valueOf, noData_, true)
                                   : SampleMath::floatSample<true>(taps, count, valueOf);
        }
    } else if (holes_) {
        // Steps by whole pixels, since the four channels of a pixel are handled together here.
        for (std::size_t x = 0; x < samples; x += 4) {
            auto pixelOf = [&](int k) { return rows[k] + x; };
            SampleMath::holePixel<true>(taps, count, pixelOf, out + x);
        }
    } else if constexpr (Layout != ResampleLayout::kData16) {
        ResampleRows::byteRows(rows, taps, count, samples, out);
    } else if (hasNoData_) {
        // No output is blended with the no-data value.
        auto* target = reinterpret_cast<Sample*>(out);
        for (std::size_t x = 0; x < samples; ++x) {
            auto valueOf = [&](int k) {
                Sample v;
                std::memcpy(&v, rows[k] + x * sizeof(Sample), sizeof v);
                return static_cast<float>(v);
            };
            const float r = SampleMath::noDataSample<true>(taps, count, valueOf, noData_, true);
            target[x] = std::min(roundHalfUp<Sample>(double(r)), highest_);
        }
    } else {
        double* sums = sums_.data();
        // The sums buffer is reused for each output row and must start from zero.
        std::fill(sums, sums + samples, 0.0);
        // Accumulates one input row at a time, so each is read straight through. The product is
        // taken in float and only then widened to double; changing either step can change the
        // rounded results.
        for (int k = 0; k < count; ++k) {
            const float w = taps[k].weight;
            const auto* values = reinterpret_cast<const Sample*>(rows[k]);
            for (std::size_t x = 0; x < samples; ++x)
                sums[x] += static_cast<double>(w * static_cast<float>(values[x]));
        }
        auto* target = reinterpret_cast<Sample*>(out);
        // Rounding comes before the cap, so a sum that rounds above the model's range, such as
        // 4096 with 12 bits, is stored as 4095.
        for (std::size_t x = 0; x < samples; ++x)
            target[x] = std::min(roundHalfUp<Sample>(sums[x]), highest_);
    }
    ++outputRow_;
}

// The member templates are defined in this source file, so each layout used elsewhere needs its
// instantiation here.
template class YResamplerOf<ResampleLayout::kGray>;
template class YResamplerOf<ResampleLayout::kData16>;
template class YResamplerOf<ResampleLayout::kFloat32>;
template class YResamplerOf<ResampleLayout::kRgb>;

GrayYResampler::GrayYResampler(RowProviderInterface* input, int height, Resample::FilterTypes filter)
    : YResamplerOf(input, height, filter, nullptr, false)
{}

Data16YResampler::Data16YResampler(RowProviderInterface* input, int height, Resample::FilterTypes filter,
                                   const float* noDataValue)
    : YResamplerOf(input, height, filter, noDataValue, false)
{}

Float32YResampler::Float32YResampler(RowProviderInterface* input, int height, Resample::FilterTypes filter,
                                     const float* noDataValue)
    : YResamplerOf(input, height, filter, noDataValue, false)
{}

RgbYResampler::RgbYResampler(RowProviderInterface* input, int height, Resample::FilterTypes filter, bool alpha)
    : YResamplerOf(input, height, filter, nullptr, alpha)
{}

} // namespace Ovin
