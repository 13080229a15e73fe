/*
 * Opens streams and runs whole-stream jobs on them: measuring, copying, comparing, cloning and
 * printing. Each factory holds the new stream in a smart pointer and releases it to the caller
 * once it is initialized and open, so a failure deletes it and gives null. `getEndPos`,
 * `compareStreams` and `copyToFile` note the position with `tell` before they move it and seek
 * back before they report success, while `copyStream` leaves both streams where the copying ended.
 */
#include "sid/support/IOStreamUtils.h"

#include "sid/support/FileStreams.h"
#include "sid/support/MemoryStreams.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace Sid {

namespace {

// Bytes asked for per read. Blocks of this size are taken from the heap, and `compareStreams`
// holds two at once.
constexpr std::uint32_t kBlock = 65536;

template <class Stream> IOStreamInf* openNamed(const FileSpec& spec, const char* mode)
{
    std::unique_ptr<Stream> stream(new (std::nothrow) Stream);
    // The order matters: `initialize` hands over the file and mode that `open` then works with.
    // `nothrow` turns a failed allocation into the same null result as a failed open.
    if (!stream || stream->initialize(spec, mode) != kSuccess || stream->open() != kSuccess)
        return nullptr;
    return stream.release();
}

std::unique_ptr<std::uint8_t[]> newBlock(std::size_t size)
{
    // The bytes start out uninitialized, so callers may look only at as many as a read has
    // delivered.
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]);
}

} // namespace

IOStreamInf* IOStreamUtils::openFileStream(const FileSpec& spec, const char* mode)
{
    return openNamed<IOFileStream>(spec, mode);
}

IOStreamInf* IOStreamUtils::openFileStreamR(const char* path)
{
    // The test comes first so that no `FileSpec` is built from a null path.
    return path ? openFileStream(FileSpec(path), "rb") : nullptr;
}

IOStreamInf* IOStreamUtils::openFileStreamW(const char* path)
{
    return path ? openFileStream(FileSpec(path), "wb") : nullptr;
}

IOStreamInf* IOStreamUtils::openFile64Stream(const FileSpec& spec, const char* mode)
{
    return openNamed<IOFile64Stream>(spec, mode);
}

IOStreamInf* IOStreamUtils::openFile64StreamR(const char* path)
{
    return path ? openFile64Stream(FileSpec(path), "rb") : nullptr;
}

IOStreamInf* IOStreamUtils::openFile64StreamW(const char* path)
{
    return path ? openFile64Stream(FileSpec(path), "wb") : nullptr;
}

IOStreamInf* IOStreamUtils::openTempStream()
{
    std::unique_ptr<IODynamicMemStream> stream(new (std::nothrow) IODynamicMemStream);
    if (!stream || stream->initialize(4096, 1.6f) != kSuccess || stream->open() != kSuccess)
        return nullptr;
    return stream.release();
}

Status IOStreamUtils::closeStream(IOStreamInf*& stream)
{
    if (!stream)
        return kSuccess;
    // The stream is deleted even when its close fails; the status is the only trace left of that.
    // As the pointer is nulled, a second call does nothing and succeeds.
    const Status status = stream->close();
    delete stream;
    stream = nullptr;
    return status;
}

std::int64_t IOStreamUtils::getEndPos(IOStreamInf& stream)
{
    const std::int64_t position = stream.tell();
    if (position < 0 || stream.seek(0, kSeekFromEnd) != kSuccess)
        return -1;
    const std::int64_t end = stream.tell();
    // The end is read before seeking back, and a length whose position could not be restored is
    // given up as -1.
    if (end < 0 || stream.seek(position, kSeekFromStart) != kSuccess)
        return -1;
    return end;
}

Status IOStreamUtils::copyStream(IOStreamInf& dst, IOStreamInf& src)
{
    const auto block = newBlock(kBlock);
    if (!block)
        return kOutOfMemory;
    for (;;) {
        const std::uint32_t got = src.read(block.get(), kBlock);
        if (got == 0)
            return kSuccess;
        if (dst.write(block.get(), got) < got)
            return kFailure;
    }
}

Status IOStreamUtils::copyStream(IOStreamInf& dst, IOStreamInf& src, std::int64_t count)
{
    const auto block = newBlock(kBlock);
    if (!block)
        return kOutOfMemory;
    std::int64_t copied = 0;
    for (;;) {
        // The last block shrinks to what is left: a `count` of 100000 asks for 65536 bytes, then
        // 34464.
        const auto asked = static_cast<std::uint32_t>(std::min<std::int64_t>(count - copied, kBlock));
        const std::uint32_t got = src.read(block.get(), asked);
        // A short read is an error only before the end of the data. With 70000 bytes left and a
        // `count` of 100000, the passes deliver 65536, 4464 and 0 bytes, and the last one ends in
        // success.
        if (got < asked && !src.isEOF())
            return src.getLastError();
        if (got == 0)
            return kSuccess;
        if (dst.write(block.get(), got) < got)
            return dst.getLastError();
        copied += got;
        if (copied >= count)
            return kSuccess;
    }
}

Status IOStreamUtils::compareStreams(IOStreamInf& a, IOStreamInf& b)
{
    const std::int64_t positionA = a.tell(), positionB = b.tell();
    if (positionA < 0 || positionB < 0)
        return kFailure;
    if (a.seek(0, kSeekFromStart) != kSuccess || b.seek(0, kSeekFromStart) != kSuccess)
        return kFailure;
    const auto blockA = newBlock(kBlock), blockB = newBlock(kBlock);
    if (!blockA || !blockB)
        return kOutOfMemory;
    Status result = kSuccess;
    for (;;) {
        const std::uint32_t gotA = a.read(blockA.get(), kBlock);
        const std::uint32_t gotB = b.read(blockB.get(), kBlock);
        // Counts are compared first, so `memcmp` covers just the bytes both reads delivered.
        // Streams of different length part here too.
        if (gotA != gotB || std::memcmp(blockA.get(), blockB.get(), gotA) != 0) {
            result = kFailure;
            break;
        }
        if (gotA == 0)
            break;
    }
    // Equal or not, both positions are put back; a failed seek takes precedence over the result of
    // the comparison.
    if (const Status status = a.seek(positionA, kSeekFromStart))
        return status;
    if (const Status status = b.seek(positionB, kSeekFromStart))
        return status;
    return result;
}

IOStreamInf* IOStreamUtils::clone(IOStreamInf& stream)
{
    if (!stream.isOpen())
        return stream.duplicate();
    const std::int64_t position = stream.tell();
    if (position < 0)
        return nullptr;
    std::unique_ptr<IOStreamInf> copy(stream.duplicate());
    if (!copy)
        return nullptr;
    // Some streams duplicate closed and must be opened before the seek; others come back open
    // already and must not be opened twice.
    if ((!copy->isOpen() && copy->open() != kSuccess) || copy->seek(position, kSeekFromStart) != kSuccess)
        return nullptr;
    return copy.release();
}

Status IOStreamUtils::copyToFile(IOStreamInf& stream, const FileSpec& spec)
{
    const std::int64_t position = stream.tell();
    if (position < 0)
        return kFailure;
    if (const Status status = stream.seek(0, kSeekFromStart))
        return status;
    IOStreamInf* file = openFileStreamW(spec);
    if (!file)
        return kFailure;
    const Status copied = copyStream(*file, stream);
    // The file is closed whether or not the copy worked. An error of the copy is reported ahead of
    // one from the close.
    const Status closed = closeStream(file);
    if (copied != kSuccess)
        return copied;
    if (closed != kSuccess)
        return closed;
    return stream.seek(position, kSeekFromStart);
}

int IOStreamUtils::vprint(IOStreamInf& stream, const char* format, std::va_list args)
{
    constexpr std::size_t kMaximum = 33554432;
    std::vector<char> text;
    // The buffer doubles from 1024 bytes until the text fits; past the maximum the call gives -1
    // with nothing written.
    for (std::size_t size = 1024; size <= kMaximum; size *= 2) {
        try {
            text.resize(size);
        } catch (const std::bad_alloc&) {
            return -1;
        }
        std::va_list copy;
        // `vsnprintf` uses up the list it is given, so each attempt formats from a fresh copy.
        va_copy(copy, args);
        const int length = std::vsnprintf(text.data(), size, format, copy);
        va_end(copy);
        if (length < 0)
            return -1;
        // One byte must stay spare beyond the terminator: 1022 characters pass at size 1024, while
        // 1023 take another round at 2048.
        if (static_cast<std::size_t>(length) + 1 < size) {
            if (length == 0)
                return 0;
            const auto count = static_cast<std::uint32_t>(length);
            return stream.write(reinterpret_cast<const std::uint8_t*>(text.data()), count) < count ? -1 : length;
        }
    }
    return -1;
}

int IOStreamUtils::print(IOStreamInf& stream, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    const int result = vprint(stream, format, args);
    va_end(args);
    return result;
}

} // namespace Sid
