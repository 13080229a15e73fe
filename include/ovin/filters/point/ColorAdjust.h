#pragma once

#include <ovin/base/CopyCloned.h>

#include <ovin/base/Export.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/pixel/RgbColor.h>
#include <ovin/rows/ImageFilter.h>

#include <array>
#include <cstdint>
#include <memory>

namespace OvinFilters {

/// Changes colour values without knowing about images. Red, green and blue of RGBA pixels and colours and the
/// level of gray pixels change; alpha and pixels of other types never do. Read-only while applied.
class OVIN_API ColorAdjustInterface {
public:
    virtual ~ColorAdjustInterface() = default;
    /// `out` becomes `in`, adjusted.
    virtual void adjustColor(Ovin::ImagePixel in, Ovin::ImagePixel& out) const = 0;
    /// Adjusts `count` RGBA colours in place.
    virtual void adjustColors(int count, Ovin::RgbColor* colours) const = 0;
    /// Adjusts `count` gray levels in place.
    virtual void adjustColors(int count, unsigned char* values) const = 0;
    virtual bool hasAdjustment() const = 0;
    /// A copy with the same settings; the caller owns it.
    virtual ColorAdjustInterface* clone() const = 0;

protected:
    ColorAdjustInterface() = default;
    ColorAdjustInterface(const ColorAdjustInterface&) = default;
    ColorAdjustInterface& operator=(const ColorAdjustInterface&) = default;
};

/// Adds an offset per channel and an overall one, limited to 0..255. Gray takes the overall offset only.
class OVIN_API BrightnessAdjuster : public Ovin::CopyCloned<BrightnessAdjuster, ColorAdjustInterface> {
public:
    enum Channel : int { kRed = 0, kGreen = 1, kBlue = 2, kAll = 3 };

    BrightnessAdjuster() = default;
    void adjustColor(Ovin::ImagePixel in, Ovin::ImagePixel& out) const override;
    void adjustColors(int count, Ovin::RgbColor* colours) const override;
    void adjustColors(int count, unsigned char* values) const override;
    bool hasAdjustment() const override;

    /// Ignores channels outside 0..3.
    void setBrightness(Channel channel, int offset);
    int brightness(Channel channel) const;

private:
    std::array<int, 4> offsets_{};
};

/// Maps each channel through a line of the slope a contrast percentage gives: 0 changes nothing, 100 makes a
/// threshold at the middle and -100 flattens to 127. A non-zero overall contrast replaces the per-channel ones.
class OVIN_API ContrastAdjuster : public Ovin::CopyCloned<ContrastAdjuster, ColorAdjustInterface> {
public:
    enum Channel : int { kRed = 0, kGreen = 1, kBlue = 2, kAll = 3 };

    ContrastAdjuster();
    void adjustColor(Ovin::ImagePixel in, Ovin::ImagePixel& out) const override;
    void adjustColors(int count, Ovin::RgbColor* colours) const override;
    void adjustColors(int count, unsigned char* values) const override;
    bool hasAdjustment() const override;

    /// Ignores channels outside 0..3.
    void setContrast(Channel channel, const double& percent);
    double contrast(Channel channel) const;

private:
    bool setupTable(Channel channel, const double& percent);

    std::array<double, 4> contrasts_{};
    std::array<std::array<std::uint8_t, 256>, 4> tables_{};
    std::array<bool, 4> inForce_{};
};

/// Applies an adjuster to RGB and gray rows, to the entries of a palette input (its index rows pass unchanged)
/// and to colours converted through the pipeline; other models pass unchanged. The filter owns `input` and works
/// on its own copy of `adjuster`.
class OVIN_API ColorAdjustFilter : public Ovin::ImageFilter {
public:
    ColorAdjustFilter(Ovin::RowProviderInterface* input, const ColorAdjustInterface& adjuster);
    ~ColorAdjustFilter() override;

    void getNextRow(Ovin::DataBuffer& row) override;
    int rowsRemaining() override;
    void convertColor(Ovin::ImagePixel& pixel) const override;

private:
    std::unique_ptr<ColorAdjustInterface> adjuster_;
    Ovin::RowProviderInterface* input_ = nullptr;
    int rowsRemaining_ = 0;
    Ovin::DataModelAttributes::DataModelType type_ = Ovin::DataModelAttributes::kModelData;
    int width_ = 0;
};

} // namespace OvinFilters
