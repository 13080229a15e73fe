#pragma once

#include "base/ByteOrder.h"
#include "sid/support/IOStream.h"

#include <cstdint>
#include <type_traits>

// Typed big- or little-endian access over a byte stream. The wrappers hold only a reference.

namespace Sid {

template <bool BigEndian> class IOStreamReader {
public:
    explicit IOStreamReader(IOStreamInf& stream) : stream_(stream) {}

    IOStreamInf& getStream() const { return stream_; }
    /// False when fewer bytes than the field's width arrive; `value` is then unchanged.
    template <class T> bool read(T& value)
    {
        static_assert(std::is_arithmetic_v<T>);
        std::uint8_t bytes[sizeof(T)];
        if (stream_.read(bytes, sizeof bytes) != sizeof bytes)
            return false;
        value = BigEndian ? Ovin::loadBigEndian<T>(bytes) : Ovin::loadLittleEndian<T>(bytes);
        return true;
    }
    std::uint32_t readBytes(std::uint8_t* bytes, std::uint32_t count) { return stream_.read(bytes, count); }
    std::int64_t tell() { return stream_.tell(); }
    Status seek(std::int64_t offset, IOSeekDir direction) { return stream_.seek(offset, direction); }
    Status getLastError() const { return stream_.getLastError(); }

private:
    IOStreamInf& stream_;
};

template <bool BigEndian> class IOStreamWriter {
public:
    explicit IOStreamWriter(IOStreamInf& stream) : stream_(stream) {}

    IOStreamInf& getStream() const { return stream_; }
    template <class T> bool write(T value)
    {
        static_assert(std::is_arithmetic_v<T>);
        std::uint8_t bytes[sizeof(T)];
        if constexpr (BigEndian)
            Ovin::storeBigEndian(bytes, value);
        else
            Ovin::storeLittleEndian(bytes, value);
        return stream_.write(bytes, sizeof bytes) == sizeof bytes;
    }
    std::uint32_t writeBytes(const std::uint8_t* bytes, std::uint32_t count) { return stream_.write(bytes, count); }
    std::int64_t tell() { return stream_.tell(); }
    Status seek(std::int64_t offset, IOSeekDir direction) { return stream_.seek(offset, direction); }
    Status getLastError() const { return stream_.getLastError(); }

private:
    IOStreamInf& stream_;
};

/// The bytes from the stream's position to its end, or -1 when they cannot be had; the position stays.
std::int64_t bytesLeftIn(IOStreamInf& stream);

} // namespace Sid
