#pragma once

#include <ovin/base/Export.h>
#include <ovin/color/ColorConversion.h>
#include <ovin/color/RgbModel.h>

#include <array>
#include <cstdint>

namespace Ovin {

/// One byte a pixel, a gray level from 0 (black) to 255 (white), with an alpha for each level. The alpha table can
/// be changed through `const` access, so every holder of one model object sees the change; model equality ignores
/// it.
class OVIN_API RgbGrayModel : public RgbModel {
public:
    /// All levels opaque.
    RgbGrayModel();
    ~RgbGrayModel() override;

    DataModelType dataModelType() const override { return kModelGray; }
    PixelType pixelType() const override { return kPixelGray; }
    /// A new gray model with this model's alphas.
    DataModel* clone() const override;

    unsigned char alpha(unsigned char level) const { return alphas_[level]; }
    void setAlpha(unsigned char level, unsigned char alpha) const { alphas_[level] = alpha; }
    bool isTransparent(unsigned char level) const { return alphas_[level] == 0; }
    void setTransparent(unsigned char level) const { alphas_[level] = 0; }
    bool isOpaque(unsigned char level) const { return alphas_[level] == 255; }
    void setOpaque(unsigned char level) const { alphas_[level] = 255; }

    bool canConvertTo(const ColorModelInterface* target) const override;
    RowProviderInterface* getModelConversionTo(const ColorModelInterface* target,
                                               RowProviderInterface* input) const override;
    bool canConvertFrom(const ColorModelInterface* source) const override;
    RowProviderInterface* getModelConversionFrom(const ColorModelInterface* source,
                                                 RowProviderInterface* input) const override;

protected:
    /// For derived models: all levels opaque.
    RgbGrayModel(DataModelType type, BitsPerPixel bpp);

private:
    mutable std::array<std::uint8_t, 256> alphas_;
};

/// Gray rows to RGB (24 bits when every level is opaque, else 32), palette (the levels as indices into a gray
/// palette) or bitonal rows (128 and above is white).
class OVIN_API ConvertGrayTo final : public ColorConversion {
public:
    /// `targetType` is `kModelRgb`, `kModelPalette` or `kModelBitonal`.
    ConvertGrayTo(RowProviderInterface* input, DataModelType targetType);
    void convert(ImagePixel& pixel) const override;

protected:
    void convertRow(DataBuffer& row) override;

private:
    std::array<RgbColor, 256> colors_;
    std::array<std::uint32_t, 256> words_{};
    DataModelType target_;
    bool opaque_;
};

/// RGB, palette or bitonal rows to gray. RGB is weighed in the input's channel order; a palette index beyond the
/// palette gives black.
class OVIN_API ConvertToGray final : public ColorConversion {
public:
    /// `sourceType` is `kModelRgb`, `kModelPalette` or `kModelBitonal`; the input is taken as it is.
    ConvertToGray(RowProviderInterface* input, DataModelType sourceType);
    void convert(ImagePixel& pixel) const override;

protected:
    void convertRow(DataBuffer& row) override;

private:
    std::array<std::uint8_t, 256> grays_{};
    DataModelType source_;
    ChannelOrder order_ = kOrderRgba;
};

} // namespace Ovin
