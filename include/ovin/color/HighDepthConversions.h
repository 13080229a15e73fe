#pragma once

#include <ovin/base/Export.h>
#include <ovin/color/ColorConversion.h>

#include <array>
#include <cstdint>

namespace Ovin {

/// Rows of a deep RGB model (`Source`: 5-bit, 10-bit, 16-bit integer, half or float RGB) to 8-bit gray, 8-bit RGBA,
/// half RGBA or float RGBA (`Target`). Channels are read in the source's channel order and written red first. A
/// source without alpha gives opaque pixels where the target has alpha; float and half values are held to 0 to 1
/// on the way to bytes, and NaN gives 0.
template <DataModelAttributes::DataModelType Source, DataModelAttributes::DataModelType Target>
class OVIN_API DeepRgbReader final : public ColorConversion {
public:
    /// Takes an input of the source kind as it is. The half-to-8-bit stage throws `OVINException*` "RgbModel16f::
    /// constructor invalid input" for an input of another model, leaving it with the caller.
    explicit DeepRgbReader(RowProviderInterface* input);
    void convert(ImagePixel& pixel) const override;

protected:
    void convertRow(DataBuffer& row) override;

private:
    ChannelOrder order_ = DataModelAttributes::kOrderRgba;
    BitFields fields_ = DataModelAttributes::kFieldsNone;
    bool opaque_ = false;
};

using Rgb10ToGray = DeepRgbReader<DataModelAttributes::kModelRgb10, DataModelAttributes::kModelGray>;
using Rgb10ToRgb8 = DeepRgbReader<DataModelAttributes::kModelRgb10, DataModelAttributes::kModelRgb>;
using Rgb10ToRgb16f = DeepRgbReader<DataModelAttributes::kModelRgb10, DataModelAttributes::kModelRgb16f>;
using Rgb10ToRgb32f = DeepRgbReader<DataModelAttributes::kModelRgb10, DataModelAttributes::kModelRgb32f>;
using Rgb16iToGray = DeepRgbReader<DataModelAttributes::kModelRgb16i, DataModelAttributes::kModelGray>;
using Rgb16iToRgb8 = DeepRgbReader<DataModelAttributes::kModelRgb16i, DataModelAttributes::kModelRgb>;
using Rgb16fToGray = DeepRgbReader<DataModelAttributes::kModelRgb16f, DataModelAttributes::kModelGray>;
using Rgb16fToRgb8 = DeepRgbReader<DataModelAttributes::kModelRgb16f, DataModelAttributes::kModelRgb>;
using Rgb16fToRgb32f = DeepRgbReader<DataModelAttributes::kModelRgb16f, DataModelAttributes::kModelRgb32f>;
using Rgb32fToGray = DeepRgbReader<DataModelAttributes::kModelRgb32f, DataModelAttributes::kModelGray>;
using Rgb32fToRgb8 = DeepRgbReader<DataModelAttributes::kModelRgb32f, DataModelAttributes::kModelRgb>;
using Rgb32fToRgb16f = DeepRgbReader<DataModelAttributes::kModelRgb32f, DataModelAttributes::kModelRgb16f>;
using Rgb5bToGray = DeepRgbReader<DataModelAttributes::kModelRgb5b, DataModelAttributes::kModelGray>;
using Rgb5bToRgb8 = DeepRgbReader<DataModelAttributes::kModelRgb5b, DataModelAttributes::kModelRgb>;
using Rgb5bToRgb16f = DeepRgbReader<DataModelAttributes::kModelRgb5b, DataModelAttributes::kModelRgb16f>;
using Rgb5bToRgb32f = DeepRgbReader<DataModelAttributes::kModelRgb5b, DataModelAttributes::kModelRgb32f>;

/// 8-bit gray or bitonal rows to a deep RGBA model (`Target`: 10-bit, 16-bit integer, half or float RGB; 5-bit
/// from bitonal only). Gray pixels are opaque; bitonal pixels take the alphas of the source's two values.
template <DataModelAttributes::DataModelType Target> class OVIN_API DeepRgbWriter final : public ColorConversion {
public:
    /// `sourceType` is `DataModelAttributes::kModelGray` or `DataModelAttributes::kModelBitonal`; the input is taken as
    /// it is.
    DeepRgbWriter(RowProviderInterface* input, DataModelType sourceType);
    void convert(ImagePixel& pixel) const override;

protected:
    void convertRow(DataBuffer& row) override;

private:
    std::array<std::uint8_t, 16> set_{};
    std::array<std::uint8_t, 16> clear_{};
    DataModelType source_;
};

using ConvertToRgb10 = DeepRgbWriter<DataModelAttributes::kModelRgb10>;
using ConvertToRgb16i = DeepRgbWriter<DataModelAttributes::kModelRgb16i>;
using ConvertToRgb16f = DeepRgbWriter<DataModelAttributes::kModelRgb16f>;
using ConvertToRgb32f = DeepRgbWriter<DataModelAttributes::kModelRgb32f>;
using ConvertToRgb5b = DeepRgbWriter<DataModelAttributes::kModelRgb5b>;

/// Rows of a deep gray model (`Source`: 16-bit integer, half or float gray) to 8-bit gray or to the RGB model of the
/// same sample (without alpha).
template <DataModelAttributes::DataModelType Source> class OVIN_API DeepGrayReader final : public ColorConversion {
public:
    /// `targetType` is `DataModelAttributes::kModelGray` or the RGB model type of the same sample.
    DeepGrayReader(RowProviderInterface* input, DataModelType targetType);
    void convert(ImagePixel& pixel) const override;

protected:
    void convertRow(DataBuffer& row) override;

private:
    DataModelType target_;
};

using ConvertGray16iTo = DeepGrayReader<DataModelAttributes::kModelGray16i>;
using ConvertGray16fTo = DeepGrayReader<DataModelAttributes::kModelGray16f>;
using ConvertGray32fTo = DeepGrayReader<DataModelAttributes::kModelGray32f>;

/// Rows of a deep RGB model to the gray model of the same sample (`Target`: 16-bit integer, half or float gray),
/// weighed 0.299, 0.587 and 0.114 in the source's channel order.
template <DataModelAttributes::DataModelType Target> class OVIN_API DeepGrayWriter final : public ColorConversion {
public:
    /// `sourceType` names the RGB model of the same sample; the input is taken as it is.
    DeepGrayWriter(RowProviderInterface* input, DataModelType sourceType);
    void convert(ImagePixel& pixel) const override;

protected:
    void convertRow(DataBuffer& row) override;

private:
    DataModelType source_;
    ChannelOrder order_ = DataModelAttributes::kOrderRgba;
};

using ConvertToGray16i = DeepGrayWriter<DataModelAttributes::kModelGray16i>;
using ConvertToGray16f = DeepGrayWriter<DataModelAttributes::kModelGray16f>;
using ConvertToGray32f = DeepGrayWriter<DataModelAttributes::kModelGray32f>;

extern template class DeepRgbReader<DataModelAttributes::kModelRgb10, DataModelAttributes::kModelGray>;
extern template class DeepRgbReader<DataModelAttributes::kModelRgb10, DataModelAttributes::kModelRgb>;
extern template class DeepRgbReader<DataModelAttributes::kModelRgb10, DataModelAttributes::kModelRgb16f>;
extern template class DeepRgbReader<DataModelAttributes::kModelRgb10, DataModelAttributes::kModelRgb32f>;
extern template class DeepRgbReader<DataModelAttributes::kModelRgb16i, DataModelAttributes::kModelGray>;
extern template class DeepRgbReader<DataModelAttributes::kModelRgb16i, DataModelAttributes::kModelRgb>;
extern template class DeepRgbReader<DataModelAttributes::kModelRgb16f, DataModelAttributes::kModelGray>;
extern template class DeepRgbReader<DataModelAttributes::kModelRgb16f, DataModelAttributes::kModelRgb>;
extern template class DeepRgbReader<DataModelAttributes::kModelRgb16f, DataModelAttributes::kModelRgb32f>;
extern template class DeepRgbReader<DataModelAttributes::kModelRgb32f, DataModelAttributes::kModelGray>;
extern template class DeepRgbReader<DataModelAttributes::kModelRgb32f, DataModelAttributes::kModelRgb>;
extern template class DeepRgbReader<DataModelAttributes::kModelRgb32f, DataModelAttributes::kModelRgb16f>;
extern template class DeepRgbReader<DataModelAttributes::kModelRgb5b, DataModelAttributes::kModelGray>;
extern template class DeepRgbReader<DataModelAttributes::kModelRgb5b, DataModelAttributes::kModelRgb>;
extern template class DeepRgbReader<DataModelAttributes::kModelRgb5b, DataModelAttributes::kModelRgb16f>;
extern template class DeepRgbReader<DataModelAttributes::kModelRgb5b, DataModelAttributes::kModelRgb32f>;
extern template class DeepRgbWriter<DataModelAttributes::kModelRgb10>;
extern template class DeepRgbWriter<DataModelAttributes::kModelRgb16i>;
extern template class DeepRgbWriter<DataModelAttributes::kModelRgb16f>;
extern template class DeepRgbWriter<DataModelAttributes::kModelRgb32f>;
extern template class DeepRgbWriter<DataModelAttributes::kModelRgb5b>;
extern template class DeepGrayReader<DataModelAttributes::kModelGray16i>;
extern template class DeepGrayReader<DataModelAttributes::kModelGray16f>;
extern template class DeepGrayReader<DataModelAttributes::kModelGray32f>;
extern template class DeepGrayWriter<DataModelAttributes::kModelGray16i>;
extern template class DeepGrayWriter<DataModelAttributes::kModelGray16f>;
extern template class DeepGrayWriter<DataModelAttributes::kModelGray32f>;

} // namespace Ovin
