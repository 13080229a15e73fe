/*
 * Checks path splitting and joining, case-blind text helpers, line reading and layout-driven byte
 * swapping against small inputs with results worked out by hand. The table-driven path tests fill
 * their output buffers with junk before each call, so an expected empty string shows that the
 * function wrote it. The swapping tests keep known bytes and look at where each one lands, and at
 * how far the cursor moved.
 */
#include "base/ByteOrder.h"
#include "georef/CorrelationUtils.h"
#include "georef/SidePaths.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

// The drive has no column here because each case expects it to be empty.
struct Split {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
};

TEST(SidePaths, SplitsDirectoryNameAndExtensionAtTheLastDot)
{
    // Only a dot inside the last component starts an extension, and a leading dot does not:
    // "/d.x/file" and ".hidden" have none. A bare name gets the directory ".", while an empty path
    // gives four empty parts.
    const Split cases[] = {
        {"/data/img.tif", "/data", "img", ".tif"},
        {"img.north.tif", ".", "img.north", ".tif"},
        {"/data/a.b.png", "/data", "a.b", ".png"},
        {".hidden.tif", ".", ".hidden", ".tif"},
        {".hidden", ".", ".hidden", ""},
        {"/data/", "/data", "", ""},
        {"/a.b", "/", "a", ".b"},
        {"sub/dir/x", "sub/dir", "x", ""},
        {"/d.x/file", "/d.x", "file", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        char drive[64] = "junk", dir[64] = "junk", name[64] = "junk", ext[64] = "junk";
        ASSERT_EQ(splitpath(c.path, drive, dir, name, ext, 64), 0) << c.path;
        EXPECT_STREQ(drive, "") << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
    }
}

TEST(SidePaths, SplitRefusesPartsThatDoNotFit)
{
    // Eight bytes hold seven characters and the terminator, so "abcdefg" just fits and "abcdefgh"
    // does not. The refused call also empties the directory, although "/data" would fit by itself.
    char dir[8], name[8], ext[8];
    EXPECT_EQ(splitpath("/data/abcdefgh.tif", nullptr, dir, name, ext, 8), -1);
    EXPECT_STREQ(dir, "");
    EXPECT_STREQ(name, "");
    EXPECT_EQ(splitpath("/data/abcdefg.tif", nullptr, dir, name, ext, 8), 0);
    EXPECT_STREQ(name, "abcdefg");
}

TEST(SidePaths, JoinsWithTheSeparatorsItNeeds)
{
    struct Join {
        const char* dir;
        const char* name;
        const char* ext;
        const char* joined;
    };
    // A relative directory gains "./" unless it is "." itself, and a null one adds nothing. A
    // separator or extension dot is added only where it is lacking, and without a name the
    // extension is dropped.
    const Join cases[] = {
        {"sub", "a", "tfw", "./sub/a.tfw"},        {"/", "a", nullptr, "/a"},    {nullptr, "a", nullptr, "a"},
        {"/data", "img", ".res", "/data/img.res"}, {".", "img", "w", "./img.w"}, {"/data", nullptr, ".res", "/data/"},
        {"/data/", "img", "", "/data/img"},
    };
    for (const auto& c : cases) {
        char out[64] = "junk";
        ASSERT_EQ(makepath(64, out, nullptr, c.dir, c.name, c.ext), 0);
        EXPECT_STREQ(out, c.joined);
    }
}

TEST(SidePaths, JoinCountsAddedSeparatorsAndTheTerminator)
{
    // "./ab/cd.e" is 9 characters: the parts alone (6) would fit 9 bytes, the result does not.
    char out[10];
    EXPECT_EQ(makepath(9, out, nullptr, "ab", "cd", "e"), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(makepath(10, out, nullptr, "ab", "cd", "e"), 0);
    EXPECT_STREQ(out, "./ab/cd.e");
}

TEST(SidePaths, ComparesAndLowersIgnoringCase)
{
    EXPECT_EQ(strnicmp("TYPE raster", "type", 4), 0);
    // The letter o sorts after e and the result is still -1, so the sign does not tell the order.
    // A text that ends before the count is reached differs too.
    EXPECT_EQ(strnicmp("Typo", "type", 4), -1);
    EXPECT_EQ(strnicmp("ty", "type", 4), -1);
    EXPECT_EQ(strnicmp("x", "y", 0), 0);
    char text[] = "MiXeD.TIF";
    EXPECT_STREQ(strlwr(text), "mixed.tif");
}

TEST(CorrelationUtils, FindsTheNextLineAndSplitsLines)
{
    // A run of line ends counts as one break, so the blank line is skipped.
    EXPECT_STREQ(CorrelationUtils::getNextWordPtr("1\r\n\r\n2\n3"), "2\n3");
    EXPECT_STREQ(CorrelationUtils::getNextWordPtr("1\r2"), "2");
    EXPECT_EQ(CorrelationUtils::getNextWordPtr("last"), nullptr);

    char text[] = "a\r\nb";
    char lineBuffer[sizeof text] = "zzzz";
    char* cursor = text;
    char* line = lineBuffer;
    // Each call moves the cursor past the line it copies. The last line needs no line end, and the
    // call after it returns false and empties the buffer.
    ASSERT_TRUE(CorrelationUtils::returnALine(cursor, line));
    EXPECT_STREQ(line, "a");
    ASSERT_TRUE(CorrelationUtils::returnALine(cursor, line));
    EXPECT_STREQ(line, "b");
    EXPECT_FALSE(CorrelationUtils::returnALine(cursor, line));
    EXPECT_STREQ(line, "");
}

TEST(CorrelationUtils, SwapsARasterHeaderByItsLayout)
{
    ASSERT_EQ(CorrelationUtils::segmentBytes(CorrelationUtils::kRasterHeaderSegment), 208);
    // Since 7 is odd, these 208 values are all different modulo 256, so a byte that lands in the
    // wrong place cannot pass unnoticed.
    std::array<std::uint8_t, 208> block;
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = std::uint8_t(i * 7 + 1);
    const auto before = block;
    CorrelationUtils::swab_segment(reinterpret_cast<char*>(block.data()), CorrelationUtils::kRasterHeaderSegment);

    auto expectReversed = [&](std::size_t at, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i)
            EXPECT_EQ(block[at + i], before[at + width - 1 - i]) << "at " << at;
    };
    // The layout is four 2-byte fields, five 8-byte fields, six 2-byte fields and one 4-byte
    // field, which end at byte 64. The 144 bytes after them must stay as they were.
    for (std::size_t at = 0; at < 8; at += 2)
        expectReversed(at, 2);
    for (std::size_t at = 8; at < 48; at += 8)
        expectReversed(at, 8);
    for (std::size_t at = 48; at < 60; at += 2)
        expectReversed(at, 2);
    expectReversed(60, 4);
    EXPECT_TRUE(std::equal(block.begin() + 64, block.end(), before.begin() + 64));

    // Out-of-range types leave the block alone.
    auto copy = block;
    CorrelationUtils::swab_segment(reinterpret_cast<char*>(copy.data()), 20);
    CorrelationUtils::swab_segment(reinterpret_cast<char*>(copy.data()), -1);
    EXPECT_EQ(copy, block);
}

TEST(CorrelationUtils, DecodeSequenceStopsAtGroupEndsAndForeignCharacters)
{
    std::array<std::uint8_t, 16> block{1, 2, 3, 4, 5, 6, 7, 8};
    unsigned char layout[] = "2s)l";
    unsigned char* cursor = block.data();
    // The count 2 applies to the s, so 1 2 3 4 becomes 2 1 4 3 and the cursor moves four bytes.
    // The result points at the closing bracket itself, and the l behind it is not reached.
    EXPECT_EQ(CorrelationUtils::DecodeSequence(layout, 1, &cursor), layout + 2);
    EXPECT_EQ(cursor, block.data() + 4);
    EXPECT_EQ(block[0], 2);
    EXPECT_EQ(block[3], 3);

    unsigned char bad[] = "s?";
    cursor = block.data();
    EXPECT_EQ(CorrelationUtils::DecodeSequence(bad, 1, &cursor), nullptr);
    // With a repeat count of 0 the layout comes back unread, so its foreign character does no
    // harm.
    EXPECT_EQ(CorrelationUtils::DecodeSequence(bad, 0, &cursor), bad);

    std::uint32_t word = 0x01020304;
    CorrelationUtils::swabnl(&word, 1);
    EXPECT_EQ(word, 0x04030201u);
    EXPECT_EQ(CorrelationUtils::swab1(0x1234), 0x3412);
    double value = 1.5;
    CorrelationUtils::swabnd(&value, 1);
    // Swapped, 1.5 is a tiny subnormal number and not a NaN, so comparing with == works here.
    EXPECT_EQ(value, Ovin::byteSwapped(1.5));
}

} // namespace
