#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/StringBuffer.h>
#include <ovin/runtime/Allocators.h>
#include <ovin/runtime/FileIOTicket.h>
#include <ovin/runtime/Locks.h>
#include <ovin/runtime/TileHeap.h>

namespace Ovin {

class FileSpecifier;

/// The platform under the library: locks, tile heaps, files addressed by small ids with asynchronous reads and
/// writes, free space, text conversion and the default allocators. Any thread may call it. What it makes
/// (locks, events, heaps) belongs to the caller and is deleted through its virtual destructor; making one throws
/// `std::bad_alloc` when memory runs out.
class OVIN_API RunTimeInterface {
public:
    enum LockOperation : int { kLockMade = 0, kLockClaimed = 1, kLockReleased = 2, kLockDeleted = 3 };

    virtual ~RunTimeInterface() = default;
    RunTimeInterface(const RunTimeInterface&) = delete;
    RunTimeInterface& operator=(const RunTimeInterface&) = delete;

    /// √(x² + y²).
    virtual double hypotenuse(double x, double y) = 0;
    virtual ReadManyWriteOneLock* newReadManyWriteOneLock() = 0;
    virtual MutexLock* newMutexLock() = 0;
    virtual Event* newEvent() = 0;
    /// Answers true; the figures are left as they are where the platform reports none.
    virtual bool memoryInfo(unsigned& total, unsigned& available) = 0;
    /// A tile heap of `pages` pages of `pageKilobytes` each, or an automatic size for 0 pages; both bounded by
    /// the machine's memory.
    virtual TileHeap* createHeap(unsigned pageKilobytes, unsigned pages) = 0;
    /// The bytes free to unprivileged users on the file system that holds the directory of `path`; 0 when that
    /// cannot be found out.
    virtual long long maximumFileBytesOnVolume(const StringBuffer* path) = 0;

    /// Opens a file read-only and returns its id (ids start at 1), or -1.
    virtual int openFile(const FileSpecifier* file) = 0;
    /// Creates a new file for reading and writing and returns its id, or -1, also when the file exists.
    virtual int createFile(const FileSpecifier* file) = 0;
    /// As `createFile`, only for the calling process's user, and removed again when it is closed.
    virtual int createTemporaryFile(const FileSpecifier* file) = 0;
    /// Cuts or extends an open file to `bytes`. False for an unknown id or when the system refuses.
    virtual bool setFileSize(int fileId, long long bytes) = 0;
    /// Closes the file (removing a temporary one) and frees its id; other ids are ignored.
    virtual void closeFile(int fileId) = 0;

    /// Start an asynchronous transfer and return its ticket at once; a failure to start shows in the ticket.
    /// Waits while every ticket is out, until one is released.
    virtual FileIOTicket* readFile(void* buffer, unsigned bytes, long long position, int fileId) = 0;
    virtual FileIOTicket* writeFile(const void* buffer, unsigned bytes, long long position, int fileId) = 0;
    /// Puts a ticket back in the pool. Redeem it first; a request still running is waited for.
    virtual void releaseIOTicket(FileIOTicket* ticket) = 0;

    /// Makes `to` a copy of `from`, bytes and type; this platform needs no conversion.
    virtual void convertString(const StringBuffer& from, StringBuffer& to, StringBuffer::CharacterType type) = 0;
    virtual void convertStringToSystemDefault(const StringBuffer& from, StringBuffer& to) = 0;
    /// The bytes of a terminated multibyte text, the terminator included.
    virtual int bytesInMultiByteString(const char* text) = 0;

    // Diagnostics. The library keeps no log; on this platform they do nothing.
    virtual void runtimeAssert(void* expression, void* file, unsigned line) = 0;
    virtual void debugOutput(const char* text) = 0;
    virtual void* debugTimer(int id, const char* name) = 0;
    virtual void debugTimerStop(void* timer) = 0;
    virtual void updateLockStatus(int lock, int thread, int count, LockOperation operation) = 0;
    virtual bool isLoggingEnabled() = 0;

    /// The run time's own allocators, which live as long as it does.
    virtual MemoryAllocatorInterface* getGeneralAllocator() = 0;
    virtual MemoryAllocatorInterface* getLargeBlockAllocator() = 0;
    virtual FixedBlockHeapCreatorInterface* getFixedBlockCreator() = 0;

    virtual void debugOutputString(const char* text) = 0;

protected:
    RunTimeInterface() = default;
};

} // namespace Ovin
