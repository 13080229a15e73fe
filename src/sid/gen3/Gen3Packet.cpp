/*
 * Codes the version record and the packet headers of a container, and handles packets whose
 * content is not interpreted. A header opens with a type byte and a package byte; the latter gives
 * the widths of the fields that follow, so a zero field takes no room. Writing takes two steps:
 * writeHeader puts down a placeholder length and reports its position, and rewriteHeader fills in
 * the real length once it is known. Packet types double as search patterns, because a field with
 * all bits set matches any value. Unknown packets keep their raw bytes, generation-2 packets only
 * their place in the stream.
 */
#include "sid/gen3/Gen3Packet.h"

#include "sid/gen3/Gen3Status.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace Sid {

// ---- version record

Status Gen3Version::read(IOStreamInf& stream)
{
    std::uint8_t bytes[8];
    if (stream.read(bytes, sizeof bytes) != sizeof bytes)
        return kGen3ShortRead;
    // A wrong identifier returns before the object changes. Past this point the version is stored
    // even if it proves incompatible, so the caller can still report it.
    if (std::memcmp(bytes, s_ident, 4) != 0)
        return kGen3Incompatible;
    *this = Gen3Version(bytes[4], bytes[5], bytes[6], static_cast<char>(bytes[7]));
    return isCompatible() ? kSuccess : kGen3Incompatible;
}

Status Gen3Version::write(IOStreamInf& stream) const
{
    const std::uint8_t bytes[8] = {'m', 's', 'i', 'd', major_, minor_, tweak_, static_cast<std::uint8_t>(letter_)};
    return stream.write(bytes, sizeof bytes) == sizeof bytes ? kSuccess : kGen3ShortWrite;
}

bool Gen3Version::isCompatible(const Gen3Version& supported, const Gen3Version& candidate)
{
    if (supported == candidate)
        return true;
    // The three numbers must agree exactly and only the letter may be older: support for 1.2.3.d
    // accepts 1.2.3.b, but refuses 1.2.3.e and 1.2.4.a.
    if (supported.major_ != candidate.major_ || supported.minor_ != candidate.minor_ ||
        supported.tweak_ != candidate.tweak_)
        return false;
    return supported.letter_ >= candidate.letter_;
}

char* Gen3Version::toString() const
{
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%d.%d.%d.%c", major_, minor_, tweak_, static_cast<char>(letter_));
    // The caller owns the text and must free it with delete[]; the result is null when memory runs
    // out. The extra byte holds the terminating zero.
    char* copy = new (std::nothrow) char[static_cast<std::size_t>(n) + 1];
    if (copy)
        std::memcpy(copy, text, static_cast<std::size_t>(n) + 1);
    return copy;
}

// ---- packet type

namespace {

constexpr std::uint32_t kAny = 0xFFFFFFFF;

bool matches(std::uint32_t a, std::uint32_t b)
{
    // A wildcard on either side matches, so the relation is not transitive: 1 matches the wildcard
    // and the wildcard matches 2, yet 1 does not match 2. Do not use it where a true equality is
    // needed, as for hash keys.
    return a == b || a == kAny || b == kAny;
}

// Field widths coded in two bits: 0, 1, 2, 4 bytes (sub-types) or 1, 2, 4, 8 bytes (length).
constexpr std::uint8_t kTypeWidths[4] = {0, 1, 2, 4};
constexpr std::uint8_t kLengthWidths[4] = {1, 2, 4, 8};

std::uint8_t widthFor(std::uint32_t value)
{
    // Zero needs no bytes because an absent field reads back as zero. Three-byte values are
    // widened to four, as there is no code for three: 300 takes 2 bytes, 0x10000 takes 4.
    return value == 0 ? 0 : value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : 4;
}

std::uint8_t codeFor(std::uint8_t width)
{
    // Inverse of kTypeWidths, and must change together with it.
    return width == 0 ? 0 : width == 1 ? 1 : width == 2 ? 2 : 3;
}

// Reads an unsigned big-endian field of 0 to 8 bytes.
bool readWide(IOStreamReader<true>& reader, std::uint8_t width, std::uint64_t& value)
{
    value = 0;
    std::uint8_t bytes[8];
    // An absent field is valid and yields zero without touching the stream.
    if (width == 0)
        return true;
    if (reader.readBytes(bytes, width) != width)
        return false;
    // The most significant byte comes first: 01 2C gives 1 * 256 + 44 = 300.
    for (std::uint8_t i = 0; i < width; ++i)
        value = value << 8 | bytes[i];
    return true;
}

bool writeWide(IOStreamWriter<true>& writer, std::uint8_t width, std::uint64_t value)
{
    std::uint8_t bytes[8];
    // Filled from the last byte backwards, which gives big-endian order. Bits above the width are
    // dropped, so the caller must pick a width that holds the value.
    for (int i = width - 1; i >= 0; --i) {
        bytes[i] = static_cast<std::uint8_t>(value);
        value >>= 8;
    }
    return writer.writeBytes(bytes, width) == width;
}

} // namespace

bool Gen3PacketType::operator==(const Gen3PacketType& other) const
{
    // The auxiliary value and the version numbers take no part, so types differing only in those
    // are equal.
    return matches(static_cast<std::uint32_t>(type_), static_cast<std::uint32_t>(other.type_)) &&
           matches(subtype_, other.subtype_) && matches(subsubtype_, other.subsubtype_) &&
           matches(imageNumber_, other.imageNumber_);
}

bool Gen3PacketType::operator==(const DBObjectType& other) const
{
    // Another kind of DBObjectType makes the cast null and compares unequal.
    const auto* type = dynamic_cast<const Gen3PacketType*>(&other);
    return type && *this == *type;
}

void Gen3PacketType::parsePackageByte(std::uint8_t package, std::uint8_t& subtypeWidth, std::uint8_t& subsubtypeWidth,
                                      std::uint8_t& imageNumberWidth, std::uint8_t& auxWidth, std::uint8_t& lengthWidth)
{
    // From the top: two bits for the subtype, two for the subsubtype, one each for auxiliary and
    // image number, two for the length. 0x47 means a one-byte subtype, no subsubtype, no
    // auxiliary, a four-byte image number and an eight-byte length.
    subtypeWidth = kTypeWidths[package >> 6 & 3];
    subsubtypeWidth = kTypeWidths[package >> 4 & 3];
    auxWidth = (package & 0x08) ? 4 : 0;
    imageNumberWidth = (package & 0x04) ? 4 : 0;
    lengthWidth = kLengthWidths[package & 3];
}

std::uint8_t Gen3PacketType::computePackageByte(std::int64_t, std::uint8_t& subtypeWidth, std::uint8_t& subsubtypeWidth,
                                                std::uint8_t& imageNumberWidth, std::uint8_t& auxWidth,
                                                std::uint8_t& lengthWidth) const
{
    subtypeWidth = widthFor(subtype_);
    subsubtypeWidth = widthFor(subsubtype_);
    imageNumberWidth = imageNumber_ ? 4 : 0;
    auxWidth = auxiliary_ ? 4 : 0;
    // Always the widest form, whatever the length argument, because the length is filled in later
    // and must fit the room already reserved.
    lengthWidth = 8;
    return static_cast<std::uint8_t>(codeFor(subtypeWidth) << 6 | codeFor(subsubtypeWidth) << 4 |
                                     (auxWidth ? 0x08 : 0) | (imageNumberWidth ? 0x04 : 0) | 3);
}

std::uint32_t Gen3PacketType::computeHeaderLength() const
{
    // Has to agree with what writeHeader puts out. Subtype 3 with image number 1 and all else zero
    // gives 2 + 1 + 4 + 8 = 15 bytes.
    return 2u + widthFor(subtype_) + widthFor(subsubtype_) + (imageNumber_ ? 4u : 0u) + (auxiliary_ ? 4u : 0u) +
           (major_ || minor_ ? 2u : 0u) + 8u;
}

Status Gen3PacketType::readHeader(IOStreamReader<true>& reader, std::int64_t& length)
{
    headerRead_ = true;
    headerStart_ = reader.tell();
    if (headerStart_ < 0)
        return kGen3ShortRead;
    std::uint8_t typeByte = 0;
    std::uint8_t package = 0;
    if (!reader.read(typeByte))
        return kGen3ShortRead;
    type_ = static_cast<Gen3PacketTypeEnum>(typeByte & 0x0F);
    // Bits 0x80, 0x20 and 0x10 must be clear. The verdict waits until the end, so that the length
    // and the header size are still filled in for an incompatible packet.
    const bool incompatible = (typeByte & 0xB0) != 0;
    if (!reader.read(package))
        return kGen3ShortRead;
    std::uint8_t subtypeWidth, subsubtypeWidth, imageWidth, auxWidth, lengthWidth;
    parsePackageByte(package, subtypeWidth, subsubtypeWidth, imageWidth, auxWidth, lengthWidth);
    std::uint64_t value = 0;
    if (!readWide(reader, subtypeWidth, value))
        return kGen3ShortRead;
    subtype_ = static_cast<std::uint32_t>(value);
    if (!readWide(reader, subsubtypeWidth, value))
        return kGen3ShortRead;
    subsubtype_ = static_cast<std::uint32_t>(value);
    // The auxiliary value precedes the image number in the stream; writeHeader keeps the same
    // order.
    if (!readWide(reader, auxWidth, value))
        return kGen3ShortRead;
    auxiliary_ = static_cast<std::uint32_t>(value);
    if (!readWide(reader, imageWidth, value))
        return kGen3ShortRead;
    imageNumber_ = static_cast<std::uint32_t>(value);
    // Cleared first, since the version bytes are present only when bit 0x40 is set and the object
    // may hold values from an earlier read.
    major_ = minor_ = 0;
    if (typeByte & 0x40)
        if (!reader.read(major_) || !reader.read(minor_))
            return kGen3ShortRead;
    if (!readWide(reader, lengthWidth, value))
        return kGen3ShortRead;
    // An eight-byte field with all bits set becomes -1, which the unknown-packet reader takes as
    // "to the end of the stream".
    length = static_cast<std::int64_t>(value);
    const std::int64_t end = reader.tell();
    if (end < 0)
        return kGen3ShortRead;
    headerLength_ = end - headerStart_;
    return incompatible ? kGen3Incompatible : kSuccess;
}

Status Gen3PacketType::writeHeader(IOStreamWriter<true>& writer, std::int64_t& lengthPosition) const
{
    const bool versions = major_ || minor_;
    std::uint8_t subtypeWidth, subsubtypeWidth, imageWidth, auxWidth, lengthWidth;
    const std::uint8_t package =
        computePackageByte(0, subtypeWidth, subsubtypeWidth, imageWidth, auxWidth, lengthWidth);
    // The version flag is set when either number is nonzero; 0.0 is left out and reads back as
    // zero.
    const auto typeByte = static_cast<std::uint8_t>((type_ & 0x0F) | (versions ? 0x40 : 0));
    if (!writer.write(typeByte) || !writer.write(package) || !writeWide(writer, subtypeWidth, subtype_) ||
        !writeWide(writer, subsubtypeWidth, subsubtype_) || !writeWide(writer, auxWidth, auxiliary_) ||
        !writeWide(writer, imageWidth, imageNumber_))
        return kGen3ShortWrite;
    if (versions && (!writer.write(major_) || !writer.write(minor_)))
        return kGen3ShortWrite;
    // The caller must keep this position and pass it to rewriteHeader, which overwrites the
    // placeholder written below.
    lengthPosition = writer.tell();
    if (lengthPosition < 0)
        return kGen3ShortWrite;
    return writeWide(writer, 8, 0xFFFFFFFFu) ? kSuccess : kGen3ShortWrite;
}

Status Gen3PacketType::rewriteHeader(IOStreamWriter<true>& writer, std::int64_t lengthPosition,
                                     std::int64_t length) const
{
    // The position is saved and restored, so writing can go on behind the payload. This needs a
    // seekable stream; after a failure the position may be left at the length field.
    const std::int64_t saved = writer.tell();
    if (saved < 0)
        return kGen3BadClient;
    if (const Status status = writer.seek(lengthPosition, kSeekFromStart))
        return status;
    if (!writeWide(writer, 8, static_cast<std::uint64_t>(length)))
        return kGen3ShortWrite;
    return writer.seek(saved, kSeekFromStart);
}

const char* Gen3PacketType::name(Gen3PacketTypeEnum type)
{
    switch (type) {
    case kGen3HeaderPacket: return "Header";
    case kGen3MetadataPacket: return "Metadata";
    case kGen3IndexPacket: return "Index";
    case kGen3PlanesetPacket: return "Planeset";
    case kGen3ContentsPacket: return "Contents";
    case kGen3Gen2Packet: return "Gen2Image";
    // Types without a name, the unknown packet among them, give null, so callers must check before
    // printing.
    default: return nullptr;
    }
}

// ---- unknown and generation-2 packets

std::unique_ptr<DBObject> Gen3UnknownPacket::createCopy() const
{
    auto copy = std::make_unique<Gen3UnknownPacket>(getPacketType());
    copy->data_ = data_;
    return copy;
}

bool Gen3UnknownPacket::operator==(const Gen3Packet& other) const
{
    if (other.getPacketTypeEnum() != kGen3UnknownPacket)
        return false;
    const auto& o = static_cast<const Gen3UnknownPacket&>(other);
    // Sizes must match even when the blocks agree up to a shared zero byte.
    if (o.data_.size() != data_.size())
        return false;
    // Compared as text: equal up to a zero byte that both share.
    for (std::size_t i = 0; i < data_.size(); ++i) {
        if (data_[i] != o.data_[i])
            return false;
        if (data_[i] == 0)
            return true;
    }
    return true;
}

std::unique_ptr<DBObject> Gen3Gen2Packet::createCopy() const
{
    auto copy = std::make_unique<Gen3Gen2Packet>(getPacketType());
    copy->start_ = start_;
    copy->end_ = end_;
    return copy;
}

bool Gen3Gen2Packet::operator==(const Gen3Packet& other) const
{
    if (other.getPacketTypeEnum() != kGen3Gen2Packet)
        return false;
    const auto& o = static_cast<const Gen3Gen2Packet&>(other);
    return start_ == o.start_ && end_ == o.end_;
}

Status Gen3UnknownPacketReader::read(IOStreamReader<true>& reader, std::int64_t length)
{
    const std::int64_t left = bytesLeftIn(reader.getStream());
    if (left < 0)
        return kGen3ShortRead;
    // Exactly -1 stands for the rest of the stream; other negative lengths are refused below.
    if (length == -1)
        length = left;
    // Tested before the allocation, so a damaged length cannot request more than the stream holds.
    // The 32-bit limit keeps the cast for readBytes lossless.
    if (length < 0 || length > left || length > std::numeric_limits<std::uint32_t>::max())
        return kGen3ShortRead;
    std::vector<std::uint8_t> data;
    try {
        data.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    }
    if (length > 0 && reader.readBytes(data.data(), static_cast<std::uint32_t>(length)) != length)
        return kGen3ShortRead;
    // Replaced only after a complete read; a failure leaves the packet's earlier data in place.
    static_cast<Gen3UnknownPacket&>(object_).setRawData(std::move(data));
    return kSuccess;
}

Status Gen3UnknownPacketWriter::write(IOStreamWriter<true>& writer)
{
    const auto& data = static_cast<const Gen3UnknownPacket&>(object_).getRawData();
    const auto size = static_cast<std::uint32_t>(data.size());
    return size == 0 || writer.writeBytes(data.data(), size) == size ? kSuccess : kGen3ShortWrite;
}

Status Gen3Gen2PacketReader::read(IOStreamReader<true>& reader, std::int64_t length)
{
    const std::int64_t start = reader.tell();
    const std::int64_t left = bytesLeftIn(reader.getStream());
    if (start < 0 || left < 0)
        return kGen3ShortRead;
    auto& packet = static_cast<Gen3Gen2Packet&>(object_);
    packet.setStartOffset(start);
    // The end is exclusive and never lies past the stream. From start 100 with 50 bytes left,
    // length 20 gives 120, while length 80 or a negative one gives 150.
    packet.setEndOffset(length < 0 || length > left ? start + left : start + length);
    return kSuccess;
}

Status Gen3Gen2PacketWriter::write(IOStreamWriter<true>&)
{
    // The packet holds two offsets and no image bytes, so there is nothing here to write from.
    return kGen3NotSupported;
}

} // namespace Sid
