#pragma once

#include "sid/gen3/Gen3Database.h"

#include <cstdint>
#include <memory>
#include <vector>

// The framing of a generation-3 container: its version record, the packet header that precedes every
// packet's content, and the two simplest packets.

namespace Sid {

/// The 8-byte record at the start of a container: "msid", major, minor, tweak, letter.
class Gen3Version {
public:
    static constexpr std::uint8_t s_defaultMajor = 3;
    static constexpr std::uint8_t s_defaultMinor = 0;
    static constexpr std::uint8_t s_defaultTweak = 26;
    static constexpr char s_defaultLetter = 't';
    static constexpr char s_ident[4] = {'m', 's', 'i', 'd'};

    Gen3Version() { setDefault(); }
    Gen3Version(std::uint8_t major, std::uint8_t minor, std::uint8_t tweak, char letter)
        : major_(major), minor_(minor), tweak_(tweak), letter_(static_cast<std::int8_t>(letter))
    {}
    bool operator==(const Gen3Version&) const = default;

    void setDefault() { *this = Gen3Version(s_defaultMajor, s_defaultMinor, s_defaultTweak, s_defaultLetter); }
    void setLetter(char letter) { letter_ = static_cast<std::int8_t>(letter); }
    std::uint8_t getMajor() const { return major_; }
    std::uint8_t getMinor() const { return minor_; }
    std::uint8_t getTweak() const { return tweak_; }
    char getLetter() const { return static_cast<char>(letter_); }

    /// 2001 when short, 2006 for another magic or an incompatible version.
    Status read(IOStreamInf& stream);
    /// 2002 when short.
    Status write(IOStreamInf& stream) const;
    bool isCompatible() const { return isCompatible(Gen3Version(), *this); }
    /// Equal versions, or the same major, minor and tweak with a candidate letter not after the supported.
    static bool isCompatible(const Gen3Version& supported, const Gen3Version& candidate);
    /// "major.minor.tweak.letter" in a new array the caller deletes; null without memory.
    char* toString() const;

    static Gen3Version getSingleVersion() { return {3, 0, 26, 'q'}; }
    static Gen3Version getTiledVersion1() { return {3, 0, 26, 'q'}; }
    static Gen3Version getTiledVersion2() { return {3, 0, 26, 'r'}; }
    static Gen3Version getMultiSpectralVersion() { return {3, 0, 26, 'r'}; }
    static Gen3Version getSignedDataVersion() { return {3, 0, 26, 's'}; }
    static Gen3Version getTiledMixedOctaveOrAspectRatioVersion() { return {3, 0, 26, 't'}; }
    bool is3026o() const { return *this == Gen3Version(3, 0, 26, 'o'); }
    bool is3026q() const { return *this == Gen3Version(3, 0, 26, 'q'); }
    bool is3026r() const { return *this == Gen3Version(3, 0, 26, 'r'); }

private:
    std::uint8_t major_;
    std::uint8_t minor_;
    std::uint8_t tweak_;
    std::int8_t letter_;
};

enum Gen3PacketTypeEnum : int {
    kGen3UnknownPacket = 0,
    kGen3HeaderPacket = 1,
    kGen3MetadataPacket = 2,
    kGen3IndexPacket = 3,
    kGen3PlanesetPacket = 4,
    kGen3ContentsPacket = 6,
    kGen3Gen2Packet = 7,
    kGen3AnyPacket = -1, // matches every type number
};

/// A packet's type key and header: type, sub-types, image number, packet version, and where the header
/// was read from. As a search key it may carry wildcards.
class Gen3PacketType final : public DBObjectType {
public:
    static constexpr std::uint32_t ANY_SUBTYPE = 0xFFFFFFFF;
    static constexpr std::uint32_t ANY_SUBSUBTYPE = 0xFFFFFFFF;
    static constexpr std::uint32_t ANY_IMAGE_NUMBER = 0xFFFFFFFF;
    static constexpr std::uint8_t ANY_MAJOR_VERSION = 0xFF;
    static constexpr std::uint8_t ANY_MINOR_VERSION = 0xFF;

    Gen3PacketType() = default;
    Gen3PacketType(Gen3PacketTypeEnum type, std::uint32_t subtype, std::uint32_t subsubtype, std::uint32_t imageNumber,
                   std::uint8_t major, std::uint8_t minor)
        : type_(type),
          major_(major),
          minor_(minor),
          subtype_(subtype),
          subsubtype_(subsubtype),
          imageNumber_(imageNumber)
    {}
    Gen3PacketType(const Gen3PacketType&) = default;
    Gen3PacketType& operator=(const Gen3PacketType&) = default;

    std::unique_ptr<DBObjectType> createCopy() const override { return std::make_unique<Gen3PacketType>(*this); }
    /// Type number, sub-types and image number equal or a wildcard on either side.
    bool operator==(const Gen3PacketType& other) const;
    bool operator==(const DBObjectType& other) const override;

    /// 2001 short or a negative position, 2006 a reserved bit in the type byte (the header is read in full).
    Status readHeader(IOStreamReader<true>& reader, std::int64_t& length) override;
    /// Writes a placeholder length and yields where it lies; 2002 when short.
    Status writeHeader(IOStreamWriter<true>& writer, std::int64_t& lengthPosition) const override;
    Status rewriteHeader(IOStreamWriter<true>& writer, std::int64_t lengthPosition, std::int64_t length) const override;

    std::uint8_t computePackageByte(std::int64_t length, std::uint8_t& subtypeWidth, std::uint8_t& subsubtypeWidth,
                                    std::uint8_t& imageNumberWidth, std::uint8_t& auxWidth,
                                    std::uint8_t& lengthWidth) const;
    static void parsePackageByte(std::uint8_t package, std::uint8_t& subtypeWidth, std::uint8_t& subsubtypeWidth,
                                 std::uint8_t& imageNumberWidth, std::uint8_t& auxWidth, std::uint8_t& lengthWidth);
    /// The bytes that `writeHeader` writes.
    std::uint32_t computeHeaderLength() const;
    /// The type's name, or null.
    static const char* name(Gen3PacketTypeEnum type);

    Gen3PacketTypeEnum getType() const { return type_; }
    std::uint8_t getMajorVersion() const { return major_; }
    std::uint8_t getMinorVersion() const { return minor_; }
    std::uint32_t getSubtype() const { return subtype_; }
    std::uint32_t getSubsubtype() const { return subsubtype_; }
    std::uint32_t getImageNumber() const { return imageNumber_; }
    std::uint32_t getAuxiliary() const { return auxiliary_; }
    void setAuxiliary(std::uint32_t value) { auxiliary_ = value; }
    bool wasHeaderRead() const { return headerRead_; }
    std::int64_t getHeaderStart() const { return headerStart_; }
    std::int64_t getHeaderLength() const { return headerLength_; }

private:
    Gen3PacketTypeEnum type_ = kGen3UnknownPacket;
    std::uint8_t major_ = 0;
    std::uint8_t minor_ = 0;
    std::uint32_t subtype_ = 0;
    std::uint32_t subsubtype_ = 0;
    std::uint32_t imageNumber_ = 0;
    std::uint32_t auxiliary_ = 0;
    bool headerRead_ = false;
    std::int64_t headerStart_ = 0;
    std::int64_t headerLength_ = 0;
};

/// A packet of the container. Its type is the object type.
class Gen3Packet : public DBObject {
public:
    explicit Gen3Packet(const Gen3PacketType& type) : DBObject(type) {}

    const Gen3PacketType& getPacketType() const { return static_cast<const Gen3PacketType&>(getObjectType()); }
    Gen3PacketTypeEnum getPacketTypeEnum() const { return getPacketType().getType(); }
    std::uint8_t getVersionMajor() const { return getPacketType().getMajorVersion(); }
    std::uint8_t getVersionMinor() const { return getPacketType().getMinorVersion(); }
    bool isContainer() const override { return false; }
    using DBObject::operator==;
    virtual bool operator==(const Gen3Packet& other) const = 0;
};

class Gen3PacketReader : public DBObjectReader {
public:
    using DBObjectReader::DBObjectReader;
};

class Gen3PacketWriter : public DBObjectWriter {
public:
    using DBObjectWriter::DBObjectWriter;
};

/// A packet of a type this system does not read: its content as raw bytes.
class Gen3UnknownPacket final : public Gen3Packet {
public:
    using Gen3Packet::Gen3Packet;
    std::unique_ptr<DBObject> createCopy() const override;
    using Gen3Packet::operator==;
    bool operator==(const Gen3Packet& other) const override;

    void setRawData(std::vector<std::uint8_t> data) { data_ = std::move(data); }
    const std::vector<std::uint8_t>& getRawData() const { return data_; }

private:
    std::vector<std::uint8_t> data_;
};

/// An embedded generation-2 stream, located but not read.
class Gen3Gen2Packet final : public Gen3Packet {
public:
    static constexpr std::uint32_t s_defaultSubType = 0;
    static constexpr std::uint32_t s_defaultSubSubType = 0;
    static constexpr std::uint8_t s_defaultMajorVersion = 0;
    static constexpr std::uint8_t s_defaultMinorVersion = 0;
    static std::uint32_t getDefaultSubType() { return s_defaultSubType; }
    static std::uint32_t getDefaultSubSubType() { return s_defaultSubSubType; }
    static std::uint8_t getDefaultMajorVersion() { return s_defaultMajorVersion; }
    static std::uint8_t getDefaultMinorVersion() { return s_defaultMinorVersion; }

    using Gen3Packet::Gen3Packet;
    std::unique_ptr<DBObject> createCopy() const override;
    using Gen3Packet::operator==;
    bool operator==(const Gen3Packet& other) const override;

    std::int64_t getStartOffset() const { return start_; }
    std::int64_t getEndOffset() const { return end_; }
    void setStartOffset(std::int64_t offset) { start_ = offset; }
    void setEndOffset(std::int64_t offset) { end_ = offset; }

private:
    std::int64_t start_ = 0;
    std::int64_t end_ = 0;
};

class Gen3UnknownPacketReader final : public Gen3PacketReader {
public:
    using Gen3PacketReader::Gen3PacketReader;
    /// 2001 when the content is longer than the bytes left, or short; 2012 without memory.
    Status read(IOStreamReader<true>& reader, std::int64_t length) override;
};

class Gen3UnknownPacketWriter final : public Gen3PacketWriter {
public:
    using Gen3PacketWriter::Gen3PacketWriter;
    Status write(IOStreamWriter<true>& writer) override;
};

class Gen3Gen2PacketReader final : public Gen3PacketReader {
public:
    using Gen3PacketReader::Gen3PacketReader;
    Status read(IOStreamReader<true>& reader, std::int64_t length) override;
};

class Gen3Gen2PacketWriter final : public Gen3PacketWriter {
public:
    using Gen3PacketWriter::Gen3PacketWriter;
    /// 2014: the embedded stream is never written.
    Status write(IOStreamWriter<true>&) override;
};

} // namespace Sid
