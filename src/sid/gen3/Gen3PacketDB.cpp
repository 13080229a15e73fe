/*
 * Fits the generic DB to packets: a version record goes ahead of the packets on load and on write,
 * and a packet's type number picks the classes that hold, read and write it. The virtual create
 * methods downcast and hand over to the static factories. The find methods match a type key
 * against the proxies and load the objects behind them.
 */
#include "sid/gen3/Gen3PacketDB.h"

#include "sid/gen3/Gen3HeaderPacket.h"
#include "sid/gen3/Gen3Metadata.h"
#include "sid/gen3/Gen3PlanesetPacket.h"
#include "sid/gen3/Gen3Status.h"

namespace Sid {

// The version record must be consumed first, since the packet headers start right behind it; a
// failed version read adds no proxies.
Status Gen3PacketDB::loadImage(IOStreamReader<true>& reader)
{
    if (const Status status = version_.read(reader.getStream()))
        return status;
    return addProxiesByStream(nullptr, reader, -1);
}

Status Gen3PacketDB::write(IOStreamWriter<true>& writer) const
{
    if (const Status status = version_.write(writer.getStream()))
        return status;
    return DB::write(writer);
}

Status Gen3PacketDB::copyDatabase(const Gen3PacketDB& other)
{
    if (const Status status = addProxiesByDB(nullptr, other))
        return status;
    // Taken over only once the proxies were added, so a failed copy leaves the old version in
    // place.
    version_ = other.version_;
    return kSuccess;
}

std::unique_ptr<DBObjectType> Gen3PacketDB::createObjectType() const
{
    // The sub-types, image number and versions start as wildcards, but the type number does not:
    // kGen3UnknownPacket is 0, while the type wildcard is kGen3AnyPacket, -1.
    return std::make_unique<Gen3PacketType>(kGen3UnknownPacket, Gen3PacketType::ANY_SUBTYPE,
                                            Gen3PacketType::ANY_SUBSUBTYPE, Gen3PacketType::ANY_IMAGE_NUMBER,
                                            Gen3PacketType::ANY_MAJOR_VERSION, Gen3PacketType::ANY_MINOR_VERSION);
}

std::unique_ptr<Gen3Packet> Gen3PacketDB::createPacket(const Gen3PacketType& type)
{
    switch (type.getType()) {
    case kGen3UnknownPacket: return std::make_unique<Gen3UnknownPacket>(type);
    case kGen3HeaderPacket: return std::make_unique<Gen3HeaderPacket>(type);
    case kGen3MetadataPacket: return std::make_unique<Gen3MetadataPacket>(type);
    case kGen3PlanesetPacket: return std::make_unique<Gen3PlanesetPacket>(type);
    case kGen3Gen2Packet: return std::make_unique<Gen3Gen2Packet>(type);
    // Index (3) and contents (6) packets end here too, as does the wildcard -1, so callers must
    // expect null. A type added here also needs its case in the reader and writer switches below.
    default: return nullptr;
    }
}

std::unique_ptr<Gen3PacketReader> Gen3PacketDB::createPacketReader(Gen3Packet& packet)
{
    switch (packet.getPacketTypeEnum()) {
    case kGen3UnknownPacket: return std::make_unique<Gen3UnknownPacketReader>(packet);
    case kGen3HeaderPacket: return std::make_unique<Gen3HeaderPacketReader>(packet);
    case kGen3MetadataPacket: return std::make_unique<Gen3MetadataPacketReader>(packet);
    case kGen3PlanesetPacket: return std::make_unique<Gen3PlanesetPacketReader>(packet);
    case kGen3Gen2Packet: return std::make_unique<Gen3Gen2PacketReader>(packet);
    default: return nullptr;
    }
}

std::unique_ptr<Gen3PacketWriter> Gen3PacketDB::createPacketWriter(const Gen3Packet& packet)
{
    switch (packet.getPacketTypeEnum()) {
    case kGen3UnknownPacket: return std::make_unique<Gen3UnknownPacketWriter>(packet);
    case kGen3HeaderPacket: return std::make_unique<Gen3HeaderPacketWriter>(packet);
    case kGen3MetadataPacket: return std::make_unique<Gen3MetadataPacketWriter>(packet);
    case kGen3PlanesetPacket: return std::make_unique<Gen3PlanesetPacketWriter>(packet);
    case kGen3Gen2Packet: return std::make_unique<Gen3Gen2PacketWriter>(packet);
    default: return nullptr;
    }
}

std::unique_ptr<DBObject> Gen3PacketDB::createObject(const DBObjectType& type) const
{
    // The cast is unchecked: the type must be a Gen3PacketType, as createObjectType makes it.
    return createPacket(static_cast<const Gen3PacketType&>(type));
}

std::unique_ptr<DBObjectReader> Gen3PacketDB::createObjectReader(DBObject& object) const
{
    return createPacketReader(static_cast<Gen3Packet&>(object));
}

std::unique_ptr<DBObjectWriter> Gen3PacketDB::createObjectWriter(const DBObject& object) const
{
    return createPacketWriter(static_cast<const Gen3Packet&>(object));
}

Status Gen3PacketDB::findSinglePacket(const Gen3PacketType& type, Comparator compare, Gen3Packet*& packet) const
{
    // Cleared first, so that a failed search or load never leaves the caller with a stale pointer.
    // Success alone does not mean a packet was found.
    packet = nullptr;
    DBObjectProxy* proxy = nullptr;
    findProxy(type, proxy, compare);
    if (!proxy)
        return kSuccess;
    DBObject* object = nullptr;
    if (const Status status = loadObject(proxy, object, false))
        return status;
    packet = static_cast<Gen3Packet*>(object);
    return kSuccess;
}

// The list is not cleared first, and packets appended before a failing load stay in it.
Status Gen3PacketDB::findMultiplePackets(const Gen3PacketType& type, Comparator compare,
                                         std::list<Gen3Packet*>& packets) const
{
    std::list<DBObjectProxy*> proxies;
    findAllProxies(type, proxies, compare);
    for (DBObjectProxy* proxy : proxies) {
        DBObject* object = nullptr;
        if (const Status status = loadObject(proxy, object, false))
            return status;
        packets.push_back(static_cast<Gen3Packet*>(object));
    }
    return kSuccess;
}

} // namespace Sid
