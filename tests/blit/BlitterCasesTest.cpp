/*
 * Checks the routines that copy, mirror, blend and shear rows of pixels, by worked numbers and
 * against plain loops. Factories return an object, or null where they have nothing for the format;
 * the object is first pointed at its source or destination row and then called run by run, some
 * kinds keeping a cursor between calls. Where a Guarded buffer is used, the expected result is a
 * copy of its whole storage, so that a write outside the run also fails the comparison. Tests that
 * force an instruction set loop over those available and lift the restriction at the end.
 */
#include "blit/OneBit.h"
#include "blit/PixelModel.h"
#include "blit/ProcessorFeatures.h"
#include "blit/RowShearers.h"
#include "blit/ShearBytes.h"

#include <ovin/blit/BlitterFactories.h>
#include <ovin/blit/PixelRuns.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

// Worked values, factory choices and the free routines.

using namespace Ovin;
using namespace Testing;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The bytes are given in memory order, so the first one listed is byte 0 of the pixel on any
// machine.
ImagePixel pixelOf(DataModelAttributes::PixelType type, std::vector<std::uint8_t> bytes)
{
    return ImagePixel(type, bytes.data(), bytes.size());
}

} // namespace

TEST(OneBitRuns, PutRunTouchesOnlyItsBits)
{
    // Bits count from the most significant one. Position 5 with 3 bits fills the low end of byte
    // 0, giving 07; with 11 bits it also fills byte 1, and the twelfth is the top bit of byte 2,
    // giving 80. A count of 0 writes nothing.
    const struct {
        int position, count;
        Bytes after;
    } cases[] = {
        {5, 3, {0x07, 0x00, 0x00}}, {5, 11, {0x07, 0xFF, 0x00}}, {5, 12, {0x07, 0xFF, 0x80}},
        {6, 3, {0x03, 0x80, 0x00}}, {0, 0, {0x00, 0x00, 0x00}},  {0, 24, {0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        Bytes row(3, 0x00);
        Blit::OneBit::putRun(row.data(), 1, c.position, c.count);
        EXPECT_EQ(row, c.after) << c.position << "+" << c.count;
        // Clearing the same run in a row of ones must give the exact complement, which shows that
        // both values touch the same bits.
        Bytes cleared(3, 0xFF);
        Blit::OneBit::putRun(cleared.data(), 0, c.position, c.count);
        for (std::size_t i = 0; i < row.size(); ++i)
            EXPECT_EQ(cleared[i], static_cast<std::uint8_t>(~c.after[i]));
    }
}

TEST(OneBitRuns, GetRunStopsAtTheFirstOtherBitOrTheLimit)
{
    // Four zero bytes and the upper half of the fifth make 36 zeros. The call moves byte and bit
    // past the run: 36 is byte 4, bit 4. A limit of 20 stops it sooner, at byte 2, bit 4.
    const Bytes row = {0x00, 0x00, 0x00, 0x00, 0x0F};
    const struct {
        int limit, count, byte, bit;
    } cases[] = {{40, 36, 4, 4}, {20, 20, 2, 4}, {36, 36, 4, 4}, {1, 1, 0, 1}};
    for (const auto& c : cases) {
        const std::uint8_t* byte = row.data();
        int bit = 0, value = -1;
        EXPECT_EQ(Blit::OneBit::getRun(byte, bit, value, c.limit), c.count);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(byte - row.data(), c.byte);
        EXPECT_EQ(bit, c.bit);
    }
    // Long uniform runs cross the word-at-a-time path and end inside a byte.
    Bytes ones(40, 0xFF);
    // FB is 11111011, so the first zero is bit 5 of byte 37.
    ones[37] = 0xFB;
    const std::uint8_t* byte = ones.data();
    int bit = 3, value = 0;
    // The limit is what remains of the row after the three bits skipped. The run is 296 + 5 - 3 =
    // 298 bits long.
    EXPECT_EQ(Blit::OneBit::getRun(byte, bit, value, 40 * 8 - 3), 37 * 8 + 5 - 3);
    EXPECT_EQ(value, 1);
}

TEST(OneBitRuns, ScannerMovesForwardOnly)
{
    // As bits the row is four ones, eight zeros and four ones, so the zeros cross the byte
    // boundary.
    const Bytes row = {0xF0, 0x0F};
    std::unique_ptr<BitonalScanner> scanner(newBitonalScanner(16));
    scanner->setRow(row.data());
    int value = -1;
    EXPECT_EQ(scanner->getRun(0, value), 4);
    EXPECT_EQ(value, 1);
    // Position 2 lies inside the first run, of which two pixels are left. The scanner gives the
    // rest of a run and not its full length.
    EXPECT_EQ(scanner->getRun(2, value), 2);
    EXPECT_EQ(scanner->getRun(4, value), 8);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(scanner->getRun(12, value), 4);
    EXPECT_EQ(value, 1);
    value = 7;
    // Position 3 lies behind the run last found. The scanner answers 0 and leaves the value alone;
    // only setRow lets it start again from the left.
    EXPECT_EQ(scanner->getRun(3, value), 0);
    EXPECT_EQ(value, 7);
    scanner->setRow(row.data());
    EXPECT_EQ(scanner->getRun(3, value), 1);
}

TEST(OneBitRuns, ScannerRunsEqualTheModel)
{
    std::mt19937 random(7);
    PixelSource source({1, Transparency::kNone}, random);
    for (int trial = 0; trial < 50; ++trial) {
        const int width = uniform(random, 1, 700);
        Guarded row(rowBytes(1, width), random);
        source.fill(row.data(), 0, width);
        std::unique_ptr<BitonalScanner> scanner(newBitonalScanner(width));
        scanner->setRow(row.data());
        // Steps of 1 to 9 make some queries land in the run just found and others jump over whole
        // runs.
        for (int x = 0; x < width; x += uniform(random, 1, 9)) {
            const int bit = pixelAt(row.data(), 1, x).bytes[0];
            // The model walks pixel by pixel to the first change or the end of the row, so a last
            // run is cut at the width.
            int end = x;
            while (end < width && pixelAt(row.data(), 1, end).bytes[0] == bit)
                ++end;
            int value = -1;
            ASSERT_EQ(scanner->getRun(x, value), end - x) << "x " << x;
            ASSERT_EQ(value, bit);
        }
    }
}

TEST(Stitchers, WorkedValues)
{
    // Right to left: two blits fill the run from its far end.
    std::unique_ptr<RowStitcher> mirror(
        newRowStitcher(DataModelAttributes::kBits32, RowStitcher::kRightLeft, false, nullptr));
    std::vector<std::uint32_t> row(16, 0), tileA = {1, 2, 0, 0, 0, 0}, tileB = {3, 4, 5, 0, 0, 0};
    // A tile row is 12 bytes, three pixels of four bytes.
    mirror->setSourceIncrement(12, 0);
    // The run covers pixels 10 to 14. The first blit puts 1 and 2 at 14 and 13, and the second
    // goes on from there with 3, 4 and 5 at 12, 11 and 10. The cursor must therefore survive
    // between blits.
    mirror->setDestination(reinterpret_cast<unsigned char*>(row.data()), 10, 5);
    mirror->blit(reinterpret_cast<unsigned char*>(tileA.data()), 0, 2);
    mirror->blit(reinterpret_cast<unsigned char*>(tileB.data()), 0, 3);
    EXPECT_THAT(std::vector<std::uint32_t>(row.begin() + 10, row.begin() + 15), testing::ElementsAre(5, 4, 3, 2, 1));

    // A transparent 8-bit stitcher with key 0 skips the key but moves over it.
    const ImagePixel zero(DataModelAttributes::kPixelGray);
    std::unique_ptr<RowStitcher> keyed(
        newRowStitcher(DataModelAttributes::kBits8, RowStitcher::kRightLeft, true, &zero));
    Bytes destination(8, 9), run = {5, 0, 7, 6};
    keyed->setSourceIncrement(4, 0);
    keyed->setDestination(destination.data(), 0, 6);
    // From pixel 5 downwards: 5 is written at 5, the key 0 leaves pixel 4 as it was, and 7 goes to
    // 3.
    keyed->blit(run.data(), 0, 3);
    keyed->blit(run.data(), 3, 1); // the cursor stood at 2
    EXPECT_EQ(destination, (Bytes{9, 9, 6, 7, 9, 5, 9, 9}));
}

TEST(Splitters, MirrorAboutTheWidthOrWithinTheRun)
{
    std::vector<std::uint32_t> image(100);
    for (int i = 0; i < 100; ++i)
        image[i] = 1000 + i;
    // The key matches no pixel of the image, so the two splitters differ only in how they mirror.
    const ImagePixel key = pixelOf(DataModelAttributes::kPixel32, {0, 0, 0, 0});
    std::unique_ptr<RowSplitter> plain(
        newRowSplitter(DataModelAttributes::kBits32, RowSplitter::kRightLeft, false, nullptr));
    std::unique_ptr<RowSplitter> keyed(
        newRowSplitter(DataModelAttributes::kBits32, RowSplitter::kRightLeft, true, &key));
    std::vector<std::uint32_t> a(10), b(10);
    plain->setSourceRow(reinterpret_cast<unsigned char*>(image.data()), 100);
    keyed->setSourceRow(reinterpret_cast<unsigned char*>(image.data()), 100);
    plain->copy(reinterpret_cast<unsigned char*>(a.data()), 0, 0, 10);
    keyed->copy(reinterpret_cast<unsigned char*>(b.data()), 0, 0, 10);
    // The plain splitter mirrors about the row's width: the first ten pixels of the mirrored row
    // are the last ten of the image, 1099 down to 1090.
    EXPECT_EQ(a.front(), 1099u);
    EXPECT_EQ(a.back(), 1090u);
    // The keyed splitter takes pixels 0 to 9 and reverses just these, giving 1009 down to 1000. A
    // caller can't swap one for the other without changing the offset it passes.
    EXPECT_EQ(b.front(), 1009u);
    EXPECT_EQ(b.back(), 1000u);
}

TEST(Factories, ChooseBySizeProgressionAndKeyType)
{
    using A = DataModelAttributes;
    // Null is the answer for a format or progression with no implementation, so callers have to
    // test the result. The out-of-range enumerators take the same way.
    EXPECT_FALSE(std::unique_ptr<RowStitcher>(newRowStitcher(A::kBits128, RowStitcher::kLeftRight, false, nullptr)));
    EXPECT_FALSE(std::unique_ptr<RowSplitter>(newRowSplitter(A::kBits128, RowSplitter::kLeftRight, false, nullptr)));
    EXPECT_FALSE(std::unique_ptr<RowStitcher>(newRowStitcher(A::kBits8, RowStitcher::Progression(4), false, nullptr)));
    EXPECT_FALSE(std::unique_ptr<PixelColumnCopier>(newPixelColumnCopier(A::BitsPerPixel(6), RowStitcher::kTopDown)));
    EXPECT_FALSE(std::unique_ptr<RowShearer>(newRowShearer(A::kBits16, 4096, true)));
    // Copiers do exist for 128 bits, where row stitchers and splitters don't.
    EXPECT_TRUE(std::unique_ptr<PixelCopier>(newPixelCopier(A::kBits128, false, nullptr)));
    EXPECT_TRUE(std::unique_ptr<PixelColumnCopier>(newPixelColumnCopier(A::kBits128, RowStitcher::kTopDown)));
    EXPECT_TRUE(std::unique_ptr<PixelCopier>(PixelCopier::construct(A::kBits64, false, nullptr)));

    // An 8-bit RGBA key gives stitchers and copiers the key 0 and splitters its byte 0.
    const ImagePixel rgbaKey = pixelOf(A::kPixelRgba, {7, 1, 2, 3});
    // The rows start as 9, a value the source lacks, so a 9 left over marks a skipped pixel.
    Bytes source = {0, 7, 5}, stitched(3, 9), split(3, 9), copied(3, 9);
    std::unique_ptr<RowStitcher> stitcher(newRowStitcher(A::kBits8, RowStitcher::kLeftRight, true, &rgbaKey));
    stitcher->setSourceIncrement(3, 0);
    stitcher->setDestination(stitched.data(), 0, 3);
    stitcher->blit(source.data(), 0, 3);
    std::unique_ptr<RowSplitter> splitter(newRowSplitter(A::kBits8, RowSplitter::kLeftRight, true, &rgbaKey));
    splitter->setSourceRow(source.data(), 3);
    splitter->copy(split.data(), 0, 0, 3);
    std::unique_ptr<PixelCopier> copier(newPixelCopier(A::kBits8, true, &rgbaKey));
    copier->copy(copied.data(), 0, source.data(), 0, 3);
    // With key 0 the first pixel is skipped and the 7 copied; the splitter, with key 7, does the
    // reverse.
    EXPECT_EQ(stitched, (Bytes{9, 7, 5}));
    EXPECT_EQ(split, (Bytes{0, 9, 5}));
    EXPECT_EQ(copied, (Bytes{9, 7, 5}));

    // 32 bits: the stitcher compares only with a kPixel32 key, the copier tests alpha only for a kPixelRgba key.
    // Of the two source pixels, the first has alpha 0 and the second is the key's value.
    const std::uint32_t pixels[] = {0x00112233, 0x01000000};
    const struct {
        A::PixelType type;
        bool stitcherSkips[2], copierSkips[2];
    } rules[] = {{A::kPixelGray, {true, false}, {false, true}},
                 {A::kPixelRgba, {true, false}, {true, false}},
                 {A::kPixel32, {false, true}, {false, true}}};
    for (const auto& rule : rules) {
        SCOPED_TRACE(rule.type);
        const ImagePixel key(rule.type, &pixels[1], 4);
        // Both rows start as 5, which neither source pixel equals, so a word that is still 5 was
        // skipped.
        std::uint32_t source[] = {pixels[0], pixels[1]}, stitchedWords[] = {5, 5}, copiedWords[] = {5, 5};
        std::unique_ptr<RowStitcher> s(newRowStitcher(A::kBits32, RowStitcher::kLeftRight, true, &key));
        s->setSourceIncrement(8, 0);
        s->setDestination(reinterpret_cast<unsigned char*>(stitchedWords), 0, 2);
        s->blit(reinterpret_cast<unsigned char*>(source), 0, 2);
        std::unique_ptr<PixelCopier> c(newPixelCopier(A::kBits32, true, &key));
        c->copy(reinterpret_cast<unsigned char*>(copiedWords), 0, reinterpret_cast<unsigned char*>(source), 0, 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(stitchedWords[i] == 5, rule.stitcherSkips[i]) << i;
            EXPECT_EQ(copiedWords[i] == 5, rule.copierSkips[i]) << i;
        }
    }
}

TEST(Factories, WideKeysCompareEveryBit)
{
    using A = DataModelAttributes;
    // A 16-bit key is the low half of the first word; a 64-bit or 128-bit pixel differing in one word is copied.
    const std::uint16_t words16[] = {0xFFFF, 0x0001};
    // Four bytes are given, but the 16-bit splitter uses only the first two. The pixel 0001 equals
    // the unused half and is copied.
    const ImagePixel key16(A::kPixel16, words16, 4);
    std::uint16_t source16[] = {0xFFFF, 0x0001}, row16[] = {7, 7};
    std::unique_ptr<RowSplitter> splitter(newRowSplitter(A::kBits16, RowSplitter::kLeftRight, true, &key16));
    splitter->setSourceRow(reinterpret_cast<unsigned char*>(source16), 2);
    splitter->copy(reinterpret_cast<unsigned char*>(row16), 0, 0, 2);
    EXPECT_THAT(row16, testing::ElementsAre(7, 1));

    const std::uint32_t key128[] = {1, 2, 3, 4};
    const ImagePixel key(A::kPixel128, key128, 16);
    std::uint32_t source[] = {1, 2, 3, 4, 1, 2, 3, 5}, row[8] = {};
    std::unique_ptr<PixelCopier> copier(newPixelCopier(A::kBits128, true, &key));
    copier->copy(reinterpret_cast<unsigned char*>(row), 0, reinterpret_cast<unsigned char*>(source), 0, 2);
    // The first pixel equals the key in all four words and is skipped. The second differs only in
    // the last word, and that is enough to copy all of it.
    EXPECT_THAT(row, testing::ElementsAre(0, 0, 0, 0, 1, 2, 3, 5));
}

TEST(Blenders, WeightTablesRoundTheExactProduct)
{
    // The values below 0 and above 255 have to act like 0 and 255, which is why the expected
    // weights are clamped.
    for (int opacity : {-5, 0, 1, 77, 128, 200, 254, 255, 300}) {
        SCOPED_TRACE(opacity);
        std::unique_ptr<PixelCopier> blender(newPixelBlender(opacity, false, nullptr));
        // The two weights add up to 255, so blending a value with itself at the ends of the range
        // can't run over: for 255 onto 255 at opacity 128 the shares are 128 and 127.
        const double a = std::clamp(opacity, 0, 255), b = 255 - a;
        for (int s = 0; s < 256; s += 5) {
            for (int d = 0; d < 256; d += 3) {
                // The three colour bytes carry different source values, so a mix-up of channels
                // would show. The fourth byte of the destination has a value of its own to prove
                // that it is kept.
                std::uint8_t from[4] = {std::uint8_t(s), std::uint8_t(255 - s), 0, 0};
                std::uint8_t to[4] = {std::uint8_t(d), std::uint8_t(d), std::uint8_t(d), 99};
                blender->copy(to, 0, from, 0, 1);
                // Source and destination shares are rounded each on its own and then added.
                // Rounding the sum instead can differ by one.
                auto expected = [&](int source, int destination) {
                    return std::lrint(source / 255.0 * (a / 255.0) * 255) +
                           std::lrint(destination / 255.0 * (b / 255.0) * 255);
                };
                ASSERT_EQ(to[0], expected(s, d)) << s << " onto " << d;
                ASSERT_EQ(to[1], expected(255 - s, d));
                ASSERT_EQ(to[2], expected(0, d));
                ASSERT_EQ(to[3], 99);
            }
        }
    }
}

TEST(Blenders, WorkedValues)
{
    std::uint8_t white[4] = {255, 255, 0, 255}, black[4] = {0, 255, 255, 7};
    std::unique_ptr<PixelCopier> half(newPixelBlender(128, false, nullptr));
    half->copy(black, 0, white, 0, 1);
    // At opacity 128, 255 onto 0 gives 128, 255 onto 255 gives 128 + 127 = 255, and 0 onto 255
    // gives 127. The alpha of the destination, 7, stays.
    EXPECT_THAT(black, testing::ElementsAre(128, 255, 127, 7));

    // Transparent blending skips alpha 0 whatever the key, and blends alpha 1 at full opacity.
    const ImagePixel key = pixelOf(DataModelAttributes::kPixelRgba, {1, 1, 1, 1});
    std::uint8_t source[8] = {1, 1, 1, 0, 200, 100, 50, 1}, row[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    std::unique_ptr<PixelCopier> skipping(newPixelBlender(255, true, &key));
    skipping->copy(row, 0, source, 0, 2);
    // The source alpha only decides whether a pixel is skipped; it isn't a weight. Alpha 1 still
    // gives the full colour 200, 100, 50.
    EXPECT_THAT(row, testing::ElementsAre(9, 9, 9, 9, 200, 100, 50, 9));

    // Reversed blending splitters reverse within the run.
    std::uint8_t image[12] = {10, 0, 0, 1, 20, 0, 0, 1, 30, 0, 0, 1};
    std::uint8_t tile[28] = {};
    std::unique_ptr<RowSplitter> splitter(newBlendingRowSplitter(RowSplitter::kRightLeft, 255, true, &key));
    splitter->setSourceRow(image, 3);
    // The destination offset is 4 pixels, byte 16, and the run of three is laid down there from
    // its last pixel to its first.
    splitter->copy(tile, 4, 0, 3);
    EXPECT_EQ(tile[16], 30);
    EXPECT_EQ(tile[20], 20);
    EXPECT_EQ(tile[24], 10);

    // draw blends the colour bytes and keeps each pixel's alpha.
    std::uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::unique_ptr<PixelCopier> opaque(newPixelBlender(255, false, nullptr));
    opaque->draw(pixels, 0, pixelOf(DataModelAttributes::kPixelRgba, {255, 0, 0, 0}), 2);
    EXPECT_THAT(pixels, testing::ElementsAre(255, 0, 0, 4, 255, 0, 0, 8));
}

TEST(Shearers, BothBodiesEqualThePlainRule)
{
    std::mt19937 random(8);
    // The vector body on every instruction set that this processor runs and the build holds.
    for (std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
        // Narrows the dispatch to one instruction set, so that the calls below run that version of
        // the vector code.
        hwy::SetSupportedTargetsForTest(target);
        SCOPED_TRACE(hwy::TargetName(target));
        for (int bytes : {1, 4}) {
            for (int pixels : {1, 2, 3, 17, 255, 256, 257, 1030, 2049, 5000}) {
                for (bool vector : {false, true}) {
                    for (int shift : {0, 1, 3}) {
                        SCOPED_TRACE(std::to_string(bytes * 8) + "-bit, " + std::to_string(pixels) + " pixels, shift " +
                                     std::to_string(shift) + (vector ? ", vector" : ", plain"));
                        // The shearers are built directly and not through the factory, because the
                        // test has to pick the plain or the vector body itself. Their size
                        // argument is in bytes, hence the factor 4 for the wider pixels.
                        std::unique_ptr<RowShearer> shearer;
                        if (bytes == 1)
                            shearer = std::make_unique<Blit::RowShearerOf<1>>(pixels, vector);
                        else
                            shearer = std::make_unique<Blit::RowShearerOf<4>>(pixels * 4, vector);
                        // Tables as the shear filters build them, and arbitrary ones, on which the bodies agree too.
                        std::uint8_t table[256];
                        // The fraction stays below one half, and the table holds the rounded share
                        // that a value gives away.
                        const double fraction = uniform(random, 1, 127) / 255.0;
                        const bool arbitrary = random() % 2;
                        for (int v = 0; v < 256; ++v)
                            table[v] = static_cast<std::uint8_t>(arbitrary ? random() : std::lrint(v * fraction));
                        Guarded buffer(static_cast<std::size_t>(pixels + shift) * bytes, random);
                        // The source is saved first, because shearing in place overwrites it.
                        Bytes source(buffer.data(), buffer.data() + pixels * bytes);
                        auto expected = buffer.storage();
                        std::uint8_t* out = buffer.inside(expected) + shift * bytes;
                        for (int i = 0; i < pixels * bytes; ++i) {
                            // Each byte loses its own share and gains that of the same channel in
                            // the pixel to its right. The last pixel has no right neighbour and
                            // gains 0. Sums wrap at 256, which matters for the arbitrary tables.
                            const int next = i + bytes < pixels * bytes ? table[source[i + bytes]] : 0;
                            out[i] = static_cast<std::uint8_t>(source[i] - table[source[i]] + next);
                        }
                        // In place: the destination lies whole pixels to the right of the source in one buffer.
                        shearer->shearRow(buffer.data() + shift * bytes, buffer.data(), table);
                        ASSERT_EQ(buffer.storage(), expected);
                    }
                }
            }
        }
    }
    // Zero allows all instruction sets again; without it later tests would stay on the last one
    // forced.
    hwy::SetSupportedTargetsForTest(0);
    // Worked values: 100, 200 under halves; 32-bit byte lanes neither borrow nor carry.
    std::uint8_t half[256];
    for (int v = 0; v < 256; ++v)
        half[v] = static_cast<std::uint8_t>(std::lrint(v * 0.5));
    // 100 gives away 50 and gains 100 from its neighbour, which makes 150; 200 gives away 100 and
    // gains nothing.
    std::uint8_t gray[2] = {100, 200};
    std::unique_ptr<RowShearer>(newRowShearer(DataModelAttributes::kBits8, 2, true))->shearRow(gray, gray, half);
    EXPECT_THAT(gray, testing::ElementsAre(150, 100));
    // The table turns 255 into 128, as 127.5 rounds to the even number. Byte 0 becomes 255 - 128 =
    // 127, and byte 1 gains 128 from byte 5. Bytes of 0 next to bytes of 255 would show a borrow
    // or carry between lanes.
    std::uint8_t rgba[8] = {255, 0, 255, 0, 0, 255, 0, 255};
    std::unique_ptr<RowShearer>(newRowShearer(DataModelAttributes::kBits32, 8, true))->shearRow(rgba, rgba, half);
    EXPECT_THAT(rgba, testing::ElementsAre(127, 128, 127, 128, 0, 127, 0, 127));
}

TEST(Stitchers, FourByteColumnsTurnedInFoursEqualTheModelOnEveryTarget)
{
    std::mt19937 random(9);
    constexpr int kTileWidth = 21;
    constexpr std::ptrdiff_t kStride = 4 * kTileWidth + 3; // rows that are no whole number of pixels apart
    for (std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        SCOPED_TRACE(hwy::TargetName(target));
        for (auto progression : {RowStitcher::kTopDown, RowStitcher::kBottomUp}) {
            std::unique_ptr<RowStitcher> stitcher(
                newRowStitcher(DataModelAttributes::kBits32, progression, false, nullptr));
            // Only the column interface takes several destinations at once, so the cast must
            // succeed for both vertical progressions.
            auto* columns = dynamic_cast<ColumnStitcher*>(stitcher.get());
            ASSERT_NE(columns, nullptr);
            for (int direction : {1, -1}) {
                // Groups of four columns, whole or with one left over; rows in whole fours and not.
                for (int extra : {3, 4, 7}) {
                    for (int count : {1, 3, 4, 5, 7, 8, 13, 16, 17}) {
                        SCOPED_TRACE(std::to_string(extra + 1) + " columns of " + std::to_string(count) +
                                     (progression == RowStitcher::kTopDown ? " rows, down" : " rows, up") +
                                     (direction > 0 ? ", rightward" : ", leftward"));
                        // Starting at column 2 going right or 18 going left, the widest group of
                        // eight ends at column 9 or 11, inside the tile. Three pixels stay free on
                        // each side of the run, so a write beyond it shows.
                        const int column = direction > 0 ? 2 : kTileWidth - 3, first = 2, start = 3, width = count + 6;
                        // The neighbour rows aren't a whole number of pixels apart either, so
                        // their addresses can't be reckoned in pixels.
                        const std::ptrdiff_t spacing = 4 * width + 5;
                        Guarded tile(static_cast<std::size_t>(kStride) * (first + count + 1), random);
                        Guarded row(4 * static_cast<std::size_t>(width), random);
                        Guarded neighbours(static_cast<std::size_t>(spacing) * extra, random);
                        auto expected = row.storage(), expectedNeighbours = neighbours.storage();
                        for (int r = 0; r < count; ++r) {
                            // Going down, tile row r lands r pixels after the start; going up it
                            // is counted back from the end of the run.
                            const int at = progression == RowStitcher::kTopDown ? start + r : start + count - 1 - r;
                            for (int k = 0; k <= extra; ++k) {
                                // The first column goes to the stitcher's own row, and column k to
                                // the neighbour row k - 1.
                                std::uint8_t* to = k == 0 ? row.inside(expected)
                                                          : neighbours.inside(expectedNeighbours) + (k - 1) * spacing;
                                std::copy_n(tile.data() + kStride * (first + r) + 4 * (column + k * direction), 4,
                                            to + 4 * at);
                            }
                        }
                        // The order matters to the reader of this interface: source layout, main
                        // destination, neighbour rows, then one blit that fills them all.
                        stitcher->setSourceIncrement(static_cast<int>(kStride), column);
                        stitcher->setDestination(row.data(), start, count);
                        columns->setAdjacentDestinations(neighbours.data(), spacing, extra, direction);
                        stitcher->blit(tile.data(), first, count);
                        ASSERT_EQ(row.storage(), expected);
                        ASSERT_EQ(neighbours.storage(), expectedNeighbours);
                    }
                }
            }
        }
    }
    hwy::SetSupportedTargetsForTest(0);
}

TEST(Shearers, TheRightwardShareEqualsThePlainRule)
{
    std::mt19937 random(9);
    for (std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        SCOPED_TRACE(hwy::TargetName(target));
        for (int bytes : {1, 4})
            for (int pixels : {1, 2, 3, 17, 255, 513, 2049, 2050, 2051, 5000})
                for (int shift : {0, 1, 3}) {
                    SCOPED_TRACE(std::to_string(bytes * 8) + "-bit, " + std::to_string(pixels) + " pixels, shift " +
                                 std::to_string(shift));
                    // The table is arbitrary, and so is the edge, which stands in for the share
                    // coming from a pixel left of the row.
                    std::uint8_t table[256], edge[4];
                    for (auto& entry : table)
                        entry = static_cast<std::uint8_t>(random());
                    for (auto& entry : edge)
                        entry = static_cast<std::uint8_t>(random());
                    Guarded buffer(static_cast<std::size_t>(pixels + shift) * bytes, random);
                    Bytes source(buffer.data(), buffer.data() + pixels * bytes);
                    auto expected = buffer.storage();
                    std::uint8_t* out = buffer.inside(expected) + shift * bytes;
                    for (int i = 0; i < pixels * bytes; ++i) {
                        // Here shares move to the right: a byte gains what the same channel one
                        // pixel to the left gives away. The first pixel takes the edge values as
                        // they are, without a look into the table.
                        const int before = i >= bytes ? table[source[i - bytes]] : edge[i];
                        out[i] = static_cast<std::uint8_t>(source[i] - table[source[i]] + before);
                    }
                    // In place, the destination whole pixels to the right of the source.
                    Blit::shareBytesRightwardVector(buffer.data() + shift * bytes, buffer.data(), table,
                                                    std::size_t(pixels) * bytes, std::size_t(bytes), edge);
                    ASSERT_EQ(buffer.storage(), expected);
                }
    }
    // Ends the restriction for the tests that follow.
    hwy::SetSupportedTargetsForTest(0);
}

TEST(Shearers, VerticalRowsCarryTheShares)
{
    for (int bytes : {1, 4}) {
        const int columns = 5;
        std::unique_ptr<RowShearer> shearer(newRowShearer(sizeOf(bytes * 8), columns * bytes, false));
        // Each column has a table of 256 entries of its own. Column 0 shares nothing, as v * 0 / 8
        // is 0, and column 4 gives away half.
        std::vector<std::uint8_t> tables(256 * columns);
        for (int column = 0; column < columns; ++column)
            for (int v = 0; v < 256; ++v)
                tables[256 * column + v] = static_cast<std::uint8_t>(v * column / 8);
        Bytes first(columns * bytes), second(columns * bytes), out(columns * bytes);
        for (int i = 0; i < columns * bytes; ++i) {
            first[i] = static_cast<std::uint8_t>(40 + 17 * i);
            second[i] = static_cast<std::uint8_t>(200 - 9 * i);
        }
        // The row pointers and the index per column let a shearer take each column from a
        // different row; here each call reads a single row.
        unsigned char const* rows[] = {first.data(), second.data()};
        const int rowIndex0[columns] = {0, 0, 0, 0, 0}, rowIndex1[columns] = {1, 1, 1, 1, 1};
        auto* carry = static_cast<std::uint8_t*>(shearer->allocate(columns * bytes));
        ASSERT_TRUE(carry);
        // Nothing lies above the first row, so the carry has to start at zero; the memory is not
        // cleared by the test in any other way.
        std::fill(carry, carry + columns * bytes, 0);
        // The first call serves to fill the carry; its output is overwritten by the second.
        shearer->vshearRow(out.data(), rows, rowIndex0, tables.data(), carry);
        shearer->vshearRow(out.data(), rows, rowIndex1, tables.data(), carry);
        for (int i = 0; i < columns * bytes; ++i) {
            const std::uint8_t* table = tables.data() + 256 * (i / bytes);
            // The second row gives away its own share and gains the one that the first row left in
            // the carry, and then leaves its own share for a next row.
            EXPECT_EQ(out[i], second[i] - table[second[i]] + table[first[i]]) << i;
            EXPECT_EQ(carry[i], table[second[i]]);
        }
        shearer->deallocate(carry);
    }
}

TEST(Shearers, LendOrAllocateAlignedCarryRows)
{
    // The limit is exact: for 8-bit pixels 1024 bytes are lent and 1025 allocated. A 32-bit
    // shearer allocates even for 400.
    for (auto [size, rowBytes, lends] : {std::tuple{DataModelAttributes::kBits8, 1024, true},
                                         {DataModelAttributes::kBits8, 1025, false},
                                         {DataModelAttributes::kBits32, 400, false}}) {
        std::unique_ptr<RowShearer> shearer(newRowShearer(size, rowBytes, false));
        void* first = shearer->allocate(rowBytes);
        void* second = shearer->allocate(rowBytes);
        ASSERT_TRUE(first && second);
        // A lending shearer gives out the same row twice, so two carry rows taken from it are not
        // independent.
        EXPECT_EQ(first == second, lends) << rowBytes;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 16, 0u);
        shearer->deallocate(first);
        // When lent, both pointers are the same row, which the call above has already given back.
        if (!lends)
            shearer->deallocate(second);
    }
    // Asked for more than the lent row holds, a shearer allocates.
    std::unique_ptr<RowShearer> small(newRowShearer(DataModelAttributes::kBits8, 100, false));
    void* lent = small->allocate(100);
    void* large = small->allocate(5000);
    EXPECT_NE(lent, large);
    // Writes the last byte of the block, which must therefore be as large as was asked for.
    static_cast<std::uint8_t*>(large)[4999] = 1;
    small->deallocate(large);
    small->deallocate(lent);
}

TEST(Runs, CopiesAndFillsEqualSimpleLoops)
{
    std::mt19937 random(9);
    for (int bytes : {1, 2, 4, 8, 16}) {
        // Counts lie on both sides of 8, 16 and 64 and other lengths where a routine may change
        // its way of copying. A negative count must copy nothing, like 0.
        for (int count : {-3, 0, 1, 7, 8, 15, 16, 17, 33, 63, 64, 65, 75, 76, 77, 139, 140, 200}) {
            // The offset is in bytes, so wider pixels are also written to addresses that aren't
            // multiples of their size.
            for (int offset = 0; offset < 8; ++offset) {
                const std::size_t length = static_cast<std::size_t>(std::max(count, 0)) * bytes;
                Guarded from(length, random), to(length + offset, random);
                // The expected storage is taken before the copy, with the bytes around the run in
                // it.
                auto expected = to.storage();
                std::uint8_t* target = to.inside(expected) + offset;
                for (std::size_t i = 0; i < length; ++i)
                    target[i] = from.data()[i];
                switch (bytes) {
                case 1: pixelCopy8(to.data() + offset, from.data(), count); break;
                case 2: pixelCopy16(to.data() + offset, from.data(), count); break;
                case 4: pixelCopy32(to.data() + offset, from.data(), count); break;
                case 8: pixelCopy64(to.data() + offset, from.data(), count); break;
                default: pixelCopy128(to.data() + offset, from.data(), count); break;
                }
                ASSERT_EQ(to.storage(), expected) << bytes << " bytes, count " << count << ", offset " << offset;
                if (bytes == 1) {
                    memoryCopy(to.data() + offset, from.data(), count);
                    ASSERT_EQ(to.storage(), expected);
                }

                // Read as bytes on a little-endian machine, the first word begins 04, 03. That is
                // why the narrow fills get 04 and 0304, the low end of the word.
                const std::uint32_t words[4] = {0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10};
                for (std::size_t i = 0; i < length; ++i)
                    target[i] = reinterpret_cast<std::uint8_t const*>(words)[i % bytes];
                switch (bytes) {
                case 1: pixelDraw8(to.data() + offset, 0x04, count); break;
                case 2: pixelDraw16(to.data() + offset, 0x0304, count); break;
                case 4: pixelDraw32(to.data() + offset, words[0], count); break;
                case 8: pixelDraw64(to.data() + offset, words[0], words[1], count); break;
                default: pixelDraw128(to.data() + offset, words[0], words[1], words[2], words[3], count); break;
                }
                ASSERT_EQ(to.storage(), expected) << "fill " << bytes << " bytes, count " << count;
            }
        }
    }
    // The copy's target starts with the opposite bits in its first byte, so both ones and zeros
    // have to be written.
    std::uint8_t bits[3] = {0x00, 0xFF, 0xAA}, copied[3] = {0xFF, 0x00, 0x00};
    pixelDraw1(bits, 1, 5);
    pixelCopy1(copied, bits, 13);
    EXPECT_THAT(bits, testing::ElementsAre(0xF8, 0xFF, 0xAA));
    // Thirteen bits are one whole byte and the top five of the next. The lower three bits of that
    // byte keep the target's zeros, although the source has ones there, and the third byte isn't
    // touched.
    EXPECT_THAT(copied, testing::ElementsAre(0xF8, 0xF8, 0x00));
}

TEST(ProcessorProbe, SetsEachStateOnce)
{
    auto& features = Blit::processorFeatures();
    pixelBlitsInitialize();
    // The states are copied as numbers, because features refers to the shared object that is
    // changed below.
    const int states[] = {features.mmx, features.sse, features.sse2};
    for (int state : states)
        EXPECT_THAT(state, testing::AnyOf(Blit::kUsable, Blit::kNotUsable));
    const int probed = Blit::probeProcessor();
    EXPECT_EQ(states[0] == Blit::kUsable, (probed & Blit::kMmx) != 0);
    EXPECT_EQ(states[2] == Blit::kUsable, (probed & Blit::kSse2) != 0);
    // Turns one state into its opposite, a value that a second probe would put right. That it
    // stays shows that no probe took place.
    features.sse = Blit::kNotUsable == states[1] ? Blit::kUsable : Blit::kNotUsable;
    pixelBlitsInitialize(); // probes nothing once a state is set
    EXPECT_NE(features.sse, states[1]);
    // Puts the shared state back, so that code run later sees what the probe found.
    features.sse = states[1];
}
