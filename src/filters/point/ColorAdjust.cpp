/*
 * Shifts colours by brightness offsets or maps them through contrast tables, and applies such an
 * adjuster to an image as a row filter. The work is done in the adjustColors runs, one for RGB
 * colours and one for gray bytes; adjustColor sends a single pixel through the same runs, so
 * pixels and rows come out alike. ColorAdjustFilter adjusts a palette once, while it is built, and
 * RGB or gray samples in place as each row is read.
 */
#include <ovin/color/RgbPaletteModel.h>
#include <ovin/filters/point/ColorAdjust.h>

#include "base/Rounding.h"
#include "filters/point/AdjustPixel.h"
#include "rows/NoValidInputs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace OvinFilters {

using Ovin::DataModelAttributes;

namespace {

std::uint8_t addClamped(std::uint8_t value, std::int64_t offset)
{
    return std::uint8_t(std::clamp<std::int64_t>(value + offset, 0, 255));
}

bool validChannel(int channel)
{
    return channel >= 0 && channel <= 3;
}

} // namespace

void BrightnessAdjuster::adjustColor(Ovin::ImagePixel in, Ovin::ImagePixel& out) const
{
    InternalFilters::adjustPixel(*this, in, out);
}

void BrightnessAdjuster::adjustColors(int count, Ovin::RgbColor* colours) const
{
    // Sums are 64-bit: two offsets near the int limits must not wrap.
    const std::int64_t all = offsets_[kAll];
    // The offsets are joined before the clamp, so nothing is lost halfway: red 100 with kRed 200
    // and kAll -100 gives 200, where clamping after each step would give 155.
    const std::int64_t red = offsets_[kRed] + all, green = offsets_[kGreen] + all, blue = offsets_[kBlue] + all;
    for (int i = 0; i < count; ++i) {
        colours[i].red = addClamped(colours[i].red, red);
        colours[i].green = addClamped(colours[i].green, green);
        colours[i].blue = addClamped(colours[i].blue, blue);
    }
}

void BrightnessAdjuster::adjustColors(int count, unsigned char* values) const
{
    // Gray samples follow kAll alone; offsets for single channels do not touch them.
    for (int i = 0; i < count; ++i)
        values[i] = addClamped(values[i], offsets_[kAll]);
}

bool BrightnessAdjuster::hasAdjustment() const
{
    return std::any_of(offsets_.begin(), offsets_.end(), [](int offset) { return offset != 0; });
}

void BrightnessAdjuster::setBrightness(Channel channel, int offset)
{
    if (validChannel(channel))
        offsets_[std::size_t(channel)] = offset;
}

int BrightnessAdjuster::brightness(Channel channel) const
{
    // An invalid channel reads as 0, the same as a channel without an offset, and setBrightness
    // ignores it.
    return validChannel(channel) ? offsets_[std::size_t(channel)] : 0;
}

ContrastAdjuster::ContrastAdjuster() = default;

void ContrastAdjuster::adjustColor(Ovin::ImagePixel in, Ovin::ImagePixel& out) const
{
    InternalFilters::adjustPixel(*this, in, out);
}

void ContrastAdjuster::adjustColors(int count, Ovin::RgbColor* colours) const
{
    // Unlike the brightness offsets, which add up, a kAll contrast replaces those of the single
    // channels. Their tables stay stored and count again once kAll is set back to 0.
    if (inForce_[kAll]) {
        const auto& all = tables_[kAll];
        for (int i = 0; i < count; ++i) {
            colours[i].red = all[colours[i].red];
            colours[i].green = all[colours[i].green];
            colours[i].blue = all[colours[i].blue];
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        if (inForce_[kRed])
            colours[i].red = tables_[kRed][colours[i].red];
        if (inForce_[kGreen])
            colours[i].green = tables_[kGreen][colours[i].green];
        if (inForce_[kBlue])
            colours[i].blue = tables_[kBlue][colours[i].blue];
    }
}

void ContrastAdjuster::adjustColors(int count, unsigned char* values) const
{
    if (!inForce_[kAll])
        return;
    for (int i = 0; i < count; ++i)
        values[i] = tables_[kAll][values[i]];
}

bool ContrastAdjuster::hasAdjustment() const
{
    return std::any_of(contrasts_.begin(), contrasts_.end(), [](double c) { return c != 0.0; });
}

void ContrastAdjuster::setContrast(Channel channel, const double& percent)
{
    if (!validChannel(channel))
        return;
    // The flag and the percentage change together, so hasAdjustment agrees with what adjustColors
    // applies. A percentage of 0 clears the flag and leaves the old table unused.
    inForce_[std::size_t(channel)] = setupTable(channel, percent);
    contrasts_[std::size_t(channel)] = percent;
}

double ContrastAdjuster::contrast(Channel channel) const
{
    return validChannel(channel) ? contrasts_[std::size_t(channel)] : 0.0;
}

// Fills the table with a line through (127.5, 127.5), clipped to a byte, and returns whether it is
// to be used. The angle goes from 0 degrees at -100 through 45 at 0 to 90 at 100. For 50 it is
// 67.5 and d is about 52.8, so inputs up to 74 give 0, 75 gives 1, and inputs from 180 give 255.
bool ContrastAdjuster::setupTable(Channel channel, const double& percent)
{
    if (percent == 0.0)
        return false;
    auto& table = tables_[std::size_t(channel)];
    // A flat line never reaches 0 or 255, so there are no crossings to compute and the table is
    // filled directly.
    if (percent == -100.0) {
        table.fill(127);
        return true;
    }
    constexpr double kPi = 3.141592653589793;
    const double angle = 45.0 + (percent / 100.0) * 45.0;
    // This is half the length of the line between outputs 0 and 255; its horizontal share d comes
    // to 127.5 / tan(angle), and x1 and x2 are the inputs where the line meets 0 and 255.
    const double half = 255.0 / std::cos((90.0 - angle) * kPi / 180.0) * 0.5;
    const double d = std::cos(angle * kPi / 180.0) * half;
    const double x1 = 127.5 - d, x2 = 127.5 + d;
    // Near -100 the ends run far outside a byte, and NaN compares false: keep the bounds as doubles.
    const double lo = std::floor(x1), hi = std::floor(x2);
    for (int i = 0; i < 256; ++i) {
        // At 100 both bounds are 127, so the branch that divides by x1 - x2 is not entered: 127
        // gives 0 and 128 gives 255.
        if (!(i > lo))
            table[std::size_t(i)] = 0;
        else if (i < hi)
            table[std::size_t(i)] = Ovin::roundToEven<std::uint8_t>((i - x1) * -255.0 / (x1 - x2));
        else
            table[std::size_t(i)] = 255;
    }
    return true;
}

ColorAdjustFilter::ColorAdjustFilter(Ovin::RowProviderInterface* input, const ColorAdjustInterface& adjuster)
    : adjuster_(adjuster.clone())
{
    if (!connectInput(input))
        return;
    // A null input_ is how getNextRow recognises that no input was connected.
    input_ = this->input(0);
    const Ovin::Size size = input_->size();
    width_ = size.width;
    rowsRemaining_ = size.height;
    const Ovin::DataModel* model = input_->dataModel();
    if (model == nullptr)
        return;
    type_ = model->dataModelType();
    std::unique_ptr<Ovin::DataModel> copy(model->clone());
    // Only the clone's entries change. The rows of indices then pass through getNextRow untouched,
    // since type_ is neither RGB nor gray.
    if (type_ == DataModelAttributes::kModelPalette) {
        auto* palette = static_cast<Ovin::RgbPaletteModel*>(copy.get());
        std::vector<Ovin::RgbColor> entries(std::size_t(palette->numEntries()));
        palette->getEntries(0, palette->numEntries(), entries.data());
        adjuster_->adjustColors(int(entries.size()), entries.data());
        palette->setEntries(0, int(entries.size()), entries.data());
    }
    init(size, *copy);
}

ColorAdjustFilter::~ColorAdjustFilter() = default;

void ColorAdjustFilter::getNextRow(Ovin::DataBuffer& row)
{
    if (input_ == nullptr)
        Ovin::throwNoValidInputs();
    input_->getNextRow(row);
    // The row is adjusted in the caller's buffer after the input has filled it, over width_
    // pixels, so filler bytes at the end keep their values.
    if (type_ == DataModelAttributes::kModelRgb)
        adjuster_->adjustColors(width_, reinterpret_cast<Ovin::RgbColor*>(row.dataPtr()));
    else if (type_ == DataModelAttributes::kModelGray)
        adjuster_->adjustColors(width_, row.dataPtr());
    --rowsRemaining_;
}

int ColorAdjustFilter::rowsRemaining()
{
    return rowsRemaining_;
}

void ColorAdjustFilter::convertColor(Ovin::ImagePixel& pixel) const
{
    // The base class conversion comes first, so the adjustment works on its result.
    ImageFilter::convertColor(pixel);
    Ovin::ImagePixel out;
    adjuster_->adjustColor(pixel, out);
    pixel = out;
}

} // namespace OvinFilters
