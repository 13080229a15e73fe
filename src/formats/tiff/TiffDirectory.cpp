/*
 * Reads libtiff's current directory into a TiffDirectoryInfo, decides whether it can be read and
 * as how many frames, and works out how the pixels of one frame are stored in the file and held in
 * memory. TiffDirectoryInfo::read comes first, screenTiffDirectory then judges its result, and
 * TiffFrameLayout::make counts on a directory that passed screening. Where libtiff repairs or
 * drops something silently, StoredDirectory reads the entries again as the file holds them,
 * through the handle's own procedures. The same raw entries let tiffDirectoryIsWhole find data
 * that lies outside the file, and further functions put damage and unread layouts into words. Two
 * more look up the first directory's offset and size from a path without libtiff.
 */
#include "formats/tiff/TiffDirectory.h"

#include "formats/common/DecodedSize.h"

#include <ovin/pixel/DataModel.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <tuple>

#include <sys/types.h>

using Ovin::DataModel;
using Ovin::DataModelAttributes;

namespace {

// Screening compares one strip's size in memory with this. Above it only one-bit data and plain
// RGB of simple compressions get through, as a single frame; a strip of exactly this size is still
// screened as usual.
constexpr std::int64_t kLargeScreenedStrip = std::int64_t(1) << 29; // 512 MiB
// A strip above this marks the layout's `largeStrips`, for the compressions and photometrics that
// TiffFrameLayout::make lists.
constexpr std::int64_t kLargeStrip = 0xA00000;                      // 10 MiB
// Compared as a prefix of the image description, without the terminating zero, so the line breaks
// and spaces must stay exactly as they are.
constexpr char kBandList[] = "{\n  bandList = \n";
constexpr char kRemoteSensingSoftware[] = "Copyright 1991 - 1999 by ERDAS, Inc";

// Rounds a bit count up to the next depth there is: 12 bits take 16, 24 take 32 and 48 take 64.
// Counts above 64 also answer 64, so a caller has to bound them itself.
DataModelAttributes::BitsPerPixel depthOf(int bits)
{
    if (bits <= 1)
        return DataModelAttributes::kBits1;
    if (bits <= 8)
        return DataModelAttributes::kBits8;
    if (bits <= 16)
        return DataModelAttributes::kBits16;
    if (bits <= 32)
        return DataModelAttributes::kBits32;
    return DataModelAttributes::kBits64;
}

/// Bits of one screened pixel: one sample for gray, the colour samples otherwise.
int screenedBits(const TiffDirectoryInfo& info)
{
    if (info.gray())
        return info.bitsPerSample;
    // A negative count of colour samples is taken as none, so that the bits, and the strip size
    // worked out from them, do not turn negative.
    return info.bitsPerSample * std::max(info.colourSamples(), 0);
}

// Refuses zero as well as too much, because storedRowBytes answers 0 for a row that does not fit
// an int.
bool fitsInt(std::int64_t value)
{
    return value > 0 && value <= INT_MAX;
}

/// Frames whose rows, tiles or tile bands do not fit an int cannot be read.
bool sizesFit(const TiffDirectoryInfo& info)
{
    if (info.width == 0 || info.height == 0 || info.width > INT_MAX || info.height > INT_MAX)
        return false;
    // The row is measured at 32 bits a pixel whatever the directory's depth, since no frame that
    // passes screening is held wider than that.
    const std::int64_t outputRow = DataModel::bytesPerRowLong(info.width, DataModelAttributes::kBits32);
    if (!fitsInt(info.storedRowBytes()) || !fitsInt(outputRow))
        return false;
    if (!info.tiled)
        return true;
    // Zero has to be refused before the tile width divides the image width below.
    if (info.tileWidth == 0 || info.tileLength == 0 || info.tileWidth > INT_MAX || info.tileLength > INT_MAX)
        return false;
    const std::int64_t tilePixels = std::int64_t(info.tileWidth) * info.tileLength;
    const std::int64_t samples = info.planar == PLANARCONFIG_CONTIG ? info.samplesPerPixel : 1;
    // A tile has to fit both as stored and at four bytes a pixel. A tile of 256 x 256 with one
    // eight-bit sample stores 65536 bytes but counts here as 262144.
    const std::int64_t tileBytes = std::max((tilePixels * samples * info.bitsPerSample + 7) / 8, tilePixels * 4);
    // Rounded up, so that a tile reaching past the right edge counts: 1000 pixels over tiles of
    // 256 make 4.
    const std::int64_t across = (std::int64_t(info.width) + info.tileWidth - 1) / info.tileWidth;
    // A whole row of tiles must fit an int too. Dividing INT_MAX by the tiles across asks the same
    // as multiplying, without a product that could overflow; with 4 across a tile may have
    // 536870911 bytes.
    return fitsInt(tileBytes) && tileBytes <= INT_MAX / across;
}

/// Bytes of one value of a directory entry's type; 0 for types that libtiff skips.
std::uint64_t typeBytes(std::uint16_t type)
{
    switch (type) {
    case TIFF_BYTE:
    case TIFF_ASCII:
    case TIFF_SBYTE:
    case TIFF_UNDEFINED: return 1;
    case TIFF_SHORT:
    case TIFF_SSHORT: return 2;
    case TIFF_LONG:
    case TIFF_SLONG:
    case TIFF_FLOAT:
    case TIFF_IFD: return 4;
    case TIFF_RATIONAL:
    case TIFF_SRATIONAL:
    case TIFF_DOUBLE:
    case TIFF_LONG8:
    case TIFF_SLONG8:
    case TIFF_IFD8: return 8;
    // The caller must test for this 0 before it divides the file's size by the result.
    default: return 0;
    }
}

bool isInteger(std::uint16_t type)
{
    switch (type) {
    case TIFF_BYTE:
    case TIFF_SBYTE:
    case TIFF_SHORT:
    case TIFF_SSHORT:
    case TIFF_LONG:
    case TIFF_SLONG:
    case TIFF_LONG8:
    case TIFF_SLONG8: return true;
    default: return false;
    }
}

// Tells directoryIsWhole for which types the top bit of a value is a sign.
bool isSigned(std::uint16_t type)
{
    return type == TIFF_SBYTE || type == TIFF_SSHORT || type == TIFF_SLONG || type == TIFF_SLONG8;
}

/// Reads `bytes` at `offset` through the handle's own procedures.
bool readAt(TIFF* tiff, std::uint64_t offset, void* out, std::size_t bytes)
{
    // Going through the handle's procedures works for whatever source the handle was opened on,
    // and moves that source's position. A seek that lands elsewhere or a short read is a failure,
    // after which `out` may be partly filled.
    thandle_t client = TIFFClientdata(tiff);
    if (TIFFGetSeekProc(tiff)(client, offset, SEEK_SET) != offset)
        return false;
    return TIFFGetReadProc(tiff)(client, out, tmsize_t(bytes)) == tmsize_t(bytes);
}

/// An unsigned field of `bytes` bytes in the file's byte order.
std::uint64_t fieldAt(const unsigned char* p, int bytes, bool bigEndian)
{
    // Builds the value from its lowest byte up. The bytes 01 02 give 258 in big-endian order,
    // where the last byte is taken first, and 513 in little-endian order. `bytes` may be 8 at
    // most, or the shift would exceed the 64 bits.
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= std::uint64_t(p[bigEndian ? bytes - 1 - i : i]) << (8 * i);
    return value;
}

/// The entries of the handle's current directory as the file stores them.
struct StoredDirectory {
    // Selects the entry layout used throughout: a BigTIFF entry has 20 bytes with count and value
    // of 8 each, a classic one 12 bytes with count and value of 4 each. Tag and type take 2 bytes
    // apiece in both.
    bool big = false;
    bool bigEndian = false;
    std::uint64_t fileBytes = 0;
    std::uint64_t entries = 0;
    // The entries back to back, still in the file's byte order. The lookups below need a `read`
    // that answered true: one that failed can leave `entries` set with no table of that length
    // behind it.
    std::vector<unsigned char> table;

    /// False when the directory cannot be read from the file, saying why in `damage` when given.
    bool read(TIFF* tiff, std::string* damage = nullptr)
    {
        auto fail = [&](const std::string& why) {
            if (damage)
                *damage = why;
            return false;
        };
        big = TIFFIsBigTIFF(tiff) != 0;
        // The header's byte order mark says how the file's fields are stored.
        unsigned char mark[2] = {};
        if (!readAt(tiff, 0, mark, 2))
            return fail("its header cannot be read");
        bigEndian = mark[0] == 'M';
        fileBytes = TIFFGetSizeProc(tiff)(TIFFClientdata(tiff));
        // The directory is the one the handle is on, so the caller must have moved libtiff to it
        // beforehand.
        const std::uint64_t start = TIFFCurrentDirOffset(tiff);
        const std::string directory = "the directory at offset " + std::to_string(start);
        const int countBytes = big ? 8 : 2;
        unsigned char head[8] = {};
        if (!readAt(tiff, start, head, std::size_t(countBytes)))
            return fail(directory + " cannot be read");
        entries = fieldAt(head, countBytes, bigEndian);
        // A classic count has two bytes and cannot exceed this; a BigTIFF count has eight and
        // could ask for an enormous table. The limit keeps the table at 65535 x 20 = 1310700 bytes
        // at most, before anything is allocated.
        if (entries > 0xFFFF)
            return fail(directory + " counts " + std::to_string(entries) + " entries");
        table.resize(std::size_t(entries) * std::size_t(big ? 20 : 12));
        if (!table.empty() && !readAt(tiff, start + std::uint64_t(countBytes), table.data(), table.size()))
            return fail(directory + " runs past the end of the file");
        return true;
    }

    /// The count of values of entry `tag`, or -1 when there is none.
    std::int64_t count(std::uint16_t tag) const
    {
        const unsigned char* entry = find(tag);
        // The count is held to INT64_MAX because a larger one would turn negative in the cast and
        // could be taken for the -1 that means no entry.
        return entry ? std::int64_t(std::min<std::uint64_t>(fieldAt(entry + 4, big ? 8 : 4, bigEndian), INT64_MAX))
                     : -1;
    }

    /// The value of entry `tag` when it holds one short, or -1.
    std::int64_t shortValue(std::uint16_t tag) const
    {
        const unsigned char* entry = find(tag);
        if (!entry || fieldAt(entry + 2, 2, bigEndian) != TIFF_SHORT || fieldAt(entry + 4, big ? 8 : 4, bigEndian) != 1)
            return -1;
        // A single short lies in the entry itself, in the first two bytes of the value field in
        // either byte order, so nothing more is read from the file.
        return std::int64_t(fieldAt(entry + (big ? 12 : 8), 2, bigEndian));
    }

    // Goes through the entries in file order without relying on them being sorted by tag; of
    // duplicates the first is found. The pointer leads into `table` and lasts until the next
    // `read`.
    const unsigned char* find(std::uint16_t tag) const
    {
        const std::uint64_t entryBytes = big ? 20 : 12;
        for (std::uint64_t i = 0; i < entries; ++i) {
            const unsigned char* entry = table.data() + i * entryBytes;
            if (fieldAt(entry, 2, bigEndian) == tag)
                return entry;
        }
        return nullptr;
    }
};

/// The start-of-frame marker and precision of the JPEG data of the first strip or tile, found by walking its
/// marker segments; both 0 when they cannot be found.
std::pair<std::uint8_t, std::uint8_t> jpegFrameOf(TIFF* tiff)
{
    // Tables and application data come before the frame header, in far fewer bytes than this.
    constexpr std::uint64_t kLookedAt = 64 << 10;
    if (TIFFNumberOfStrips(tiff) == 0)
        return {0, 0};
    const std::uint64_t offset = TIFFGetStrileOffset(tiff, 0);
    const std::uint64_t fileBytes = TIFFGetSizeProc(tiff)(TIFFClientdata(tiff));
    // Looks at no more than the strile's own bytes, so that the walk does not run into the data of
    // the next one.
    const std::uint64_t count = std::min(TIFFGetStrileByteCount(tiff, 0), kLookedAt);
    if (offset >= fileBytes || count < 4)
        return {0, 0};
    std::vector<unsigned char> bytes(std::size_t(std::min(count, fileBytes - offset)));
    if (!readAt(tiff, offset, bytes.data(), bytes.size()) || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return {0, 0};
    // Starts behind the two bytes of the start-of-image marker. Each turn needs four bytes: 0xFF,
    // the marker and the two of the segment's length.
    std::size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != 0xFF)
            return {0, 0};
        const unsigned marker = bytes[at + 1];
        if (marker == 0xFF) { // a fill byte
            ++at;
            continue;
        }
        // The start-of-frame markers are 0xC0 to 0xCF without three: 0xC4 defines Huffman tables,
        // 0xC8 is reserved and 0xCC sets arithmetic coding conditions.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        // The precision is the byte behind the segment's length. When the bytes looked at end
        // before it, the answer is 0, which readByLibtiff takes as unknown and lets pass.
        if (frame)
            return {std::uint8_t(marker), at + 4 < bytes.size() ? bytes[at + 4] : std::uint8_t(0)};
        // A scan or a marker without a length before the frame header: not a frame this walk can find.
        if (marker == 0xDA || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9))
            return {0, 0};
        // The length counts its own two bytes but not the marker's. FF DB 00 43 says 67, so the
        // next marker is 69 bytes on. Even a length of 0 moves the walk forward by 2, so it comes
        // to an end.
        at += 2 + ((std::size_t(bytes[at + 2]) << 8) | bytes[at + 3]);
    }
    return {0, 0};
}

/// Whether every strip or tile that holds bytes can decode to what the directory declares for it: deflate, LZW
/// and PackBits data within their greatest expansion, uncompressed data within the file from its offset. A strip or
/// tile without bytes reads as zeros. The striles are libtiff's, which may have cut one uncompressed strip into many.
bool strilesCanHold(TIFF* tiff, std::uint64_t fileBytes, std::string& damage)
{
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    const std::uint64_t expansion = tiffExpansion(compression);
    // An expansion of 0 means that no limit is known for the compression, so there is nothing to
    // hold the byte counts against.
    if (compression != COMPRESSION_NONE && expansion == 0)
        return true;
    const bool tiled = TIFFIsTiled(tiff) != 0;
    std::uint32_t height = 0, rowsPerStrip = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // Without the tag libtiff answers the greatest 32-bit number, meaning one strip for the whole
    // image. Cutting it to the height makes the strip sizes below those of real rows.
    if (rowsPerStrip == 0 || rowsPerStrip > height)
        rowsPerStrip = height;
    // Strips down one plane; the last of them holds what rows are left.
    const std::uint64_t down = tiled || height == 0 ? 1 : (std::uint64_t(height) + rowsPerStrip - 1) / rowsPerStrip;
    const std::uint64_t whole =
        tiled ? std::uint64_t(TIFFTileSize64(tiff)) : std::uint64_t(TIFFVStripSize64(tiff, rowsPerStrip));
    // With 1000 rows in strips of 300 there are 4 strips down, and the last holds 1000 - 3 x 300 =
    // 100 rows. Judging it by a whole strip's size would report damage in a good file.
    const std::uint64_t last =
        tiled ? whole : std::uint64_t(TIFFVStripSize64(tiff, std::uint32_t(height - (down - 1) * rowsPerStrip)));
    const std::uint32_t striles = TIFFNumberOfStrips(tiff);
    for (std::uint32_t strile = 0; strile < striles; ++strile) {
        const std::uint64_t count = TIFFGetStrileByteCount(tiff, strile);
        if (count == 0)
            continue;
        // Separate planes follow one another, each with its own short last strip: with 4 down,
        // strips 3, 7 and 11. For tiles `down` is 1, so this picks `last` for each of them, which
        // equals `whole`.
        const std::uint64_t decoded = strile % down == down - 1 ? last : whole;
        const std::string named = (tiled ? "tile " : "strip ") + std::to_string(strile);
        if (compression == COMPRESSION_NONE) {
            const std::uint64_t offset = TIFFGetStrileOffset(tiff, strile);
            // Measures the room for the decoded size rather than the stated byte count. The offset
            // is compared first, so that the subtraction cannot wrap below zero.
            if (offset > fileBytes || decoded > fileBytes - offset) {
                damage = named + " of " + std::to_string(decoded) + " bytes at offset " + std::to_string(offset) +
                         " runs past the end of the file, at " + std::to_string(fileBytes) + " bytes";
                return false;
            }
        } else if (!InternalFormats::decodedSizeFits(count, decoded, expansion)) {
            damage = named + " holds " + std::to_string(count) + " bytes, which cannot decode to the " +
                     std::to_string(decoded) + " it stands for";
            return false;
        }
    }
    return true;
}

/// One gray sample of eight bits whose first extra sample is alpha: a frame of RGBA, not a frame a sample.
bool grayWithAlpha(const TiffDirectoryInfo& info)
{
    // Screening and layout both ask this and have to agree: screening then counts one frame
    // instead of one a sample, and the layout makes that frame RGBA.
    if (!info.gray() || info.bitsPerSample != 8 || info.colourSamples() != 1 || info.extraSamples.empty())
        return false;
    const int kind = info.extraSamples.front();
    return kind == EXTRASAMPLE_ASSOCALPHA || kind == EXTRASAMPLE_UNASSALPHA;
}

/// Whether libtiff's decoders and its RGBA reader, which read separated and most YCbCr data, take the layout.
bool readByLibtiff(const TiffDirectoryInfo& info)
{
    if (info.compression == COMPRESSION_JPEG) {
        // libjpeg decodes eight-bit samples of the sequential and progressive processes, Huffman or arithmetic
        // coded; not the lossless and hierarchical ones, nor twelve-bit samples.
        const unsigned process = info.jpegProcess;
        const bool sequential =
            process == 0 || process == 0xC0 || process == 0xC1 || process == 0xC2 || process == 0xC9 || process == 0xCA;
        // A process or precision of 0 means that jpegFrameOf found no frame header. Such data is
        // let through here rather than refused on a guess.
        if (info.bitsPerSample != 8 || !sequential || (info.jpegPrecision != 0 && info.jpegPrecision != 8))
            return false;
    }
    // libtiff's RGBA reader turns separated data into colour only for the CMYK ink set.
    if (info.photometric == PHOTOMETRIC_SEPARATED && info.inkSet != INKSET_CMYK)
        return false;
    if (info.photometric == PHOTOMETRIC_YCBCR) {
        const unsigned across = info.ycbcrSubsampling[0], down = info.ycbcrSubsampling[1];
        if (info.planar == PLANARCONFIG_SEPARATE)
            return across == 1 && down == 1;
        // JPEG data comes as RGB from libjpeg; the RGBA reader takes these subsamplings of other data.
        const bool known = (across == 1 || across == 2 || across == 4) && (down == 1 || down == 2 || down == 4) &&
                           !(down == 4 && across != 4);
        // Of data other than JPEG, subsampling by 2 x 2 and by 4 x 4 is taken but 2 x 4 is not, as
        // four rows down go only with four columns across.
        return info.compression == COMPRESSION_JPEG || known;
    }
    return true;
}

// One row of the tables that nameOf searches from the front.
struct Name {
    int value;
    const char* name;
};

// The array is taken by reference so that its length comes from the table itself. A value that is
// not listed is named by number: compression 12345 becomes "compression 12345".
template <std::size_t N> std::string nameOf(const Name (&names)[N], int value, const std::string& otherwise)
{
    for (const Name& entry : names)
        if (entry.value == value)
            return entry.name;
    return otherwise + " " + std::to_string(value);
}

constexpr int kPhotometricLinearRaw = 34892; // of digital negatives

/// The photometric interpretations, with the samples that each takes without extra ones.
constexpr struct {
    int value;
    const char* name;
    // The number of samples that needs no mention: tiffUnreadLayout states the count only when the
    // directory has another one or has extra samples.
    int samples;
} kPhotometrics[] = {
    {PHOTOMETRIC_MINISWHITE, "gray", 1},
    {PHOTOMETRIC_MINISBLACK, "gray", 1},
    {PHOTOMETRIC_RGB, "RGB", 3},
    {PHOTOMETRIC_PALETTE, "palette", 1},
    {PHOTOMETRIC_MASK, "mask", 1},
    {PHOTOMETRIC_SEPARATED, "CMYK", 4},
    {PHOTOMETRIC_YCBCR, "YCbCr", 3},
    {PHOTOMETRIC_CIELAB, "CIE L*a*b*", 3},
    {PHOTOMETRIC_ICCLAB, "ICC L*a*b*", 3},
    {PHOTOMETRIC_ITULAB, "ITU L*a*b*", 3},
    {PHOTOMETRIC_CFA, "colour filter array", 1},
    {PHOTOMETRIC_LOGL, "LogL", 1},
    {PHOTOMETRIC_LOGLUV, "LogLuv", 3},
    {kPhotometricLinearRaw, "linear raw", 3},
};

/// The sample formats, as words after the bit count.
constexpr Name kSampleFormats[] = {
    {SAMPLEFORMAT_UINT, ""},
    {SAMPLEFORMAT_INT, " signed"},
    {SAMPLEFORMAT_IEEEFP, " floating-point"},
    {SAMPLEFORMAT_VOID, ""},
    {SAMPLEFORMAT_COMPLEXINT, " complex signed"},
    {SAMPLEFORMAT_COMPLEXIEEEFP, " complex floating-point"},
};

// Only the wording of messages rests on this table. Adding a compression here does not make it
// readable, and one left out is named by its number.
constexpr Name kCompressions[] = {
    {COMPRESSION_NONE, "no compression"},
    {COMPRESSION_CCITTRLE, "CCITT RLE"},
    {COMPRESSION_CCITTFAX3, "CCITT Group 3"},
    {COMPRESSION_CCITTFAX4, "CCITT Group 4"},
    {COMPRESSION_LZW, "LZW"},
    {COMPRESSION_OJPEG, "old-style JPEG"},
    {COMPRESSION_JPEG, "JPEG"},
    {COMPRESSION_ADOBE_DEFLATE, "Deflate"},
    {COMPRESSION_PACKBITS, "PackBits"},
    {COMPRESSION_DEFLATE, "Deflate"},
    {COMPRESSION_SGILOG, "SGI LogLuv"},
    {COMPRESSION_SGILOG24, "SGI LogLuv 24-bit"},
    {COMPRESSION_JP2000, "JPEG 2000"},
    {COMPRESSION_LERC, "LERC"},
    {COMPRESSION_LZMA, "LZMA"},
    {COMPRESSION_ZSTD, "Zstandard"},
    {COMPRESSION_WEBP, "WebP"},
    {COMPRESSION_JXL, "JPEG XL"},
};

/// The JPEG processes that libjpeg does not decode, by start-of-frame marker.
constexpr Name kUndecodedJpegProcesses[] = {
    {0xC3, "lossless"}, {0xC5, "hierarchical"}, {0xC6, "hierarchical"}, {0xC7, "hierarchical"},
    {0xCB, "lossless"}, {0xCD, "hierarchical"}, {0xCE, "hierarchical"}, {0xCF, "hierarchical"},
};

/// "a" or "an" before `words`, which start with a number of bits.
std::string withArticle(const std::string& words)
{
    // Decides by how the number is spoken: eight, eleven and eighteen start with a vowel, and so
    // does anything beginning with 8. The hyphen in "11-" and "18-" keeps 112 out, which is spoken
    // "one hundred".
    const bool vowel = words[0] == '8' || words.rfind("11-", 0) == 0 || words.rfind("18-", 0) == 0;
    return (vowel ? "an " : "a ") + words;
}

/// What of the directory's JPEG data libjpeg does not decode: ": its JPEG data is lossless"; empty when the
/// directory's own tags say why.
std::string undecodedJpeg(const TiffDirectoryInfo& info)
{
    if (info.compression != COMPRESSION_JPEG)
        return {};
    for (const Name& process : kUndecodedJpegProcesses)
        if (process.value == info.jpegProcess)
            return std::string(": its JPEG data is ") + process.name;
    // Speaks up only where the data contradicts the directory: twelve-bit data under a directory
    // of eight bits. If the directory says twelve bits too, the message already starts with that
    // number.
    if (info.jpegPrecision != 0 && info.jpegPrecision != info.bitsPerSample)
        return ": its JPEG data is of " + std::to_string(info.jpegPrecision) + "-bit samples";
    return {};
}

} // namespace

// Builds a phrase for a message, such as "a 16-bit signed gray TIFF (LZW) that no codec reads". It
// describes the directory and does not check that it really is unreadable, so it is for
// directories that were refused.
std::string tiffUnreadLayout(const TiffDirectoryInfo& info)
{
    std::string colour = "photometric " + std::to_string(info.photometric);
    // Stays 0 for a photometric that is not in the table, so that the sample count is then spelled
    // out.
    int samples = 0;
    for (const auto& photometric : kPhotometrics)
        if (photometric.value == info.photometric) {
            colour = photometric.name;
            samples = photometric.samples;
        }
    std::string details;
    const auto detail = [&](const std::string& words) { details += (details.empty() ? "" : ", ") + words; };
    if (info.samplesPerPixel != samples || info.extraCount() != 0)
        detail(std::to_string(info.samplesPerPixel) + (info.samplesPerPixel == 1 ? " sample" : " samples") +
               (info.extraCount() != 0 ? ", " + std::to_string(info.extraCount()) + " extra" : ""));
    if (info.planar == PLANARCONFIG_SEPARATE && info.samplesPerPixel > 1)
        detail("separate planes");
    if (info.tiled)
        detail("tiles of " + std::to_string(info.tileWidth) + " x " + std::to_string(info.tileLength));
    detail(nameOf(kCompressions, info.compression, "compression"));
    // No space follows "-bit" because the names of the sample formats bring their own leading
    // space, and the name of plain unsigned samples is empty.
    const std::string words = std::to_string(info.bitsPerSample) + "-bit" +
                              nameOf(kSampleFormats, info.sampleFormat, " sample format") + " " + colour + " TIFF (" +
                              details + ")";
    return withArticle(words) + " that no codec reads" + undecodedJpeg(info);
}

std::string tiffDirectoryDamage(const TiffDirectoryInfo& info)
{
    // A negative count stands for no refused colour map, so there is nothing to report.
    if (info.photometric != PHOTOMETRIC_PALETTE || info.refusedColourMapValues < 0)
        return {};
    // Zero covers a directory without the entry and one that could not be read again;
    // TiffDirectoryInfo::read gives 0 for both.
    if (info.refusedColourMapValues == 0)
        return "the palette image has no colour map";
    // A colour map holds red, green and blue for every index: 3 x 256 = 768 values for eight bits,
    // 48 for four. The cap at 16 bits keeps the shift within its type for any depth the file
    // claims.
    const std::uint64_t needed = 3 * (std::uint64_t(1) << std::min<int>(info.bitsPerSample, 16));
    return "the colour map has " + std::to_string(info.refusedColourMapValues) + " values where " +
           std::to_string(info.bitsPerSample) + "-bit indices need " + std::to_string(needed);
}

std::uint64_t tiffExpansion(std::uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return InternalFormats::kDeflateExpansion;
    case COMPRESSION_LZW: return InternalFormats::kLzwExpansion;
    case COMPRESSION_PACKBITS: return InternalFormats::kPackBitsExpansion;
    // Uncompressed data lands here too, which is why strilesCanHold looks at the compression as
    // well as at the 0.
    default: return 0;
    }
}

static bool directoryIsWhole(TIFF* tiff, std::string& damage);

bool tiffDirectoryIsWhole(TIFF* tiff, std::string* damage)
{
    std::string found;
    const bool whole = directoryIsWhole(tiff, found);
    // The check writes to a string of its own, so it need not test for a null `damage`. For a
    // whole directory the caller's string is set to empty.
    if (damage)
        *damage = found;
    return whole;
}

// Stops at the first damage, in three stages: each entry's data must lie within the file, the
// strip or tile arrays must be long enough, and the strips or tiles must be able to hold what they
// stand for. The last stage comes only after the arrays it relies on have been checked.
static bool directoryIsWhole(TIFF* tiff, std::string& damage)
{
    StoredDirectory stored;
    if (!stored.read(tiff, &damage))
        return false;
    const bool big = stored.big;
    const bool bigEndian = stored.bigEndian;
    const std::uint64_t fileBytes = stored.fileBytes;
    const std::string directory = "the directory at offset " + std::to_string(TIFFCurrentDirOffset(tiff));
    const std::uint64_t entries = stored.entries;
    const int entryBytes = big ? 20 : 12;
    const int inlineBytes = big ? 8 : 4;
    const std::vector<unsigned char>& table = stored.table;
    std::uint64_t offsetEntries = 0, countEntries = 0, rowsPerStrip = 0;
    bool hasOffsets = false, hasCounts = false;
    const bool tiled = TIFFIsTiled(tiff) != 0;
    for (std::uint64_t i = 0; i < entries; ++i) {
        const unsigned char* entry = table.data() + i * std::uint64_t(entryBytes);
        const auto tag = std::uint16_t(fieldAt(entry, 2, bigEndian));
        const auto type = std::uint16_t(fieldAt(entry + 2, 2, bigEndian));
        const std::uint64_t count = fieldAt(entry + 4, big ? 8 : 4, bigEndian);
        const unsigned char* value = entry + (big ? 12 : 8);
        const std::uint64_t unit = typeBytes(type);
        if (unit == 0)
            continue;
        const std::string beyond =
            "tag " + std::to_string(tag) + " of " + directory + " names data past the end of the file";
        // Dividing the file's size bounds the count before it is multiplied. Otherwise 2 to the 62
        // values of eight bytes would wrap to 0 and pass for data held in the entry.
        if (count > fileBytes / unit) {
            damage = beyond;
            return false;
        }
        // Data that fits the value field lies in the entry; longer data lies at the offset stored
        // there. In a classic file two shorts fit the four bytes, while three shorts are placed
        // elsewhere.
        if (count * unit > std::uint64_t(inlineBytes)) {
            const std::uint64_t offset = fieldAt(value, inlineBytes, bigEndian);
            if (offset > fileBytes || count * unit > fileBytes - offset) {
                damage = beyond;
                return false;
            }
        }
        // libtiff reads strip and tile arrays into the same place, whichever the image is, so each must be whole.
        if (tag == TIFFTAG_STRIPOFFSETS || tag == TIFFTAG_TILEOFFSETS) {
            offsetEntries = hasOffsets ? std::min(offsetEntries, count) : count;
            hasOffsets = true;
        } else if (tag == TIFFTAG_STRIPBYTECOUNTS || tag == TIFFTAG_TILEBYTECOUNTS) {
            countEntries = hasCounts ? std::min(countEntries, count) : count;
            hasCounts = true;
        } else if (tag == TIFFTAG_ROWSPERSTRIP && count == 1 && unit <= std::uint64_t(inlineBytes) && isInteger(type)) {
            // libtiff takes the value from any integer type; a negative one leaves the default of one strip.
            rowsPerStrip = fieldAt(value, int(unit), bigEndian);
            // Looks at the top bit of the value's own width. A signed short of 0xFFFF is -1:
            // shifted right by 15 it leaves 1, and the value goes back to 0, which becomes the
            // full height below.
            if (isSigned(type) && (rowsPerStrip >> (8 * unit - 1)) != 0)
                rowsPerStrip = 0;
        }
    }
    // libtiff may cut one uncompressed strip into many, so the strips are counted from the tags themselves.
    std::uint64_t striles = 0;
    if (tiled) {
        striles = TIFFNumberOfTiles(tiff);
    } else {
        std::uint32_t height = 0;
        std::uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        // A missing, zero or oversized value means one strip. For a height of 0 this leaves 0 rows
        // in a strip, which is why the next line must test the height before it divides.
        if (rowsPerStrip == 0 || rowsPerStrip > height)
            rowsPerStrip = height;
        const std::uint64_t down = height == 0 ? 0 : (std::uint64_t(height) + rowsPerStrip - 1) / rowsPerStrip;
        // With separate planes each sample has its own strips: 1000 rows in strips of 300 and 3
        // samples make 4 x 3 = 12.
        striles = down * (planar == PLANARCONFIG_SEPARATE ? samples : 1);
    }
    // More values than strips or tiles are accepted; too few in an array that the directory has
    // are damage.
    if ((hasOffsets && offsetEntries < striles) || (hasCounts && countEntries < striles)) {
        damage = directory + " places fewer than its " + std::to_string(striles) + (tiled ? " tiles" : " strips");
        return false;
    }
    return strilesCanHold(tiff, fileBytes, damage);
}

// Reads the header alone. A null path, a file that does not open and a header that is not TIFF all
// answer nothing. The offset comes back as stored, without being compared with the file's size.
std::optional<std::uint64_t> tiffFirstDirectoryOffset(const char* path)
{
    std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file)
        return std::nullopt;
    unsigned char head[16] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    // Eight bytes are a complete classic header, so a file shorter than the buffer is not refused
    // yet; only BigTIFF needs the full 16, as tested below.
    if (got < 8 || (head[0] != 'I' && head[0] != 'M') || head[1] != head[0])
        return std::nullopt;
    const bool bigEndian = head[0] == 'M';
    const std::uint64_t version = fieldAt(head + 2, 2, bigEndian);
    if (version == 42)
        return fieldAt(head + 4, 4, bigEndian);
    // In BigTIFF the offset has eight bytes and starts at byte 8, behind the fields that give its
    // size.
    if (version == 43 && got == sizeof head)
        return fieldAt(head + 8, 8, bigEndian);
    return std::nullopt;
}

// Gives width and height by walking the first directory's entries in the file. Having
// tiffFirstDirectoryOffset look at the header first means that the byte order and version read
// again below are known to be valid ones.
std::optional<std::pair<std::uint64_t, std::uint64_t>> tiffFirstDirectorySize(const char* path)
{
    const std::optional<std::uint64_t> first = tiffFirstDirectoryOffset(path);
    // The file is opened only if an offset was found, so `first` holds a value wherever `file` is
    // not null. The pointer closes the file on each return and calls nothing when it is null.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(first ? std::fopen(path, "rb") : nullptr, std::fclose);
    unsigned char head[4] = {};
    if (!file || std::fread(head, 1, 4, file.get()) != 4)
        return std::nullopt;
    const bool bigEndian = head[0] == 'M';
    const bool big = fieldAt(head + 2, 2, bigEndian) == 43;
    const int countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12, valueBytes = big ? 8 : 4;
    unsigned char count[8] = {};
    // Offsets above INT64_MAX are refused before the cast, which would make them negative.
    if (*first > std::uint64_t(INT64_MAX) || fseeko(file.get(), off_t(*first), SEEK_SET) != 0 ||
        std::fread(count, 1, std::size_t(countBytes), file.get()) != std::size_t(countBytes))
        return std::nullopt;
    // Limits the walk, since an eight-byte count could name far more entries than a directory has.
    const std::uint64_t entries = std::min<std::uint64_t>(fieldAt(count, countBytes, bigEndian), 0xFFFF);
    std::optional<std::uint64_t> width, height;
    unsigned char entry[20] = {};
    // Ends once both sizes are known, so entries cut off behind them do no harm; a file that ends
    // sooner gives no size.
    for (std::uint64_t i = 0; i < entries && !(width && height); ++i) {
        if (std::fread(entry, 1, std::size_t(entryBytes), file.get()) != std::size_t(entryBytes))
            return std::nullopt;
        const std::uint64_t tag = fieldAt(entry, 2, bigEndian), type = fieldAt(entry + 2, 2, bigEndian);
        const std::uint64_t values = fieldAt(entry + 4, valueBytes, bigEndian);
        const unsigned char* value = entry + 4 + valueBytes;
        // Another type leaves 0 and the entry is passed over. An eight-byte value in a classic
        // file is passed over as well, because the four-byte field would hold an offset instead of
        // the number.
        const int bytes = type == TIFF_SHORT ? 2 : type == TIFF_LONG ? 4 : type == TIFF_LONG8 ? 8 : 0;
        if ((tag != TIFFTAG_IMAGEWIDTH && tag != TIFFTAG_IMAGELENGTH) || values != 1 || bytes == 0 ||
            bytes > valueBytes)
            continue;
        (tag == TIFFTAG_IMAGEWIDTH ? width : height) = fieldAt(value, bytes, bigEndian);
    }
    if (!width || !height)
        return std::nullopt;
    return std::pair{*width, *height};
}

// The order of the steps matters: the photometric fallback needs the sample count, depth and extra
// samples, and the colour map, subsampling and JPEG header are read only after photometric and
// compression are settled. Texts and arrays are copied, as libtiff owns them and may release them
// when the handle moves to another directory.
TiffDirectoryInfo TiffDirectoryInfo::read(TIFF* tiff)
{
    TiffDirectoryInfo info;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &info.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &info.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &info.samplesPerPixel);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &info.bitsPerSample);
    // Asked without defaults, so that a missing tag can be told from one that is present.
    info.photometricMissing = !TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &info.photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &info.sampleFormat);
    if (info.sampleFormat == SAMPLEFORMAT_VOID)
        info.sampleFormat = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &info.planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &info.compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &info.fillOrder);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &info.orientation);
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    if (TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extra)
        info.extraSamples.assign(extra, extra + extraCount);
    if (info.photometricMissing) {
        // libtiff takes such a directory for one colour sample and the rest for extra samples of its own making.
        // Three or four samples of eight bits are RGB, a fourth sample being what ExtraSamples says, or not read
        // when the directory does not say.
        info.photometric = PHOTOMETRIC_MINISBLACK;
        if (info.bitsPerSample == 8 && (info.samplesPerPixel == 3 || info.samplesPerPixel == 4)) {
            info.photometric = PHOTOMETRIC_RGB;
            StoredDirectory stored;
            const bool declared = stored.read(tiff) && stored.count(TIFFTAG_EXTRASAMPLES) > 0;
            // Samples 0 to 2 are the colours here. With three samples no extra is left, and with
            // four only the first extra that libtiff lists is kept, to describe the fourth.
            if (info.samplesPerPixel == 3 || info.extraSamples.empty())
                info.extraSamples.clear();
            else
                info.extraSamples.resize(1);
            if (info.samplesPerPixel == 4 && !declared)
                info.extraSamples.assign(1, kDroppedSample);
        }
    }
    info.tiled = TIFFIsTiled(tiff) != 0;
    if (info.tiled) {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &info.tileWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &info.tileLength);
    }
    std::uint32_t rows = 0;
    if (!TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows) || rows == 0)
        rows = info.height;
    // Held to the image's height, so that stripBytes measures rows that exist.
    info.rowsPerStrip = std::min(rows, info.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SUBFILETYPE, &info.subfileType);
    info.hasOldSubfileType = TIFFGetField(tiff, TIFFTAG_OSUBFILETYPE, &info.oldSubfileType) != 0;
    info.hasMaxSampleValue = TIFFGetField(tiff, TIFFTAG_MAXSAMPLEVALUE, &info.maxSampleValue) != 0;
    // libtiff knows this tag only while the Group 3 codec is the directory's own.
    if (info.compression == COMPRESSION_CCITTFAX3)
        TIFFGetField(tiff, TIFFTAG_GROUP3OPTIONS, &info.t4Options);
    char* text = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &text) && text) {
        info.hasDescription = true;
        info.description = text;
    }
    // Cleared so that the description's pointer cannot be taken for the software when that tag is
    // missing.
    text = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_SOFTWARE, &text) && text) {
        info.hasSoftware = true;
        info.software = text;
    }
    // libtiff reads a palette directory whose colour map it drops as gray, or as RGB for three samples: the file's
    // own interpretation decides.
    if ((info.photometric == PHOTOMETRIC_MINISBLACK || info.photometric == PHOTOMETRIC_RGB) &&
        !info.photometricMissing && info.bitsPerSample >= 8) {
        StoredDirectory stored;
        if (stored.read(tiff) && stored.shortValue(TIFFTAG_PHOTOMETRIC) == PHOTOMETRIC_PALETTE)
            info.photometric = PHOTOMETRIC_PALETTE;
    }
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (info.photometric == PHOTOMETRIC_PALETTE && info.bitsPerSample <= 16) {
        if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) && red && green && blue) {
            // libtiff keeps three arrays with one value for each index, 256 apiece at eight bits.
            // The depth was held to 16 above, which also keeps this shift in range.
            const std::size_t entries = std::size_t(1) << info.bitsPerSample;
            info.red.assign(red, red + entries);
            info.green.assign(green, green + entries);
            info.blue.assign(blue, blue + entries);
        } else {
            // libtiff drops a colour map of the wrong count without a word; the count is the damage to name.
            StoredDirectory stored;
            // A missing entry counts as -1 and is raised to 0, since tiffDirectoryDamage takes a
            // negative number for no damage.
            info.refusedColourMapValues =
                stored.read(tiff) ? std::max<std::int64_t>(stored.count(TIFFTAG_COLORMAP), 0) : 0;
        }
    }
    TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &info.inkSet);
    if (info.photometric == PHOTOMETRIC_YCBCR)
        TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &info.ycbcrSubsampling[0], &info.ycbcrSubsampling[1]);
    if (info.compression == COMPRESSION_JPEG)
        std::tie(info.jpegProcess, info.jpegPrecision) = jpegFrameOf(tiff);
    return info;
}

std::int64_t TiffDirectoryInfo::storedRowBytes() const
{
    const std::int64_t samples = planar == PLANARCONFIG_CONTIG ? samplesPerPixel : 1;
    // Rows are packed and end on a whole byte. Ten pixels of three one-bit samples take 30 bits,
    // so 4 bytes; with separate planes the row of one plane takes 10 bits, so 2 bytes.
    const std::int64_t bits = std::int64_t(width) * samples * bitsPerSample;
    const std::int64_t bytes = (bits + 7) / 8;
    // Too long a row becomes 0, which sizesFit refuses.
    return bytes > INT_MAX ? 0 : bytes;
}

std::int64_t TiffDirectoryInfo::stripBytes() const
{
    if (tiled)
        return 0;
    const std::int64_t model = DataModel::bytesPerRowLong(width, depthOf(screenedBits(*this)));
    // Takes the larger of the row in memory and the row in the file. RGB stored at 24 bits is held
    // at 32, while many extra samples can make the stored row the longer one.
    return std::int64_t(rowsPerStrip) * std::max(model, storedRowBytes());
}

// Answers how many frames the directory gives, 0 when it is to be passed over. `rejectFile` is
// cleared first and set in just one case, so it has to be looked at as well when the answer is 0.
int screenTiffDirectory(const TiffDirectoryInfo& info, bool allowReducedResolution, bool lzwEnabled, bool& rejectFile)
{
    rejectFile = false;
    const int spp = info.samplesPerPixel;
    const int bps = info.bitsPerSample;
    const int format = info.sampleFormat;
    const int photometric = info.photometric;
    // Data that libtiff has no decoder for cannot be read, whatever the rest of the directory says.
    if (info.compression == COMPRESSION_OJPEG || !TIFFIsCODECConfigured(info.compression))
        return 0;
    if (info.compression == COMPRESSION_LZW && !lzwEnabled)
        return 0;
    if (!readByLibtiff(info))
        return 0;
    // The band list must stand at the very start of the description. With it, separate planes go
    // on only as three samples of eight bits; any other shape sets `rejectFile`.
    if (info.planar == PLANARCONFIG_SEPARATE && spp > 1 && info.hasDescription &&
        info.description.compare(0, sizeof kBandList - 1, kBandList) == 0) {
        if (spp != 3 || bps != 8) {
            rejectFile = true;
            return 0;
        }
    }
    if (spp > 1 && info.hasSoftware && info.software.find(kRemoteSensingSoftware) != std::string::npos) {
        if (photometric == PHOTOMETRIC_RGB) {
            if (!((spp == 3 || spp == 4) && bps == 8))
                return 0;
        } else if (!info.gray()) {
            return 0;
        }
    }
    // Comes before the strip size is worked out further down, which relies on the width and row
    // length having been bounded.
    if (!sizesFit(info))
        return 0;
    if (!allowReducedResolution) {
        // With all bits set the field is not read as flags, and the older tag decides instead.
        // Otherwise the flag for a reduced image does.
        if (info.subfileType == 0xFFFFFFFFu) {
            if (info.hasOldSubfileType && info.oldSubfileType == OFILETYPE_REDUCEDIMAGE)
                return 0;
        } else if (info.subfileType & FILETYPE_REDUCEDIMAGE) {
            return 0;
        }
    }
    // Samples of 2 to 7 bits are read only when a pixel is a single sample.
    if (bps >= 2 && bps <= 7 && (spp != 1 || info.extraCount() != 0))
        return 0;
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_PALETTE:
    case PHOTOMETRIC_SEPARATED:
    case PHOTOMETRIC_YCBCR: break;
    default: return 0;
    }
    // Samples must match what the photometric interpretation needs.
    if (photometric == PHOTOMETRIC_RGB && spp > 1 && info.colourSamples() < 3)
        return 0;
    if (photometric == PHOTOMETRIC_PALETTE && spp != 1)
        return 0;
    if (photometric == PHOTOMETRIC_SEPARATED && (info.colourSamples() != 4 || info.extraCount() != 0))
        return 0;
    if (photometric == PHOTOMETRIC_YCBCR && (spp != 3 || info.extraCount() != 0))
        return 0;
    if (spp == 1) {
        // Twelve-bit unsigned, 16-bit signed and 32-bit floating-point samples pass; 32-bit
        // unsigned and 16-bit floating-point ones do not.
        const bool ok = (bps <= 16 && format == SAMPLEFORMAT_UINT) || (bps == 16 && format == SAMPLEFORMAT_INT) ||
                        (bps == 32 && (format == SAMPLEFORMAT_INT || format == SAMPLEFORMAT_IEEEFP));
        if (!ok || bps < 1)
            return 0;
    } else if (spp == 3 || spp == 4) {
        if (format != SAMPLEFORMAT_UINT)
            return 0;
        // Sixteen bits are taken for gray, where each sample becomes a frame of its own, but not
        // for colour.
        if (info.gray() ? (bps != 8 && bps != 16) : bps != 8)
            return 0;
    } else if (spp >= 2) {
        // Two samples, or five and more, are taken only as gray.
        if (format != SAMPLEFORMAT_UINT || (bps != 8 && bps != 16) || !info.gray())
            return 0;
    } else {
        return 0;
    }
    // Together the two ranges refuse tiles of 9 to 16 bits; floating-point tiles are refused at
    // any depth.
    if (info.tiled && (bps == 16 || format == SAMPLEFORMAT_IEEEFP || (bps >= 9 && bps <= 15)))
        return 0;
    int frames = 1;
    // Several gray samples become a frame each, so three of eight bits give 3 frames. A gray
    // sample with alpha stays one frame, since its second sample belongs to the first.
    if (info.gray() && spp > 1 && (bps == 8 || bps == 16) && !grayWithAlpha(info))
        frames = spp;
    if (info.stripBytes() > kLargeScreenedStrip) {
        const int c = info.compression;
        const bool rgb = photometric == PHOTOMETRIC_RGB && (c == COMPRESSION_NONE || c == COMPRESSION_PACKBITS);
        // The range of compressions runs from none through CCITT RLE and Group 3 to Group 4.
        const bool bilevel = bps == 1 && spp == 1 && c >= COMPRESSION_NONE && c <= COMPRESSION_CCITTFAX4;
        if (!rgb && !bilevel)
            return 0;
        frames = 1;
    }
    return frames;
}

// Expects a directory that passed screening and `plane` as the index of the wanted frame. Most
// cases set model, depth and the count of bits used; what follows the switch may still replace a
// palette by a simpler model and narrow the bits used.
TiffFrameLayout TiffFrameLayout::make(const TiffDirectoryInfo& info, int plane)
{
    TiffFrameLayout layout;
    layout.info = info;
    layout.plane = plane;
    const int photometric = info.photometric;
    const int bps = info.bitsPerSample;
    // A plane other than the first, or gray, is one sample wide. Otherwise the colour samples add
    // up: three of eight bits give 24.
    int bits = (plane != 0 || info.gray()) ? bps : std::max(info.colourSamples(), 0) * bps;
    if (info.extraCount() > 0 && bits == 24 && !info.gray()) {
        // The first extra sample that is alpha is the alpha; a sample of unspecified meaning is not, and the
        // pixels are opaque.
        for (int i = 0; i < info.extraCount(); ++i) {
            const int kind = info.extraSamples[std::size_t(i)];
            if (kind == EXTRASAMPLE_UNASSALPHA || kind == EXTRASAMPLE_ASSOCALPHA) {
                bits = 32;
                // The sample's place in the pixel, behind the three colours. If the first extra is
                // unspecified and the second is alpha, `i` is 1 and the alpha is sample 4.
                layout.alphaSample = 3 + i;
                layout.associatedAlpha = kind == EXTRASAMPLE_ASSOCALPHA;
                break;
            }
        }
    }
    using A = DataModelAttributes;
    if (plane == 0 && grayWithAlpha(info)) {
        // No gray model carries alpha: the pixels are RGBA.
        layout.model = A::kModelRgb;
        layout.bitsPerPixel = A::kBits32;
        layout.alphaSample = 1;
        layout.associatedAlpha = info.extraSamples.front() == EXTRASAMPLE_ASSOCALPHA;
        layout.grayAlpha = true;
        layout.invert = info.minIsWhite();
        bits = 32;
    } else
        switch (photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
            if (bits == 1) {
                layout.model = A::kModelBitonal;
                layout.bitsPerPixel = A::kBits1;
                // The bitonal model keeps data whose zero is white as it is, so the other sense is
                // inverted. The gray model below has it the other way round.
                layout.invert = !info.minIsWhite();
            } else if (bits <= 8) {
                // Fewer than eight bits are scaled to eight; two and four bits keep their count, which a writer keeps.
                layout.model = A::kModelGray;
                layout.bitsPerPixel = A::kBits8;
                layout.invert = info.minIsWhite();
                if (bits != 2 && bits != 4)
                    bits = 8;
            } else {
                layout.model = A::kModelData;
                layout.bitsPerPixel = depthOf(bits);
            }
            break;
        case PHOTOMETRIC_RGB:
            if (bits == 24 || bits == 32) {
                layout.model = A::kModelRgb;
                layout.bitsPerPixel = A::kBits32;
            } else {
                layout.model = A::kModelData;
                layout.bitsPerPixel = depthOf(bits);
            }
            break;
        case PHOTOMETRIC_PALETTE:
            if (bits <= 8) {
                layout.model = A::kModelPalette;
                layout.bitsPerPixel = A::kBits8;
                // One colour for each index the depth can express: 16 for four bits.
                layout.paletteEntries = 1 << bits;
            } else {
                // No palette model holds more than 256 entries: each index becomes its colour.
                layout.model = A::kModelRgb;
                layout.bitsPerPixel = A::kBits32;
                layout.colourMapped = true;
                // The bits used are now those of the three eight-bit colours, no longer those of
                // the index.
                bits = 24;
            }
            break;
        default: // separated and YCbCr, which screening allows only without extra samples
            bits = 3 * bps;
            layout.model = A::kModelRgb;
            layout.bitsPerPixel = A::kBits32;
            // Exactly one of `rgbaImage` and `jpegColour` is set. Contiguous YCbCr in JPEG data
            // comes out of the decoder as RGB rows; the rest goes through libtiff's RGBA reader.
            layout.rgbaImage = !(photometric == PHOTOMETRIC_YCBCR && info.compression == COMPRESSION_JPEG &&
                                 info.planar == PLANARCONFIG_CONTIG);
            layout.jpegColour = !layout.rgbaImage;
            break;
        }
    layout.bitsUsed = bits;
    if (layout.model == A::kModelPalette) {
        // Colour map values have 16 bits, but some files fill them with 0 to 255. A single value
        // above 255 shows that the full range is in use, and the levels are then taken from the
        // high byte.
        layout.paletteIsEightBit = true;
        for (std::size_t i = 0; i < info.red.size(); ++i)
            if (info.red[i] > 255 || info.green[i] > 255 || info.blue[i] > 255)
                layout.paletteIsEightBit = false;
        const int shift = layout.paletteIsEightBit ? 0 : 8;
        // Answers 0 for pure black, 255 for pure white and -1 for any other colour. A full-range
        // white of 65535 shifted right by 8 is 255, the same as an eight-bit white.
        auto level = [&](std::size_t i) -> int {
            const unsigned r = info.red[i] >> shift, g = info.green[i] >> shift, b = info.blue[i] >> shift;
            return r == g && g == b && (r == 0 || r == 255) ? int(r) : -1;
        };
        // The map's size is tested before `level` looks into it, as a refused colour map leaves
        // the arrays empty.
        if (layout.paletteEntries == 2 && info.red.size() == 2 && level(0) >= 0 && level(1) >= 0 &&
            level(0) != level(1)) {
            // Black and white, either way round, are bitonal in that sense; any other two colours stay a palette.
            layout.model = A::kModelBitonal;
            layout.bitsPerPixel = A::kBits1;
            layout.paletteEntries = 0;
            // Black at index 0 is the sense of data whose zero is black, which the bitonal case
            // above inverts as well.
            layout.invert = level(0) == 0;
        } else if (layout.paletteEntries == 256 && info.red.size() == 256) {
            bool ramp = true;
            for (std::size_t i = 0; i < 256 && ramp; ++i) {
                const unsigned r = info.red[i];
                // Index 128 passes with 128 in all three colours, or with a value such as 0x8080
                // whose high byte is 128. When each index stands for its own gray level, the
                // indices already are the gray pixels and no palette is needed.
                ramp = r == info.green[i] && r == info.blue[i] && (r == i || (r >> 8) == i);
            }
            if (ramp) {
                layout.model = A::kModelGray;
                layout.paletteEntries = 0;
            }
        }
    }
    if (bits == 16 && info.samplesPerPixel == 1 && info.extraCount() == 0 && info.sampleFormat == SAMPLEFORMAT_UINT &&
        info.hasMaxSampleValue) {
        int n = 8;
        // Counts up from 8 bits until 2 to that power reaches the stated maximum, and stops at 16.
        // For 4095, 2048 is too small and 4096 is enough, so 12 bits are used.
        while (n < 16 && (1u << n) < info.maxSampleValue)
            ++n;
        layout.bitsUsed = n;
    }
    switch (info.sampleFormat) {
    case SAMPLEFORMAT_INT: layout.dataType = A::kDataSigned; break;
    case SAMPLEFORMAT_IEEEFP: layout.dataType = A::kDataFloat; break;
    default: layout.dataType = A::kDataUnsigned; break;
    }
    if (!info.tiled) {
        // Measured at the depth chosen above, unlike stripBytes, which goes by the stored samples:
        // an index of 16 bits that becomes its colour counts as 32 bits here.
        const std::int64_t strip =
            std::int64_t(info.rowsPerStrip) *
            std::max<std::int64_t>(DataModel::bytesPerRowLong(info.width, layout.bitsPerPixel), info.storedRowBytes());
        const int c = info.compression;
        // Being below LZW takes in uncompressed and CCITT data. LZW and JPEG strips are not marked
        // however long they are, and neither is YCbCr, whose photometric number lies above the
        // separated one.
        layout.largeStrips = strip > kLargeStrip && photometric <= PHOTOMETRIC_SEPARATED &&
                             (c < COMPRESSION_LZW || c == COMPRESSION_ADOBE_DEFLATE || c == COMPRESSION_DEFLATE ||
                              c == COMPRESSION_PACKBITS);
    }
    return layout;
}

int TiffFrameLayout::rowBytes(int columns) const
{
    // Counts bytes in memory at the layout's own depth, for any number of columns; the length in
    // the file is storedRowBytes.
    return DataModel::bytesPerRow(columns, bitsPerPixel);
}
