/*
 * Checks AlignToBox, which lays an input at an offset into a box and fills what the input leaves
 * open. The cases are read row by row and compared pixel by pixel with a result worked out from
 * the pattern formula, so no reference images are needed. A Log shared with the PatternSource
 * counts pulled rows and deletions and outlives the filter. Further tests cover spans, palette
 * input under an RGB fill, and an RGB fill over gray rows.
 */
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbPaletteModel.h>
#include <ovin/rows/AlignToBox.h>

#include "rows/RowFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

using namespace Testing;

namespace {

// `offset` is the input position shown at the box's top-left corner: box pixel (x, y) shows input
// pixel (x + offset.x, y + offset.y). With offset (-2, -1) the input's first pixel lands in box
// column 2, row 1.
struct AlignCase {
    Size input;
    Offset offset;
    Size box;
};

const AlignCase kAlignCases[] = {
    {{4, 3}, {-2, -1}, {8, 5}},           // fill all round
    {{10, 10}, {3, 4}, {5, 5}},           // a window inside the input
    {{4, 4}, {6, 0}, {3, 4}},             // right of the input
    {{5, 2}, {-3, 0}, {12, 2}},           // fill either side
    {{6, 6}, {2, -2}, {9, 9}},            // cut on the right, fill below
    {{4, 4}, {-100, 2}, {6, 6}},          // left of the box's whole width
    {{4, 4}, {1, 50}, {6, 3}},            // below the input
    {{4, 4}, {INT_MIN, INT_MIN}, {5, 3}}, // extreme offsets
    {{4, 4}, {INT_MAX, INT_MAX}, {5, 3}},
    {{4, 4}, {0, INT_MIN + 1}, {5, 3}},
    {{7, 3}, {0, 0}, {7, 3}}, // the input as it is
};

// Rows the input must have delivered once the box is used up. For a 10 x 10 input at (3, 4) in a 5
// x 5 box, 4 rows are skipped and 5 shown, so 9 are pulled and the last one stays unread.
int expectedPulls(const AlignCase& c)
{
    // An input that ends before the box starts is drained and no more: offset.y 50 over 4 rows
    // gives 4.
    const std::int64_t skipped = std::clamp(c.offset.y, 0, c.input.height);
    std::int64_t crossing = 0;
    for (int r = 0; r < c.box.height; ++r) {
        // Widened first, since a row number added to INT_MAX would overflow an int.
        const std::int64_t y = std::int64_t(r) + c.offset.y;
        crossing += y >= 0 && y < c.input.height;
    }
    return static_cast<int>(skipped + crossing);
}

} // namespace

TEST(AlignToBox, ShowsTheInputInTheBoxAndFillsTheRest)
{
    const std::uint8_t value[16] = {0x9B, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE,
                                    0xF0, 0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69};
    const ImagePixel fill(Attributes::kPixel128, value, sizeof value);
    for (const AlignCase& c : kAlignCases)
        for (auto bpp : {Attributes::kBits1, Attributes::kBits8, Attributes::kBits32, Attributes::kBits64}) {
            const int bits = DataModel::bitsPerPixel(bpp);
            SCOPED_TRACE(testing::Message()
                         << "input " << c.input.width << " x " << c.input.height << " at " << c.offset.x << ", "
                         << c.offset.y << " in " << c.box.width << " x " << c.box.height << ", " << bits << " bits");
            Log log;
            {
                AlignToBox aligned(new PatternSource(c.input, bpp, &log), c.offset, c.box, fill);
                EXPECT_TRUE(aligned.isValid());
                EXPECT_EQ(aligned.size(), c.box);
                EXPECT_EQ(aligned.dataModel()->bitsPerPixel(), bpp);
                // The rows above the box are already pulled by the constructor; a negative offset
                // pulls none.
                EXPECT_EQ(log.pulls, std::clamp(c.offset.y, 0, c.input.height));

                const int bytes = aligned.bytesPerRow();
                ASSERT_EQ(bytes, DataModel::bytesPerRow(c.box.width, bpp));
                for (int r = 0; r < c.box.height; ++r) {
                    ASSERT_EQ(aligned.rowsRemaining(), c.box.height - r);
                    // A fresh buffer for each row, so pixels left from the row before cannot pass
                    // for this one's.
                    DataBuffer row = guardedRow(bytes);
                    aligned.getNextRow(row);
                    for (int x = 0; x < c.box.width; ++x) {
                        const std::int64_t ix = std::int64_t(x) + c.offset.x, iy = std::int64_t(r) + c.offset.y;
                        const bool inside = ix >= 0 && ix < c.input.width && iy >= 0 && iy < c.input.height;
                        const Pixel want = inside ? patternPixel(int(ix), int(iy), bits) : fillPixel(fill, bits);
                        ASSERT_EQ(pixelAt(row.dataPtr(), bits, x), want) << x << ", " << r;
                    }
                    ASSERT_TRUE(guardsIntact(row, bytes));
                }
                EXPECT_EQ(aligned.rowsRemaining(), 0);
                DataBuffer row = guardedRow(bytes);
                aligned.getNextRow(row);
                EXPECT_EQ(log.pulls, expectedPulls(c));
                EXPECT_EQ(log.overPulls, 0);
            }
            EXPECT_EQ(log.deleted, 1);
        }
}

// Box and input match exactly here, and still the source's run (1, 2) is not passed on: each call
// answers with the whole row, with no restart needed.
TEST(AlignToBox, NamesNoSpansEvenOverAnInputThatDoes)
{
    auto* source = new PatternSource(Size(6, 2), Attributes::kBits8);
    source->setSpans({{1, 2}});
    AlignToBox aligned(source, Offset(0, 0), Size(6, 2), ImagePixel::gray(0));
    EXPECT_FALSE(aligned.hasSpanInfo());
    EXPECT_EQ(aligned.numSpans(), 1);
    for (int i = 0; i < 3; ++i) {
        int start = -1, count = -1;
        ASSERT_TRUE(aligned.getNextSpan(start, count));
        EXPECT_EQ(start, 0);
        EXPECT_EQ(count, 6);
    }
}

TEST(AlignToBox, TurnsPaletteRowsIntoRgbForAnRgbFill)
{
    std::vector<RgbColor> colours;
    colours.reserve(256);
    for (int i = 0; i < 256; ++i)
        colours.emplace_back(std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(3 * i), std::uint8_t(255));
    const RgbPaletteModel palette(256, colours.data());
    const ImagePixel fill = ImagePixel::rgba(1, 2, 3, 4);
    const Size input(5, 3);

    AlignToBox aligned(new PatternSource(input, palette), Offset(-1, 1), Size(7, 3), fill);
    ASSERT_TRUE(aligned.isValid());
    EXPECT_EQ(aligned.dataModel()->dataModelType(), Attributes::kModelRgb);
    EXPECT_EQ(aligned.dataModel()->bitsPerPixel(), Attributes::kBits32);
    for (int r = 0; r < 3; ++r) {
        DataBuffer row = guardedRow(aligned.bytesPerRow());
        aligned.getNextRow(row);
        for (int x = 0; x < 7; ++x) {
            const int ix = x - 1, iy = r + 1;
            Pixel want = fillPixel(fill, 32);
            if (ix >= 0 && ix < input.width && iy < input.height) {
                // The input holds palette indices, so the expected colour is looked up: input
                // pixel (0, 1) has index 0 + 31 + 1 = 32, giving (32, 223, 96, 255).
                const RgbColor c = colours[patternPixel(ix, iy, 8).bytes[0]];
                want.bytes = {c.red, c.green, c.blue, c.alpha};
            }
            ASSERT_EQ(pixelAt(row.dataPtr(), 32, x), want) << x << ", " << r;
        }
    }
}

TEST(AlignToBox, DrawsAnRgbFillIntoGrayRowsAsTheyAre)
{
    const RgbGrayModel gray;
    AlignToBox aligned(new PatternSource(Size(2, 1), gray), Offset(-1, 0), Size(4, 1), ImagePixel::rgba(9, 8, 7));
    EXPECT_EQ(aligned.dataModel()->dataModelType(), Attributes::kModelGray);
    DataBuffer row = guardedRow(aligned.bytesPerRow());
    aligned.getNextRow(row);
    // Only the fill's first byte, 9, is drawn; no gray level is computed from 9, 8, 7. The row
    // comes out as 9, 1, 8, 9.
    const std::uint8_t want[4] = {9, patternPixel(0, 0, 8).bytes[0], patternPixel(1, 0, 8).bytes[0], 9};
    EXPECT_TRUE(std::equal(want, want + 4, row.dataPtr()));
}
