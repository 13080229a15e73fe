#pragma once

#include <ovin/runtime/RunTimeInterface.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace Testing {

/// A run time over real files whose reads take place at once and whose writes only when their ticket is redeemed
/// (or released), so that a transfer the pager forgets to wait for, or a read ahead it forgets to drop, shows as a
/// stale tile. Transfers can be made to
/// fail, and its tile heaps have a block limit of the test's choosing.
class TestRunTime final : public Ovin::RunTimeInterface {
public:
    /// Says whether a transfer fails: a write or a read of `bytes` at `position` of the file `fileId`.
    using Fault = std::function<bool(bool write, long long position, unsigned bytes, int fileId)>;

    TestRunTime();
    ~TestRunTime() override;

    void setFault(Fault fault);
    /// Failures show already when the transfer is issued, instead of when it is redeemed.
    void setFailOnIssue(bool onIssue) { failOnIssue_ = onIssue; }
    void setFreeBytes(long long bytes) { freeBytes_ = bytes; }
    /// Blocks each heap made from now on hands out at most.
    void setHeapBlocks(int blocks) { heapBlocks_ = blocks; }
    /// Pages a heap gets when 0 are asked for.
    void setAutomaticPages(unsigned pages) { automaticPages_ = pages; }
    int openFiles() const;
    int ticketsOut() const { return ticketsOut_; }
    long long failures() const { return failures_; }
    /// The bytes of an open file.
    std::string contents(int fileId) const;

    double hypotenuse(double x, double y) override;
    Ovin::ReadManyWriteOneLock* newReadManyWriteOneLock() override;
    Ovin::MutexLock* newMutexLock() override;
    Ovin::Event* newEvent() override;
    bool memoryInfo(unsigned& total, unsigned& available) override;
    Ovin::TileHeap* createHeap(unsigned pageKilobytes, unsigned pages) override;
    long long maximumFileBytesOnVolume(const Ovin::StringBuffer* path) override;
    int openFile(const Ovin::FileSpecifier* file) override;
    int createFile(const Ovin::FileSpecifier* file) override;
    int createTemporaryFile(const Ovin::FileSpecifier* file) override;
    bool setFileSize(int fileId, long long bytes) override;
    void closeFile(int fileId) override;
    Ovin::FileIOTicket* readFile(void* buffer, unsigned bytes, long long position, int fileId) override;
    Ovin::FileIOTicket* writeFile(const void* buffer, unsigned bytes, long long position, int fileId) override;
    void releaseIOTicket(Ovin::FileIOTicket* ticket) override;
    void convertString(const Ovin::StringBuffer& from, Ovin::StringBuffer& to,
                       Ovin::StringBuffer::CharacterType type) override;
    void convertStringToSystemDefault(const Ovin::StringBuffer& from, Ovin::StringBuffer& to) override;
    int bytesInMultiByteString(const char* text) override;
    void runtimeAssert(void*, void*, unsigned) override {}
    void debugOutput(const char*) override {}
    void* debugTimer(int, const char*) override { return nullptr; }
    void debugTimerStop(void*) override {}
    void updateLockStatus(int, int, int, LockOperation) override {}
    bool isLoggingEnabled() override { return false; }
    Ovin::MemoryAllocatorInterface* getGeneralAllocator() override { return nullptr; }
    Ovin::MemoryAllocatorInterface* getLargeBlockAllocator() override { return nullptr; }
    Ovin::FixedBlockHeapCreatorInterface* getFixedBlockCreator() override { return nullptr; }
    void debugOutputString(const char*) override {}

private:
    class Ticket;
    struct File {
        int descriptor;
        std::string path;
        bool temporary;
    };

    Ovin::FileIOTicket* transfer(bool write, void* buffer, unsigned bytes, long long position, int fileId);
    int open(const Ovin::FileSpecifier* file, int flags, bool temporary);

    mutable std::mutex lock_;
    std::map<int, File> files_;
    int nextFile_ = 1;
    Fault fault_;
    std::atomic<bool> failOnIssue_ = false;
    std::atomic<long long> freeBytes_ = 1LL << 40;
    std::atomic<int> heapBlocks_ = 128;
    std::atomic<unsigned> automaticPages_ = 1024;
    std::atomic<int> ticketsOut_ = 0;
    std::atomic<long long> failures_ = 0;
};

} // namespace Testing
