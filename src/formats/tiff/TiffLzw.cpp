#include "formats/tiff/TiffLzw.h"

#include "formats/tiff/TiffDifferenceVectors.h"
#include "formats/tiff/TiffStrile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr unsigned kClear = 256;
constexpr unsigned kEndOfInformation = 257;
constexpr unsigned kFirstFree = 258;
constexpr int kMinBits = 9;
constexpr int kMaxBits = 12;
constexpr unsigned kTableSize = 1u << kMaxBits;

constexpr std::size_t kChunk = 16;

/// Each byte value at its own place, and room to read a chunk past the last.
constexpr std::array<unsigned char, kClear + kChunk> kLiterals = [] {
    std::array<unsigned char, kClear + kChunk> literals{};
    for (unsigned i = 0; i < kClear; ++i)
        literals[i] = static_cast<unsigned char>(i);
    return literals;
}();

/// Where each code's string lies and how long it is.
struct CodeTable {
    std::array<const unsigned char*, kTableSize> from;
    std::array<std::uint16_t, kTableSize> length;
};

/// Codes of the stream, most significant bit first.
class CodeReader {
public:
    CodeReader(const unsigned char* data, std::size_t count) : at_(data), end_(data + count) {}

    /// The next code `bits` wide, or false when the data holds fewer bits.
    bool next(int bits, unsigned& code)
    {
        if (held_ < bits) {
            refill();
            if (held_ < bits)
                return false;
        }
        code = unsigned(window_ >> (64 - bits));
        window_ <<= bits;
        held_ -= bits;
        return true;
    }

private:
    void refill()
    {
        if (end_ - at_ >= 8) {
            std::uint64_t word = 0;
            for (int i = 0; i < 8; ++i)
                word = (word << 8) | at_[i];
            // The bits past the whole bytes taken are the next bytes' own, so taking them again later changes
            // nothing.
            window_ |= word >> held_;
            at_ += (63 - held_) >> 3;
            held_ |= 56;
            return;
        }
        while (held_ <= 56 && at_ < end_) {
            window_ |= std::uint64_t(*at_++) << (56 - held_);
            held_ += 8;
        }
    }

    const unsigned char* at_;
    const unsigned char* end_;
    std::uint64_t window_ = 0;
    int held_ = 0;
};

/// Undoes horizontal differencing of eight-bit samples, `stride` bytes apart, row by row.
void accumulate(unsigned char* bytes, std::size_t total, std::size_t rowBytes, std::size_t stride)
{
    for (std::size_t row = 0; row < total; row += rowBytes) {
        unsigned char* r = bytes + row;
        if (stride <= 4) {
            sumDifferencesVector(r, rowBytes, stride);
            continue;
        }
        for (std::size_t i = stride; i < rowBytes; ++i)
            r[i] = static_cast<unsigned char>(r[i] + r[i - stride]);
    }
}

} // namespace

bool decodeTiffLzw(const unsigned char* raw, std::size_t count, unsigned char* out, std::size_t bytes)
{
    // Old-style data starts with a zero byte and a set low bit in the next; plain data starts with a clear code.
    if (count < 2 || (raw[0] == 0 && (raw[1] & 1)))
        return false;
    CodeReader reader(raw, count);
    unsigned code = 0;
    if (!reader.next(kMinBits, code) || code != kClear)
        return false;
    // Each code's string lies in what is decoded already, or for a single byte in the literal table. A code is
    // looked up only once it is defined, so only the literals are set here.
    auto table = std::make_unique_for_overwrite<CodeTable>();
    for (unsigned literal = 0; literal < kClear; ++literal) {
        table->from[literal] = kLiterals.data() + literal;
        table->length[literal] = 1;
    }
    unsigned char* const end = out + bytes;
    unsigned char* to = out;
    while (to < end) {
        // After a clear code: a literal that adds nothing to the table.
        int bits = kMinBits;
        do {
            if (!reader.next(bits, code))
                return false;
        } while (code == kClear);
        if (code >= kClear)
            return false;
        const unsigned char* previous = to;
        unsigned previousLength = 1;
        *to++ = static_cast<unsigned char>(code);
        unsigned free = kFirstFree;
        bool cleared = false;
        while (to < end) {
            if (!reader.next(bits, code))
                return false;
            if (code == kClear) {
                cleared = true;
                break;
            }
            if (code == kEndOfInformation || code > free || free >= kTableSize)
                return false;
            // The new entry, the previous string and the first byte of this one, follows the previous string in
            // the output; a code may name it at once.
            table->from[free] = previous;
            table->length[free] = static_cast<std::uint16_t>(previousLength + 1);
            const unsigned char* from = table->from[code];
            const unsigned length = table->length[code];
            if (std::size_t(end - to) >= kTableSize + kChunk && std::uintptr_t(to) - std::uintptr_t(from) >= kChunk) {
                // Whole chunks, each read before it is written, so the string being defined copies rightly too;
                // what passes the string's end is written over by the codes that follow.
                for (unsigned i = 0; i < length; i += kChunk) {
                    std::array<unsigned char, kChunk> chunk;
                    std::memcpy(chunk.data(), from + i, kChunk);
                    std::memcpy(to + i, chunk.data(), kChunk);
                }
            } else {
                const unsigned take = unsigned(std::min<std::size_t>(length, std::size_t(end - to)));
                for (unsigned i = 0; i < take; ++i)
                    to[i] = from[i];
            }
            previous = to;
            previousLength = length;
            to += std::min<std::size_t>(length, std::size_t(end - to));
            ++free;
            if (free == (1u << bits) - 1 && bits < kMaxBits)
                ++bits;
        }
        if (!cleared)
            break;
    }
    return true;
}

bool readTiffLzwStrile(TIFF* tiff, bool tiled, std::uint32_t index, unsigned char* into, tmsize_t bytes,
                       std::vector<unsigned char>& raw)
{
    std::uint16_t compression = 0;
    std::uint16_t bits = 0;
    std::uint16_t fillOrder = 0;
    std::uint16_t predictor = PREDICTOR_NONE;
    std::uint16_t photometric = 0;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t samples = 1;
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &fillOrder);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    if (compression != COMPRESSION_LZW || bits != 8 || fillOrder != FILLORDER_MSB2LSB ||
        photometric == PHOTOMETRIC_YCBCR || !TIFFGetFieldDefaulted(tiff, TIFFTAG_PREDICTOR, &predictor) ||
        (predictor != PREDICTOR_NONE && predictor != PREDICTOR_HORIZONTAL))
        return false;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const tmsize_t size = tiffStrileSize(tiff, tiled, index, bytes);
    const tmsize_t rowBytes = tiled ? TIFFTileRowSize(tiff) : TIFFScanlineSize(tiff);
    const std::uint64_t count = TIFFGetStrileByteCount(tiff, index);
    const std::size_t stride = planar == PLANARCONFIG_SEPARATE ? 1 : std::max<std::uint16_t>(samples, 1);
    // Plain codes are at most twelve bits a byte, with a clear code now and then: more stored bytes than that is
    // not plain data, and is not taken into memory here.
    if (size <= 0 || rowBytes <= 0 || size % rowBytes != 0 || std::size_t(rowBytes) % stride != 0 || count == 0 ||
        count > std::uint64_t(size) * 2 + kChunk * 64)
        return false;
    raw.resize(std::size_t(count));
    const tmsize_t got = tiled ? TIFFReadRawTile(tiff, index, raw.data(), tmsize_t(count))
                               : TIFFReadRawStrip(tiff, index, raw.data(), tmsize_t(count));
    if (got != tmsize_t(count) || !decodeTiffLzw(raw.data(), std::size_t(count), into, std::size_t(size)))
        return false;
    if (predictor == PREDICTOR_HORIZONTAL)
        accumulate(into, std::size_t(size), std::size_t(rowBytes), stride);
    return true;
}
