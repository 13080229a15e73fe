#pragma once

#include "sid/gen3/Gen3Stream.h"

#include <cstdint>
#include <memory>

namespace Sid {

/// Where one plane's record and its length code lie in the stream.
struct Gen3PlaneOffset {
    std::int64_t dataPosition = 0;
    std::int64_t lengthPosition = 0;
};

/// One coded bit plane of a sub-block in memory: its bytes, their length and the optional 16-bit value.
class Gen3PlaneData {
public:
    static constexpr std::uint8_t kRaw = 0x02;
    static constexpr std::uint8_t kOwnsData = 0x04;
    static constexpr std::uint8_t kHasData = 0x40;
    static constexpr std::uint8_t kHasValue = 0x80;

    Gen3PlaneData() = default;
    Gen3PlaneData(const Gen3PlaneData&) = delete;
    Gen3PlaneData& operator=(const Gen3PlaneData&) = delete;

    /// Forgets the bytes; an owned buffer is kept for the next read into the record.
    void deleteBuffer();
    /// Takes the bytes (owned when `owns`); a length of 0 leaves no data and frees an owned array at once.
    void set(std::uint8_t* data, bool owns, std::uint32_t length, std::uint16_t value, bool raw);
    /// A copy owning its bytes; 2012 without memory.
    Status performDeepCopy(const Gen3PlaneData& other);
    /// The number of data bytes whose lowest bit is set.
    std::uint32_t checksum() const;

    /// The self-describing form: a flags byte, the length and value when asked, the bytes when asked.
    Status write(IOStreamWriter<true>& writer, bool withLength, bool withData) const;
    Status read(IOStreamReader<true>& reader, bool& hasValue, bool& hasData);

    const std::uint8_t* getData() const { return data_; }
    std::uint32_t getLength() const { return length_; }
    std::uint16_t getValue() const { return value_; }
    std::uint8_t getFlags() const { return flags_; }
    bool isRaw() const { return (flags_ & kRaw) != 0; }
    bool hasData() const { return (flags_ & kHasData) != 0; }
    void clearFlags(std::uint8_t flags) { flags_ = static_cast<std::uint8_t>(flags_ & ~flags); }
    /// Reads `length` bytes of the stream into a buffer the record owns: 2001 short (the record then has
    /// no data), 2012 without memory.
    Status readOwned(IOStreamReader<true>& reader, std::uint32_t length, bool raw, bool hasValue, std::uint16_t value);

private:
    void setBytes(std::unique_ptr<std::uint8_t[]> bytes, std::uint32_t length);

    const std::uint8_t* data_ = nullptr;
    std::unique_ptr<std::uint8_t[]> owned_;
    std::uint32_t capacity_ = 0; // of the owned buffer
    std::uint32_t length_ = 0;
    std::uint16_t value_ = 0;
    std::uint8_t flags_ = 0;
};

} // namespace Sid
