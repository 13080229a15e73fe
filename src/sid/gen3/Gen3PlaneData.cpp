/*
 * Holds one block of bytes with a 16-bit value and flags, and moves it to and from a stream. The
 * bytes in use are reached through data_, which points either into the array held by owned_ or at
 * memory borrowed from the caller. Length with value and the bytes themselves are separately
 * optional in a record, so they can be stored in two places and joined by two calls of read on the
 * same object.
 */
#include "sid/gen3/Gen3PlaneData.h"

#include "sid/gen3/Gen3Status.h"

#include <algorithm>
#include <new>

namespace Sid {

// Only detaches the bytes: owned_ and capacity_ stay, which lets readOwned use the allocation
// again.
void Gen3PlaneData::deleteBuffer()
{
    data_ = nullptr;
    flags_ = static_cast<std::uint8_t>(flags_ & ~kOwnsData);
}

void Gen3PlaneData::setBytes(std::unique_ptr<std::uint8_t[]> bytes, std::uint32_t length)
{
    owned_ = std::move(bytes);
    capacity_ = length;
    data_ = owned_.get();
    length_ = length;
    flags_ = static_cast<std::uint8_t>(flags_ | kOwnsData);
}

void Gen3PlaneData::set(std::uint8_t* data, bool owns, std::uint32_t length, std::uint16_t value, bool raw)
{
    deleteBuffer();
    // Takes ownership before anything can return, so an owned array is released on the zero-length
    // path as well.
    std::unique_ptr<std::uint8_t[]> taken(owns ? data : nullptr);
    length_ = length;
    value_ = value;
    flags_ = kHasValue | (raw ? kRaw : 0) | (data && length ? kHasData : 0);
    if (length == 0)
        return; // an owned array is freed here
    if (owns)
        setBytes(std::move(taken), length);
    else
        data_ = data;
}

Status Gen3PlaneData::performDeepCopy(const Gen3PlaneData& other)
{
    deleteBuffer();
    if (other.data_ && other.length_) {
        std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[other.length_]);
        if (!bytes)
            return kGen3NoMemory;
        std::copy_n(other.data_, other.length_, bytes.get());
        setBytes(std::move(bytes), other.length_);
    }
    length_ = other.length_;
    value_ = other.value_;
    flags_ = static_cast<std::uint8_t>(other.flags_ | kOwnsData);
    return kSuccess;
}

std::uint32_t Gen3PlaneData::checksum() const
{
    if (!data_)
        return 0;
    // Counts the odd bytes: 1, 2, 3 gives 2.
    return static_cast<std::uint32_t>(std::count_if(data_, data_ + length_, [](std::uint8_t b) { return b & 1; }));
}

Status Gen3PlaneData::readOwned(IOStreamReader<true>& reader, std::uint32_t length, bool raw, bool hasValue,
                                std::uint16_t value)
{
    deleteBuffer();
    flags_ = static_cast<std::uint8_t>((raw ? kRaw : 0) | (hasValue ? kHasValue : 0));
    value_ = value;
    length_ = length;
    // An empty block still counts as having data, though data_ stays null.
    if (length == 0) {
        flags_ |= kHasData;
        return kSuccess;
    }
    // The array only grows: with a capacity of 100, a block of 60 bytes reuses it and one of 150
    // replaces it.
    if (!owned_ || capacity_ < length) {
        owned_.reset(new (std::nothrow) std::uint8_t[length]);
        capacity_ = owned_ ? length : 0;
        if (!owned_)
            return kGen3NoMemory;
    }
    if (reader.readBytes(owned_.get(), length) != length) {
        // data_ is still null here, so the object ends up empty while the array is kept for the
        // next call.
        length_ = 0;
        return kGen3ShortRead;
    }
    data_ = owned_.get();
    flags_ |= kHasData | kOwnsData;
    return kSuccess;
}

Status Gen3PlaneData::write(IOStreamWriter<true>& writer, bool withLength, bool withData) const
{
    // Ownership concerns memory only and is not stored.
    std::uint8_t flags = static_cast<std::uint8_t>(flags_ & ~kOwnsData);
    if (!withData)
        flags = static_cast<std::uint8_t>(flags & ~kHasData);
    if (!withLength)
        flags = static_cast<std::uint8_t>(flags & ~kHasValue);
    // With neither data nor value the record is a single zero byte, and the raw flag is dropped
    // too.
    if (!(flags_ & (kHasData | kHasValue)))
        flags = 0;
    if (!writer.write(flags))
        return kGen3ShortWrite;
    if (!(flags_ & (kHasData | kHasValue)))
        return kSuccess;
    if (flags & kHasValue) {
        std::uint32_t rest = length_;
        // Seven bits per byte, lowest first, the top bit marking that more follow: 300 becomes AC
        // 02. The loop tests at the end so that a length of 0 still writes one byte.
        do {
            const auto byte = static_cast<std::uint8_t>((rest & 0x7F) | (rest > 0x7F ? 0x80 : 0));
            if (!writer.write(byte) && writer.getLastError())
                return writer.getLastError();
            rest >>= 7;
        } while (rest);
        if (!writer.write(value_))
            return kGen3ShortWrite;
    }
    if ((flags & kHasData) && length_ && writer.writeBytes(data_, length_) != length_)
        return kGen3ShortWrite;
    return kSuccess;
}

Status Gen3PlaneData::read(IOStreamReader<true>& reader, bool& hasValue, bool& hasData)
{
    std::uint8_t flags = 0;
    if (!reader.read(flags))
        return kGen3ShortRead;
    // Flags add to those of an earlier read, so hasValue and hasData describe both records
    // together. The parsing below tests the local flags instead, because only they tell what this
    // record contains.
    flags_ = static_cast<std::uint8_t>((flags_ | flags) & ~kOwnsData);
    if (owned_)
        flags_ |= kOwnsData;
    hasValue = (flags_ & kHasValue) != 0;
    hasData = (flags_ & kHasData) != 0;
    if (!(flags & (kHasData | kHasValue)))
        return kSuccess;
    std::uint64_t length = 0;
    if (flags & kHasValue) {
        for (int i = 0;; ++i) {
            // At most eight length bytes are accepted, which keeps the shift at 49 or less; values
            // beyond 32 bits are rejected after the loop.
            if (i == 8)
                return kGen3Missing;
            std::uint8_t byte = 0;
            if (!reader.read(byte))
                return kGen3ShortRead;
            length |= std::uint64_t{byte & 0x7Fu} << (7 * i);
            if (!(byte & 0x80))
                break;
        }
        if (length > 0xFFFFFFFFu || !reader.read(value_))
            return kGen3ShortRead;
        length_ = static_cast<std::uint32_t>(length);
    }
    // Without a length in this record, length_ from an earlier call gives the size.
    if (flags & kHasData) {
        deleteBuffer();
        if (length_ == 0)
            return kSuccess;
        // Checked before allocating, so a corrupt length cannot request far more memory than the
        // stream could fill.
        if (bytesLeftIn(reader.getStream()) < length_)
            return kGen3ShortRead;
        std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[length_]);
        if (!bytes)
            return kGen3NoMemory;
        if (reader.readBytes(bytes.get(), length_) != length_)
            return kGen3ShortRead;
        setBytes(std::move(bytes), length_);
    }
    return kSuccess;
}

} // namespace Sid
