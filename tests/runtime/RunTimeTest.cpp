/*
 * Runs LinuxRunTime against real files in a temporary directory, covering file ids, temporary
 * files, reads and writes, free space and a few small helpers. A FileSpecifier is opened or
 * created into an integer id, and readFile or writeFile on that id answers with a ticket. The
 * ticket is redeemed, asked for its outcome, and then released, which makes it available to the
 * next request. The fixture's write and read do all of this in one call, while tests concerned
 * with the ticket itself go through the steps by hand. A buffer has to stay alive until its ticket
 * is redeemed.
 */
#include <ovin/base/FileSpecifier.h>

#include "runtime/LinuxRunTime.h"
#include "runtime/RunTime.h"
#include "runtime/SwapFiles.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

using namespace Ovin;
using Testing::Bytes;

namespace {

constexpr long long kGiB = 1LL << 30;

// GoogleTest builds the fixture anew for each test, so ids start at 1 again and no test finds
// another's files.
class RunTimeTest : public ::testing::Test {
protected:
    AsciiStringBuffer path(const char* name) const { return AsciiStringBuffer(dir.file(name).c_str()); }
    FileSpecifier file(const char* name) const { return FileSpecifier(path(name), FileSpecifier::kPath); }

    // Answers the id, or -1 if the name exists already. The file lasts until it is closed or the
    // runtime is destroyed.
    int temporary(const char* name)
    {
        const FileSpecifier spec = file(name);
        return runTime.createTemporaryFile(&spec);
    }

    // Writes and redeems; answers whether it succeeded.
    bool write(const Bytes& bytes, long long position, int file)
    {
        FileIOTicket* ticket = runTime.writeFile(bytes.data(), static_cast<unsigned>(bytes.size()), position, file);
        // The outcome is taken before the release, because a released ticket forgets it.
        const bool done = ticket->redeem(-1);
        runTime.releaseIOTicket(ticket);
        return done;
    }

    Bytes read(std::size_t count, long long position, int file, bool* done = nullptr)
    {
        // The 0xEE fill tells bytes that the read never touched from the zeros it must deliver
        // past the end of the file.
        Bytes bytes(count, 0xEE);
        FileIOTicket* ticket = runTime.readFile(bytes.data(), static_cast<unsigned>(count), position, file);
        const bool succeeded = ticket->redeem(-1);
        if (done)
            *done = succeeded;
        runTime.releaseIOTicket(ticket);
        return bytes;
    }

    // Members are destroyed in reverse order, so the runtime closes its files while the directory
    // still exists. Swapping the two would remove the directory first.
    Testing::TempDir dir;
    LinuxRunTime runTime;
};

} // namespace

TEST_F(RunTimeTest, FileIdsStartAtOneAndAreReused)
{
    Testing::writeText(dir.file("a"), "a");
    const FileSpecifier a = file("a");
    const int first = runTime.openFile(&a);
    EXPECT_EQ(first, 1);
    // Opening the same file twice gives two separate ids.
    EXPECT_EQ(runTime.openFile(&a), 2);
    runTime.closeFile(first);
    EXPECT_EQ(runTime.openFile(&a), 1);
    runTime.closeFile(99); // ignored
    const FileSpecifier missing = file("missing");
    EXPECT_EQ(runTime.openFile(&missing), -1);
    EXPECT_EQ(runTime.openFile(nullptr), -1);
}

TEST_F(RunTimeTest, CreatesNewFilesOnlyAndRemovesTemporaryOnes)
{
    const FileSpecifier kept = file("kept");
    const int created = runTime.createFile(&kept);
    ASSERT_GT(created, 0);
    // Both ways of creating a file refuse an existing name instead of truncating what is there.
    EXPECT_EQ(runTime.createFile(&kept), -1);
    EXPECT_EQ(runTime.createTemporaryFile(&kept), -1);
    runTime.closeFile(created);
    EXPECT_TRUE(std::filesystem::exists(dir.file("kept")));

    const int swap = temporary("swap");
    ASSERT_GT(swap, 0);
    struct stat status {};
    ASSERT_EQ(stat(dir.file("swap").c_str(), &status), 0);
    // Only the owner may read or write the swap file, and its descriptor does not survive an exec.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_TRUE(fcntl(runTime.descriptor(swap), F_GETFD) & FD_CLOEXEC);
    runTime.closeFile(swap);
    EXPECT_FALSE(std::filesystem::exists(dir.file("swap")));
}

// A swap file stays locked while its owner lives; a sweep removes the ones whose owner died, and nothing else.
TEST_F(RunTimeTest, SweepsOnlySwapFilesThatNoLivingProcessHolds)
{
    const int held = temporary("swap-held");
    ASSERT_GT(held, 0);
    // Left by a process killed while it held its swap file.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGKILL runs no destructor, so swap-killed stays on disk while the kernel drops the
        // child's lock. If the file cannot be made, _exit leaves without destroying the objects
        // copied from the parent, and the WIFSIGNALED check fails.
        LinuxRunTime own;
        const FileSpecifier spec = file("swap-killed");
        if (own.createTemporaryFile(&spec) < 0)
            _exit(1);
        std::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    Testing::writeText(dir.file("swap-unlocked"), "pixels");
    Testing::writeText(dir.file("other"), "not a swap file");
    // The link's name matches the filter, but neither the link nor the file it points to may go.
    ASSERT_EQ(symlink(dir.file("other").c_str(), dir.file("swap-link").c_str()), 0);

    auto isSwap = [](const char* name) { return std::strncmp(name, "swap-", 5) == 0; };
    // Four names begin with "swap-". swap-held is locked and swap-link is a symbolic link, which
    // leaves swap-killed and swap-unlocked, hence 2.
    EXPECT_EQ(removeUnheldFiles(dir.file(""), isSwap), 2);
    // symlink_status looks at the link itself; plain exists() would follow it and report on
    // "other".
    for (const char* name : {"swap-held", "other", "swap-link"})
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir.file(name)))) << name;
    for (const char* name : {"swap-killed", "swap-unlocked"})
        EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
    runTime.closeFile(held);
    EXPECT_FALSE(std::filesystem::exists(dir.file("swap-held")));
}

TEST_F(RunTimeTest, RefusesPathsWithoutTerminatorOrInWideText)
{
    Testing::writeText(dir.file("a"), "a");
    const std::string name = dir.file("a");
    const auto* bytes = reinterpret_cast<const unsigned char*>(name.c_str());
    const int count = static_cast<int>(name.size());

    // Its length stops one byte before the NUL. The wide buffer below does include the NUL and is
    // refused for its type alone.
    const StringBuffer unterminated(count, bytes, StringBuffer::kEightBit);
    const StringBuffer wide(count + 1, bytes, StringBuffer::kWide);
    const StringBuffer empty;
    // A path ends at its first NUL: "<dir>/a\0junk" opens "<dir>/a".
    StringBuffer trailing(count + 5, nullptr, StringBuffer::kEightBitOther);
    // The two copies skip the byte at index count. That byte has to be 0 already, from
    // constructing the buffer with a null pointer, for the path to end there.
    std::memcpy(const_cast<unsigned char*>(trailing.data()), bytes, name.size());
    std::memcpy(const_cast<unsigned char*>(trailing.data()) + count + 1, "junk", 4);

    for (const StringBuffer* refused : {&unterminated, &wide, &empty}) {
        const FileSpecifier spec(*refused, FileSpecifier::kPath);
        EXPECT_EQ(runTime.openFile(&spec), -1);
        EXPECT_EQ(runTime.createTemporaryFile(&spec), -1);
        EXPECT_EQ(runTime.maximumFileBytesOnVolume(refused), 0);
    }
    const FileSpecifier spec(trailing, FileSpecifier::kPath);
    // Id 1 also shows that the refused attempts above left no id in use.
    EXPECT_EQ(runTime.openFile(&spec), 1);
}

TEST_F(RunTimeTest, RoundTripPastFourGibibytes)
{
    const int file = temporary("big");
    ASSERT_GT(file, 0);
    // Sparse: only the pages written take room.
    ASSERT_TRUE(runTime.setFileSize(file, 6 * kGiB));
    EXPECT_EQ(std::filesystem::file_size(dir.file("big")), static_cast<std::uintmax_t>(6 * kGiB));

    // A position cut to 32 bits would put the far write on top of the near one.
    const Bytes near = Testing::randomBytes(70000, 1);
    const Bytes far = Testing::randomBytes(70000, 2);
    // 123 and 4 GiB + 123 agree in their low 32 bits, so a truncated position would make the
    // second write replace the first and the next read fail.
    ASSERT_TRUE(write(near, 123, file));
    ASSERT_TRUE(write(far, 4 * kGiB + 123, file));
    EXPECT_EQ(read(near.size(), 123, file), near);
    EXPECT_EQ(read(far.size(), 4 * kGiB + 123, file), far);
    // Nothing was written around 5 GiB, and a hole in a sparse file reads as zeros.
    EXPECT_EQ(read(16, 5 * kGiB, file), Bytes(16, 0));

    // Shrinking works beyond 32 bits too: the new end falls 77 bytes into the far block, since 200
    // - 123 = 77.
    ASSERT_TRUE(runTime.setFileSize(file, 4 * kGiB + 200));
    EXPECT_EQ(std::filesystem::file_size(dir.file("big")), static_cast<std::uintmax_t>(4 * kGiB + 200));
    EXPECT_FALSE(runTime.setFileSize(file, -1));
    EXPECT_FALSE(runTime.setFileSize(99, 10));
}

TEST_F(RunTimeTest, ReadsPastTheEndAsZeros)
{
    const int file = temporary("short");
    const Bytes data = Testing::randomBytes(40, 3);
    ASSERT_TRUE(write(data, 0, file));

    bool done = false;
    // The file holds 40 bytes, so a read of 100 from position 10 finds 30 of them and must fill
    // the other 70 with zeros. It counts as a success, as does the read below that starts wholly
    // past the end.
    Bytes tail = read(100, 10, file, &done);
    EXPECT_TRUE(done);
    EXPECT_EQ(Bytes(tail.begin(), tail.begin() + 30), Bytes(data.begin() + 10, data.end()));
    EXPECT_EQ(Bytes(tail.begin() + 30, tail.end()), Bytes(70, 0));
    EXPECT_EQ(read(8, 1000, file, &done), Bytes(8, 0));
    EXPECT_TRUE(done);
}

TEST_F(RunTimeTest, RefusesRequestsOnUnknownFilesOrImpossiblePositions)
{
    const int file = temporary("f");
    unsigned char buffer[16] = {};
    // In the last case the start is a valid position but the end is not: max() - 8 plus 16 bytes
    // does not fit in a long long.
    const struct {
        long long position;
        int file;
        FileIOTicket::FileIOError error;
    } cases[] = {
        {0, 99, FileIOTicket::kUnknownFile},
        {0, -1, FileIOTicket::kUnknownFile},
        {-1, file, FileIOTicket::kInvalidRequest},
        {std::numeric_limits<long long>::max() - 8, file, FileIOTicket::kInvalidRequest},
    };
    for (const auto& c : cases) {
        // Both requests are made before the loop body first runs, so two failed tickets are out at
        // once.
        for (FileIOTicket* ticket :
             {runTime.readFile(buffer, 16, c.position, c.file), runTime.writeFile(buffer, 16, c.position, c.file)}) {
            EXPECT_EQ(ticket->status(), FileIOTicket::kFailed);
            EXPECT_EQ(ticket->error(), c.error);
            EXPECT_EQ(ticket->result(), buffer);
            EXPECT_FALSE(ticket->redeem(-1));
            runTime.releaseIOTicket(ticket);
            // The ticket can still be asked after its release because the runtime owns it; release
            // only clears it for the next request.
            EXPECT_EQ(ticket->result(), nullptr);
        }
    }
}

TEST_F(RunTimeTest, AReleasedTicketForgetsItsFailure)
{
    const int file = temporary("f");
    unsigned char buffer[4] = {1, 2, 3, 4};
    FileIOTicket* failed = runTime.writeFile(buffer, 4, 0, 42);
    EXPECT_EQ(failed->error(), FileIOTicket::kUnknownFile);
    runTime.releaseIOTicket(failed);

    // The first free ticket is the one just released.
    FileIOTicket* ticket = runTime.writeFile(buffer, 4, 0, file);
    ASSERT_EQ(ticket, failed);
    EXPECT_EQ(ticket->error(), FileIOTicket::kNoError);
    // This passes reliably only if the status stays kPending until redeem, however quickly the
    // write itself finishes.
    EXPECT_EQ(ticket->status(), FileIOTicket::kPending);
    EXPECT_TRUE(ticket->redeem(-1));
    EXPECT_TRUE(ticket->redeem(-1)); // again, without waiting
    EXPECT_EQ(ticket->status(), FileIOTicket::kCompleted);
    runTime.releaseIOTicket(ticket);

    // Abandoning does not spoil the ticket for the next request.
    Bytes big(1 << 20, 7);
    ticket = runTime.writeFile(big.data(), static_cast<unsigned>(big.size()), 0, file);
    ticket->abandon();
    // The write may or may not have been stopped in time, so either answer is accepted. The error
    // and the file must agree with it: the first four bytes are all 7, or still 1, 2, 3, 4.
    const bool written = ticket->redeem(-1);
    EXPECT_EQ(ticket->error(), written ? FileIOTicket::kNoError : FileIOTicket::kTransferFailed);
    runTime.releaseIOTicket(ticket);
    EXPECT_EQ(read(4, 0, file), written ? Bytes(4, 7) : (Bytes{1, 2, 3, 4}));
}

TEST_F(RunTimeTest, ShortTransfersAreFinished)
{
    // As if the system had moved only the first part of each request.
    const int file = temporary("f");
    const int descriptor = runTime.descriptor(file);
    Bytes data = Testing::randomBytes(5000, 4);
    ASSERT_EQ(pwrite(descriptor, data.data(), 1000, 100), 1000);
    // The last two arguments are the bytes already moved and the position of the whole request,
    // not of the rest. The remaining 4000 bytes therefore belong at 100 + 1000 = 1100.
    ASSERT_TRUE(finishTransfer(descriptor, LIO_WRITE, data.data(), data.size(), 1000, 100));
    EXPECT_EQ(read(5000, 100, file), data);

    // The file ends at 5100, so 6000 bytes from 100 run 1000 past it. finishTransfer must fetch
    // the missing 3000 and zero the rest.
    Bytes back(6000, 0xEE);
    ASSERT_EQ(pread(descriptor, back.data(), 2000, 100), 2000);
    ASSERT_TRUE(finishTransfer(descriptor, LIO_READ, back.data(), back.size(), 2000, 100));
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 5000), data);
    EXPECT_EQ(Bytes(back.begin() + 5000, back.end()), Bytes(1000, 0));
}

TEST_F(RunTimeTest, AWriteCutShortFails)
{
    // The file-size limit makes the system write only up to it, and refuse the rest.
    const int file = temporary("limited");
    constexpr rlim_t kLimit = (1 << 20) + 100;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write fails with an error instead.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered, so an unprivileged process can raise it again afterwards.
    limited.rlim_cur = kLimit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    const Bytes data = Testing::randomBytes(2 << 20, 5);
    FileIOTicket* ticket = runTime.writeFile(data.data(), static_cast<unsigned>(data.size()), 0, file);
    const bool written = ticket->redeem(-1);
    const auto status = ticket->status();
    const auto error = ticket->error();
    runTime.releaseIOTicket(ticket);
    // Ten bytes at the start lie within the limit, so the failure before must not affect this
    // request.
    const bool smallWritten = write(Bytes(10, 9), 0, file);

    // The limit and the signal setting apply to the whole process, so the results are stored first
    // and checked once both are restored.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(written);
    EXPECT_EQ(status, FileIOTicket::kFailed);
    EXPECT_EQ(error, FileIOTicket::kTransferFailed);
    EXPECT_TRUE(smallWritten);
    // What fitted under the limit stays in the file although the ticket reports failure.
    EXPECT_EQ(std::filesystem::file_size(dir.file("limited")), kLimit);
}

TEST_F(RunTimeTest, FreeSpaceIsThatOfTheDirectory)
{
    struct statfs volume {};
    ASSERT_EQ(statfs(dir.path().c_str(), &volume), 0);
    // f_bavail counts the blocks open to unprivileged users, which can be fewer than all free
    // ones.
    const long long expected = static_cast<long long>(volume.f_bavail) * static_cast<long long>(volume.f_bsize);

    // The file itself need not exist; its directory must.
    const AsciiStringBuffer inDir = path("not-yet");
    const long long free = runTime.maximumFileBytesOnVolume(&inDir);
    EXPECT_GT(free, 0);
    // Other processes may use the volume between the two queries, hence the tolerance of 64 MiB.
    EXPECT_NEAR(static_cast<double>(free), static_cast<double>(expected), 64.0 * (1 << 20));

    const AsciiStringBuffer noDir = path("missing/file");
    EXPECT_EQ(runTime.maximumFileBytesOnVolume(&noDir), 0);
    EXPECT_EQ(runTime.maximumFileBytesOnVolume(nullptr), 0);
}

TEST_F(RunTimeTest, DestructionClosesFilesAndRemovesTemporaryOnes)
{
    RunTimeInterface* other = makeRunTime();
    const FileSpecifier swap = file("swap");
    const FileSpecifier kept = file("kept");
    ASSERT_GT(other->createTemporaryFile(&swap), 0);
    ASSERT_GT(other->createFile(&kept), 0);
    // Both files are still open here, so destruction has to close them and remove only the
    // temporary one. A null runtime is accepted.
    destroyRunTime(other);
    destroyRunTime(nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir.file("swap")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("kept")));
}

TEST_F(RunTimeTest, TextAndFactories)
{
    const AsciiStringBuffer text("abc");
    StringBuffer converted;
    runTime.convertString(text, converted, StringBuffer::kWide);
    EXPECT_EQ(converted, text);
    // The conversion copies text and type as they are, although kWide was asked for.
    EXPECT_EQ(converted.type(), StringBuffer::kEightBit);
    runTime.convertStringToSystemDefault(text, converted);
    EXPECT_EQ(converted, text);
    EXPECT_EQ(runTime.bytesInMultiByteString(""), 1);
    // The terminating NUL is counted: 3 + 1 = 4, and 1 for the empty string.
    EXPECT_EQ(runTime.bytesInMultiByteString("abc"), 4);
    EXPECT_EQ(runTime.hypotenuse(3, 4), 5);

    std::unique_ptr<TileHeap> heap(runTime.createHeap(16, 10));
    EXPECT_EQ(heap->heapPages(), 10u);
    EXPECT_EQ(runTime.getLargeBlockAllocator()->getAllocationGranularity(), 4096u);
    // The sum stays 7 + 8 = 15 when memoryInfo reports success without changing either value.
    unsigned total = 7, available = 8;
    EXPECT_TRUE(runTime.memoryInfo(total, available));
    EXPECT_EQ(total + available, 15u);
}

TEST_F(RunTimeTest, AReadAfterAnUnfinishedWriteSeesItsBytes)
{
    const int file = temporary("order");
    const Bytes old = Testing::randomBytes(1 << 20, 4);
    ASSERT_TRUE(write(old, 0, file));
    // Many writes left in flight, each followed by a read of part of it, of the bytes after it and of both.
    std::vector<Bytes> fresh;
    std::vector<FileIOTicket*> writes;
    for (int k = 0; k < 16; ++k) {
        // Growing the vector may move the Bytes objects while earlier writes are in flight, so
        // their data has to stay at the same address.
        fresh.push_back(Testing::randomBytes(64 << 10, 10 + k));
        writes.push_back(runTime.writeFile(fresh.back().data(), 64 << 10, k * (64 << 10), file));
        const long long at = k * (64 << 10);
        EXPECT_EQ(read(100, at + 1000, file), Bytes(fresh.back().begin() + 1000, fresh.back().begin() + 1100)) << k;
        // The 200 bytes straddle the end of block k: 100 from the write just issued and 100 still
        // old, because block k + 1 has not been written yet. Block 15 is left out since it ends
        // with the file, 16 * 64 KiB = 1 MiB.
        if (k < 15) {
            const Bytes across = read(200, at + (64 << 10) - 100, file);
            EXPECT_EQ(Bytes(across.begin(), across.begin() + 100), Bytes(fresh.back().end() - 100, fresh.back().end()));
            EXPECT_EQ(Bytes(across.begin() + 100, across.end()),
                      Bytes(old.begin() + at + (64 << 10), old.begin() + at + (64 << 10) + 100));
        }
    }
    // Redeemed only now, so the reads above had to give the right bytes without help from the
    // caller.
    for (FileIOTicket* ticket : writes) {
        EXPECT_TRUE(ticket->redeem(-1));
        runTime.releaseIOTicket(ticket);
    }
    Bytes all;
    for (const Bytes& part : fresh)
        all.insert(all.end(), part.begin(), part.end());
    EXPECT_EQ(read(all.size(), 0, file), all);
}
