/*
 * Serves file transfers, tile heaps and text conversion to tests through plain POSIX calls and
 * malloc. Opening a file adds an entry to files_; transfer looks its id up, asks the fault
 * function and hands the descriptor to a Ticket. Reads run inside transfer, while writes stay
 * pending until redeem, which releaseIOTicket also calls. A ticket borrows the descriptor, the
 * caller's buffer and the run time itself, so all three must outlive a pending write. lock_ guards
 * files_, nextFile_ and fault_.
 */
#include "paging/TestRunTime.h"

#include "runtime/LinuxLocks.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/runtime/TileHeap.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace Testing {

namespace {

std::string pathOf(const Ovin::FileSpecifier* file)
{
    const auto& text = file->string();
    if (!text.data() || text.numDataBytes() <= 0)
        return {};
    // The byte count is only an upper bound, as strnlen stops at the first zero byte: "a.tmp" held
    // in 6 bytes with its terminator gives 5 characters.
    return std::string(
        reinterpret_cast<const char*>(text.data()),
        strnlen(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(text.numDataBytes())));
}

/// A heap of a fixed page count that also refuses blocks beyond its block limit.
class LimitedHeap final : public Ovin::TileHeap {
public:
    LimitedHeap(unsigned pageKilobytes, unsigned pages, int blocks)
        : pageBytes_(std::size_t{pageKilobytes} * 1024), pages_(pages), blockLimit_(blocks)
    {}
    ~LimitedHeap() override
    {
        for (auto& [block, pages] : blocks_)
            std::free(block);
    }

    void* allocate(int pages) override
    {
        std::lock_guard guard(lock_);
        // Only the number of live blocks is limited here, not their pages: with a limit of 2, a
        // third request gets null until a block is given back.
        if (pages <= 0 || static_cast<int>(blocks_.size()) >= blockLimit_)
            return nullptr;
        void* block = std::malloc(static_cast<std::size_t>(pages) * pageBytes_);
        if (!block)
            return nullptr;
        // Fresh blocks hold a pattern, so that bytes nobody wrote do not pass for zeros.
        std::memset(block, 0xA5, static_cast<std::size_t>(pages) * pageBytes_);
        blocks_[block] = static_cast<unsigned>(pages);
        used_ += static_cast<unsigned>(pages);
        return block;
    }
    void* allocate(int pages, int) override { return allocate(pages); }
    void* force_allocate(int pages) override { return allocate(pages); }
    void* reallocate(void*& block) override { return block; }
    void setInactive(void*) override {}
    void deallocate(void*& block) override
    {
        std::lock_guard guard(lock_);
        auto found = blocks_.find(block);
        if (found == blocks_.end())
            return;
        used_ -= found->second;
        std::free(block);
        blocks_.erase(found);
        block = nullptr;
    }
    unsigned pagesFree() const override
    {
        std::lock_guard guard(lock_);
        // Clamped because allocate can take used_ past pages_, and the unsigned difference would
        // then wrap: 12 pages used of 10 reports 0, not a huge number.
        return used_ >= pages_ ? 0 : pages_ - used_;
    }
    unsigned heapPages() const override { return pages_; }
    std::size_t pageBytes() const override { return pageBytes_; }

private:
    mutable std::mutex lock_;
    std::size_t pageBytes_;
    unsigned pages_;
    int blockLimit_;
    unsigned used_ = 0;
    std::map<void*, unsigned> blocks_;
};

} // namespace

// One read or write that goes from kPending to kCompleted or kFailed and never back, so its bytes
// are moved at most once.
class TestRunTime::Ticket final : public Ovin::FileIOTicket {
public:
    Ticket(TestRunTime& owner, bool write, void* buffer, unsigned bytes, long long position, int descriptor, bool fails)
        : owner_(owner),
          write_(write),
          buffer_(buffer),
          bytes_(bytes),
          position_(position),
          descriptor_(descriptor),
          fails_(fails)
    {}

    void* result() const override { return buffer_; }
    bool redeem(int) override
    {
        // Only a pending ticket does any work, so a second redeem, or a release after it, just
        // repeats the result.
        if (status_ == kPending)
            run();
        return status_ == kCompleted;
    }
    // A pending write stays pending and is still carried out when the ticket is released.
    void abandon() override {}
    Status status() const override { return status_; }
    FileIOError error() const override { return error_; }

    void failNow()
    {
        status_ = kFailed;
        error_ = kTransferFailed;
    }
    /// Moves the bytes now.
    void run()
    {
        if (fails_ || descriptor_ < 0) {
            ++owner_.failures_;
            return failNow();
        }
        auto* bytes = static_cast<unsigned char*>(buffer_);
        std::size_t done = 0;
        while (done < bytes_) {
            ssize_t moved = write_ ? ::pwrite(descriptor_, bytes + done, bytes_ - done, position_ + done)
                                   : ::pread(descriptor_, bytes + done, bytes_ - done, position_ + done);
            if (moved < 0)
                return failNow();
            // Moving nothing has to end the loop: for a write it is a failure, for a read it is
            // the end of the file, and the rest of the buffer is cleared. Reading 64 bytes at
            // position 80 of a 100-byte file gets 20 bytes, then none, and clears the last 44.
            if (moved == 0) {
                if (write_)
                    return failNow();
                std::memset(bytes + done, 0, bytes_ - done);
                break;
            }
            done += static_cast<std::size_t>(moved);
        }
        status_ = kCompleted;
    }

private:
    TestRunTime& owner_;
    bool write_;
    void* buffer_;
    std::size_t bytes_;
    long long position_;
    int descriptor_;
    bool fails_;
    Status status_ = kPending;
    FileIOError error_ = kNoError;
};

TestRunTime::TestRunTime() = default;

TestRunTime::~TestRunTime()
{
    std::lock_guard guard(lock_);
    for (auto& [id, file] : files_) {
        ::close(file.descriptor);
        if (file.temporary)
            ::unlink(file.path.c_str());
    }
}

void TestRunTime::setFault(Fault fault)
{
    std::lock_guard guard(lock_);
    fault_ = std::move(fault);
}

int TestRunTime::openFiles() const
{
    std::lock_guard guard(lock_);
    return static_cast<int>(files_.size());
}

// Returns what has reached the file so far, so writes whose tickets are still pending are absent.
// An unknown id and an empty file both give an empty string.
std::string TestRunTime::contents(int fileId) const
{
    std::lock_guard guard(lock_);
    auto found = files_.find(fileId);
    if (found == files_.end())
        return {};
    std::string bytes;
    char part[65536];
    for (off_t at = 0;;) {
        ssize_t got = ::pread(found->second.descriptor, part, sizeof part, at);
        if (got <= 0)
            return bytes;
        bytes.append(part, static_cast<std::size_t>(got));
        at += got;
    }
}

double TestRunTime::hypotenuse(double x, double y)
{
    return std::hypot(x, y);
}

Ovin::ReadManyWriteOneLock* TestRunTime::newReadManyWriteOneLock()
{
    return new Ovin::LinuxReadWriteLock;
}

Ovin::MutexLock* TestRunTime::newMutexLock()
{
    return new Ovin::LinuxMutexLock;
}

Ovin::Event* TestRunTime::newEvent()
{
    return new Ovin::LinuxEvent;
}

bool TestRunTime::memoryInfo(unsigned& total, unsigned& available)
{
    total = 1u << 20;
    available = 1u << 19;
    return true;
}

Ovin::TileHeap* TestRunTime::createHeap(unsigned pageKilobytes, unsigned pages)
{
    // The limits are read once, here, so later calls of setHeapBlocks or setAutomaticPages leave
    // existing heaps as they are.
    return new LimitedHeap(pageKilobytes, pages ? pages : automaticPages_.load(), heapBlocks_);
}

long long TestRunTime::maximumFileBytesOnVolume(const Ovin::StringBuffer*)
{
    return freeBytes_;
}

int TestRunTime::open(const Ovin::FileSpecifier* file, int flags, bool temporary)
{
    std::string path = pathOf(file);
    if (path.empty())
        return -1;
    int descriptor = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return -1;
    std::lock_guard guard(lock_);
    // The path is kept so that a temporary file can be unlinked at close. Ids count up from 1 and
    // are not reused, so the id of a closed file finds nothing rather than a newer file.
    files_[nextFile_] = {descriptor, path, temporary};
    return nextFile_++;
}

int TestRunTime::openFile(const Ovin::FileSpecifier* file)
{
    // Opened read-only, so writeFile tickets and setFileSize fail for such a file.
    return open(file, O_RDONLY, false);
}

int TestRunTime::createFile(const Ovin::FileSpecifier* file)
{
    return open(file, O_RDWR | O_CREAT | O_EXCL, false);
}

int TestRunTime::createTemporaryFile(const Ovin::FileSpecifier* file)
{
    return open(file, O_RDWR | O_CREAT | O_EXCL, true);
}

bool TestRunTime::setFileSize(int fileId, long long bytes)
{
    std::lock_guard guard(lock_);
    auto found = files_.find(fileId);
    return found != files_.end() && ::ftruncate(found->second.descriptor, bytes) == 0;
}

void TestRunTime::closeFile(int fileId)
{
    std::lock_guard guard(lock_);
    auto found = files_.find(fileId);
    if (found == files_.end())
        return;
    ::close(found->second.descriptor);
    if (found->second.temporary)
        ::unlink(found->second.path.c_str());
    files_.erase(found);
}

Ovin::FileIOTicket* TestRunTime::transfer(bool write, void* buffer, unsigned bytes, long long position, int fileId)
{
    int descriptor = -1;
    bool fails = false;
    {
        std::lock_guard guard(lock_);
        auto found = files_.find(fileId);
        if (found != files_.end())
            descriptor = found->second.descriptor;
        // The fault function runs under lock_, which is not recursive, so it must not call
        // contents, openFiles or setFault. It is asked when the transfer is issued, even if a
        // write lands later.
        fails = fault_ && fault_(write, position, bytes, fileId);
    }
    ++ticketsOut_;
    auto* ticket = new Ticket(*this, write, buffer, bytes, position, descriptor, fails);
    // Failing now takes the ticket out of kPending, so a later redeem does not run it and the
    // failure is counted once. Otherwise run() reports the fault: for a read just below, for a
    // write on redeem.
    if (fails && failOnIssue_) {
        ++failures_;
        ticket->failNow();
    } else if (!write) {
        ticket->run(); // a read sees the file as it is now, a write lands only when redeemed
    }
    return ticket;
}

Ovin::FileIOTicket* TestRunTime::readFile(void* buffer, unsigned bytes, long long position, int fileId)
{
    return transfer(false, buffer, bytes, position, fileId);
}

Ovin::FileIOTicket* TestRunTime::writeFile(const void* buffer, unsigned bytes, long long position, int fileId)
{
    // The cast lets both directions share one pointer type; a write only reads through it. The
    // bytes are taken on redeem, so changes made to the buffer before then reach the file.
    return transfer(true, const_cast<void*>(buffer), bytes, position, fileId);
}

void TestRunTime::releaseIOTicket(Ovin::FileIOTicket* ticket)
{
    if (!ticket)
        return;
    // Makes a write nobody waited for land before its ticket is deleted. The cast below requires a
    // ticket that came from transfer.
    ticket->redeem(-1);
    --ticketsOut_;
    delete static_cast<Ticket*>(ticket);
}

void TestRunTime::convertString(const Ovin::StringBuffer& from, Ovin::StringBuffer& to,
                                Ovin::StringBuffer::CharacterType)
{
    to = from;
}

void TestRunTime::convertStringToSystemDefault(const Ovin::StringBuffer& from, Ovin::StringBuffer& to)
{
    to = from;
}

int TestRunTime::bytesInMultiByteString(const char* text)
{
    // The terminator counts too: "abc" gives 4.
    return static_cast<int>(std::strlen(text)) + 1;
}

} // namespace Testing
