/*
 * Expands packed bitonal rows to RGB, palette or gray pixels, and thresholds gray rows back to
 * bitonal. The model picks the stage for a pair of models, and the stage does the work. Each stage
 * settles its output model and colours in its constructor, ending in setOutput(), which must run
 * before rows are pulled. Rows then go through convertRow() and single colours through convert();
 * the two must agree, so a change to one mapping belongs in both.
 */
#include <ovin/color/BitonalModel.h>

#include <ovin/color/RgbPaletteModel.h>

#include "color/Bits.h"
#include "color/ModelKind.h"

#include <cstring>
#include <vector>

namespace Ovin {

BitonalModel::BitonalModel() : RgbGrayModel(kModelBitonal, kBits1) {}

BitonalModel::~BitonalModel() = default;

DataModel* BitonalModel::clone() const
{
    // The copy carries both alphas: index 0 belongs to clear pixels and index 1 to set ones.
    auto* copy = new BitonalModel();
    copy->setAlpha(0, alpha(0));
    copy->setAlpha(1, alpha(1));
    return copy;
}

bool BitonalModel::canConvertTo(const ColorModelInterface* target) const
{
    return isKind(modelKind(target), kModelRgb, kModelPalette, kModelGray);
}

RowProviderInterface* BitonalModel::getModelConversionTo(const ColorModelInterface* target,
                                                         RowProviderInterface* input) const
{
    const int kind = modelKind(target);
    if (isKind(kind, kModelRgb, kModelPalette, kModelGray))
        return new ConvertBitonalTo(input, static_cast<DataModelType>(kind));
    // Handing back the input itself means that no stage was made for this target.
    return input;
}

bool BitonalModel::canConvertFrom(const ColorModelInterface* source) const
{
    return modelKind(source) == kModelGray;
}

RowProviderInterface* BitonalModel::getModelConversionFrom(const ColorModelInterface* source,
                                                           RowProviderInterface* input) const
{
    return modelKind(source) == kModelGray ? new GrayToBitonal(input) : input;
}

// The eight output pixels of every input byte, so that a row costs one block copy a byte.
struct ConvertBitonalTo::Expansion {
    int pixelBytes;
    std::vector<std::uint8_t> table;

    Expansion(const std::uint8_t* clear, const std::uint8_t* set, int bytes) : pixelBytes(bytes), table(256 * 8 * bytes)
    {
        // Entry 8 * byte + bit holds the pixel for that bit, leftmost first. Byte 0xA0 (binary
        // 10100000) fills entries 1280 to 1287 with set, clear, set and then five clear pixels.
        for (int byte = 0; byte < 256; ++byte)
            for (int bit = 0; bit < 8; ++bit)
                std::memcpy(&table[(8 * byte + bit) * bytes], (byte >> (7 - bit)) & 1 ? set : clear, bytes);
    }

    template <int Bytes> void expand(const std::uint8_t* in, std::uint8_t* out, int width) const
    {
        const std::uint8_t* entries = table.data();
        const int whole = width >> 3;
        for (int i = 0; i < whole; ++i)
            std::memcpy(out + 8 * Bytes * i, entries + 8 * Bytes * in[i], 8 * Bytes);
        // A width of 13 gives one whole byte and a rest of 5, so five pixels come from in[1]. With
        // no rest, in[whole] lies beyond the pixels of the row and must not be read.
        if (const int rest = width & 7)
            std::memcpy(out + 8 * Bytes * whole, entries + 8 * Bytes * in[whole], rest * Bytes);
    }
};

ConvertBitonalTo::ConvertBitonalTo(RowProviderInterface* input, DataModelType targetType)
    : ColorConversion(input, &defaultModel<BitonalModel>()), target_(targetType)
{
    const auto* source = dynamic_cast<const RgbGrayModel*>(this->input()->dataModel());
    black_ = RgbColor(0, 0, 0, source ? source->alpha(0) : 255);
    white_ = RgbColor(255, 255, 255, source ? source->alpha(1) : 255);
    switch (targetType) {
    case kModelGray: {
        const std::uint8_t clear = 0, set = 255;
        expansion_ = std::make_unique<Expansion>(&clear, &set, 1);
        RgbGrayModel gray;
        // Only levels 0 and 255 are produced, so these two alpha entries are enough.
        gray.setAlpha(0, black_.alpha);
        gray.setAlpha(255, white_.alpha);
        setOutput(gray);
        break;
    }
    case kModelPalette: {
        // The indices match the order of the colours below: 0 is black, 1 is white.
        const std::uint8_t clear = 0, set = 1;
        expansion_ = std::make_unique<Expansion>(&clear, &set, 1);
        const RgbColor colours[] = {black_, white_};
        setOutput(RgbPaletteModel(2, colours));
        break;
    }
    default: {
        std::uint8_t clear[4], set[4];
        std::memcpy(clear, &black_, 4);
        std::memcpy(set, &white_, 4);
        expansion_ = std::make_unique<Expansion>(clear, set, 4);
        setOutput(RgbModel(32));
        break;
    }
    }
}

ConvertBitonalTo::~ConvertBitonalTo() = default;

void ConvertBitonalTo::convertRow(DataBuffer& row)
{
    const std::uint8_t* in = nextInputRow();
    // The constructor makes tables of 1 or 4 bytes a pixel and no others; a new size needs its own
    // branch here.
    if (expansion_->pixelBytes == 4)
        expansion_->expand<4>(in, row.dataPtr(), width());
    else
        expansion_->expand<1>(in, row.dataPtr(), width());
}

void ConvertBitonalTo::convert(ImagePixel& pixel) const
{
    if (pixel.type() != kPixelBitonal)
        return;
    const bool set = pixel.value8() != 0;
    switch (target_) {
    case kModelGray: pixel = ImagePixel::gray(set ? 255 : 0); break;
    case kModelPalette: pixel = ImagePixel::palette(set ? 1 : 0); break;
    default: pixel = ImagePixel(set ? white_ : black_); break;
    }
}

GrayToBitonal::GrayToBitonal(RowProviderInterface* input) : ColorConversion(input, &defaultModel<RgbGrayModel>())
{
    BitonalModel output;
    if (const auto* gray = dynamic_cast<const RgbGrayModel*>(this->input()->dataModel())) {
        output.setAlpha(0, gray->alpha(0));
        // Set pixels take the alpha of level 255, clear ones that of level 0; the alphas of the
        // levels between are dropped.
        output.setAlpha(1, gray->alpha(255));
    }
    setOutput(output);
}

void GrayToBitonal::convertRow(DataBuffer& row)
{
    Bits::pack(nextInputRow(), row.dataPtr(), width());
}

void GrayToBitonal::convert(ImagePixel& pixel) const
{
    // This is the same threshold as the top-bit test in Bits::pack(): 127 becomes clear, 128 set.
    if (pixel.type() == kPixelGray)
        pixel = ImagePixel::bitonal(pixel.value8() > 127);
}

} // namespace Ovin
