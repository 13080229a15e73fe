/*
 * Serializes the records of a generation-2 file, each reading or writing at the stream's current
 * position. The fixed parts come first in every record, and the lengths of the tables follow from
 * counts that were checked, read or passed in beforehand, so the order of the steps in a read
 * mirrors the order in the matching write. A FileBand sits on top of a Gen2BandData: it turns the
 * table of record offsets into lengths and fetches the coded bytes through its sub-band. Its
 * lengths are only meaningful once checkOffsets has accepted the table.
 */
#include "sid/gen2/Gen2File.h"

#include "sid/gen2/Gen2DBInfo.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace Sid {

namespace Gen2Bytes {

bool readU8(IOStreamInf& stream, std::uint8_t& value)
{
    return stream.read(&value, 1) == 1;
}

bool readU16(IOStreamInf& stream, std::uint16_t& value)
{
    std::uint8_t b[2];
    if (stream.read(b, 2) != 2)
        return false;
    // The first byte is the high one: 0xFF 0xD1 gives 0xFFD1. The value is left untouched on a
    // short read.
    value = static_cast<std::uint16_t>(b[0] << 8 | b[1]);
    return true;
}

std::uint32_t getU32(const std::uint8_t* b)
{
    // Each byte is widened before its shift, because a plain byte promotes to int and a set top
    // bit shifted by 24 would land in the sign.
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

bool readU32(IOStreamInf& stream, std::uint32_t& value)
{
    std::uint8_t b[4];
    if (stream.read(b, 4) != 4)
        return false;
    value = getU32(b);
    return true;
}

bool readS32(IOStreamInf& stream, std::int32_t& value)
{
    std::uint32_t raw = 0;
    if (!readU32(stream, raw))
        return false;
    value = static_cast<std::int32_t>(raw);
    return true;
}

bool writeU16(IOStreamInf& stream, std::uint16_t value)
{
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    return stream.write(b, 2) == 2;
}

bool writeU32(IOStreamInf& stream, std::uint32_t value)
{
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                               static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    return stream.write(b, 4) == 4;
}

} // namespace Gen2Bytes

using namespace Gen2Bytes;

namespace {

// Image sizes are held to the int range because the virtual support stores width - 1 and height -
// 1 as int.
constexpr std::uint32_t kMaxSize = std::numeric_limits<std::int32_t>::max();

bool readRect(IOStreamInf& stream, Gen2Rect& rect)
{
    // The && chain fixes the order x0, y0, x1, y1 and stops at the first short read, leaving the
    // later corners as they were.
    return readS32(stream, rect.x0) && readS32(stream, rect.y0) && readS32(stream, rect.x1) && readS32(stream, rect.y1);
}

bool writeRect(IOStreamInf& stream, const Gen2Rect& rect)
{
    return writeU32(stream, static_cast<std::uint32_t>(rect.x0)) &&
           writeU32(stream, static_cast<std::uint32_t>(rect.y0)) &&
           writeU32(stream, static_cast<std::uint32_t>(rect.x1)) &&
           writeU32(stream, static_cast<std::uint32_t>(rect.y1));
}

bool isSoundRect(const Gen2Rect& r)
{
    // Both corners belong to the rectangle, so x1 == x0 is one column wide and not empty.
    return r.x0 >= 0 && r.y0 >= 0 && r.x1 >= r.x0 && r.y1 >= r.y0;
}

} // namespace

// The default virtual support has inclusive corners, so a 100 x 50 image gets (0, 0, 99, 49). The
// table starts at zero and is filled through setSubbandOffset before the header is written for
// good.
Gen2FileHeader::Gen2FileHeader(unsigned int bands, unsigned int levels, unsigned int width, unsigned int height)
    : bands_(bands),
      levels_(levels),
      width_(width),
      height_(height),
      table_(3ull * levels + 1, 0),
      virtualSupport_(0, 0, static_cast<int>(width) - 1, static_cast<int>(height) - 1)
{}

void Gen2FileHeader::setVirtualSupport(const Gen2Rect& rect, int scale)
{
    virtualSupport_ = rect;
    virtualScale_ = scale;
    hasVirtualSupport_ = true;
    version_ = {1, 1, 0};
}

Status Gen2FileHeader::read(IOStreamInf& stream)
{
    std::uint8_t magic[4];
    if (stream.read(magic, 4) != 4)
        return kGen2ShortRead;
    if (std::memcmp(magic, "msid", 4) != 0)
        return kGen2NotSid;
    if (stream.read(version_.data(), 3) != 3)
        return kGen2ShortRead;
    if (const Status status = Gen2DBInfo::checkVersion(version_.data()))
        return status;
    if (!readU32(stream, bands_) || !readU32(stream, levels_))
        return kGen2ShortRead;
    // Checked before the table is sized, so a damaged level count cannot drive the allocation. At
    // the limit of 31 levels the table has 3 * 31 + 1 = 94 entries, or 376 bytes.
    if (levels_ > kGen2MaxLevels || bands_ < 1 || bands_ > kGen2MaxBands)
        return kGen2BadFormat;
    table_.assign(3 * levels_ + 1, 0);
    if (!readU32(stream, width_) || !readU32(stream, height_))
        return kGen2ShortRead;
    if (width_ == 0 || height_ == 0 || width_ > kMaxSize || height_ > kMaxSize)
        return kGen2BadFormat;
    std::vector<std::uint8_t> raw(4 * table_.size());
    if (stream.read(raw.data(), static_cast<std::uint32_t>(raw.size())) != raw.size())
        return kGen2ShortRead;
    // The table is read in one transfer and then decoded entry by entry, entry i from bytes 4i to
    // 4i + 3.
    for (std::size_t i = 0; i < table_.size(); ++i)
        table_[i] = getU32(&raw[4 * i]);

    // Both optional entries are cleared first, so a header object that is read again keeps nothing
    // from the earlier file.
    metadataOffset_ = 0;
    hasVirtualSupport_ = false;
    std::uint16_t marker = 0;
    if (!readU16(stream, marker))
        return kGen2ShortRead;
    // The marker variable looks one entry ahead: each optional entry, once read, also fetches the
    // marker after it. The metadata offset can therefore be absent, but when present it must come
    // before the virtual support.
    if (marker == kGen2MetadataOffsetMarker) {
        if (!readU32(stream, metadataOffset_) || !readU16(stream, marker))
            return kGen2ShortRead;
    }
    if (marker == kGen2VirtualSupportMarker) {
        hasVirtualSupport_ = true;
        std::int32_t scale = 0;
        if (!readRect(stream, virtualSupport_) || !readS32(stream, scale) || !readU16(stream, marker))
            return kGen2ShortRead;
        virtualScale_ = scale;
        // The scale may be negative but may not pass the level count: with 5 levels, 5 is accepted
        // and 6 is refused. The level count minus the scale thus never falls below 0.
        if (!isSoundRect(virtualSupport_) || scale < -kGen2MaxScale || scale > kGen2MaxScale ||
            scale > static_cast<std::int32_t>(levels_))
            return kGen2BadFormat;
    } else {
        virtualSupport_ = Gen2Rect(0, 0, static_cast<int>(width_) - 1, static_cast<int>(height_) - 1);
        virtualScale_ = 0;
    }
    return kSuccess;
}

Status Gen2FileHeader::write(IOStreamInf& stream) const
{
    const bool ok = stream.write(reinterpret_cast<const std::uint8_t*>("msid"), 4) == 4 &&
                    stream.write(version_.data(), 3) == 3 && writeU32(stream, bands_) && writeU32(stream, levels_) &&
                    writeU32(stream, width_) && writeU32(stream, height_);
    if (!ok)
        return kGen2ShortWrite;
    for (std::uint32_t offset : table_)
        if (!writeU32(stream, offset))
            return kGen2ShortWrite;
    // An offset of 0 stands for no metadata and leaves the entry out. The two optional entries
    // must stay in this order, since read looks for them in sequence.
    if (metadataOffset_ != 0 && !(writeU16(stream, kGen2MetadataOffsetMarker) && writeU32(stream, metadataOffset_)))
        return kGen2ShortWrite;
    if (hasVirtualSupport_ && !(writeU16(stream, kGen2VirtualSupportMarker) && writeRect(stream, virtualSupport_) &&
                                writeU32(stream, static_cast<std::uint32_t>(virtualScale_))))
        return kGen2ShortWrite;
    return kSuccess;
}

Status Gen2SubbandHeader::read(IOStreamInf& stream)
{
    std::uint16_t marker = 0;
    if (!readU16(stream, marker))
        return kGen2ShortRead;
    if (marker != kGen2SubbandMarker)
        return kGen2BadFormat;
    if (stream.read(dither_.data(), 2) != 2 || !readU32(stream, blocks_))
        return kGen2ShortRead;
    return kSuccess;
}

Status Gen2SubbandHeader::write(IOStreamInf& stream) const
{
    if (!writeU16(stream, kGen2SubbandMarker) || stream.write(dither_.data(), 2) != 2 || !writeU32(stream, blocks_))
        return kGen2ShortWrite;
    return kSuccess;
}

Status Gen2SubbandHeader::writeFakeBlocks(unsigned int bands, unsigned int blocks, IOStreamInf& stream)
{
    // One block header takes 4 bytes per band plus 16 for its rectangle, the same stride as in
    // getBlockOffset. For 3 bands and 10 blocks that is 28 * 10 = 280 bytes.
    const std::uint64_t size = (4ull * bands + 16) * blocks;
    // The stream takes a 32-bit length and the filler goes out in a single write, so a larger size
    // is refused before the buffer is allocated.
    if (size > std::numeric_limits<std::uint32_t>::max())
        return kGen2ShortRead;
    const std::vector<std::uint8_t> fill(size, 0xFF);
    return stream.write(fill.data(), static_cast<std::uint32_t>(size)) == size ? kSuccess : kGen2ShortRead;
}

Status Gen2BlockHeader::read(IOStreamInf& stream)
{
    // The record does not carry its band count. The constructor fixed it, and a wrong count there
    // would shift the rectangle that follows the offsets.
    std::vector<std::uint8_t> raw(4 * offsets_.size());
    if (stream.read(raw.data(), static_cast<std::uint32_t>(raw.size())) != raw.size())
        return kGen2ShortRead;
    for (std::size_t i = 0; i < offsets_.size(); ++i)
        offsets_[i] = getU32(&raw[4 * i]);
    if (!readRect(stream, rect_))
        return kGen2ShortRead;
    return isSoundRect(rect_) ? kSuccess : kGen2BadFormat;
}

Status Gen2BlockHeader::write(IOStreamInf& stream) const
{
    for (std::uint32_t offset : offsets_)
        if (!writeU32(stream, offset))
            return kGen2ShortWrite;
    return writeRect(stream, rect_) ? kSuccess : kGen2ShortWrite;
}

std::uint32_t Gen2BlockHeader::getDataStart() const
{
    // Takes the first set offset in band order, not the smallest: offsets 0, 900, 500 give 900.
    for (std::uint32_t offset : offsets_)
        if (offset != 0)
            return offset;
    return 0;
}

std::int64_t Gen2BandData::countRecords(const GeomDim<int>& block, const GeomDim<int>& record)
{
    if (record.width <= 0 || record.height <= 0 || block.width < 0 || block.height < 0)
        return -1;
    // Rounds up, so a partly filled record at the right or bottom edge counts too. A 100 x 50
    // block with 64 x 64 records has 163 / 64 = 2 across and 113 / 64 = 1 down, 2 in all. A block
    // side of 0 gives 0 records. The sum is formed in 64 bits because block plus record can exceed
    // an int.
    const std::int64_t across = (std::int64_t{block.width} + record.width - 1) / record.width;
    const std::int64_t down = (std::int64_t{block.height} + record.height - 1) / record.height;
    return across * down;
}

Gen2BandData::Gen2BandData(const GeomDim<int>& blockDims, const GeomDim<int>& recordDims, float binWidth)
    : recordDims_(recordDims), binWidth_(binWidth)
{
    const std::int64_t count = countRecords(blockDims, recordDims);
    // Unusable sizes (-1) and an empty block both end up as an empty table.
    offsets_.assign(count > 0 ? static_cast<std::size_t>(count) : 0, 0);
}

void Gen2BandData::setHuffman(const std::uint8_t* counts, const std::uint8_t* symbols)
{
    // The caller must supply 16 counts and at least as many symbols as they sum to. Neither length
    // is passed, so the sum decides how far the symbols are read.
    std::memcpy(counts_.data(), counts, counts_.size());
    std::size_t total = 0;
    for (std::uint8_t c : counts_)
        total += c;
    symbols_.assign(symbols, symbols + total);
}

Status Gen2BandData::read(IOStreamInf& stream, const GeomDim<int>& blockDims, std::int64_t streamEnd)
{
    std::uint16_t marker = 0;
    if (!readU16(stream, marker))
        return kGen2ShortRead;
    if (marker != kGen2BandDataMarker)
        return kGen2BadFormat;
    if (stream.read(counts_.data(), 16) != 16)
        return kGen2ShortRead;
    // Sixteen one-byte counts bound the symbol list at 16 * 255 = 4080 bytes.
    std::size_t total = 0;
    for (std::uint8_t c : counts_)
        total += c;
    symbols_.assign(total, 0);
    if (total > 0 && stream.read(symbols_.data(), static_cast<std::uint32_t>(total)) != total)
        return kGen2ShortRead;
    std::uint32_t bits = 0;
    std::int32_t rw = 0;
    std::int32_t rh = 0;
    if (!readU32(stream, bits) || !readS32(stream, rw) || !readS32(stream, rh))
        return kGen2ShortRead;
    // The bin width is stored as the bit pattern of a float, so it can decode to an infinity or
    // NaN, which the check below turns away.
    binWidth_ = std::bit_cast<float>(bits);
    recordDims_ = GeomDim<int>(rw, rh);
    if (!std::isfinite(binWidth_) || rw <= 0 || rh <= 0 ||
        std::int64_t{rw} * rh > std::numeric_limits<std::int32_t>::max())
        return kGen2BadFormat;
    const std::int64_t count = countRecords(blockDims, recordDims_);
    if (count < 0)
        return kGen2BadFormat;
    const std::int64_t here = stream.tell();
    // The table must fit before it is allocated: at position 1000, 6 records need the bytes up to
    // 1024, so an end of 1020 is reported as short. A negative streamEnd means the end is unknown
    // and skips that comparison.
    if (here < 0 || (streamEnd >= 0 && here + 4 * count > streamEnd) ||
        4 * count > std::numeric_limits<std::uint32_t>::max())
        return kGen2ShortRead;
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(4 * count));
    if (count > 0 && stream.read(raw.data(), static_cast<std::uint32_t>(raw.size())) != raw.size())
        return kGen2ShortRead;
    offsets_.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < offsets_.size(); ++i)
        offsets_[i] = getU32(&raw[4 * i]);
    return kSuccess;
}

Status Gen2BandData::write(IOStreamInf& stream) const
{
    // An empty symbol list is skipped, just as read does, and the offsets follow directly after
    // the record size. The record count is not stored; a reader works it out from the block size.
    const bool ok = writeU16(stream, kGen2BandDataMarker) && stream.write(counts_.data(), 16) == 16 &&
                    (symbols_.empty() ||
                     stream.write(symbols_.data(), static_cast<std::uint32_t>(symbols_.size())) == symbols_.size()) &&
                    writeU32(stream, std::bit_cast<std::uint32_t>(binWidth_)) &&
                    writeU32(stream, static_cast<std::uint32_t>(recordDims_.width)) &&
                    writeU32(stream, static_cast<std::uint32_t>(recordDims_.height));
    if (!ok)
        return kGen2ShortWrite;
    for (std::uint32_t offset : offsets_)
        if (!writeU32(stream, offset))
            return kGen2ShortWrite;
    return kSuccess;
}

Status FileBand::checkOffsets() const
{
    std::uint32_t previous = 0;
    for (std::uint32_t i = 0; i < data_.getNumRecords(); ++i) {
        const std::uint32_t offset = data_.getRecordOffset(i);
        // Equal neighbours are allowed and describe a record of length 0. Falling offsets are
        // refused because getRecordLength subtracts unsigned values and would wrap to a huge
        // length.
        if (offset < previous)
            return kGen2BadFormat;
        previous = offset;
    }
    return previous <= end_ ? kSuccess : kGen2BadFormat;
}

std::uint32_t FileBand::getRecordLength(unsigned int index) const
{
    const std::uint32_t count = data_.getNumRecords();
    if (index >= count)
        return 0;
    // A record ends where the next one begins, and the last one at the band's end. Offsets 100,
    // 140, 140 with an end of 200 give lengths 40, 0 and 60.
    const std::uint32_t next = index + 1 < count ? data_.getRecordOffset(index + 1) : end_;
    return next - data_.getRecordOffset(index);
}

Status FileBand::getRecord(unsigned int index, const std::uint8_t*& data)
{
    data = nullptr;
    if (index >= data_.getNumRecords())
        return kGen2BadFormat;
    // The sum is widened to 64 bits so that adding the two extra bytes cannot wrap for a length
    // near 2^32.
    return subband_.fillData(data_.getRecordOffset(index), std::uint64_t{getRecordLength(index)} + 2, data);
}

} // namespace Sid
