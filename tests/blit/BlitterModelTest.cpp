/*
 * Drives the stitchers, splitters and copiers built by the factory functions with random runs of
 * pixels and compares the bytes they leave with an expected image worked out beside them. The
 * expected image starts as a snapshot of the destination's storage, is changed through pixelAt and
 * putPixel, and is then compared as a whole, so a stray write fails a test just as a wrong pixel
 * does. Stitchers and splitters carry state between calls: rows, increments and adjacent rows are
 * set first, and blit or copy then works from them. Each test seeds its own engine with a fixed
 * number, so its draws do not depend on which other tests ran.
 */
#include "blit/PixelModel.h"

#include <ovin/blit/BlitterFactories.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

// Every blitter against the one-pixel-at-a-time model, over sizes, directions, transparency, unaligned bit and
// byte positions, strides that are no whole number of pixels, and guard bytes around every buffer.

using namespace Ovin;
using namespace Testing;

namespace {

// Random trials run for one object. The same stitcher, splitter or copier serves all of them, so
// state left over from one trial would spoil the next.
constexpr int kTrials = 120;

struct Piece {
    Guarded tile;
    int first;
    int count;
};

/// Splits `count` into pieces of at most `most`.
std::vector<int> lengths(std::mt19937& random, int count, int most)
{
    // The pieces add up to exactly count, since a piece is capped by what remains: 10 with most 4
    // may give 3, 4, 1, 2. A count of 0 gives no pieces. most must be at least 1, or the range
    // handed to uniform would be empty.
    std::vector<int> result;
    while (count > 0) {
        result.push_back(uniform(random, 1, std::min(count, most)));
        count -= result.back();
    }
    return result;
}

} // namespace

// One destination row is assembled from several tiles, with the stitcher itself remembering where
// the next piece goes.
TEST(Stitchers, RowsEqualTheModel)
{
    std::mt19937 random(1);
    for (Kind kind : everyKind(false)) {
        for (auto progression : {RowStitcher::kLeftRight, RowStitcher::kRightLeft}) {
            SCOPED_TRACE(kind.name() + " progression " + std::to_string(progression));
            PixelSource source(kind, random);
            // Declared before the stitcher and so destroyed after it, which keeps the address
            // passed to the factory valid for the stitcher's whole life.
            const ImagePixel key = source.keyPixel(false);
            std::unique_ptr<RowStitcher> stitcher(
                newRowStitcher(sizeOf(kind.bits), progression, kind.transparent(), &key));
            ASSERT_TRUE(stitcher);
            for (int trial = 0; trial < kTrials; ++trial) {
                // The declarators are evaluated in order, so each range can use the value before
                // it. start + count never exceeds width, and count may be 0.
                const int width = uniform(random, 1, 150), start = uniform(random, 0, width - 1);
                const int count = uniform(random, 0, width - start), tileWidth = uniform(random, 1, 40);
                const int stride = static_cast<int>(rowBytes(kind.bits, tileWidth)) + uniform(random, 0, 5);
                // The tile holds three rows and only this one is read, so a stitcher that ignores
                // its row offset picks up random bytes instead.
                const int tileRow = uniform(random, 0, 2);
                Guarded row(rowBytes(kind.bits, width), random);
                // auto makes a copy of the storage, guards included. row.inside(expected) then
                // finds the pixel area within that copy.
                auto expected = row.storage();

                stitcher->setSourceIncrement(stride, tileRow);
                stitcher->setDestination(row.data(), start, count);
                int taken = 0;
                // No piece is longer than tileWidth, so a run starting at first fits in one tile
                // row.
                for (int length : lengths(random, count, tileWidth)) {
                    // A fresh tile per piece, so a stitcher that goes on reading an earlier tile
                    // gives different pixels.
                    Guarded tile(static_cast<std::size_t>(stride) * 3, random);
                    std::uint8_t* tileRowStart = tile.data() + stride * tileRow;
                    const int first = uniform(random, 0, tileWidth - length);
                    source.fill(tileRowStart, first, length);
                    // taken runs on across pieces while k restarts. With start 5, count 7 and
                    // pieces of 4 and 3, left to right fills 5 to 8 and then 9 to 11; right to
                    // left fills 11 down to 8 and then 7 down to 5.
                    for (int k = 0; k < length; ++k, ++taken) {
                        const Pixel pixel = pixelAt(tileRowStart, kind.bits, first + k);
                        const int at =
                            progression == RowStitcher::kLeftRight ? start + taken : start + count - 1 - taken;
                        // A skipped pixel leaves the destination's random content in place but
                        // still uses up its position, because taken advances either way.
                        if (!source.skips(pixel))
                            putPixel(row.inside(expected), kind.bits, at, pixel);
                    }
                    stitcher->blit(tile.data(), first, length);
                    // An empty piece must neither write nor move the stitcher's position; if it
                    // moved, the next piece would land in the wrong place.
                    stitcher->blit(tile.data(), first, 0);
                }
                ASSERT_EQ(row.storage(), expected) << "trial " << trial;
            }
        }
    }
}

// A tile column becomes part of a destination row here. Where the stitcher supports it, columns
// beside it go to further rows in the same pass.
TEST(Stitchers, ColumnsEqualTheModelWithAdjacentRows)
{
    std::mt19937 random(2);
    for (Kind kind : everyKind(false)) {
        for (auto progression : {RowStitcher::kTopDown, RowStitcher::kBottomUp}) {
            SCOPED_TRACE(kind.name() + " progression " + std::to_string(progression));
            PixelSource source(kind, random);
            const ImagePixel key = source.keyPixel(false);
            std::unique_ptr<RowStitcher> stitcher(
                newRowStitcher(sizeOf(kind.bits), progression, kind.transparent(), &key));
            ASSERT_TRUE(stitcher);
            auto* withAdjacent = dynamic_cast<ColumnStitcher*>(stitcher.get());
            // Only opaque stitchers deeper than one bit offer adjacent rows. For the rest the cast
            // gives null, and the adjacent branches below are not taken.
            EXPECT_EQ(withAdjacent != nullptr, kind.bits > 1 && !kind.transparent());
            for (int trial = 0; trial < kTrials; ++trial) {
                const int width = uniform(random, 1, 150), start = uniform(random, 0, width - 1);
                // At least 3 pixels wide, so that a column with a neighbour on both sides exists.
                const int count = uniform(random, 0, width - start), tileWidth = uniform(random, 3, 40);
                const int tileRows = uniform(random, 1, 30);
                const int stride = static_cast<int>(rowBytes(kind.bits, tileWidth)) + uniform(random, 0, 5);
                const int direction = random() % 2 ? 1 : -1;
                const bool adjacent = withAdjacent && random() % 2;
                // Several neighbouring columns, in rows `spacing` apart, or the one next to it.
                const bool several = random() % 2;
                // Limited to half of tileWidth - 1, which leaves at least one column with this
                // many neighbours on either side. A width of 10 allows up to 4.
                const int extra = several ? uniform(random, 1, std::min(9, (tileWidth - 1) / 2)) : 1;
                // Keeps column - extra and column + extra inside the tile, whichever direction is
                // used. With width 10 and extra 4 the column is 4 or 5, and its neighbours reach
                // at most from 0 to 9.
                const int column = uniform(random, extra, tileWidth - 1 - extra);
                // No smaller than one full row, so the neighbour rows cannot overlap.
                const std::ptrdiff_t spacing = std::ptrdiff_t(rowBytes(kind.bits, width)) + uniform(random, 0, 9);
                Guarded row(rowBytes(kind.bits, width), random), neighbours(std::size_t(spacing) * extra, random);
                auto expected = row.storage(), expectedNeighbours = neighbours.storage();

                stitcher->setSourceIncrement(stride, column);
                if (withAdjacent) // holds only until the next destination
                    withAdjacent->setAdjacentDestinations(neighbours.data(), spacing, extra, -direction);
                // This call has to come between the two adjacent settings. It must drop the first
                // one, which points the wrong way; if that survived in a trial without adjacent
                // rows, the neighbours comparison at the end would fail.
                stitcher->setDestination(row.data(), start, count);
                if (adjacent && several)
                    withAdjacent->setAdjacentDestinations(neighbours.data(), spacing, extra, direction);
                else if (adjacent)
                    withAdjacent->setAdjacentDestination(neighbours.data(), direction);
                int taken = 0;
                for (int length : lengths(random, count, tileRows)) {
                    Guarded tile(static_cast<std::size_t>(stride) * tileRows, random);
                    const int first = uniform(random, 0, tileRows - length);
                    for (int k = 0; k < length; ++k, ++taken) {
                        std::uint8_t* tileRow = tile.data() + stride * (first + k);
                        // Only the main column gets pixels from the source. The neighbouring ones
                        // keep the tile's random bytes, which will do because adjacent columns are
                        // used for opaque kinds only and go through no skip test.
                        source.fill(tileRow, column, 1);
                        const Pixel pixel = pixelAt(tileRow, kind.bits, column);
                        const int at = progression == RowStitcher::kTopDown ? start + taken : start + count - 1 - taken;
                        if (!source.skips(pixel))
                            putPixel(row.inside(expected), kind.bits, at, pixel);
                        // This k hides the outer one, which has already done its work in tileRow
                        // and at. With column 5, direction -1 and extra 2, column 4 goes to the
                        // first neighbour row and column 3 to the second, both at the same
                        // position.
                        for (int k = 1; adjacent && k <= extra; ++k)
                            putPixel(neighbours.inside(expectedNeighbours) + (k - 1) * spacing, kind.bits, at,
                                     pixelAt(tileRow, kind.bits, column + k * direction));
                    }
                    stitcher->blit(tile.data(), first, length);
                }
                ASSERT_EQ(row.storage(), expected) << "trial " << trial;
                // Checked in trials without adjacent rows too, where the neighbours must come
                // through untouched.
                ASSERT_EQ(neighbours.storage(), expectedNeighbours) << "trial " << trial;
            }
        }
    }
}

TEST(Splitters, RowsEqualTheModel)
{
    std::mt19937 random(3);
    for (Kind kind : everyKind(false)) {
        if (kind.transparency == Transparency::kAlpha)
            continue; // the 32-bit splitters always compare with the key
        // The value 7 is no named progression in use here. The model tests only for kLeftRight, so
        // 7 is expected to behave like kRightLeft.
        for (auto progression : {RowSplitter::kLeftRight, RowSplitter::kRightLeft, RowSplitter::Progression(7)}) {
            SCOPED_TRACE(kind.name() + " progression " + std::to_string(progression));
            PixelSource source(kind, random);
            const ImagePixel key = source.keyPixel(false);
            std::unique_ptr<RowSplitter> splitter(
                newRowSplitter(sizeOf(kind.bits), progression, kind.transparent(), &key));
            ASSERT_TRUE(splitter);
            // Plain splitters, and all 1-bit ones, mirror about the source width; the others within the run.
            const bool mirrors = !kind.transparent() || kind.bits == 1;
            for (int trial = 0; trial < kTrials; ++trial) {
                const int width = uniform(random, 1, 150), tileWidth = uniform(random, 1, 60);
                Guarded image(rowBytes(kind.bits, width), random);
                source.fill(image.data(), 0, width);
                splitter->setSourceRow(image.data(), width);
                // Arbitrary numbers that the model does not use: a row splitter's result must not
                // depend on the destination increment.
                splitter->setDestinationIncrement(uniform(random, 1, 99), uniform(random, 0, 99));
                // Several copies follow one setSourceRow, so the source row and its width must
                // outlast a copy.
                for (int copy = 0; copy < 3; ++copy) {
                    const int count = uniform(random, 0, std::min(width, tileWidth));
                    const int sourceStart = uniform(random, 0, width - count);
                    const int first = uniform(random, 0, tileWidth - count);
                    Guarded tile(rowBytes(kind.bits, tileWidth), random);
                    auto expected = tile.storage();
                    for (int i = 0; i < count; ++i) {
                        // With width 10, sourceStart 2, count 3 and first 4, a mirroring splitter
                        // puts source pixels 7, 6, 5 at 4, 5, 6, so sourceStart counts from the
                        // right end. One that does not mirror puts 2, 3, 4 at 6, 5, 4. Forward
                        // puts 2, 3, 4 at 4, 5, 6.
                        const bool forward = progression == RowSplitter::kLeftRight;
                        const int from = forward || !mirrors ? sourceStart + i : width - 1 - sourceStart - i;
                        const int to = forward || mirrors ? first + i : first + count - 1 - i;
                        const Pixel pixel = pixelAt(image.data(), kind.bits, from);
                        if (!source.skips(pixel))
                            putPixel(tile.inside(expected), kind.bits, to, pixel);
                    }
                    splitter->copy(tile.data(), first, sourceStart, count);
                    ASSERT_EQ(tile.storage(), expected) << "trial " << trial;
                }
            }
        }
    }
}

// The inverse of the column stitcher test: a run of one source row goes down a tile column, and an
// optional second row fills the column beside it.
TEST(Splitters, ColumnsEqualTheModelWithAdjacentRows)
{
    std::mt19937 random(4);
    for (Kind kind : everyKind(false)) {
        if (kind.transparency == Transparency::kAlpha)
            continue;
        for (auto progression : {RowSplitter::kTopDown, RowSplitter::kBottomUp}) {
            SCOPED_TRACE(kind.name() + " progression " + std::to_string(progression));
            PixelSource source(kind, random);
            const ImagePixel key = source.keyPixel(false);
            std::unique_ptr<RowSplitter> splitter(
                newRowSplitter(sizeOf(kind.bits), progression, kind.transparent(), &key));
            ASSERT_TRUE(splitter);
            auto* withAdjacent = dynamic_cast<ColumnSplitter*>(splitter.get());
            EXPECT_EQ(withAdjacent != nullptr, kind.bits > 1 && !kind.transparent());
            const bool mirrors = !kind.transparent() || kind.bits == 1;
            for (int trial = 0; trial < kTrials; ++trial) {
                const int width = uniform(random, 1, 120), tileWidth = uniform(random, 3, 70);
                // Leaves out the first and last columns, so column + direction is inside the tile
                // for either sign.
                const int tileRows = uniform(random, 1, 40), column = uniform(random, 1, tileWidth - 2);
                const int direction = random() % 2 ? 1 : -1;
                const bool adjacent = withAdjacent && random() % 2;
                Guarded image(rowBytes(kind.bits, width), random), neighbours(rowBytes(kind.bits, width), random);
                source.fill(image.data(), 0, width);
                if (withAdjacent) // holds only until the next source row
                    withAdjacent->setAdjacentRow(neighbours.data(), -direction);
                // Must discard the adjacent row set just before. Otherwise a trial without one
                // would also write the column on the opposite side, which the tile comparison
                // would show.
                splitter->setSourceRow(image.data(), width);
                if (adjacent)
                    withAdjacent->setAdjacentRow(neighbours.data(), direction);
                // Takes the tile width in pixels, whereas the stitchers' setSourceIncrement is
                // given a stride in bytes. Tile rows here therefore have no extra padding.
                splitter->setDestinationIncrement(tileWidth, column);

                const int count = uniform(random, 0, std::min(width, tileRows));
                const int sourceStart = uniform(random, 0, width - count), first = uniform(random, 0, tileRows - count);
                const std::size_t stride = rowBytes(kind.bits, tileWidth);
                Guarded tile(stride * tileRows, random);
                auto expected = tile.storage();
                for (int j = 0; j < count; ++j) {
                    const bool down = progression == RowSplitter::kTopDown;
                    // With width 10, sourceStart 2 and count 3, top down reads 2, 3, 4, a
                    // mirroring bottom up reads 7, 6, 5, and one that does not mirror reads 4, 3,
                    // 2. The tile rows are filled downwards in all three cases.
                    const int from =
                        down ? sourceStart + j : (mirrors ? width - 1 - sourceStart - j : sourceStart + count - 1 - j);
                    std::uint8_t* tileRow = tile.inside(expected) + stride * (first + j);
                    const Pixel pixel = pixelAt(image.data(), kind.bits, from);
                    if (!source.skips(pixel))
                        putPixel(tileRow, kind.bits, column, pixel);
                    // The neighbour row is read at the same index as the main row, so mirroring
                    // applies to both. No skip test is needed, as adjacent rows occur only with
                    // opaque kinds.
                    if (adjacent)
                        putPixel(tileRow, kind.bits, column + direction, pixelAt(neighbours.data(), kind.bits, from));
                }
                splitter->copy(tile.data(), first, sourceStart, count);
                ASSERT_EQ(tile.storage(), expected) << "trial " << trial;
            }
        }
    }
}

TEST(Copiers, CopiesAndDrawsEqualTheModel)
{
    std::mt19937 random(5);
    for (Kind kind : everyKind(true)) {
        SCOPED_TRACE(kind.name());
        PixelSource source(kind, random);
        const ImagePixel key = source.keyPixel(true);
        std::unique_ptr<PixelCopier> copier(newPixelCopier(sizeOf(kind.bits), kind.transparent(), &key));
        ASSERT_TRUE(copier);
        for (int trial = 0; trial < kTrials; ++trial) {
            const int width = uniform(random, 1, 200), count = uniform(random, 0, width);
            // The two starts are drawn independently, so source and destination are usually
            // aligned differently within a byte or word.
            const int sourceStart = uniform(random, 0, width - count), start = uniform(random, 0, width - count);
            Guarded from(rowBytes(kind.bits, width), random), to(rowBytes(kind.bits, width), random);
            source.fill(from.data(), 0, width);
            auto expected = to.storage();
            for (int i = 0; i < count; ++i) {
                const Pixel pixel = pixelAt(from.data(), kind.bits, sourceStart + i);
                if (!source.skips(pixel))
                    putPixel(to.inside(expected), kind.bits, start + i, pixel);
            }
            copier->copy(to.data(), start, from.data(), sourceStart, count);
            ASSERT_EQ(to.storage(), expected) << "copy, trial " << trial;

            // A fill makes no transparency test, even with the key itself.
            Pixel colour = trial % 4 == 0 ? source.key() : source.next();
            // Cycles through 0, 0x40 and 0x80. The lowest bit is clear in all three, so a copier
            // that looked at that bit alone would draw 0 where 1 is expected.
            if (kind.bits == 1)
                colour.bytes[0] = static_cast<std::uint8_t>(trial % 3 * 0x40); // any non-zero byte sets
            // All 16 bytes are passed whatever the depth of the kind, and the copier has to take
            // the part it needs.
            const ImagePixel value(DataModelAttributes::kPixel128, colour.bytes.data(), 16);
            // The model's pixel is 0 or 1, so the byte is reduced only after value has been built
            // from the raw one.
            if (kind.bits == 1)
                colour.bytes[0] = colour.bytes[0] != 0;
            // expected is not taken afresh: the fill goes over the same run the copy has just
            // written, and pixels outside it must still match.
            for (int i = 0; i < count; ++i)
                putPixel(to.inside(expected), kind.bits, start + i, colour);
            copier->draw(to.data(), start, value, count);
            ASSERT_EQ(to.storage(), expected) << "draw, trial " << trial;
        }
    }
}

// A run of a row is copied into one column of a wider image, without transparency or adjacent
// rows.
TEST(Copiers, ColumnCopiesEqualTheModel)
{
    std::mt19937 random(6);
    for (int bits : {1, 8, 16, 32, 64, 128}) {
        // kLeftRight is not a column direction; the model gives anything but kTopDown the reversed
        // order.
        for (auto progression : {RowStitcher::kTopDown, RowStitcher::kBottomUp, RowStitcher::kLeftRight}) {
            SCOPED_TRACE(std::to_string(bits) + "-bit progression " + std::to_string(progression));
            PixelSource source({bits, Transparency::kNone}, random);
            std::unique_ptr<PixelColumnCopier> copier(newPixelColumnCopier(sizeOf(bits), progression));
            ASSERT_TRUE(copier);
            for (int trial = 0; trial < kTrials; ++trial) {
                const int width = uniform(random, 1, 100), rows = uniform(random, 1, 50);
                const int destinationWidth = uniform(random, 1, 40), column = uniform(random, 0, destinationWidth - 1);
                const int count = uniform(random, 0, std::min(width, rows));
                const int sourceStart = uniform(random, 0, width - count), firstRow = uniform(random, 0, rows - count);
                const std::size_t stride = rowBytes(bits, destinationWidth);
                Guarded from(rowBytes(bits, width), random), to(stride * rows, random);
                source.fill(from.data(), 0, width);
                auto expected = to.storage();
                for (int j = 0; j < count; ++j) {
                    // The reversal stays within the run, unlike the mirroring splitters:
                    // sourceStart 2 and count 3 read 4, 3, 2 whatever the width.
                    const int at = progression == RowStitcher::kTopDown ? sourceStart + j : sourceStart + count - 1 - j;
                    putPixel(to.inside(expected) + stride * (firstRow + j), bits, column,
                             pixelAt(from.data(), bits, at));
                }
                // The width is in pixels again, and the column is fixed here, so copy is given
                // only the first row.
                copier->setDestinationIncrement(destinationWidth, column);
                copier->copy(to.data(), firstRow, from.data(), sourceStart, count);
                ASSERT_EQ(to.storage(), expected) << "trial " << trial;
            }
        }
    }
}
