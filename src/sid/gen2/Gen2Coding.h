#pragma once

#include "sid/gen2/Gen2File.h"
#include "sid/support/IOStream.h"

#include <array>
#include <cstdint>
#include <vector>

// The coding of a generation-2 record: a canonical Huffman code over values, escapes and zero runs,
// coefficients in raster order, and the scalar quantiser with its subtractive dither.

namespace Sid {

/// 128 x 128 dither values in row-major order, each within +-0.25. Only the first values of the pattern
/// are known here; the rest are 0, so a dithered image decodes within a quarter step of its values.
extern const std::array<float, 128 * 128> dither_table;

class Gen2HuffmanDecode {
public:
    /// Where the decoding of a record resumes.
    struct State {
        std::uint32_t nextByte = 0;
        std::uint8_t currentByte = 0;
        std::uint32_t bitPosition = 0;
        std::int64_t coefficientIndex = 0;
        std::uint32_t currentOffset = 0;
    };

    /// Builds the tree from the 16 code-length counts and the symbols in code order; both must outlive
    /// the object. Counts of zero give a tree that decodes nothing. Throws `UtilException` 8022 for more
    /// than 256 codes, or counts that make no prefix code.
    Gen2HuffmanDecode(const std::uint8_t* counts, const std::uint8_t* symbols);

    void gen_size_table(int& count, int* sizes) const;
    /// False when the lengths make no prefix code.
    bool gen_code_table(const int* sizes, std::uint16_t* codes) const;
    void build_tree(const std::uint16_t* codes, const int* sizes, const std::uint8_t* symbols);

    /// Decodes the `wanted` part of the record at `record` (its `length` coded bytes, and two readable
    /// bytes after them) into `out`, `wanted`'s width x height integers that the caller zeroed. Continues
    /// from `resume` when given. Returns where to resume, owned by the caller, or null when the record is
    /// done or empty. Throws `UtilException` 8021 for a record without its marker and 8022 for an invalid
    /// code or a code that needs bits beyond the record.
    State* decompress(const std::uint8_t* record, std::uint32_t length, int* out, const Gen2Rect& recordRect,
                      const Gen2Rect& wanted, const State* resume) const;

    /// Decodes a whole segment up to its closing marker, leaving the stream at the marker. `count` holds
    /// the room of `out` on entry and the values written on return. 8101 short, 8106 without the
    /// segment marker, 8103 when the seek back fails, 8022 when the values do not fit.
    Status decodeData(IOStreamInf& stream, std::int16_t* out, unsigned int& count) const;
    /// The same over `size` bytes in memory; 8022 also when they end before a marker.
    Status decodeData(const std::uint8_t* data, std::size_t size, std::int16_t* out, unsigned int& count) const;

    /// The node that `bit` leads to from `node`: another node, a leaf (kLeaf | symbol) or kEmpty.
    std::uint16_t step(std::uint16_t node, unsigned int bit) const { return bit ? right_[node] : left_[node]; }
    static constexpr std::uint16_t kLeaf = 0x8000;
    static constexpr std::uint16_t kEmpty = 0xFFFF;

private:
    template <class Source> Status decodeSegment(Source& source, std::int16_t* out, unsigned int& count) const;

    const std::uint8_t* counts_;
    const std::uint8_t* symbols_;
    std::vector<std::uint16_t> left_;
    std::vector<std::uint16_t> right_;
};

/// Bins to coefficients and back, over a region of a sub-band.
class Gen2ScalarQuantizer {
public:
    /// `dither` (two bytes: x and y offset into the pattern) may be null. Both must outlive the object.
    Gen2ScalarQuantizer(const Gen2Rect& region, const std::uint8_t* dither)
        : region_(region),
          dither_(dither),
          count_(region.isEmpty() ? 0 : std::uint64_t(region.getWidth()) * std::uint64_t(region.getHeight()))
    {}

    /// Dequantises the region's bins into `out`, then removes the dither. `out` and `bins` do not overlap.
    void decode(float* out, const int* bins, float step) const;
    void decode(float* out, const std::int16_t* bins, float step) const;
    /// Adds the dither to `in` and quantises it.
    void encode(std::int16_t* bins, float* in, float step) const;
    /// Adds `amplitude` times the dither pattern, row-major over the region.
    void dither(float* values, float amplitude) const;

private:
    template <class Bin> void dequantise(float* out, const Bin* bins, float step) const;

    const Gen2Rect& region_;
    const std::uint8_t* dither_;
    std::uint64_t count_;
};

} // namespace Sid
