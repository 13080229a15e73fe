#pragma once

#include <ovin/base/Export.h>
#include <ovin/color/ColorConversion.h>
#include <ovin/pixel/ColorModelInterface.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/pixel/RgbColor.h>

#include <array>
#include <cstdint>

namespace Ovin {

/// Eight bits a channel in 32-bit pixels: red, green, blue and alpha in the model's channel order. With 24 bits
/// used the fourth byte is present but carries no data. The root of the gray, bitonal and palette models.
class OVIN_API RgbModel : public DataModel, public ColorModelInterface {
public:
    /// 32 bits used, `kOrderRgba`.
    RgbModel();
    /// 24 or 32 bits used; any other value gives 32.
    explicit RgbModel(int bitsUsed);
    /// 24 bits used for three channels, else 32. Throws `OVINException*` "RgbModel::constructor invalid channel
    /// order" for an order other than `kOrderRgba` or `kOrderBgra`.
    RgbModel(RgbModelAttributes::Channels channels, ChannelOrder order);
    ~RgbModel() override;

    DataModelType dataModelType() const override { return kModelRgb; }
    PixelType pixelType() const override { return kPixelRgba; }
    ChannelOrder channelOrder() const override { return order_; }
    DataModel* clone() const override;

    bool canConvertTo(const ColorModelInterface* target) const override;
    RowProviderInterface* getModelConversionTo(const ColorModelInterface* target,
                                               RowProviderInterface* input) const override;
    bool canConvertFrom(const ColorModelInterface* source) const override;
    RowProviderInterface* getModelConversionFrom(const ColorModelInterface* source,
                                                 RowProviderInterface* input) const override;

    /// True for 8-bit, 5-bit, 16-bit integer, half and float RGB; false for 10-bit RGB and everything else.
    static bool isRgb(DataModelType type);
    /// 32-bit RGBA rows made from `input`: an 8-bit RGB input itself, else a conversion stage that owns it. An RGB
    /// input of another kind that cannot become RGBA gives null, and the caller keeps `input`; an input of another
    /// family that cannot be converted is handed back.
    static RowProviderInterface* convertToRgba(RowProviderInterface* input);

protected:
    /// For derived models: data type unsigned, all bits used, `kOrderRgba`.
    RgbModel(DataModelType type, BitsPerPixel bpp);
    RgbModel(DataModelType type, BitsPerPixel bpp, int bitsUsed);

private:
    ChannelOrder order_ = kOrderRgba;
};

/// Bitonal, gray or palette rows to 32-bit RGBA through a table of 256 colours built at construction. A palette
/// index beyond the palette gives opaque black.
class OVIN_API ConvertToRgb final : public ColorConversion {
public:
    /// `sourceType` is `kModelBitonal`, `kModelGray` or `kModelPalette`; the input is taken as it is.
    ConvertToRgb(RowProviderInterface* input, DataModelType sourceType);
    void convert(ImagePixel& pixel) const override;

protected:
    void convertRow(DataBuffer& row) override;

private:
    std::array<RgbColor, 256> colors_;
    std::array<std::uint32_t, 256> words_{};
    DataModelType source_;
};

/// RGB rows to 8-bit gray by the weights 0.299, 0.587 and 0.114, in the input's channel order.
class OVIN_API RgbToGray final : public ColorConversion {
public:
    explicit RgbToGray(RowProviderInterface* input);
    void convert(ImagePixel& pixel) const override;

protected:
    void convertRow(DataBuffer& row) override;

private:
    ChannelOrder order_;
};

/// RGB rows to four half floats red, green, blue, alpha; a source without alpha gives opaque pixels.
class OVIN_API Rgb8ToRgb16f final : public ColorConversion {
public:
    explicit Rgb8ToRgb16f(RowProviderInterface* input);
    void convert(ImagePixel& pixel) const override;

protected:
    void convertRow(DataBuffer& row) override;

private:
    ChannelOrder order_;
    bool opaque_;
};

/// RGB rows to four floats red, green, blue, alpha; a source without alpha gives opaque pixels.
class OVIN_API Rgb8ToRgb32f final : public ColorConversion {
public:
    explicit Rgb8ToRgb32f(RowProviderInterface* input);
    void convert(ImagePixel& pixel) const override;

protected:
    void convertRow(DataBuffer& row) override;

private:
    ChannelOrder order_;
    bool opaque_;
};

} // namespace Ovin
