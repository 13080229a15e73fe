#pragma once

#include <ovin/base/Export.h>
#include <ovin/pixel/ColorModelInterface.h>
#include <ovin/pixel/DataModel.h>

namespace Ovin {

/// The RGB models of deeper samples, one pixel each:
/// - `RgbModel10`: one 32-bit word, three 10-bit channels in bits 0-9, 10-19 and 20-29 and a 2-bit alpha on top
///   (30 bits used without alpha, 32 with);
/// - `RgbModel16i`: four unsigned 16-bit words (48 or 64 bits used);
/// - `RgbModel16f`: four binary16 half floats, 1.0 full (48 or 64 bits used);
/// - `RgbModel32f`: four floats, 1.0 full (96 or 128 bits used).
/// The first channel is red in `kOrderRgba` and blue in `kOrderBgra`; alpha comes last. Float values are not
/// limited to 0 to 1. Equality ignores channel order.
template <DataModelAttributes::DataModelType Type>
class OVIN_API DeepRgbModel final : public DataModel, public ColorModelInterface {
public:
    /// 10-bit: 32 bits used; 16-bit integer: 48; half: 64; float: 128. `kOrderRgba`.
    DeepRgbModel();
    /// The RGB or RGBA count; any other value gives RGBA.
    explicit DeepRgbModel(int bitsUsed);
    /// Throws `OVINException*` "<class>::constructor invalid channel order" for an order other than `kOrderRgba`
    /// or `kOrderBgra`.
    DeepRgbModel(RgbModelAttributes::Channels channels, ChannelOrder order);
    ~DeepRgbModel() override;

    DataModelType dataModelType() const override { return Type; }
    PixelType pixelType() const override;
    ChannelOrder channelOrder() const override { return order_; }
    DataModel* clone() const override;

    bool canConvertTo(const ColorModelInterface* target) const override;
    RowProviderInterface* getModelConversionTo(const ColorModelInterface* target,
                                               RowProviderInterface* input) const override;
    bool canConvertFrom(const ColorModelInterface* source) const override;
    RowProviderInterface* getModelConversionFrom(const ColorModelInterface* source,
                                                 RowProviderInterface* input) const override;

private:
    ChannelOrder order_ = kOrderRgba;
};

using RgbModel10 = DeepRgbModel<DataModelAttributes::kModelRgb10>;
using RgbModel16i = DeepRgbModel<DataModelAttributes::kModelRgb16i>;
using RgbModel16f = DeepRgbModel<DataModelAttributes::kModelRgb16f>;
using RgbModel32f = DeepRgbModel<DataModelAttributes::kModelRgb32f>;

/// Packed 16-bit RGB: `kFields555` holds 5-bit channels in bits 0-4, 5-9 and 10-14 and an opacity flag in bit 15;
/// `kFields565` holds a 6-bit middle channel in bits 5-10. The channel order places red first or blue first.
class OVIN_API RgbModel5b final : public DataModel, public ColorModelInterface {
public:
    /// `kFields555`, `kOrderRgba`.
    RgbModel5b();
    /// Throws `OVINException*` "RgbModel5b::constructor invalid channel order" for an order other than `kOrderRgba`
    /// or `kOrderBgra`. The channel count is not recorded.
    RgbModel5b(RgbModelAttributes::Channels channels, ChannelOrder order, BitFields fields);
    ~RgbModel5b() override;

    DataModelType dataModelType() const override { return kModelRgb5b; }
    PixelType pixelType() const override { return kPixel16; }
    DataType dataType() const override { return kDataBitFields; }
    BitFields bitFields() const override { return fields_; }
    ChannelOrder channelOrder() const override { return order_; }
    DataModel* clone() const override;

    bool canConvertTo(const ColorModelInterface* target) const override;
    RowProviderInterface* getModelConversionTo(const ColorModelInterface* target,
                                               RowProviderInterface* input) const override;
    bool canConvertFrom(const ColorModelInterface* source) const override;
    RowProviderInterface* getModelConversionFrom(const ColorModelInterface* source,
                                                 RowProviderInterface* input) const override;

private:
    BitFields fields_;
    ChannelOrder order_;
};

/// Gray of one deeper sample: `RgbGrayModel16i` an unsigned 16-bit word (65535 white), `RgbGrayModel16f` a
/// binary16 half float and `RgbGrayModel32f` a float (1.0 white). No alpha.
template <DataModelAttributes::DataModelType Type>
class OVIN_API DeepGrayModel final : public DataModel, public ColorModelInterface {
public:
    DeepGrayModel();
    ~DeepGrayModel() override;

    DataModelType dataModelType() const override { return Type; }
    PixelType pixelType() const override;
    DataModel* clone() const override;

    bool canConvertTo(const ColorModelInterface* target) const override;
    RowProviderInterface* getModelConversionTo(const ColorModelInterface* target,
                                               RowProviderInterface* input) const override;
    bool canConvertFrom(const ColorModelInterface* source) const override;
    RowProviderInterface* getModelConversionFrom(const ColorModelInterface* source,
                                                 RowProviderInterface* input) const override;
};

using RgbGrayModel16i = DeepGrayModel<DataModelAttributes::kModelGray16i>;
using RgbGrayModel16f = DeepGrayModel<DataModelAttributes::kModelGray16f>;
using RgbGrayModel32f = DeepGrayModel<DataModelAttributes::kModelGray32f>;

extern template class DeepRgbModel<DataModelAttributes::kModelRgb10>;
extern template class DeepRgbModel<DataModelAttributes::kModelRgb16i>;
extern template class DeepRgbModel<DataModelAttributes::kModelRgb16f>;
extern template class DeepRgbModel<DataModelAttributes::kModelRgb32f>;
extern template class DeepGrayModel<DataModelAttributes::kModelGray16i>;
extern template class DeepGrayModel<DataModelAttributes::kModelGray16f>;
extern template class DeepGrayModel<DataModelAttributes::kModelGray32f>;

} // namespace Ovin
