/*
 * Reads and writes metadata packets, and edits a container's set of them by queueing requests and
 * carrying them out later. Gen3MetadataSupport keeps one list of the packets found in the source
 * and one of those the result is to hold; requests are checked against these lists before they
 * join the queue, and execute performs them on a packet database. Added, copied and modified
 * packets are registered there with delegates that supply their bytes when the database is
 * written. The tool edits a copy of the database and needs initialize before any request, while
 * the reader exposes the source list alone.
 */
#include "sid/gen3/Gen3Metadata.h"

#include "base/ByteOrder.h"
#include "sid/gen3/Gen3Status.h"
#include "sid/support/IOStreamUtils.h"

#include <algorithm>
#include <new>

namespace Sid {

std::unique_ptr<DBObject> Gen3MetadataPacket::createCopy() const
{
    // The disk position is not carried over, so getDiskOffset returns false on a fresh copy.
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
    // The comparison ends at the first zero byte both blocks share: {5, 0, 7} equals {5, 0, 9},
    // but {5, 0} differs from {5, 0, 7} because the sizes are compared first.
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
    // Both arguments stay untouched when no position was recorded.
    if (!hasDiskOffset_)
        return false;
    offset = diskOffset_;
    length = diskLength_;
    return true;
}

Status Gen3MetadataPacketReader::read(IOStreamReader<true>& reader, std::int64_t length)
{
    auto& packet = static_cast<Gen3MetadataPacket&>(object_);
    // Recorded before anything is read, so the offset is that of the size field, not of the first
    // metadata byte. The length is stored as passed, even when negative.
    packet.setDiskOffset(reader.tell(), length);
    std::uint32_t size = 0;
    if (!reader.read(size))
        return kGen3ShortRead;
    const std::int64_t left = bytesLeftIn(reader.getStream());
    // Checked before the allocation, so a damaged size cannot ask for more memory than the stream
    // has bytes. A packet length counts the four-byte size field too: with length 10, size 6
    // passes and size 7 fails. A negative length leaves only the check against the stream.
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
    // Handed over only after a complete read; on failure the packet keeps its earlier bytes.
    packet.setMetadata(std::move(bytes));
    return kSuccess;
}

Status Gen3MetadataPacketWriter::write(IOStreamWriter<true>& writer)
{
    const auto& packet = static_cast<const Gen3MetadataPacket&>(object_);
    const std::uint32_t size = packet.getMetadataLength();
    // Same layout as the reader expects: the size in four bytes, then the block. An empty packet
    // is the size field alone.
    if (!writer.write(size) || (size > 0 && writer.writeBytes(packet.getMetadata().data(), size) != size))
        return kGen3ShortWrite;
    return kSuccess;
}

Status Gen3MetadataSupport::initialize()
{
    // Only the lists start afresh; queued actions are kept. The result list stays empty until
    // requests fill it.
    old_.clear();
    new_.clear();
    if (!finder_)
        return kSuccess;
    std::list<Gen3Packet*> packets;
    // Everything but the packet type is a wildcard, so the search covers each subtype, image and
    // version.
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
    // The versions are set to zero, but Gen3PacketType's equality does not look at them, so this
    // type still equals one with other version numbers.
    type = Gen3PacketType(kGen3MetadataPacket, desc.subtype, desc.subsubtype, desc.imageNumber, 0, 0);
}

Status Gen3MetadataSupport::extract(const Gen3MetadataDesc& desc, IOStreamInf& out) const
{
    // The source list decides here: a packet that was merely requested with requestAdd cannot be
    // extracted, while one requested for removal still can.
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
    // An empty packet succeeds without a write.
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

// ---- requests

Status Gen3MetadataSupport::requestAdd(const Gen3MetadataDesc& desc, Gen3MetadataAdderDelegate& delegate)
{
    // Only the result list is checked, so a source packet can be replaced by removing it first and
    // then adding the same description.
    if (containedInNewList(desc))
        return kGen3BadRequest;
    try {
        // The delegate is kept by address and called when the database is written, so it must live
        // until then.
        actions_.push_back({kAdd, desc, &delegate, nullptr});
        new_.push_back(desc);
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    }
    return kSuccess;
}

Status Gen3MetadataSupport::requestCopy(const Gen3MetadataDesc& desc)
{
    // After a list-only copy of everything, each source packet is already listed, so a copy is
    // then accepted only for one that has been removed since.
    if (containedInNewList(desc) || !containedInOldList(desc))
        return kGen3BadRequest;
    try {
        actions_.push_back({kCopy, desc, nullptr, nullptr});
        new_.push_back(desc);
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    }
    return kSuccess;
}

Status Gen3MetadataSupport::requestCopyImage(std::uint32_t imageNumber, bool listOnly)
{
    for (const Gen3MetadataDesc& desc : old_) {
        if (desc.imageNumber != imageNumber)
            continue;
        // Without listOnly the first refused copy ends the loop, and the copies queued before it
        // stay queued.
        if (!listOnly) {
            if (const Status status = requestCopy(desc))
                return status;
            continue;
        }
        try {
            new_.push_back(desc);
        } catch (const std::bad_alloc&) {
            return kGen3NoMemory;
        }
    }
    return kSuccess;
}

Status Gen3MetadataSupport::requestCopyAll(bool listOnly)
{
    for (const Gen3MetadataDesc& desc : old_) {
        // List-only mode queues no action. It suits a database that already holds the packets,
        // where a copy action would add each of them again.
        if (!listOnly) {
            if (const Status status = requestCopy(desc))
                return status;
            continue;
        }
        try {
            new_.push_back(desc);
        } catch (const std::bad_alloc&) {
            return kGen3NoMemory;
        }
    }
    return kSuccess;
}

Status Gen3MetadataSupport::requestModify(const Gen3MetadataDesc& desc, Gen3MetadataModifierDelegate& delegate)
{
    // Both lists must have it: the result has to hold the packet, and the old bytes are taken from
    // the source. A packet that is new to the container is therefore refused.
    if (!containedInNewList(desc) || !containedInOldList(desc))
        return kGen3BadRequest;
    try {
        actions_.push_back({kModify, desc, nullptr, &delegate});
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    }
    return kSuccess;
}

Status Gen3MetadataSupport::requestRemove(const Gen3MetadataDesc& desc)
{
    const auto found = std::find(new_.begin(), new_.end(), desc);
    if (found == new_.end())
        return kGen3BadRequest;
    try {
        // Queued before the name is erased, so running out of memory leaves the result list as it
        // was.
        actions_.push_back({kRemove, desc, nullptr, nullptr});
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    }
    new_.erase(found);
    return kSuccess;
}

// ---- carrying them out

Status Gen3MetadataSupport::execute(Gen3PacketDB* db)
{
    if (!db)
        return kGen3BadRequest;
    db_ = db;
    while (!actions_.empty()) {
        // An action leaves the queue only once it has succeeded. A failed one stays at the front,
        // and the next call begins with it. The order matters, since a remove followed by an add
        // of the same description replaces a packet.
        if (const Status status = perform(actions_.front()))
            return status;
        actions_.pop_front();
    }
    return kSuccess;
}

Status Gen3MetadataSupport::extractToTemp(const Gen3MetadataDesc& desc, std::unique_ptr<IOStreamInf>& temp) const
{
    temp.reset(IOStreamUtils::openTempStream());
    if (!temp)
        return kGen3BadClient;
    if (const Status status = extract(desc, *temp))
        return status;
    // Extraction leaves the position behind the last byte; without the rewind the delegate would
    // start reading at the end.
    return temp->seek(0, kSeekFromStart);
}

Status Gen3MetadataSupport::addIndirect(const Gen3MetadataDesc& desc,
                                        std::shared_ptr<DBIndirectStreamDelegate> delegate)
{
    Gen3PacketType type;
    setupType(desc, type);
    try {
        // Relies on db_, which execute sets before it performs any action.
        db_->addProxyByIndirectStream(nullptr, type, std::move(delegate));
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    }
    return kSuccess;
}

Status Gen3MetadataSupport::removeFromDatabase(const Gen3MetadataDesc& desc)
{
    Gen3PacketType type;
    setupType(desc, type);
    DBObjectProxy* proxy = nullptr;
    if (const Status status = db_->findProxy(type, proxy, nullptr))
        return status;
    if (!proxy || !db_->removeProxy(proxy))
        return kGen3BadRequest;
    // Freed only after it has left the database; when the removal is refused, the proxy is left
    // alone.
    delete proxy;
    return kSuccess;
}

Status Gen3MetadataSupport::perform(const Action& action)
{
    try {
        switch (action.type) {
        case kAdd:
            return addIndirect(action.desc,
                               std::make_shared<Gen3MetadataInternalAdderDelegate>(action.desc, *action.adder));
        case kCopy: {
            // The bytes are fetched from the source now and wait in the temporary stream, which
            // passes to the CopierDelegate, until the packet is written.
            std::unique_ptr<IOStreamInf> temp;
            if (const Status status = extractToTemp(action.desc, temp))
                return status;
            return addIndirect(action.desc, std::make_shared<Gen3MetadataInternalAdderDelegate>(
                                                action.desc, std::make_unique<CopierDelegate>(std::move(temp))));
        }
        case kModify: {
            std::unique_ptr<IOStreamInf> temp;
            // Extraction precedes the removal, so a failure here returns with the packet still in
            // the database.
            if (const Status status = extractToTemp(action.desc, temp))
                return status;
            removeFromDatabase(action.desc);
            return addIndirect(action.desc, std::make_shared<Gen3MetadataInternalModifierDelegate>(
                                                action.desc, *action.modifier, std::move(temp)));
        }
        case kRemove: return removeFromDatabase(action.desc);
        default: return kGen3Missing;
        }
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    }
}

// ---- delegates

CopierDelegate::~CopierDelegate()
{
    // Released first so that closeStream alone disposes of the stream; otherwise the unique_ptr
    // would delete it as well.
    IOStreamInf* stream = stream_.release();
    IOStreamUtils::closeStream(stream);
}

Status CopierDelegate::invoke(const Gen3MetadataDesc&, IOStreamInf& out)
{
    return IOStreamUtils::copyStream(out, *stream_);
}

namespace {

// The length field, then the bytes that `produce` writes into a temporary stream.
template <class Produce> Status withLength(IOStreamInf& out, Produce produce, Status seekFailure)
{
    // The length precedes bytes whose number is known only once they are produced, hence the
    // detour through a temporary stream. It also means that nothing reaches `out` when `produce`
    // fails.
    IOStreamInf* temp = IOStreamUtils::openTempStream();
    if (!temp)
        return kGen3ShortWrite;
    Status status = produce(*temp);
    if (status == kSuccess) {
        // The position after `produce` is taken as the length, so a delegate must finish at the
        // end of what it wrote. Five bytes give the field 00 00 00 05, followed by those five
        // bytes.
        const std::int64_t length = temp->tell();
        std::uint8_t field[4];
        // The field has 32 bits; 0xFFFFFFFF is the largest length it can hold.
        if (length < 0 || length > 0xFFFFFFFFll) {
            status = kGen3ShortWrite;
        } else {
            Ovin::storeBigEndian(field, static_cast<std::uint32_t>(length));
            if (out.write(field, 4) != 4)
                status = kGen3ShortWrite;
            else if (temp->seek(0, kSeekFromStart))
                status = seekFailure;
            else
                status = IOStreamUtils::copyStream(out, *temp);
        }
    }
    IOStreamUtils::closeStream(temp);
    return status;
}

} // namespace

Status Gen3MetadataInternalAdderDelegate::invoke(IOStreamInf& out)
{
    // Without a length field the delegate writes straight to `out` and has to supply the size
    // itself, since the packet reader expects one.
    if (!delegate_.useLength())
        return delegate_.invoke(desc_, out);
    return withLength(
        out, [this](IOStreamInf& temp) { return delegate_.invoke(desc_, temp); }, kGen3BadClient);
}

Gen3MetadataInternalModifierDelegate::~Gen3MetadataInternalModifierDelegate()
{
    IOStreamInf* stream = source_.release();
    IOStreamUtils::closeStream(stream);
}

Status Gen3MetadataInternalModifierDelegate::invoke(IOStreamInf& out)
{
    // Rewound on each call, so the modifier sees the old bytes from the start even if the packet
    // is written more than once.
    if (source_->seek(0, kSeekFromStart))
        return kGen3ShortWrite;
    if (!delegate_.useLength())
        return delegate_.invoke(desc_, *source_, out);
    return withLength(
        out, [this](IOStreamInf& temp) { return delegate_.invoke(desc_, *source_, temp); }, kGen3ShortWrite);
}

// ---- tool

Status Gen3MetadataTool::initialize()
{
    if (const Status status = finder_.db_copyDatabase(db_))
        return status;
    try {
        support_ = std::make_unique<Gen3MetadataSupport>(&finder_);
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    }
    if (const Status status = support_->initialize())
        return status;
    // The copied database already holds every source packet, so they are only listed; this is what
    // keeps untouched packets in the result.
    return support_->requestCopyAll(true);
}

Status Gen3MetadataTool::execute(IOStreamInf& out)
{
    // The queue must be emptied before the write, which then calls the delegates of added and
    // modified packets.
    if (const Status status = support_->execute(db_.get()))
        return status;
    IOStreamWriter<true> writer(out);
    return db_->write(writer);
}

Status Gen3MetadataTool::getFileOffset(const Gen3MetadataDesc& desc, std::int64_t& offset, std::int64_t& length) const
{
    // Looks in the result list, so a packet requested for removal has no place to report.
    if (!lookup(desc))
        return kFailure;
    const Gen3PacketType type(kGen3MetadataPacket, desc.subtype, desc.subsubtype, desc.imageNumber,
                              Gen3PacketType::ANY_MAJOR_VERSION, Gen3PacketType::ANY_MINOR_VERSION);
    Gen3Packet* packet = nullptr;
    if (const Status status = db_->findSinglePacket(type, packet))
        return status;
    // Read into locals so that the caller's values change only on success. A zero offset or a
    // negative length, as stored for a packet of unknown length, counts as no place.
    std::int64_t o = 0, l = 0;
    if (!packet || packet->getPacketTypeEnum() != kGen3MetadataPacket ||
        !static_cast<Gen3MetadataPacket*>(packet)->getDiskOffset(o, l) || o <= 0 || l <= 0)
        return kFailure;
    offset = o;
    length = l;
    return kSuccess;
}

Status Gen3MetadataTool::extractGeorefData(const Gen3PacketFinder& finder, std::uint32_t imageNumber, bool& found,
                                           Gen3GeorefData& data, Gen3ColorSpace colorSpace)
{
    found = false;
    Gen3MetadataTool tool(finder);
    if (const Status status = tool.initialize())
        return status;
    const Gen3MetadataDesc desc(3, 0, imageNumber);
    if (!tool.lookup(desc))
        return kSuccess;
    // Set before extraction, so a failing status can come with `found` true: the record exists but
    // could not be read.
    found = true;
    IOStreamInf* temp = IOStreamUtils::openTempStream();
    if (!temp)
        return kGen3BadClient;
    Status status = tool.extract(desc, *temp);
    if (status == kSuccess)
        status = temp->seek(0, kSeekFromStart);
    if (status == kSuccess)
        status = data.read(*temp, colorSpace);
    IOStreamUtils::closeStream(temp);
    return status;
}

const std::list<Gen3MetadataDesc>& Gen3MetadataReader::getList() const
{
    // Shared empty list, which keeps the returned reference valid when initialize has not been
    // called.
    static const std::list<Gen3MetadataDesc> none;
    return support_ ? support_->getOldList() : none;
}

Status Gen3MetadataReader::extractGeorefData(std::uint32_t imageNumber, bool& found, Gen3GeorefData& data,
                                             Gen3ColorSpace colorSpace) const
{
    found = false;
    // Uses the list loaded by initialize instead of copying the database as the tool's version
    // does. Before initialize the lookup fails, which gives success with `found` false.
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
