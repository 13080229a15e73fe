/*
 * Decodes a stream of self-describing metadata records and puts them into the database. read()
 * checks the header, then loops: key, type code, count and dimensions, then the values, each stage
 * resting on small helpers that turn a short read into failure. Values are brought into native
 * byte order as they arrive, and a record reaches the database only when it has been read whole.
 */
#include "sid/metadata/MetadataReader.h"

#include "base/ByteOrder.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace Sid {

namespace {

// A larger dimension count is refused before the vector for it is allocated.
constexpr unsigned int kMaxDims = 10;

struct StoredType {
    std::uint32_t code;
    MetadataDataType type;
};

// Maps the codes of the file to the library's types. A code that is not listed, such as 4, makes
// the whole block bad, since the size of its values would be unknown and the next record could not
// be found.
constexpr StoredType kStoredTypes[] = {
    {1, kMetadataUint8},   {2, kMetadataUint16}, {3, kMetadataUint32}, {5, kMetadataAscii},   {6, kMetadataFloat32},
    {7, kMetadataFloat64}, {8, kMetadataSint8},  {9, kMetadataSint16}, {10, kMetadataSint32},
};

bool readExactly(IOStreamInf& stream, void* to, std::uint32_t count)
{
    // A short read counts as failure, so callers need not tell the end of the stream from an
    // error.
    return stream.read(static_cast<std::uint8_t*>(to), count) == count;
}

bool readUint32(IOStreamInf& stream, std::uint32_t& value)
{
    std::uint8_t bytes[4];
    if (!readExactly(stream, bytes, 4))
        return false;
    value = Ovin::loadBigEndian<std::uint32_t>(bytes);
    return true;
}

// Reads up to and without a NUL byte.
bool readText(IOStreamInf& stream, std::string& text)
{
    text.clear();
    // Goes byte by byte because the length is not known beforehand and the stream must stop right
    // after the NUL. An end before the NUL is a failure even if characters were read.
    for (;;) {
        std::uint8_t byte;
        if (!readExactly(stream, &byte, 1))
            return false;
        if (byte == 0)
            return true;
        text.push_back(static_cast<char>(byte));
    }
}

void swapElement(std::uint8_t* element, std::size_t size)
{
    // Swaps from both ends inward: 01 02 03 04 becomes 04 03 02 01. One-byte elements give no
    // round.
    for (std::size_t i = 0; i < size / 2; ++i)
        std::swap(element[i], element[size - 1 - i]);
}

} // namespace

Status MetadataClassicalReader::read()
try {
    std::uint8_t header[4];
    // Looks at the first two of the four bytes, as a signed number.
    if (!readExactly(stream_, header, 4) || Ovin::loadBigEndian<std::int16_t>(header) > 1)
        return kMetadataBadBlock;
    std::string key;
    for (;;) {
        std::uint32_t unused;
        if (!readUint32(stream_, unused) || !readText(stream_, key))
            return kMetadataBadBlock;
        if (key.empty())
            return kSuccess;
        std::uint32_t code, count, numDims;
        if (!readUint32(stream_, code) || !readUint32(stream_, count) || !readUint32(stream_, numDims) ||
            numDims > kMaxDims)
            return kMetadataBadBlock;
        std::vector<unsigned int> dims(numDims);
        std::uint64_t product = 1;
        for (unsigned int& dim : dims) {
            if (!readUint32(stream_, dim))
                return kMetadataBadBlock;
            // Capped at 2^32, which no 32-bit count can equal, so the 64-bit product cannot wrap:
            // 65536 x 65536 is refused for any count. With no dimensions the product stays 1.
            product *= dim;
            if (product > UINT32_MAX)
                product = std::uint64_t{UINT32_MAX} + 1;
        }
        MetadataDataType type = kMetadataInvalid;
        for (const StoredType& stored : kStoredTypes) {
            if (stored.code == code)
                type = stored.type;
        }
        if (type == kMetadataInvalid || product != count)
            return kMetadataBadBlock;

        // The values grow as they arrive, so a count from the file allocates nothing by itself.
        std::vector<std::uint8_t> bytes;
        std::vector<std::string> texts;
        const std::size_t size = MetadataRecord::elementSize(type);
        for (std::uint32_t i = 0; i < count; ++i) {
            if (type == kMetadataAscii) {
                texts.emplace_back();
                if (!readText(stream_, texts.back()))
                    return kMetadataBadBlock;
            } else {
                bytes.resize(bytes.size() + size);
                // Fetched anew each round, since the resize may have moved the buffer.
                std::uint8_t* element = bytes.data() + bytes.size() - size;
                if (!readExactly(stream_, element, static_cast<std::uint32_t>(size)))
                    return kMetadataBadBlock;
                if constexpr (std::endian::native == std::endian::little)
                    swapElement(element, size);
            }
        }
        // Tested after the values were consumed, so the stream already stands at the next record.
        if (key == "IMAGE::SOM")
            continue;
        if (key == "IMAGE::EOM")
            return kSuccess;
        // Filled after texts is complete: a growing vector moves its strings, and short ones keep
        // their characters inside themselves.
        std::vector<const char*> pointers;
        pointers.reserve(texts.size());
        for (const std::string& text : texts)
            pointers.push_back(text.c_str());
        const void* values = type == kMetadataAscii ? static_cast<const void*>(pointers.data()) : bytes.data();
        const MetadataRecord record(key.c_str(), type, values, numDims, dims.data());
        if (database_.has(key.c_str()))
            database_.remove(key.c_str());
        if (const Status status = database_.add(record))
            return status;
    }
} catch (const std::bad_alloc&) {
    return kMetadataBadBlock;
} catch (const UtilException&) {
    return kMetadataBadBlock;
}

} // namespace Sid
