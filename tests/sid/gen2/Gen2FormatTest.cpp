/*
 * Checks the reading and writing of the file header, the sub-band tables and the block grid,
 * mostly with bytes assembled field by field. header() makes the fixed part, the tests append
 * markers and sections or patch single bytes, and the status and the parsed fields are compared.
 * Numbers are big-endian and rectangles include their right and bottom edges. The last test needs
 * no file: it lays four blocks over a plain database info and records which of them an iterator
 * asks for.
 */
#include "Gen2Fixtures.h"

#include "sid/gen2/Gen2DBInfo.h"
#include "sid/gen2/Gen2File.h"

#include <gtest/gtest.h>

using namespace Sid;
using namespace Gen2Testing;

namespace {

// Takes 4 bytes of text, 3 of version, 16 of sizes and 4 for each sub-band offset, so 27 + 12 *
// levels in all. No marker is added; callers append their own.
Bytes header(std::uint8_t major, std::uint8_t minor, std::uint8_t revision, std::uint32_t bands, std::uint32_t levels,
             std::uint32_t width, std::uint32_t height)
{
    Bytes b;
    putText(b, "msid");
    b.push_back(major);
    b.push_back(minor);
    b.push_back(revision);
    put32(b, bands);
    put32(b, levels);
    put32(b, width);
    put32(b, height);
    // Each level has three sub-bands, and one low band remains. The offsets are distinct numbers
    // and point at nothing.
    for (std::uint32_t i = 0; i < 3 * levels + 1; ++i)
        put32(b, 0x100 + i);
    return b;
}

Status readHeader(const Bytes& bytes, Gen2FileHeader& h)
{
    auto stream = streamOf(bytes);
    return h.read(*stream);
}

} // namespace

TEST(Gen2Format, AcceptsTheVersionsItCanRead)
{
    // Major and minor number decide: 0.9, 1.0 and 1.1 are read, 1.2 and 2.0 refused. Revisions as
    // high as 200 do no harm.
    struct Case {
        std::uint8_t version[3];
        Status status;
    } cases[] = {{{1, 1, 7}, kSuccess},
                 {{0, 9, 200}, kSuccess},
                 {{1, 0, 1}, kSuccess},
                 {{1, 2, 0}, kGen2BadVersion},
                 {{2, 0, 0}, kGen2BadVersion}};
    for (const Case& c : cases) {
        Bytes b = header(c.version[0], c.version[1], c.version[2], 1, 0, 5, 5);
        put16(b, 0xFFD3);
        Gen2FileHeader h;
        EXPECT_EQ(readHeader(b, h), c.status) << int(c.version[0]) << int(c.version[1]);
    }
    Gen2FileHeader h;
    EXPECT_EQ(readHeader(Bytes{'m', 's', 'i'}, h), kGen2ShortRead);
    Bytes upper = header(1, 0, 1, 1, 0, 5, 5);
    // The signature is compared with its case, so one capital letter is enough for refusal.
    upper[0] = 'M';
    EXPECT_EQ(readHeader(upper, h), kGen2NotSid);
}

TEST(Gen2Format, ReadsTheOptionalSectionsInTheirOrder)
{
    // No levels: one table entry and the marker at offset 27.
    Bytes plain = header(1, 0, 1, 3, 0, 1001, 801);
    ASSERT_EQ(plain.size(), 27u);
    put16(plain, 0xFFD3);
    Gen2FileHeader h;
    ASSERT_EQ(readHeader(plain, h), kSuccess);
    EXPECT_EQ(h.getNumSubbands(), 1u);
    EXPECT_EQ(h.getMetadataOffset(), 0u);
    EXPECT_FALSE(h.hasVirtualSupport());
    // Without a section of its own the virtual support is the whole image, 1001 x 801 with
    // inclusive edges.
    EXPECT_EQ(h.getVirtualSupport(), Gen2Rect(0, 0, 1000, 800));

    Bytes both = header(1, 1, 0, 1, 2, 100, 100);
    put16(both, 0xFFD0);
    put32(both, 4242);
    put16(both, 0xFFD2);
    // Left, top, right, bottom and scale, in this order.
    for (std::uint32_t v : {2u, 3u, 40u, 50u, 1u})
        put32(both, v);
    put16(both, 0xFFD3);
    ASSERT_EQ(readHeader(both, h), kSuccess);
    EXPECT_EQ(h.getMetadataOffset(), 4242u);
    EXPECT_TRUE(h.hasVirtualSupport());
    EXPECT_EQ(h.getVirtualSupport(), Gen2Rect(2, 3, 40, 50));
    EXPECT_EQ(h.getVirtualSupportScale(), 1);

    // A virtual support before the metadata offset ends the header at the second marker.
    Bytes swapped = header(1, 1, 0, 1, 2, 100, 100);
    put16(swapped, 0xFFD2);
    for (std::uint32_t v : {0u, 0u, 9u, 9u, 0u})
        put32(swapped, v);
    put16(swapped, 0xFFD0);
    put32(swapped, 4242);
    // The same object still holds 4242 from the read before, so the zero offset below also shows
    // that read() clears old fields.
    ASSERT_EQ(readHeader(swapped, h), kSuccess);
    EXPECT_TRUE(h.hasVirtualSupport());
    EXPECT_EQ(h.getMetadataOffset(), 0u);

    Bytes noMarker = header(1, 0, 1, 1, 1, 8, 8);
    put16(noMarker, 0x1234);
    // An unknown marker is no error; it just means that there are no optional sections. The
    // support left from the previous read has to be gone too.
    ASSERT_EQ(readHeader(noMarker, h), kSuccess);
    EXPECT_EQ(h.getMetadataOffset(), 0u);
    EXPECT_FALSE(h.hasVirtualSupport());
}

TEST(Gen2Format, RefusesNumbersTheFormatCannotHold)
{
    const struct {
        std::uint32_t bands, levels, width, height;
    } cases[] = {{0, 1, 8, 8}, {65536, 1, 8, 8}, {1, 32, 8, 8}, {1, 1, 0, 8}, {1, 1, 8, 0}, {1, 1, 0x80000000u, 8}};
    for (const auto& c : cases) {
        // For 32 levels the header is built with none and the level count, bytes 11 to 14, is
        // patched afterwards. The file stays short, and the number itself has to cause the
        // refusal.
        Bytes b = header(1, 0, 1, c.bands, c.levels > 31 ? 0 : c.levels, c.width, c.height);
        b[11] = std::uint8_t(c.levels >> 24);
        b[14] = std::uint8_t(c.levels);
        put16(b, 0xFFD3);
        Gen2FileHeader h;
        EXPECT_EQ(readHeader(b, h), kGen2BadFormat) << c.bands << " " << c.levels << " " << c.width;
    }
    // In turn: a negative left edge, a right edge before the left one, scales of 32 and -32, and a
    // scale of 3 in an image with two levels.
    const std::int32_t supports[][5] = {
        {-1, 0, 5, 5, 0}, {5, 0, 4, 5, 0}, {0, 0, 5, 5, 32}, {0, 0, 5, 5, -32}, {0, 0, 5, 5, 3}};
    for (const auto& s : supports) {
        Bytes b = header(1, 1, 0, 1, 2, 100, 100);
        put16(b, 0xFFD2);
        for (std::int32_t v : s)
            put32(b, static_cast<std::uint32_t>(v));
        put16(b, 0xFFD3);
        Gen2FileHeader h;
        EXPECT_EQ(readHeader(b, h), kGen2BadFormat) << s[0] << " " << s[4];
    }
}

TEST(Gen2Format, WritesWhatItReads)
{
    Gen2FileHeader out(3, 2, 300, 200);
    // Three bands at two levels have 3 * 2 + 1 = 7 sub-bands, so index 4 is valid.
    out.setSubbandOffset(4, 999);
    {
        auto stream = streamOf({});
        ASSERT_EQ(out.write(*stream), kSuccess);
        EXPECT_EQ(stream->tell(), 27 + 12 * 2); // no sections and no end marker
    }
    out.setMetadataOffset(77);
    out.setVirtualSupport(Gen2Rect(1, 2, 30, 40), 1);
    auto stream = streamOf({});
    ASSERT_EQ(out.write(*stream), kSuccess);
    // write() leaves out the end marker, so it is added here for the header to be read back as a
    // complete one.
    const std::uint8_t end[2] = {0xFF, 0xD3};
    stream->write(end, 2);
    stream->seek(0, kSeekFromStart);
    Gen2FileHeader in;
    ASSERT_EQ(in.read(*stream), kSuccess);
    EXPECT_EQ(in.getVersion()[0], 1);
    EXPECT_EQ(in.getVersion()[1], 1);
    EXPECT_EQ(in.getVersion()[2], 0);
    EXPECT_EQ(in.getNumBands(), 3u);
    EXPECT_EQ(in.getSubbandOffset(4), 999u);
    EXPECT_EQ(in.getMetadataOffset(), 77u);
    EXPECT_EQ(in.getVirtualSupport(), Gen2Rect(1, 2, 30, 40));
    EXPECT_EQ(in.getVirtualSupportScale(), 1);
}

TEST(Gen2Format, ChecksMarkersAndRecordGrids)
{
    Bytes wrong;
    put16(wrong, 0xFFAB);
    put16(wrong, 0);
    auto stream = streamOf(wrong);
    Gen2SubbandHeader subband;
    EXPECT_EQ(subband.read(*stream), kGen2BadFormat);
    // Reading stops behind the two marker bytes, before the rest of the header is touched.
    EXPECT_EQ(stream->tell(), 2);

    // All counts zero: the bin width follows the counts directly.
    Bytes band;
    put16(band, 0xFFAA);
    band.resize(band.size() + 16, 0);
    // The bits of 1.0f, followed by the record width and height and then one offset per record.
    put32(band, 0x3F800000);
    put32(band, 64);
    put32(band, 64);
    put32(band, 500);
    put32(band, 600);
    Gen2BandData data;
    stream = streamOf(band);
    // Records of 64 x 64 over a band of 100 x 50 make two columns and one row, hence two offsets.
    ASSERT_EQ(data.read(*stream, GeomDim<int>(100, 50), 1000), kSuccess);
    EXPECT_EQ(data.getNumSymbols(), 0u);
    EXPECT_EQ(data.getBinWidth(), 1.0f);
    EXPECT_EQ(data.getNumRecords(), 2u);
    EXPECT_EQ(data.getRecordOffset(1), 600u);
    stream = streamOf(band);
    // This band fits into one record, so the second offset in the bytes is left unread.
    ASSERT_EQ(data.read(*stream, GeomDim<int>(64, 64), 1000), kSuccess);
    EXPECT_EQ(data.getNumRecords(), 1u);
    // Offsets that would lie beyond the data are refused before anything is allocated.
    stream = streamOf(band);
    // 2^30 / 64 gives 2^24 records each way, 2^48 offsets in all, which cannot fit under the limit
    // of 1000.
    EXPECT_EQ(data.read(*stream, GeomDim<int>(1 << 30, 1 << 30), 1000), kGen2ShortRead);

    // Infinity and NaN as bin width, a zero width, a height beyond a signed 32-bit number, and a
    // record whose 2^32 samples overflow 32 bits.
    const struct {
        std::uint32_t bits, width, height;
    } bad[] = {{0x7F800000, 64, 64},
               {0x7FC00000, 64, 64},
               {0x3F800000, 0, 64},
               {0x3F800000, 64, 0x80000000u},
               {0x3F800000, 65536, 65536}};
    for (const auto& c : bad) {
        Bytes b;
        put16(b, 0xFFAA);
        b.resize(b.size() + 16, 0);
        put32(b, c.bits);
        put32(b, c.width);
        put32(b, c.height);
        put32(b, 0);
        stream = streamOf(b);
        EXPECT_EQ(data.read(*stream, GeomDim<int>(64, 64), 1000), kGen2BadFormat) << c.bits << " " << c.width;
    }
    // The inclusive rectangle is 100 x 50, the same case as the first band above.
    EXPECT_EQ(Gen2DBInfo::getNumRecords(Gen2Rect(0, 0, 99, 49), GeomDim<int>(64, 64)), 2);
}

namespace {

// Makes an empty block on request and notes its index, so that `visited` shows which blocks were
// fetched and in what order.
class Grid final : public Gen2SubbandInfo {
public:
    explicit Grid(Gen2DBInfo& db) : Gen2SubbandInfo(0, db) {}
    Status getBlock(unsigned int block, Gen2Block*& out, bool& callerOwns) override
    {
        out = new Gen2Block(1);
        out->set(block, getBlockSupport(block));
        // The block is new for each call and not kept here, so whoever asked for it has to delete
        // it.
        callerOwns = true;
        visited.push_back(block);
        return kSuccess;
    }
    std::vector<unsigned int> visited;
};

} // namespace

TEST(Gen2Format, IndexesBlocksByTheirTopLeftCells)
{
    PlainDB db;
    Grid grid(db);
    // Listed row by row, so the index is row * 2 + column: row 1, column 0 is block 2, and block 3
    // is row 1, column 1.
    const Gen2Rect rects[] = {{0, 0, 63, 63}, {64, 0, 127, 63}, {0, 64, 63, 127}, {64, 64, 127, 127}};
    const std::uint8_t dither[2] = {3, 4};
    ASSERT_EQ(grid.init(dither, 4, rects), kSuccess);
    EXPECT_EQ(grid.getNumRows(), 2u);
    EXPECT_EQ(grid.getNumColumns(), 2u);
    EXPECT_EQ(grid.getSupport(), Gen2Rect(0, 0, 127, 127));
    std::vector<unsigned int> heights, widths;
    grid.buildSidletRowCol(heights, widths);
    EXPECT_EQ(heights, (std::vector<unsigned int>{64, 64}));
    unsigned int block = 99, row = 9, column = 9;
    ASSERT_TRUE(grid.getIndexForRowCol(1, 0, block));
    EXPECT_EQ(block, 2u);
    ASSERT_TRUE(grid.getRowColForIndex(3, row, column));
    EXPECT_EQ(row, 1u);
    EXPECT_EQ(column, 1u);
    EXPECT_EQ(grid.getBlockSupport(1), Gen2Rect(64, 0, 127, 63));

    unsigned int r0, r1, c0, c1;
    // Columns 70 to 80 lie in the second block column, which starts at 64, and rows 10 to 20 in
    // the first block row.
    ASSERT_TRUE(grid.getRowColBoundForSupport(Gen2Rect(70, 10, 80, 20), r0, r1, c0, c1));
    EXPECT_EQ(r0, 0u);
    EXPECT_EQ(r1, 0u);
    EXPECT_EQ(c0, 1u);
    EXPECT_EQ(c1, 1u);
    // A region outside the grid returns false, yet the bounds are still written, held at the last
    // row and column.
    EXPECT_FALSE(grid.getRowColBoundForSupport(Gen2Rect(200, 200, 210, 210), r0, r1, c0, c1));
    EXPECT_EQ(r0, 1u);
    EXPECT_EQ(c1, 1u);

    Gen2BlockIter iter(grid);
    // begin() already fetches the first block, so the loop tests getCurrent() before it calls
    // next(). The region touches all four blocks, and they come row by row.
    ASSERT_EQ(iter.begin(Gen2Rect(10, 10, 100, 100)), kSuccess);
    while (iter.getCurrent() != nullptr)
        ASSERT_EQ(iter.next(), kSuccess);
    EXPECT_EQ(grid.visited, (std::vector<unsigned int>{0, 1, 2, 3}));
    grid.visited.clear();
    // An iterator that has run out can be started again. Rows 70 to 80 and columns 0 to 10 touch
    // block 2 alone, and no other block may be fetched.
    ASSERT_EQ(iter.begin(Gen2Rect(0, 70, 10, 80)), kSuccess);
    while (iter.getCurrent() != nullptr)
        ASSERT_EQ(iter.next(), kSuccess);
    EXPECT_EQ(grid.visited, std::vector<unsigned int>{2});
}
