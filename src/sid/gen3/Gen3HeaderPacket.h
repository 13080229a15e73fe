#pragma once

#include "sid/gen3/Gen3ImageInfo.h"
#include "sid/gen3/Gen3Packet.h"

#include <cstdint>
#include <memory>

// The header packet of an image: a flags word, the image-info record and an optional support block.

namespace Sid {

class Gen3HeaderPacket final : public Gen3Packet {
public:
    static constexpr std::uint64_t kFlagNew = 1u << 1;
    static constexpr std::uint64_t kFlagOptimizable = 1u << 2;
    static constexpr std::uint64_t kFlagSupport = 1u << 15;
    static constexpr std::uint64_t kFlagShifted = 1u << 17;
    /// Bits 0, 6, 8 to 14 and 18 to 63.
    static constexpr std::uint64_t kForbiddenFlags = ~std::uint64_t{0x3FFFF} | 0x7F00 | 0x41;
    static std::uint32_t getDefaultSubType() { return 0; }
    static std::uint32_t getDefaultSubSubType() { return 0; }
    static std::uint8_t getDefaultMajorVersion() { return 0; }
    static std::uint8_t getDefaultMinorVersion() { return 0; }

    using Gen3Packet::Gen3Packet;
    std::unique_ptr<DBObject> createCopy() const override;
    using Gen3Packet::operator==;
    bool operator==(const Gen3Packet& other) const override;

    /// Null until a record is attached.
    const Gen3ImageInfo* getImageInfo() const { return info_.get(); }
    /// Attaches a copy of the record; marks the support block when the record is cropped or scaled.
    void setImageInfo(const Gen3ImageInfo& info);
    void setImageInfo(std::unique_ptr<Gen3ImageInfo> info);
    Gen3ImageInfo* getMutableImageInfo() { return info_.get(); }
    void setShift(std::int8_t shift);
    std::int8_t getShift() const { return shift_; }
    bool isShifted() const { return (flags_ & kFlagShifted) != 0; }
    std::uint64_t getFlags() const { return flags_; }
    void setFlags(std::uint64_t flags) { flags_ = flags; }

private:
    std::unique_ptr<Gen3ImageInfo> info_;
    std::int8_t shift_ = 0;
    std::uint64_t flags_ = kFlagNew | kFlagOptimizable;
};

class Gen3HeaderPacketReader final : public Gen3PacketReader {
public:
    using Gen3PacketReader::Gen3PacketReader;
    /// 2001 short, another packet version, or a coder type outside 1 to 5; 2006 a forbidden flag, a
    /// shifted header, or a record this decoder cannot take (sizes, counts, support).
    Status read(IOStreamReader<true>& reader, std::int64_t length) override;
    static bool readImageInfo(std::unique_ptr<Gen3ImageInfo>& info, IOStreamReader<true>& reader, std::uint8_t major,
                              std::uint8_t minor, std::uint32_t imageNumber);
};

class Gen3HeaderPacketWriter final : public Gen3PacketWriter {
public:
    using Gen3PacketWriter::Gen3PacketWriter;
    /// 2002 short; 2014 for a shifted header, after writing it.
    Status write(IOStreamWriter<true>& writer) override;
    static bool writeImageInfo(const Gen3ImageInfo& info, IOStreamWriter<true>& writer);
};

} // namespace Sid
