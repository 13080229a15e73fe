/*
 * Reads and writes TIFF directories in either byte order. An IFD owns its entries and keeps them
 * sorted, one per tag, and an entry holds its values in host order, so bytes are swapped only on
 * the way from or to the stream. Values of up to 4 bytes travel inside the 12-byte entry; longer
 * ones lie elsewhere in the stream and the entry carries their offset. writeData records that
 * offset, so it has to run before the final writeEntry.
 */
#include "sid/metadata/IFD.h"

#include "sid/support/IOStreamUtils.h"

#include "base/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Sid {

namespace {

std::endian orderOf(bool bigEndian)
{
    return bigEndian ? std::endian::big : std::endian::little;
}

// Size of the units that are swapped: rationals are two longs.
unsigned int unitBytes(std::uint16_t type)
{
    const unsigned int bytes = IFD::typeBytes(type);
    return type == IFD::kRational || type == IFD::kSRational ? 4 : bytes;
}

void swapUnits(std::uint8_t* data, std::size_t size, unsigned int unit)
{
    // A unit of 0, which an unknown type has, would keep the loop below from advancing; single
    // bytes need no swap.
    if (unit < 2)
        return;
    for (std::size_t at = 0; at + unit <= size; at += unit)
        std::reverse(data + at, data + at + unit);
}

bool readAll(IOStreamInf& stream, void* to, std::uint32_t count)
{
    return stream.read(static_cast<std::uint8_t*>(to), count) == count;
}

bool writeAll(IOStreamInf& stream, const void* from, std::uint32_t count)
{
    return stream.write(static_cast<const std::uint8_t*>(from), count) == count;
}

template <class T> bool writeNumber(IOStreamInf& stream, T value, bool bigEndian)
{
    std::uint8_t bytes[sizeof(T)];
    Ovin::storeField(bytes, value, orderOf(bigEndian));
    return writeAll(stream, bytes, sizeof bytes);
}

constexpr bool kHostIsBig = std::endian::native == std::endian::big;

} // namespace

unsigned int IFD::typeBytes(std::uint16_t type)
{
    // Indexed by the TIFF type number, so the order is fixed. 0 marks a type without a known size,
    // and an entry of such a type holds no values.
    constexpr unsigned int kBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    return type <= kDouble ? kBytes[type] : 0;
}

// values must point to count_ values of the type in host order, which are copied; null leaves them
// zeroed. A constructor cannot return a Status, so a failed allocation is thrown.
IFD::Entry::Entry(std::uint16_t tag_, std::uint16_t type_, std::uint32_t count_, const void* values)
    : tag(tag_), type(type_), count(count_)
{
    if (grow(count_) != kSuccess)
        throw UtilException(kOutOfMemory);
    if (values && !data_.empty())
        std::memcpy(data_.data(), values, data_.size());
}

Status IFD::Entry::grow(std::uint32_t newCount)
{
    // The product is taken in 64 bits: 536870912 doubles make 4294967296 bytes, which would wrap
    // to 0 in 32 bits and pass the check. The type must be set before this call.
    const std::uint64_t bytes = std::uint64_t{newCount} * typeBytes(type);
    if (bytes > UINT32_MAX)
        return kOutOfMemory;
    try {
        data_.resize(static_cast<std::size_t>(bytes), 0);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    return kSuccess;
}

// Works on a copy, so data_ stays in host order and an entry can be written more than once.
std::vector<std::uint8_t> IFD::Entry::streamOrder(bool bigEndian) const
{
    std::vector<std::uint8_t> bytes(data_);
    if (bigEndian != kHostIsBig)
        swapUnits(bytes.data(), bytes.size(), unitBytes(type));
    return bytes;
}

// On success the stream stands right behind the 12 bytes, even when the values lie elsewhere, so
// the next entry can be read at once.
Status IFD::Entry::readEntryAndData(IOStreamInf& stream, bool bigEndian)
{
    std::uint8_t raw[12];
    if (!readAll(stream, raw, 12))
        return kTiffShortRead;
    const std::endian order = orderOf(bigEndian);
    tag = Ovin::loadField<std::uint16_t>(raw, order);
    type = Ovin::loadField<std::uint16_t>(raw + 2, order);
    count = Ovin::loadField<std::uint32_t>(raw + 4, order);
    // An unknown type gives 0 bytes, so such an entry is kept with its count and without values.
    const std::uint64_t bytes = std::uint64_t{count} * typeBytes(type);
    if (bytes <= 4) {
        grow(count);
        std::memcpy(data_.data(), raw + 8, data_.size());
    } else {
        // Values must lie inside the stream before anything is allocated for them.
        const std::int64_t after = stream.tell();
        const std::int64_t end = IOStreamUtils::getEndPos(stream);
        offset = Ovin::loadField<std::uint32_t>(raw + 8, order);
        // bytes is 64 bits wide, so the sum cannot wrap. 16 doubles at offset 200 need a stream of
        // at least 328 bytes.
        if (after < 0 || end < 0 || offset + bytes > static_cast<std::uint64_t>(end))
            return kTiffShortRead;
        if (grow(count) != kSuccess)
            return kOutOfMemory;
        if (stream.seek(offset, kSeekFromStart) != kSuccess ||
            !readAll(stream, data_.data(), static_cast<std::uint32_t>(data_.size())) ||
            stream.seek(after, kSeekFromStart) != kSuccess)
            return kTiffShortRead;
    }
    if (bigEndian != kHostIsBig)
        swapUnits(data_.data(), data_.size(), unitBytes(type));
    return kSuccess;
}

// Values that fit in 4 bytes are left to writeEntry. For longer ones the current position is kept
// in offset, which writeEntry then puts out.
Status IFD::Entry::writeData(IOStreamInf& stream, bool bigEndian) const
{
    if (data_.size() <= 4)
        return kSuccess;
    if (type > kDouble)
        return kFailure;
    const std::int64_t position = stream.tell();
    if (position < 0)
        return stream.getLastError();
    offset = static_cast<std::uint32_t>(position);
    const auto bytes = streamOrder(bigEndian);
    return writeAll(stream, bytes.data(), static_cast<std::uint32_t>(bytes.size())) ? kSuccess : kTiffShortWrite;
}

Status IFD::Entry::writeEntry(IOStreamInf& stream, bool bigEndian) const
{
    // A type without a known size would go out with a count and no values.
    if (type > kDouble)
        return kFailure;
    std::uint8_t raw[12] = {};
    const std::endian order = orderOf(bigEndian);
    Ovin::storeField(raw, tag, order);
    Ovin::storeField(raw + 2, type, order);
    Ovin::storeField(raw + 4, count, order);
    // Short values stand at the start of the field with zeros behind them: a single SHORT of 1 is
    // 01 00 00 00 in little-endian order.
    if (data_.size() > 4) {
        Ovin::storeField(raw + 8, offset, order);
    } else {
        const auto bytes = streamOrder(bigEndian);
        std::memcpy(raw + 8, bytes.data(), bytes.size());
    }
    return writeAll(stream, raw, 12) ? kSuccess : kTiffShortWrite;
}

// Takes ownership at once, so entry is freed on failure too. Replacing an entry of the same tag
// destroys the old one, and pointers to it from findEntry or getEntry become invalid.
Status IFD::addEntry(Entry* entry)
{
    std::unique_ptr<Entry> owned(entry);
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), owned->tag,
                                     [](const auto& e, std::uint16_t tag) { return e->tag < tag; });
    try {
        if (at != entries_.end() && (*at)->tag == owned->tag)
            *at = std::move(owned);
        else
            entries_.insert(at, std::move(owned));
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    return kSuccess;
}

// The binary search depends on the order that addEntry keeps, so a tag must not change while its
// entry is in the directory. The IFD still owns the result.
IFD::Entry* IFD::findEntry(std::uint16_t tag) const
{
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), tag,
                                     [](const auto& e, std::uint16_t t) { return e->tag < t; });
    return at != entries_.end() && (*at)->tag == tag ? at->get() : nullptr;
}

IFD::Entry* IFD::getEntry(std::uint16_t index) const
{
    return index < entries_.size() ? entries_[index].get() : nullptr;
}

// Expects the stream at the entry count. Entries join those already held, a repeated tag replaces
// the earlier one, and on an error the entries read so far stay. The link to the next directory is
// left unread.
Status IFD::read(IOStreamInf& stream, bool bigEndian)
{
    std::uint8_t raw[2];
    if (!readAll(stream, raw, 2))
        return kTiffShortRead;
    const auto count = Ovin::loadField<std::uint16_t>(raw, orderOf(bigEndian));
    for (unsigned int i = 0; i < count; ++i) {
        auto entry = std::unique_ptr<Entry>(new (std::nothrow) Entry);
        if (!entry)
            return kOutOfMemory;
        if (const Status status = entry->readEntryAndData(stream, bigEndian))
            return status;
        if (const Status status = addEntry(entry.release()))
            return status;
    }
    return kSuccess;
}

// Puts out the long values first, so that their offsets are known when the entries follow. offset
// receives the position of the entry count; the link to the next directory is left to the caller.
Status IFD::write(IOStreamInf& stream, bool bigEndian, std::uint32_t& offset) const
{
    for (const auto& entry : entries_) {
        if (const Status status = entry->writeData(stream, bigEndian))
            return status;
    }
    const std::int64_t position = stream.tell();
    if (position < 0)
        return stream.getLastError();
    offset = static_cast<std::uint32_t>(position);
    if (!writeNumber(stream, getNumEntries(), bigEndian))
        return kTiffShortWrite;
    for (const auto& entry : entries_) {
        if (const Status status = entry->writeEntry(stream, bigEndian))
            return status;
    }
    return kSuccess;
}

Status IFD::readFirstIFD(IOStreamInf& stream)
{
    std::uint8_t header[8];
    if (!readAll(stream, header, 8))
        return kTiffShortRead;
    // Both bytes must agree: "II" means little-endian and "MM" big-endian, and the 42 is then read
    // in that order.
    if (header[0] != header[1] || (header[0] != 'I' && header[0] != 'M'))
        return kFailure;
    const bool bigEndian = header[0] == 'M';
    if (Ovin::loadField<std::uint16_t>(header + 2, orderOf(bigEndian)) != 42)
        return kFailure;
    const auto offset = Ovin::loadField<std::uint32_t>(header + 4, orderOf(bigEndian));
    if (stream.seek(offset, kSeekFromStart) != kSuccess)
        return stream.getLastError();
    return read(stream, bigEndian);
}

Status IFD::writeFirstIFD(IOStreamInf& stream, bool bigEndian) const
{
    const std::uint8_t mark = bigEndian ? 'M' : 'I';
    const std::uint8_t marks[] = {mark, mark};
    if (!writeAll(stream, marks, 2) || !writeNumber<std::uint16_t>(stream, 42, bigEndian))
        return kTiffShortWrite;
    // The directory's offset depends on the length of the values before it, so four zero bytes
    // hold its place until write returns. From position 0, with long values of 24 and 48 bytes,
    // the directory begins at 80.
    const std::int64_t offsetAt = stream.tell();
    if (offsetAt < 0)
        return stream.getLastError();
    if (!writeNumber<std::uint32_t>(stream, 0, bigEndian))
        return kTiffShortWrite;
    std::uint32_t offset = 0;
    if (const Status status = write(stream, bigEndian, offset))
        return status;
    // A link of 0 right behind the entries ends the chain of directories.
    if (!writeNumber<std::uint32_t>(stream, 0, bigEndian))
        return kTiffShortWrite;
    const std::int64_t end = stream.tell();
    if (end < 0 || stream.seek(offsetAt, kSeekFromStart) != kSuccess)
        return stream.getLastError();
    if (!writeNumber(stream, offset, bigEndian))
        return kTiffShortWrite;
    return stream.seek(end, kSeekFromStart) == kSuccess ? kSuccess : stream.getLastError();
}

Status TIFFMetadata::loadMetadata(const IFD&, MetadataDatabase&)
{
    return kFailure;
}

Status TIFFMetadata::saveMetadata(const MetadataDatabase&, IFD&)
{
    return kFailure;
}

} // namespace Sid
