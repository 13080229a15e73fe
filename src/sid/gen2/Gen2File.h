#pragma once

#include "sid/gen2/Gen2Status.h"
#include "sid/support/Geometry.h"
#include "sid/support/IOStream.h"

#include <array>
#include <cstdint>
#include <vector>

// The records of a generation-2 file: the file header with its sub-band table, sub-band and block
// headers, and the band data (Huffman table, bin width, record grid) of one band of one block. Every
// field is big-endian and every position an absolute unsigned 32-bit offset. Each read or write works at
// the stream's position; a record whose read failed holds what was read so far and is discarded.

namespace Sid {

using Gen2Rect = GeomRect<int, true>;

/// Reads and writes big-endian fields bytewise; false on a short transfer.
namespace Gen2Bytes {
bool readU8(IOStreamInf& stream, std::uint8_t& value);
bool readU16(IOStreamInf& stream, std::uint16_t& value);
bool readU32(IOStreamInf& stream, std::uint32_t& value);
bool readS32(IOStreamInf& stream, std::int32_t& value);
bool writeU16(IOStreamInf& stream, std::uint16_t value);
bool writeU32(IOStreamInf& stream, std::uint32_t value);
std::uint32_t getU32(const std::uint8_t* bytes);
} // namespace Gen2Bytes

/// Markers of the format.
inline constexpr std::uint16_t kGen2MetadataOffsetMarker = 0xFFD0;
inline constexpr std::uint16_t kGen2MetadataMarker = 0xFFD1;
inline constexpr std::uint16_t kGen2VirtualSupportMarker = 0xFFD2;
inline constexpr std::uint16_t kGen2HeaderEndMarker = 0xFFD3;
inline constexpr std::uint16_t kGen2SubbandMarker = 0xFFAC;
inline constexpr std::uint16_t kGen2BandDataMarker = 0xFFAA;
inline constexpr std::uint16_t kGen2RecordMarker = 0xFFA3;

/// The largest number of levels and bands, and the largest level offset of a virtual support.
inline constexpr std::uint32_t kGen2MaxLevels = 31;
inline constexpr std::uint32_t kGen2MaxBands = 65535;
inline constexpr std::int32_t kGen2MaxScale = 31;

class Gen2FileHeader {
public:
    /// Version 1.0.1, no bands, levels or table.
    Gen2FileHeader() = default;
    /// Version 1.0.1 and a zeroed table of 3 levels + 1 entries; the virtual support is the image.
    Gen2FileHeader(unsigned int bands, unsigned int levels, unsigned int width, unsigned int height);

    /// 8101 short, 8104 no "msid", 8105 a refused version, 8106 numbers that the format cannot hold:
    /// more than 31 levels, bands outside 1 .. 65535, a size of 0 or above 2^31 - 1, a virtual support
    /// that is inverted, negative or more than 31 levels off, or coarser than the coarsest level.
    Status read(IOStreamInf& stream);
    /// Writes no end marker. 8102 on a short write.
    Status write(IOStreamInf& stream) const;

    void setSubbandOffset(unsigned int index, std::uint32_t offset) { table_.at(index) = offset; }
    void setMetadataOffset(std::uint32_t offset) { metadataOffset_ = offset; }
    /// Also turns the version to 1.1.0.
    void setVirtualSupport(const Gen2Rect& rect, int scale);

    const std::array<std::uint8_t, 3>& getVersion() const { return version_; }
    std::uint32_t getNumBands() const { return bands_; }
    std::uint32_t getNumLevels() const { return levels_; }
    std::uint32_t getWidth() const { return width_; }
    std::uint32_t getHeight() const { return height_; }
    std::uint32_t getNumSubbands() const { return static_cast<std::uint32_t>(table_.size()); }
    std::uint32_t getSubbandOffset(unsigned int index) const { return table_[index]; }
    std::uint32_t getMetadataOffset() const { return metadataOffset_; }
    bool hasVirtualSupport() const { return hasVirtualSupport_; }
    const Gen2Rect& getVirtualSupport() const { return virtualSupport_; }
    int getVirtualSupportScale() const { return virtualScale_; }

private:
    std::array<std::uint8_t, 3> version_ = {1, 0, 1};
    std::uint32_t bands_ = 0;
    std::uint32_t levels_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::vector<std::uint32_t> table_;
    std::uint32_t metadataOffset_ = 0;
    bool hasVirtualSupport_ = false;
    Gen2Rect virtualSupport_ = Gen2Rect::empty();
    int virtualScale_ = 0;
};

class Gen2SubbandHeader {
public:
    Gen2SubbandHeader() = default;
    Gen2SubbandHeader(std::uint32_t blocks, const std::uint8_t* dither) : blocks_(blocks), dither_{dither[0], dither[1]}
    {}

    /// 8101 short; 8106 for another marker, before anything after it is read.
    Status read(IOStreamInf& stream);
    Status write(IOStreamInf& stream) const;

    std::uint32_t getNumBlocks() const { return blocks_; }
    const std::uint8_t* getDither() const { return dither_.data(); }

    /// Where block `block` begins, counted from the sub-band header.
    static std::uint64_t getBlockOffset(unsigned int bands, unsigned int block)
    {
        return (4ull * bands + 16) * block + 8;
    }
    /// Placeholders of 0xFF for block headers written later; 8101 on a short write.
    static Status writeFakeBlocks(unsigned int bands, unsigned int blocks, IOStreamInf& stream);

private:
    std::uint32_t blocks_ = 0;
    std::array<std::uint8_t, 2> dither_ = {0, 0};
};

class Gen2BlockHeader {
public:
    explicit Gen2BlockHeader(unsigned int bands) : offsets_(bands, 0) {}
    Gen2BlockHeader(unsigned int bands, const Gen2Rect& rect) : rect_(rect), offsets_(bands, 0) {}

    /// 8101 short; 8106 for an inverted or negative rectangle.
    Status read(IOStreamInf& stream);
    Status write(IOStreamInf& stream) const;

    void setDataOffset(unsigned int band, std::uint32_t offset) { offsets_.at(band) = offset; }
    std::uint32_t getDataOffset(unsigned int band) const { return offsets_[band]; }
    unsigned int getNumBands() const { return static_cast<unsigned int>(offsets_.size()); }
    const Gen2Rect& getRect() const { return rect_; }
    /// The first non-zero band-data offset, 0 when there is none.
    std::uint32_t getDataStart() const;

private:
    Gen2Rect rect_ = Gen2Rect::empty();
    std::vector<std::uint32_t> offsets_;
};

class Gen2BandData {
public:
    Gen2BandData() = default;
    Gen2BandData(const GeomDim<int>& blockDims, const GeomDim<int>& recordDims, float binWidth);

    /// Reads a band's table at the stream's position. 8101 short, or when the record offsets would
    /// reach beyond `streamEnd`; 8106 for another marker, a bin width that is not finite, record sizes
    /// that are not positive or whose area exceeds 2^31 - 1.
    Status read(IOStreamInf& stream, const GeomDim<int>& blockDims, std::int64_t streamEnd);
    Status write(IOStreamInf& stream) const;

    void setRecordOffset(unsigned int index, std::uint32_t offset) { offsets_.at(index) = offset; }
    /// The 16 counts, then as many symbols as they add up to.
    void setHuffman(const std::uint8_t* counts, const std::uint8_t* symbols);

    const GeomDim<int>& getRecordDims() const { return recordDims_; }
    float getBinWidth() const { return binWidth_; }
    std::uint32_t getNumRecords() const { return static_cast<std::uint32_t>(offsets_.size()); }
    std::uint32_t getRecordOffset(unsigned int index) const { return offsets_[index]; }
    const std::uint8_t* getCounts() const { return counts_.data(); }
    const std::uint8_t* getSymbols() const { return symbols_.data(); }
    std::size_t getNumSymbols() const { return symbols_.size(); }

    /// Records of `record` size that cover `block`, or -1 when a size is not positive.
    static std::int64_t countRecords(const GeomDim<int>& block, const GeomDim<int>& record);

private:
    GeomDim<int> recordDims_;
    float binWidth_ = 0;
    std::vector<std::uint32_t> offsets_;
    std::array<std::uint8_t, 16> counts_{};
    std::vector<std::uint8_t> symbols_;
};

/// One band of one block: its Huffman table, bin width and coded records.
class Gen2Band {
public:
    virtual ~Gen2Band() = default;
    virtual bool isEmpty() const = 0;
    virtual const std::uint8_t* getBits() const = 0;
    virtual const std::uint8_t* getHuffval() const = 0;
    virtual float getBinWidth() const = 0;
    virtual GeomDim<int> getRecordDims() const = 0;
    virtual std::uint32_t getNumRecords() const = 0;
    /// The record's coded length; 0 for an index beyond the records.
    virtual std::uint32_t getRecordLength(unsigned int index) const = 0;
    /// The record's bytes and two more after it, valid until the next fetch through the same source.
    virtual Status getRecord(unsigned int index, const std::uint8_t*& data) = 0;
};

class Gen2FileSubbandInfo;

/// A band read from a file, fetching its records through its sub-band.
class FileBand final : public Gen2Band {
public:
    /// `end` is where the band's last record ends.
    FileBand(Gen2FileSubbandInfo& subband, std::uint32_t end) : subband_(subband), end_(end) {}

    Gen2BandData& data() { return data_; }
    /// 8106 when the record offsets fall or pass the band's end.
    Status checkOffsets() const;

    bool isEmpty() const override { return false; }
    const std::uint8_t* getBits() const override { return data_.getCounts(); }
    const std::uint8_t* getHuffval() const override { return data_.getSymbols(); }
    float getBinWidth() const override { return data_.getBinWidth(); }
    GeomDim<int> getRecordDims() const override { return data_.getRecordDims(); }
    std::uint32_t getNumRecords() const override { return data_.getNumRecords(); }
    std::uint32_t getRecordLength(unsigned int index) const override;
    Status getRecord(unsigned int index, const std::uint8_t*& data) override;

private:
    Gen2BandData data_;
    Gen2FileSubbandInfo& subband_;
    std::uint32_t end_;
};

} // namespace Sid
