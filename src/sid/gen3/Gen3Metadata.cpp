#include "sid/gen3/Gen3Metadata.h"

#include "sid/gen3/Gen3Status.h"
#include "sid/support/IOStreamUtils.h"

#include <algorithm>
#include <new>

namespace Sid {

std::unique_ptr<DBObject> Gen3MetadataPacket::createCopy() const
{
    auto copy = std::make_unique<Gen3MetadataPacket>(getPacketType());
    copy->bytes_ = bytes_;
    return copy;
}

bool Gen3MetadataPacket::operator==(const Gen3Packet& other) const
{
    if (other.getPacketTypeEnum() != kGen3MetadataPacket)
        return false;
    const auto& o = static_cast<const Gen3MetadataPacket&>(other).bytes_;
    if (o.size() != bytes_.size())
        return false;
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (bytes_[i] != o[i])
            return false;
        if (bytes_[i] == 0)
            return true;
    }
    return true;
}

bool Gen3MetadataPacket::getDiskOffset(std::int64_t& offset, std::int64_t& length) const
{
    if (!hasDiskOffset_)
        return false;
    offset = diskOffset_;
    length = diskLength_;
    return true;
}

Status Gen3MetadataPacketReader::read(IOStreamReader<true>& reader, std::int64_t length)
{
    auto& packet = static_cast<Gen3MetadataPacket&>(object_);
    packet.setDiskOffset(reader.tell(), length);
    std::uint32_t size = 0;
    if (!reader.read(size))
        return kGen3ShortRead;
    const std::int64_t left = bytesLeftIn(reader.getStream());
    if (left < size || (length >= 0 && length - 4 < size))
        return kGen3ShortRead;
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    }
    if (size > 0 && reader.readBytes(bytes.data(), size) != size)
        return kGen3ShortRead;
    packet.setMetadata(std::move(bytes));
    return kSuccess;
}

Status Gen3MetadataPacketWriter::write(IOStreamWriter<true>& writer)
{
    const auto& packet = static_cast<const Gen3MetadataPacket&>(object_);
    const std::uint32_t size = packet.getMetadataLength();
    if (!writer.write(size) || (size > 0 && writer.writeBytes(packet.getMetadata().data(), size) != size))
        return kGen3ShortWrite;
    return kSuccess;
}

Status Gen3MetadataSupport::initialize()
{
    old_.clear();
    if (!finder_)
        return kSuccess;
    std::list<Gen3Packet*> packets;
    const Gen3PacketType any(kGen3MetadataPacket, Gen3PacketType::ANY_SUBTYPE, Gen3PacketType::ANY_SUBSUBTYPE,
                             Gen3PacketType::ANY_IMAGE_NUMBER, Gen3PacketType::ANY_MAJOR_VERSION,
                             Gen3PacketType::ANY_MINOR_VERSION);
    if (const Status status = finder_->db_findMultiplePackets(any, packets))
        return status;
    try {
        for (const Gen3Packet* packet : packets) {
            const Gen3PacketType& type = packet->getPacketType();
            old_.emplace_back(type.getSubtype(), type.getSubsubtype(), type.getImageNumber());
        }
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    }
    return kSuccess;
}

bool Gen3MetadataSupport::containedInList(const Gen3MetadataDesc& desc, const std::list<Gen3MetadataDesc>& list)
{
    return std::find(list.begin(), list.end(), desc) != list.end();
}

void Gen3MetadataSupport::setupType(const Gen3MetadataDesc& desc, Gen3PacketType& type)
{
    type = Gen3PacketType(kGen3MetadataPacket, desc.subtype, desc.subsubtype, desc.imageNumber, 0, 0);
}

Status Gen3MetadataSupport::extract(const Gen3MetadataDesc& desc, IOStreamInf& out) const
{
    if (!finder_ || !containedInOldList(desc))
        return kGen3BadRequest;
    Gen3PacketType type;
    setupType(desc, type);
    Gen3Packet* packet = nullptr;
    if (const Status status = finder_->db_findSinglePacket(type, packet))
        return status;
    if (!packet || packet->getPacketTypeEnum() != kGen3MetadataPacket)
        return kGen3BadRequest;
    const auto& bytes = static_cast<const Gen3MetadataPacket*>(packet)->getMetadata();
    const auto size = static_cast<std::uint32_t>(bytes.size());
    return size == 0 || out.write(bytes.data(), size) == size ? kSuccess : kGen3ShortWrite;
}

Status Gen3MetadataReader::initialize()
{
    try {
        support_ = std::make_unique<Gen3MetadataSupport>(&finder_);
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    }
    return support_->initialize();
}

Status Gen3MetadataReader::extract(const Gen3MetadataDesc& desc, IOStreamInf& out) const
{
    return support_ ? support_->extract(desc, out) : kGen3BadRequest;
}

const std::list<Gen3MetadataDesc>& Gen3MetadataReader::getList() const
{
    static const std::list<Gen3MetadataDesc> none;
    return support_ ? support_->getOldList() : none;
}

Status Gen3MetadataReader::extractGeorefData(std::uint32_t imageNumber, bool& found, Gen3GeorefData& data,
                                             Gen3ColorSpace colorSpace) const
{
    found = false;
    const Gen3MetadataDesc desc(3, 0, imageNumber);
    if (!lookup(desc))
        return kSuccess;
    found = true;
    IOStreamInf* temp = IOStreamUtils::openTempStream();
    if (!temp)
        return kGen3BadClient;
    Status status = extract(desc, *temp);
    if (status == kSuccess)
        status = temp->seek(0, kSeekFromStart);
    if (status == kSuccess)
        status = data.read(*temp, colorSpace);
    IOStreamUtils::closeStream(temp);
    return status;
}

} // namespace Sid
