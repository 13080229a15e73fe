#pragma once

#include <ovin/base/Export.h>
#include <ovin/color/ColorConversion.h>
#include <ovin/color/RgbGrayModel.h>

#include <array>
#include <memory>

namespace Ovin {

/// One bit a pixel, eight pixels a byte, the most significant bit first. Here a set bit is white and a clear bit
/// black, each with its own alpha (entries 1 and 0 of the inherited alpha table).
///
/// The TIFF, CCITT and PNG readers deliver a file's bits as they are stored, where a set bit is black. A host that
/// converts the rows of such a bitonal file inverts them first; neither side flips them for it.
class OVIN_API BitonalModel : public RgbGrayModel {
public:
    /// Both values opaque.
    BitonalModel();
    ~BitonalModel() override;

    DataModelType dataModelType() const override { return kModelBitonal; }
    PixelType pixelType() const override { return kPixelBitonal; }
    /// A new bitonal model with this model's two alphas.
    DataModel* clone() const override;

    bool canConvertTo(const ColorModelInterface* target) const override;
    RowProviderInterface* getModelConversionTo(const ColorModelInterface* target,
                                               RowProviderInterface* input) const override;
    bool canConvertFrom(const ColorModelInterface* source) const override;
    RowProviderInterface* getModelConversionFrom(const ColorModelInterface* source,
                                                 RowProviderInterface* input) const override;
};

/// Bitonal rows to gray (0 and 255), palette (indices 0 and 1 into black and white) or 32-bit RGBA rows.
class OVIN_API ConvertBitonalTo final : public ColorConversion {
public:
    /// `targetType` is `kModelGray`, `kModelPalette` or `kModelRgb`.
    ConvertBitonalTo(RowProviderInterface* input, DataModelType targetType);
    ~ConvertBitonalTo() override;
    void convert(ImagePixel& pixel) const override;

protected:
    void convertRow(DataBuffer& row) override;

private:
    struct Expansion;

    RgbColor black_;
    RgbColor white_;
    DataModelType target_;
    std::unique_ptr<Expansion> expansion_;
};

/// Gray rows to bitonal rows: a level of 128 or more is white.
class OVIN_API GrayToBitonal final : public ColorConversion {
public:
    explicit GrayToBitonal(RowProviderInterface* input);
    void convert(ImagePixel& pixel) const override;

protected:
    void convertRow(DataBuffer& row) override;
};

} // namespace Ovin
