/*
 * Checks how DemLocal maps property ids to resource ids and names, and how it compares string
 * buffers. Two helpers build the buffers from raw text with an explicit length, so a test can drop
 * the terminator, place one in the middle or choose another character type.
 */
#include "formats/dem/DemLocal.h"

#include <ovin/base/StringBuffer.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Ovin::StringBuffer;

// The count is in bytes and includes the terminator only if the caller counts it: "abc" with 4 is
// terminated, with 3 it is not.
StringBuffer bytes(const char* text, int count, StringBuffer::CharacterType type = StringBuffer::kEightBit)
{
    return StringBuffer(count, reinterpret_cast<const unsigned char*>(text), type);
}

// Length is given in characters of four bytes each, so 3 units make a buffer of 12 bytes.
StringBuffer wide(const char32_t* text, int units)
{
    return StringBuffer(units * 4, reinterpret_cast<const unsigned char*>(text), StringBuffer::kWide);
}

TEST(DemLocal, NamesComeFromTwoRangesOfResources)
{
    // Resource ids advance by two. Ids 1 to 23 start at 19200, so 23 gives 19200 + 2 * 22 = 19244;
    // ids 24 to 31 start at 19300, so 31 gives 19314. The rows on either side of these ranges
    // expect 0.
    struct Case {
        int id;
        unsigned resource;
    } cases[] = {{1, 19200}, {2, 19202}, {23, 19244}, {24, 19300}, {31, 19314}, {0, 0}, {32, 0}, {37, 0}, {-1, 0}};
    for (const Case& c : cases) {
        const auto id = DemProperty::DemPropertyId(c.id);
        EXPECT_EQ(DemLocal::nameResourceId(id), c.resource) << c.id;
        // A failed lookup must leave the caller's buffer as it was, and this text makes a change
        // visible.
        Ovin::AsciiStringBuffer name("kept");
        EXPECT_EQ(DemLocal::getPropertyName(id, name), c.resource != 0) << c.id;
        if (c.resource == 0)
            EXPECT_STREQ(reinterpret_cast<const char*>(name.data()), "kept");
        else
            EXPECT_EQ(name.numDataBytes(), 1);
    }
}

TEST(DemLocal, EveryHeaderNameIsTheEmptyNarrowText)
{
    const StringBuffer emptyEightBit = bytes("", 1), emptyMultiByte = bytes("", 1, StringBuffer::kMultiByte);
    const char32_t nothing[] = {0};
    for (int id = 1; id <= 31; ++id) {
        const auto dem = DemProperty::DemPropertyId(id);
        EXPECT_TRUE(DemLocal::isPropertyName(dem, emptyEightBit)) << id;
        EXPECT_TRUE(DemLocal::isPropertyName(dem, emptyMultiByte)) << id;
        EXPECT_FALSE(DemLocal::isPropertyName(dem, bytes("x", 2))) << id;
        EXPECT_FALSE(DemLocal::isPropertyName(dem, wide(nothing, 1))) << id;
        EXPECT_FALSE(DemLocal::isPropertyName(dem, StringBuffer())) << id;
    }
    EXPECT_FALSE(DemLocal::isPropertyName(DemProperty::kVoidData, emptyEightBit));
}

TEST(DemLocal, ComparesOnlyTheBuffersOwnBytes)
{
    // Unterminated buffers end at their byte count (the sanitizers see any read past it).
    EXPECT_TRUE(DemLocal::isSameString(bytes("abc", 3), bytes("abc", 4)));
    // Comparison ends at the first zero byte, so the trailing "zz" is ignored. Eight-bit and
    // multi-byte text count as the same kind.
    EXPECT_TRUE(DemLocal::isSameString(bytes("abc\0zz", 6), bytes("abc", 4, StringBuffer::kMultiByte)));
    EXPECT_FALSE(DemLocal::isSameString(bytes("abc", 3), bytes("abd", 3)));
    EXPECT_FALSE(DemLocal::isSameString(bytes("ab", 2), bytes("abc", 3)));
    const char32_t ab[] = {U'a', U'b', 0}, abc[] = {U'a', U'b', U'c'};
    // The second buffer ends after two units, so its 'c' is never compared and it equals the
    // terminated "ab".
    EXPECT_TRUE(DemLocal::isSameString(wide(ab, 3), wide(abc, 2)));
    EXPECT_FALSE(DemLocal::isSameString(wide(ab, 3), wide(abc, 3)));
    EXPECT_FALSE(DemLocal::isSameString(wide(ab, 3), bytes("ab", 3)));
    // Equal bytes are not enough: this character type does not match plain eight-bit text.
    EXPECT_FALSE(DemLocal::isSameString(bytes("ab", 3, StringBuffer::kEightBitOther), bytes("ab", 3)));
}

} // namespace
