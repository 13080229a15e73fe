/*
 * Copies, compares and reads the planeset packet, whose short header gives the order, style and
 * plane count and is followed by the coded data; writing is refused.
 */
#include "sid/gen3/Gen3PlanesetPacket.h"

#include "sid/gen3/Gen3Status.h"

namespace Sid {

std::unique_ptr<DBObject> Gen3PlanesetPacket::createCopy() const
{
    auto copy = std::make_unique<Gen3PlanesetPacket>(getPacketType());
    copy->order_ = order_;
    copy->style_ = style_;
    copy->planeCount_ = planeCount_;
    copy->dataOffset_ = dataOffset_;
    copy->dataEnd_ = dataEnd_;
    return copy;
}

bool Gen3PlanesetPacket::operator==(const Gen3Packet& other) const
{
    if (other.getPacketTypeEnum() != kGen3PlanesetPacket)
        return false;
    const auto& o = static_cast<const Gen3PlanesetPacket&>(other);
    // The data positions are left out, so packets with equal headers match wherever their data
    // lie.
    return order_ == o.order_ && style_ == o.style_ && planeCount_ == o.planeCount_;
}

Status Gen3PlanesetPacketReader::read(IOStreamReader<true>& reader, std::int64_t length)
{
    auto& packet = static_cast<Gen3PlanesetPacket&>(object_);
    if (packet.getVersionMajor() != 0 || packet.getVersionMinor() >= 2)
        return kGen3Incompatible;
    const std::int64_t start = reader.tell();
    std::uint8_t order = 0, style = 0;
    std::uint64_t count = 0;
    if (start < 0 || !reader.read(order) || !reader.read(style) || !reader.read(count))
        return kGen3ShortRead;
    // Order and style are stored unchecked; an order without an iterator is turned down later, by
    // Gen3SubblockIter::create().
    packet.setOrder(static_cast<Gen3PlanesetOrder>(order));
    packet.setStyle(static_cast<Gen3PlanesetStyle>(style));
    packet.setPlaneCount(count);
    const std::int64_t offset = reader.tell();
    if (offset < 0)
        return kGen3ShortRead;
    packet.setDataOffset(offset);
    const std::int64_t left = bytesLeftIn(reader.getStream());
    // `length` counts from the start of the header: start 100 and length 5000 give data from 110
    // to 5100. A negative length means the data run to the end of the stream, or are empty if that
    // is unknown too.
    packet.setDataEnd(length >= 0 ? start + length : left >= 0 ? offset + left : offset);
    return kSuccess;
}

Status Gen3PlanesetPacketWriter::write(IOStreamWriter<true>&)
{
    return kGen3NotSupported;
}

} // namespace Sid
