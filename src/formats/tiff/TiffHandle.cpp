#include "formats/tiff/TiffHandle.h"

#include "base/GeoTiffLibrary.h"

#include <ovin/codec/DataStreamInterface.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

using Ovin::SeekableDataStreamInterface;

namespace {

SeekableDataStreamInterface* streamOf(thandle_t client)
{
    return static_cast<SeekableDataStreamInterface*>(client);
}

} // namespace

std::unique_ptr<TiffHandle> TiffHandle::openFile(const char* path)
{
    if (!path || !*path)
        return nullptr;
    registerGeoTiffTags();
    TIFF* tiff = TIFFOpen(path, "rm");
    if (!tiff)
        return nullptr;
    return std::make_unique<TiffHandle>(tiff);
}

std::unique_ptr<TiffHandle> TiffHandle::openStream(SeekableDataStreamInterface* stream)
{
    if (!stream)
        return nullptr;
    // libtiff reads the header at the current position.
    if (stream->seek(0, SeekableDataStreamInterface::kSeekStart) != 0)
        return nullptr;
    registerGeoTiffTags();
    TIFF* tiff = TIFFClientOpen("TIFF_STREAM", "rm", stream, TiffStreamProcedures::read, TiffStreamProcedures::write,
                                TiffStreamProcedures::seek, TiffStreamProcedures::close, TiffStreamProcedures::size,
                                TiffStreamProcedures::map, TiffStreamProcedures::unmap);
    if (!tiff)
        return nullptr;
    return std::make_unique<TiffHandle>(tiff);
}

std::size_t readTiffFileAt(int descriptor, unsigned char* into, std::size_t bytes, std::uint64_t offset)
{
    std::size_t got = 0;
    while (got < bytes) {
        const ssize_t n = ::pread(descriptor, into + got, bytes - got, off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    return got;
}

/// The short writes that libtiff makes to a descriptor, gathered into one run of the file and written when the run is
/// full or broken: a strip of one row costs a copy, not a seek and a write. Long writes go straight to the file, and
/// seeks only move the position.
class TiffHandle::WriteBuffer {
public:
    explicit WriteBuffer(int descriptor) : descriptor_(descriptor)
    {
        struct stat status {};
        if (::fstat(descriptor_, &status) == 0 && status.st_size > 0)
            end_ = std::uint64_t(status.st_size);
    }
    ~WriteBuffer()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    WriteBuffer(const WriteBuffer&) = delete;
    WriteBuffer& operator=(const WriteBuffer&) = delete;

    /// Leaves the descriptor open.
    void release() { descriptor_ = -1; }

    tmsize_t write(const unsigned char* data, tmsize_t size)
    {
        if (size < 0 || failed_)
            return -1;
        const auto bytes = std::size_t(size);
        if (!bytes_.empty() && position_ != start_ + bytes_.size() && !flush())
            return -1;
        if ((bytes_.size() + bytes > kBufferBytes || bytes >= kStraightBytes) && !flush())
            return -1;
        if (bytes >= kStraightBytes) {
            if (!writeAt(position_, data, bytes))
                return -1;
        } else {
            if (bytes_.empty()) {
                bytes_.reserve(kBufferBytes);
                start_ = position_;
            }
            bytes_.insert(bytes_.end(), data, data + bytes);
        }
        position_ += bytes;
        return size;
    }

    tmsize_t read(unsigned char* data, tmsize_t size)
    {
        if (size < 0 || !flush())
            return -1;
        const std::size_t got = readTiffFileAt(descriptor_, data, std::size_t(size), position_);
        position_ += got;
        return tmsize_t(got);
    }

    toff_t seek(toff_t offset, int whence)
    {
        std::uint64_t base = 0;
        if (whence == SEEK_CUR)
            base = position_;
        else if (whence == SEEK_END)
            base = size();
        else if (whence != SEEK_SET)
            return toff_t(-1);
        const auto signedOffset = static_cast<std::int64_t>(offset);
        if ((signedOffset < 0 && std::uint64_t(-signedOffset) > base) ||
            (signedOffset > 0 && std::uint64_t(signedOffset) > std::uint64_t(INT64_MAX) - base))
            return toff_t(-1);
        position_ = base + std::uint64_t(signedOffset);
        return position_;
    }

    std::uint64_t size() const { return std::max(end_, start_ + bytes_.size()); }

    bool flush()
    {
        if (failed_)
            return false;
        if (bytes_.empty())
            return true;
        const bool written = writeAt(start_, bytes_.data(), bytes_.size());
        bytes_.clear();
        return written;
    }

private:
    /// A run of a mebibyte: about a hundred writes for a hundred mebibytes, and few fresh pages for a small file.
    static constexpr std::size_t kBufferBytes = std::size_t(1) << 20;
    /// Writes from this long on go straight to the file: copying them would cost more than the call saved.
    static constexpr std::size_t kStraightBytes = std::size_t(32) << 10;

    bool writeAt(std::uint64_t at, const unsigned char* data, std::size_t bytes)
    {
        std::size_t done = 0;
        while (done < bytes) {
            const ssize_t n = ::pwrite(descriptor_, data + done, bytes - done, off_t(at + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                failed_ = true;
                return false;
            }
            done += std::size_t(n);
        }
        end_ = std::max(end_, at + bytes);
        return true;
    }

    int descriptor_;
    std::uint64_t position_ = 0; ///< where libtiff reads or writes next
    std::uint64_t start_ = 0;    ///< where `bytes_` go in the file
    std::uint64_t end_ = 0;      ///< the end of what has reached the file
    std::vector<unsigned char> bytes_;
    bool failed_ = false;
};

namespace {

TiffHandle::WriteBuffer* bufferOf(thandle_t client)
{
    return static_cast<TiffHandle::WriteBuffer*>(client);
}

tmsize_t bufferRead(thandle_t client, void* data, tmsize_t size)
{
    return bufferOf(client)->read(static_cast<unsigned char*>(data), size);
}

tmsize_t bufferWrite(thandle_t client, void* data, tmsize_t size)
{
    return bufferOf(client)->write(static_cast<const unsigned char*>(data), size);
}

toff_t bufferSeek(thandle_t client, toff_t offset, int whence)
{
    return bufferOf(client)->seek(offset, whence);
}

int bufferClose(thandle_t client)
{
    return bufferOf(client)->flush() ? 0 : -1;
}

toff_t bufferSize(thandle_t client)
{
    return bufferOf(client)->size();
}

int bufferMap(thandle_t, void**, toff_t*)
{
    return 0;
}

void bufferUnmap(thandle_t, void*, toff_t) {}

} // namespace

std::unique_ptr<TiffHandle> TiffHandle::openDescriptorForWriting(int descriptor, const char* name, bool big)
{
    registerGeoTiffTags();
    auto buffer = std::make_unique<WriteBuffer>(descriptor);
    TIFF* tiff = TIFFClientOpen(name ? name : "", big ? "w8" : "w", buffer.get(), bufferRead, bufferWrite, bufferSeek,
                                bufferClose, bufferSize, bufferMap, bufferUnmap);
    if (!tiff) {
        // The caller keeps the descriptor when the handle cannot be made.
        buffer->release();
        return nullptr;
    }
    return std::unique_ptr<TiffHandle>(new TiffHandle(tiff, std::move(buffer)));
}

TiffHandle::TiffHandle(TIFF* tiff) : tiff_(tiff) {}

TiffHandle::TiffHandle(TIFF* tiff, std::unique_ptr<WriteBuffer> buffer) : buffer_(std::move(buffer)), tiff_(tiff) {}

TiffHandle::~TiffHandle()
{
    // libtiff's last writes go through the buffer, which closes the descriptor after it.
    if (tiff_)
        TIFFClose(tiff_);
}

bool TiffHandle::flush()
{
    return !buffer_ || buffer_->flush();
}

namespace TiffStreamProcedures {

tmsize_t read(thandle_t client, void* buffer, tmsize_t size)
{
    if (size < 0 || size > INT_MAX)
        return -1;
    int got = 0;
    streamOf(client)->read(int(size), static_cast<unsigned char*>(buffer), got);
    return got;
}

tmsize_t write(thandle_t client, void* buffer, tmsize_t size)
{
    if (size < 0 || size > INT_MAX)
        return -1;
    return streamOf(client)->write(int(size), static_cast<const unsigned char*>(buffer)) ? size : -1;
}

toff_t seek(thandle_t client, toff_t offset, int whence)
{
    // Streams move by int: offsets beyond 2 GiB cannot be reached.
    const auto signedOffset = static_cast<long long>(offset);
    if (signedOffset > INT_MAX || signedOffset < INT_MIN)
        return toff_t(-1);
    SeekableDataStreamInterface::SeekBase base = SeekableDataStreamInterface::kSeekStart;
    if (whence == SEEK_CUR)
        base = SeekableDataStreamInterface::kSeekCurrent;
    else if (whence == SEEK_END)
        base = SeekableDataStreamInterface::kSeekEnd;
    const int position = streamOf(client)->seek(int(signedOffset), base);
    return position < 0 ? toff_t(-1) : toff_t(position);
}

int close(thandle_t)
{
    // The stream belongs to the read file, which closes it once no frame uses it.
    return 0;
}

toff_t size(thandle_t client)
{
    SeekableDataStreamInterface* stream = streamOf(client);
    const int here = stream->seek(0, SeekableDataStreamInterface::kSeekCurrent);
    const int end = stream->seek(0, SeekableDataStreamInterface::kSeekEnd);
    if (here >= 0)
        stream->seek(here, SeekableDataStreamInterface::kSeekStart);
    return end < 0 ? 0 : toff_t(end);
}

int map(thandle_t client, void** base, toff_t* bytes)
{
    *base = nullptr;
    *bytes = size(client);
    return 0;
}

void unmap(thandle_t, void*, toff_t) {}

} // namespace TiffStreamProcedures
