#pragma once

#include "sid/gen3/Gen3Packet.h"
#include "sid/gen3/Gen3Type.h"

#include <cstdint>
#include <memory>

// The planeset packet of an image: how its coded planes are laid out, and where their data begin.

namespace Sid {

class Gen3PlanesetPacket final : public Gen3Packet {
public:
    static std::uint32_t getDefaultSubType() { return 0; }
    static std::uint32_t getDefaultSubSubType() { return 0; }
    static std::uint8_t getDefaultMajorVersion() { return 0; }
    static std::uint8_t getDefaultMinorVersion() { return 1; }

    using Gen3Packet::Gen3Packet;
    std::unique_ptr<DBObject> createCopy() const override;
    using Gen3Packet::operator==;
    /// Order, style and plane count; not the data offset.
    bool operator==(const Gen3Packet& other) const override;

    Gen3PlanesetOrder getOrder() const { return order_; }
    Gen3PlanesetStyle getStyle() const { return style_; }
    std::uint64_t getPlaneCount() const { return planeCount_; }
    /// The stream position of the first byte after the fixed part.
    std::int64_t getDataOffset() const { return dataOffset_; }
    /// The stream position of the first byte after the packet's content.
    std::int64_t getDataEnd() const { return dataEnd_; }
    void setOrder(Gen3PlanesetOrder order) { order_ = order; }
    void setStyle(Gen3PlanesetStyle style) { style_ = style; }
    void setPlaneCount(std::uint64_t count) { planeCount_ = count; }
    void setDataOffset(std::int64_t offset) { dataOffset_ = offset; }
    void setDataEnd(std::int64_t end) { dataEnd_ = end; }

private:
    Gen3PlanesetOrder order_ = kGen3OrderNone;
    Gen3PlanesetStyle style_ = kGen3StyleNotSet;
    std::uint64_t planeCount_ = 0;
    std::int64_t dataOffset_ = 0;
    std::int64_t dataEnd_ = 0;
};

class Gen3PlanesetPacketReader final : public Gen3PacketReader {
public:
    using Gen3PacketReader::Gen3PacketReader;
    /// 2006 for a packet version other than 0.0 and 0.1; 2001 short.
    Status read(IOStreamReader<true>& reader, std::int64_t length) override;
};

class Gen3PlanesetPacketWriter final : public Gen3PacketWriter {
public:
    using Gen3PacketWriter::Gen3PacketWriter;
    /// 2014: planesets are not written.
    Status write(IOStreamWriter<true>&) override;
};

} // namespace Sid
