#pragma once

#include <ovin/base/Export.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/RgbColor.h>
#include <ovin/rows/ImageFilter.h>

#include <array>

namespace OvinFilters {

/// Bitonal rows from gray ones: a bit is 1 inside the input's spans where the gray value exceeds the level and
/// the input's model does not make that level fully transparent; everything else is 0, and then index 0 is
/// transparent. Inputs of other models are converted to gray where they can be; otherwise the filter stays
/// unconnected (`isValid()` false) and the caller keeps `input`.
class OVIN_API Threshold : public Ovin::ImageFilter {
public:
    Threshold(Ovin::RowProviderInterface* input, unsigned char level);
    ~Threshold() override;
    /// Restarts the input's spans afterwards, so that the caller can walk them too.
    void getNextRow(Ovin::DataBuffer& row) override;
    int rowsRemaining() override;
    void convertColor(Ovin::ImagePixel& pixel) const override;

private:
    Ovin::DataBuffer rowBuffer_;
    Ovin::RowProviderInterface* input_ = nullptr;
    int width_ = 0;
    int outputBytes_ = 0;
    int height_ = 0;
    int rowsRemaining_ = 0;
    bool hasTransparent_ = false;
    unsigned char level_;
    std::array<bool, 256> transparent_{};
};

} // namespace OvinFilters

namespace InternalFilters {

/// RGBA rows from bitonal ones: clear bits take one colour, set bits the other, alpha included. Throws
/// `Ovin::ImageFilterException*` type 1 when the input cannot become bitonal; the caller then keeps it.
class OVIN_API BitonalToRgb : public Ovin::ImageFilter {
public:
    BitonalToRgb(Ovin::RowProviderInterface* input, Ovin::RgbColor clearColor, Ovin::RgbColor setColor);
    ~BitonalToRgb() override;
    void getNextRow(Ovin::DataBuffer& row) override;
    int rowsRemaining() override;
    void convertColor(Ovin::ImagePixel& pixel) const override;

private:
    int width_ = 0;
    int rowsRemaining_ = 0;
    Ovin::DataBuffer rowBuffer_;
    Ovin::RgbColor clear_;
    Ovin::RgbColor set_;
};

} // namespace InternalFilters
