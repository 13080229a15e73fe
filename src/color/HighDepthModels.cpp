/*
 * Describes the RGB and gray pixel formats beyond plain 8-bit ones and decides which conversion
 * stage joins two formats. Each model answers canConvertTo and canConvertFrom from the kind of the
 * other model, and the matching getModelConversion method puts a new stage on top of the given
 * input or returns that input unchanged. The deep templates draw their sizes and pixel types from
 * constexpr trait functions keyed by the model type, while RgbModel5b carries its bit fields as
 * state. The models convert no pixels themselves; the stages they create do.
 */
#include <ovin/color/HighDepthModels.h>

#include <ovin/base/OVINException.h>
#include <ovin/color/HighDepthConversions.h>

#include "color/ModelKind.h"

namespace Ovin {

using Attributes = DataModelAttributes;

namespace {

// Facts that differ between the deep RGB types. `bpp` is the storage size of a pixel, while the
// three bit counts say how much of it is in use: with three channels, with four, and for a model
// built without arguments.
struct RgbTraits {
    Attributes::BitsPerPixel bpp;
    Attributes::DataType dataType;
    Attributes::PixelType pixelType;
    int rgbBits;
    int rgbaBits;
    int defaultBits;
    const char* orderMessage;
};

// Being constexpr, it can be called in the constructors' initializer lists at no run-time cost.
// The default branch serves kModelRgb32f, the one instantiated type without a case of its own, so
// a new type would silently get the 128-bit values until it has a case.
constexpr RgbTraits rgbTraits(Attributes::DataModelType type)
{
    switch (type) {
    case Attributes::kModelRgb10:
        return {Attributes::kBits32,
                Attributes::kDataUnsigned,
                Attributes::kPixel32,
                30,
                32,
                32,
                "RgbModel10::constructor invalid channel order"};
    case Attributes::kModelRgb16i:
        return {Attributes::kBits64,
                Attributes::kDataUnsigned,
                Attributes::kPixel64,
                48,
                64,
                48,
                "RgbModel16i::constructor invalid channel order"};
    case Attributes::kModelRgb16f:
        return {Attributes::kBits64,
                Attributes::kDataHalf,
                Attributes::kPixel64,
                48,
                64,
                64,
                "RgbModel16f::constructor invalid channel order"};
    default:
        return {Attributes::kBits128,
                Attributes::kDataUnsigned,
                Attributes::kPixel128,
                96,
                128,
                128,
                "RgbModel32f::constructor invalid channel order"};
    }
}

// `rgb` names the RGB type with the same sample format, the one deep type that a gray model
// exchanges pixels with.
struct GrayTraits {
    Attributes::BitsPerPixel bpp;
    Attributes::PixelType pixelType;
    Attributes::DataModelType rgb;
};

constexpr GrayTraits grayTraits(Attributes::DataModelType type)
{
    switch (type) {
    case Attributes::kModelGray16i: return {Attributes::kBits16, Attributes::kPixelGray16i, Attributes::kModelRgb16i};
    case Attributes::kModelGray16f: return {Attributes::kBits16, Attributes::kPixelGray16f, Attributes::kModelRgb16f};
    default: return {Attributes::kBits32, Attributes::kPixelGray32f, Attributes::kModelRgb32f};
    }
}

// Throws a pointer, so a handler has to catch OVINException* or a pointer to a base; one that
// catches by reference does not match.
void checkOrder(Attributes::ChannelOrder order, const char* message)
{
    if (order != Attributes::kOrderRgba && order != Attributes::kOrderBgra)
        throw new OVINException(AsciiStringBuffer(message));
}

// The stage that a deep RGB model of `Type` supplies towards `target`, or null when it supplies none.
template <Attributes::DataModelType Type> RowProviderInterface* stageTo(int target, RowProviderInterface* input)
{
    using T = Attributes;
    // 16-bit integer RGB has a single stage, towards 8-bit gray, and that stage is a class of its
    // own instead of a DeepRgbReader.
    if constexpr (Type == T::kModelRgb16i) {
        return target == T::kModelGray ? new Rgb16iToGray(input) : nullptr;
    } else {
        switch (target) {
        case T::kModelGray: return new DeepRgbReader<Type, T::kModelGray>(input);
        case T::kModelRgb: return new DeepRgbReader<Type, T::kModelRgb>(input);
        case T::kModelRgb16f:
            // The compile-time test keeps a reader from a type to itself from being instantiated;
            // such a target ends in the null below.
            if constexpr (Type != T::kModelRgb16f)
                return new DeepRgbReader<Type, T::kModelRgb16f>(input);
            return nullptr;
        case T::kModelRgb32f:
            if constexpr (Type != T::kModelRgb32f)
                return new DeepRgbReader<Type, T::kModelRgb32f>(input);
            return nullptr;
        default: return nullptr;
        }
    }
}

// Must stay in step with stageTo. A kind listed here without a stage there is reported as
// convertible but gets its input back, which is right only for the type itself; a stage whose kind
// is missing here is never created.
template <Attributes::DataModelType Type> bool convertsTo(int target)
{
    using T = Attributes;
    if constexpr (Type == T::kModelRgb16i)
        return isKind(target, T::kModelGray, T::kModelRgb16i);
    else if constexpr (Type == T::kModelRgb10)
        return isKind(target, T::kModelRgb, T::kModelGray, T::kModelRgb10, T::kModelRgb16f, T::kModelRgb32f);
    else
        return isKind(target, T::kModelRgb, T::kModelGray, T::kModelRgb16f, T::kModelRgb32f);
}

} // namespace

// Used bits come from defaultBits, so the integer 16-bit model starts with three channels (48
// bits) and the other three types with four.
template <Attributes::DataModelType Type>
DeepRgbModel<Type>::DeepRgbModel()
    : DataModel(Type, rgbTraits(Type).dataType, rgbTraits(Type).bpp, rgbTraits(Type).defaultBits)
{}

// Only the exact three-channel count is kept; any other number selects four channels. For the
// 10-bit type, 30 stays 30, while 24 becomes 32.
template <Attributes::DataModelType Type>
DeepRgbModel<Type>::DeepRgbModel(int bitsUsed)
    : DataModel(Type, rgbTraits(Type).dataType, rgbTraits(Type).bpp,
                bitsUsed == rgbTraits(Type).rgbBits ? bitsUsed : rgbTraits(Type).rgbaBits)
{}

template <Attributes::DataModelType Type>
DeepRgbModel<Type>::DeepRgbModel(RgbModelAttributes::Channels channels, ChannelOrder order)
    : DataModel(Type, rgbTraits(Type).dataType, rgbTraits(Type).bpp,
                channels == RgbModelAttributes::kThreeChannels ? rgbTraits(Type).rgbBits : rgbTraits(Type).rgbaBits),
      order_(order)
{
    // An exception from the constructor body means that no object comes into being, so every
    // finished model has RGBA or BGRA order.
    checkOrder(order, rgbTraits(Type).orderMessage);
}

template <Attributes::DataModelType Type> DeepRgbModel<Type>::~DeepRgbModel() = default;

template <Attributes::DataModelType Type> Attributes::PixelType DeepRgbModel<Type>::pixelType() const
{
    return rgbTraits(Type).pixelType;
}

// Works the channel count back from the used bits, since that count is not stored: 48 of a 16-bit
// model is not above rgbBits and gives three channels, 64 gives four. The caller owns the copy.
template <Attributes::DataModelType Type> DataModel* DeepRgbModel<Type>::clone() const
{
    return new DeepRgbModel(bitsUsedPerPixel() > rgbTraits(Type).rgbBits ? RgbModelAttributes::kFourChannels
                                                                         : RgbModelAttributes::kThreeChannels,
                            order_);
}

template <Attributes::DataModelType Type> bool DeepRgbModel<Type>::canConvertTo(const ColorModelInterface* target) const
{
    // Null and objects that are no data model yield -1, which no list here names, so the answer is
    // false.
    const int kind = modelKind(target);
    return kind == Type || convertsTo<Type>(kind);
}

template <Attributes::DataModelType Type>
RowProviderInterface* DeepRgbModel<Type>::getModelConversionTo(const ColorModelInterface* target,
                                                               RowProviderInterface* input) const
{
    const int kind = modelKind(target);
    // The input comes back both when nothing needs converting and when no conversion exists.
    // canConvertTo tells the two cases apart.
    if (kind == Type || !convertsTo<Type>(kind))
        return input;
    RowProviderInterface* stage = stageTo<Type>(kind, input);
    return stage ? stage : input;
}

template <Attributes::DataModelType Type>
bool DeepRgbModel<Type>::canConvertFrom(const ColorModelInterface* source) const
{
    // The model's own type counts as convertible although getModelConversionFrom creates no stage
    // for it: such input is already in the right form.
    return isKind(modelKind(source), kModelGray, kModelBitonal, Type);
}

template <Attributes::DataModelType Type>
RowProviderInterface* DeepRgbModel<Type>::getModelConversionFrom(const ColorModelInterface* source,
                                                                 RowProviderInterface* input) const
{
    const int kind = modelKind(source);
    if (isKind(kind, kModelGray, kModelBitonal))
        return new DeepRgbWriter<Type>(input, static_cast<DataModelType>(kind));
    return input;
}

RgbModel5b::RgbModel5b() : RgbModel5b(RgbModelAttributes::kFourChannels, kOrderRgba, kFields555) {}

// The channel argument is not used, and 16 bits count as used either way. `fields` alone tells the
// layouts apart.
RgbModel5b::RgbModel5b(RgbModelAttributes::Channels, ChannelOrder order, BitFields fields)
    : DataModel(kModelRgb5b, kDataUnsigned, kBits16, 16), fields_(fields), order_(order)
{
    checkOrder(order, "RgbModel5b::constructor invalid channel order");
}

RgbModel5b::~RgbModel5b() = default;

DataModel* RgbModel5b::clone() const
{
    // Order and fields carry the state of the copy; the channel argument merely follows the
    // fields.
    return new RgbModel5b(fields_ == kFields555 ? RgbModelAttributes::kFourChannels
                                                : RgbModelAttributes::kThreeChannels,
                          order_, fields_);
}

bool RgbModel5b::canConvertTo(const ColorModelInterface* target) const
{
    const int kind = modelKind(target);
    // Two models of this kind match only if their bit fields agree, since the same 16 bits would
    // otherwise be split differently. The cast cannot give null here, because modelKind has
    // already found a data model.
    if (kind == kModelRgb5b)
        return dynamic_cast<const DataModel*>(target)->bitFields() == fields_;
    return isKind(kind, kModelRgb, kModelGray, kModelRgb16f, kModelRgb32f);
}

RowProviderInterface* RgbModel5b::getModelConversionTo(const ColorModelInterface* target,
                                                       RowProviderInterface* input) const
{
    switch (modelKind(target)) {
    case kModelGray: return new Rgb5bToGray(input);
    case kModelRgb: return new Rgb5bToRgb8(input);
    case kModelRgb16f: return new Rgb5bToRgb16f(input);
    case kModelRgb32f: return new Rgb5bToRgb32f(input);
    // Reached for the model's own kind too, whatever its bit fields, so ask canConvertTo before
    // relying on the returned input.
    default: return input;
    }
}

bool RgbModel5b::canConvertFrom(const ColorModelInterface* source) const
{
    return isKind(modelKind(source), kModelBitonal, kModelRgb5b);
}

RowProviderInterface* RgbModel5b::getModelConversionFrom(const ColorModelInterface* source,
                                                         RowProviderInterface* input) const
{
    // Input of the model's own kind needs no stage and passes through, as does a source that
    // canConvertFrom rejects.
    return modelKind(source) == kModelBitonal ? new ConvertToRgb5b(input, kModelBitonal) : input;
}

template <Attributes::DataModelType Type>
DeepGrayModel<Type>::DeepGrayModel() : DataModel(Type, kDataUnsigned, grayTraits(Type).bpp)
{}

template <Attributes::DataModelType Type> DeepGrayModel<Type>::~DeepGrayModel() = default;

template <Attributes::DataModelType Type> Attributes::PixelType DeepGrayModel<Type>::pixelType() const
{
    return grayTraits(Type).pixelType;
}

template <Attributes::DataModelType Type> DataModel* DeepGrayModel<Type>::clone() const
{
    // The template argument fixes everything handed to DataModel, so a default-built model is a
    // full copy.
    return new DeepGrayModel();
}

template <Attributes::DataModelType Type>
bool DeepGrayModel<Type>::canConvertTo(const ColorModelInterface* target) const
{
    // Unlike the deep RGB models, a deep gray model does not report its own type as convertible.
    return isKind(modelKind(target), kModelGray, grayTraits(Type).rgb);
}

template <Attributes::DataModelType Type>
RowProviderInterface* DeepGrayModel<Type>::getModelConversionTo(const ColorModelInterface* target,
                                                                RowProviderInterface* input) const
{
    const int kind = modelKind(target);
    // DeepGrayReader's constructor sets an output model for just these two targets, so a kind
    // added here needs a branch there.
    if (isKind(kind, kModelGray, grayTraits(Type).rgb))
        return new DeepGrayReader<Type>(input, static_cast<DataModelType>(kind));
    return input;
}

template <Attributes::DataModelType Type>
bool DeepGrayModel<Type>::canConvertFrom(const ColorModelInterface* source) const
{
    // 8-bit gray is not accepted as a source, though it is a target: the only way in is from RGB
    // of the same sample format.
    return modelKind(source) == grayTraits(Type).rgb;
}

template <Attributes::DataModelType Type>
RowProviderInterface* DeepGrayModel<Type>::getModelConversionFrom(const ColorModelInterface* source,
                                                                  RowProviderInterface* input) const
{
    if (modelKind(source) == grayTraits(Type).rgb)
        return new DeepGrayWriter<Type>(input, grayTraits(Type).rgb);
    return input;
}

// Makes the members defined above available to other source files. DeepGrayReader and
// DeepGrayWriter must be instantiated for the same three gray types, or the stages created here
// would not link.
template class DeepRgbModel<Attributes::kModelRgb10>;
template class DeepRgbModel<Attributes::kModelRgb16i>;
template class DeepRgbModel<Attributes::kModelRgb16f>;
template class DeepRgbModel<Attributes::kModelRgb32f>;
template class DeepGrayModel<Attributes::kModelGray16i>;
template class DeepGrayModel<Attributes::kModelGray16f>;
template class DeepGrayModel<Attributes::kModelGray32f>;

} // namespace Ovin
