#pragma once

#include "sid/support/IOStream.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Sid {

class MetadataDatabase;

/// One TIFF image file directory in memory: entries in ascending tag order, each tag at most once, read
/// and written in either byte order. Values are kept in the host's order.
class IFD {
public:
    enum FieldType : std::uint16_t {
        kByte = 1,
        kAscii = 2,
        kShort = 3,
        kLong = 4,
        kRational = 5,
        kSByte = 6,
        kUndefined = 7,
        kSShort = 8,
        kSLong = 9,
        kSRational = 10,
        kFloat = 11,
        kDouble = 12,
    };

    class Entry {
    public:
        Entry() = default;
        /// Room for `count` values, copied from `values` when given, else zero. Throws `UtilException` 8
        /// when the size does not fit.
        Entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, const void* values);

        /// Resizes the storage to `count` values, keeping those there; the count field stays. 8 when the
        /// size does not fit or memory is not available.
        Status grow(std::uint32_t count);
        void* values() { return data_.empty() ? nullptr : data_.data(); }
        const void* values() const { return data_.empty() ? nullptr : data_.data(); }
        std::size_t byteCount() const { return data_.size(); }

        /// Reads the 12 bytes at the stream's position and the values they lead to; the stream is left
        /// after the 12 bytes. 51301 for a short read or values beyond the stream.
        Status readEntryAndData(IOStreamInf& stream, bool bigEndian);
        /// Writes values of more than 4 bytes at the stream's position and records it as the offset.
        Status writeData(IOStreamInf& stream, bool bigEndian) const;
        Status writeEntry(IOStreamInf& stream, bool bigEndian) const;

        std::uint16_t tag = 0;
        std::uint16_t type = 0;
        std::uint32_t count = 0;
        mutable std::uint32_t offset = 0;

    private:
        // The values as the stream holds them.
        std::vector<std::uint8_t> streamOrder(bool bigEndian) const;

        std::vector<std::uint8_t> data_;
    };

    IFD() = default;
    IFD(const IFD&) = delete;
    IFD& operator=(const IFD&) = delete;

    static unsigned int typeBytes(std::uint16_t type);

    /// Takes ownership; an entry of the same tag is replaced.
    Status addEntry(Entry* entry);
    Entry* findEntry(std::uint16_t tag) const;
    /// The entry at a position in tag order, or null.
    Entry* getEntry(std::uint16_t index) const;
    std::uint16_t getNumEntries() const { return static_cast<std::uint16_t>(entries_.size()); }

    Status read(IOStreamInf& stream, bool bigEndian);
    /// Out-of-line values first, then the directory, whose position goes to `offset`.
    Status write(IOStreamInf& stream, bool bigEndian, std::uint32_t& offset) const;
    /// A TIFF header at the stream's position and the directory it points to.
    Status readFirstIFD(IOStreamInf& stream);
    /// A whole TIFF file of this one directory.
    Status writeFirstIFD(IOStreamInf& stream, bool bigEndian) const;

private:
    std::vector<std::unique_ptr<Entry>> entries_;
};

/// Metadata kept as plain TIFF tags, which the library does not support: both operations touch nothing and
/// answer 1. GeoTIFF keys go through `GeoTIFFMetadata`.
class TIFFMetadata {
public:
    static Status loadMetadata(const IFD& ifd, MetadataDatabase& db);
    static Status saveMetadata(const MetadataDatabase& db, IFD& ifd);
};

} // namespace Sid
