/*
 * Builds a palette of at most 256 colours by median cut and maps colours onto it. The constructor
 * counts the source's pixels in 32768 cells of five bits per channel, splits the list of used
 * cells into boxes, averages each box into a colour and notes the box number of each used cell.
 * That number is also the palette index, so quantizeColor needs a single table read.
 */
#include <ovin/filters/quantize/MedianCutQuantize.h>

#include "filters/quantize/Palette.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace OvinFilters {

using Ovin::RgbColor;

namespace {

constexpr int kCellCount = 32768;
constexpr int kMaxColours = 256;
constexpr int kMaxLevel = 255;

int red5(int cell)
{
    return (cell >> 10) & 31;
}
int green5(int cell)
{
    return (cell >> 5) & 31;
}
int blue5(int cell)
{
    return cell & 31;
}

enum Channel : int { kRed = 0, kGreen = 1, kBlue = 2 };

/// The sort key in which `channel` is most significant; the other two follow in a fixed order.
int sortKey(int cell, Channel channel)
{
    // A cell number already has red on top, then green, then blue, so red needs no rearranging.
    // Different cells have different keys, so the sort meets no ties and its result is fully
    // determined.
    switch (channel) {
    case kGreen: return green5(cell) << 10 | red5(cell) << 5 | blue5(cell);
    case kBlue: return blue5(cell) << 10 | red5(cell) << 5 | green5(cell);
    default: return cell;
    }
}

/// Ties to even over exact integers.
int roundedQuotient(long long sum, long long count)
{
    // Needs a positive count and a sum that is not negative. 5 / 2 stays at 2, while 7 / 2 goes up
    // to 4.
    long long quotient = sum / count;
    const long long twice = 2 * (sum % count);
    if (twice > count || (twice == count && (quotient & 1) != 0))
        ++quotient;
    return int(quotient);
}

} // namespace

/// One box of cells: a run of the sorted cells with its pixel count and bounds in cell colour values.
struct MedianCutQuantize::Cube {
    // Both ends are inclusive positions in sortedCells_; last below first means an empty box.
    int first = 0;
    int last = -1;
    long long count = 0;
    int level = 0;
    std::array<int, 3> minimum{255, 255, 255};
    std::array<int, 3> maximum{0, 0, 0};

    // Has to be called again whenever first or last changes. Values are the low edges of the
    // cells, multiples of 8 from 0 to 248.
    void bound(const std::vector<int>& sorted)
    {
        minimum = {255, 255, 255};
        maximum = {0, 0, 0};
        for (int p = first; p <= last; ++p) {
            const int cell = sorted[std::size_t(p)];
            const std::array<int, 3> value{red5(cell) << 3, green5(cell) << 3, blue5(cell) << 3};
            for (int c = 0; c < 3; ++c) {
                minimum[std::size_t(c)] = std::min(minimum[std::size_t(c)], value[std::size_t(c)]);
                maximum[std::size_t(c)] = std::max(maximum[std::size_t(c)], value[std::size_t(c)]);
            }
        }
    }
};

MedianCutQuantize::MedianCutQuantize(Ovin::RowProviderInterface* source, int colours) : boxOfCell_(kCellCount, 0)
{
    std::vector<long long> counts(kCellCount, 0);
    readCells(source, counts);
    // The constructor takes ownership of the source, so the caller must not use or delete it
    // afterwards.
    delete source;

    // With colours at 1 or below the split loop never runs, and the palette still gets one entry.
    const int wanted = std::min(colours, kMaxColours);
    for (int cell = 0; cell < kCellCount; ++cell)
        if (counts[std::size_t(cell)] != 0)
            sortedCells_.push_back(cell);

    std::vector<Cube> boxes(1);
    boxes[0].last = int(sortedCells_.size()) - 1;
    for (const long long count : counts)
        boxes[0].count += count;
    boxes[0].bound(sortedCells_);

    while (int(boxes.size()) < wanted) {
        Cube* chosen = nullptr;
        // Takes the box with the fewest splits behind it, the earliest on a tie, so splitting
        // proceeds level by level. A box of one cell cannot be divided.
        for (Cube& box : boxes)
            if (box.first != box.last && box.level < kMaxLevel && (chosen == nullptr || box.level < chosen->level))
                chosen = &box;
        if (chosen == nullptr)
            break;
        const std::array<int, 3> range{chosen->maximum[0] - chosen->minimum[0], chosen->maximum[1] - chosen->minimum[1],
                                       chosen->maximum[2] - chosen->minimum[2]};
        // Picks the widest channel. The comparisons are strict, so on equal ranges blue wins over
        // green, and both win over red.
        Channel channel = kBlue;
        if (range[kGreen] > range[kBlue])
            channel = kGreen;
        if (range[kRed] > range[std::size_t(channel)])
            channel = kRed;
        // Reorders this box's own run and nothing else, so the positions held by other boxes stay
        // valid.
        if (chosen->first < chosen->last)
            std::sort(sortedCells_.begin() + chosen->first, sortedCells_.begin() + chosen->last + 1,
                      [channel](int a, int b) { return sortKey(a, channel) < sortKey(b, channel); });

        // Moves p forward until the lower part holds half the pixels. Stopping at last leaves the
        // upper part of a box with cells at least one, and as each listed cell has a pixel, the
        // lower part gets one too. With counts 5, 1, 1, 1 half is 4, so the first cell alone forms
        // the lower box.
        const long long half = chosen->count / 2;
        long long sum = 0;
        int p = chosen->first;
        for (; p < chosen->last && sum < half; ++p)
            sum += counts[std::size_t(sortedCells_[std::size_t(p)])];

        Cube upper;
        upper.first = p;
        upper.last = chosen->last;
        upper.count = chosen->count - sum;
        upper.level = chosen->level + 1;
        upper.bound(sortedCells_);
        chosen->last = p - 1;
        chosen->count = sum;
        chosen->level += 1;
        chosen->bound(sortedCells_);
        // chosen points into boxes, and push_back may move the storage, so the writes through it
        // have to come first.
        boxes.push_back(upper);
    }

    colours_.reserve(boxes.size());
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        const Cube& box = boxes[k];
        std::array<long long, 3> sums{};
        for (int p = box.first; p <= box.last; ++p) {
            const int cell = sortedCells_[std::size_t(p)];
            const long long count = counts[std::size_t(cell)];
            sums[0] += (red5(cell) << 3) * count;
            sums[1] += (green5(cell) << 3) * count;
            sums[2] += (blue5(cell) << 3) * count;
            boxOfCell_[std::size_t(cell)] = int(k);
        }
        RgbColor colour(0, 0, 0, 255);
        if (box.count > 0) {
            colour.red = std::uint8_t(roundedQuotient(sums[0], box.count));
            colour.green = std::uint8_t(roundedQuotient(sums[1], box.count));
            colour.blue = std::uint8_t(roundedQuotient(sums[2], box.count));
            // Cell values end at 248, so a box of the brightest cell would average to a light
            // gray; it is raised to full white.
            if (colour.red == 248 && colour.green == 248 && colour.blue == 248)
                colour = RgbColor(255, 255, 255, 255);
        }
        colours_.push_back(colour);
    }
}

MedianCutQuantize::~MedianCutQuantize() = default;

void MedianCutQuantize::readCells(Ovin::RowProviderInterface* source, std::vector<long long>& counts)
{
    if (source != nullptr) {
        width_ = source->size().width;
        height_ = source->size().height;
    }
    InternalFilters::forEachRgbaPixel(source, [&](int red, int green, int blue) {
        ++counts[std::size_t(
            InverseColormap::cellOf(RgbColor(std::uint8_t(red), std::uint8_t(green), std::uint8_t(blue))))];
    });
}

unsigned char MedianCutQuantize::quantizeColor(RgbColor colour) const
{
    // Cells that no source pixel fell into were never assigned a box and yield index 0.
    return std::uint8_t(boxOfCell_[std::size_t(InverseColormap::cellOf(colour))]);
}

void MedianCutQuantize::getColors(RgbColor* colours) const
{
    // The caller's array needs room for one colour per box, up to 256.
    std::copy(colours_.begin(), colours_.end(), colours);
}

int MedianCutQuantize::getColorCount() const
{
    return int(std::count_if(boxOfCell_.begin(), boxOfCell_.end(), [](int box) { return box > 0; }));
}

RgbColor MedianCutQuantize::getModalColor() const
{
    const auto modal = std::max_element(boxOfCell_.begin(), boxOfCell_.end());
    const int cell = *modal > 0 ? int(modal - boxOfCell_.begin()) : 0;
    // Moves each five-bit part to the top of its byte: cell 1091 gives 8, 16 and 24.
    return RgbColor(std::uint8_t((cell >> 7) & 248), std::uint8_t((cell >> 2) & 248), std::uint8_t((cell & 31) << 3),
                    255);
}

} // namespace OvinFilters
