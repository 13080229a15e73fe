/*
 * Checks the file, stdio, memory and sub-stream classes and the IOStreamUtils helpers. The first
 * test sends four streams through runTable(), which plays one list of operations on a stream and
 * on Model, a byte array with a position, and compares what the two return and where they stand.
 * The other tests pin down what one table cannot: error codes, ownership, capacities and positions
 * that two streams share. TempDir is declared before the file streams so that it outlives them.
 */
#include "sid/support/FileStreams.h"
#include "sid/support/IOStreamUtils.h"
#include "sid/support/MemoryStreams.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Sid;
using Testing::Bytes;

namespace {

// What a stream should hold: its bytes and its position. A window, when given, bounds the data.
struct Model {
    Bytes data;
    std::int64_t position = 0;
    // -1 means no bound. Otherwise position stays between 0 and the window, since write() clamps
    // and seek() refuses, so window - position is at least 0.
    std::int64_t window = -1;

    std::uint32_t write(const Bytes& bytes)
    {
        std::int64_t n = static_cast<std::int64_t>(bytes.size());
        if (window >= 0)
            n = std::clamp<std::int64_t>(window - position, 0, n);
        // Past the end, the gap fills with zeros: 7 bytes written at 150 of 100 make 157, with 100
        // to 149 zero. An overwrite inside the data keeps the length.
        if (position + n > static_cast<std::int64_t>(data.size()))
            data.resize(position + n, 0);
        std::copy_n(bytes.begin(), n, data.begin() + position);
        position += n;
        return static_cast<std::uint32_t>(n);
    }
    // Needs a position within the data, so the table follows its one seek past the end, to 150,
    // with a write. A read out there would also part model and memory stream, which then moves
    // back to its length.
    Bytes read(std::uint32_t count)
    {
        const auto n = std::clamp<std::int64_t>(static_cast<std::int64_t>(data.size()) - position, 0, count);
        Bytes out(data.begin() + position, data.begin() + position + n);
        position += n;
        return out;
    }
    // A refused seek leaves the position alone. Without a window, targets past the end are
    // allowed; with one, its end is the last that is.
    bool seek(std::int64_t offset, IOSeekDir dir)
    {
        const std::int64_t base = dir == kSeekFromStart ? 0 : dir == kSeekFromCurrent ? position : data.size();
        if (base + offset < 0 || (window >= 0 && base + offset > window))
            return false;
        position = base + offset;
        return true;
    }
};

struct Operation {
    enum Kind { kWrite, kRead, kSeek } kind;
    std::int64_t amount;
    IOSeekDir dir = kSeekFromStart;
};

// One table for every stream: writes that grow, overwrite and leave gaps, reads across the end and
// seeks from all three origins.
const Operation kOperations[] = {
    {Operation::kWrite, 100},   {Operation::kRead, 10},
    {Operation::kSeek, 0},      {Operation::kRead, 30},
    {Operation::kWrite, 5},     {Operation::kSeek, -20, kSeekFromEnd},
    {Operation::kRead, 50},     {Operation::kSeek, 150},
    {Operation::kWrite, 7},     {Operation::kSeek, 90},
    {Operation::kRead, 100},    {Operation::kSeek, -5, kSeekFromCurrent},
    {Operation::kWrite, 70000}, {Operation::kSeek, 3, kSeekFromStart},
    {Operation::kRead, 70000},  {Operation::kSeek, 0, kSeekFromEnd},
    {Operation::kRead, 1},      {Operation::kSeek, -1, kSeekFromStart},
    {Operation::kSeek, 10},     {Operation::kWrite, 1},
    {Operation::kRead, 65536},
};

// The model comes by value and must match the stream at entry. Some entries switch between writing
// and reading with no seek between, which C stdio does not allow on one FILE, so a stream built on
// it has to reposition by itself.
void runTable(IOStreamInf& stream, Model model, const std::string& name)
{
    // A new seed for each write, so stale bytes from an earlier one cannot pass for it.
    std::uint32_t seed = 7;
    for (const Operation& op : kOperations) {
        SCOPED_TRACE(name + " at position " + std::to_string(model.position));
        switch (op.kind) {
        case Operation::kWrite: {
            const Bytes bytes = Testing::randomBytes(op.amount, ++seed);
            EXPECT_EQ(stream.write(bytes.data(), bytes.size()), model.write(bytes));
            break;
        }
        case Operation::kRead: {
            Bytes got(op.amount);
            got.resize(stream.read(got.data(), got.size()));
            const Bytes expected = model.read(op.amount);
            EXPECT_EQ(got, expected);
            // End of file follows from a short read, not from standing at the end: 50 bytes asked
            // at 80 of 100 give 20 and set it, 30 asked at 0 leave it clear.
            EXPECT_EQ(stream.isEOF(), expected.size() < static_cast<std::size_t>(op.amount));
            break;
        }
        case Operation::kSeek: {
            // A seek the model refuses is not tried on the stream, because the streams answer with
            // different codes: kFailure from the memory stream, kStreamBadArgument from the
            // sub-stream.
            if (model.seek(op.amount, op.dir)) {
                EXPECT_EQ(stream.seek(op.amount, op.dir), kSuccess);
            }
            break;
        }
        }
        EXPECT_EQ(stream.tell(), model.position);
    }
    EXPECT_EQ(IOStreamUtils::getEndPos(stream), static_cast<std::int64_t>(model.data.size()));
}

} // namespace

TEST(Streams, AllKindsFollowOneByteModel)
{
    Testing::TempDir dir;
    IOFileStream file;
    ASSERT_EQ(file.initialize(FileSpec(dir.file("a").c_str()), "w+b"), kSuccess);
    ASSERT_EQ(file.open(), kSuccess);
    runTable(file, {}, "file");

    IOFile64Stream file64;
    ASSERT_EQ(file64.initialize(dir.file("b").c_str(), "w+b"), kSuccess);
    ASSERT_EQ(file64.open(), kSuccess);
    runTable(file64, {}, "file64");

    IODynamicMemStream memory;
    ASSERT_EQ(memory.initialize(16, 1.6f), kSuccess);
    ASSERT_EQ(memory.open(), kSuccess);
    runTable(memory, {}, "memory");

    // A window of 80000 bytes at 1000 of a stream of 100000.
    auto* under = new IODynamicMemStream;
    ASSERT_EQ(under->initialize(4096, 2.0f), kSuccess);
    ASSERT_EQ(under->open(), kSuccess);
    const Bytes base = Testing::randomBytes(100000, 99);
    // Leaves `under` at 100000, outside the window. The table expects to begin at 0, so sub.open()
    // has to move it to the window's start.
    ASSERT_EQ(under->write(base.data(), base.size()), base.size());
    IOSubStream sub;
    // The range runs from 1000 up to but not including 81000. The true hands `under` over, so
    // nothing here deletes it; KeepsToItsWindow passes false and disposes of its stream itself.
    ASSERT_EQ(sub.initialize(under, 1000, 81000, true), kSuccess);
    ASSERT_EQ(sub.open(), kSuccess);
    Model window;
    window.data.assign(base.begin() + 1000, base.begin() + 81000);
    window.window = 80000;
    runTable(sub, window, "sub-stream");
}

TEST(Streams, SparseFileBeyondTwoGigabytes)
{
    Testing::TempDir dir;
    IOFile64Stream big;
    ASSERT_EQ(big.initialize(dir.file("big").c_str(), "w+b"), kSuccess);
    ASSERT_EQ(big.open(), kSuccess);
    const std::int64_t far = (std::int64_t{3} << 30) + 17;
    ASSERT_EQ(big.seek(far, kSeekFromStart), kSuccess);
    const std::uint8_t tail[] = {1, 2, 3};
    ASSERT_EQ(big.write(tail, 3), 3u);
    EXPECT_EQ(IOStreamUtils::getEndPos(big), far + 3);
    // Lands on the last byte of the gap, which reads as 0, ahead of the three written. The 9 in
    // `back` shows that this 0 was read and not left from initialisation.
    ASSERT_EQ(big.seek(-4, kSeekFromEnd), kSuccess);
    std::uint8_t back[8] = {9};
    EXPECT_EQ(big.read(back, 8), 4u);
    EXPECT_TRUE(big.isEOF());
    EXPECT_EQ(Bytes(back, back + 4), (Bytes{0, 1, 2, 3}));
    EXPECT_EQ(big.close(), kSuccess);

    IOFileStream small;
    ASSERT_EQ(small.initialize(dir.file("big").c_str(), "rb"), kSuccess);
    ASSERT_EQ(small.open(), kSuccess);
    // The file does reach this far, but IOFileStream refuses 2147483648, one more than a signed
    // 32-bit offset holds.
    EXPECT_EQ(small.seek(0x80000000, kSeekFromStart), kStreamBadArgument);
    EXPECT_EQ(small.seek(0, static_cast<IOSeekDir>(1)), kFailure);
}

TEST(Streams, FileStreamsReportTheirState)
{
    Testing::TempDir dir;
    IOFileStream file;
    EXPECT_EQ(file.open(), kStreamNoFileName);
    EXPECT_EQ(file.initialize(static_cast<const char*>(nullptr), "rb"), kStreamBadArgument);
    EXPECT_EQ(file.initialize(FileSpec("x"), nullptr), kStreamBadArgument);
    ASSERT_EQ(file.initialize(dir.file("missing").c_str(), "rb"), kSuccess);
    EXPECT_EQ(file.open(), 2u); // the system's number for a missing file
    IOFile64Stream file64;
    ASSERT_EQ(file64.initialize(dir.file("missing").c_str(), "rb"), kSuccess);
    EXPECT_EQ(file64.open(), kFailure);

    // A closed stream moves nothing.
    std::uint8_t byte = 0;
    EXPECT_EQ(file.read(&byte, 1), 0u);
    EXPECT_EQ(file.write(&byte, 1), 0u);
    EXPECT_EQ(file.seek(0, kSeekFromStart), kFailure);
    EXPECT_EQ(file.tell(), -1);
    EXPECT_EQ(file.close(), kSuccess);

    Testing::writeBytes(dir.file("f"), Testing::randomBytes(2000));
    ASSERT_EQ(file.initialize(FileSpec(dir.file("f").c_str()), "rb"), kSuccess);
    EXPECT_EQ(std::string(file.getID()), "file://" + dir.file("f"));
    ASSERT_EQ(file.open(), kSuccess);
    EXPECT_EQ(file.open(), kStreamAlreadyOpen);
    ASSERT_EQ(file.seek(1234, kSeekFromStart), kSuccess);
    // clone() returns an open stream at the same position, duplicate() a closed one. Neither moves
    // the original.
    std::unique_ptr<IOStreamInf> copy(IOStreamUtils::clone(file));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isOpen());
    EXPECT_EQ(copy->tell(), 1234);
    std::unique_ptr<IOStreamInf> closed(file.duplicate());
    EXPECT_FALSE(closed->isOpen());
    EXPECT_EQ(file.tell(), 1234);

    IOFileStream wide;
    ASSERT_EQ(wide.initializeUTF16(std::wstring(dir.path().wstring() + L"/f").c_str(), L"rb"), kSuccess);
    ASSERT_EQ(wide.open(), kSuccess);
    EXPECT_EQ(IOStreamUtils::getEndPos(wide), 2000);

    IOFileStream relative;
    ASSERT_EQ(relative.initializeUTF8("data/a.sid", "rb"), kSuccess);
    EXPECT_STREQ(relative.getID(), "data/a.sid");
}

TEST(Streams, ClosingAFullDeviceFailsOnce)
{
    if (!Sid::FileUtils::fileExists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // /dev/full is a Linux device on which every write fails for lack of space. The byte fits in
    // the stdio buffer, so the error first shows when close() flushes it.
    IOFileStream full;
    ASSERT_EQ(full.initialize("/dev/full", "wb"), kSuccess);
    ASSERT_EQ(full.open(), kSuccess);
    const std::uint8_t byte = 1;
    EXPECT_EQ(full.write(&byte, 1), 1u); // buffered
    EXPECT_EQ(full.close(), kFailure);
    // fclose() ends the handle even when it fails, so the stream must count as closed; a second
    // fclose() on the same FILE would be undefined.
    EXPECT_FALSE(full.isOpen());
    EXPECT_EQ(full.close(), kSuccess);
}

TEST(Streams, StdioStreamLeavesItsHandleOpen)
{
    FILE* handle = std::tmpfile();
    ASSERT_TRUE(handle);
    {
        // The handle is borrowed: neither close() nor the destructors of stream and twin may close
        // it, or the fputc() below would use a dead FILE.
        STDIOStream stream;
        EXPECT_EQ(stream.open(), kFailure);
        EXPECT_EQ(stream.initialize(nullptr), kFailure);
        ASSERT_EQ(stream.initialize(handle), kSuccess);
        EXPECT_EQ(IOStreamUtils::print(stream, "%d-%s", 42, "x"), 4);
        EXPECT_EQ(stream.close(), kSuccess);
        std::unique_ptr<IOStreamInf> twin(stream.duplicate());
        EXPECT_EQ(twin->tell(), 4);
    }
    EXPECT_EQ(std::fputc('!', handle), '!');
    std::rewind(handle);
    char text[8] = {};
    EXPECT_EQ(std::fread(text, 1, 8, handle), 5u);
    EXPECT_STREQ(text, "42-x!");
    std::fclose(handle);
}

TEST(MemoryStream, GrowsAndRefusesWrapping)
{
    IODynamicMemStream stream;
    // A factor of 1.0 would leave the buffer no way to grow, and 2.5 is over the limit; 1.6 and
    // 2.0 pass.
    EXPECT_EQ(stream.initialize(4096, 1.0f), kStreamBadArgument);
    EXPECT_EQ(stream.initialize(4096, 2.5f), kStreamBadArgument);
    ASSERT_EQ(stream.initialize(4096, 1.6f), kSuccess);
    ASSERT_EQ(stream.open(), kSuccess);
    EXPECT_EQ(stream.initialize(4096, 2.0f), kStreamAlreadyOpen);
    const std::uint8_t byte = 5;
    // The 4097th byte forces one growth step: 4096 * 1.6 = 6553.6, cut to 6553.
    for (int i = 0; i < 4097; ++i)
        ASSERT_EQ(stream.write(&byte, 1), 1u);
    EXPECT_EQ(stream.capacity(), 6553u);

    // Far beyond 2 GiB, and where the position plus the count would wrap in 32 bits.
    ASSERT_EQ(stream.seek(-2, kSeekFromStart), kSuccess);
    // The seek to -2 stands for 4294967294 in 32 bits. Adding 3 would wrap to 1 and seem to fit
    // the buffer, so the write must fail before the length changes.
    const std::uint8_t three[] = {1, 2, 3};
    EXPECT_EQ(stream.write(three, 3), 0u);
    EXPECT_EQ(stream.getLastError(), kStreamNoMemory);
    EXPECT_EQ(stream.length(), 4097u);
    EXPECT_EQ(stream.seek(-1, kSeekFromStart), kFailure);

    std::uint8_t got = 0;
    ASSERT_EQ(stream.seek(5000, kSeekFromStart), kSuccess);
    // Nothing is read past the end, and the position drops from 5000 to the length.
    EXPECT_EQ(stream.read(&got, 1), 0u);
    EXPECT_TRUE(stream.isEOF());
    EXPECT_EQ(stream.tell(), 4097);

    EXPECT_EQ(stream.close(), kSuccess);
    EXPECT_EQ(stream.tell(), 4294967295);
    ASSERT_EQ(stream.open(), kSuccess);
    EXPECT_EQ(stream.read(&got, 1), 1u);
    EXPECT_EQ(got, 5);

    std::uint8_t* buffer = nullptr;
    // The buffer now belongs to the caller, who frees it with free(). The stream must let go of it
    // and allocate anew for the next write.
    EXPECT_EQ(stream.detachAndClose(buffer), kSuccess);
    std::free(buffer);
    ASSERT_EQ(stream.open(), kSuccess);
    EXPECT_EQ(stream.write(three, 3), 3u);

    IODynamicMemStream once;
    ASSERT_EQ(once.initialize(4096, 1.6f), kSuccess);
    ASSERT_EQ(once.open(), kSuccess);
    const Bytes big(10000, 1);
    // A step to 6553 would fall short, so the capacity becomes the 10000 needed.
    EXPECT_EQ(once.write(big.data(), big.size()), big.size());
    EXPECT_EQ(once.capacity(), 10000u);
}

TEST(MemoryStream, UsesTheCallersMemoryFunctions)
{
    // Static, so that the lambdas reach them without a capture; with one they would not convert to
    // plain function pointers.
    static int allocations = 0;
    static int releases = 0;
    const auto alloc = [](unsigned int n) -> void* {
        ++allocations;
        return std::malloc(n);
    };
    const auto release = [](void* p) {
        ++releases;
        std::free(p);
    };
    {
        IODynamicMemStream stream;
        ASSERT_EQ(stream.initialize(8, alloc, release, nullptr, 2.0f), kSuccess);
        ASSERT_EQ(stream.open(), kSuccess);
        const Bytes bytes = Testing::randomBytes(100);
        EXPECT_EQ(stream.write(bytes.data(), bytes.size()), 100u);
        std::unique_ptr<IOStreamInf> copy(stream.duplicate());
        ASSERT_TRUE(copy);
        ASSERT_EQ(copy->open(), kSuccess);
        Bytes back(100);
        EXPECT_EQ(copy->read(back.data(), 100), 100u);
        EXPECT_EQ(back, bytes);
    }
    EXPECT_GT(allocations, 2);
    EXPECT_EQ(allocations, releases);
}

TEST(SubStream, KeepsToItsWindow)
{
    auto* under = static_cast<IODynamicMemStream*>(IOStreamUtils::openTempStream());
    const Bytes bytes = Testing::randomBytes(1000);
    ASSERT_EQ(under->write(bytes.data(), bytes.size()), 1000u);
    {
        IOSubStream sub;
        EXPECT_EQ(sub.initialize(under, 200, 100, false), kFailure);
        ASSERT_EQ(sub.initialize(under, 100, 200, false), kSuccess);
        ASSERT_EQ(sub.open(), kSuccess);
        EXPECT_EQ(sub.tell(), 0);
        Bytes got(150);
        EXPECT_EQ(sub.read(got.data(), 150), 100u);
        EXPECT_TRUE(sub.isEOF());
        EXPECT_EQ(sub.seek(0, kSeekFromEnd), kSuccess);
        EXPECT_EQ(sub.seek(1, kSeekFromEnd), kStreamBadArgument);
        EXPECT_EQ(sub.seek(-1, kSeekFromStart), kStreamBadArgument);

        // Before the window, through the shared position: nothing moves.
        ASSERT_EQ(under->seek(50, kSeekFromStart), kSuccess);
        EXPECT_EQ(sub.read(got.data(), 10), 0u);
        const Bytes zeros(10, 0);
        EXPECT_EQ(sub.write(zeros.data(), 10), 0u);
        ASSERT_EQ(under->seek(50, kSeekFromStart), kSuccess);
        EXPECT_EQ(under->read(got.data(), 10), 10u);
        EXPECT_EQ(Bytes(got.begin(), got.begin() + 10), Bytes(bytes.begin() + 50, bytes.begin() + 60));

        std::unique_ptr<IOStreamInf> twin(sub.duplicate());
        ASSERT_EQ(twin->seek(10, kSeekFromStart), kSuccess);
        // The twin moved `under` to 110, which is 10 for both windows.
        EXPECT_EQ(sub.tell(), 10);
    }
    // Letting go of a window closes the stream under it but leaves it to its owner.
    EXPECT_FALSE(under->isOpen());
    IOStreamInf* owned = under;
    // Accepts a stream that is already closed and sets the pointer to null, which the next call
    // takes as well. `under` keeps the old address and must not be used after this.
    EXPECT_EQ(IOStreamUtils::closeStream(owned), kSuccess);
    EXPECT_EQ(owned, nullptr);
    EXPECT_EQ(IOStreamUtils::closeStream(owned), kSuccess);
}

TEST(StreamUtils, CopiesComparesAndPrints)
{
    std::unique_ptr<IOStreamInf> src(IOStreamUtils::openTempStream()), dst(IOStreamUtils::openTempStream());
    const Bytes bytes = Testing::randomBytes(70000);
    ASSERT_EQ(src->write(bytes.data(), bytes.size()), bytes.size());
    EXPECT_EQ(IOStreamUtils::copyStream(*dst, *src), kSuccess); // src at its end: nothing
    EXPECT_EQ(IOStreamUtils::getEndPos(*dst), 0);
    ASSERT_EQ(src->seek(0, kSeekFromStart), kSuccess);
    EXPECT_EQ(IOStreamUtils::copyStream(*dst, *src, 100000), kSuccess);
    EXPECT_EQ(IOStreamUtils::getEndPos(*dst), 70000);

    ASSERT_EQ(src->seek(10, kSeekFromStart), kSuccess);
    ASSERT_EQ(dst->seek(20, kSeekFromStart), kSuccess);
    // Compares from the start of both, not from 10 and 20, then restores the positions.
    EXPECT_EQ(IOStreamUtils::compareStreams(*src, *dst), kSuccess);
    EXPECT_EQ(src->tell(), 10);
    EXPECT_EQ(dst->tell(), 20);

    std::unique_ptr<IOStreamInf> prefix(IOStreamUtils::openTempStream());
    ASSERT_EQ(prefix->write(bytes.data(), 65536), 65536u);
    ASSERT_EQ(src->seek(0, kSeekFromStart), kSuccess);
    // Appends, as prefix stands at its end. It then holds the same 65536 bytes twice and agrees
    // with src up to there, so a comparison that stopped after that many would wrongly report
    // success.
    EXPECT_EQ(IOStreamUtils::copyStream(*prefix, *src, 65536), kSuccess);
    EXPECT_EQ(src->tell(), 65536);
    EXPECT_EQ(IOStreamUtils::compareStreams(*src, *prefix), kFailure);

    std::unique_ptr<IOStreamInf> text(IOStreamUtils::openTempStream());
    const std::string long5000(5000, 'q');
    EXPECT_EQ(IOStreamUtils::print(*text, "%s", long5000.c_str()), 5000);
    EXPECT_EQ(IOStreamUtils::print(*text, "%s", ""), 0);
    EXPECT_EQ(IOStreamUtils::getEndPos(*text), 5000);

    Testing::TempDir dir;
    ASSERT_EQ(src->seek(33, kSeekFromStart), kSuccess);
    // Writes the whole stream, not just what follows 33.
    EXPECT_EQ(IOStreamUtils::copyToFile(*src, FileSpec(dir.file("copy").c_str())), kSuccess);
    EXPECT_EQ(src->tell(), 33);
    EXPECT_EQ(Testing::readBytes(dir.file("copy")), bytes);
    EXPECT_EQ(IOStreamUtils::openFileStreamR(dir.file("none").c_str()), nullptr);
    IOStreamInf* read = IOStreamUtils::openFile64StreamR(dir.file("copy").c_str());
    ASSERT_TRUE(read);
    EXPECT_EQ(IOStreamUtils::getEndPos(*read), 70000);
    IOStreamUtils::closeStream(read);
}
