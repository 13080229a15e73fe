#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/OVINException.h>
#include <ovin/color/ColorConversion.h>
#include <ovin/color/RgbModel.h>

#include <array>
#include <cstdint>

namespace Ovin {

/// A refused palette access.
class OVIN_API RgbPaletteModelException : public OVINException {
public:
    enum ExceptionType : int {
        kInvalidEntries = 0, ///< entries outside the palette were asked for
    };

    RgbPaletteModelException(const StringBuffer& message, ExceptionType type);
    RgbPaletteModelException(const RgbPaletteModelException& other);
    ~RgbPaletteModelException() override;

    virtual ExceptionType getExceptionType() const;

private:
    ExceptionType type_;
};

/// One byte a pixel, an index into up to 256 colours, each with its own alpha. The palette has 2 to 256 entries
/// and keeps that count; all 256 colours exist, and those that no one sets are opaque black, since files hold
/// indices beyond their palettes. Entries and alphas can be changed through `const` access.
class OVIN_API RgbPaletteModel : public RgbModel {
public:
    /// `count` entries, limited to 2 to 256 (below 2 the model uses 2 bits), all opaque black.
    explicit RgbPaletteModel(int count);
    /// The first `count` of `colours`. Below 2 entries the palette is the first colour (opaque black when there is
    /// none) and opaque mid gray, and uses 2 bits.
    RgbPaletteModel(int count, const RgbColor* colours);
    /// As above, with the given bits used (held to 1 to 8 for the entry limit); at most 2 to the power of the bits
    /// used entries are taken.
    RgbPaletteModel(int bitsUsed, int count, const RgbColor* colours);
    ~RgbPaletteModel() override;

    DataModelType dataModelType() const override { return kModelPalette; }
    PixelType pixelType() const override { return kPixelPalette; }
    DataModel* clone() const override;
    /// Equal bits used and entry count, and equal red, green and blue in every entry of the palette; alphas are
    /// not compared.
    bool operator==(const DataModel& other) const override;
    bool operator!=(const DataModel& other) const override { return !(*this == other); }

    bool canConvertTo(const ColorModelInterface* target) const override;
    RowProviderInterface* getModelConversionTo(const ColorModelInterface* target,
                                               RowProviderInterface* input) const override;
    bool canConvertFrom(const ColorModelInterface* source) const override;
    RowProviderInterface* getModelConversionFrom(const ColorModelInterface* source,
                                                 RowProviderInterface* input) const override;

    virtual int numEntries() const { return count_; }
    /// Copies `count` colours to the entries from `start`, which may lie beyond the entry count but below 2 to the
    /// power of the bits used. Throws `RgbPaletteModelException*` "Attempt to set invalid palette entries" for any
    /// other range, copying nothing.
    virtual void setEntries(int start, int count, const RgbColor* colours) const;
    /// Copies entries `start` to `start + count - 1` of the palette out. Throws `RgbPaletteModelException*`
    /// "Attempt to get invalid palette entries" for a range outside the palette.
    virtual void getEntries(int start, int count, RgbColor* colours) const;

    /// The alpha of entry 0 to 255, palette or not; 0 for other indices.
    unsigned char alpha(int index) const;
    /// Sets the alpha of entry 0 to 255; other indices are ignored.
    void setAlpha(int index, unsigned char alpha) const;
    /// False for indices outside the palette; the setters ignore them.
    bool isTransparent(int index) const;
    void setTransparent(int index) const;
    bool isOpaque(int index) const;
    void setOpaque(int index) const;
    /// The palette entry nearest in red, green and blue; ties keep the lowest index.
    int nearestColorIndex(RgbColor colour) const;

protected:
    /// For derived models: `count` entries limited to 2 to 256, all opaque black.
    RgbPaletteModel(DataModelType type, BitsPerPixel bpp, int count);

private:
    bool inPalette(int index) const { return index >= 0 && index < count_; }
    int entryLimit() const;

    mutable std::array<RgbColor, 256> entries_;
    int count_ = 2;
};

/// Palette rows to gray or RGB rows (24 bits when every entry is opaque, else 32). An index beyond the palette
/// gives opaque black.
class OVIN_API ConvertPaletteTo final : public ColorConversion {
public:
    /// `targetType` is `kModelGray` or `kModelRgb`; the input is taken as it is.
    ConvertPaletteTo(RowProviderInterface* input, DataModelType targetType);
    void convert(ImagePixel& pixel) const override;

protected:
    void convertRow(DataBuffer& row) override;

private:
    std::array<RgbColor, 256> colors_;
    std::array<std::uint32_t, 256> words_{};
    std::array<std::uint8_t, 256> grays_;
    DataModelType target_;
};

/// Gray or bitonal rows to palette indices: the levels themselves, or 0 and 1.
class OVIN_API ConvertToPalette final : public ColorConversion {
public:
    /// `sourceType` is `kModelGray` or `kModelBitonal`; the input is taken as it is.
    ConvertToPalette(RowProviderInterface* input, DataModelType sourceType);
    void convert(ImagePixel& pixel) const override;

protected:
    void convertRow(DataBuffer& row) override;

private:
    DataModelType source_;
};

} // namespace Ovin
