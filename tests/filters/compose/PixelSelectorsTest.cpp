/*
 * Checks which pixels ExplodeSelect picks from a seed, and what the fill, copy and cut selectors
 * then do to an image. ExplodeSelect asks a selector whether a pixel may be taken, hands it
 * horizontal runs through setSelected and calls flush once. GridSelector answers from a text grid
 * and keeps the runs, so its selected set can be compared with a separately written breadth-first
 * search. LevelSelector adds a gray-level test to the library's selector bases, and there the
 * outcome is read back from real image contexts.
 */
#include <ovin/color/RgbGrayModel.h>
#include <ovin/filters/compose/PixelSelectors.h>
#include <ovin/image/Image.h>

#include "../../image/ImageFixture.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace OvinFilters;

namespace {

/// A grid of selectable pixels, given as rows of '#' (selectable) and '.', that records what is selected.
class GridSelector final : public PixelSelectorInterface {
public:
    // The width comes from the first row, so there must be at least one row, and the rows must be
    // equally long.
    explicit GridSelector(std::vector<std::string> rows) : rows_(std::move(rows))
    {
        selected_.assign(rows_.size(), std::vector<bool>(rows_[0].size(), false));
    }
    // A selected pixel stops being selectable, so a fill that asks before it takes comes to an
    // end. Positions off the grid answer false before rows_ is indexed.
    bool isSelectable(int x, int y) override
    {
        return inGrid(x, y) && rows_[std::size_t(y)][std::size_t(x)] == '#' &&
               !selected_[std::size_t(y)][std::size_t(x)];
    }
    // The row comes first here, while isSelectable takes x first. A failing assert leaves only
    // this method: the test is marked as failed, but the fill that made the call runs on.
    void setSelected(int row, int x, int count) override
    {
        runs.push_back({row, x, count});
        for (int i = x; i < x + count; ++i) {
            ASSERT_TRUE(inGrid(i, row));
            ASSERT_FALSE(selected_[std::size_t(row)][std::size_t(i)]) << "selected twice: " << i << "," << row;
            selected_[std::size_t(row)][std::size_t(i)] = true;
        }
    }
    void flush() override { ++flushes; }

    bool inGrid(int x, int y) const { return y >= 0 && y < int(rows_.size()) && x >= 0 && x < int(rows_[0].size()); }
    // Pairs are (x, y), the same order as in breadthFirst, so the two sets compare directly.
    std::set<std::pair<int, int>> selected() const
    {
        std::set<std::pair<int, int>> pixels;
        for (std::size_t y = 0; y < selected_.size(); ++y)
            for (std::size_t x = 0; x < selected_[y].size(); ++x)
                if (selected_[y][x])
                    pixels.insert({int(x), int(y)});
        return pixels;
    }

    struct Run {
        int row, x, count;
    };
    // Kept in order of arrival. The runs show how a region was cut up, which the set of selected
    // pixels hides.
    std::vector<Run> runs;
    int flushes = 0;

private:
    std::vector<std::string> rows_;
    std::vector<std::vector<bool>> selected_;
};

/// The seed's region by breadth-first search within the box.
std::set<std::pair<int, int>> breadthFirst(const std::vector<std::string>& rows, Ovin::Offset seed,
                                           Ovin::BoundingBox box, bool eight)
{
    // The seed goes in without a look at the grid or the box, so a caller that wants a true region
    // must pass an open seed.
    std::set<std::pair<int, int>> region{{seed.x, seed.y}};
    std::deque<std::pair<int, int>> queue{{seed.x, seed.y}};
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                // Skips the centre and, for four-connected regions, the steps that move in both x
                // and y.
                if ((dx == 0 && dy == 0) || (!eight && dx != 0 && dy != 0))
                    continue;
                const int nx = x + dx, ny = y + dy;
                // The insert stands last, so only open pixels inside the box enter the region, and
                // its false result for a known pixel keeps that pixel from being queued twice.
                // Negative indexes are stopped by the box alone, so its minimum must not be below
                // 0.
                if (nx < box.minX || nx > box.maxX || ny < box.minY || ny > box.maxY || ny >= int(rows.size()) ||
                    nx >= int(rows[0].size()) || rows[std::size_t(ny)][std::size_t(nx)] != '#' ||
                    !region.insert({nx, ny}).second)
                    continue;
                queue.push_back({nx, ny});
            }
    }
    return region;
}

} // namespace

TEST(ExplodeSelect, SelectsTheRegionABreadthFirstSearchFinds)
{
    // The fixed seed repeats the trials, though the distributions may draw other grids under
    // another standard library. The comparison still holds, as the expected region is computed
    // from the same rows.
    std::mt19937 random(23);
    for (int trial = 0; trial < 400; ++trial) {
        const int width = 3 + trial % 17, height = 2 + trial % 13;
        // The share of open pixels cycles through 0.45, 0.6 and 0.75, giving both scattered and
        // widely connected regions.
        std::bernoulli_distribution open(0.45 + 0.3 * (trial % 3) / 2);
        std::vector<std::string> rows(std::size_t(height), std::string(std::size_t(width), '.'));
        for (std::string& row : rows)
            for (char& c : row)
                c = open(random) ? '#' : '.';
        // Each fourth trial insets the box on three sides. On the smallest grid, 3 x 2, that
        // leaves the single pixel (1, 1), so the box is never empty and maxX is at least 1.
        const Ovin::BoundingBox box = trial % 4 == 0 ? Ovin::BoundingBox(1, 1, width - 2, height - 1)
                                                     : Ovin::BoundingBox(0, 0, width - 1, height - 1);
        Ovin::Offset seed(std::uniform_int_distribution<int>(box.minX, box.maxX)(random),
                          std::uniform_int_distribution<int>(box.minY, box.maxY)(random));
        // An open seed makes select return true and agrees with breadthFirst, which takes the seed
        // unseen.
        rows[std::size_t(seed.y)][std::size_t(seed.x)] = '#';
        // 0 means that setCellSize is not called, so the default cell is tried too.
        const int cellWidth = std::vector<int>{0, 1, 2, 3, 4, 7}[std::size_t(trial % 6)];
        for (bool eight : {false, true}) {
            GridSelector selector(rows);
            ExplodeSelect explode(&selector, box);
            if (cellWidth != 0)
                explode.setCellSize({cellWidth, 3});
            ASSERT_TRUE(explode.select(seed, eight ? ExplodeSelect::kEightConnected : ExplodeSelect::kFourConnected));
            ASSERT_EQ(selector.selected(), breadthFirst(rows, seed, box, eight)) << "trial " << trial;
            EXPECT_EQ(selector.flushes, 1);
            // The default cell is expected to be box.maxX wide: for columns 0 to 2 that is 2, with
            // a cut between columns 1 and 2.
            const int cell = cellWidth != 0 ? cellWidth : box.maxX;
            // The first and last pixel of a run must share a cell. With cells of 4, a run of 3
            // from x = 2 ends at 4 and fails, as 2 / 4 is 0 and 4 / 4 is 1.
            for (const GridSelector::Run& run : selector.runs)
                ASSERT_EQ(run.x / cell, (run.x + run.count - 1) / cell) << "a run crosses a cell boundary";
        }
    }
}

TEST(ExplodeSelect, RegionsThatTheSteppedFillGotWrong)
{
    // Eight-connected: (2, 0) touches (1, 1) diagonally.
    GridSelector diagonal({"#.#", "###"});
    EXPECT_TRUE(ExplodeSelect(&diagonal, Ovin::BoundingBox(0, 0, 2, 1)).select({0, 0}, ExplodeSelect::kEightConnected));
    EXPECT_EQ(diagonal.selected().size(), 5u);
    // Four-connected: (2, 0) only touches (1, 1) diagonally, across the default cell's boundary.
    GridSelector corner({"..#", "##."});
    EXPECT_TRUE(ExplodeSelect(&corner, Ovin::BoundingBox(0, 0, 2, 1)).select({0, 1}, ExplodeSelect::kFourConnected));
    EXPECT_EQ(corner.selected(), (std::set<std::pair<int, int>>{{0, 1}, {1, 1}}));
}

TEST(ExplodeSelect, SeedsAndCells)
{
    GridSelector closed({"#.", ".."});
    // A closed seed yields false and no runs, yet flush is still called once.
    EXPECT_FALSE(ExplodeSelect(&closed, Ovin::BoundingBox(0, 0, 1, 1)).select({1, 1}, ExplodeSelect::kEightConnected));
    EXPECT_TRUE(closed.runs.empty());
    EXPECT_EQ(closed.flushes, 1);

    GridSelector alone({"...", ".#.", "..."});
    EXPECT_TRUE(ExplodeSelect(&alone, Ovin::BoundingBox(0, 0, 2, 2)).select({1, 1}, ExplodeSelect::kFourConnected));
    ASSERT_EQ(alone.runs.size(), 1u);
    EXPECT_EQ(alone.runs[0].row, 1);
    EXPECT_EQ(alone.runs[0].x, 1);
    EXPECT_EQ(alone.runs[0].count, 1);

    // Wherever the seed lies, cells of 4 cut the ten pixels into 0 to 3, 4 to 7 and 8 to 9.
    for (int seed = 0; seed < 10; ++seed) {
        GridSelector line({"##########"});
        ExplodeSelect explode(&line, Ovin::BoundingBox(0, 0, 9, 0));
        explode.setCellSize({4, 4});
        EXPECT_TRUE(explode.select({seed, 0}, ExplodeSelect::kFourConnected));
        // A set, because the order in which the runs arrive depends on the fill and is not part of
        // the check.
        std::set<std::pair<int, int>> runs;
        for (const GridSelector::Run& run : line.runs)
            runs.insert({run.x, run.count});
        EXPECT_EQ(runs, (std::set<std::pair<int, int>>{{0, 4}, {4, 4}, {8, 2}})) << seed;
    }

    // A seed outside the box is selected; the fill spreads from it only inside the box.
    GridSelector outside({"####", "####"});
    EXPECT_TRUE(ExplodeSelect(&outside, Ovin::BoundingBox(0, 1, 3, 1)).select({1, 0}, ExplodeSelect::kFourConnected));
    EXPECT_EQ(outside.selected(), (std::set<std::pair<int, int>>{{1, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}}));

    // A box one column wide leaves a default cell of width 0, which cuts nothing.
    GridSelector column({"#", "#", "#"});
    EXPECT_TRUE(ExplodeSelect(&column, Ovin::BoundingBox(0, 0, 0, 2)).select({0, 1}, ExplodeSelect::kEightConnected));
    EXPECT_EQ(column.selected().size(), 3u);

    Ovin::Offset p(5, 5);
    // Left lowers x and down raises y, so (5, 5) ends at (4, 6). A direction outside the known
    // ones leaves the point alone.
    setTo(p, ExplodeSelect::kLeft);
    setTo(p, ExplodeSelect::kDown);
    setTo(p, ExplodeSelect::Direction(9));
    EXPECT_EQ(p, Ovin::Offset(4, 6));
}

namespace {

using SelectorImages = Testing::ImageSession;

/// Selects the pixels of one gray level that the base has not yet handled.
template <class Base> class LevelSelector final : public Base {
public:
    // The image and level stay here and the remaining arguments go to the base's constructor. The
    // image is not owned and must outlive the selector.
    template <class... Args>
    LevelSelector(Ovin::ImageContext* image, int level, Args&&... args) : Base(args...), image_(image), level_(level)
    {}
    bool isSelectable(int x, int y) override
    {
        // The bounds match the 8 x 6 images below and are tested before getPixel is reached.
        // alreadySelected is needed because a copy leaves the source's level as it was, so the
        // level alone cannot tell a handled pixel.
        return x >= 0 && y >= 0 && x < 8 && y < 6 && !this->alreadySelected(x, y) &&
               image_->getPixel(x, y).value8() == level_;
    }

private:
    Ovin::ImageContext* image_;
    int level_;
};

/// A gray image whose level is 50 inside the rectangle 1..5 x 1..3 and 10 elsewhere.
void paint(Ovin::ImageContext& context)
{
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            context.putPixel(x, y, Ovin::ImagePixel::gray(x >= 1 && x <= 5 && y >= 1 && y <= 3 ? 50 : 10));
}

} // namespace

TEST_F(SelectorImages, FillCopyAndCutWriteTheRegion)
{
    const Ovin::RgbGrayModel gray;
    Ovin::Image source({8, 6}, &gray, Ovin::ImagePixel::gray(0));
    Ovin::Image destination({8, 6}, &gray, Ovin::ImagePixel::gray(0));
    std::unique_ptr<Ovin::ImageContext> from(source.createContext(Ovin::ImageContext::kReadWrite, 4));
    std::unique_ptr<Ovin::ImageContext> to(destination.createContext(Ovin::ImageContext::kReadWrite, 4));
    const Ovin::BoundingBox box(0, 0, 7, 5);
    const auto inside = [](int x, int y) { return x >= 1 && x <= 5 && y >= 1 && y <= 3; };

    paint(*from);
    LevelSelector<FillPixelSelectorBase> fill(from.get(), 50, from.get(), Ovin::ImagePixel::gray(99));
    EXPECT_TRUE(ExplodeSelect(&fill, box).select({3, 2}, ExplodeSelect::kFourConnected));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(from->getPixel(x, y).value8(), inside(x, y) ? 99 : 10);

    // The fill left 99 in the rectangle, so the source is painted again to give the copy its level
    // 50.
    paint(*from);
    LevelSelector<CopyPixelSelectorBase> copy(from.get(), 50, from.get(), to.get(), Ovin::ImagePixel::gray(0));
    EXPECT_TRUE(ExplodeSelect(&copy, box).select({1, 1}, ExplodeSelect::kEightConnected));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(to->getPixel(x, y).value8(), inside(x, y) ? 50 : 0);

    // This builds on the copy: the source is unchanged by it, and the destination already holds 50
    // in the rectangle. The cut takes the frame of level 10 around it, which is connected, so one
    // seed at (0, 0) reaches all of it.
    LevelSelector<CutPixelSelectorBase> cut(from.get(), 10, from.get(), Ovin::ImagePixel::gray(7), to.get());
    EXPECT_TRUE(ExplodeSelect(&cut, box).select({0, 0}, ExplodeSelect::kFourConnected));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            // The frame turns to 7 in the source and arrives as 10 in the destination, while the
            // rectangle keeps 50 in both.
            ASSERT_EQ(from->getPixel(x, y).value8(), inside(x, y) ? 50 : 7);
            ASSERT_EQ(to->getPixel(x, y).value8(), inside(x, y) ? 50 : 10);
        }
}
