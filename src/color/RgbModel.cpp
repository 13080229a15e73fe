/*
 * Models 8-bit RGB with 24 or 32 used bits and supplies the stages that connect it with bitonal,
 * gray, palette, half and float pixels. Conversions to RGB turn the source model into a table of
 * 256 colors when the stage is built and look each pixel up. Conversions to half or float read two
 * tables of unit values that all such stages share, and always write red first. Stages that start
 * from RGB take the channel order from their input at construction and use it for rows and single
 * pixels alike.
 */
#include <ovin/color/RgbModel.h>

#include <ovin/base/OVINException.h>
#include <ovin/color/BitonalModel.h>
#include <ovin/color/HighDepthModels.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbPaletteModel.h>

#include "color/GraySum.h"
#include "color/Half.h"
#include "color/Lookup.h"
#include "color/ModelKind.h"

#include <cstring>
#include <memory>

namespace Ovin {

using Attributes = DataModelAttributes;

namespace {

// Returns the order it has checked, so that a constructor can call it within its initializer list.
Attributes::ChannelOrder checkedOrder(Attributes::ChannelOrder order, const char* message)
{
    if (order != Attributes::kOrderRgba && order != Attributes::kOrderBgra)
        throw new OVINException(AsciiStringBuffer(message));
    return order;
}

// A missing model, or an order other than BGRA, counts as RGBA.
Attributes::ChannelOrder orderOf(const RowProviderInterface* input)
{
    const DataModel* model = input->dataModel();
    return model && model->channelOrder() == Attributes::kOrderBgra ? Attributes::kOrderBgra : Attributes::kOrderRgba;
}

// Byte c as the float c / 255 and as its nearest half.
struct UnitTables {
    float floats[256];
    std::uint16_t halves[256];

    UnitTables()
    {
        for (int c = 0; c < 256; ++c) {
            // Runs from 0 to exactly 1: byte 51 gives 0.2 and byte 255 gives 1.0.
            floats[c] = static_cast<float>(c) / 255.0f;
            halves[c] = Half::bits(floats[c]);
        }
    }
};

const UnitTables& unitTables()
{
    // Built on the first call and kept until the program ends; the language guarantees that
    // concurrent first calls build it once.
    static const UnitTables tables;
    return tables;
}

// The four channels of an 8-bit pixel red first, alpha opaque when the source has none.
template <class Channel>
void widenPixel(const std::uint8_t* in, Channel* out, const Channel* table, bool redFirst, bool opaque)
{
    // Blue is byte 0 in BGRA and red byte 2, so swapping the two indices brings red to the front.
    out[0] = table[in[redFirst ? 0 : 2]];
    out[1] = table[in[1]];
    out[2] = table[in[redFirst ? 2 : 0]];
    // Entry 255 is 1.0, full opacity. Byte 3 is not read for an opaque source, as it then holds no
    // alpha.
    out[3] = table[opaque ? 255 : in[3]];
}

template <class Channel>
void widenRow(const std::uint8_t* in, std::uint8_t* out, int width, const Channel* table, bool redFirst, bool opaque)
{
    for (int x = 0; x < width; ++x) {
        Channel pixel[4];
        widenPixel(in + 4 * x, pixel, table, redFirst, opaque);
        // sizeof binds to `pixel` alone, so pixel x starts at byte 8 * x for halves and 16 * x for
        // floats. Copying bytes asks no alignment of the row.
        std::memcpy(out + sizeof pixel * x, pixel, sizeof pixel);
    }
}

} // namespace

RgbModel::RgbModel() : RgbModel(32) {}

// Anything but 24 counts as four channels, so a request for 16 yields 32.
RgbModel::RgbModel(int bitsUsed) : DataModel(kModelRgb, kDataUnsigned, kBits32, bitsUsed == 24 ? 24 : 32) {}

RgbModel::RgbModel(RgbModelAttributes::Channels channels, ChannelOrder order)
    : DataModel(kModelRgb, kDataUnsigned, kBits32, channels == RgbModelAttributes::kThreeChannels ? 24 : 32),
      order_(checkedOrder(order, "RgbModel::constructor invalid channel order"))
{}

// For models of other types that build on this class, as RgbGrayModel does; order_ keeps its
// initial value.
RgbModel::RgbModel(DataModelType type, BitsPerPixel bpp) : DataModel(type, kDataUnsigned, bpp) {}

RgbModel::RgbModel(DataModelType type, BitsPerPixel bpp, int bitsUsed) : DataModel(type, kDataUnsigned, bpp, bitsUsed)
{}

RgbModel::~RgbModel() = default;

DataModel* RgbModel::clone() const
{
    // Rebuilds from the two properties that can vary, channel count and order. The caller owns the
    // result.
    return new RgbModel(
        bitsUsedPerPixel() == 24 ? RgbModelAttributes::kThreeChannels : RgbModelAttributes::kFourChannels, order_);
}

bool RgbModel::canConvertTo(const ColorModelInterface* target) const
{
    // RGB counts as convertible to itself, although getModelConversionTo then just returns the
    // input.
    return isKind(modelKind(target), kModelGray, kModelRgb, kModelRgb16f, kModelRgb32f);
}

RowProviderInterface* RgbModel::getModelConversionTo(const ColorModelInterface* target,
                                                     RowProviderInterface* input) const
{
    switch (modelKind(target)) {
    case kModelGray: return new RgbToGray(input);
    case kModelRgb16f: return new Rgb8ToRgb16f(input);
    case kModelRgb32f: return new Rgb8ToRgb32f(input);
    // Covers RGB itself and unsupported targets alike; canConvertTo separates them.
    default: return input;
    }
}

bool RgbModel::canConvertFrom(const ColorModelInterface* source) const
{
    return isKind(modelKind(source), kModelBitonal, kModelGray, kModelPalette, kModelRgb);
}

RowProviderInterface* RgbModel::getModelConversionFrom(const ColorModelInterface* source,
                                                       RowProviderInterface* input) const
{
    const int kind = modelKind(source);
    if (isKind(kind, kModelBitonal, kModelGray, kModelPalette))
        return new ConvertToRgb(input, static_cast<DataModelType>(kind));
    // RGB input passes through as it is, whatever its channel order or used bits.
    return input;
}

bool RgbModel::isRgb(DataModelType type)
{
    return isKind(type, kModelRgb, kModelRgb5b, kModelRgb16i, kModelRgb16f, kModelRgb32f);
}

// Callers must tell three results apart: the input itself, a new stage on top of it, or null for
// an RGB type that has no way to 8-bit RGB.
RowProviderInterface* RgbModel::convertToRgba(RowProviderInterface* input)
{
    if (!input || !input->dataModel())
        return input;
    const DataModel* model = input->dataModel();
    const DataModelType type = model->dataModelType();
    // Only the type is compared, so BGRA input is returned without reordering.
    if (type == kModelRgb)
        return input;
    const RgbModel rgba;
    const auto* source = dynamic_cast<const ColorModelInterface*>(model);
    if (source && source->canConvertTo(&rgba))
        return source->getModelConversionTo(&rgba, input);
    // 16-bit integer RGB ends here with null, since its model offers no stage to 8-bit RGB. A type
    // outside isRgb, such as deep gray, comes back unconverted, so a non-null result is not proof
    // of RGB pixels.
    return isRgb(type) ? nullptr : input;
}

ConvertToRgb::ConvertToRgb(RowProviderInterface* input, DataModelType sourceType)
    : ColorConversion(input, nullptr), source_(sourceType)
{
    // Indices beyond the last palette entry keep this opaque black, so every byte value has a
    // defined color.
    colors_.fill(RgbColor(0, 0, 0, 255));
    const DataModel* model = this->input()->dataModel();
    if (const auto* palette = dynamic_cast<const RgbPaletteModel*>(model); palette && sourceType == kModelPalette) {
        palette->getEntries(0, palette->numEntries(), colors_.data());
    } else if (const auto* gray = dynamic_cast<const RgbGrayModel*>(model)) {
        if (sourceType == kModelBitonal) {
            // A bitonal model is read through RgbGrayModel, with its alphas at 0 and 1 rather than
            // at 0 and 255.
            colors_[0] = RgbColor(0, 0, 0, gray->alpha(0));
            colors_[1] = RgbColor(255, 255, 255, gray->alpha(1));
        } else {
            for (int level = 0; level < 256; ++level)
                colors_[level] = RgbColor(level, level, level, gray->alpha(level));
        }
    } else if (sourceType == kModelBitonal) {
        // Bitonal input whose model carries no alphas: black is already in place from the fill.
        colors_[1] = RgbColor(255, 255, 255, 255);
    }
    // Must come after all branches, because convertRow reads only the words while convert reads
    // the colors.
    words_ = wordsOf(colors_);
    setOutput(RgbModel(32));
}

void ConvertToRgb::convertRow(DataBuffer& row)
{
    const std::uint8_t* in = nextInputRow();
    std::uint8_t* out = row.dataPtr();
    const int count = width();
    if (source_ == kModelBitonal) {
        const std::uint32_t black = words_[0], white = words_[1];
        for (int x = 0; x < count; ++x) {
            // The leftmost pixel is the highest bit of a byte. Pixel 10 lies in byte 10 >> 3 = 1
            // and is shifted down by 7 - 2 = 5.
            const std::uint32_t pixel = (in[x >> 3] >> (7 - (x & 7))) & 1 ? white : black;
            std::memcpy(out + 4 * x, &pixel, 4);
        }
        return;
    }
    lookUp(words_.data(), in, out, count);
}

void ConvertToRgb::convert(ImagePixel& pixel) const
{
    // RGBA needs no work. Any other pixel is taken as an index into the table, where bitonal
    // values use the first two entries.
    if (pixel.type() == kPixelRgba)
        return;
    pixel = ImagePixel(colors_[pixel.value8()]);
}

RgbToGray::RgbToGray(RowProviderInterface* input) : ColorConversion(input, &defaultModel<RgbModel>())
{
    order_ = orderOf(this->input());
    setOutput(RgbGrayModel());
}

void RgbToGray::convertRow(DataBuffer& row)
{
    // The order tells the weighting which end of the pixel is red; mixing them up would swap the
    // weights of red and blue.
    Gray::row8(nextInputRow(), row.dataPtr(), width(), order_ == kOrderRgba);
}

void RgbToGray::convert(ImagePixel& pixel) const
{
    if (pixel.type() != kPixelRgba)
        return;
    std::uint8_t level;
    // A width of one reuses the row code, so both paths give the same gray.
    Gray::row8(pixel.data(), &level, 1, order_ == kOrderRgba);
    pixel = ImagePixel::gray(level);
}

Rgb8ToRgb16f::Rgb8ToRgb16f(RowProviderInterface* input) : ColorConversion(input, &defaultModel<RgbModel>())
{
    order_ = orderOf(this->input());
    // With 24 used bits the fourth byte has no meaning, so alpha is taken as full instead.
    opaque_ = this->input()->dataModel()->bitsUsedPerPixel() < 32;
    // The default half model has four channels, so alpha is part of the output even for opaque
    // input.
    setOutput(RgbModel16f());
}

void Rgb8ToRgb16f::convertRow(DataBuffer& row)
{
    widenRow(nextInputRow(), row.dataPtr(), width(), unitTables().halves, order_ == kOrderRgba, opaque_);
}

void Rgb8ToRgb16f::convert(ImagePixel& pixel) const
{
    if (pixel.type() != kPixelRgba)
        return;
    std::uint16_t channels[4];
    // Uses the same tables and flags as convertRow, so a pixel has the same value on either path.
    widenPixel(pixel.data(), channels, unitTables().halves, order_ == kOrderRgba, opaque_);
    pixel = ImagePixel::rgba16(channels[0], channels[1], channels[2], channels[3]);
}

Rgb8ToRgb32f::Rgb8ToRgb32f(RowProviderInterface* input) : ColorConversion(input, &defaultModel<RgbModel>())
{
    order_ = orderOf(this->input());
    opaque_ = this->input()->dataModel()->bitsUsedPerPixel() < 32;
    setOutput(RgbModel32f());
}

void Rgb8ToRgb32f::convertRow(DataBuffer& row)
{
    // Differs from the half stage only in the table, whose element type also sets the size of the
    // output pixel, here 16 bytes.
    widenRow(nextInputRow(), row.dataPtr(), width(), unitTables().floats, order_ == kOrderRgba, opaque_);
}

void Rgb8ToRgb32f::convert(ImagePixel& pixel) const
{
    if (pixel.type() != kPixelRgba)
        return;
    float channels[4];
    widenPixel(pixel.data(), channels, unitTables().floats, order_ == kOrderRgba, opaque_);
    pixel = ImagePixel::rgba32f(channels[0], channels[1], channels[2], channels[3]);
}

} // namespace Ovin
