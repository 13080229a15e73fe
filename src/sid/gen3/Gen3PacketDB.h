#pragma once

#include "sid/gen3/Gen3Database.h"
#include "sid/gen3/Gen3Packet.h"

#include <list>
#include <memory>

// The packet database of a generation-3 container: the version record and one proxy per packet.

namespace Sid {

class Gen3PacketDB final : public DB {
public:
    /// Reads the version record and every packet header from the stream's position; no content.
    Status loadImage(IOStreamReader<true>& reader) override;
    Status write(IOStreamWriter<true>& writer) const override;
    Status writeExcludingVersion(IOStreamWriter<true>& writer) const { return DB::write(writer); }
    Status copyDatabase(const Gen3PacketDB& other);

    std::unique_ptr<DBObjectType> createObjectType() const override;
    std::unique_ptr<DBObject> createObject(const DBObjectType& type) const override;
    std::unique_ptr<DBObjectReader> createObjectReader(DBObject& object) const override;
    std::unique_ptr<DBObjectWriter> createObjectWriter(const DBObject& object) const override;
    static std::unique_ptr<Gen3Packet> createPacket(const Gen3PacketType& type);
    static std::unique_ptr<Gen3PacketReader> createPacketReader(Gen3Packet& packet);
    static std::unique_ptr<Gen3PacketWriter> createPacketWriter(const Gen3Packet& packet);
    static Gen3PacketType createPacketType(Gen3PacketTypeEnum type, std::uint32_t subtype, std::uint32_t subsubtype,
                                           std::uint32_t imageNumber, std::uint8_t major, std::uint8_t minor)
    {
        return Gen3PacketType(type, subtype, subsubtype, imageNumber, major, minor);
    }

    /// The one matching packet, loaded, or null when none or several match (status 0).
    Status findSinglePacket(const Gen3PacketType& type, Comparator compare, Gen3Packet*& packet) const;
    Status findSinglePacket(const Gen3PacketType& type, Gen3Packet*& packet) const
    {
        return findSinglePacket(type, nullptr, packet);
    }
    /// Appends every matching packet, loaded; the first failing load's status.
    Status findMultiplePackets(const Gen3PacketType& type, Comparator compare, std::list<Gen3Packet*>& packets) const;
    Status findMultiplePackets(const Gen3PacketType& type, std::list<Gen3Packet*>& packets) const
    {
        return findMultiplePackets(type, nullptr, packets);
    }

    const Gen3Version& getVersion() const { return version_; }

private:
    Gen3Version version_;
};

/// Where packets are looked up: a container, which serialises the look-ups of its database.
class Gen3PacketFinder {
public:
    virtual ~Gen3PacketFinder() = default;
    virtual Status db_findSinglePacket(const Gen3PacketType& type, Gen3Packet*& packet) const = 0;
    virtual Status db_findMultiplePackets(const Gen3PacketType& type, std::list<Gen3Packet*>& packets) const = 0;
    /// A new database holding every packet of this one; 2012 without memory.
    virtual Status db_copyDatabase(std::unique_ptr<Gen3PacketDB>& copy) const = 0;
};

/// The base of tools that report progress and may be interrupted; neither delegate is owned.
class Gen3Tool {
public:
    Gen3Tool() = default;
    Gen3Tool(ProgressDelegate* progress, InterruptDelegate* interrupt) : progress_(progress), interrupt_(interrupt) {}
    virtual ~Gen3Tool() = default;
    Status setProgressStatus(float fraction) { return progress_ ? progress_->reportProgress(fraction) : kSuccess; }
    /// Non-zero asks the caller to stop.
    Status getInterruptStatus() { return interrupt_ ? interrupt_->checkInterrupt() : kSuccess; }
    ProgressDelegate* getProgressDelegate() const { return progress_; }
    InterruptDelegate* getInterruptDelegate() const { return interrupt_; }
    void setProgressDelegate(ProgressDelegate* delegate) { progress_ = delegate; }
    void setInterruptDelegate(InterruptDelegate* delegate) { interrupt_ = delegate; }

private:
    ProgressDelegate* progress_ = nullptr;
    InterruptDelegate* interrupt_ = nullptr;
};

} // namespace Sid
