#pragma once

#include <ovin/base/Export.h>
#include <ovin/color/RgbPaletteModel.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/pixel/RgbColor.h>
#include <ovin/rows/ImageFilter.h>

namespace InternalFilters {

/// Complements every value: red, green and blue of RGB rows (alpha stays), the entries of a palette (its index
/// rows pass), and every bit of the rows of any other model. Rows pulled after the last one pass unchanged.
/// Owns `input`.
class OVIN_API Invert : public Ovin::ImageFilter {
public:
    explicit Invert(Ovin::RowProviderInterface* input);
    void getNextRow(Ovin::DataBuffer& row) override;
    int rowsRemaining() override;
    void convertColor(Ovin::ImagePixel& pixel) const override;
    /// Complements a bitonal or gray value and the colour of an RGBA pixel; other pixels stay.
    static void invertColor(Ovin::ImagePixel& pixel);

private:
    enum Mode : int { kAllBits = 0, kRgb = 1, kPalette = 2 };
    int width_ = 0;
    int height_ = 0;
    int rowsRemaining_ = 0;
    Mode mode_ = kAllBits;
};

/// Gives palette rows a copy of another palette; the rows pass as they come. Owns `input`; the caller keeps
/// `palette`.
class OVIN_API SetPalette : public Ovin::ImageFilter {
public:
    SetPalette(Ovin::RowProviderInterface* input, const Ovin::RgbPaletteModel* palette);
    void getNextRow(Ovin::DataBuffer& row) override;
    int rowsRemaining() override;
};

} // namespace InternalFilters

namespace OvinFilters {

/// Moves every colour `percent` of the way toward one colour: RGB rows directly, palettes once, gray inputs by
/// becoming a palette of 256 faded grays. Alpha stays. Other models leave the filter without a data model
/// (`isValid()` false). Owns `input`.
class OVIN_API FadeToColor : public Ovin::ImageFilter {
public:
    FadeToColor(Ovin::RowProviderInterface* input, double percent, const Ovin::RgbColor& colour);
    void getNextRow(Ovin::DataBuffer& row) override;
    int rowsRemaining() override;
    /// Fades red, green and blue of `colour` in place; alpha stays.
    static void fadeColor(Ovin::RgbColor& colour, double percent, const Ovin::RgbColor& target);

private:
    double percent_;
    Ovin::RowProviderInterface* input_ = nullptr;
    Ovin::DataModelAttributes::DataModelType type_ = Ovin::DataModelAttributes::kModelData;
    int width_ = 0;
    int height_ = 0;
    int rowsRemaining_ = 0;
    double target_[3] = {};
};

} // namespace OvinFilters
