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

/// Writes the bytes of a new metadata packet when the database is written. The caller's.
class Gen3MetadataAdderDelegate {
public:
    virtual ~Gen3MetadataAdderDelegate() = default;
    virtual Status invoke(const Gen3MetadataDesc& desc, IOStreamInf& out) = 0;
    /// True: the packet holds a length field and what `invoke` wrote; false: `invoke` writes it all.
    virtual bool useLength() const { return true; }
};

/// Rewrites the bytes of a metadata packet when the database is written. The caller's.
class Gen3MetadataModifierDelegate {
public:
    virtual ~Gen3MetadataModifierDelegate() = default;
    virtual Status invoke(const Gen3MetadataDesc& desc, IOStreamInf& in, IOStreamInf& out) = 0;
    virtual bool useLength() const { return true; }
};

/// Adds the whole of a stream it owns.
class CopierDelegate final : public Gen3MetadataAdderDelegate {
public:
    explicit CopierDelegate(std::unique_ptr<IOStreamInf> stream) : stream_(std::move(stream)) {}
    ~CopierDelegate() override;
    Status invoke(const Gen3MetadataDesc& desc, IOStreamInf& out) override;

private:
    std::unique_ptr<IOStreamInf> stream_;
};

class Gen3MetadataInternalAdderDelegate final : public DBIndirectStreamDelegate {
public:
    Gen3MetadataInternalAdderDelegate(const Gen3MetadataDesc& desc, std::unique_ptr<Gen3MetadataAdderDelegate> owned)
        : owned_(std::move(owned)), delegate_(*owned_), desc_(desc)
    {}
    Gen3MetadataInternalAdderDelegate(const Gen3MetadataDesc& desc, Gen3MetadataAdderDelegate& delegate)
        : delegate_(delegate), desc_(desc)
    {}
    Status invoke(IOStreamInf& out) override;

private:
    std::unique_ptr<Gen3MetadataAdderDelegate> owned_;
    Gen3MetadataAdderDelegate& delegate_;
    Gen3MetadataDesc desc_;
};

class Gen3MetadataInternalModifierDelegate final : public DBIndirectStreamDelegate {
public:
    /// Takes the source stream: the packet's present bytes.
    Gen3MetadataInternalModifierDelegate(const Gen3MetadataDesc& desc, Gen3MetadataModifierDelegate& delegate,
                                         std::unique_ptr<IOStreamInf> source)
        : delegate_(delegate), source_(std::move(source)), desc_(desc)
    {}
    ~Gen3MetadataInternalModifierDelegate() override;
    Status invoke(IOStreamInf& out) override;

private:
    Gen3MetadataModifierDelegate& delegate_;
    std::unique_ptr<IOStreamInf> source_;
    Gen3MetadataDesc desc_;
};

/// The metadata packets a container holds, and the changes asked of them: requests are only recorded
/// until `execute` carries them out against a copy of the container's packet database.
class Gen3MetadataSupport {
public:
    enum ActionType : int { kAdd = 1, kCopy = 2, kModify = 3, kRemove = 4 };
    struct Action {
        ActionType type;
        Gen3MetadataDesc desc;
        Gen3MetadataAdderDelegate* adder = nullptr;       // the caller's
        Gen3MetadataModifierDelegate* modifier = nullptr; // the caller's
    };

    /// `finder` may be null (no packets) and must outlive the support.
    explicit Gen3MetadataSupport(const Gen3PacketFinder* finder) : finder_(finder) {}
    Status initialize();

    const std::list<Gen3MetadataDesc>& getOldList() const { return old_; }
    const std::list<Gen3MetadataDesc>& getNewList() const { return new_; }
    bool containedInOldList(const Gen3MetadataDesc& desc) const { return containedInList(desc, old_); }
    bool containedInNewList(const Gen3MetadataDesc& desc) const { return containedInList(desc, new_); }
    static bool containedInList(const Gen3MetadataDesc& desc, const std::list<Gen3MetadataDesc>& list);
    static void setupType(const Gen3MetadataDesc& desc, Gen3PacketType& type);
    /// Writes the container's packet's metadata bytes to `out`: 2009 when the packet is not there, 2002 short.
    Status extract(const Gen3MetadataDesc& desc, IOStreamInf& out) const;

    /// 2009 for a description that is listed already (add, copy) or not listed (modify, remove).
    Status requestAdd(const Gen3MetadataDesc& desc, Gen3MetadataAdderDelegate& delegate);
    Status requestCopy(const Gen3MetadataDesc& desc);
    Status requestCopyImage(std::uint32_t imageNumber, bool listOnly);
    Status requestCopyAll(bool listOnly);
    Status requestModify(const Gen3MetadataDesc& desc, Gen3MetadataModifierDelegate& delegate);
    Status requestRemove(const Gen3MetadataDesc& desc);
    /// Carries out the pending actions in order on `db`; 2009 without one. A failure leaves the rest pending.
    Status execute(Gen3PacketDB* db);
    std::size_t getNumPendingActions() const { return actions_.size(); }

private:
    Status perform(const Action& action);
    Status addIndirect(const Gen3MetadataDesc& desc, std::shared_ptr<DBIndirectStreamDelegate> delegate);
    Status removeFromDatabase(const Gen3MetadataDesc& desc);
    Status extractToTemp(const Gen3MetadataDesc& desc, std::unique_ptr<IOStreamInf>& temp) const;

    std::list<Action> actions_;
    const Gen3PacketFinder* finder_;
    Gen3PacketDB* db_ = nullptr;
    std::list<Gen3MetadataDesc> old_;
    std::list<Gen3MetadataDesc> new_;
};

/// Edits the metadata of a container into a new stream: every packet is kept unless asked otherwise.
class Gen3MetadataTool : public Gen3Tool {
public:
    explicit Gen3MetadataTool(const Gen3PacketFinder& finder) : finder_(finder) {}
    Status initialize();

    bool lookup(const Gen3MetadataDesc& desc) const { return support_ && support_->containedInNewList(desc); }
    const std::list<Gen3MetadataDesc>& getList() const { return support_->getNewList(); }
    Status add(const Gen3MetadataDesc& desc, Gen3MetadataAdderDelegate& delegate)
    {
        return support_->requestAdd(desc, delegate);
    }
    Status modify(const Gen3MetadataDesc& desc, Gen3MetadataModifierDelegate& delegate)
    {
        return support_->requestModify(desc, delegate);
    }
    Status remove(const Gen3MetadataDesc& desc) { return support_->requestRemove(desc); }
    Status extract(const Gen3MetadataDesc& desc, IOStreamInf& out) const { return support_->extract(desc, out); }
    /// Carries out the requests and writes the whole container to `out`.
    Status execute(IOStreamInf& out);
    /// 0 with the packet's place in the file; 1 when it is not listed or was not read from a file.
    Status getFileOffset(const Gen3MetadataDesc& desc, std::int64_t& offset, std::int64_t& length) const;
    static Status extractGeorefData(const Gen3PacketFinder& finder, std::uint32_t imageNumber, bool& found,
                                    Gen3GeorefData& data, Gen3ColorSpace colorSpace);

private:
    const Gen3PacketFinder& finder_;
    std::unique_ptr<Gen3PacketDB> db_;
    std::unique_ptr<Gen3MetadataSupport> support_;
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
