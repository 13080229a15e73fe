#pragma once

#include <ovin/base/Export.h>
#include <ovin/pixel/RgbColor.h>
#include <ovin/rows/ImageFilter.h>

#include <vector>

namespace OvinFilters {

/// Raises rows to a richer layout: bitonal to gray, palette or RGB, gray to palette or RGB, palette to RGB.
/// Every other request, and a promotion without a conversion, passes the rows through; `dataModel()` tells
/// which. Owns `input`.
class OVIN_API PromoteDataModel : public Ovin::ImageFilter {
public:
    PromoteDataModel(Ovin::RowProviderInterface* input, const Ovin::DataModel* target);
    void getNextRow(Ovin::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() const override;

private:
    bool valid_ = false;
    Ovin::RowProviderInterface* input_ = nullptr;
};

/// Delivers RGBA rows whose alpha is 0 where red, green and blue equal those of a key colour, and 255
/// elsewhere. Throws `Ovin::ImageFilterException*` type 1 when the input cannot become RGBA; the caller then
/// keeps it. Otherwise owns `input`.
class OVIN_API RgbaTransparency : public Ovin::ImageFilter {
public:
    /// The first `count` colours of `keys`; a negative count means none.
    RgbaTransparency(Ovin::RowProviderInterface* input, int count, Ovin::RgbColor* keys);
    void getNextRow(Ovin::DataBuffer& row) override;
    int rowsRemaining() override;

private:
    int height_ = 0;
    int width_ = 0;
    int delivered_ = 0;
    std::vector<Ovin::RgbColor> keys_;
};

} // namespace OvinFilters
