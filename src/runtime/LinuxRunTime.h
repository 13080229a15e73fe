#pragma once

#include <ovin/runtime/RunTimeInterface.h>

#include "runtime/DefaultAllocators.h"
#include "runtime/LinuxIdList.h"

#include <aio.h>
#include <sys/types.h>

#include <array>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Ovin {

/// The path that a string holds: its bytes up to the first NUL. Nothing when there are no bytes, no NUL among
/// them, or they are wide text, which this platform's file calls cannot take.
std::optional<std::string> pathText(const StringBuffer* path);

/// Carries on a read (LIO_READ) or write (LIO_WRITE) of `bytes` at `position` after its first `done` bytes.
/// A read that reaches the end of the file zero-fills the rest and succeeds; a write succeeds only once every
/// byte is written.
bool finishTransfer(int descriptor, int operation, unsigned char* buffer, std::size_t bytes, std::size_t done,
                    off_t position);

class LinuxFileIOTicket final : public FileIOTicket {
public:
    LinuxFileIOTicket();

    void* result() const override { return buffer_; }
    bool redeem(int timeout) override;
    void abandon() override;
    Status status() const override { return status_; }
    FileIOError error() const override { return error_; }

private:
    friend class LinuxRunTime;

    void fail(FileIOError error);
    /// Returns once the submitted request no longer runs, and forgets it.
    ssize_t collect();

    bool inUse_ = false; // guarded by the run time's ticket lock
    void* buffer_ = nullptr;
    aiocb control_{};
    bool submitted_ = false;
    Status status_ = kPending;
    FileIOError error_ = kNoError;
};

/// The run time on POSIX threads, POSIX asynchronous I/O and the C library.
class LinuxRunTime final : public RunTimeInterface {
public:
    static constexpr int kTickets = 200;
    /// Descriptors of one file that transfers are spread over, each thread keeping to one.
    static constexpr unsigned kLanes = 8;

    LinuxRunTime() = default;
    ~LinuxRunTime() override;

    double hypotenuse(double x, double y) override;
    ReadManyWriteOneLock* newReadManyWriteOneLock() override;
    MutexLock* newMutexLock() override;
    Event* newEvent() override;
    bool memoryInfo(unsigned& total, unsigned& available) override;
    TileHeap* createHeap(unsigned pageKilobytes, unsigned pages) override;
    long long maximumFileBytesOnVolume(const StringBuffer* path) override;

    int openFile(const FileSpecifier* file) override;
    int createFile(const FileSpecifier* file) override;
    int createTemporaryFile(const FileSpecifier* file) override;
    bool setFileSize(int fileId, long long bytes) override;
    void closeFile(int fileId) override;

    FileIOTicket* readFile(void* buffer, unsigned bytes, long long position, int fileId) override;
    FileIOTicket* writeFile(const void* buffer, unsigned bytes, long long position, int fileId) override;
    void releaseIOTicket(FileIOTicket* ticket) override;

    void convertString(const StringBuffer& from, StringBuffer& to, StringBuffer::CharacterType type) override;
    void convertStringToSystemDefault(const StringBuffer& from, StringBuffer& to) override;
    int bytesInMultiByteString(const char* text) override;

    void runtimeAssert(void*, void*, unsigned) override {}
    void debugOutput(const char*) override {}
    void* debugTimer(int, const char*) override { return nullptr; }
    void debugTimerStop(void*) override {}
    void updateLockStatus(int, int, int, LockOperation) override {}
    bool isLoggingEnabled() override { return false; }
    void debugOutputString(const char*) override {}

    MemoryAllocatorInterface* getGeneralAllocator() override { return &generalAllocator_; }
    MemoryAllocatorInterface* getLargeBlockAllocator() override { return &largeBlockAllocator_; }
    FixedBlockHeapCreatorInterface* getFixedBlockCreator() override { return &fixedBlockCreator_; }

    /// The forms of `openFile`, `createFile` and `createTemporaryFile` for a path string.
    int openPath(const StringBuffer* path);
    int createPath(const StringBuffer* path, bool temporary);
    /// The system's descriptor of an open file, or -1.
    int descriptor(int fileId);

private:
    struct FileRecord {
        int descriptor;
        int id;
        std::string path;
        bool deleteOnClose;
        std::vector<int> lanes; ///< duplicates of the descriptor by lane, made as threads first move data; -1: none
    };

    /// The descriptor of the file that the calling thread's transfers go through, or -1.
    int laneDescriptor(int fileId);

    int record(int descriptor, const std::string& path, bool temporary);
    FileIOTicket* submit(int operation, void* buffer, unsigned bytes, long long position, int fileId);
    LinuxFileIOTicket& claimTicket(void* buffer);

    std::mutex ticketLock_;
    std::condition_variable ticketReleased_;
    std::mutex volumeLock_;
    std::array<LinuxFileIOTicket, kTickets> tickets_;
    LinuxIdList files_{2147483647};
    DefaultFixedBlockHeapCreator fixedBlockCreator_;
    DefaultLargeMemoryAllocator largeBlockAllocator_;
    DefaultMemoryAllocator generalAllocator_;
};

} // namespace Ovin
