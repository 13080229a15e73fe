/*
 * Turns field values into big-endian byte vectors and moves such vectors in and out of memory
 * streams. Writer does the byte work: packet() and the tests chain its calls and take the finished
 * vector. streamOf() then hands the bytes to the code being tested, and bytesOf() fetches what
 * that code wrote, ready for comparison.
 */
#pragma once

#include "sid/support/MemoryStreams.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

// Building container bytes by hand, and reading them back through a memory stream.
namespace Gen3Bytes {

using Bytes = std::vector<std::uint8_t>;

/// An open memory stream holding `bytes`, positioned at 0.
inline std::unique_ptr<Sid::IODynamicMemStream> streamOf(const Bytes& bytes)
{
    auto stream = std::make_unique<Sid::IODynamicMemStream>();
    stream->initialize(4096, 1.5f);
    stream->open();
    if (!bytes.empty())
        stream->write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    stream->seek(0, Sid::kSeekFromStart);
    return stream;
}

/// The stream's bytes from 0 to its end.
inline Bytes bytesOf(Sid::IOStreamInf& stream)
{
    // Finding the size and reading both move the position, so it is saved here and put back at the
    // end.
    const std::int64_t saved = stream.tell();
    stream.seek(0, Sid::kSeekFromEnd);
    Bytes bytes(static_cast<std::size_t>(stream.tell()));
    stream.seek(0, Sid::kSeekFromStart);
    if (!bytes.empty())
        stream.read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    stream.seek(saved, Sid::kSeekFromStart);
    return bytes;
}

/// Appends big-endian fields.
class Writer {
public:
    Bytes bytes;
    Writer& u8(std::uint64_t v) { return be(v, 1); }
    Writer& u16(std::uint64_t v) { return be(v, 2); }
    Writer& u32(std::uint64_t v) { return be(v, 4); }
    Writer& u64(std::uint64_t v) { return be(v, 8); }
    Writer& raw(std::initializer_list<std::uint8_t> list)
    {
        bytes.insert(bytes.end(), list);
        return *this;
    }
    Writer& raw(const Bytes& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    // Appends the low width bytes of v, most significant first, and drops higher bits: be(0x0102,
    // 2) appends 01 02. Width must not exceed 8, as shifting by 64 bits is undefined.
    Writer& be(std::uint64_t v, int width)
    {
        for (int i = width - 1; i >= 0; --i)
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    std::size_t size() const { return bytes.size(); }
};

inline Bytes versionRecord(char letter = 't')
{
    return {'m', 's', 'i', 'd', 3, 0, 26, static_cast<std::uint8_t>(letter)};
}

/// A packet with an 8-byte length, image number and versions as given.
inline Bytes packet(int type, std::uint32_t image, std::uint8_t major, std::uint8_t minor, const Bytes& content,
                    std::uint32_t subtype = 0)
{
    Writer w;
    const bool versions = major || minor;
    const int subWidth = subtype == 0 ? 0 : subtype <= 0xFF ? 1 : subtype <= 0xFFFF ? 2 : 4;
    const int subCode = subWidth == 0 ? 0 : subWidth == 1 ? 1 : subWidth == 2 ? 2 : 3;
    w.u8(static_cast<std::uint64_t>(type | (versions ? 0x40 : 0)));
    // Subtype 1 with an image number gives 1 << 6 | 4 | 3 = 0x47. A zero subtype, image or version
    // pair leaves its field out, so this header is 2 + 1 + 4 + 8 = 15 bytes.
    w.u8(static_cast<std::uint64_t>(subCode << 6 | (image ? 0x04 : 0) | 3));
    if (subWidth)
        w.be(subtype, subWidth);
    if (image)
        w.u32(image);
    if (versions)
        w.u8(major).u8(minor);
    w.u64(content.size()).raw(content);
    return w.bytes;
}

} // namespace Gen3Bytes
