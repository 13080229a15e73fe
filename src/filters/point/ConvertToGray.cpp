/*
 * Turns rows into one gray byte a pixel by weighting red, green and blue with 0.299, 0.587 and
 * 0.114. The constructors connect the input and hand it to setUp, which picks one of two paths. A
 * palette input gets a gray for its entries worked out once, and other input is read as four-byte
 * pixels into a private buffer and summed through the static weight tables. getNextRow runs the
 * chosen path row by row, while convertColor chooses by the type of the single pixel it is given.
 */
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/color/RgbPaletteModel.h>
#include <ovin/filters/point/ConvertToGray.h>

#include "base/Rounding.h"

#include <vector>

namespace OvinFilters {

using Ovin::DataModelAttributes;

namespace {

constexpr std::array<float, 256> weighted(double weight)
{
    std::array<float, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[std::size_t(i)] = float(i * weight);
    return table;
}

/// The palette and single-pixel form, summed in double precision.
std::uint8_t grayOf(int red, int green, int blue)
{
    // The order of the additions is part of the result: floating-point sums are not associative,
    // so regrouping them can tip a value that lies next to a byte boundary.
    return Ovin::saturate<std::uint8_t>(red * 0.299 + 0.5 + green * 0.587 + blue * 0.114);
}

} // namespace

const std::array<float, 256> ConvertToGray::mcaRedTable = weighted(0.299);
const std::array<float, 256> ConvertToGray::mcaGreenTable = weighted(0.587);
const std::array<float, 256> ConvertToGray::mcaBlueTable = weighted(0.114);

ConvertToGray::ConvertToGray(Ovin::RowProviderInterface* input)
{
    const Ovin::DataModel* model = input != nullptr ? input->dataModel() : nullptr;
    const bool direct = model != nullptr && (model->dataModelType() == DataModelAttributes::kModelRgb ||
                                             model->dataModelType() == DataModelAttributes::kModelPalette);
    // The row path reads four bytes a pixel: any other model goes through RGBA rather than be over-read.
    if (direct ? connectInput(input) : connectInput(input, Ovin::RgbModel()))
        setUp(this->input(0));
}

ConvertToGray::ConvertToGray(Ovin::RowProviderInterface* input, const double&, const double&, const double&)
{
    if (input != nullptr && connectInput(input, Ovin::RgbModel()))
        setUp(this->input(0));
}

ConvertToGray::~ConvertToGray() = default;

void ConvertToGray::setUp(Ovin::RowProviderInterface* input)
{
    const Ovin::Size size = input->size();
    init(size, Ovin::RgbGrayModel());
    width_ = size.width;
    rowsRemaining_ = size.height;
    const Ovin::DataModel* model = input->dataModel();
    const auto* palette = model->dataModelType() == DataModelAttributes::kModelPalette
                              ? dynamic_cast<const Ovin::RgbPaletteModel*>(model)
                              : nullptr;
    if (palette != nullptr) {
        std::vector<Ovin::RgbColor> entries(std::size_t(palette->numEntries()));
        palette->getEntries(0, palette->numEntries(), entries.data());
        // The shorter of the two sizes ends the loop, so a palette larger than grays_ cannot write
        // past it.
        for (std::size_t i = 0; i < entries.size() && i < grays_.size(); ++i)
            grays_[i] = grayOf(entries[i].red, entries[i].green, entries[i].blue);
        palette_ = true;
    } else {
        rowBuffer_.setSize(input->bytesPerRow());
    }
}

void ConvertToGray::getNextRow(Ovin::DataBuffer& row)
{
    Ovin::RowProviderInterface* source = input(0);
    unsigned char* out = row.dataPtr();
    if (palette_) {
        // An index and a gray both take one byte, so the caller's row can hold the indices and be
        // overwritten in place without the private buffer.
        source->getNextRow(row);
        for (int x = 0; x < width_; ++x)
            out[x] = grays_[out[x]];
    } else {
        source->getNextRow(rowBuffer_);
        const unsigned char* in = rowBuffer_.dataPtr();
        for (int x = 0; x < width_; ++x) {
            // The table entries are added in float and widened only for the 0.5, so the last
            // digits can differ from grayOf's double sum. Pure red (255, 0, 0) gives about 76.245,
            // and saturate receives about 76.745.
            const float sum = mcaRedTable[in[4 * x]] + mcaGreenTable[in[4 * x + 1]] + mcaBlueTable[in[4 * x + 2]];
            out[x] = Ovin::saturate<std::uint8_t>(double(sum) + 0.5);
        }
    }
    --rowsRemaining_;
}

int ConvertToGray::rowsRemaining()
{
    return rowsRemaining_;
}

void ConvertToGray::convertColor(Ovin::ImagePixel& pixel) const
{
    ImageFilter::convertColor(pixel);
    convert(pixel);
}

void ConvertToGray::convert(Ovin::ImagePixel& pixel) const
{
    // Byte 0 holds red in an RGBA pixel and an index in a palette pixel; either way the gray
    // replaces it. Other types keep their byte 0 and are only rebuilt as gray below.
    if (pixel.type() == DataModelAttributes::kPixelRgba)
        pixel.data()[0] = grayOf(pixel.red(), pixel.green(), pixel.blue());
    else if (pixel.type() == DataModelAttributes::kPixelPalette)
        pixel.data()[0] = grays_[pixel.data()[0]];
    pixel = Ovin::ImagePixel(DataModelAttributes::kPixelGray, pixel.data(), 16);
}

} // namespace OvinFilters
