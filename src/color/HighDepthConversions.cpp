/*
 * Converts rows and single colours between deep RGB layouts and the 8-bit ones, in two families of
 * stages. DeepRgbReader unpacks a deep pixel through Reader into red-first channels, and
 * convertPixel() scales them to the target. DeepRgbWriter goes the other way, from gray or bitonal
 * rows to a deep pixel with equal colour channels. In both, the constructor fixes the channel
 * order, opacity or ready-made pixels from the input's model, and later calls rely on that state.
 * Rows and single colours share the same per-pixel functions or ready-made pixels, which keeps
 * their results alike.
 */
#include <ovin/color/HighDepthConversions.h>

#include <ovin/base/OVINException.h>
#include <ovin/color/HighDepthModels.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>

#include "base/ByteOrder.h"
#include "color/Bits.h"
#include "color/GraySum.h"
#include "color/Half.h"
#include "color/ModelKind.h"

#include <cstring>

namespace Ovin {

using Attributes = DataModelAttributes;
using Type = Attributes::DataModelType;

namespace {

constexpr int pixelBytes(Type type)
{
    switch (type) {
    case Attributes::kModelGray: return 1;
    case Attributes::kModelRgb5b:
    case Attributes::kModelGray16i:
    case Attributes::kModelGray16f: return 2;
    case Attributes::kModelRgb:
    case Attributes::kModelRgb10:
    case Attributes::kModelGray32f: return 4;
    case Attributes::kModelRgb16i:
    case Attributes::kModelRgb16f: return 8;
    // The four floats of kModelRgb32f land here, as does every type without a case of its own.
    default: return 16;
    }
}

constexpr Attributes::PixelType pixelTypeOf(Type type)
{
    switch (type) {
    case Attributes::kModelGray: return Attributes::kPixelGray;
    case Attributes::kModelRgb: return Attributes::kPixelRgba;
    case Attributes::kModelRgb5b: return Attributes::kPixel16;
    case Attributes::kModelRgb10: return Attributes::kPixel32;
    case Attributes::kModelRgb16i:
    case Attributes::kModelRgb16f: return Attributes::kPixel64;
    case Attributes::kModelGray16i: return Attributes::kPixelGray16i;
    case Attributes::kModelGray16f: return Attributes::kPixelGray16f;
    case Attributes::kModelGray32f: return Attributes::kPixelGray32f;
    default: return Attributes::kPixel128;
    }
}

// The bits used by the RGB-only form of each deep RGB model; a source at or below it has no alpha.
constexpr int rgbOnlyBits(Type type)
{
    switch (type) {
    case Attributes::kModelRgb10: return 30;
    case Attributes::kModelRgb16i:
    case Attributes::kModelRgb16f: return 48;
    case Attributes::kModelRgb32f: return 96;
    // Only the packed 16-bit model among the sources gets here, and its stage does not use the
    // value to decide opacity.
    default: return 16;
    }
}

// Channels of one pixel in fixed order, whatever the order in memory. T is an unsigned integer for
// integer sources, still in their own range, and float for half and float sources.
template <class T> struct Channels {
    T red, green, blue, alpha;
};

// Scaled values that are the same for every stage: c / 1023 and c / 3 as floats and halves.
struct TenBitTables {
    float floats[1024];
    std::uint16_t halves[1024];
    float alphaFloats[4];
    std::uint16_t alphaHalves[4];

    TenBitTables()
    {
        for (int c = 0; c < 1024; ++c) {
            floats[c] = static_cast<float>(c) / 1023.0f;
            // The half is made from the float already rounded, so the half and float targets start
            // from the same value. For c = 1023 both hold exactly 1.
            halves[c] = Half::bits(floats[c]);
        }
        for (int a = 0; a < 4; ++a) {
            alphaFloats[a] = static_cast<float>(a) / 3.0f;
            alphaHalves[a] = Half::bits(alphaFloats[a]);
        }
    }
};

const TenBitTables& tenBitTables()
{
    // Built on the first call and read-only afterwards; the language makes the initialisation of a
    // local static run once, even with several threads.
    static const TenBitTables tables;
    return tables;
}

// round(c x 255 / max) for odd max, which never meets a tie.
constexpr std::uint32_t toByte(std::uint32_t c, std::uint32_t max)
{
    // Doubling numerator and denominator lets half of the divisor be added in integers. For c =
    // 512 and max = 1023: (261120 + 1023) / 2046 = 128, where the exact value is 127.6. The
    // largest case, 65535 x 510 + 65535, still fits 32 bits.
    return (c * 510 + max) / (2 * max);
}

// One source pixel, red first, with alpha `missing` where the source has none.
template <Type Source> struct Reader;

template <> struct Reader<Attributes::kModelRgb10> {
    using Value = std::uint32_t;
    static Channels<Value> read(const std::uint8_t* in, bool redFirst, Attributes::BitFields)
    {
        const auto word = loadUnaligned<std::uint32_t>(in);
        // Three channels of 10 bits lie from the lowest bit up, and the top two bits hold an alpha
        // of 0 to 3. The middle channel is green in both orders, so only first and last are
        // swapped.
        const Value first = word & 1023, middle = (word >> 10) & 1023, last = (word >> 20) & 1023;
        return {redFirst ? first : last, middle, redFirst ? last : first, word >> 30};
    }
};

template <> struct Reader<Attributes::kModelRgb16i> {
    using Value = std::uint32_t;
    static Channels<Value> read(const std::uint8_t* in, bool redFirst, Attributes::BitFields)
    {
        // Each channel takes two bytes, so the outer ones start at 0 and 4, green at 2 and alpha
        // at 6. Loading them unaligned puts no alignment demand on the row pointer.
        const Value first = loadUnaligned<std::uint16_t>(in), last = loadUnaligned<std::uint16_t>(in + 4);
        return {redFirst ? first : last, loadUnaligned<std::uint16_t>(in + 2), redFirst ? last : first,
                loadUnaligned<std::uint16_t>(in + 6)};
    }
};

template <> struct Reader<Attributes::kModelRgb16f> {
    using Value = float;
    static Channels<Value> read(const std::uint8_t* in, bool redFirst, Attributes::BitFields)
    {
        // Halves are widened to float here, which is exact, so the half and float sources can
        // share one branch in convertPixel().
        const float first = Half::value(loadUnaligned<std::uint16_t>(in)),
                    last = Half::value(loadUnaligned<std::uint16_t>(in + 4));
        return {redFirst ? first : last, Half::value(loadUnaligned<std::uint16_t>(in + 2)), redFirst ? last : first,
                Half::value(loadUnaligned<std::uint16_t>(in + 6))};
    }
};

template <> struct Reader<Attributes::kModelRgb32f> {
    using Value = float;
    static Channels<Value> read(const std::uint8_t* in, bool redFirst, Attributes::BitFields)
    {
        const float first = loadUnaligned<float>(in), last = loadUnaligned<float>(in + 8);
        return {redFirst ? first : last, loadUnaligned<float>(in + 4), redFirst ? last : first,
                loadUnaligned<float>(in + 12)};
    }
};

// Packed 16-bit channels as they stand (5 bits, the middle one 6 bits in 5-6-5); unknown fields read as black.
// The alpha is that of 5-6-5, opaque: 5-5-5 words are read as opaque too, since the model does not say whether
// bit 15 carries the flag.
template <> struct Reader<Attributes::kModelRgb5b> {
    using Value = std::uint32_t;
    static Channels<Value> read(const std::uint8_t* in, bool redFirst, Attributes::BitFields fields)
    {
        const std::uint32_t word = loadUnaligned<std::uint16_t>(in);
        Value first = 0, middle = 0, last = 0;
        if (fields == Attributes::kFields555) {
            first = word & 31, middle = (word >> 5) & 31, last = (word >> 10) & 31;
        } else if (fields == Attributes::kFields565) {
            // In this layout the word 0xF800 gives last = 31 and the others 0, which is full red
            // when the order is blue first.
            first = word & 31, middle = (word >> 5) & 63, last = (word >> 11) & 31;
        }
        return {redFirst ? first : last, middle, redFirst ? last : first, 1};
    }
    // Truncates where toByte() rounds: 16 of 31 gives 4080 / 31 = 131, not 132. Both ends are
    // exact, 0 to 0 and max to 255.
    static std::uint32_t widen(std::uint32_t c, std::uint32_t max) { return c * 255 / max; }
};

// Writes one target pixel from one source pixel.
template <Type Source, Type Target>
void convertPixel(const std::uint8_t* in, std::uint8_t* out, bool redFirst, Attributes::BitFields fields, bool opaque)
{
    using T = Attributes;
    const auto p = Reader<Source>::read(in, redFirst, fields);
    if constexpr (Source == T::kModelRgb10) {
        const auto& tables = tenBitTables();
        if constexpr (Target == T::kModelGray) {
            // The gray sum is formed on the 10-bit channels and scaled down once afterwards, so
            // there is no loss from rounding each channel first. White sums to 1023, which becomes
            // 255.
            out[0] = static_cast<std::uint8_t>(toByte(Gray::sum(p.red, p.green, p.blue), 1023));
        } else if constexpr (Target == T::kModelRgb) {
            // Two-bit alpha times 85 gives 0, 85, 170 and 255, so the full value reaches 255
            // exactly.
            const std::uint8_t bytes[4] = {std::uint8_t(toByte(p.red, 1023)), std::uint8_t(toByte(p.green, 1023)),
                                           std::uint8_t(toByte(p.blue, 1023)),
                                           std::uint8_t(opaque ? 255 : 85 * p.alpha)};
            std::memcpy(out, bytes, 4);
        } else if constexpr (Target == T::kModelRgb16f) {
            const std::uint16_t words[4] = {tables.halves[p.red], tables.halves[p.green], tables.halves[p.blue],
                                            opaque ? Half::kOne : tables.alphaHalves[p.alpha]};
            std::memcpy(out, words, 8);
        } else {
            const float floats[4] = {tables.floats[p.red], tables.floats[p.green], tables.floats[p.blue],
                                     opaque ? 1.0f : tables.alphaFloats[p.alpha]};
            std::memcpy(out, floats, 16);
        }
    } else if constexpr (Source == T::kModelRgb16i) {
        if constexpr (Target == T::kModelGray) {
            // The final scaling truncates here, unlike the channels below: level 65534 gives 254,
            // while toByte() would give 255. The product stays below 2^24, well inside 32 bits.
            out[0] = static_cast<std::uint8_t>(std::uint32_t(Gray::sum(p.red, p.green, p.blue)) * 255 / 65535);
        } else {
            // This last branch writes an 8-bit RGB pixel for whatever target is not gray. A deeper
            // target for this source would need a branch of its own before it.
            const std::uint8_t bytes[4] = {std::uint8_t(toByte(p.red, 65535)), std::uint8_t(toByte(p.green, 65535)),
                                           std::uint8_t(toByte(p.blue, 65535)),
                                           std::uint8_t(opaque ? 255 : toByte(p.alpha, 65535))};
            std::memcpy(out, bytes, 4);
        }
    } else if constexpr (Source == T::kModelRgb16f || Source == T::kModelRgb32f) {
        if constexpr (Target == T::kModelGray) {
            // Byte targets hold channels to 0 to 1, and NaN becomes 0; gray is limited after the
            // weighing, so a channel above 1 can make up for a dark one.
            out[0] = Gray::unitLevel(p.red, p.green, p.blue);
        } else if constexpr (Target == T::kModelRgb) {
            const std::uint8_t bytes[4] = {Gray::unitToByte(p.red), Gray::unitToByte(p.green), Gray::unitToByte(p.blue),
                                           opaque ? std::uint8_t(255) : Gray::unitToByte(p.alpha)};
            std::memcpy(out, bytes, 4);
        } else if constexpr (Target == T::kModelRgb16f) {
            // Nothing is clamped between half and float: a channel of 2.0 stays 2.0, and only the
            // byte targets cut it to 255. Floats beyond the range of a half become infinity.
            const std::uint16_t words[4] = {Half::bits(p.red), Half::bits(p.green), Half::bits(p.blue),
                                            opaque ? Half::kOne : Half::bits(p.alpha)};
            std::memcpy(out, words, 8);
        } else {
            const float floats[4] = {p.red, p.green, p.blue, opaque ? 1.0f : p.alpha};
            std::memcpy(out, floats, 16);
        }
    } else {
        // Only green has a sixth bit, and only in 5-6-5. For unknown fields the channels are all
        // 0, and 31 merely keeps the divisors below from being zero.
        const std::uint32_t greenMax = fields == T::kFields565 ? 63 : 31;
        if constexpr (Target == T::kModelGray) {
            using R = Reader<T::kModelRgb5b>;
            // The channels are widened to bytes before weighing because green may have a different
            // range from the others; the sum is then already an 8-bit level.
            out[0] = static_cast<std::uint8_t>(
                Gray::sum(R::widen(p.red, 31), R::widen(p.green, greenMax), R::widen(p.blue, 31)));
        } else if constexpr (Target == T::kModelRgb) {
            using R = Reader<T::kModelRgb5b>;
            const std::uint8_t bytes[4] = {std::uint8_t(R::widen(p.red, 31)), std::uint8_t(R::widen(p.green, greenMax)),
                                           std::uint8_t(R::widen(p.blue, 31)), 255};
            std::memcpy(out, bytes, 4);
        } else {
            // Each channel is divided by its own maximum, so full intensity is exactly 1 in either
            // layout: green 63 of 63 as well as 31 of 31. Alpha is written as 1 below, whatever
            // the word holds.
            const float channels[3] = {float(p.red) / 31.0f, float(p.green) / float(greenMax), float(p.blue) / 31.0f};
            if constexpr (Target == T::kModelRgb16f) {
                const std::uint16_t words[4] = {Half::bits(channels[0]), Half::bits(channels[1]),
                                                Half::bits(channels[2]), Half::kOne};
                std::memcpy(out, words, 8);
            } else {
                const float floats[4] = {channels[0], channels[1], channels[2], 1.0f};
                std::memcpy(out, floats, 16);
            }
        }
    }
}

// The channel order is a template argument, so it is a constant inside the loop; field layout and
// opacity stay run-time values that hold for the whole row.
template <Type Source, Type Target, bool RedFirst>
void convertRowOf(const std::uint8_t* in, std::uint8_t* out, int width, Attributes::BitFields fields, bool opaque)
{
    constexpr int kIn = pixelBytes(Source), kOut = pixelBytes(Target);
    for (int x = 0; x < width; ++x)
        convertPixel<Source, Target>(in + kIn * x, out + kOut * x, RedFirst, fields, opaque);
}

template <Type Source> const DataModel* wantedOf()
{
    using T = Attributes;
    if constexpr (Source == T::kModelRgb5b)
        return &defaultModel<RgbModel5b>();
    else if constexpr (Source == T::kModelRgb10)
        return &defaultModel<RgbModel10>();
    else if constexpr (Source == T::kModelRgb16i)
        return &defaultModel<RgbModel16i>();
    else if constexpr (Source == T::kModelRgb16f)
        return &defaultModel<RgbModel16f>();
    else
        return &defaultModel<RgbModel32f>();
}

// The half-to-byte stage takes only half RGB, and takes it as it is.
template <Type Source, Type Target> RowProviderInterface* checkedInput(RowProviderInterface* input)
{
    // This runs while the base class's arguments are evaluated, before anything is connected, so
    // the null test has to come first. The exception is thrown as a pointer, and a handler must
    // catch it as one.
    if constexpr (Source == Attributes::kModelRgb16f && Target == Attributes::kModelRgb) {
        if (!input || !dynamic_cast<const RgbModel16f*>(input->dataModel()))
            throw new OVINException(AsciiStringBuffer("RgbModel16f::constructor invalid input"));
    }
    return input;
}

template <Type Source, Type Target> constexpr bool takesAsItIs()
{
    // Yields the null `wanted` for the base constructor, so this pair connects its input without
    // asking for a model. checkedInput() has then already made sure that the input is half RGB.
    return Source == Attributes::kModelRgb16f && Target == Attributes::kModelRgb;
}

} // namespace

template <Type Source, Type Target>
DeepRgbReader<Source, Target>::DeepRgbReader(RowProviderInterface* input)
    : ColorConversion(checkedInput<Source, Target>(input), takesAsItIs<Source, Target>() ? nullptr : wantedOf<Source>())
{
    using T = Attributes;
    const DataModel* model = this->input()->dataModel();
    // Any order other than blue first is read as red first, so the row code has only two cases to
    // tell apart.
    order_ = model->channelOrder() == Attributes::kOrderBgra ? Attributes::kOrderBgra : Attributes::kOrderRgba;
    fields_ = model->bitFields();
    // A 16-bit integer model using 48 bits has no alpha, so the fourth word of its pixels is
    // ignored and 255 written instead; one using 64 bits has its alpha converted. The packed model
    // is left out because its branch writes opaque pixels in any case.
    opaque_ = Source != T::kModelRgb5b && model->bitsUsedPerPixel() <= rgbOnlyBits(Source);
    // The order of these tests matters: the one on Source is reached only when the target is 8-bit
    // RGB. That stage alone tells its output model whether the pixels carry alpha, three channels
    // for an opaque source and four otherwise.
    if constexpr (Target == T::kModelGray)
        setOutput(RgbGrayModel());
    else if constexpr (Target == T::kModelRgb16f)
        setOutput(RgbModel16f());
    else if constexpr (Target == T::kModelRgb32f)
        setOutput(RgbModel32f());
    else if constexpr (Source == T::kModelRgb16f)
        setOutput(RgbModel(opaque_ ? RgbModelAttributes::kThreeChannels : RgbModelAttributes::kFourChannels,
                           Attributes::kOrderRgba));
    else
        setOutput(RgbModel());
}

template <Type Source, Type Target> void DeepRgbReader<Source, Target>::convertRow(DataBuffer& row)
{
    const std::uint8_t* in = nextInputRow();
    if (order_ == Attributes::kOrderRgba)
        convertRowOf<Source, Target, true>(in, row.dataPtr(), width(), fields_, opaque_);
    else
        convertRowOf<Source, Target, false>(in, row.dataPtr(), width(), fields_, opaque_);
}

template <Type Source, Type Target> void DeepRgbReader<Source, Target>::convert(ImagePixel& pixel) const
{
    // A colour of another type than the source's is left as it is.
    if (pixel.type() != pixelTypeOf(Source))
        return;
    // Source and target pixels may differ in type and size, so the result is built apart and then
    // replaces the whole pixel.
    ImagePixel result(pixelTypeOf(Target));
    convertPixel<Source, Target>(pixel.data(), result.data(), order_ == Attributes::kOrderRgba, fields_, opaque_);
    pixel = result;
}

namespace {

// The target pixel of an opaque gray level.
template <Type Target> void grayPixel(std::uint8_t level, std::uint8_t* out)
{
    using T = Attributes;
    const std::uint32_t g = level;
    if constexpr (Target == T::kModelRgb10) {
        // This is round(g x 1023 / 255) in integers. Level 128 gives (261888 + 255) / 510 = 514,
        // level 255 gives 1023.
        const std::uint32_t c = (g * 2046 + 255) / 510;
        storeUnaligned<std::uint32_t>(out, c | c << 10 | c << 20 | 3u << 30);
    } else if constexpr (Target == T::kModelRgb16i) {
        // 257 is 65535 / 255, so the scaling is exact: it repeats the byte, 0x80 becoming 0x8080.
        const std::uint16_t words[4] = {std::uint16_t(g * 257), std::uint16_t(g * 257), std::uint16_t(g * 257), 65535};
        std::memcpy(out, words, 8);
    } else if constexpr (Target == T::kModelRgb16f) {
        const std::uint16_t c = Half::bits(float(g) / 255.0f);
        const std::uint16_t words[4] = {c, c, c, Half::kOne};
        std::memcpy(out, words, 8);
    } else if constexpr (Target == T::kModelRgb32f) {
        const float c = float(g) / 255.0f;
        const float floats[4] = {c, c, c, 1.0f};
        std::memcpy(out, floats, 16);
    } else {
        // Five-bit channels are truncated: level 128 gives 3968 / 255 = 15, and only 255 reaches
        // 31. Bit 15 marks the pixel as opaque.
        const std::uint32_t c = toByte(g, 255) * 31 / 255;
        storeUnaligned<std::uint16_t>(out, std::uint16_t(0x8000 | c | c << 5 | c << 10));
    }
}

// The target pixel of a bitonal value with its 8-bit alpha.
template <Type Target> void bitonalPixel(bool set, std::uint8_t alpha, std::uint8_t* out)
{
    using T = Attributes;
    if constexpr (Target == T::kModelRgb10) {
        const std::uint32_t c = set ? 1023 : 0;
        // An alpha between the ends goes to the nearest of the four steps: 128 gives (384 + 127) /
        // 255 = 2.
        const std::uint32_t a = (alpha * 3u + 127) / 255; // 0 and 255 give 0 and 3
        storeUnaligned<std::uint32_t>(out, c | c << 10 | c << 20 | a << 30);
    } else if constexpr (Target == T::kModelRgb16i) {
        const std::uint16_t c = set ? 65535 : 0;
        const std::uint16_t words[4] = {c, c, c, std::uint16_t(alpha * 257)};
        std::memcpy(out, words, 8);
    } else if constexpr (Target == T::kModelRgb16f) {
        // The half pattern of zero is all zero bits, so the plain 0 is right for black.
        const std::uint16_t c = set ? Half::kOne : 0;
        const std::uint16_t words[4] = {c, c, c, Half::bits(float(alpha) / 255.0f)};
        std::memcpy(out, words, 8);
    } else if constexpr (Target == T::kModelRgb32f) {
        const float c = set ? 1.0f : 0.0f;
        const float floats[4] = {c, c, c, float(alpha) / 255.0f};
        std::memcpy(out, floats, 16);
    } else {
        // One bit of alpha is left, so any alpha but 0 counts as opaque. 0x7FFF sets all three
        // 5-bit channels.
        storeUnaligned<std::uint16_t>(out, std::uint16_t((set ? 0x7FFF : 0) | (alpha ? 0x8000 : 0)));
    }
}

} // namespace

template <Type Target>
DeepRgbWriter<Target>::DeepRgbWriter(RowProviderInterface* input, DataModelType sourceType)
    : ColorConversion(input, nullptr), source_(sourceType)
{
    using T = Attributes;
    // Both possible pixels are made once, with the alphas the input's model has at this moment; a
    // later change to that model does not reach the stage. Without a gray-based model both are
    // opaque. For gray input the two arrays play no part.
    if (sourceType == T::kModelBitonal) {
        const auto* bitonal = dynamic_cast<const RgbGrayModel*>(this->input()->dataModel());
        bitonalPixel<Target>(false, bitonal ? bitonal->alpha(0) : 255, clear_.data());
        bitonalPixel<Target>(true, bitonal ? bitonal->alpha(1) : 255, set_.data());
    }
    if constexpr (Target == T::kModelRgb10)
        setOutput(RgbModel10(32));
    else if constexpr (Target == T::kModelRgb16i)
        setOutput(RgbModel16i(64));
    else if constexpr (Target == T::kModelRgb16f)
        setOutput(RgbModel16f(64));
    else if constexpr (Target == T::kModelRgb32f)
        setOutput(RgbModel32f(RgbModelAttributes::kFourChannels, Attributes::kOrderRgba));
    else
        setOutput(RgbModel5b(RgbModelAttributes::kFourChannels, Attributes::kOrderBgra, Attributes::kFields555));
}

template <Type Target> void DeepRgbWriter<Target>::convertRow(DataBuffer& row)
{
    constexpr int kOut = pixelBytes(Target);
    const std::uint8_t* in = nextInputRow();
    std::uint8_t* out = row.dataPtr();
    const int count = width();
    // source_ decides how the input bytes are read: eight pixels a byte for bitonal, one level a
    // byte for everything else. A wrong type given to the constructor would misread the rows.
    if (source_ == Attributes::kModelBitonal) {
        for (int x = 0; x < count; ++x)
            std::memcpy(out + kOut * x, Bits::pixel(in, x) ? set_.data() : clear_.data(), kOut);
        return;
    }
    // Gray levels always become opaque pixels; the alphas of the gray model are not consulted.
    for (int x = 0; x < count; ++x)
        grayPixel<Target>(in[x], out + kOut * x);
}

template <Type Target> void DeepRgbWriter<Target>::convert(ImagePixel& pixel) const
{
    constexpr auto kType = pixelTypeOf(Target);
    // Only a pixel already in the target type is passed over. Any other goes through value8(),
    // read as a flag for bitonal sources and as a level otherwise.
    if (pixel.type() == kType)
        return;
    ImagePixel result(kType);
    if (source_ == Attributes::kModelBitonal)
        std::memcpy(result.data(), pixel.value8() ? set_.data() : clear_.data(), pixelBytes(Target));
    else
        grayPixel<Target>(pixel.value8(), result.data());
    pixel = result;
}

// The member definitions stand in this source file, so every pair used elsewhere must be
// instantiated here, or linking fails. Before adding a pair, check that convertPixel() has a
// branch for it: the final else of a source takes any target not named above it.
template class DeepRgbReader<Attributes::kModelRgb10, Attributes::kModelGray>;
template class DeepRgbReader<Attributes::kModelRgb10, Attributes::kModelRgb>;
template class DeepRgbReader<Attributes::kModelRgb10, Attributes::kModelRgb16f>;
template class DeepRgbReader<Attributes::kModelRgb10, Attributes::kModelRgb32f>;
template class DeepRgbReader<Attributes::kModelRgb16i, Attributes::kModelGray>;
template class DeepRgbReader<Attributes::kModelRgb16i, Attributes::kModelRgb>;
template class DeepRgbReader<Attributes::kModelRgb16f, Attributes::kModelGray>;
template class DeepRgbReader<Attributes::kModelRgb16f, Attributes::kModelRgb>;
template class DeepRgbReader<Attributes::kModelRgb16f, Attributes::kModelRgb32f>;
template class DeepRgbReader<Attributes::kModelRgb32f, Attributes::kModelGray>;
template class DeepRgbReader<Attributes::kModelRgb32f, Attributes::kModelRgb>;
template class DeepRgbReader<Attributes::kModelRgb32f, Attributes::kModelRgb16f>;
template class DeepRgbReader<Attributes::kModelRgb5b, Attributes::kModelGray>;
template class DeepRgbReader<Attributes::kModelRgb5b, Attributes::kModelRgb>;
template class DeepRgbReader<Attributes::kModelRgb5b, Attributes::kModelRgb16f>;
template class DeepRgbReader<Attributes::kModelRgb5b, Attributes::kModelRgb32f>;
// A new writer target needs branches in grayPixel(), bitonalPixel() and the constructor, since
// their final else stands for the packed 5-5-5 model.
template class DeepRgbWriter<Attributes::kModelRgb10>;
template class DeepRgbWriter<Attributes::kModelRgb16i>;
template class DeepRgbWriter<Attributes::kModelRgb16f>;
template class DeepRgbWriter<Attributes::kModelRgb32f>;
template class DeepRgbWriter<Attributes::kModelRgb5b>;

} // namespace Ovin
