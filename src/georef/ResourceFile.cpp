/*
 * Converts between resource file bytes and the two parameter records. Both versions begin with the
 * same 40-byte header, whose table offset leads on: in version 1 to entries that point at
 * scrambled raster headers, in version 2 to a directory of eight entries in the manner of TIFF.
 * The builders fill fixed-size zeroed arrays, and readResourceFile follows the stored offsets
 * through SideFileReader. Each field offset appears once in a builder and once in the reading
 * code, so the two must change together.
 */
#include "georef/ResourceFile.h"

#include "base/ByteOrder.h"
#include "georef/CorrelationUtils.h"
#include "georef/SideFile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

namespace {

using Ovin::loadLittleEndian;
using Ovin::storeLittleEndian;

// The length is given explicitly because it leaves out the literal's terminating null.
constexpr std::string_view kMagic{"QRM RESOURCE FILE\r\x1a\r", 20};
// Both bytes are equal, so the mark reads the same in either byte order.
constexpr std::uint16_t kLittleEndianMark = 0x4949;
constexpr std::int16_t kRasterHeaderId = 258;
constexpr int kVersion2Entries = 8;
constexpr int kVersion2Directory = 44;
constexpr int kDirectoryEntryBytes = 12;
// The values follow the directory: 44 + 2 + 8 * 12 = 142. Four doubles from there end at 174,
// which is kResourceVersion2Bytes.
constexpr int kVersion2Values = kVersion2Directory + 2 + kVersion2Entries * kDirectoryEntryBytes;
constexpr int kImageParmsOffset = 8;
constexpr int kVersion1Table = 40;
// 40 + 16 = 56, and the 208-byte raster header from there ends at 264, the size of a version-1
// file.
constexpr int kVersion1Block = kVersion1Table + kResourceEntryBytes;

// The scramble: every byte moves `kShift` places on, then its bits turn left by `kTurn`.
constexpr int kShift = 75;
constexpr int kTurn = 3;

// `file` must have room for 40 bytes. Bytes 20 to 25 are not written, so they keep the zeros of
// the caller's array.
void writeHeader(std::uint8_t* file, std::int16_t version, std::int16_t entries, std::uint32_t table,
                 std::uint32_t entryBytes)
{
    std::memcpy(file, kMagic.data(), kMagic.size());
    storeLittleEndian<std::uint16_t>(file + 26, kLittleEndianMark);
    storeLittleEndian<std::int16_t>(file + 28, version);
    storeLittleEndian<std::int16_t>(file + 30, entries);
    storeLittleEndian<std::uint32_t>(file + 32, table);
    storeLittleEndian<std::uint32_t>(file + 36, entryBytes);
}

struct DirectoryEntry {
    std::uint16_t tag;
    std::uint16_t type;
};

constexpr std::uint16_t kTiffByte = 1;
constexpr std::uint16_t kTiffLong = 4;
constexpr std::uint16_t kTiffDouble = 12;
// The order is fixed: the writer chooses how to store a value by its index here, and the reader
// takes entries by position without looking at tag or type.
constexpr DirectoryEntry kVersion2Layout[kVersion2Entries] = {
    {286, kTiffDouble}, {287, kTiffDouble}, {326, kTiffDouble}, {327, kTiffDouble},
    {328, kTiffLong},   {329, kTiffByte},   {330, kTiffByte},   {331, kTiffByte},
};

} // namespace

void rh_encode(std::span<std::uint8_t, kRasterHeaderBytes> block)
{
    // The last 75 bytes wrap round to the front: byte 0 lands at 75, and byte 133 at 0. The bit
    // turn then makes 0x81 into 0x0C.
    std::rotate(block.begin(), block.end() - kShift, block.end());
    for (auto& byte : block)
        byte = std::rotl(byte, kTurn);
}

void rh_decode(std::span<std::uint8_t, kRasterHeaderBytes> block)
{
    // Undoes rh_encode with the opposite turn and the opposite move: 0x0C becomes 0x81 again, and
    // byte 75 returns to 0.
    for (auto& byte : block)
        byte = std::rotr(byte, kTurn);
    std::rotate(block.begin(), block.begin() + kShift, block.end());
}

std::array<std::uint8_t, kResourceVersion1Bytes> resourceVersion1File(int rows, int columns, const ImageParms& p)
{
    std::array<std::uint8_t, kResourceVersion1Bytes> file{};
    writeHeader(file.data(), 1, 1, kVersion1Table, kResourceEntryBytes);

    std::uint8_t* entry = file.data() + kVersion1Table;
    storeLittleEndian<std::int16_t>(entry, kRasterHeaderId);
    storeLittleEndian<std::uint16_t>(entry + 4, kLittleEndianMark);
    storeLittleEndian<std::uint16_t>(entry + 6, 1);
    // An offset from the start of the file, which the reader follows instead of assuming that the
    // block comes right after the entry.
    storeLittleEndian<std::uint32_t>(entry + 8, kVersion1Block);
    storeLittleEndian<std::uint32_t>(entry + 12, kRasterHeaderBytes);

    // A view into `file`, so what is stored and scrambled through it lands in the returned array.
    std::span<std::uint8_t, kRasterHeaderBytes> block(file.data() + kVersion1Block, kRasterHeaderBytes);
    storeLittleEndian<std::uint16_t>(&block[0], kLittleEndianMark);
    // Just the low 16 bits are kept, so 70000 rows are stored as 4464.
    storeLittleEndian<std::uint16_t>(&block[4], std::uint16_t(rows));
    storeLittleEndian<std::uint16_t>(&block[6], std::uint16_t(columns));
    std::uint8_t* parms = &block[kImageParmsOffset];
    storeLittleEndian(parms + 0, p.insertionX);
    storeLittleEndian(parms + 8, p.insertionY);
    storeLittleEndian(parms + 16, p.scale);
    storeLittleEndian(parms + 24, p.pixelsPerUnit);
    storeLittleEndian(parms + 32, p.rotationDegrees);
    storeLittleEndian<std::uint16_t>(parms + 40, 0xFFFF);
    storeLittleEndian<std::int16_t>(parms + 44, p.quarterTurns);
    storeLittleEndian<std::uint16_t>(parms + 46, 1);
    storeLittleEndian<std::uint16_t>(parms + 48, p.colorIndex);
    // Must come after the last store, since scrambling moves the fields away from their offsets.
    rh_encode(block);
    return file;
}

std::array<std::uint8_t, kResourceVersion2Bytes> resourceVersion2File(const ResourceVersion2& c)
{
    std::array<std::uint8_t, kResourceVersion2Bytes> file{};
    // The header's entry count is 0 here; a version-2 directory begins with its own count instead.
    writeHeader(file.data(), 2, 0, kVersion2Directory, 0);
    storeLittleEndian<std::uint16_t>(&file[kVersion2Directory], kVersion2Entries);

    const double values[4] = {c.insertionX, c.insertionY, c.scaleX, c.scaleY};
    const std::uint8_t bytes[3] = {c.red, c.green, c.blue};
    for (int i = 0; i < kVersion2Entries; ++i) {
        std::uint8_t* entry = &file[std::size_t(kVersion2Directory + 2 + i * kDirectoryEntryBytes)];
        storeLittleEndian(entry, kVersion2Layout[i].tag);
        storeLittleEndian(entry + 2, kVersion2Layout[i].type);
        storeLittleEndian<std::uint32_t>(entry + 4, 1);
        // A double does not fit the entry's 4-byte value field, so the entry holds its offset: for
        // i = 2, the entry at 70 points to 158, where scaleX is stored. The flag and the colour
        // bytes sit in the field itself.
        if (i < 4) {
            const int offset = kVersion2Values + 8 * i;
            storeLittleEndian<std::uint32_t>(entry + 8, std::uint32_t(offset));
            storeLittleEndian(&file[std::size_t(offset)], values[i]);
        } else if (i == 4) {
            storeLittleEndian<std::uint32_t>(entry + 8, c.alphaFlag ? 1 : 0);
        } else {
            // Entries 5, 6 and 7 take red, green and blue.
            entry[8] = bytes[i - 5];
        }
    }
    return file;
}

// The block must already be unscrambled. For a big-endian header the swap changes the caller's
// block, after which the little-endian loads hold for both orders.
ImageParms imageParmsOf(std::span<std::uint8_t, kRasterHeaderBytes> block, bool littleEndian)
{
    if (!littleEndian)
        CorrelationUtils::swab_segment(reinterpret_cast<char*>(block.data()), CorrelationUtils::kRasterHeaderSegment);
    const std::uint8_t* parms = &block[kImageParmsOffset];
    ImageParms p;
    p.insertionX = loadLittleEndian<double>(parms + 0);
    p.insertionY = loadLittleEndian<double>(parms + 8);
    p.scale = loadLittleEndian<double>(parms + 16);
    p.pixelsPerUnit = loadLittleEndian<double>(parms + 24);
    p.rotationDegrees = loadLittleEndian<double>(parms + 32);
    p.quarterTurns = loadLittleEndian<std::int16_t>(parms + 44);
    p.colorIndex = loadLittleEndian<std::uint16_t>(parms + 48);
    return p;
}

std::optional<int> readResourceFile(const SideFileReader& file, const std::function<void(const ImageParms&)>& version1,
                                    ResourceVersion2& version2)
{
    std::uint8_t header[kResourceHeaderBytes];
    if (!file.readAt(0, header) || std::memcmp(header, kMagic.data(), kMagic.size()) != 0)
        return std::nullopt;
    const auto version = loadLittleEndian<std::int16_t>(header + 28);
    const auto table = loadLittleEndian<std::uint32_t>(header + 32);

    if (version == 1) {
        const auto entries = loadLittleEndian<std::int16_t>(header + 30);
        bool applied = false;
        // The count is signed, so zero or a negative one skips the loop and ends as nothing read.
        // The 64-bit index and table offset keep the sum from wrapping at 32 bits.
        for (std::int64_t i = 0; i < entries; ++i) {
            std::uint8_t entry[kResourceEntryBytes];
            if (!file.readAt(std::int64_t(table) + kResourceEntryBytes * i, entry))
                return std::nullopt;
            // Entries with another id are passed over without reading what they point to.
            if (loadLittleEndian<std::int16_t>(entry) != kRasterHeaderId)
                continue;
            std::array<std::uint8_t, kRasterHeaderBytes> block;
            if (!file.readAt(loadLittleEndian<std::uint32_t>(entry + 8), block))
                return std::nullopt;
            rh_decode(block);
            // Called before later entries are read, so a short read further on returns nothing
            // although `version1` has already run; the caller has to go by the result.
            version1(imageParmsOf(block, loadLittleEndian<std::uint16_t>(entry + 4) == kLittleEndianMark));
            applied = true;
        }
        return applied ? std::optional<int>(1) : std::nullopt;
    }
    if (version == 2) {
        std::uint8_t count[2];
        std::uint8_t entries[kVersion2Entries * kDirectoryEntryBytes];
        // The count is checked before the entries are used, because the fixed array has room for
        // exactly eight.
        if (!file.readAt(table, count) || loadLittleEndian<std::uint16_t>(count) != kVersion2Entries ||
            !file.readAt(std::int64_t(table) + 2, entries))
            return std::nullopt;
        // Filled one at a time, so a short read can leave `version2` partly changed while the
        // result is empty.
        double* values[4] = {&version2.insertionX, &version2.insertionY, &version2.scaleX, &version2.scaleY};
        for (int i = 0; i < 4; ++i) {
            std::uint8_t value[8];
            if (!file.readAt(loadLittleEndian<std::uint32_t>(entries + i * kDirectoryEntryBytes + 8), value))
                return std::nullopt;
            *values[i] = loadLittleEndian<double>(value);
        }
        // Long and byte values are taken straight from the entry's value field, 8 bytes into the
        // entry, with no offset to follow.
        version2.alphaFlag = loadLittleEndian<std::uint32_t>(entries + 4 * kDirectoryEntryBytes + 8) != 0;
        version2.red = entries[5 * kDirectoryEntryBytes + 8];
        version2.green = entries[6 * kDirectoryEntryBytes + 8];
        version2.blue = entries[7 * kDirectoryEntryBytes + 8];
        return 2;
    }
    return std::nullopt;
}
