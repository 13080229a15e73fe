#pragma once

#include <ovin/pixel/DataModelAttributes.h>

#include <cstdint>
#include <memory>
#include <vector>

// Nearest-neighbour tables and the column workers of `Scale`.

namespace Ovin {

/// Maps a source count onto a target count. Reducing, keeping or enlarging by less than two gives an index table,
/// one source index an output pixel; enlarging twofold or more gives replication counts, one a source pixel.
class Scaler {
public:
    /// `buildTable` false keeps only the ratio, for rows.
    void initialize(int source, int target, bool buildTable);
    /// Switches to replication counts.
    void setToExpanding();
    double ratio() const { return ratio_; }
    bool expandingTwofold() const { return twofold_; }
    int source() const { return source_; }
    int target() const { return target_; }
    /// The index table or the replication counts.
    const std::vector<std::int32_t>& table() const { return table_; }

private:
    void buildCounts();

    int source_ = 0;
    int target_ = 0;
    double ratio_ = 1.0;
    bool twofold_ = false;
    std::vector<std::int32_t> table_;
};

/// Resizes one row of pixels of a fixed size.
class RowPixel {
public:
    virtual ~RowPixel() = default;
    virtual void init(int sourceWidth, int targetWidth);
    virtual void setRows(const unsigned char* source, unsigned char* target);
    virtual void copyPixel(int source, int target) = 0;
    virtual void scaleRow() = 0;
    /// The worker for a pixel size.
    static std::unique_ptr<RowPixel> newRowPixel(DataModelAttributes::BitsPerPixel bpp);

protected:
    Scaler scaler_;
    const unsigned char* source_ = nullptr;
    unsigned char* target_ = nullptr;
};

/// Whole-byte pixels of `Bytes` bytes.
template <int Bytes> class RowPixelBytes final : public RowPixel {
public:
    void copyPixel(int source, int target) override;
    void scaleRow() override;
};

using RowPixelEight = RowPixelBytes<1>;
using RowPixelSixteen = RowPixelBytes<2>;
using RowPixelThirtyTwo = RowPixelBytes<4>;
using RowPixelSixtyFour = RowPixelBytes<8>;

/// 1-bit pixels, most significant bit first. Enlarging draws runs of set pixels; reducing sets an output pixel
/// when the sampled pixel or a neighbour within its byte is set. Rows are ORed into the target, which `setRows`
/// clears. Bits past the source width are never read.
class RowPixelOne final : public RowPixel {
public:
    void init(int sourceWidth, int targetWidth) override;
    void setRows(const unsigned char* source, unsigned char* target) override;
    void copyPixel(int source, int target) override;
    void scaleRow() override;

    static constexpr std::uint8_t msucBits2[8] = {0xC0, 0x60, 0x30, 0x18, 0x0C, 0x06, 0x03, 0x03};
    static constexpr std::uint8_t msucBits3[8] = {0xC0, 0xE0, 0x70, 0x38, 0x1C, 0x0E, 0x07, 0x03};

private:
    bool sourceBit(int x) const { return (source_[x >> 3] >> (7 - (x & 7))) & 1; }

    const std::uint8_t* masks_ = msucBits2;
    bool copier_ = false;
    int sourceWidth_ = 0;
    int targetWidth_ = 0;
};

} // namespace Ovin
