/*
 * Checks two things about reduced and banded decoding: which resolution level is picked for an
 * output size, and that rows decoded in bands equal those of a separate whole decode. The second
 * test encodes a patterned picture to a temporary file, describes it by hand in a `StreamShape`,
 * then takes the decoder through start, hold and component line for successive rows.
 */
#include "formats/jpeg2000/BandDecoder.h"

#include "Streams.h"

#include "support/Files.h"

#include <gtest/gtest.h>

using namespace Jpeg2000;

namespace {

int ramp(int c, int x, int y)
{
    return (x * 5 + y * 3 + c * 40) % 256;
}

} // namespace

// The level is the smallest that still holds the output, and a region read at its own size is never reduced.
TEST(BandDecoder, ChoosesTheLevelThatHoldsTheOutput)
{
    StreamShape shape;
    shape.layout.resolutions = 6;
    struct Case {
        unsigned width, height, outWidth, outHeight;
        int level;
    };
    // With 6 resolutions the levels run from 0 to 5. Level 2 of 300 × 200 is 75 × 50, so an output
    // 75 wide fits it and one 76 wide falls back to level 1. Halving rounds up: 101 becomes 51. 64
    // × 64 would need level 6 to reach one pixel, so it stops at 5.
    const Case cases[] = {
        {1, 1, 1, 1, 0}, {1, 7, 1, 7, 0},   {300, 200, 70, 45, 2}, {300, 200, 75, 50, 2}, {300, 200, 76, 50, 1},
        {2, 2, 1, 1, 1}, {64, 64, 1, 1, 5}, {5000, 5000, 1, 1, 5}, {101, 101, 51, 51, 1}, {10, 10, 20, 20, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(levelFor(shape, c.width, c.height, c.outWidth, c.outHeight), c.level)
            << c.width << " " << c.height << " " << c.outWidth << " " << c.outHeight;
    // A palette forces level 0, where the same sizes gave 2 above: averaged palette indices would
    // name unrelated colours.
    shape.palette = true;
    EXPECT_EQ(levelFor(shape, 300, 200, 70, 45), 0);
}

// Bands of any height give the lines of a whole decode; a region's bands start where the region does.
TEST(BandDecoder, BandsOfAnyHeightGiveTheLinesOfTheWhole)
{
    Testing::TempDir dir;
    const std::string path = dir.file("b.j2k");
    Testing::StreamShape made;
    made.width = 150;
    made.height = 230;
    made.resolutions = 3;
    made.value = ramp;
    ASSERT_TRUE(Testing::encodeStream(path, made));
    const auto theirs = Testing::decodeStream(path);
    ASSERT_TRUE(theirs);
    StreamShape shape;
    shape.path = path;
    shape.source = {Container::CodeStream, 0, 0, false};
    shape.layout = {3, 1, 1, 0, 150, 230};
    shape.x1 = 150;
    shape.y1 = 230;
    shape.components = 1;
    // The budgets run from 1, too small for any real band, to 64 << 20; the lines must not depend
    // on them.
    for (const std::int64_t budget : {std::int64_t(1), std::int64_t(40 << 10), std::int64_t(64) << 20}) {
        SCOPED_TRACE(budget);
        BandDecoder decoder(budget);
        decoder.start(shape, 7, 11, 140, 219, 140, 219, 0, {0});
        std::vector<std::uint8_t> line(140);
        for (int j = 0; j < 219; ++j) {
            const unsigned y = decoder.rowOf(j);
            // Output is as tall as the region, so output row j is picture row 11 + j, ending at
            // 229, the last of 230.
            ASSERT_EQ(y, unsigned(11 + j));
            ASSERT_TRUE(decoder.hold(y));
            decoder.componentLine(0, y, line.data());
            for (unsigned i = 0; i < 140; ++i)
                ASSERT_EQ(line[i], theirs->front().at(7 + i, y)) << i << " " << y;
        }
    }
}
