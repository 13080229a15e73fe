/*
 * Checks how the planes and sub-blocks of an image are addressed, numbered and projected between
 * resolution levels, against hand-worked numbers and against the grid that Gen3ImageInfo reports.
 * Descriptors and the iterators that step through them come first, then the pipe ordering that
 * turns a sub-band, row and column into one number and back, then coefficient ranges and
 * rectangles at other levels. The iterators are used in a fixed order: init with the image, begin,
 * and only then stepping or asking for the descriptor. The tests share no state; those that need
 * an image build one through infoOf.
 */
#include "Gen3Bytes.h"
#include "sid/gen3/Gen3PlaneDesc.h"
#include "sid/gen3/Gen3Status.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

using namespace Sid;
using namespace Gen3Bytes;

namespace {

// Only the size, levels, bands, planes and block size vary between tests; the remaining header
// fields are fixed here, so a test's numbers follow from its arguments alone.
Gen3ImageInfo infoOf(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint16_t bands,
                     std::uint16_t block, std::uint8_t planes = 32)
{
    return Gen3ImageInfo(0, width, height, levels, bands, planes, block, kGen3DataUint8, 0, 255, kGen3ColorGray,
                         kGen3ColorGray, kTransformNone, kGen3Wavelet53, kGen3SubblockPlain, 0, kGen3BacFirst,
                         kGen3BoundarySymmetric, false, kGen3OrderNone, kGen3StyleNotSet);
}

TEST(Gen3PlaneDesc, PacksStoresAndCompares)
{
    const Gen3PlaneDesc d(5, 66051, 2, 7);
    // The index packs the sub-band in the top 8 bits, then 32 bits of sub-block, 16 of band and 8
    // of plane, so comparing indices as integers orders by sub-band first. 66051 is 0x010203,
    // which makes a swapped byte show up in the stored form below.
    EXPECT_EQ(d.to_index(), (std::uint64_t{5} << 56) + (std::uint64_t{66051} << 24) + (2u << 8) + 7);
    EXPECT_EQ(Gen3PlaneDesc(d.to_index()), d);
    EXPECT_STREQ(d.tostring(), "<5.66051.2.7>");
    auto stream = streamOf({});
    IOStreamWriter<true> writer(*stream);
    ASSERT_TRUE(d.write(writer));
    EXPECT_EQ(bytesOf(*stream), (Bytes{0x05, 0x00, 0x01, 0x02, 0x03, 0x00, 0x02, 0x07}));
    Gen3PlaneDesc back;
    auto in = streamOf(bytesOf(*stream));
    IOStreamReader<true> reader(*in);
    ASSERT_TRUE(back.read(reader));
    EXPECT_EQ(back, d);
    // Here a is larger in every field but the first, so the result is right only if the sub-band
    // outranks the rest.
    const Gen3PlaneDesc a(1, 9, 7, 31), b(2, 0, 0, 0);
    EXPECT_EQ(Gen3PlaneDesc::compare(&a, &b), -1);
    EXPECT_EQ(Gen3PlaneDesc::compare(&b, &a), 1);
    EXPECT_EQ(Gen3PlaneDesc::compare(&a, &a), 0);
}

TEST(Gen3PlaneDescIter, StepsThroughPlanesBandsAndSubblocks)
{
    const Gen3ImageInfo info = infoOf(100, 100, 1, 3, 64);
    Gen3PlaneDescIter iter;
    ASSERT_TRUE(iter.init(info, kGen3OrderSubbandMajor));
    iter.begin();
    iter += 5;
    iter += 70;
    // 5 + 70 = 75 planes from the start; with 32 planes to a band that is 2 x 32 + 11, hence band
    // 2, plane 11, still in the first sub-block.
    EXPECT_EQ(iter.desc(), Gen3PlaneDesc(0, 0, 2, 11));
    Gen3PlaneDescIter other;
    ASSERT_TRUE(other.init(info, kGen3OrderSubbandMajor));
    other.begin();
    other += 5;
    other += 100;
    // 105 planes is past the 3 x 32 = 96 of that single sub-block, so the step carries into
    // sub-band 1 with 9 left over.
    EXPECT_EQ(other.desc(), Gen3PlaneDesc(1, 0, 0, 9)); // sub-band 0 holds one sub-block

    // Walking plane by plane visits B x P x total planes, then stays invalid.
    Gen3PlaneDescIter all;
    ASSERT_TRUE(all.init(info, kGen3OrderSubbandMajor));
    std::uint64_t count = 0;
    for (all.begin(); all.isValid(); ++all)
        ++count;
    EXPECT_EQ(count, 3u * 32 * info.getTotalNumSubblocks());
    ++all;
    EXPECT_FALSE(all.isValid());
    // init refuses these order values by returning false, so a caller has to check its result
    // before calling begin.
    for (const Gen3PlanesetOrder order : {Gen3PlanesetOrder(0), Gen3PlanesetOrder(2), Gen3PlanesetOrder(3),
                                          Gen3PlanesetOrder(4), Gen3PlanesetOrder(6)}) {
        Gen3PlaneDescIter none;
        EXPECT_FALSE(none.init(info, order));
    }
}

TEST(Gen3SubblockIter, SubbandMajorSkipsEmptySubbands)
{
    // 9 x 1 pixels, 2 levels: the high-pass-down bands of every level are empty.
    const Gen3ImageInfo info = infoOf(9, 1, 2, 1, 2);
    auto iter = Gen3SubblockIter::create(kGen3OrderSubbandMajor);
    ASSERT_TRUE(iter->init(info));
    std::vector<std::pair<int, std::uint32_t>> seen;
    for (iter->begin(); iter->desc().isValid(); *iter += 1)
        seen.emplace_back(iter->desc().subband, iter->desc().subblock);
    std::vector<std::pair<int, std::uint32_t>> expected;
    for (std::uint8_t s = 0; s < info.getNumSubbands(); ++s) {
        const Gen3SubbandInfo& b = info.getSubband(s);
        // An empty sub-band has zero rows or columns, so the product is 0 and it adds nothing to
        // the expected walk. The product is taken in 32 bits because rows times columns can exceed
        // 16.
        for (std::uint32_t i = 0; i < std::uint32_t{b.subblockRows} * b.subblockColumns; ++i)
            expected.emplace_back(s, i);
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(seen.size(), info.getTotalNumSubblocks());
}

// Every sub-block gets one number, numbers run without gaps, and the pipe iterator inverts them.
TEST(OrderingPipe, NumbersEverySubblockOnce)
{
    for (const auto [w, h, levels, block] : {std::array<std::uint32_t, 4>{8, 8, 1, 4},
                                             {37, 23, 2, 4},
                                             {100, 61, 3, 8},
                                             {257, 129, 4, 16},
                                             {64, 64, 0, 16},
                                             {1000, 600, 3, 64},
                                             {33, 500, 3, 4},
                                             {7, 7, 1, 2}}) {
        const Gen3ImageInfo info = infoOf(w, h, levels, 1, static_cast<std::uint16_t>(block));
        // OrderingPipe::create takes height before width, the reverse of infoOf. Swapping them
        // would go unnoticed on the square images and fail on the others.
        const auto ordering =
            OrderingPipe::create(static_cast<std::uint16_t>(block), static_cast<std::uint8_t>(levels), h, w);
        ASSERT_NE(ordering, nullptr) << w << "x" << h;
        ASSERT_EQ(ordering->getTotal(), info.getTotalNumSubblocks());
        std::set<std::uint32_t> numbers;
        for (std::uint8_t s = 0; s < info.getNumSubbands(); ++s) {
            const Gen3SubbandInfo& b = info.getSubband(s);
            for (std::uint16_t r = 0; r < b.subblockRows; ++r)
                for (std::uint16_t c = 0; c < b.subblockColumns; ++c) {
                    const std::uint32_t n = ordering->get_ordering(s, r, c);
                    numbers.insert(n);
                    std::uint8_t band = 0;
                    std::uint16_t row = 0, column = 0;
                    // Inverting at once, inside the loop, checks each number against the very
                    // position that produced it.
                    ASSERT_TRUE(ordering->invert_ordering(n, band, row, column));
                    EXPECT_EQ(std::tie(band, row, column), std::tie(s, r, c));
                }
        }
        // The set drops duplicates, so a full count means no number was given twice. Together with
        // the largest being total - 1, this proves that the numbers are exactly 0 to total - 1.
        EXPECT_EQ(numbers.size(), info.getTotalNumSubblocks());
        EXPECT_EQ(*numbers.rbegin() + 1, info.getTotalNumSubblocks());
    }
    // With no levels the order is row-major.
    const auto flat = OrderingPipe::create(4, 0, 10, 10);
    // 10 pixels in blocks of 4 make 3 columns, the last one partial, so row 1, column 2 is 1 x 3 +
    // 2 = 5.
    EXPECT_EQ(flat->get_ordering(0, 1, 2), 5u);
}

// Worked from the tables: 20 x 20 pixels, one level, blocks of 4. Every band is 10 x 10 coefficients,
// 3 sub-blocks across, 2 whole rows and a partial one; one row of the level holds T = 4 x 3 + 3 = 15
// sub-blocks (band 0 counted in), the whole rows Z = 30, and the partial rows follow band by band.
TEST(OrderingPipe, WorkedNumbers)
{
    const auto ordering = OrderingPipe::create(4, 1, 20, 20);
    struct Case {
        std::uint8_t band;
        std::uint16_t row, column;
        std::uint32_t number;
    };
    // In a whole row the number is row x 15 + band x 3 + column: band 3, row 0, column 1 gives 9 +
    // 1 = 10, and band 4, row 1, column 2 gives 15 + 12 + 2 = 29. Row 2 is the partial one, where
    // band 4 starts at 30 + 4 x 3 = 42.
    for (const Case c : {Case{0, 0, 0, 0}, Case{1, 0, 0, 3}, Case{3, 0, 1, 10}, Case{0, 1, 2, 17}, Case{4, 1, 2, 29},
                         Case{0, 2, 0, 30}, Case{4, 2, 0, 42}})
        EXPECT_EQ(ordering->get_ordering(c.band, c.row, c.column), c.number)
            << int{c.band} << "." << c.row << "." << c.column;
    EXPECT_EQ(ordering->getTotal(), 45u);
}

// Worked from the tables: 16 x 16 pixels, two levels, blocks of 4. The finer level's bands are 8 x 8
// (2 x 2 sub-blocks, 8 to a row of the level), the coarser ones and band 0 4 x 4 (one sub-block each).
// Band 0's row needs m = 3 coefficient rows, which the finer level reaches at min(2 x 3 + 3, 8) = 8 rows:
// two of its sub-block rows, 16 sub-blocks, come first.
TEST(OrderingPipe, WorkedNumbersOverTwoLevels)
{
    const auto ordering = OrderingPipe::create(4, 2, 16, 16);
    struct Case {
        std::uint8_t band;
        std::uint16_t row, column;
        std::uint32_t number;
    };
    // Bands 5 to 8 belong to the finer level and take 2 numbers each per row: band 8, row 1,
    // column 1 is 8 + 3 x 2 + 1 = 15. Band 0 then gets 16 and bands 1 to 4 get 17 to 20, so the
    // coarse sub-blocks come after the fine ones.
    for (const Case c : {Case{5, 0, 0, 0}, Case{6, 0, 1, 3}, Case{5, 1, 0, 8}, Case{8, 1, 1, 15}, Case{0, 0, 0, 16},
                         Case{1, 0, 0, 17}, Case{4, 0, 0, 20}})
        EXPECT_EQ(ordering->get_ordering(c.band, c.row, c.column), c.number)
            << int{c.band} << "." << c.row << "." << c.column;
    EXPECT_EQ(ordering->getTotal(), 21u);
}

TEST(Gen3SubblockLocator, RelevantCoefficients)
{
    int first = 0, last = 0;
    // One level down the range 10 to 21 halves outwards: 10 / 2 = 5, and 21 / 2 = 10.5 goes up to
    // 11. With the flag set, the next call starts one coefficient earlier, at 4, while the end
    // stays at 11.
    Gen3SubblockLocator::relevantCoefs1(1, false, 100, 10, 21, first, last);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(last, 11);
    Gen3SubblockLocator::relevantCoefs1(1, true, 100, 10, 21, first, last);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(last, 11);
    // At level 0 the flag changes nothing and the range comes back as given.
    Gen3SubblockLocator::relevantCoefs1(0, true, 100, 10, 21, first, last);
    EXPECT_EQ(first, 10);
    EXPECT_EQ(last, 21);
    // Even with the flag set, the start does not drop below 0.
    Gen3SubblockLocator::relevantCoefs1(2, true, 100, 0, 0, first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
}

TEST(Gen3Projectors, RectanglesAtLevels)
{
    using Rect = GeomRect<int, true>;
    Rect out;
    Gen3Projectors::projectRect(Rect(1, 1, 10, 6), 1, out);
    // The far corner is inclusive, so it is projected as a count: (10 + 1) / 2 - 1 = 4 and (6 + 1)
    // / 2 - 1 = 2, rounding down. Going the other way, (10 + 1) x 2 - 1 = 21.
    EXPECT_EQ(out, Rect(0, 0, 4, 2));
    Gen3Projectors::projectRect(Rect(1, 1, 10, 6), -1, out);
    EXPECT_EQ(out, Rect(2, 2, 21, 13));
    Gen3Projectors::projectRect(Rect(1000, 0, 2000000, 6), -20, out); // saturates, never wraps
    EXPECT_EQ(out.x1, INT_MAX);
    EXPECT_EQ(out.x0, 1000 << 20);
    GeomDim<int> dims(7, 7);
    // Four times INT_MAX / 2 does not fit an int. The call reports it and leaves dims as it was,
    // which the next check relies on. Unlike projectRect, it does not saturate.
    EXPECT_EQ(Gen3Projectors::projectImageDims(GeomDim<int>(INT_MAX / 2, 10), -2, dims), kGen3Overflow);
    EXPECT_EQ(dims, GeomDim<int>(7, 7));
    ASSERT_EQ(Gen3Projectors::projectImageDims(GeomDim<int>(11, 5), 2, dims), 0u);
    // Image sizes round up, so that a partial pixel still counts: 11 / 4 becomes 3 and 5 / 4
    // becomes 2.
    EXPECT_EQ(dims, GeomDim<int>(3, 2));
    EXPECT_EQ(Gen3Projectors::projectVirtualSupportNew(Rect(0, 0, 20, 5), 0, Rect(0, 0, 10, 10), 0, out), kFailure);
    Rect r(-3, 4, 20, 30);
    ASSERT_EQ(Gen3Projectors::clipAtScale(20, 20, r, 1), 0u);
    // A 20 x 20 image is 10 x 10 at level 1, so inclusive corners are held to 0 to 9. That is also
    // why a far corner of 9 is valid below and 10 is not.
    EXPECT_EQ(r, Rect(0, 4, 9, 9));
    EXPECT_TRUE(Gen3Projectors::isValidSupport(20, 20, Rect(0, 0, 9, 9), 1));
    EXPECT_FALSE(Gen3Projectors::isValidSupport(20, 20, Rect(0, 0, 10, 9), 1));
    ASSERT_EQ(Gen3Projectors::projectVirtualSupportOld(Rect(1, 1, 9, 9), 1, GeomDim<int>(20, 20), 1, out), 0u);
    EXPECT_EQ(out, Rect(0, 0, 5, 5)); // far corners round up
    const Gen3ImageInfo info = infoOf(20, 10, 2, 1, 8);
    ASSERT_EQ(Gen3Projectors::projectSupportForDecode(Rect(2, 2, 30, 30), 1, info, true, out), 0u);
    // At level 1 the 20 x 10 image is 10 x 5, so the far corner ends at 9, 4 and the near corner
    // 2, 2 halves to 1, 1. With the flag false the same oversized request is refused instead of
    // clipped.
    EXPECT_EQ(out, Rect(1, 1, 9, 4));
    EXPECT_EQ(Gen3Projectors::projectSupportForDecode(Rect(2, 2, 30, 30), 1, info, false, out), kGen3BadRequest);
}

} // namespace
