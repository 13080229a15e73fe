#pragma once

#include "sid/gen3/Gen3GeorefData.h"
#include "sid/gen3/Gen3PacketDB.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

// Metadata packets: a length-prefixed block of bytes named by subtype, subsubtype and image number.
// Subtype 1 holds an image's classical metadata block, subtype 3 its georeference record.

namespace Sid {

struct Gen3MetadataDesc {
    std::uint32_t subtype = 0;
    std::uint32_t subsubtype = 0;
    std::uint32_t imageNumber = 0;
    Gen3MetadataDesc() = default;
    Gen3MetadataDesc(std::uint32_t sub, std::uint32_t subsub, std::uint32_t image)
        : subtype(sub), subsubtype(subsub), imageNumber(image)
    {}
    bool operator==(const Gen3MetadataDesc&) const = default;
};

class Gen3MetadataPacket final : public Gen3Packet {
public:
    static std::uint32_t getDefaultSubType() { return 0; }
    static std::uint32_t getDefaultSubSubType() { return 0; }
    static std::uint8_t getDefaultMajorVersion() { return 0; }
    static std::uint8_t getDefaultMinorVersion() { return 0; }

    using Gen3Packet::Gen3Packet;
    std::unique_ptr<DBObject> createCopy() const override;
    using Gen3Packet::operator==;
    bool operator==(const Gen3Packet& other) const override;

    const std::vector<std::uint8_t>& getMetadata() const { return bytes_; }
    std::uint32_t getMetadataLength() const { return static_cast<std::uint32_t>(bytes_.size()); }
    void setMetadata(std::vector<std::uint8_t> bytes) { bytes_ = std::move(bytes); }
    void setDiskOffset(std::int64_t offset, std::int64_t length)
    {
        diskOffset_ = offset;
        diskLength_ = length;
        hasDiskOffset_ = true;
    }
    bool getDiskOffset(std::int64_t& offset, std::int64_t& length) const;

private:
    std::vector<std::uint8_t> bytes_;
    std::int64_t diskOffset_ = -1;
    std::int64_t diskLength_ = -1;
    bool hasDiskOffset_ = false;
};

class Gen3MetadataPacketReader final : public Gen3PacketReader {
public:
    using Gen3PacketReader::Gen3PacketReader;
    /// 2001 when short or when the stored length exceeds the packet or the stream; 2012 without memory.
    Status read(IOStreamReader<true>& reader, std::int64_t length) override;
};

class Gen3MetadataPacketWriter final : public Gen3PacketWriter {
public:
    using Gen3PacketWriter::Gen3PacketWriter;
    Status write(IOStreamWriter<true>& writer) override;
};

/// The metadata packets a container holds, and their extraction.
class Gen3MetadataSupport {
public:
    /// `finder` may be null (no packets) and must outlive the support.
    explicit Gen3MetadataSupport(const Gen3PacketFinder* finder) : finder_(finder) {}
    Status initialize();

    const std::list<Gen3MetadataDesc>& getOldList() const { return old_; }
    bool containedInOldList(const Gen3MetadataDesc& desc) const { return containedInList(desc, old_); }
    static bool containedInList(const Gen3MetadataDesc& desc, const std::list<Gen3MetadataDesc>& list);
    static void setupType(const Gen3MetadataDesc& desc, Gen3PacketType& type);
    /// Writes the packet's metadata bytes to `out`: 2009 when the packet is not there, 2002 short.
    Status extract(const Gen3MetadataDesc& desc, IOStreamInf& out) const;

private:
    const Gen3PacketFinder* finder_;
    std::list<Gen3MetadataDesc> old_;
};

/// The read-only view of a container's metadata.
class Gen3MetadataReader {
public:
    explicit Gen3MetadataReader(const Gen3PacketFinder& finder) : finder_(finder) {}
    /// Loads every metadata packet; 2012 without memory.
    Status initialize();

    bool lookup(const Gen3MetadataDesc& desc) const { return support_ && support_->containedInOldList(desc); }
    Status extract(const Gen3MetadataDesc& desc, IOStreamInf& out) const;
    const std::list<Gen3MetadataDesc>& getList() const;
    /// Reads the image's georeference record when there is one; `found` says whether there was.
    Status extractGeorefData(std::uint32_t imageNumber, bool& found, Gen3GeorefData& data,
                             Gen3ColorSpace colorSpace) const;

private:
    const Gen3PacketFinder& finder_;
    std::unique_ptr<Gen3MetadataSupport> support_;
};

} // namespace Sid
