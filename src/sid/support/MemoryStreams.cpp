/*
 * Implements two byte streams behind one interface: one that owns a growable heap buffer, and one
 * that exposes a window of another stream. In the buffer stream, writes pass through `reserve()`,
 * which may move the buffer, while `length_` marks the written bytes and `position_` the cursor.
 * It takes its settings from `initialize()`, which must come before `open()` because it refuses an
 * open stream. The window stream keeps no cursor of its own: it asks the underlying stream for its
 * position, clips the request to the window and passes it on, so other users of that stream move
 * its position too.
 */
#include "sid/support/MemoryStreams.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace Sid {

namespace {

constexpr std::uint32_t kClosedPosition = 0xFFFFFFFF;
constexpr std::uint64_t kLimit = std::uint64_t{1} << 31;

void* systemAlloc(unsigned int size)
{
    return std::malloc(size);
}

void systemRelease(void* block)
{
    std::free(block);
}

void* systemRealloc(void* block, unsigned int size)
{
    return std::realloc(block, size);
}

} // namespace

IODynamicMemStream::IODynamicMemStream()
    : position_(kClosedPosition), alloc_(systemAlloc), release_(systemRelease), realloc_(systemRealloc)
{}

IODynamicMemStream::~IODynamicMemStream()
{
    close();
    if (buffer_)
        release_(buffer_);
}

Status IODynamicMemStream::initialize(unsigned int size, float growth)
{
    if (open_)
        return kStreamAlreadyOpen;
    // The negated test also rejects NaN, which would pass a plain `growth <= 1 || growth > 2`.
    if (!(growth > 1.0f && growth <= 2.0f))
        return kStreamBadArgument;
    auto* block = static_cast<std::uint8_t*>(alloc_(size));
    // A null block for 0 bytes is accepted, since `malloc(0)` may return null; the first write
    // then allocates.
    if (!block && size > 0)
        return kStreamNoMemory;
    if (buffer_)
        release_(buffer_);
    buffer_ = block;
    startSize_ = capacity_ = block ? size : 0;
    length_ = 0;
    position_ = 0;
    growth_ = growth;
    eof_ = false;
    return kSuccess;
}

Status IODynamicMemStream::initialize(unsigned int size, AllocFunction alloc, ReleaseFunction release,
                                      ReallocFunction realloc, float growth)
{
    if (open_)
        return kStreamAlreadyOpen;
    alloc_ = alloc ? alloc : systemAlloc;
    release_ = release ? release : systemRelease;
    // A null `realloc` is kept rather than replaced by the default, because `reserve()` takes null
    // as the order to allocate, copy and release by hand.
    realloc_ = realloc;
    return initialize(size, growth);
}

Status IODynamicMemStream::open()
{
    // Opening an already open stream changes nothing, so the position stays where it was.
    if (!open_) {
        eof_ = false;
        open_ = true;
        position_ = 0;
    }
    return kSuccess;
}

Status IODynamicMemStream::close()
{
    if (open_) {
        position_ = kClosedPosition;
        open_ = false;
    }
    return kSuccess;
}

std::uint32_t IODynamicMemStream::read(std::uint8_t* buffer, std::uint32_t count)
{
    lastError_ = kFailure;
    if (!open_)
        return 0;
    // After a seek beyond the data, the position is pulled back to the end, so a following write
    // appends there without a gap.
    if (position_ >= length_) {
        position_ = length_;
        eof_ = true;
        return 0;
    }
    const std::uint32_t got = std::min(count, length_ - position_);
    if (got > 0)
        std::memcpy(buffer, buffer_ + position_, got);
    position_ += got;
    // Reading exactly up to the last byte does not set the flag; the next read does. With 10
    // bytes, `read(10)` leaves it false.
    eof_ = got < count;
    return got;
}

bool IODynamicMemStream::reserve(std::uint64_t need)
{
    // `need` is 64 bits wide so that position plus count cannot wrap before this test.
    if (need >= kLimit)
        return false;
    if (capacity_ >= need)
        return true;
    const double grown = static_cast<double>(capacity_) * static_cast<double>(growth_);
    // The grown size is used when it exceeds the need and stays below the limit, else exactly the
    // need. With capacity 100 and growth 1.5, a need of 120 gives 150 and a need of 200 gives 200.
    const std::uint32_t target = grown > static_cast<double>(need) && grown < static_cast<double>(kLimit)
                                     ? static_cast<std::uint32_t>(grown)
                                     : static_cast<std::uint32_t>(need);
    std::uint8_t* block;
    if (realloc_) {
        block = static_cast<std::uint8_t*>(realloc_(buffer_, target));
    } else {
        block = static_cast<std::uint8_t*>(alloc_(target));
        if (block && buffer_) {
            std::memcpy(block, buffer_, capacity_);
            release_(buffer_);
        }
    }
    // On failure `buffer_` and `capacity_` are still the old ones, so the data survive a refused
    // write.
    if (!block)
        return false;
    buffer_ = block;
    capacity_ = target;
    return true;
}

std::uint32_t IODynamicMemStream::write(const std::uint8_t* buffer, std::uint32_t count)
{
    lastError_ = kFailure;
    if (!open_)
        return 0;
    eof_ = false;
    // Must precede the copying below, as it can replace `buffer_`.
    if (!reserve(std::uint64_t{position_} + count)) {
        lastError_ = kStreamNoMemory;
        return 0;
    }
    if (position_ > length_)
        std::memset(buffer_ + length_, 0, position_ - length_);
    if (count > 0)
        std::memcpy(buffer_ + position_, buffer, count);
    position_ += count;
    // Overwriting in the middle keeps the length; only a write that ends beyond it extends it.
    length_ = std::max(length_, position_);
    return count;
}

Status IODynamicMemStream::seek(std::int64_t offset, IOSeekDir direction)
{
    if (offset < INT32_MIN || offset > INT32_MAX)
        return kStreamBadArgument;
    std::uint32_t base;
    switch (direction) {
    case kSeekFromStart: base = 0; break;
    case kSeekFromCurrent: base = position_; break;
    case kSeekFromEnd: base = length_; break;
    default: return kFailure;
    }
    // Unsigned wrap-around makes negative offsets work: position 10 with offset -4 gives 6. Offset
    // -1 from the start gives the value reserved for a closed stream, which is refused below.
    const std::uint32_t target = base + static_cast<std::uint32_t>(offset);
    eof_ = false;
    if (target == kClosedPosition)
        return kFailure;
    position_ = target;
    return kSuccess;
}

std::int64_t IODynamicMemStream::tell()
{
    lastError_ = kFailure;
    return position_;
}

IOStreamInf* IODynamicMemStream::duplicate()
{
    // The copy starts closed, so it needs its own `open()` before use. It allocates the full
    // capacity but copies only the written bytes, and it carries the same release function that
    // will free its block.
    std::unique_ptr<IODynamicMemStream> copy(new (std::nothrow) IODynamicMemStream);
    if (!copy) {
        lastError_ = kStreamNoMemory;
        return nullptr;
    }
    copy->alloc_ = alloc_;
    copy->release_ = release_;
    copy->realloc_ = realloc_;
    if (capacity_ > 0) {
        copy->buffer_ = static_cast<std::uint8_t*>(alloc_(capacity_));
        if (!copy->buffer_)
            return nullptr;
        std::memcpy(copy->buffer_, buffer_, length_);
    }
    copy->capacity_ = capacity_;
    copy->length_ = length_;
    copy->startSize_ = startSize_;
    return copy.release();
}

Status IODynamicMemStream::detachAndClose(std::uint8_t*& buffer)
{
    buffer = buffer_;
    // Dropping the pointer keeps the destructor from releasing a block that now belongs to the
    // caller. A later `open()` and write start a new buffer.
    buffer_ = nullptr;
    capacity_ = 0;
    length_ = 0;
    return close();
}

IOSubStream::~IOSubStream()
{
    letGo();
}

void IOSubStream::letGo()
{
    if (stream_) {
        // Closing must come before the deletion, since `close()` goes through `stream_`.
        close();
        if (owns_)
            delete stream_;
        stream_ = nullptr;
    }
    start_ = end_ = 0;
}

Status IOSubStream::initialize(IOStreamInf* stream, std::int64_t start, std::int64_t end, bool owns)
{
    letGo();
    stream_ = stream;
    // Ownership is taken only after the range check, so on failure the caller still has to delete
    // the stream.
    owns_ = false;
    start_ = start;
    end_ = end;
    eof_ = false;
    if (end < start)
        return kFailure;
    owns_ = owns;
    return kSuccess;
}

bool IOSubStream::isOpen()
{
    return stream_ && stream_->isOpen();
}

Status IOSubStream::open()
{
    if (!stream_ || end_ < start_)
        return kFailure;
    eof_ = false;
    if (!stream_->isOpen()) {
        if (const Status status = stream_->open())
            return status;
    }
    // Runs for an already open stream too, so each successful `open()` rewinds to the window's
    // start.
    return stream_->seek(start_, kSeekFromStart);
}

Status IOSubStream::close()
{
    return stream_ ? stream_->close() : kSuccess;
}

std::uint32_t IOSubStream::allowed(std::int64_t p, std::uint32_t count) const
{
    if (p < start_ || p >= end_)
        return 0;
    // The minimum is taken in 64 bits because a window may be longer than 32 bits can hold. For
    // the window [100, 150), position 140 and count 30 leave 10 bytes; position 150 leaves none.
    return static_cast<std::uint32_t>(std::min<std::int64_t>(count, end_ - p));
}

std::uint32_t IOSubStream::read(std::uint8_t* buffer, std::uint32_t count)
{
    if (!stream_)
        return 0;
    const std::int64_t p = stream_->tell();
    // A negative position is the underlying stream's error, not the end of the data, hence no end
    // flag.
    if (p < 0) {
        eof_ = false;
        return 0;
    }
    const std::uint32_t wanted = allowed(p, count);
    const std::uint32_t got = wanted > 0 ? stream_->read(buffer, wanted) : 0;
    // Covers both causes of a short read: the window's end and the end of the underlying data.
    eof_ = got < count;
    return got;
}

std::uint32_t IOSubStream::write(const std::uint8_t* buffer, std::uint32_t count)
{
    eof_ = false;
    if (!stream_)
        return 0;
    const std::int64_t p = stream_->tell();
    if (p < 0)
        return 0;
    // A write that crosses the window's end is cut short, and the returned count is the sign of
    // it.
    const std::uint32_t n = allowed(p, count);
    return n > 0 ? stream_->write(buffer, n) : 0;
}

Status IOSubStream::seek(std::int64_t offset, IOSeekDir direction)
{
    if (!stream_)
        return kFailure;
    std::int64_t base;
    switch (direction) {
    case kSeekFromStart: base = start_; break;
    case kSeekFromEnd: base = end_; break;
    case kSeekFromCurrent:
        base = stream_->tell();
        if (base < 0)
            return stream_->getLastError();
        break;
    default: return kFailure;
    }
    eof_ = false;
    std::int64_t target;
    // The window's end itself is a valid target, though nothing can be read there. In [100, 150),
    // offset -10 from the end gives 140, while offset 51 from the start is refused.
    if (__builtin_add_overflow(base, offset, &target) || target < start_ || target > end_)
        return kStreamBadArgument;
    return stream_->seek(target, kSeekFromStart);
}

std::int64_t IOSubStream::tell()
{
    if (!stream_)
        return -1;
    const std::int64_t p = stream_->tell();
    // Positions are reported relative to the window, so 120 in [100, 150) becomes 20; negative
    // error values pass unchanged.
    return p < 0 ? p : p - start_;
}

IOStreamInf* IOSubStream::duplicate()
{
    std::unique_ptr<IOSubStream> copy(new (std::nothrow) IOSubStream);
    if (!copy || copy->initialize(stream_, start_, end_, false) != kSuccess)
        return nullptr;
    return copy.release();
}

} // namespace Sid
