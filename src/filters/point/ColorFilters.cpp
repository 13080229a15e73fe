/*
 * Inverts an image, gives it another palette or fades it toward a colour, each as a filter that
 * lets its input fill the caller's row. Where colours sit in a palette, the constructor alters a
 * copy of it and the rows of indices pass through unchanged; RGB rows are rewritten in place. What
 * the constructor notes about the input's model tells getNextRow which of the two applies, so both
 * must be changed together.
 */
#include <ovin/color/RgbGrayModel.h>
#include <ovin/filters/point/ColorFilters.h>

#include "base/Rounding.h"

#include <memory>
#include <vector>

namespace InternalFilters {

using Ovin::DataModelAttributes;

namespace {

std::vector<Ovin::RgbColor> entriesOf(const Ovin::RgbPaletteModel& palette)
{
    std::vector<Ovin::RgbColor> entries(std::size_t(palette.numEntries()));
    palette.getEntries(0, palette.numEntries(), entries.data());
    return entries;
}

// Both the model's tag and its class must match. A null model gives null too, so callers need no
// check of their own.
const Ovin::RgbPaletteModel* asPalette(const Ovin::DataModel* model)
{
    return model != nullptr && model->dataModelType() == DataModelAttributes::kModelPalette
               ? dynamic_cast<const Ovin::RgbPaletteModel*>(model)
               : nullptr;
}

} // namespace

Invert::Invert(Ovin::RowProviderInterface* input)
{
    if (!connectInput(input))
        return;
    const Ovin::RowProviderInterface* source = this->input(0);
    const Ovin::Size size = source->size();
    width_ = size.width;
    height_ = size.height;
    rowsRemaining_ = height_;
    const Ovin::DataModel* model = source->dataModel();
    if (const Ovin::RgbPaletteModel* palette = asPalette(model)) {
        std::unique_ptr<Ovin::DataModel> copy(palette->clone());
        // The entries are inverted in a clone, so the input's own palette keeps its colours. The
        // fourth component of each entry is left alone.
        auto& inverted = static_cast<Ovin::RgbPaletteModel&>(*copy);
        std::vector<Ovin::RgbColor> entries = entriesOf(inverted);
        for (Ovin::RgbColor& entry : entries) {
            entry.red = std::uint8_t(255 - entry.red);
            entry.green = std::uint8_t(255 - entry.green);
            entry.blue = std::uint8_t(255 - entry.blue);
        }
        inverted.setEntries(0, int(entries.size()), entries.data());
        init(size, inverted);
        mode_ = kPalette;
    } else {
        // Everything that is neither palette nor RGB, a null model included, has its bits flipped.
        // That suits packed 1-bit samples as well as gray bytes, since ~v equals 255 - v in a
        // byte: 40 becomes 215.
        mode_ = model != nullptr && model->dataModelType() == DataModelAttributes::kModelRgb ? kRgb : kAllBits;
        init(size);
    }
}

void Invert::getNextRow(Ovin::DataBuffer& row)
{
    // The input is asked for a row even when the counter has run out; the check below then only
    // skips the inversion.
    input(0)->getNextRow(row);
    if (rowsRemaining_ <= 0)
        return;
    unsigned char* bytes = row.dataPtr();
    if (mode_ == kRgb) {
        // A pixel takes four bytes, of which the first three are inverted and the fourth is kept.
        for (int x = 0; x < width_; ++x)
            for (int c = 0; c < 3; ++c)
                bytes[4 * x + c] = std::uint8_t(~bytes[4 * x + c]);
    } else if (mode_ == kAllBits) {
        // The whole row, the bytes that fill it up to a multiple of 8 included.
        const int count = bytesPerRow();
        for (int i = 0; i < count; ++i)
            bytes[i] = std::uint8_t(~bytes[i]);
    }
    --rowsRemaining_;
}

int Invert::rowsRemaining()
{
    return rowsRemaining_;
}

void Invert::convertColor(Ovin::ImagePixel& pixel) const
{
    ImageFilter::convertColor(pixel);
    invertColor(pixel);
}

// Matches the row code for a single pixel: RGBA keeps its fourth byte, and pixel types not named
// here are left unchanged.
void Invert::invertColor(Ovin::ImagePixel& pixel)
{
    const auto type = pixel.type();
    if (type == DataModelAttributes::kPixelBitonal || type == DataModelAttributes::kPixelGray)
        pixel.data()[0] = std::uint8_t(~pixel.data()[0]);
    else if (type == DataModelAttributes::kPixelRgba)
        for (int c = 0; c < 3; ++c)
            pixel.data()[c] = std::uint8_t(~pixel.data()[c]);
}

SetPalette::SetPalette(Ovin::RowProviderInterface* input, const Ovin::RgbPaletteModel* palette)
{
    // With a null palette the input is not connected at all, and without a connection init is not
    // run.
    if (palette != nullptr && connectInput(input))
        init(this->input(0)->size(), *palette);
}

void SetPalette::getNextRow(Ovin::DataBuffer& row)
{
    // The bytes are passed on as they come; only the model given to init makes them mean other
    // colours.
    input(0)->getNextRow(row);
}

int SetPalette::rowsRemaining()
{
    // No counter is kept here, so the input's own count is the answer.
    return input(0)->rowsRemaining();
}

} // namespace InternalFilters

namespace OvinFilters {

using Ovin::DataModelAttributes;

namespace {

// The target arrives already multiplied by the percentage, which spares a product per sample.
// Value 200 faded 25 percent toward 100 is (200 * 75 + 2500) / 100 = 175.
std::uint8_t faded(std::uint8_t value, double percent, double weightedTarget)
{
    return Ovin::roundToEven<std::uint8_t>((value * (100.0 - percent) + weightedTarget) / 100.0);
}

} // namespace

FadeToColor::FadeToColor(Ovin::RowProviderInterface* input, double percent, const Ovin::RgbColor& colour)
    : percent_(percent)
{
    // These products are the same for every pixel, so they are formed once and reused for the gray
    // ramp and the RGB rows.
    target_[0] = colour.red * percent;
    target_[1] = colour.green * percent;
    target_[2] = colour.blue * percent;
    if (!connectInput(input))
        return;
    input_ = this->input(0);
    const Ovin::Size size = input_->size();
    width_ = size.width;
    height_ = size.height;
    rowsRemaining_ = height_;
    const Ovin::DataModel* model = input_->dataModel();
    if (model == nullptr)
        return;
    type_ = model->dataModelType();
    std::unique_ptr<Ovin::DataModel> copy(model->clone());
    if (type_ == DataModelAttributes::kModelRgb) {
        init(size, *copy);
    } else if (type_ == DataModelAttributes::kModelGray) {
        const auto* gray = dynamic_cast<const Ovin::RgbGrayModel*>(model);
        Ovin::RgbColor grays[256];
        // A faded gray is in general no longer gray: level 0 faded 40 percent toward pure red has
        // red 102 and green and blue 0. The output therefore gets a palette with one entry per
        // level, and the gray bytes serve as its indices without change.
        for (int i = 0; i < 256; ++i) {
            const auto level = std::uint8_t(i);
            grays[i] = Ovin::RgbColor(faded(level, percent_, target_[0]), faded(level, percent_, target_[1]),
                                      faded(level, percent_, target_[2]),
                                      gray != nullptr ? gray->alpha(level) : std::uint8_t(255));
        }
        init(size, Ovin::RgbPaletteModel(256, grays));
    } else if (auto* palette = dynamic_cast<Ovin::RgbPaletteModel*>(copy.get());
               palette != nullptr && type_ == DataModelAttributes::kModelPalette) {
        // The entries are faded here once, with the same formula as RGB samples, so the index rows
        // need no work later.
        std::vector<Ovin::RgbColor> entries(std::size_t(palette->numEntries()));
        palette->getEntries(0, palette->numEntries(), entries.data());
        for (Ovin::RgbColor& entry : entries)
            fadeColor(entry, percent_, colour);
        palette->setEntries(0, int(entries.size()), entries.data());
        init(size, *palette);
    }
}

void FadeToColor::getNextRow(Ovin::DataBuffer& row)
{
    if (input_ == nullptr)
        input(0); // throws: nothing is connected
    input_->getNextRow(row);
    // type_ is the input's model, not the output's: gray input is delivered as palette indices and
    // must not be faded a second time.
    if (type_ == DataModelAttributes::kModelRgb) {
        unsigned char* bytes = row.dataPtr();
        for (int x = 0; x < width_; ++x)
            for (int c = 0; c < 3; ++c)
                bytes[4 * x + c] = faded(bytes[4 * x + c], percent_, target_[c]);
    }
    --rowsRemaining_;
}

int FadeToColor::rowsRemaining()
{
    return rowsRemaining_;
}

void FadeToColor::fadeColor(Ovin::RgbColor& colour, double percent, const Ovin::RgbColor& target)
{
    // Takes the plain target and forms the weighted one itself, so the result equals that of the
    // row code. The fourth component of the colour is not touched.
    colour.red = faded(colour.red, percent, target.red * percent);
    colour.green = faded(colour.green, percent, target.green * percent);
    colour.blue = faded(colour.blue, percent, target.blue * percent);
}

} // namespace OvinFilters
