#include "runtime/LinuxRunTime.h"

#include <ovin/base/FileSpecifier.h>

#include "base/Hypotenuse.h"
#include "base/Rounding.h"
#include "base/ThreadLane.h"
#include "runtime/LinuxHeap.h"
#include "runtime/LinuxLocks.h"
#include "runtime/RunTime.h"
#include "runtime/SwapFiles.h"

#include <fcntl.h>
#include <libgen.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>

namespace Ovin {

RunTimeInterface* makeRunTime()
{
    return new (std::nothrow) LinuxRunTime;
}

void destroyRunTime(RunTimeInterface* runTime)
{
    delete runTime;
}

std::optional<std::string> pathText(const StringBuffer* path)
{
    if (!path || !path->data() || path->numDataBytes() <= 0)
        return std::nullopt;
    if (path->type() == StringBuffer::kWide || path->type() == StringBuffer::kWideOther)
        return std::nullopt;
    const auto* begin = reinterpret_cast<const char*>(path->data());
    const auto* end = begin + path->numDataBytes();
    const auto* terminator = std::find(begin, end, '\0');
    if (terminator == end)
        return std::nullopt;
    return std::string(begin, terminator);
}

bool finishTransfer(int descriptor, int operation, unsigned char* buffer, std::size_t bytes, std::size_t done,
                    off_t position)
{
    while (done < bytes) {
        const auto at = position + static_cast<off_t>(done);
        const ssize_t moved = operation == LIO_READ ? pread(descriptor, buffer + done, bytes - done, at)
                                                    : pwrite(descriptor, buffer + done, bytes - done, at);
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved < 0)
            return false;
        if (moved == 0) {
            // The swap pager reads ahead into space never written; that reads as zeros.
            if (operation != LIO_READ)
                return false;
            std::memset(buffer + done, 0, bytes - done);
            return true;
        }
        done += static_cast<std::size_t>(moved);
    }
    return true;
}

LinuxFileIOTicket::LinuxFileIOTicket()
{
    control_.aio_sigevent.sigev_notify = SIGEV_NONE;
    control_.aio_lio_opcode = LIO_NOP;
}

void LinuxFileIOTicket::fail(FileIOError error)
{
    error_ = error;
    if (error != kNoError)
        status_ = kFailed;
}

ssize_t LinuxFileIOTicket::collect()
{
    const aiocb* const list[] = {&control_};
    while (aio_error(&control_) == EINPROGRESS)
        aio_suspend(list, 1, nullptr);
    submitted_ = false;
    return aio_return(&control_);
}

bool LinuxFileIOTicket::redeem(int)
{
    if (error_ != kNoError)
        return false;
    if (status_ != kCompleted && submitted_) {
        const ssize_t done = collect();
        const int operation = control_.aio_lio_opcode;
        if (done >= 0 && finishTransfer(control_.aio_fildes, operation, static_cast<unsigned char*>(buffer_),
                                        control_.aio_nbytes, static_cast<std::size_t>(done), control_.aio_offset))
            status_ = kCompleted;
        else
            fail(kTransferFailed);
    }
    control_.aio_lio_opcode = LIO_NOP;
    return status_ == kCompleted;
}

void LinuxFileIOTicket::abandon()
{
    if (error_ == kNoError && status_ != kCompleted && submitted_)
        aio_cancel(control_.aio_fildes, &control_);
}

LinuxRunTime::~LinuxRunTime()
{
    // A request still running would write into this object once it is gone.
    for (LinuxFileIOTicket& ticket : tickets_) {
        if (ticket.submitted_)
            ticket.collect();
    }
    // Files left open are closed, and temporary ones removed: nobody else knows of them.
    std::lock_guard guard(files_);
    while (auto* file = static_cast<FileRecord*>(files_[0])) {
        files_.remove(file->id);
        close(file->descriptor);
        if (file->deleteOnClose)
            unlink(file->path.c_str());
        delete file;
    }
}

double LinuxRunTime::hypotenuse(double x, double y)
{
    return Ovin::hypotenuse(x, y);
}

ReadManyWriteOneLock* LinuxRunTime::newReadManyWriteOneLock()
{
    return new LinuxReadWriteLock;
}

MutexLock* LinuxRunTime::newMutexLock()
{
    return new LinuxMutexLock;
}

Event* LinuxRunTime::newEvent()
{
    return new LinuxEvent;
}

bool LinuxRunTime::memoryInfo(unsigned&, unsigned&)
{
    return true;
}

TileHeap* LinuxRunTime::createHeap(unsigned pageKilobytes, unsigned pages)
{
    return new LinuxHeap(pageKilobytes, pages);
}

long long LinuxRunTime::maximumFileBytesOnVolume(const StringBuffer* path)
{
    std::optional<std::string> text = pathText(path);
    if (!text)
        return 0;
    std::lock_guard guard(volumeLock_);
    struct statfs volume {};
    if (statfs(dirname(text->data()), &volume) != 0)
        return 0;
    const auto blocks = static_cast<unsigned long long>(volume.f_bavail);
    const auto blockBytes = static_cast<unsigned long long>(volume.f_bsize);
    unsigned long long bytes = 0;
    if (__builtin_mul_overflow(blocks, blockBytes, &bytes))
        return std::numeric_limits<long long>::max();
    return saturate<long long>(bytes);
}

int LinuxRunTime::record(int descriptor, const std::string& path, bool temporary)
{
    if (descriptor < 0)
        return -1;
    try {
        auto file = std::make_unique<FileRecord>(FileRecord{descriptor, -1, path, temporary, {}});
        std::lock_guard guard(files_);
        file->id = files_.add(file.get());
        return file.release()->id;
    } catch (const std::bad_alloc&) {
        if (temporary)
            unlink(path.c_str());
        close(descriptor);
        return -1;
    }
}

int LinuxRunTime::openPath(const StringBuffer* path)
{
    std::optional<std::string> text = pathText(path);
    if (!text)
        return -1;
    const int file = open(text->c_str(), O_RDONLY | O_CLOEXEC);
    return record(file, *text, false);
}

int LinuxRunTime::createPath(const StringBuffer* path, bool temporary)
{
    std::optional<std::string> text = pathText(path);
    if (!text)
        return -1;
    // Swap files hold the host's pixels: they are for this user alone, and locked while the session owns them.
    const int file =
        temporary ? createLockedFile(*text) : open(text->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0664);
    return record(file, *text, temporary);
}

int LinuxRunTime::openFile(const FileSpecifier* file)
{
    return openPath(file ? &file->string() : nullptr);
}

int LinuxRunTime::createFile(const FileSpecifier* file)
{
    return createPath(file ? &file->string() : nullptr, false);
}

int LinuxRunTime::createTemporaryFile(const FileSpecifier* file)
{
    return createPath(file ? &file->string() : nullptr, true);
}

int LinuxRunTime::descriptor(int fileId)
{
    std::lock_guard guard(files_);
    const auto* file = static_cast<const FileRecord*>(files_.get(fileId));
    return file ? file->descriptor : -1;
}

// The system serves the asynchronous transfers of one descriptor one after another, in one thread of its own: threads
// that moved data through one descriptor would wait for one another's transfers. Each thread goes through a
// duplicate of its own instead, so that its transfers stay in order while other threads' are served beside them.
int LinuxRunTime::laneDescriptor(int fileId)
{
    const unsigned lane = threadLane() % kLanes;
    std::lock_guard guard(files_);
    auto* file = static_cast<FileRecord*>(files_.get(fileId));
    if (!file)
        return -1;
    if (lane == 0)
        return file->descriptor;
    // Only the lanes that threads use get a duplicate: a file that one thread keeps to holds one descriptor.
    if (file->lanes.size() < lane)
        file->lanes.resize(lane, -1);
    int& copy = file->lanes[lane - 1];
    if (copy < 0)
        copy = fcntl(file->descriptor, F_DUPFD_CLOEXEC, 0);
    return copy < 0 ? file->descriptor : copy;
}

bool LinuxRunTime::setFileSize(int fileId, long long bytes)
{
    const int file = descriptor(fileId);
    return file >= 0 && bytes >= 0 && ftruncate(file, bytes) == 0;
}

void LinuxRunTime::closeFile(int fileId)
{
    std::unique_lock guard(files_);
    auto* file = static_cast<FileRecord*>(files_.remove(fileId));
    guard.unlock();
    if (!file)
        return;
    for (int lane : file->lanes)
        if (lane >= 0)
            close(lane);
    close(file->descriptor);
    if (file->deleteOnClose)
        unlink(file->path.c_str());
    delete file;
}

// Asynchronous I/O

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OVIN_THREAD_CHECKER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define OVIN_THREAD_CHECKER 1
#endif

namespace {

/// The C library's asynchronous I/O starts helper threads from its own helpers when transfers of several
/// descriptors wait; the thread checker cannot follow threads started there and fails in them. Under it, one helper
/// serves all transfers, which changes their speed and nothing else.
void startTransfers()
{
#if defined(OVIN_THREAD_CHECKER)
    static std::once_flag once;
    std::call_once(once, [] {
        aioinit settings{};
        settings.aio_threads = 1;
        settings.aio_num = 64;
        aio_init(&settings);
    });
#endif
}

} // namespace

LinuxFileIOTicket& LinuxRunTime::claimTicket(void* buffer)
{
    std::unique_lock lock(ticketLock_);
    auto free = tickets_.end();
    // Completed requests keep their tickets until they are released, so wait for a release, not a completion.
    ticketReleased_.wait(lock, [&] {
        free = std::ranges::find(tickets_, false, &LinuxFileIOTicket::inUse_);
        return free != tickets_.end();
    });
    free->inUse_ = true;
    free->buffer_ = buffer;
    free->status_ = FileIOTicket::kPending;
    free->error_ = FileIOTicket::kNoError;
    free->submitted_ = false;
    return *free;
}

FileIOTicket* LinuxRunTime::submit(int operation, void* buffer, unsigned bytes, long long position, int fileId)
{
    startTransfers();
    LinuxFileIOTicket& ticket = claimTicket(buffer);
    const int file = laneDescriptor(fileId);
    if (file < 0) {
        ticket.fail(FileIOTicket::kUnknownFile);
        return &ticket;
    }
    if (!buffer || position < 0 || position > std::numeric_limits<off_t>::max() - off_t{bytes}) {
        ticket.fail(FileIOTicket::kInvalidRequest);
        return &ticket;
    }

    aiocb& control = ticket.control_;
    control = {};
    control.aio_fildes = file;
    control.aio_lio_opcode = operation;
    control.aio_buf = buffer;
    control.aio_nbytes = bytes;
    control.aio_offset = position;
    control.aio_sigevent.sigev_notify = SIGEV_NONE;
    if ((operation == LIO_READ ? aio_read(&control) : aio_write(&control)) == 0) {
        ticket.submitted_ = true;
        return &ticket;
    }
    if (errno == EAGAIN) {
        // The system has no room for another request now; do this one here rather than wait for room.
        if (finishTransfer(file, operation, static_cast<unsigned char*>(buffer), bytes, 0, position))
            ticket.status_ = FileIOTicket::kCompleted;
        else
            ticket.fail(FileIOTicket::kTransferFailed);
        return &ticket;
    }
    ticket.fail(errno == EINVAL ? FileIOTicket::kInvalidRequest : FileIOTicket::kTransferFailed);
    return &ticket;
}

FileIOTicket* LinuxRunTime::readFile(void* buffer, unsigned bytes, long long position, int fileId)
{
    return submit(LIO_READ, buffer, bytes, position, fileId);
}

FileIOTicket* LinuxRunTime::writeFile(const void* buffer, unsigned bytes, long long position, int fileId)
{
    // The write only reads the buffer.
    return submit(LIO_WRITE, const_cast<void*>(buffer), bytes, position, fileId);
}

void LinuxRunTime::releaseIOTicket(FileIOTicket* released)
{
    const auto found = std::ranges::find_if(tickets_, [&](const LinuxFileIOTicket& t) { return &t == released; });
    if (found == tickets_.end())
        return;
    if (found->submitted_)
        found->collect();
    {
        std::lock_guard lock(ticketLock_);
        found->inUse_ = false;
        found->buffer_ = nullptr;
        found->control_.aio_lio_opcode = LIO_NOP;
    }
    ticketReleased_.notify_one();
}

void LinuxRunTime::convertString(const StringBuffer& from, StringBuffer& to, StringBuffer::CharacterType type)
{
    StringBuffer::convertString(from, to, type);
}

void LinuxRunTime::convertStringToSystemDefault(const StringBuffer& from, StringBuffer& to)
{
    StringBuffer::convertString(from, to, StringBuffer::kMultiByte);
}

int LinuxRunTime::bytesInMultiByteString(const char* text)
{
    return text ? saturate<int>(std::strlen(text) + 1) : 0;
}

} // namespace Ovin
