#pragma once

#include <ovin/base/Export.h>
#include <ovin/filters/quantize/ColorMaps.h>
#include <ovin/pixel/RgbColor.h>
#include <ovin/rows/RowProviderInterface.h>

#include <vector>

namespace OvinFilters {

/// A palette of up to 256 colours for an RGBA image by median cut over the cells of 5 bits a channel, built
/// entirely in the constructor. A colour maps to the box of its cell; a cell that held no pixel maps to 0.
class OVIN_API MedianCutQuantize final : public QuantizeColorInterface {
public:
    /// Reads every row of `source`, whose rows must be 32-bit red, green, blue, alpha, and deletes it. `colours` is
    /// held to 256; a source of another model is read as holding no pixels. An exception of the source passes
    /// through and leaves the source with the caller.
    MedianCutQuantize(Ovin::RowProviderInterface* source, int colours);
    ~MedianCutQuantize() override;

    unsigned char quantizeColor(Ovin::RgbColor colour) const override;
    int numColors() const { return int(colours_.size()); }
    /// Copies `numColors()` entries into `colours`.
    void getColors(Ovin::RgbColor* colours) const;
    /// The occupied cells outside box 0.
    int getColorCount() const;
    /// The colour of the lowest cell of the highest-numbered box (cell 0 when there is one box), alpha 255.
    Ovin::RgbColor getModalColor() const;

private:
    struct Cube;
    void readCells(Ovin::RowProviderInterface* source, std::vector<long long>& counts);

    std::vector<int> boxOfCell_;
    std::vector<int> sortedCells_;
    std::vector<Ovin::RgbColor> colours_;
    int width_ = 0;
    int height_ = 0;
};

} // namespace OvinFilters
