#pragma once

#include <ovin/base/Export.h>
#include <ovin/filters/quantize/ColorMaps.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/pixel/RgbColor.h>
#include <ovin/rows/ImageFilter.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace OvinFilters {

/// The weights of variable-coefficient error diffusion, by source level: the share passed on to the next pixel in
/// scan direction, to the pixel below and behind, straight down, and the sum of the three.
class OVIN_API Diffuse {
public:
    using Coefficients = std::array<std::int32_t, 4>;
    static const std::array<Coefficients, 256> mThreeCoefs;
};

/// Bitonal rows from gray rows by error diffusion with serpentine scanning. A set bit marks a pixel that came out
/// dark. Levels that the input's gray model makes transparent come out as clear bits, whose entry is then
/// transparent, and still pass their carried error on. The stage does not use spans. Throws
/// `Ovin::ImageFilterException*` type 1 when the input cannot become gray; the caller then keeps it.
class OVIN_API DiffuseGrayToBitonal : public Ovin::ImageFilter {
public:
    explicit DiffuseGrayToBitonal(Ovin::RowProviderInterface* input);
    ~DiffuseGrayToBitonal() override;

    void getNextRow(Ovin::DataBuffer& row) override;
    int rowsRemaining() override;
    /// Upstream first; then a gray pixel becomes a bitonal one, set below 128.
    void convertColor(Ovin::ImagePixel& pixel) const override;

private:
    Ovin::DataBuffer inputRow_;
    std::vector<float> current_;
    std::vector<float> next_;
    int width_ = 0;
    int outputBytes_ = 0;
    int height_ = 0;
    int rowsDone_ = 0;
    std::array<bool, 256> transparent_{};
    bool anyTransparent_ = false;
};

/// Palette indices from RGBA rows by error diffusion over a given palette, with serpentine scanning. Inside the
/// input's spans pixels are dithered; outside them they get the key index (0 until a key is set) and pass on no
/// error. Throws `Ovin::ImageFilterException*` type 1 when the input cannot become RGBA; the caller then keeps it.
class OVIN_API DiffuseRgbToPalette : public Ovin::ImageFilter {
public:
    /// `count` is held to 256. Without a colour map the stage makes an `InverseColormap` of the palette and owns
    /// it; a caller's map stays the caller's and must outlive the stage.
    DiffuseRgbToPalette(Ovin::RowProviderInterface* input, const Ovin::RgbColor* palette, int count,
                        const NearestColorProviderInterface* colourMap = nullptr);
    ~DiffuseRgbToPalette() override;

    void getNextRow(Ovin::DataBuffer& row) override;
    int rowsRemaining() override;
    /// From the next row on, alpha-0 pixels get `key` and pixels that map to `key` get `replacement`. Unless `key`
    /// is already transparent in the output palette, marks it transparent and `replacement` opaque. A call with
    /// either index outside 0 to 255 is ignored.
    void setPaletteKeyColor(int key, int replacement);
    /// Upstream first; then an RGBA pixel becomes the palette pixel the colour map gives it, without diffusion.
    void convertColor(Ovin::ImagePixel& pixel) const override;

private:
    struct Channel {
        std::vector<float> current;
        std::vector<float> next;
    };
    template <class Map>
    void ditherSpan(const Map& map, const unsigned char* input, unsigned char* output, int start, int end,
                    int direction);

    std::unique_ptr<NearestColorProviderInterface> ownedMap_;
    const NearestColorProviderInterface* colourMap_ = nullptr;
    const InverseColormap* inverseMap_ = nullptr; ///< the same map when it is a table, read without a virtual call
    std::array<Ovin::RgbColor, 256> palette_{};
    int count_ = 0; // after the palette, which it fills
    Ovin::DataBuffer inputRow_;
    std::array<Channel, 3> errors_;
    int width_ = 0;
    int height_ = 0;
    int rowsDone_ = 0;
    int key_ = 0;
    int replacement_ = 0;
    bool keySet_ = false;
};

} // namespace OvinFilters
