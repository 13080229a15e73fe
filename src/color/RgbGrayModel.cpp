/*
 * Models 8-bit gray with an alpha for each of its 256 levels and converts it to and from RGB,
 * palette and bitonal. The model picks the stage: ConvertGrayTo leads away from gray,
 * ConvertToGray leads to it. Both do the costly work in their constructors, where color or gray
 * tables are filled and the alphas are carried over into the output model, so that a row needs
 * little more than a lookup per pixel. Alphas changed on the source model afterwards do not reach
 * those tables.
 */
#include <ovin/color/RgbGrayModel.h>

#include <ovin/color/BitonalModel.h>
#include <ovin/color/RgbPaletteModel.h>

#include "color/Bits.h"
#include "color/GraySum.h"
#include "color/Lookup.h"
#include "color/ModelKind.h"

#include <cstring>

namespace Ovin {

RgbGrayModel::RgbGrayModel() : RgbGrayModel(kModelGray, kBits8) {}

// Every level starts opaque. The type and depth are parameters so that other models can build on
// this class; ConvertToGray reads the alphas of bitonal input through it.
RgbGrayModel::RgbGrayModel(DataModelType type, BitsPerPixel bpp) : RgbModel(type, bpp)
{
    alphas_.fill(255);
}

RgbGrayModel::~RgbGrayModel() = default;

DataModel* RgbGrayModel::clone() const
{
    // Only the alphas need copying, as the default constructor already sets the type and depth.
    auto* copy = new RgbGrayModel();
    copy->alphas_ = alphas_;
    return copy;
}

bool RgbGrayModel::canConvertTo(const ColorModelInterface* target) const
{
    // Gray itself is not listed, so a gray target is reported as not convertible and
    // getModelConversionTo returns the input.
    return isKind(modelKind(target), kModelRgb, kModelPalette, kModelBitonal);
}

RowProviderInterface* RgbGrayModel::getModelConversionTo(const ColorModelInterface* target,
                                                         RowProviderInterface* input) const
{
    const int kind = modelKind(target);
    if (isKind(kind, kModelRgb, kModelPalette, kModelBitonal))
        return new ConvertGrayTo(input, static_cast<DataModelType>(kind));
    return input;
}

bool RgbGrayModel::canConvertFrom(const ColorModelInterface* source) const
{
    return isKind(modelKind(source), kModelRgb, kModelPalette, kModelBitonal);
}

RowProviderInterface* RgbGrayModel::getModelConversionFrom(const ColorModelInterface* source,
                                                           RowProviderInterface* input) const
{
    const int kind = modelKind(source);
    if (isKind(kind, kModelRgb, kModelPalette, kModelBitonal))
        return new ConvertToGray(input, static_cast<DataModelType>(kind));
    return input;
}

ConvertGrayTo::ConvertGrayTo(RowProviderInterface* input, DataModelType targetType)
    : ColorConversion(input, &defaultModel<RgbGrayModel>()), target_(targetType)
{
    // Null if the input's model is not a gray one; all levels then count as opaque.
    const auto* source = dynamic_cast<const RgbGrayModel*>(this->input()->dataModel());
    opaque_ = true;
    for (int level = 0; level < 256; ++level) {
        const std::uint8_t alpha = source ? source->alpha(level) : 255;
        colors_[level] = RgbColor(level, level, level, alpha);
        opaque_ = opaque_ && alpha == 255;
    }
    // Has to follow the loop, since it copies the finished colors.
    words_ = wordsOf(colors_);
    switch (targetType) {
    // Entry i is the gray of level i, so a level serves as its own palette index.
    case kModelPalette: setOutput(RgbPaletteModel(256, colors_.data())); break;
    case kModelBitonal: {
        BitonalModel bitonal;
        // A bitonal image has just two values, so black takes the alpha of level 0 and white that
        // of level 255; alphas in between are dropped.
        bitonal.setAlpha(0, colors_[0].alpha);
        bitonal.setAlpha(1, colors_[255].alpha);
        setOutput(bitonal);
        break;
    }
    // One level with an alpha below 255 is enough to declare 32 used bits.
    default: setOutput(RgbModel(opaque_ ? 24 : 32)); break;
    }
}

void ConvertGrayTo::convertRow(DataBuffer& row)
{
    const int count = width();
    std::uint8_t* out = row.dataPtr();
    if (target_ == kModelBitonal) {
        Bits::pack(nextInputRow(), out, count);
        return;
    }
    if (target_ == kModelPalette) {
        // Levels and indices are the same bytes, so the row is fetched straight into the output.
        nextInputRowInto(row);
        return;
    }
    const std::uint8_t* in = nextInputRow();
    if (opaque_) {
        for (int x = 0; x < count; ++x) {
            // The multiplication copies the level into three bytes: 0x80 gives 0x808080, and with
            // alpha 0xFF808080. No table is needed, as every alpha is 255.
            const std::uint32_t pixel = 0xFF000000u | 0x010101u * in[x];
            std::memcpy(out + 4 * x, &pixel, 4);
        }
        return;
    }
    lookUp(words_.data(), in, out, count);
}

void ConvertGrayTo::convert(ImagePixel& pixel) const
{
    if (pixel.type() != kPixelGray)
        return;
    const std::uint8_t level = pixel.value8();
    switch (target_) {
    // Splits the range in the middle: 127 turns black, 128 white.
    case kModelBitonal: pixel = ImagePixel::bitonal(level >= 128); break;
    case kModelPalette: pixel = ImagePixel::palette(level); break;
    default: pixel = ImagePixel(colors_[level]); break;
    }
}

ConvertToGray::ConvertToGray(RowProviderInterface* input, DataModelType sourceType)
    : ColorConversion(input, nullptr), source_(sourceType)
{
    const DataModel* model = this->input()->dataModel();
    RgbGrayModel output;
    if (sourceType == kModelPalette) {
        if (const auto* palette = dynamic_cast<const RgbPaletteModel*>(model)) {
            RgbColor entries[256];
            const int count = palette->numEntries();
            palette->getEntries(0, count, entries);
            for (int index = 0; index < count; ++index) {
                // Weighs each palette color once, so a row costs one lookup per pixel.
                grays_[index] =
                    static_cast<std::uint8_t>(Gray::sum(entries[index].red, entries[index].green, entries[index].blue));
                // Several entries can share a gray level but the level has one alpha. It is set in
                // index order, so the entry with the highest index comes last.
                output.setAlpha(grays_[index], entries[index].alpha);
            }
        }
    } else if (sourceType == kModelBitonal) {
        if (const auto* bitonal = dynamic_cast<const RgbGrayModel*>(model)) {
            // Bitonal values 0 and 1 become levels 0 and 255, and their alphas move to those
            // levels.
            output.setAlpha(0, bitonal->alpha(0));
            output.setAlpha(255, bitonal->alpha(1));
        }
    } else if (model && model->channelOrder() == kOrderBgra) {
        order_ = kOrderBgra;
    }
    setOutput(output);
}

void ConvertToGray::convertRow(DataBuffer& row)
{
    const std::uint8_t* in = nextInputRow();
    std::uint8_t* out = row.dataPtr();
    const int count = width();
    switch (source_) {
    // Set bits become 255 and clear bits 0, as in convert.
    case kModelBitonal: Bits::unpack(in, out, count, 255, 0); break;
    case kModelPalette:
        for (int x = 0; x < count; ++x)
            out[x] = grays_[in[x]];
        break;
    default: Gray::row8(in, out, count, order_ == kOrderRgba); break;
    }
}

void ConvertToGray::convert(ImagePixel& pixel) const
{
    if (pixel.type() == kPixelGray)
        return;
    std::uint8_t level = 0;
    switch (source_) {
    case kModelBitonal: level = pixel.value8() ? 255 : 0; break;
    case kModelPalette: level = grays_[pixel.value8()]; break;
    // Runs the row routine on a width of one, so a single pixel gets the same gray as it would
    // within a row.
    default: Gray::row8(pixel.data(), &level, 1, order_ == kOrderRgba); break;
    }
    pixel = ImagePixel::gray(level);
}

} // namespace Ovin
