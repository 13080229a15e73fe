/*
 * Covers how a file is named and how a failure to handle it is reported. A FileSpecifier pairs a
 * StringBuffer with a type, and both take part in comparison and copying. terminatedText then
 * decides whether such a buffer can be used as a C string, giving a null pointer when it cannot.
 */
#include <ovin/base/FileIOException.h>
#include <ovin/base/FileSpecifier.h>

#include "base/TerminatedText.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace Ovin;

TEST(FileSpecifier, EqualWhenTypeAndPathBytesAgree)
{
    EXPECT_TRUE(FileSpecifier() == FileSpecifier());
    EXPECT_EQ(FileSpecifier().type(), FileSpecifier::kDefault);
    const FileSpecifier path(AsciiStringBuffer("/data/a.tif"), FileSpecifier::kPath);
    EXPECT_TRUE(path == FileSpecifier(path));
    EXPECT_TRUE(path != FileSpecifier(AsciiStringBuffer("/data/a.tif"), FileSpecifier::kReference));
    EXPECT_TRUE(path != FileSpecifier(AsciiStringBuffer("/data/b.tif"), FileSpecifier::kPath));
    // The 11 characters and their NUL make 12 bytes. The same bytes compare unequal when marked
    // kMultiByte and equal when marked kEightBit, so the encoding is part of the comparison.
    const AsciiStringBuffer text("/data/a.tif");
    const unsigned char* bytes = text.data();
    EXPECT_TRUE(path != FileSpecifier(StringBuffer(12, bytes, StringBuffer::kMultiByte), FileSpecifier::kPath));
    EXPECT_TRUE(path == FileSpecifier(StringBuffer(12, bytes, StringBuffer::kEightBit), FileSpecifier::kPath));
    // Empty paths of one type are equal, whether they hold an empty array or none.
    EXPECT_TRUE(FileSpecifier(StringBuffer(0, StringBuffer::kEightBit), FileSpecifier::kPath) ==
                FileSpecifier(StringBuffer(), FileSpecifier::kPath));
}

TEST(FileSpecifier, AssignmentAndSetCopyBothParts)
{
    FileSpecifier target;
    const FileSpecifier source(AsciiStringBuffer("/x"), FileSpecifier::kPath);
    target = source;
    EXPECT_TRUE(target == source);
    // The target must own separate bytes, or changing or destroying one object would reach the
    // other.
    EXPECT_NE(target.string().data(), source.string().data());
    // Self-assignment must not release the bytes before they are copied.
    target = target;
    EXPECT_TRUE(target == source);
    target.set(AsciiStringBuffer("<ref/>"), FileSpecifier::kReference);
    EXPECT_EQ(target.type(), FileSpecifier::kReference);
    EXPECT_TRUE(target.string() == AsciiStringBuffer("<ref/>"));
}

TEST(FileSpecifier, OnlyTerminatedEightBitTextPassesAsAPath)
{
    EXPECT_EQ(std::string_view(terminatedText(AsciiStringBuffer("/tmp/a"))), "/tmp/a");
    const unsigned char unterminated[] = {'/', 't', 'm', 'p'};
    EXPECT_EQ(terminatedText(StringBuffer(4, unterminated, StringBuffer::kEightBit)), nullptr);
    EXPECT_EQ(terminatedText(StringBuffer()), nullptr);
    // Byte 1 is already zero, so a search for a NUL alone would accept this text as "/". The
    // encoding has to be checked first.
    const unsigned char wide[] = {'/', 0, 0, 0, 'a', 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(terminatedText(StringBuffer(12, wide, StringBuffer::kWide)), nullptr);
    EXPECT_EQ(terminatedText(StringBuffer(12, wide, StringBuffer::kWideOther)), nullptr);
    // A NUL before the end cuts the text there.
    const unsigned char early[] = {'/', 'a', 0, 'b', 0};
    EXPECT_EQ(std::string_view(terminatedText(StringBuffer(5, early, StringBuffer::kMultiByte))), "/a");
}

TEST(FileIOException, CarriesMessageAndType)
{
    const FileIOException original(AsciiStringBuffer("File Create Error"), FileIOException::kSideFileWrite);
    const FileIOException copy(original);
    EXPECT_EQ(copy.getExceptionType(), 5);
    EXPECT_TRUE(copy.getMessage() == AsciiStringBuffer("File Create Error"));
}
