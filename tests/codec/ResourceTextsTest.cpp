/*
 * Checks the text an identifier yields, a FormatString whose calls report false and leave the
 * caller's buffers alone, and an exception that keeps message and type when caught through its
 * base and when copied. Texts are compared byte for byte through one helper that counts the
 * terminating zero, so expected values end in \0 and use the s suffix, which keeps that zero in
 * the std::string.
 */
#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/codec/FormatString.h>
#include <ovin/codec/OvinResourceFinder.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Ovin {
using namespace std::literals;
namespace {

// The length comes from numDataBytes, not from a search for a zero, so the text "0" compares as
// two bytes.
std::string textOf(const StringBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.data()), std::size_t(buffer.numDataBytes()));
}

TEST(ResourceFinder, GivesTheIdentifiersDigitsAsMultibyteText)
{
    struct Case {
        unsigned id;
        std::string text;
    };
    // The largest unsigned value comes out as -1: the digits are those of a signed 32-bit number.
    const Case cases[] = {{14100, "14100\0"s}, {0, "0\0"s}, {4294967295u, "-1\0"s}};
    for (const Case& c : cases) {
        AsciiStringBuffer text("previous");
        EXPECT_TRUE(OvinResourceFinder::formatLoadString(c.id, text));
        EXPECT_EQ(textOf(text), c.text);
        EXPECT_EQ(text.type(), StringBuffer::kMultiByte);
    }
    OvinResourceFinder::setResourceFilePath("resources.xml");
    OvinResourceFinder::setResourceFilePath(nullptr);
}

TEST(FormatString, LeavesTheTextItIsGivenUnchanged)
{
    FormatString format;
    EXPECT_FALSE(format.setFormat(AsciiStringBuffer("%1$s at %2$d")));
    EXPECT_FALSE(format.substituteVariable(1, "zone"));
    EXPECT_FALSE(format.substituteVariable(2, 17));
    EXPECT_FALSE(format.substituteVariable(3, 1.5));
    EXPECT_FALSE(format.replaceSubstring("zone", "band"));
    // The buffer starts with text other than the format, so a write by getString would show.
    AsciiStringBuffer text("UTM Zone 17");
    EXPECT_FALSE(format.getString(text));
    EXPECT_EQ(textOf(text), "UTM Zone 17\0"s);
    char parameter[8] = "kept";
    EXPECT_FALSE(format.getParameterString(1, parameter, sizeof parameter));
    EXPECT_STREQ(parameter, "kept");
}

TEST(FormatCodecException, CarriesMessageAndTypeAlsoInACopy)
{
    // The exception is thrown as a pointer, so whoever catches it has to delete it.
    std::unique_ptr<OVINException> thrown;
    try {
        throw new FormatCodecException(AsciiStringBuffer("Corrupt image file"),
                                       FormatCodecException::kCorruptImageFile);
    } catch (OVINException* exception) {
        thrown.reset(exception);
    }
    const auto* codec = dynamic_cast<const FormatCodecException*>(thrown.get());
    ASSERT_NE(codec, nullptr);
    const FormatCodecException copy(*codec);
    for (const FormatCodecException* exception : {codec, &copy}) {
        EXPECT_EQ(exception->getExceptionType(), 8);
        EXPECT_EQ(textOf(exception->getMessage()), "Corrupt image file\0"s);
    }
}

} // namespace
} // namespace Ovin
