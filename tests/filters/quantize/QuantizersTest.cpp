/*
 * Checks the palettes that median cut and octree quantizers build from a whole image, and the
 * index each then gives a colour. The tests feed a single row of chosen colours, or a generated
 * image, to a constructor, after which the palette, its size and the lookups can be read at once.
 * Median cut works on cells that drop the low three bits of a channel, while the octree keeps full
 * colours until it has to merge. The order of entries is part of what is checked.
 */
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/filters/quantize/MedianCutQuantize.h>
#include <ovin/filters/quantize/OctreeQuantize.h>

#include "../../color/Rows.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace OvinFilters;
using Ovin::RgbColor;

namespace {

/// One row holding the colours in order.
Testing::RowSource* pixels(const std::vector<RgbColor>& colours)
{
    const int width = int(colours.size());
    // An empty list gives a source without rows. The colours are copied into the lambda because
    // callers pass temporaries.
    return new Testing::RowSource(Ovin::RgbModel(), width, width == 0 ? 0 : 1, [colours](int, std::uint8_t* row) {
        for (std::size_t x = 0; x < colours.size(); ++x) {
            row[4 * x] = colours[x].red;
            row[4 * x + 1] = colours[x].green;
            row[4 * x + 2] = colours[x].blue;
            // Alpha differs from pixel to pixel and is 0 for the first, so a quantizer that let
            // alpha count would miss the expected palettes.
            row[4 * x + 3] = std::uint8_t(x);
        }
    });
}

template <class Quantizer> std::vector<RgbColor> paletteOf(const Quantizer& quantizer)
{
    // The vector must be sized first, as getColors writes into the caller's memory.
    std::vector<RgbColor> colours(std::size_t(quantizer.numColors()));
    quantizer.getColors(colours.data());
    return colours;
}

} // namespace

// A cell's value is the channel with its low three bits cleared: 17, 100, 3 becomes 16, 96, 0. The
// white cell is the exception and gives 255 rather than 248. One occupied cell gives one entry,
// although 16 are wanted.
TEST(MedianCutQuantize, OneColourGivesItsCellValue)
{
    for (auto [colour, expected] : {std::pair{RgbColor(255, 0, 0), RgbColor(248, 0, 0)},
                                    std::pair{RgbColor(255, 255, 255), RgbColor(255, 255, 255)},
                                    std::pair{RgbColor(17, 100, 3), RgbColor(16, 96, 0)}}) {
        MedianCutQuantize quantizer(pixels({colour, colour, colour}), 16);
        EXPECT_EQ(paletteOf(quantizer), std::vector<RgbColor>{expected});
        EXPECT_EQ(quantizer.quantizeColor(colour), 0);
    }
}

TEST(MedianCutQuantize, FewerCellsThanWantedGiveOneBoxACell)
{
    // The last colour falls in cell (8, 128, 0), a neighbour of (0, 128, 0), so five cells are
    // occupied.
    const std::vector<RgbColor> colours{RgbColor(0, 0, 0), RgbColor(64, 0, 0), RgbColor(0, 128, 0), RgbColor(0, 0, 200),
                                        RgbColor(9, 130, 7)};
    MedianCutQuantize quantizer(pixels(colours), 256);
    const std::vector<RgbColor> palette = paletteOf(quantizer);
    ASSERT_EQ(palette.size(), 5u);
    std::set<int> boxes;
    for (const RgbColor colour : colours) {
        const int box = quantizer.quantizeColor(colour);
        boxes.insert(box);
        const RgbColor& entry = palette[std::size_t(box)];
        EXPECT_EQ(entry, RgbColor(std::uint8_t(colour.red & 248), std::uint8_t(colour.green & 248),
                                  std::uint8_t(colour.blue & 248)));
    }
    EXPECT_EQ(boxes.size(), 5u);
    EXPECT_EQ(quantizer.getColorCount(), 4); // the occupied cells outside box 0
    // No pixel fell in yellow's cell, and such cells answer 0, the same as a real member of box 0.
    EXPECT_EQ(quantizer.quantizeColor(RgbColor(255, 255, 0)), 0);
    for (const RgbColor& entry : palette)
        EXPECT_EQ(entry.alpha, 255);
}

TEST(MedianCutQuantize, BoxesAverageTheirPixels)
{
    // Three pixels of cell value 8 and one of 16 in one channel average to 10.
    MedianCutQuantize one(pixels({RgbColor(8, 0, 0), RgbColor(9, 0, 0), RgbColor(15, 0, 0), RgbColor(16, 0, 0)}), 1);
    // 8, 9 and 15 share a cell, so the sum is 3 * 8 + 16 = 40 over 4 pixels.
    EXPECT_EQ(paletteOf(one), std::vector<RgbColor>{RgbColor(10, 0, 0)});

    // Blue has the widest range; the median cut takes cells until half the 8 pixels lie below it.
    MedianCutQuantize two(pixels({RgbColor(0, 0, 0), RgbColor(0, 0, 0), RgbColor(0, 0, 0), RgbColor(0, 8, 40),
                                  RgbColor(0, 8, 40), RgbColor(0, 0, 200), RgbColor(0, 0, 200), RgbColor(0, 0, 200)}),
                          2);
    // Blue 0 holds 3 pixels, short of 4, so blue 40 joins it. Those 5 pixels average 16 / 5 = 3 in
    // green and 80 / 5 = 16 in blue.
    EXPECT_EQ(paletteOf(two), (std::vector<RgbColor>{RgbColor(0, 3, 16), RgbColor(0, 0, 200)}));
    // The modal colour goes by cell, not by box: the first box has more pixels, but its average is
    // no cell. Black also has three pixels, and the tie goes to blue.
    EXPECT_EQ(two.getModalColor(), RgbColor(0, 0, 200));
}

TEST(MedianCutQuantize, EqualRangesSplitOnBlueAndLevelsSplitInTurn)
{
    // The blue cut gives {0, 80} and {160, 240}. Splitting the lower box keeps 0 in place and puts
    // 80 at the end, hence the order 0, 200, 80.
    MedianCutQuantize quantizer(
        pixels({RgbColor(0, 0, 0), RgbColor(80, 80, 80), RgbColor(160, 160, 160), RgbColor(240, 240, 240)}), 3);
    // The first split is on blue (all ranges equal) at the median; then the lower box is split, being earlier.
    EXPECT_EQ(paletteOf(quantizer),
              (std::vector<RgbColor>{RgbColor(0, 0, 0), RgbColor(200, 200, 200), RgbColor(80, 80, 80)}));
}

TEST(MedianCutQuantize, EmptyAndForeignSourcesGiveBlackEntries)
{
    // Without pixels the wanted number of entries is kept, all opaque black; a count above 256 is
    // held to 256.
    MedianCutQuantize empty(pixels({}), 4);
    EXPECT_EQ(paletteOf(empty), std::vector<RgbColor>(4, RgbColor(0, 0, 0, 255)));
    MedianCutQuantize gray(new Testing::RowSource(Ovin::RgbGrayModel(), 8, 8, [](int, std::uint8_t*) {}), 300);
    EXPECT_EQ(gray.numColors(), 256);
    EXPECT_EQ(gray.getModalColor(), RgbColor(0, 0, 0, 255));
}

TEST(OctreeQuantize, FewColoursStayExactInTreeOrder)
{
    const std::vector<RgbColor> colours{RgbColor(255, 255, 255), RgbColor(1, 2, 3), RgbColor(128, 0, 0),
                                        RgbColor(0, 128, 0), RgbColor(1, 2, 3)};
    OctreeQuantize quantizer(pixels(colours), 8);
    // Entries follow the tree from the top bits down, with red weighing more than green and green
    // more than blue, whatever the pixel order. The repeated colour takes one entry.
    EXPECT_EQ(paletteOf(quantizer), (std::vector<RgbColor>{RgbColor(1, 2, 3), RgbColor(0, 128, 0), RgbColor(128, 0, 0),
                                                           RgbColor(255, 255, 255)}));
    EXPECT_EQ(quantizer.quantizeColor(RgbColor(128, 0, 0)), 2);
    EXPECT_EQ(quantizer.quantizeColor(RgbColor(1, 2, 3, 0)), 0);
    // 255 marks a colour with no leaf; it is not an entry of this four-colour palette.
    EXPECT_EQ(quantizer.quantizeColor(RgbColor(0, 0, 255)), 255); // leaves the tree
}

TEST(OctreeQuantize, ReductionMergesTheDeepestSmallestNode)
{
    // 10 and 11 part only in their last bit; the fourth colour forces one reduction with three wanted.
    OctreeQuantize quantizer(pixels({RgbColor(10, 0, 0), RgbColor(10, 0, 0), RgbColor(11, 0, 0),
                                     RgbColor(255, 255, 255), RgbColor(0, 0, 255)}),
                             3);
    // The merged leaf averages its three pixels, (10 + 10 + 11) / 3, rounded down to 10.
    EXPECT_EQ(paletteOf(quantizer),
              (std::vector<RgbColor>{RgbColor(10, 0, 0), RgbColor(0, 0, 255), RgbColor(255, 255, 255)}));
    EXPECT_EQ(quantizer.quantizeColor(RgbColor(11, 0, 0)), 0);
}

TEST(OctreeQuantize, ManyColoursStayWithinTheWantedCount)
{
    Testing::RowSource* rows = new Testing::RowSource(Ovin::RgbModel(), 64, 64, [](int y, std::uint8_t* row) {
        for (int x = 0; x < 64; ++x) {
            row[4 * x] = std::uint8_t(x * 4);
            row[4 * x + 1] = std::uint8_t(y * 4);
            row[4 * x + 2] = std::uint8_t((x ^ y) * 4);
            row[4 * x + 3] = 255;
        }
    });
    OctreeQuantize quantizer(rows, 20);
    // A reduction can fold several leaves at once, so the count may end below 20.
    EXPECT_GE(quantizer.numColors(), 2);
    EXPECT_LE(quantizer.numColors(), 20);
    // Colours taken from the image must still find a leaf after the merging, and never the 255 of
    // a failed lookup.
    for (int y = 0; y < 64; y += 7)
        for (int x = 0; x < 64; x += 5)
            EXPECT_LT(
                quantizer.quantizeColor(RgbColor(std::uint8_t(x * 4), std::uint8_t(y * 4), std::uint8_t((x ^ y) * 4))),
                quantizer.numColors());
}

TEST(OctreeQuantize, WantedCountsOutsideTheRangeMeanAll)
{
    std::vector<RgbColor> colours;
    colours.reserve(40);
    for (int i = 0; i < 40; ++i)
        colours.emplace_back(std::uint8_t(i * 6), std::uint8_t(255 - i), std::uint8_t(i));
    // 2 still counts as outside the range, whereas 3 is obeyed in the reduction test above.
    for (int wanted : {0, 1, 2, 300})
        EXPECT_EQ(OctreeQuantize(pixels(colours), wanted).numColors(), 40) << wanted;
    // An empty image gives an empty palette here, unlike the black entries of median cut.
    EXPECT_EQ(OctreeQuantize(pixels({}), 16).numColors(), 0);
}
