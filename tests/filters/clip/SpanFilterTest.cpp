/*
 * Places scripted shapes on blank image rows and checks which pixel runs the span filter hands out
 * for each row. A case gives the image size, the shapes with their offsets and inside or outside
 * operation, and the runs expected per row. Shapes are combined in the order they are appended,
 * and a later shape's own mode decides whether it is united with the result so far or intersected
 * with it. Runs belong to the row last fetched and can be read again after a restart.
 */
#include <ovin/filters/clip/FilterVersions.h>
#include <ovin/filters/clip/SpanFilter.h>

#include "ClipFixtures.h"

#include <gtest/gtest.h>

#include <climits>

using namespace OvinFilters;
using namespace Testing;

namespace {

constexpr auto kUnion = SpanProviderInterface::kUnion;
constexpr auto kIntersection = SpanProviderInterface::kIntersection;

struct Placed {
    ScriptedShape shape;
    Ovin::Offset offset;
    SpanFilter::Operation operation;
};

std::vector<Runs> throughFilter(int width, int height, const std::vector<Placed>& shapes)
{
    SpanFilter filter(blankRows(width, height));
    for (const Placed& placed : shapes)
        filter.appendSpanProvider(placed.shape, placed.offset, placed.operation);
    // Appending even one shape switches the filter from whole rows to span information.
    EXPECT_EQ(filter.hasSpanInfo(), !shapes.empty());
    return runsOf(filter);
}

} // namespace

TEST(SpanFilter, WithoutShapesEveryRowIsWhole)
{
    // No row has been fetched when the span count is read, so it is 0. Without shapes each row is
    // then one run over the full width.
    SpanFilter filter(blankRows(17, 3));
    EXPECT_FALSE(filter.hasSpanInfo());
    EXPECT_EQ(filter.numSpans(), 0);
    EXPECT_EQ(runsOf(filter), std::vector<Runs>(3, Runs{{0, 17}}));
}

TEST(SpanFilter, PlacesCutsAndCombinesShapes)
{
    // Runs are given as start and length. Shapes share edge pixels in two ways: the outside of 10
    // to 19 in a row of 100 is 0 to 10 and 19 to 99, so pixels 10 and 19 stay in, while an
    // intersection of 0 to 10 with 10 to 20, which share only pixel 10, is empty.
    struct Case {
        const char* what;
        int width, height;
        std::vector<Placed> shapes;
        std::vector<Runs> want;
    };
    // In the first case the offset (-5, 2) moves {0, 10} to -5 through 4, cut to {0, 5}, and {18,
    // 10} to 13 through 22, cut to {13, 7}; {3, 2} falls off the left side. In the case at the
    // ends of int, the first run moves to column 2 and is cut to {2, 8}, although its unshifted
    // end lies past INT_MAX. The second moves far off the row and adds nothing.
    const Case cases[] = {
        {"inside, placed and cut to the row",
         20,
         6,
         {{ScriptedShape({{{0, 10}}, {{18, 10}}, {{3, 2}, {8, 1}}}, kIntersection), {-5, 2}, SpanFilter::kInside}},
         {{}, {}, {{0, 5}}, {{13, 7}}, {{3, 1}}, {}}},
        {"outside takes the gaps with their boundary pixels",
         100,
         3,
         {{ScriptedShape({{{10, 10}}}, kIntersection), {0, 1}, SpanFilter::kOutside}},
         {{{0, 100}}, {{0, 11}, {19, 81}}, {{0, 100}}}},
        {"outside with every run off the row",
         100,
         1,
         {{ScriptedShape({{{-30, 10}, {120, 5}}}, kIntersection), {0, 0}, SpanFilter::kOutside}},
         {{{0, 100}}}},
        {"a later outside shape with no run in the row gives nothing to intersect with",
         100,
         1,
         {{ScriptedShape({{{0, 100}}}, kUnion), {0, 0}, SpanFilter::kInside},
          {ScriptedShape({{{200, 5}}}, kIntersection), {0, 0}, SpanFilter::kOutside}},
         {{}}},
        {"a shape starting above the image",
         10,
         5,
         {{ScriptedShape({{{0, 1}}, {{1, 1}}, {{2, 1}}, {{3, 1}}, {{4, 1}}, {{5, 1}}}, kIntersection),
           {0, -3},
           SpanFilter::kInside}},
         {{{3, 1}}, {{4, 1}}, {{5, 1}}, {}, {}}},
        {"runs sharing one pixel do not intersect",
         30,
         1,
         {{ScriptedShape({{{0, 11}}}, kIntersection), {0, 0}, SpanFilter::kInside},
          {ScriptedShape({{{10, 11}}}, kIntersection), {0, 0}, SpanFilter::kInside}},
         {{}}},
        {"intersection splits a run",
         30,
         1,
         {{ScriptedShape({{{0, 30}}}, kIntersection), {0, 0}, SpanFilter::kInside},
          {ScriptedShape({{{2, 4}, {10, 3}}}, kIntersection), {0, 0}, SpanFilter::kInside}},
         {{{2, 4}, {10, 3}}}},
        {"union joins touching runs",
         30,
         1,
         {{ScriptedShape({{{0, 6}}}, kUnion), {0, 0}, SpanFilter::kInside},
          {ScriptedShape({{{5, 5}, {20, 6}}}, kUnion), {0, 0}, SpanFilter::kInside}},
         {{{0, 10}, {20, 6}}}},
        {"union puts an earlier run first",
         30,
         1,
         {{ScriptedShape({{{10, 5}}}, kUnion), {0, 0}, SpanFilter::kInside},
          {ScriptedShape({{{0, 3}, {12, 9}}}, kUnion), {0, 0}, SpanFilter::kInside}},
         {{{0, 3}, {10, 11}}}},
        {"an absent inside shape that intersects empties its rows",
         10,
         3,
         {{ScriptedShape({{{0, 10}}, {{0, 10}}, {{0, 10}}}, kUnion), {0, 0}, SpanFilter::kInside},
          {ScriptedShape({{{2, 2}}}, kIntersection), {0, 1}, SpanFilter::kInside}},
         {{}, {{2, 2}}, {}}},
        {"offsets near the ends of int",
         10,
         1,
         {{ScriptedShape({{{INT_MAX - 10, 20}}}, kUnion), {-(INT_MAX - 12), 0}, SpanFilter::kInside},
          {ScriptedShape({{{INT_MAX - 1, 1}}}, kUnion), {INT_MAX, 0}, SpanFilter::kInside}},
         {{{2, 8}}}},
        {"an empty row of a first shape that unites covers the row",
         10,
         1,
         {{ScriptedShape({{}}, kUnion), {0, 0}, SpanFilter::kInside}},
         {{{0, 10}}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(throughFilter(c.width, c.height, c.shapes), c.want) << c.what;
}

TEST(SpanFilter, RunsCanBeReadAgain)
{
    SpanFilter filter(blankRows(30, 1));
    filter.appendSpanProvider(ScriptedShape({{{1, 2}, {5, 5}}}, kIntersection), {0, 0}, SpanFilter::kInside);
    Ovin::DataBuffer row(filter.bytesPerRow());
    // The row must be fetched first, since this is what prepares the runs read below.
    filter.getNextRow(row);
    for (int pass = 0; pass < 2; ++pass) {
        int x = 0, length = 0;
        ASSERT_TRUE(filter.getNextSpan(x, length));
        EXPECT_EQ(Span(x, length), Span(1, 2));
        ASSERT_TRUE(filter.getNextSpan(x, length));
        EXPECT_EQ(Span(x, length), Span(5, 5));
        EXPECT_FALSE(filter.getNextSpan(x, length));
        // Goes back to the first run of the same row without fetching another, so the second pass
        // must see the same two runs.
        filter.restartSpans();
    }
}

TEST(SpanFilter, Versions)
{
    // The two libraries carry separate version numbers, so a change to one does not move the
    // other.
    EXPECT_EQ(InternalFilters::InternalFiltersVersion().majorVersion(), 1);
    EXPECT_EQ(InternalFilters::InternalFiltersVersion().minorVersion(), 0);
    EXPECT_EQ(OvinFiltersVersion().majorVersion(), 2);
    EXPECT_EQ(OvinFiltersVersion().minorVersion(), 0);
}
