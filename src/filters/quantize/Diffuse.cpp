/*
 * Dithers by error diffusion, gray to one bit per pixel and 32-bit RGB to palette indices. Each
 * visible pixel takes an output value close to its wanted one and hands the error to three
 * neighbours: the next pixel in scan direction and, in the following row, the pixel below and the
 * one behind that. The shares depend on the input level and come from a table computed at compile
 * time. Rows alternate in direction and errors carry over from row to row through a pair of
 * swapped buffers, so rows have to be produced in order from the first.
 */
#include <ovin/base/Extents.h>
#include <ovin/color/BitonalModel.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/color/RgbPaletteModel.h>
#include <ovin/filters/quantize/Diffuse.h>

#include "base/Rounding.h"
#include "filters/point/Spans.h"
#include "filters/quantize/Palette.h"
#include "rows/NoValidInputs.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace OvinFilters {

using Ovin::DataModelAttributes;
using Ovin::RgbColor;

namespace {

/// Levels at which the weights are given; the table runs linearly between their normalised weights and is
/// symmetric about 127.5.
struct Knot {
    int level;
    // Weights count only relative to each other within a knot; their sums differ, for example 18
    // at level 0, 31 at level 2 and 11 at level 3.
    std::int32_t right, downBehind, down;
};

constexpr Knot kKnots[] = {
    {0, 13, 0, 5}, {1, 13, 0, 5}, {2, 21, 0, 10}, {3, 7, 0, 4},   {4, 8, 0, 5},
    {10, 7, 3, 3}, {22, 3, 2, 1}, {36, 5, 3, 3},  {64, 1, 1, 0},  {72, 5, 7, 1},
    {77, 4, 1, 1}, {85, 4, 1, 1}, {95, 5, 3, 2},  {107, 5, 3, 2}, {127, 4, 1, 1},
};

// Euclid's algorithm. gcd(a, 0) is a, so a zero weight, such as downBehind at the darkest levels,
// does not disturb the reduction.
constexpr std::int64_t gcd(std::int64_t a, std::int64_t b)
{
    while (b != 0) {
        const std::int64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

/// The weights at `level` between two knots, in lowest terms, with their sum.
constexpr Diffuse::Coefficients between(const Knot& a, const Knot& b, int level)
{
    const std::int64_t sumA = a.right + a.downBehind + a.down;
    const std::int64_t sumB = b.right + b.downBehind + b.down;
    const std::int64_t towardsB = level - a.level, towardsA = b.level - level;
    // Blends the normalised weights without fractions by multiplying through by both sums and the
    // knot distance. Level 5 lies between knot 4 (8, 0, 5) and knot 10 (7, 3, 3), each with sum
    // 13: right is 8 * 13 * 5 + 7 * 13 * 1 = 611, the others are 39 and 364, and dividing by 13
    // gives 47, 3 and 28.
    const auto weight = [&](std::int64_t wa, std::int64_t wb) { return wa * sumB * towardsA + wb * sumA * towardsB; };
    std::int64_t w[3] = {weight(a.right, b.right), weight(a.downBehind, b.downBehind), weight(a.down, b.down)};
    const std::int64_t common = gcd(gcd(w[0], w[1]), w[2]);
    for (std::int64_t& value : w)
        value /= common;
    return {std::int32_t(w[0]), std::int32_t(w[1]), std::int32_t(w[2]), std::int32_t(w[0] + w[1] + w[2])};
}

constexpr std::array<Diffuse::Coefficients, 256> makeCoefficients()
{
    std::array<Diffuse::Coefficients, 256> table{};
    std::size_t knot = 0;
    for (int level = 0; level < 128; ++level) {
        // Stops with level between the two knots. A level equal to the upper knot gets exactly
        // that knot's proportions, as towardsA is 0. The last knot sits at 127, the highest level
        // asked for, so knot + 1 stays inside the array.
        while (kKnots[knot + 1].level < level)
            ++knot;
        const Knot& a = kKnots[knot];
        const Knot& b = kKnots[knot + 1];
        table[std::size_t(level)] = between(a, b, level);
        table[std::size_t(255 - level)] = table[std::size_t(level)];
    }
    return table;
}

constexpr std::array<Diffuse::Coefficients, 256> kCoefficients = makeCoefficients();

// These pin knots, blended levels and the mirrored half, so a change to kKnots that affects them
// stops the build until they are updated.
static_assert(kCoefficients[0] == Diffuse::Coefficients{13, 0, 5, 18});
static_assert(kCoefficients[2] == Diffuse::Coefficients{21, 0, 10, 31});
static_assert(kCoefficients[5] == Diffuse::Coefficients{47, 3, 28, 78});
static_assert(kCoefficients[11] == Diffuse::Coefficients{501, 224, 211, 936});
static_assert(kCoefficients[64] == Diffuse::Coefficients{1, 1, 0, 2});
static_assert(kCoefficients[126] == Diffuse::Coefficients{395, 104, 101, 600});
static_assert(kCoefficients[128] == Diffuse::Coefficients{4, 1, 1, 6});
static_assert(kCoefficients[255] == Diffuse::Coefficients{13, 0, 5, 18});

/// Shares `error` out from pixel `x` (element x + 1 of the guarded rows) in scan direction `d`.
inline void distribute(double error, int level, int x, int d, float* current, float* next)
{
    const Diffuse::Coefficients& w = kCoefficients[std::size_t(level)];
    const double share = error / w[3];
    const double ahead = w[0] * share;
    const double behind = w[1] * share;
    // The guard elements at both ends catch shares pushed past the edge of the row. Pixels read
    // elements 1 to width, so that error is dropped, and no edge test is needed.
    current[x + 1 + d] = float(current[x + 1 + d] + ahead);
    next[x + 1 - d] = float(next[x + 1 - d] + behind);
    // The pixel below gets what is left over instead of its own product, so the three parts add up
    // to the error apart from float rounding. At level 100 the weights are 5, 3 and 2, and an
    // error of 100 splits into 50, 30 and 20.
    next[x + 1] = float(next[x + 1] + (error - ahead - behind));
}

} // namespace

const std::array<Diffuse::Coefficients, 256> Diffuse::mThreeCoefs = kCoefficients;

DiffuseGrayToBitonal::DiffuseGrayToBitonal(Ovin::RowProviderInterface* input)
{
    if (input == nullptr || !connectInput(input, Ovin::RgbGrayModel()))
        Ovin::throwNoValidInputs();
    if (const auto* gray = dynamic_cast<const Ovin::RgbGrayModel*>(input->dataModel()))
        for (int level = 0; level < 256; ++level) {
            transparent_[std::size_t(level)] = gray->alpha(std::uint8_t(level)) == 0;
            anyTransparent_ = anyTransparent_ || transparent_[std::size_t(level)];
        }
    Ovin::BitonalModel model;
    // White and transparent pixels both leave a 0 bit in the output, so entry 0 turns transparent
    // as soon as one input level is.
    model.setAlpha(0, anyTransparent_ ? 0 : 255);
    const Ovin::Size size = input->size();
    init(size, model);
    inputRow_.setSize(input->bytesPerRow());
    width_ = std::max(size.width, 0);
    height_ = size.height;
    outputBytes_ = bytesPerRow();
    current_.assign(std::size_t(width_) + 2, 0.0f);
    next_.assign(std::size_t(width_) + 2, 0.0f);
}

DiffuseGrayToBitonal::~DiffuseGrayToBitonal() = default;

void DiffuseGrayToBitonal::getNextRow(Ovin::DataBuffer& row)
{
    if (rowsDone_ >= height_)
        return;
    // After the previous swap this buffer holds errors that are already spent; they must go before
    // new ones are added.
    std::fill(next_.begin(), next_.end(), 0.0f);
    input(0)->getNextRow(inputRow_);
    unsigned char* out = row.dataPtr();
    std::memset(out, 0, std::size_t(outputBytes_));
    const unsigned char* gray = inputRow_.dataPtr();
    const int d = rowsDone_ % 2 == 0 ? 1 : -1;
    for (int i = 0; i < width_; ++i) {
        const int x = d > 0 ? i : width_ - 1 - i;
        const int level = gray[x];
        // A transparent pixel sets no bit but passes on the error it received, so dithering
        // carries across it.
        if (transparent_[std::size_t(level)]) {
            distribute(current_[std::size_t(x) + 1], level, x, d, current_.data(), next_.data());
            continue;
        }
        // Gray 200 with a received error of -80 gives 120: the output is 0, the bit is set, and
        // +120 is passed on.
        const double t = level + double(current_[std::size_t(x) + 1]);
        const double output = t > 127.5 ? 255.0 : 0.0;
        distribute(t - output, level, x, d, current_.data(), next_.data());
        // A set bit is a dark pixel, and the leftmost pixel is the high bit: x = 10 sets 0x20 in
        // byte 1.
        if (output == 0.0)
            out[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
    }
    current_.swap(next_);
    ++rowsDone_;
}

int DiffuseGrayToBitonal::rowsRemaining()
{
    return height_ - rowsDone_;
}

void DiffuseGrayToBitonal::convertColor(Ovin::ImagePixel& pixel) const
{
    ImageFilter::convertColor(pixel);
    // A single pixel has no neighbours to take its error, so this is a plain threshold. On whole
    // levels, below 128 is the same split as 127.5 in the row code.
    if (pixel.type() == DataModelAttributes::kPixelGray)
        pixel = Ovin::ImagePixel::bitonal(pixel.value8() < 128);
}

DiffuseRgbToPalette::DiffuseRgbToPalette(Ovin::RowProviderInterface* input, const RgbColor* palette, int count,
                                         const NearestColorProviderInterface* colourMap)
    : count_(InternalFilters::copyPalette(palette, count, palette_))
{
    if (input == nullptr || !connectInput(input, Ovin::RgbModel(32)))
        Ovin::throwNoValidInputs();
    inputRow_.setSize(input->bytesPerRow());
    const Ovin::Size size = input->size();
    init(size, Ovin::RgbPaletteModel(count_, palette_.data()));
    width_ = std::max(size.width, 0);
    height_ = size.height;
    for (Channel& channel : errors_) {
        channel.current.assign(std::size_t(width_) + 2, 0.0f);
        channel.next.assign(std::size_t(width_) + 2, 0.0f);
    }
    // Without a map from the caller the filter builds and owns one over its own palette copy. A
    // map passed in stays the caller's: it must outlive the filter and return indices valid in
    // palette_, where ditherSpan looks up the colour it wrote.
    if (colourMap == nullptr) {
        ownedMap_ = std::make_unique<InverseColormap>(palette_.data(), count_);
        colourMap = ownedMap_.get();
    }
    colourMap_ = colourMap;
    inverseMap_ = dynamic_cast<const InverseColormap*>(colourMap);
}

DiffuseRgbToPalette::~DiffuseRgbToPalette() = default;

template <class Map>
void DiffuseRgbToPalette::ditherSpan(const Map& map, const unsigned char* input, unsigned char* output, int start,
                                     int end, int direction)
{
    float* current[3] = {errors_[0].current.data(), errors_[1].current.data(), errors_[2].current.data()};
    float* next[3] = {errors_[0].next.data(), errors_[1].next.data(), errors_[2].next.data()};
    for (int i = start; i < end; ++i) {
        // Right-to-left rows walk the span backwards: for start 10 and end 14, i = 10 gives x =
        // 13.
        const int x = direction > 0 ? i : end - 1 - (i - start);
        const unsigned char* pixel = input + 4 * x;
        if (keySet_ && pixel[3] == 0) {
            for (int c = 0; c < 3; ++c)
                distribute(Ovin::roundToEven(current[c][x + 1]), pixel[c], x, direction, current[c], next[c]);
            output[x] = std::uint8_t(key_);
            continue;
        }
        int wanted[3];
        for (int c = 0; c < 3; ++c)
            wanted[c] = Ovin::roundToEven(double(pixel[c]) + double(current[c][x + 1]));
        // The lookup needs byte values, but wanted keeps its unclamped numbers for the error
        // below.
        const RgbColor lookup(std::uint8_t(std::clamp(wanted[0], 0, 255)), std::uint8_t(std::clamp(wanted[1], 0, 255)),
                              std::uint8_t(std::clamp(wanted[2], 0, 255)), 0);
        std::uint8_t index = map.nearestColor(lookup);
        // Done before the error is worked out, so the error is measured against the colour really
        // written.
        if (keySet_ && index == key_)
            index = std::uint8_t(replacement_);
        output[x] = index;
        const RgbColor& chosen = palette_[index];
        const int written[3] = {chosen.red, chosen.green, chosen.blue};
        // Overshoot above 255 is discarded, while negative values are kept down to -255. Wanted
        // 300 against a written 255 leaves 0; wanted -20 against a written 0 leaves -20.
        for (int c = 0; c < 3; ++c)
            distribute(std::clamp(wanted[c], -255, 255) - written[c], pixel[c], x, direction, current[c], next[c]);
    }
}

void DiffuseRgbToPalette::getNextRow(Ovin::DataBuffer& row)
{
    if (rowsDone_ >= height_)
        return;
    for (Channel& channel : errors_)
        std::fill(channel.next.begin(), channel.next.end(), 0.0f);
    input(0)->getNextRow(inputRow_);
    unsigned char* out = row.dataPtr();
    const int direction = rowsDone_ % 2 == 0 ? 1 : -1;
    if (hasSpanInfo())
        std::memset(out, std::uint8_t(key_), std::size_t(bytesPerRow()));
    InternalFilters::forEachSpan(*this, width_, [&](int start, int end) {
        if (inverseMap_ != nullptr)
            ditherSpan(*inverseMap_, inputRow_.dataPtr(), out, start, end, direction);
        else
            ditherSpan(*colourMap_, inputRow_.dataPtr(), out, start, end, direction);
    });
    restartSpans();
    for (Channel& channel : errors_)
        channel.current.swap(channel.next);
    ++rowsDone_;
}

int DiffuseRgbToPalette::rowsRemaining()
{
    return height_ - rowsDone_;
}

void DiffuseRgbToPalette::setPaletteKeyColor(int key, int replacement)
{
    // Indices are written as bytes, so a request outside 0 to 255 is ignored and the earlier key
    // setting stays in force.
    if (key < 0 || key > 255 || replacement < 0 || replacement > 255)
        return;
    keySet_ = true;
    key_ = key;
    replacement_ = replacement;
    if (const auto* model = dynamic_cast<const Ovin::RgbPaletteModel*>(dataModel()))
        if (!model->isTransparent(key)) {
            // If the key entry is already transparent the model is left alone, the replacement's
            // entry included.
            model->setTransparent(key);
            model->setOpaque(replacement);
        }
}

void DiffuseRgbToPalette::convertColor(Ovin::ImagePixel& pixel) const
{
    ImageFilter::convertColor(pixel);
    // Pixels of other types stay as the base class call left them.
    if (pixel.type() == DataModelAttributes::kPixelRgba)
        pixel = Ovin::ImagePixel::palette(colourMap_->nearestColor(pixel.rgbColor()));
}

} // namespace OvinFilters
