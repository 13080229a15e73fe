/*
 * Checks a buffer that owns a typed byte array, and the exceptions that carry such a buffer as
 * their message. Contents are compared through bytesOf, which views the buffer's bytes together
 * with any terminator. The cases go from filling and sizing, through equality and zeroed or failed
 * allocations, to copying, where a new value may come from the buffer's own array. Exceptions are
 * then copied and thrown by pointer to show that message and type survive.
 */
#include <ovin/base/OVINException.h>
#include <ovin/base/StringBuffer.h>

#include "support/Thrown.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

using namespace Ovin;
using namespace std::literals;

namespace {

// The view borrows the buffer's array and doesn't copy it, so it holds only until the buffer is
// set again or destroyed.
std::string_view bytesOf(const StringBuffer& buffer)
{
    return {reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(buffer.numDataBytes())};
}

const unsigned char kAbc[] = {'a', 'b', 'c', 0};

} // namespace

TEST(StringBuffer, AsciiTextKeepsItsTerminator)
{
    const AsciiStringBuffer abc("abc");
    // The sv literal keeps its explicit NUL, so four bytes are compared; a plain C string would
    // end the comparison after three.
    EXPECT_EQ(bytesOf(abc), "abc\0"sv);
    EXPECT_EQ(abc.type(), StringBuffer::kEightBit);

    const AsciiStringBuffer empty;
    EXPECT_EQ(bytesOf(empty), "\0"sv);
    EXPECT_TRUE(empty.isZero());

    AsciiStringBuffer text("longer text");
    text.set("x");
    EXPECT_EQ(bytesOf(text), "x\0"sv);
}

TEST(StringBuffer, SizesTerminatedTextByType)
{
    // Four units of four bytes. The third, 0 1 0 0, begins with a zero byte without being the
    // terminator, so the size is 16 and not 12.
    const unsigned char wide[] = {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    const struct {
        const unsigned char* text;
        int type;
        int bytes;
    } cases[] = {{kAbc, 0, 4}, {kAbc, 1, 4}, {kAbc, 4, 4}, {wide, 2, 16}, {wide, 3, 16}, {kAbc, 7, 0}, {nullptr, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(StringBuffer::bytesInString(c.text, static_cast<StringBuffer::CharacterType>(c.type)), c.bytes)
            << c.type;
    // A wide text that starts at an odd address is read bytewise.
    const unsigned char odd[] = {0xFF, 'z', 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(StringBuffer::bytesInString(odd + 1, StringBuffer::kWide), 8);
}

TEST(StringBuffer, EqualityNeedsArraysOfOneTypeAndBytes)
{
    // Buffers without an array equal nothing, not even each other, while two of size zero made
    // with a type do compare equal.
    EXPECT_FALSE(StringBuffer() == StringBuffer());
    EXPECT_TRUE(StringBuffer() != StringBuffer());
    EXPECT_TRUE(StringBuffer(0, StringBuffer::kEightBit) == StringBuffer(0, StringBuffer::kEightBit));
    EXPECT_FALSE(StringBuffer(4, kAbc, StringBuffer::kEightBit) == StringBuffer(4, kAbc, StringBuffer::kEightBitOther));
    EXPECT_FALSE(StringBuffer(4, kAbc, StringBuffer::kEightBit) == StringBuffer(3, kAbc, StringBuffer::kEightBit));
    EXPECT_TRUE(StringBuffer(4, kAbc, StringBuffer::kEightBit) == AsciiStringBuffer("abc"));
    EXPECT_TRUE(AsciiStringBuffer("abc") != AsciiStringBuffer("abd"));
}

TEST(StringBuffer, MadeWithoutBytesHoldsZeros)
{
    // Old contents come first, so that bytes left uncleared by the null source would show.
    StringBuffer buffer(AsciiStringBuffer("dirty"));
    buffer.set(64, nullptr, StringBuffer::kWide);
    ASSERT_EQ(buffer.numDataBytes(), 64);
    EXPECT_TRUE(buffer.isZero());
    EXPECT_EQ(buffer.type(), StringBuffer::kWide);
    EXPECT_TRUE(StringBuffer(16, StringBuffer::kEightBit).isZero());
    EXPECT_FALSE(StringBuffer(4, kAbc, StringBuffer::kEightBit).isZero());
}

TEST(StringBuffer, FailedAllocationLeavesItEmpty)
{
    StringBuffer buffer(AsciiStringBuffer("abc"));
    // A negative size counts as a failed allocation: the old abc is gone as well, not kept.
    buffer.set(-1, kAbc, StringBuffer::kEightBit);
    EXPECT_EQ(buffer.numDataBytes(), 0);
    EXPECT_EQ(buffer.data(), nullptr);
    EXPECT_TRUE(StringBuffer(-5, StringBuffer::kEightBit).isZero());
}

TEST(StringBuffer, CopiesAreDeepAndSurviveAliasing)
{
    AsciiStringBuffer original("abc");
    StringBuffer copy(original);
    EXPECT_NE(copy.data(), original.data());
    original.set("zz");
    EXPECT_EQ(bytesOf(copy), "abc\0"sv);

    copy = copy;
    copy.set(copy);
    EXPECT_EQ(bytesOf(copy), "abc\0"sv);
    // The new bytes may come out of the old array.
    copy.set(2, copy.data() + 1, StringBuffer::kEightBit);
    // From a, b, c, NUL the two bytes at offset 1 are taken; no terminator is added to them.
    EXPECT_EQ(bytesOf(copy), "bc");

    StringBuffer target(AsciiStringBuffer("old"));
    target = StringBuffer();
    EXPECT_EQ(target.data(), nullptr);
    EXPECT_EQ(target.numDataBytes(), 0);
}

TEST(StringBuffer, ConversionCopiesAndKeepsTheType)
{
    StringBuffer to;
    // The wide type asked for here has no effect on the result, which stays eight-bit.
    StringBuffer::convertString(AsciiStringBuffer("/a"), to, StringBuffer::kWide);
    EXPECT_TRUE(to == AsciiStringBuffer("/a"));
    EXPECT_EQ(to.type(), StringBuffer::kEightBit);
}

TEST(Exceptions, CarryMessageAndTypeThroughCopiesAndPointers)
{
    const OVINSettingsException original(AsciiStringBuffer("Must be called before loading any images"),
                                         OVINSettingsException::kImagesExist);
    const OVINSettingsException copy(original);
    EXPECT_TRUE(copy.getMessage() == AsciiStringBuffer("Must be called before loading any images"));
    EXPECT_EQ(copy.getExceptionType(), 0);

    // The static type of the thrown pointer decides who catches it.
    auto caught = Testing::thrownBy<OVINException>([] {
        OVINException* thrown =
            new SystemException(AsciiStringBuffer("Invalid Page Volume"), SystemException::kInvalidPageVolume);
        throw thrown;
    });
    ASSERT_NE(caught, nullptr);
    auto* system = dynamic_cast<SystemException*>(caught.get());
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->getExceptionType(), 2);
    EXPECT_TRUE(caught->getMessage() == AsciiStringBuffer("Invalid Page Volume"));
    EXPECT_TRUE(OVINException().getMessage().data() == nullptr);
}
