/*
 * Decodes Huffman-coded wavelet coefficients and converts between quantised bins and floats. The
 * constructor of the decoder turns code counts and symbols into a binary tree; `decompress` then
 * walks it to cut a rectangle out of a record in memory, while `decodeData` walks it over a whole
 * segment from a stream or from memory. Both read symbols through `readSymbol` and `interpret`,
 * each with its own bit reader. The quantiser works on the resulting bins, adding a positional
 * dither before `encode` rounds and taking it off again after `decode`.
 */
#include "sid/gen2/Gen2Coding.h"

#include <cmath>
#include <limits>
#include <memory>

namespace Sid {

// Stored row by row: row r, column c is at r * 128 + c, which is how `dither` addresses it.
const std::array<float, 128 * 128> dither_table = [] {
    std::array<float, 128 * 128> table{};
    constexpr float row0[] = {-0.164586f, 0.124951f, -0.201814f, 0.185233f,
                              0.038652f,  0.142900f, 0.096097f,  -0.065617f};
    constexpr float row1[] = {0.178876f, 0.144467f, 0.039238f, -0.200255f};
    for (std::size_t i = 0; i < std::size(row0); ++i)
        table[i] = row0[i];
    for (std::size_t i = 0; i < std::size(row1); ++i)
        table[128 + i] = row1[i];
    return table;
}();

namespace {

/// Bits of a record held in memory: the coded bytes end at `end`; up to `avail` bytes may be looked at.
/// The byte after every 0xFF is skipped. Fetching ahead is free; taking a bit from beyond the end throws.
struct RecordBits {
    const std::uint8_t* data;
    std::uint32_t end;
    std::uint32_t avail;
    std::uint32_t next = 0;
    std::uint32_t offset = 0;
    std::uint8_t byte = 0;
    unsigned int bit = 0;

    // `offset` is the position of the byte in hand and `next` that of the one to follow. With 0xFF
    // at position 5, `next` becomes 7. Beyond `avail` the byte reads as 0 without touching memory.
    void fetch()
    {
        offset = next;
        byte = next < avail ? data[next] : 0;
        next += byte == 0xFF ? 2 : 1;
    }
    unsigned int get()
    {
        // The test is on taking a bit, not on fetching, so a record whose last bit is its last
        // code ends without an error.
        if (offset >= end)
            throw UtilException(kGen2BadCode);
        const unsigned int value = (byte >> (7 - bit)) & 1u;
        if (++bit == 8) {
            bit = 0;
            fetch();
        }
        return value;
    }
    // The first bit read is the highest: 1, 0, 1 gives 5.
    unsigned int get(int count)
    {
        unsigned int value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 1 | get();
        return value;
    }
};

/// What one symbol means: a coefficient, or a run of zeros.
struct Meaning {
    bool coefficient;
    std::int64_t value;
};

// Walks from the root, node 0, one bit per step, until a leaf gives its symbol in the low eight
// bits. A path that no code uses gives `kEmpty`, which `decompress` treats as an error and
// `decodeSegment` as the end.
template <class Bits> std::uint16_t readSymbol(const Gen2HuffmanDecode& code, Bits& bits)
{
    std::uint16_t node = 0;
    for (;;) {
        const std::uint16_t entry = code.step(node, bits.get());
        if (entry == Gen2HuffmanDecode::kEmpty)
            return entry;
        if (entry & Gen2HuffmanDecode::kLeaf)
            return entry & 0xFF;
        node = entry;
    }
}

// Symbols 0 to 100 are runs of that many zeros. From 107 on the symbol is the coefficient itself
// plus 180: 107 means -73, 180 means 0 and 255 means 75. Those between take their value from the
// next 8 or 16 bits, so the reader must stand right behind the symbol.
template <class Bits> Meaning interpret(unsigned int s, Bits& bits)
{
    switch (s) {
    case 101: return {true, std::int64_t(bits.get(8))};
    case 102: return {true, -std::int64_t(bits.get(8))};
    case 103: return {true, std::int64_t(static_cast<std::int16_t>(bits.get(16)))};
    case 104: return {true, -std::int64_t(static_cast<std::int16_t>(bits.get(16)))};
    case 105: return {false, std::int64_t(bits.get(8))};
    case 106: return {false, std::int64_t(bits.get(16))};
    default: return s >= 107 ? Meaning{true, std::int64_t(s) - 180} : Meaning{false, std::int64_t(s)};
    }
}

} // namespace

// `counts` has 16 entries, the number of codes of each length from 1 to 16, and `symbols` one byte
// per code in the same order. More than 256 codes, or lengths that cannot form a prefix code,
// throw.
Gen2HuffmanDecode::Gen2HuffmanDecode(const std::uint8_t* counts, const std::uint8_t* symbols)
    : counts_(counts), symbols_(symbols)
{
    int total = 0;
    for (int i = 0; i < 16; ++i)
        total += counts[i];
    if (total > 256)
        throw UtilException(kGen2BadCode);
    // One more than the 256 codes, for the 0 that ends the list.
    std::array<int, 257> sizes{};
    int count = 0;
    gen_size_table(count, sizes.data());
    std::array<std::uint16_t, 256> codes{};
    if (count > 0 && !gen_code_table(sizes.data(), codes.data()))
        throw UtilException(kGen2BadCode);
    build_tree(codes.data(), sizes.data(), symbols);
}

// Lists the length of each code: counts of 0, 2, 1 give 2, 2, 3 and the closing 0.
void Gen2HuffmanDecode::gen_size_table(int& count, int* sizes) const
{
    count = 0;
    for (int length = 1; length <= 16; ++length)
        for (int i = 0; i < counts_[length - 1] && count < 256; ++i)
            sizes[count++] = length;
    sizes[count] = 0;
}

// Numbers the codes in order, appending a zero bit whenever the length grows: lengths 2, 2, 3 give
// 00, 01, 100. The lengths must not decrease.
bool Gen2HuffmanDecode::gen_code_table(const int* sizes, std::uint16_t* codes) const
{
    std::uint32_t code = 0;
    int size = sizes[0];
    for (int k = 0; sizes[k] != 0; ++k) {
        while (size < sizes[k]) {
            code <<= 1;
            ++size;
        }
        // Too many codes for the length: a third code of length 1 would be 2, which does not fit
        // in one bit.
        if (code >= (1u << size))
            return false;
        codes[k] = static_cast<std::uint16_t>(code++);
    }
    return true;
}

void Gen2HuffmanDecode::build_tree(const std::uint16_t* codes, const int* sizes, const std::uint8_t* symbols)
{
    // Each code adds at most one node per bit but its last, which bounds the tree.
    std::size_t bound = 1;
    for (int k = 0; sizes[k] != 0; ++k)
        bound += static_cast<std::size_t>(sizes[k] - 1);
    left_.assign(bound, kEmpty);
    right_.assign(bound, kEmpty);
    // Node 0 is the root, so new nodes count from 1. For 00, 01, 100 the bound is 5 and nodes 0 to
    // 3 are used.
    std::uint16_t nextNode = 1;
    for (int k = 0; sizes[k] != 0; ++k) {
        std::uint16_t node = 0;
        for (int b = sizes[k] - 1; b > 0; --b) {
            std::uint16_t& entry = (codes[k] >> b) & 1 ? right_[node] : left_[node];
            if (entry == kEmpty)
                entry = nextNode++;
            node = entry;
        }
        ((codes[k] & 1) ? right_[node] : left_[node]) = static_cast<std::uint16_t>(kLeaf | symbols[k]);
    }
}

// Writes only coefficients, not runs of zeros, so the caller clears `out` beforehand. `out` is
// packed to the width of `wanted`, whose corners are inclusive. With `resume` the read goes on
// where an earlier call stopped, and `wanted` must lie beyond the coefficients already passed. The
// caller owns the returned state; null means that nothing remains to resume.
Gen2HuffmanDecode::State* Gen2HuffmanDecode::decompress(const std::uint8_t* record, std::uint32_t length, int* out,
                                                        const Gen2Rect& recordRect, const Gen2Rect& wanted,
                                                        const State* resume) const
{
    // Up to two bytes behind the coded ones may be fetched, so the buffer must be readable for
    // `length` + 2 bytes.
    RecordBits bits{record, length, length + 2};
    std::int64_t i = 0;
    if (resume != nullptr) {
        bits.next = resume->nextByte;
        bits.byte = resume->currentByte;
        bits.bit = resume->bitPosition;
        bits.offset = resume->currentOffset;
        i = resume->coefficientIndex;
    } else {
        if (record[0] != 0xFF || record[1] != 0xA3)
            throw UtilException(kGen2BadRecord);
        auto byteAt = [&](std::uint32_t i) -> std::uint8_t { return i < bits.avail ? record[i] : 0; };
        // A marker right behind the header means that no coefficient is coded; `out` stays as it
        // was.
        if (byteAt(2) == 0xFF && byteAt(3) != 0)
            return nullptr;
        bits.next = 2;
        bits.fetch();
    }

    const std::int64_t W = std::int64_t{recordRect.x1} - recordRect.x0 + 1;
    const std::int64_t w = std::int64_t{wanted.x1} - wanted.x0 + 1;
    const std::int64_t h = std::int64_t{wanted.y1} - wanted.y0 + 1;
    const std::int64_t firstRow = std::int64_t{wanted.y0} - recordRect.y0;
    const std::int64_t column = std::int64_t{wanted.x0} - recordRect.x0;
    std::int64_t r = 0;
    auto rowStart = [&](std::int64_t row) { return (firstRow + row) * W + column; };
    std::int64_t start = rowStart(0);
    // Moves to the next wanted row once `i` has passed the current one; a long run may cross
    // several. In a record 8 wide with columns 2 to 4 wanted from row 1, `start` is 10; `i` = 11
    // goes to `out[1]`, and `i` = 13 moves `start` to 18.
    auto settle = [&] {
        while (r < h && i >= start + w)
            start = rowStart(++r);
    };
    settle();
    while (r < h) {
        const std::uint16_t symbol = readSymbol(*this, bits);
        if (symbol == kEmpty)
            throw UtilException(kGen2BadCode);
        const Meaning m = interpret(symbol, bits);
        if (m.coefficient) {
            if (i >= start)
                out[r * w + (i - start)] = static_cast<int>(m.value);
            ++i;
        } else {
            i += m.value;
        }
        settle();
    }
    // The rectangle ends at the record's last corner, so no later call can need more.
    if (wanted.x1 == recordRect.x1 && wanted.y1 == recordRect.y1)
        return nullptr;
    auto state = std::make_unique<State>();
    state->nextByte = bits.next;
    state->currentByte = bits.byte;
    state->bitPosition = bits.bit;
    state->coefficientIndex = i;
    state->currentOffset = bits.offset;
    return state.release();
}

namespace {

/// Bits of a segment that ends at a marker: reaching the marker stops the decode.
template <class ByteSource> struct SegmentBits {
    ByteSource& source;
    std::uint8_t byte = 0;
    unsigned int bit = 0;
    bool atMarker = false;
    Status status = kSuccess;

    struct Stop {};

    /// Fetches the next data byte; false at a marker or when the data end.
    bool fetch()
    {
        std::uint8_t b = 0;
        if (!source.take(b)) {
            status = source.shortStatus();
            return false;
        }
        // 0xFF followed by 0 is the data byte 0xFF; followed by anything else it is a marker, and
        // the source is set back to stand before it.
        if (b == 0xFF) {
            std::uint8_t after = 0;
            if (!source.take(after)) {
                status = source.shortStatus();
                return false;
            }
            if (after != 0) {
                atMarker = true;
                status = source.backTwo();
                return false;
            }
        }
        byte = b;
        bit = 0;
        return true;
    }
    unsigned int get()
    {
        // After a failed fetch `bit` is still 8, so this test must come before the shift.
        if (atMarker || status != kSuccess)
            throw Stop{};
        const unsigned int value = (byte >> (7 - bit)) & 1u;
        if (++bit == 8)
            fetch();
        return value;
    }
    unsigned int get(int count)
    {
        unsigned int value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 1 | get();
        return value;
    }
};

// The two sources differ in how they report an early end, and `decodeSegment` tells them apart by
// that status.
struct StreamSource {
    IOStreamInf& stream;
    bool take(std::uint8_t& b) { return stream.read(&b, 1) == 1; }
    Status shortStatus() const { return kGen2ShortRead; }
    Status backTwo() { return stream.seek(-2, kSeekFromCurrent) == kSuccess ? kSuccess : kGen2StreamFailed; }
};

struct MemorySource {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
    bool take(std::uint8_t& b)
    {
        if (pos >= size)
            return false;
        b = data[pos++];
        return true;
    }
    Status shortStatus() const { return kGen2BadCode; }
    Status backTwo()
    {
        // Called only after two successful takes, so `pos` is at least 2.
        pos -= 2;
        return kSuccess;
    }
};

} // namespace

// `count` comes in as the room in `out` and goes out as the number written, on failure too. A path
// without a code or a marker ends the segment with success.
template <class Source>
Status Gen2HuffmanDecode::decodeSegment(Source& source, std::int16_t* out, unsigned int& count) const
{
    const unsigned int room = count;
    count = 0;
    std::uint8_t marker[2];
    if (!source.take(marker[0]) || !source.take(marker[1]))
        return source.shortStatus() == kGen2BadCode ? kGen2BadFormat : kGen2ShortRead;
    if (marker[0] != 0xFF || marker[1] != 0xA3)
        return kGen2BadFormat;
    SegmentBits<Source> bits{source};
    if (!bits.fetch())
        return bits.status;
    for (;;) {
        Meaning m{};
        try {
            const std::uint16_t symbol = readSymbol(*this, bits);
            if (symbol == kEmpty)
                return kSuccess;
            m = interpret(symbol, bits);
        } catch (const typename SegmentBits<Source>::Stop&) {
            // The data ended inside a symbol, as padding bits before a marker do; the unfinished
            // symbol is dropped.
            return bits.status;
        }
        const std::int64_t n = m.coefficient ? 1 : m.value;
        // Checked before anything is written: with room for 10 and 8 written, a run of 3 fails and
        // `count` stays 8.
        if (n > std::int64_t{room} - count)
            return kGen2BadCode;
        for (std::int64_t k = 0; k < n; ++k)
            out[count++] = m.coefficient ? static_cast<std::int16_t>(m.value) : std::int16_t{0};
        // `get` fetches ahead, so a marker behind the last whole symbol is already known here.
        if (bits.atMarker || bits.status != kSuccess)
            return bits.status;
    }
}

Status Gen2HuffmanDecode::decodeData(IOStreamInf& stream, std::int16_t* out, unsigned int& count) const
{
    StreamSource source{stream};
    return decodeSegment(source, out, count);
}

Status Gen2HuffmanDecode::decodeData(const std::uint8_t* data, std::size_t size, std::int16_t* out,
                                     unsigned int& count) const
{
    MemorySource source{data, size};
    return decodeSegment(source, out, count);
}

// A nonzero bin is rebuilt 0.06 steps further from zero than its multiple of the step: bin 3 at
// step 2 gives (3 - 0.44) * 2 + 1 = 6.12, and -3 gives -6.12.
template <class Bin> void Gen2ScalarQuantizer::dequantise(float* out, const Bin* bins, float step) const
{
    if (step == 0.0f) {
        for (std::uint64_t i = 0; i < count_; ++i)
            out[i] = 0.0f;
        return;
    }
    const long double s = step;
    const long double half = s * 0.5f;
    constexpr long double kOffset = 0.44f;
    for (std::uint64_t i = 0; i < count_; ++i) {
        const long double q = bins[i];
        if (bins[i] > 0)
            out[i] = static_cast<float>((q - kOffset) * s + half);
        else if (bins[i] < 0)
            out[i] = static_cast<float>((q + kOffset) * s - half);
        else
            out[i] = 0.0f;
    }
    // The negative step takes off what `encode` added, on zero bins as well.
    if (dither_ != nullptr)
        dither(out, -step);
}

void Gen2ScalarQuantizer::decode(float* out, const int* bins, float step) const
{
    dequantise(out, bins, step);
}

void Gen2ScalarQuantizer::decode(float* out, const std::int16_t* bins, float step) const
{
    dequantise(out, bins, step);
}

// Rounds to the nearest bin, halves away from zero: at step 2, values from 3 up to but not
// including 5 give 2, and those strictly between -1 and 1 give 0. With a dither set, `in` is
// changed in place.
void Gen2ScalarQuantizer::encode(std::int16_t* bins, float* in, float step) const
{
    if (step == 0.0f) {
        for (std::uint64_t i = 0; i < count_; ++i)
            bins[i] = 0;
        return;
    }
    if (dither_ != nullptr)
        dither(in, step);
    const long double s = step;
    const long double half = s * 0.5f;
    for (std::uint64_t i = 0; i < count_; ++i) {
        const long double x = in[i];
        long double q = 0;
        if (x <= -half)
            q = std::trunc((x + half) / s) - 1;
        else if (x >= half)
            q = std::trunc((x - half) / s) + 1;
        // Clamped first, since converting a value outside the range of 16 bits is undefined.
        bins[i] = static_cast<std::int16_t>(std::clamp<long double>(q, -32768, 32767));
    }
}

// The pattern hangs on absolute positions, so neighbouring regions continue it without a seam.
// `values` must hold width times height floats.
void Gen2ScalarQuantizer::dither(float* values, float amplitude) const
{
    if (count_ == 0)
        return;
    const long double a = amplitude;
    // A negative `region_.x0` wraps modulo 2^64, a multiple of 128, so the column stays right: -1
    // with no offset gives 127.
    const std::uint64_t x =
        std::uint64_t{dither_ != nullptr ? dither_[0] : 0u} + static_cast<std::uint64_t>(region_.x0);
    std::uint64_t row =
        (std::uint64_t{dither_ != nullptr ? dither_[1] : 0u} + static_cast<std::uint64_t>(region_.y0)) % 128;
    const std::uint64_t c0 = x % 128;
    const std::int64_t width = region_.getWidth();
    const std::int64_t height = region_.getHeight();
    for (std::int64_t r = 0; r < height; ++r) {
        const float* pattern = &dither_table[row * 128];
        float* line = values + r * width;
        for (std::int64_t j = 0; j < width; ++j)
            line[j] = static_cast<float>(line[j] + pattern[(c0 + static_cast<std::uint64_t>(j)) % 128] * a);
        row = (row + 1) % 128;
    }
}

} // namespace Sid
