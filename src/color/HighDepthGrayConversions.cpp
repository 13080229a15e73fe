/*
 * Converts rows and single pixels between one-channel gray of 16-bit integer, half or float
 * samples and either 8-bit gray or RGB of the same depth. DeepGrayReader leads away from deep gray
 * and DeepGrayWriter leads to it; both take the sample type, the RGB partner and the arithmetic
 * from GrayKind, so their loops hold no code for a particular depth. The constructors settle the
 * output model and the target or channel order. After that, convertRow pulls one row from the
 * input, while convert works on a pixel handed to it.
 */
#include <ovin/color/HighDepthConversions.h>

#include <ovin/color/HighDepthModels.h>
#include <ovin/color/RgbGrayModel.h>

#include "base/ByteOrder.h"
#include "color/GraySum.h"
#include "color/Half.h"
#include "color/ModelKind.h"

#include <cstring>

namespace Ovin {

using Attributes = DataModelAttributes;
using Type = Attributes::DataModelType;

namespace {

// Has no general definition, so a stage instantiated for a type without a specialization below
// fails to compile.
template <Type Gray> struct GrayKind;

template <> struct GrayKind<Attributes::kModelGray16i> {
    using Sample = std::uint16_t;
    static constexpr Type kRgb = Attributes::kModelRgb16i;
    static constexpr Attributes::PixelType kPixel = Attributes::kPixelGray16i;
    static constexpr Attributes::PixelType kRgbPixel = Attributes::kPixel64;
    static constexpr Sample kFourth = 0x00FF;
    // Truncates rather than rounds: 256 gives 65280 / 65535 = 0, 257 gives 65535 / 65535 = 1, and
    // only 65535 reaches 255.
    static std::uint8_t toByte(Sample s) { return static_cast<std::uint8_t>(std::uint32_t(s) * 255 / 65535); }
    static Sample level(std::uint16_t red, std::uint16_t green, std::uint16_t blue)
    {
        return static_cast<Sample>(Gray::sum(red, green, blue));
    }
};

template <> struct GrayKind<Attributes::kModelGray16f> {
    using Sample = std::uint16_t;
    static constexpr Type kRgb = Attributes::kModelRgb16f;
    static constexpr Attributes::PixelType kPixel = Attributes::kPixelGray16f;
    static constexpr Attributes::PixelType kRgbPixel = Attributes::kPixel64;
    static constexpr Sample kFourth = 0x00FF;
    static std::uint8_t toByte(Sample s) { return Gray::unitToByte(Half::value(s)); }
    static Sample level(std::uint16_t red, std::uint16_t green, std::uint16_t blue)
    {
        // The weights add up to 1, so three equal channels keep their value up to rounding: 0.5 in
        // each gives 0.5. Halves are decoded first because their bit patterns cannot be weighted
        // as integers.
        const double sum = 0.299 * Half::value(red) + 0.587 * Half::value(green) + 0.114 * Half::value(blue);
        return Half::bits(static_cast<float>(sum));
    }
};

template <> struct GrayKind<Attributes::kModelGray32f> {
    using Sample = float;
    static constexpr Type kRgb = Attributes::kModelRgb32f;
    static constexpr Attributes::PixelType kPixel = Attributes::kPixelGray32f;
    static constexpr Attributes::PixelType kRgbPixel = Attributes::kPixel128;
    static constexpr Sample kFourth = 1.0f;
    static std::uint8_t toByte(Sample s) { return Gray::unitToByte(s); }
    static Sample level(float red, float green, float blue)
    {
        return static_cast<float>(0.299 * red + 0.587 * green + 0.114 * blue);
    }
};

template <Type Gray> const DataModel& grayModel()
{
    return defaultModel<DeepGrayModel<Gray>>();
}

// The caller owns the new model. 48 and 96 count three channels of 16 or 32 bits, so the fourth
// word of each pixel is not declared as used.
template <Type Gray> DataModel* rgbModel()
{
    if constexpr (Gray == Attributes::kModelGray16i)
        return new RgbModel16i(48);
    else if constexpr (Gray == Attributes::kModelGray16f)
        return new RgbModel16f(48);
    else
        return new RgbModel32f(96);
}

// A gray sample as the RGB pixel of the same sample: three copies and the fourth word.
template <Type Gray> void widen(typename GrayKind<Gray>::Sample sample, std::uint8_t* out)
{
    using Sample = typename GrayKind<Gray>::Sample;
    const Sample channels[4] = {sample, sample, sample, GrayKind<Gray>::kFourth};
    std::memcpy(out, channels, sizeof channels);
}

} // namespace

template <Type Source>
DeepGrayReader<Source>::DeepGrayReader(RowProviderInterface* input, DataModelType targetType)
    : ColorConversion(input, &grayModel<Source>()), target_(targetType)
{
    // Any other target sets no output model here, and convert then leaves its pixels unchanged.
    if (targetType == Attributes::kModelGray) {
        setOutput(RgbGrayModel());
    } else if (targetType == GrayKind<Source>::kRgb) {
        // rgbModel hands over ownership, so the pointer frees the model when this branch ends.
        const std::unique_ptr<DataModel> output(rgbModel<Source>());
        setOutput(*output);
    }
}

template <Type Source> void DeepGrayReader<Source>::convertRow(DataBuffer& row)
{
    using Kind = GrayKind<Source>;
    using Sample = typename Kind::Sample;
    std::uint8_t* out = row.dataPtr();
    const int count = width();
    if (target_ == Attributes::kModelGray) {
        const std::uint8_t* in = nextInputRow();
        for (int x = 0; x < count; ++x)
            out[x] = Kind::toByte(loadUnaligned<Sample>(in + sizeof(Sample) * x));
        return;
    }
    // Widened in place from the last pixel, so that each sample is read before the wider pixels overwrite it.
    nextInputRowInto(row);
    // With two-byte samples, pixel 1 is read from bytes 2 to 3 and written to bytes 8 to 15 before
    // pixel 0 fills bytes 0 to 7. Going upwards, pixel 0 would destroy sample 1 before it was
    // read.
    for (int x = count - 1; x >= 0; --x)
        widen<Source>(loadUnaligned<Sample>(out + sizeof(Sample) * x), out + 4 * sizeof(Sample) * x);
}

template <Type Source> void DeepGrayReader<Source>::convert(ImagePixel& pixel) const
{
    using Kind = GrayKind<Source>;
    if (pixel.type() != Kind::kPixel)
        return;
    const auto sample = loadUnaligned<typename Kind::Sample>(pixel.data());
    if (target_ == Attributes::kModelGray) {
        pixel = ImagePixel::gray(Kind::toByte(sample));
    } else if (target_ == Kind::kRgb) {
        ImagePixel result(Kind::kRgbPixel);
        widen<Source>(sample, result.data());
        pixel = result;
    }
}

template <Type Target>
DeepGrayWriter<Target>::DeepGrayWriter(RowProviderInterface* input, DataModelType sourceType)
    : ColorConversion(input, nullptr), source_(sourceType)
{
    // The parameter hides the method of the same name, hence `this->`.
    if (this->input()->dataModel()->channelOrder() == Attributes::kOrderBgra)
        order_ = Attributes::kOrderBgra;
    setOutput(grayModel<Target>());
}

namespace {

template <Type Target> typename GrayKind<Target>::Sample levelOf(const std::uint8_t* pixel, bool redFirst)
{
    using Kind = GrayKind<Target>;
    using Sample = typename Kind::Sample;
    const auto first = loadUnaligned<Sample>(pixel), middle = loadUnaligned<Sample>(pixel + sizeof(Sample)),
               last = loadUnaligned<Sample>(pixel + 2 * sizeof(Sample));
    // Blue comes first in BGRA, so first and last trade places and red still gets the weight
    // 0.299.
    return redFirst ? Kind::level(first, middle, last) : Kind::level(last, middle, first);
}

} // namespace

template <Type Target> void DeepGrayWriter<Target>::convertRow(DataBuffer& row)
{
    using Sample = typename GrayKind<Target>::Sample;
    const std::uint8_t* in = nextInputRow();
    std::uint8_t* out = row.dataPtr();
    const int count = width();
    const bool redFirst = order_ == Attributes::kOrderRgba;
    for (int x = 0; x < count; ++x) {
        const Sample level = levelOf<Target>(in + 4 * sizeof(Sample) * x, redFirst);
        std::memcpy(out + sizeof(Sample) * x, &level, sizeof level);
    }
}

template <Type Target> void DeepGrayWriter<Target>::convert(ImagePixel& pixel) const
{
    using Kind = GrayKind<Target>;
    // Gray of this depth passes through. Any other pixel is read as three consecutive samples of
    // this depth, so callers must pass pixels of the matching RGB layout.
    if (pixel.type() == Kind::kPixel)
        return;
    const auto level = levelOf<Target>(pixel.data(), order_ == Attributes::kOrderRgba);
    ImagePixel result(Kind::kPixel);
    std::memcpy(result.data(), &level, sizeof level);
    pixel = result;
}

// The member templates are defined in this source file, so other units can link only against the
// kinds instantiated here. A further gray depth needs a GrayKind specialization as well as its two
// lines.
template class DeepGrayReader<Attributes::kModelGray16i>;
template class DeepGrayReader<Attributes::kModelGray16f>;
template class DeepGrayReader<Attributes::kModelGray32f>;
template class DeepGrayWriter<Attributes::kModelGray16i>;
template class DeepGrayWriter<Attributes::kModelGray16f>;
template class DeepGrayWriter<Attributes::kModelGray32f>;

} // namespace Ovin
