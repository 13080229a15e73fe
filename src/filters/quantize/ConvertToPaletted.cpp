/*
 * Turns rows of 32-bit RGB or 8-bit gray pixels into palette indices, one row per request. The RGB
 * filter reads input into its own buffer and asks a quantizer for an index per pixel, while the
 * gray filter converts the caller's buffer in place through a 256-entry table, built in its
 * constructor along with a colour ramp. Both give pixels outside the active spans the key index
 * and restart the spans after the row. Key colours have to be set before the rows they should
 * affect are pulled.
 */
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/color/RgbPaletteModel.h>
#include <ovin/filters/quantize/ConvertToPaletted.h>
#include <ovin/filters/quantize/MedianCutQuantize.h>
#include <ovin/filters/quantize/OctreeQuantize.h>

#include "filters/point/Spans.h"
#include "filters/quantize/Palette.h"
#include "rows/NoValidInputs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

namespace OvinFilters {

using Ovin::RgbColor;

// Keeps just the pointer to the quantizer, which must therefore outlive the filter. A null
// quantizer is accepted: pixels inside the spans then get index 0.
ConvertRgbToPaletted::ConvertRgbToPaletted(Ovin::RowProviderInterface* input, const RgbColor* palette, int count,
                                           const QuantizeColorInterface* quantizer)
    : count_(InternalFilters::copyPalette(palette, count, palette_)), quantizer_(quantizer)
{
    if (input == nullptr || !connectInput(input, Ovin::RgbModel(32)))
        Ovin::throwNoValidInputs();
    const Ovin::Size size = input->size();
    init(size, Ovin::RgbPaletteModel(count_, palette_.data()));
    inputRow_.setSize(input->bytesPerRow());
    rowsRemaining_ = input->rowsRemaining();
    width_ = size.width;
}

ConvertRgbToPaletted::~ConvertRgbToPaletted() = default;

// Tells transparent pixels from opaque ones by index. Alpha 0 writes the key without asking the
// quantizer, and a pixel with any other alpha that quantizes to the key gets the replacement. With
// key 5 and replacement 6, an opaque pixel quantized to 5 is written as 6.
template <class Quantizer>
void ConvertRgbToPaletted::quantizeRow(const Quantizer& quantizer, const unsigned char* pixels, unsigned char* out,
                                       int start, int end) const
{
    const std::uint8_t key = std::uint8_t(key_), replacement = std::uint8_t(replacement_);
    for (int x = start; x < end; ++x) {
        const unsigned char* pixel = pixels + 4 * x;
        if (keySet_ && pixel[3] == 0) {
            out[x] = key;
            continue;
        }
        const std::uint8_t index = quantizer.quantizeColor(RgbColor(pixel[0], pixel[1], pixel[2], pixel[3]));
        out[x] = keySet_ && index == key ? replacement : index;
    }
}

void ConvertRgbToPaletted::getNextRow(Ovin::DataBuffer& row)
{
    if (rowsRemaining_ <= 0)
        return;
    input(0)->getNextRow(inputRow_);
    const unsigned char* pixels = inputRow_.dataPtr();
    unsigned char* out = row.dataPtr();
    // The spans below write their own pixels and nothing else, so the rest of the row has to hold
    // the key beforehand.
    if (hasSpanInfo())
        std::memset(out, std::uint8_t(key_), std::size_t(bytesPerRow()));
    // The library's quantizers are read without a virtual call per pixel.
    const auto* medianCut = dynamic_cast<const MedianCutQuantize*>(quantizer_);
    const auto* octree = dynamic_cast<const OctreeQuantize*>(quantizer_);
    InternalFilters::forEachSpan(*this, width_, [&](int start, int end) {
        if (medianCut != nullptr)
            quantizeRow(*medianCut, pixels, out, start, end);
        else if (octree != nullptr)
            quantizeRow(*octree, pixels, out, start, end);
        else if (quantizer_ != nullptr)
            quantizeRow(*quantizer_, pixels, out, start, end);
        else
            std::memset(out + start, 0, std::size_t(end - start));
    });
    restartSpans();
    --rowsRemaining_;
}

int ConvertRgbToPaletted::rowsRemaining()
{
    return rowsRemaining_;
}

// Marks the output palette model as well as the pixels, so that the key entry reads as transparent
// and the replacement as opaque.
void ConvertRgbToPaletted::setPaletteKeyColor(int key, int replacement)
{
    keySet_ = true;
    key_ = key;
    replacement_ = replacement;
    if (const auto* model = dynamic_cast<const Ovin::RgbPaletteModel*>(dataModel())) {
        model->setTransparent(key);
        model->setOpaque(replacement);
    }
}

void ConvertRgbToPaletted::convertColor(Ovin::ImagePixel& pixel) const
{
    // convert works on whatever the base class call leaves in pixel, so the order matters.
    ImageFilter::convertColor(pixel);
    convert(pixel);
}

void ConvertRgbToPaletted::convert(Ovin::ImagePixel& pixel) const
{
    const std::uint8_t index = quantizer_ == nullptr ? 0 : quantizer_->quantizeColor(pixel.rgbColor());
    pixel = Ovin::ImagePixel::palette(index);
}

// Works in integers and rounds ties to even. From 0 to 9 with n = 4 the span is 10: index 1 gives
// 20 / 8 = 2 remainder 4, a tie that stays at 2, while index 3 gives 60 / 8 = 7 remainder 4, a tie
// that goes up to 8.
std::uint8_t ConvertGrayToPaletted::rampChannel(int index, int n, std::uint8_t first, std::uint8_t second)
{
    if (first == second || n <= 0)
        return first;
    // The step runs one past the far end, as the ramp always has; a channel whose ends are equal stays put.
    const int span = std::abs(second - first) - (second > first ? -1 : 1);
    const long long scaled = 2LL * index * span;
    long long step = scaled / (2LL * n);
    const long long twiceRemainder = scaled % (2LL * n);
    if (twiceRemainder > n || (twiceRemainder == n && (step & 1) != 0))
        ++step;
    const long long value = second > first ? first + step : first - step;
    return std::uint8_t(std::clamp<long long>(value, 0, 255));
}

ConvertGrayToPaletted::ConvertGrayToPaletted(Ovin::RowProviderInterface* input, unsigned char lo, unsigned char hi,
                                             RgbColor& first, RgbColor& second, int n)
    : lo_(lo), hi_(hi)
{
    if (input == nullptr || !connectInput(input, Ovin::RgbGrayModel()))
        Ovin::throwNoValidInputs();
    input_ = input;
    if (dynamic_cast<const Ovin::RgbGrayModel*>(input_->dataModel()) == nullptr)
        throw std::bad_cast();
    // At least one entry must exist for n - 1 to be a valid position, and with at most 256 the
    // indices fit a byte.
    n = std::clamp(n, 1, 256);
    for (int i = 0; i < n - 1; ++i)
        palette_[std::size_t(i)] =
            RgbColor(rampChannel(i, n, first.red, second.red), rampChannel(i, n, first.green, second.green),
                     rampChannel(i, n, first.blue, second.blue), 255);
    // The last entry is second itself, alpha included, so the ramp ends exactly there whatever the
    // rounding; the entries before it are opaque. With n = 1 it is the sole entry.
    palette_[std::size_t(n - 1)] = second;
    const Ovin::Size size = input_->size();
    init(size, Ovin::RgbPaletteModel(n, palette_.data()));
    rowsRemaining_ = input_->rowsRemaining();
    width_ = size.width;
    // If hi_ is below lo_ this can be zero or negative, but then no level reaches the branch that
    // divides by it.
    const int levels = hi_ - lo_ + 1;
    for (int level = 0; level < 256; ++level) {
        int index = n - 1;
        if (level < lo_) {
            index = 0;
        } else if (level <= hi_) {
            // Spreads the levels from lo_ to hi_ over n indices, ties to even. For 0 to 255 and n
            // = 16, level 8 gives 256 / 512, a tie that stays at 0; level 24 gives 768 / 512, a
            // tie that goes to 2; level 255 rounds to 16 and is capped at 15.
            const int scaled = 2 * (level - lo_) * n;
            index = scaled / (2 * levels);
            const int twiceRemainder = scaled % (2 * levels);
            if (twiceRemainder > levels || (twiceRemainder == levels && (index & 1) != 0))
                ++index;
            index = std::min(index, n - 1);
        }
        levels_[std::size_t(level)] = std::uint8_t(index);
    }
}

ConvertGrayToPaletted::~ConvertGrayToPaletted() = default;

void ConvertGrayToPaletted::getNextRow(Ovin::DataBuffer& row)
{
    if (rowsRemaining_ <= 0)
        return;
    // The input writes its gray levels straight into the caller's row. Each byte may pass through
    // levels_ once and no more, because a second pass would take an index for a gray level.
    input_->getNextRow(row);
    unsigned char* bytes = row.dataPtr();
    const std::uint8_t key = std::uint8_t(key_);
    if (!hasSpanInfo()) {
        for (int x = 0; x < width_; ++x)
            bytes[x] = levels_[bytes[x]];
    } else {
        // Spans may overlap; the position only moves forward, so no byte is converted twice.
        int position = 0;
        InternalFilters::forEachSpan(*this, width_, [&](int start, int end) {
            for (; position < start; ++position)
                bytes[position] = key;
            for (; position < end; ++position)
                bytes[position] = levels_[bytes[position]];
        });
        // If no span touched the row, position is still 0 here and the whole row becomes the key.
        for (; position < width_; ++position)
            bytes[position] = key;
        restartSpans();
    }
    --rowsRemaining_;
}

int ConvertGrayToPaletted::rowsRemaining()
{
    return rowsRemaining_;
}

// Edits levels_ itself, so rows and single pixels pick up the key without a test per pixel.
// Substitutions made by an earlier call stay in the table.
void ConvertGrayToPaletted::setKeyColor(int key, int replacement)
{
    key_ = key;
    replacement_ = replacement;
    for (int level = 0; level < 256; ++level) {
        std::uint8_t& index = levels_[std::size_t(level)];
        if (level < lo_)
            index = std::uint8_t(key);
        else if (level <= hi_ && index == std::uint8_t(key))
            index = std::uint8_t(replacement);
    }
}

void ConvertGrayToPaletted::convertColor(Ovin::ImagePixel& pixel) const
{
    ImageFilter::convertColor(pixel);
    convert(pixel);
}

void ConvertGrayToPaletted::convert(Ovin::ImagePixel& pixel) const
{
    pixel = Ovin::ImagePixel::palette(levels_[pixel.value8()]);
}

} // namespace OvinFilters
