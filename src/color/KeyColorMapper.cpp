/*
 * Expresses transparency as one key value, so that a pixel can be recognized as transparent by its
 * color or index alone. The constructor reads the input's model once and settles whether there is
 * anything to do, plus a remap table for gray and palette input. convertRow and convert then use
 * that state; RGB pixels are compared with the key color, other pixels go through the table. The
 * output model equals the input's.
 */
#include <ovin/color/KeyColorMapper.h>

#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbPaletteModel.h>

#include <cstring>

namespace Ovin {

namespace {

// Bytes in the order red, green, blue, alpha. The key is nearly black, so an opaque pixel of that
// color can turn into the replacement, pure black, with a change of one green step.
constexpr std::uint8_t kKey[4] = {0, 1, 0, 0};
constexpr std::uint8_t kReplacement[4] = {0, 0, 0, 255};

// Whether level or index `i` of the model is transparent; indices beyond a palette never are.
bool transparent(const DataModel* model, int i)
{
    if (const auto* palette = dynamic_cast<const RgbPaletteModel*>(model))
        return palette->isTransparent(i);
    if (const auto* gray = dynamic_cast<const RgbGrayModel*>(model))
        return gray->isTransparent(static_cast<unsigned char>(i));
    return false;
}

bool hasTransparentLevel(const DataModel* model)
{
    for (int i = 0; i < 256; ++i)
        if (transparent(model, i))
            return true;
    return false;
}

} // namespace

KeyColorMapper::KeyColorMapper(RowProviderInterface* input) : ColorConversion(input, nullptr)
{
    const DataModel* model = this->input()->dataModel();
    key_ = ImagePixel(model->pixelType());
    replacement_ = ImagePixel(model->pixelType());
    source_ = model->dataModelType();
    // Starting from the identity leaves every opaque level or index as it is.
    for (int i = 0; i < 256; ++i)
        remap_[i] = static_cast<std::uint8_t>(i);
    if (source_ == kModelRgb) {
        // With 24 used bits the fourth byte is no alpha, and testing it would be meaningless.
        active_ = model->bitsUsedPerPixel() == 32;
        std::memcpy(key_.data(), kKey, 4);
        std::memcpy(replacement_.data(), kReplacement, 4);
    } else if (source_ == kModelGray || source_ == kModelPalette) {
        int key = -1;
        for (int i = 0; i < 256; ++i) {
            if (!transparent(model, i))
                continue;
            // The lowest transparent index becomes the key and later ones are mapped to it. If 3,
            // 7 and 9 are transparent, 7 and 9 become 3.
            if (key < 0)
                key = i;
            remap_[i] = static_cast<std::uint8_t>(key);
        }
        active_ = key >= 0;
        key_.setValue8(static_cast<std::uint8_t>(active_ ? key : 0));
    }
    setOutput(*model);
}

// Applies the constructor's test for active_ without building a stage.
bool KeyColorMapper::hasAlpha(const DataModel* model)
{
    if (!model)
        return false;
    switch (model->dataModelType()) {
    case kModelRgb: return model->bitsUsedPerPixel() == 32;
    case kModelGray:
    case kModelPalette: return hasTransparentLevel(model);
    default: return false;
    }
}

void KeyColorMapper::convertRow(DataBuffer& row)
{
    nextInputRowInto(row);
    if (!active_)
        return;
    std::uint8_t* pixels = row.dataPtr();
    const int count = width();
    if (source_ != kModelRgb) {
        for (int x = 0; x < count; ++x)
            pixels[x] = remap_[pixels[x]];
        return;
    }
    std::uint32_t key, replacement;
    std::memcpy(&key, kKey, 4);
    std::memcpy(&replacement, kReplacement, 4);
    const std::uint32_t opaqueKey = key | 0xFF000000u;
    for (int x = 0; x < count; ++x) {
        std::uint32_t pixel;
        std::memcpy(&pixel, pixels + 4 * x, 4);
        const std::uint32_t opaque = pixel | 0xFF000000u;
        // As little-endian words the key is 0x00000100 and opaqueKey 0xFF000100. Alpha 0 gives the
        // key whatever the color; a visible pixel of the key color gives 0xFF000000; any other
        // pixel keeps its color and gets alpha 255.
        pixel = (pixel >> 24) == 0 ? key : opaque == opaqueKey ? replacement : opaque;
        std::memcpy(pixels + 4 * x, &pixel, 4);
    }
}

void KeyColorMapper::convert(ImagePixel& pixel) const
{
    if (!active_)
        return;
    if (source_ == kModelRgb) {
        if (pixel.type() != kPixelRgba)
            return;
        if (pixel.alpha() == 0)
            pixel = key_;
        else if (pixel.alpha() == 255 && pixel.red() == 0 && pixel.green() == 1 && pixel.blue() == 0)
            pixel = replacement_;
        return;
    }
    if (pixel.type() != kPixelBitonal)
        pixel.setValue8(remap_[pixel.value8()]);
}

} // namespace Ovin
