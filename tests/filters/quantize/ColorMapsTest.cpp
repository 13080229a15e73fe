/*
 * Compares two ways of finding a palette entry for a colour with a plain search over the whole
 * palette. NearestNeighborColormap must agree with that search exactly, for any colour and also
 * when asked for the entry closest to another entry. InverseColormap answers per cell of 8 x 8 x 8
 * colours, so it is asked mostly at cell centres, and for larger palettes a small number of misses
 * is allowed. Ties go to the lowest index throughout, and the palettes hold random alphas because
 * alpha must not matter.
 */
#include <ovin/filters/quantize/ColorMaps.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace OvinFilters;
using Ovin::RgbColor;

namespace {

// The squared distance orders entries just as the root would and stays an integer. Its largest
// value is 3 * 255 * 255 = 195075, well within an int. Alpha is left out on purpose, as the colour
// maps are expected to ignore it.
int distance(RgbColor a, RgbColor b)
{
    return (a.red - b.red) * (a.red - b.red) + (a.green - b.green) * (a.green - b.green) +
           (a.blue - b.blue) * (a.blue - b.blue);
}

/// The lowest index among the nearest entries, by a plain search.
int bruteNearest(const std::vector<RgbColor>& palette, RgbColor colour, int skip = -1)
{
    // -1 stands for nothing found yet, and is returned if the palette is empty or its one entry is
    // skipped. The strict comparison below keeps the first of several equally near entries.
    int best = -1;
    for (int i = 0; i < int(palette.size()); ++i)
        if (i != skip &&
            (best < 0 || distance(palette[std::size_t(i)], colour) < distance(palette[std::size_t(best)], colour)))
            best = i;
    return best;
}

std::vector<RgbColor> randomPalette(std::mt19937& random, int count)
{
    // The language leaves open in which order the four calls in one emplace_back run, so the same
    // seed can give other palettes with another compiler. The tests therefore compare with a
    // search and not with stored indices.
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<RgbColor> palette;
    palette.reserve(count);
    for (int i = 0; i < count; ++i)
        palette.emplace_back(std::uint8_t(byte(random)), std::uint8_t(byte(random)), std::uint8_t(byte(random)),
                             std::uint8_t(byte(random)));
    return palette;
}

// A cell number has 15 bits, five each for red, green and blue from the top. Cell 33 is 0, 1, 1
// and has its centre at 4, 12, 12; the highest centre is 252.
RgbColor cellCentre(int cell)
{
    return RgbColor(std::uint8_t(((cell >> 10) & 31) * 8 + 4), std::uint8_t(((cell >> 5) & 31) * 8 + 4),
                    std::uint8_t((cell & 31) * 8 + 4));
}

} // namespace

TEST(NearestNeighborColormap, AnswersEqualAPlainSearch)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int count : {2, 3, 17, 256}) {
        // Few distinct values make ties and exact duplicates common.
        std::vector<RgbColor> palette = randomPalette(random, count);
        // The mask leaves four reds: 0, 64, 128 and 192. The colours looked up below are masked
        // alike, so equal reds are common there too.
        for (RgbColor& colour : palette)
            colour.red = std::uint8_t(colour.red & 0xC0);
        NearestNeighborColormap map(palette.data(), count);
        for (int i = 0; i < 2000; ++i) {
            const RgbColor colour(std::uint8_t(byte(random) & 0xC0), std::uint8_t(byte(random)),
                                  std::uint8_t(byte(random)), std::uint8_t(byte(random)));
            ASSERT_EQ(map.nearestColor(colour), bruteNearest(palette, colour));
        }
        // An entry is not its own answer, so the search skips i. The smallest count is 2, which
        // leaves at least one candidate.
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(map.indexClosestTo(std::uint8_t(i)), bruteNearest(palette, palette[std::size_t(i)], i));
    }
}

TEST(NearestNeighborColormap, SmallMapsTiesAndDuplicates)
{
    // The entries differ in alpha alone. A lookup gives the lower index even for the colour that
    // equals entry 1 in alpha, and each entry is the other's closest.
    RgbColor two[] = {RgbColor(0, 0, 0), RgbColor(0, 0, 0, 7)};
    NearestNeighborColormap pair(two, 2);
    EXPECT_EQ(pair.nearestColor(RgbColor(0, 0, 0, 7)), 0); // alpha plays no part
    EXPECT_EQ(pair.indexClosestTo(0), 1);
    EXPECT_EQ(pair.indexClosestTo(1), 0);

    RgbColor one[] = {RgbColor(9, 9, 9)};
    EXPECT_EQ(NearestNeighborColormap(one, 1).nearestColor(RgbColor(200, 0, 0)), 0);
    // A count of 0 still gives index 0, so a caller cannot tell an empty map by the answer.
    EXPECT_EQ(NearestNeighborColormap(one, 0).nearestColor(RgbColor(200, 0, 0)), 0);

    // Red 5 is 25 away from entries 0, 1 and 3, and red 15 is 25 away from 1, 2 and 3; the lowest
    // index wins. Entries 1 and 3 are equal and so name each other.
    RgbColor tied[] = {RgbColor(0, 0, 0), RgbColor(10, 0, 0), RgbColor(20, 0, 0), RgbColor(10, 0, 0)};
    NearestNeighborColormap map(tied, 4);
    EXPECT_EQ(map.nearestColor(RgbColor(5, 0, 0)), 0);
    EXPECT_EQ(map.nearestColor(RgbColor(15, 0, 0)), 1);
    EXPECT_EQ(map.indexClosestTo(1), 3);
    EXPECT_EQ(map.indexClosestTo(3), 1);
}

TEST(InverseColormap, CellsTakeTheEntryNearestTheirCentreUpToTheSweeps)
{
    std::mt19937 random(11);
    int palettesWithMisses = 0;
    for (int trial = 0; trial < 20; ++trial) {
        // The first ten palettes have 1, 6, 11 and so on up to 46 entries, the other ten have 256.
        const int count = trial < 10 ? 1 + trial * 5 : 256;
        std::vector<RgbColor> palette = randomPalette(random, count);
        InverseColormap map(palette.data(), count);
        int misses = 0;
        for (int cell = 0; cell < 32768; ++cell) {
            const RgbColor centre = cellCentre(cell);
            const int index = map.nearestColor(centre);
            ASSERT_LT(index, count);
            const int best = bruteNearest(palette, centre);
            // The comparison adds 1 for a cell that did not get its nearest entry. A tie settled
            // for the higher index counts as a miss too, as bruteNearest returns the lower.
            misses += index != best;
        }
        // Up to 99 of the 32768 cells may miss, about 0.3 percent. An index outside the palette is
        // no miss but a failure, caught above.
        EXPECT_LT(misses, 100) << "palette " << trial;
        palettesWithMisses += misses > 0;
    }
    // At least one of the twenty palettes has to come out without a miss.
    EXPECT_LT(palettesWithMisses, 20);
}

TEST(InverseColormap, SmallPalettesMatchAPlainSearchExactly)
{
    std::mt19937 random(3);
    for (int trial = 0; trial < 30; ++trial) {
        // Palettes of one to four entries are allowed no miss at all, unlike the larger ones
        // above.
        std::vector<RgbColor> palette = randomPalette(random, 1 + trial % 4);
        InverseColormap map(palette.data(), int(palette.size()));
        for (int cell = 0; cell < 32768; ++cell)
            ASSERT_EQ(map.nearestColor(cellCentre(cell)), bruteNearest(palette, cellCentre(cell)))
                << "trial " << trial << " cell " << cell;
    }
}

TEST(InverseColormap, ColoursMapByTheirCellsCentre)
{
    // The values 0 to 7 share a cell with its centre at 4. From there entry 0 is 3 * 16 = 48 away
    // and entry 1 is 3 * 4 = 12, so even black, which equals entry 0, maps to entry 1.
    RgbColor pair[] = {RgbColor(0, 0, 0), RgbColor(6, 6, 6)};
    InverseColormap map(pair, 2);
    EXPECT_EQ(map.nearestColor(RgbColor(1, 1, 1)), 1);
    EXPECT_EQ(map.nearestColor(RgbColor(0, 0, 0, 0)), 1);
    EXPECT_EQ(map.nearestColor(RgbColor(250, 250, 250)), 1);

    // Entry 2 repeats the colour of entry 0 with another alpha, so it must not win a single cell.
    RgbColor duplicates[] = {RgbColor(100, 0, 0), RgbColor(200, 0, 0), RgbColor(100, 0, 0, 0)};
    InverseColormap dup(duplicates, 3);
    for (int cell = 0; cell < 32768; ++cell)
        ASSERT_NE(dup.nearestColor(cellCentre(cell)), 2);
    // Entries 0 and 8 lie equally far from the centre 4 of the first cell: the lower keeps it.
    RgbColor tie[] = {RgbColor(0, 4, 4), RgbColor(8, 4, 4)};
    EXPECT_EQ(InverseColormap(tie, 2).nearestColor(RgbColor(3, 3, 3)), 0);

    RgbColor single[] = {RgbColor(30, 60, 90)};
    InverseColormap one(single, 1);
    EXPECT_EQ(one.nearestColor(RgbColor(255, 255, 255)), 0);
    EXPECT_EQ(one.getNumColors(), 1);
    EXPECT_EQ(one.getColors()[0], single[0]);
}

TEST(InverseColormap, CountsBeyondThePaletteAreHeld)
{
    std::mt19937 random(5);
    std::vector<RgbColor> palette = randomPalette(random, 300);
    // Indices have to fit a byte, so the entries from 256 on are dropped.
    InverseColormap big(palette.data(), 300);
    EXPECT_EQ(big.getNumColors(), 256);
    NearestNeighborColormap near(palette.data(), 300);
    // The expected value comes from the first 256 entries, as a closer one among the dropped 44
    // must not be found.
    EXPECT_EQ(near.indexClosestTo(255),
              bruteNearest(std::vector<RgbColor>(palette.begin(), palette.begin() + 256), palette[255], 255));
    // No palette and a count of 0 are accepted, and lookups then give index 0.
    InverseColormap none(nullptr, 0);
    EXPECT_EQ(none.getNumColors(), 0);
    EXPECT_EQ(none.nearestColor(RgbColor(1, 2, 3)), 0);
}
