/*
 * Checks InputClipFilter, which passes on only the part of an input that lies inside a clip
 * rectangle. The box says where the input sits in the clip's coordinates, and the constructor
 * narrows it to the visible part, which then fixes the filter's size. Delivered pixels are
 * compared with the pattern shifted by the cut, and a Log tells how many input rows were pulled.
 * The static `contained` check is tested on its own.
 */
#include <ovin/rows/InputClipFilter.h>

#include "rows/RowFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

using namespace Testing;

namespace {

// Both boxes include their max edges, so {-5, -3, 14, 9} is 20 x 13 pixels. A clip of {0, 0, 99,
// 99} leaves {0, 0, 14, 9}, 15 x 10, after 5 columns and 3 rows are cut.
struct ClipCase {
    const char* name;
    BoundingBox clip, box;
};

const ClipCase kClipCases[] = {
    {"above and left of a clip at the origin", {0, 0, 99, 99}, {-5, -3, 14, 9}},
    {"below the clip's bottom", {0, 0, 30, 30}, {2, 25, 11, 40}},
    {"above and left of a clip away from the origin", {10, 20, 29, 39}, {5, 15, 24, 34}},
    {"below and right of a clip away from the origin", {10, 20, 29, 39}, {25, 35, 44, 54}},
    {"wholly inside", {0, 0, 50, 50}, {3, 4, 12, 8}},
    {"around the clip", {10, 10, 14, 12}, {0, 0, 30, 20}},
    {"left of the clip", {0, 0, 9, 9}, {-10, 0, -1, 5}},
    {"below the clip", {10, 20, 29, 39}, {10, 40, 20, 45}},
};

} // namespace

TEST(InputClipFilter, DeliversTheInputInsideTheClip)
{
    for (const ClipCase& c : kClipCases)
        for (auto bpp : {Attributes::kBits1, Attributes::kBits8, Attributes::kBits32, Attributes::kBits128}) {
            const int bits = DataModel::bitsPerPixel(bpp);
            SCOPED_TRACE(testing::Message() << c.name << ", " << bits << " bits");
            const Size inputSize(c.box.maxX - c.box.minX + 1, c.box.maxY - c.box.minY + 1);
            BoundingBox expected;
            const bool meets = c.clip.getIntersection(c.box, expected);

            Log log;
            BoundingBox box = c.box;
            InputClipFilter clipped(c.clip, new PatternSource(inputSize, bpp, &log), box);
            EXPECT_EQ(clipped.isValid(), meets);
            // Without an overlap the box stays as given and the size is that of the whole input,
            // but no row is offered and the input is not read.
            if (!meets) {
                EXPECT_EQ(box, c.box);
                EXPECT_EQ(clipped.size(), inputSize);
                EXPECT_EQ(clipped.rowsRemaining(), 0);
                DataBuffer row = guardedRow(0);
                clipped.getNextRow(row);
                EXPECT_TRUE(guardsIntact(row, 0));
                EXPECT_EQ(log.pulls, 0);
                continue;
            }
            ASSERT_EQ(box, expected);
            const Size size(box.maxX - box.minX + 1, box.maxY - box.minY + 1);
            ASSERT_EQ(clipped.size(), size);
            EXPECT_EQ(clipped.bytesPerRow(), DataModel::bytesPerRow(size.width, bpp));
            // Rows above the clip are pulled at construction, as the input can only be read in
            // order.
            EXPECT_EQ(log.pulls, box.minY - c.box.minY);

            const int bytes = clipped.bytesPerRow();
            for (int y = 0; y < size.height; ++y) {
                ASSERT_EQ(clipped.rowsRemaining(), size.height - y);
                DataBuffer row = guardedRow(bytes);
                clipped.getNextRow(row);
                for (int x = 0; x < size.width; ++x)
                    ASSERT_EQ(pixelAt(row.dataPtr(), bits, x),
                              patternPixel(x + box.minX - c.box.minX, y + box.minY - c.box.minY, bits))
                        << x << ", " << y;
                ASSERT_TRUE(guardsIntact(row, bytes));
            }
            EXPECT_EQ(clipped.rowsRemaining(), 0);
            DataBuffer row = guardedRow(bytes);
            clipped.getNextRow(row);
            // Reading ends at the last visible row: with rows 25 to 40 and a clip down to 30, 6 of
            // the 16 rows are pulled.
            EXPECT_EQ(log.pulls, box.maxY - c.box.minY + 1);
            EXPECT_EQ(log.overPulls, 0);
        }
}

TEST(InputClipFilter, OwnsItsInputAndSaturatesHugeBoxes)
{
    Log log;
    {
        // INT_MIN to INT_MAX spans 2^32 columns, more than an int holds, so the width stops at
        // INT_MAX. Row 50 misses the clip, which makes the filter invalid.
        BoundingBox box(INT_MIN, 50, INT_MAX, 50);
        InputClipFilter clipped(BoundingBox(0, 0, 9, 9), new PatternSource(Size(4, 1), Attributes::kBits8, &log), box);
        EXPECT_FALSE(clipped.isValid());
        EXPECT_EQ(clipped.size(), Size(INT_MAX, 1));
    }
    EXPECT_EQ(log.deleted, 1);
    EXPECT_EQ(log.pulls, 0);
}

TEST(InputClipFilter, NeverReadsPastANarrowerInput)
{
    // The box claims more columns than the input has: only the input's own pixels are copied.
    Log log;
    BoundingBox box(-2, 0, 9, 1);
    InputClipFilter clipped(BoundingBox(0, 0, 99, 99), new PatternSource(Size(5, 2), Attributes::kBits8, &log), box);
    ASSERT_EQ(clipped.size(), Size(10, 2));
    DataBuffer row = guardedRow(clipped.bytesPerRow());
    clipped.getNextRow(row);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(pixelAt(row.dataPtr(), 8, x), patternPixel(x + 2, 0, 8));
    // Two of the 5 input columns are cut on the left, so 3 remain for the 10 of the clipped box.
    // The others keep the guard value: the filter leaves them unwritten.
    for (int x = 3; x < 10; ++x)
        EXPECT_EQ(row.dataPtr()[x], kGuard);
}

// A source may touch the far edge: 7 + 3 = 10 fits a width of 10, 8 + 3 does not. INT_MAX - 4 + 5
// does not fit an int, so a plain int sum could not be compared with the width.
TEST(InputClipFilter, ContainedChecksBothCornersWithoutOverflow)
{
    struct Case {
        Size image, source;
        Offset at;
        bool contained;
    } const cases[] = {
        {{10, 8}, {10, 8}, {0, 0}, true},
        {{10, 8}, {3, 2}, {7, 6}, true},
        {{10, 8}, {3, 2}, {8, 6}, false},
        {{10, 8}, {3, 2}, {7, 7}, false},
        {{10, 8}, {3, 2}, {-1, 0}, false},
        {{10, 8}, {3, 2}, {0, -1}, false},
        {{10, 8}, {1, 1}, {10, 0}, false},
        {{INT_MAX, 8}, {5, 1}, {INT_MAX - 5, 0}, true},
        {{INT_MAX, 8}, {5, 1}, {INT_MAX - 4, 0}, false},
        {{10, INT_MAX}, {1, INT_MAX}, {0, 1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InputClipFilter::contained(c.image, c.source, c.at), c.contained)
            << c.at.x << ", " << c.at.y << " size " << c.source.width << " x " << c.source.height;
}
