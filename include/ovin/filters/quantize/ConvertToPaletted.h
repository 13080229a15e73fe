#pragma once

#include <ovin/base/Export.h>
#include <ovin/filters/quantize/ColorMaps.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/pixel/RgbColor.h>
#include <ovin/rows/ImageFilter.h>

#include <array>
#include <cstdint>

namespace OvinFilters {

/// Palette indices from RGBA rows through a quantizer, without dithering; the output model carries the caller's
/// palette. Inside the input's spans each pixel is quantized; outside them it gets the key index (0 until a key is
/// set). Throws `Ovin::ImageFilterException*` type 1 when the input cannot become RGBA; the caller then keeps it.
class OVIN_API ConvertRgbToPaletted : public Ovin::ImageFilter {
public:
    /// `count` is held to 256; the quantizer stays the caller's and must outlive the stage.
    ConvertRgbToPaletted(Ovin::RowProviderInterface* input, const Ovin::RgbColor* palette, int count,
                         const QuantizeColorInterface* quantizer);
    ~ConvertRgbToPaletted() override;

    void getNextRow(Ovin::DataBuffer& row) override;
    int rowsRemaining() override;
    /// From the next row on, alpha-0 pixels get `key` and pixels that quantize to `key` get `replacement`; the
    /// output palette marks `key` transparent and `replacement` opaque.
    void setPaletteKeyColor(int key, int replacement);
    /// Upstream first, then `convert`; the key rules do not apply.
    void convertColor(Ovin::ImagePixel& pixel) const override;
    /// An RGBA pixel becomes the palette pixel its colour quantizes to.
    void convert(Ovin::ImagePixel& pixel) const;

private:
    template <class Quantizer>
    void quantizeRow(const Quantizer& quantizer, const unsigned char* pixels, unsigned char* out, int start,
                     int end) const;

    std::array<Ovin::RgbColor, 256> palette_{};
    int count_ = 0;
    const QuantizeColorInterface* quantizer_;
    int rowsRemaining_ = 0;
    Ovin::DataBuffer inputRow_;
    int width_ = 0;
    int key_ = 0;
    int replacement_ = 0;
    bool keySet_ = false;
};

/// Palette indices from gray rows: the levels `lo` to `hi` spread over a ramp of `n` colours from `first` (index
/// 0) to `second` (index n - 1), levels below `lo` at index 0 and above `hi` at index n - 1. Outside the input's
/// spans pixels get the key index. Throws `Ovin::ImageFilterException*` type 1 when the input cannot become gray;
/// the caller then keeps it.
class OVIN_API ConvertGrayToPaletted : public Ovin::ImageFilter {
public:
    /// `n` is held to 1 to 256. A channel equal in both end colours stays constant along the ramp.
    ConvertGrayToPaletted(Ovin::RowProviderInterface* input, unsigned char lo, unsigned char hi, Ovin::RgbColor& first,
                          Ovin::RgbColor& second, int n);
    ~ConvertGrayToPaletted() override;

    /// Reads the gray row into `row` and converts it in place.
    void getNextRow(Ovin::DataBuffer& row) override;
    int rowsRemaining() override;
    /// Levels below `lo` get `key`; levels from `lo` to `hi` that map to `key` get `replacement`. Changes the level
    /// table for good; the output model is left alone.
    void setKeyColor(int key, int replacement);
    void convertColor(Ovin::ImagePixel& pixel) const override;
    /// The pixel's first byte through the level table, marked as a palette pixel.
    void convert(Ovin::ImagePixel& pixel) const;

    /// The ramp entry `index` of `n` between two channel values.
    static std::uint8_t rampChannel(int index, int n, std::uint8_t first, std::uint8_t second);

private:
    std::array<Ovin::RgbColor, 256> palette_{};
    int rowsRemaining_ = 0;
    int width_ = 0;
    int key_ = 0;
    int replacement_ = 0;
    Ovin::RowProviderInterface* input_ = nullptr;
    int lo_;
    int hi_;
    std::array<std::uint8_t, 256> levels_{};
};

} // namespace OvinFilters
