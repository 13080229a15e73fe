/*
 * Exercises FormatStreamIo on real files in a temporary directory: whole reads, seeking, closing
 * and reopening, and failed opens. The stream is opened from a file specifier, either by the
 * constructor or by open with a flag for writing. After close it can be opened again by mode
 * alone, which works for a stream that was reading.
 */
#include <ovin/base/FileSpecifier.h>
#include <ovin/base/OVINException.h>
#include <ovin/codec/FormatStreamIo.h>

#include <gtest/gtest.h>

#include "support/Files.h"
#include "support/Rows.h"
#include "support/Thrown.h"

#include <string>

namespace {

using Ovin::FileSpecifier;
using Ovin::OVINException;
using Ovin::SeekableDataStreamInterface;

using Testing::pathSpec;

using Testing::messageOf;

TEST(FormatStreamIo, ReadsWholeRequestsOnly)
{
    Testing::TempDir dir;
    Testing::writeBytes(dir.file("six"), Testing::Bytes{10, 11, 12, 13, 14, 15});
    FormatStreamIo stream(pathSpec(dir.file("six")));
    unsigned char bytes[16] = {};
    int got = 0;
    // Ten bytes are asked of a six-byte file. A short read counts as a failure and reports -1, not
    // the six bytes that were there.
    EXPECT_FALSE(stream.read(10, bytes, got));
    EXPECT_EQ(got, -1);
    // The failed read says nothing about the position, so the stream goes back to the start before
    // the next one.
    ASSERT_TRUE(stream.reset());
    EXPECT_TRUE(stream.read(6, bytes, got));
    EXPECT_EQ(got, 6);
    EXPECT_EQ(bytes[5], 15);
    EXPECT_EQ(stream.seek(5, SeekableDataStreamInterface::kSeekStart), 5);
    EXPECT_TRUE(stream.read(1, bytes, got));
    EXPECT_EQ(bytes[0], 15);
    // The constructor used here opens for reading, so writing is refused.
    EXPECT_FALSE(stream.write(1, bytes));
}

TEST(FormatStreamIo, ReportsTheLogicalPosition)
{
    Testing::TempDir dir;
    const Testing::Bytes content = Testing::randomBytes(10000);
    Testing::writeBytes(dir.file("big"), content);
    FormatStreamIo stream(pathSpec(dir.file("big")));
    unsigned char bytes[16] = {};
    int got = 0;
    ASSERT_TRUE(stream.read(10, bytes, got));
    // A seek by zero asks for the position. It must be the 10 bytes the caller has consumed,
    // whatever has been read ahead into the buffer.
    EXPECT_EQ(stream.seek(0, SeekableDataStreamInterface::kSeekCurrent), 10);
    // Relative seeks count from that same position: 10 - 4 = 6.
    EXPECT_EQ(stream.seek(-4, SeekableDataStreamInterface::kSeekCurrent), 6);
    ASSERT_TRUE(stream.read(1, bytes, got));
    EXPECT_EQ(bytes[0], content[6]);
    // Two bytes before the end of 10000 is 9998, which leaves exactly the last two to read.
    EXPECT_EQ(stream.seek(-2, SeekableDataStreamInterface::kSeekEnd), 9998);
    ASSERT_TRUE(stream.read(2, bytes, got));
    EXPECT_EQ(bytes[1], content[9999]);
    // A target before the start of the file is answered with -1.
    EXPECT_EQ(stream.seek(-1, SeekableDataStreamInterface::kSeekStart), -1);
    // A read across the buffer's refills delivers the file as it is.
    Testing::Bytes all(content.size());
    ASSERT_TRUE(stream.reset());
    ASSERT_TRUE(stream.read(int(all.size()), all.data(), got));
    EXPECT_EQ(all, content);
}

TEST(FormatStreamIo, ReopensForReadingAfterClose)
{
    Testing::TempDir dir;
    {
        FormatStreamIo out;
        out.open(pathSpec(dir.file("written")), true);
        const unsigned char bytes[] = {1, 2, 3};
        EXPECT_TRUE(out.write(3, bytes));
        EXPECT_EQ(out.seek(0, SeekableDataStreamInterface::kSeekCurrent), 3);
        out.close();
        EXPECT_FALSE(out.open(Ovin::DataStreamInterface::kStreamWrite)); // would empty the file
        // A stream that was opened for writing does not reopen for reading either; the file is
        // read back by other means once the scope has ended.
        EXPECT_FALSE(out.open(Ovin::DataStreamInterface::kStreamRead));
    }
    EXPECT_EQ(Testing::readBytes(dir.file("written")), (Testing::Bytes{1, 2, 3}));

    FormatStreamIo in(pathSpec(dir.file("written")));
    unsigned char bytes[3] = {};
    int got = 0;
    ASSERT_TRUE(in.read(2, bytes, got));
    in.close();
    EXPECT_FALSE(in.read(1, bytes, got));
    EXPECT_EQ(in.seek(0, SeekableDataStreamInterface::kSeekCurrent), -1);
    // Reopening starts at the first byte again, not after the two bytes read before the close.
    ASSERT_TRUE(in.open(Ovin::DataStreamInterface::kStreamRead));
    ASSERT_TRUE(in.read(3, bytes, got));
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[2], 3);
}

TEST(FormatStreamIo, RefusesFilesItCannotOpen)
{
    Testing::TempDir dir;
    // One specifier names a file that does not exist, the other names nothing; both must fail with
    // the same message.
    for (const FileSpecifier& file : {pathSpec(dir.file("missing")), FileSpecifier()}) {
        FormatStreamIo stream;
        auto thrown = Testing::thrownBy<OVINException>([&] { stream.open(file, false); });
        ASSERT_TRUE(thrown);
        EXPECT_EQ(messageOf(*thrown), "Bad File name. Cannot open file.");
        // After the failed open, opening by mode has no file to return to and answers false
        // without throwing.
        EXPECT_FALSE(stream.open(Ovin::DataStreamInterface::kStreamRead));
    }
    // The constructor reports the failure in the same way, by throwing.
    auto thrown = Testing::thrownBy<OVINException>([&] { FormatStreamIo stream(pathSpec(dir.file("none"))); });
    EXPECT_TRUE(thrown);
}

} // namespace
