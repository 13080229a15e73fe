#include "variant.h"

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

/// An image file opened to look at its header.
class Header {
public:
    explicit Header(const std::string& file) : file_(std::fopen(file.c_str(), "rb")) {}

    /// `count` bytes from `offset`, or none when the file ends before them.
    std::vector<unsigned char> at(std::uint64_t offset, std::uint64_t count) const
    {
        // Nothing asked for here is near this long; a longer count is a damaged field.
        if (file_ == nullptr || count == 0 || count > kLongestRead || offset > kFarthest)
            return {};
        std::vector<unsigned char> bytes(count);
        if (fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) != 0 ||
            std::fread(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size())
            return {};
        return bytes;
    }

private:
    static constexpr std::uint64_t kLongestRead = 0xFFFF * 20;         // a whole BigTIFF directory of 65535 entries
    static constexpr std::uint64_t kFarthest = std::uint64_t(1) << 62; // no offset and count can wrap past this
    struct Close {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Close> file_;
};

/// An unsigned number of `count` bytes in the given byte order.
std::uint64_t numberAt(const unsigned char* bytes, std::size_t count, bool bigEndian)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value |= std::uint64_t(bytes[bigEndian ? count - 1 - i : i]) << (8 * i);
    return value;
}

struct Name {
    std::uint64_t value;
    const char* name;
};

template <std::size_t N> std::string nameOf(const Name (&names)[N], std::uint64_t value, const std::string& otherwise)
{
    for (const Name& entry : names)
        if (entry.value == value)
            return entry.name;
    return otherwise + " " + std::to_string(value);
}

std::string counted(std::uint64_t count, const char* noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

/// "a" or "an" before `words`, which start with a number of bits.
std::string withArticle(const std::string& words)
{
    const bool vowel = words[0] == '8' || words.rfind("11-", 0) == 0 || words.rfind("18-", 0) == 0;
    return (vowel ? "an " : "a ") + words;
}

std::string joined(const std::vector<std::string>& parts, const char* between)
{
    std::string out;
    for (const std::string& part : parts)
        out += (out.empty() ? "" : between) + part;
    return out;
}

/// The tags of a TIFF directory that decide whether a codec reads it, with libtiff's defaults.
struct TiffLayout {
    std::uint64_t bits = 1, samples = 1, photometric = 0, format = 1, planar = 1, compression = 1, extra = 0;
    std::uint64_t tileWidth = 0, tileLength = 0; // 0 for a directory of strips
};

constexpr std::uint64_t kExtraSamples = 338;

constexpr struct {
    std::uint64_t tag;
    std::uint64_t TiffLayout::*field;
} kTiffTags[] = {
    {258, &TiffLayout::bits},       {259, &TiffLayout::compression},     {262, &TiffLayout::photometric},
    {277, &TiffLayout::samples},    {284, &TiffLayout::planar},          {322, &TiffLayout::tileWidth},
    {323, &TiffLayout::tileLength}, {kExtraSamples, &TiffLayout::extra}, {339, &TiffLayout::format},
};

/// Bytes of one value of a TIFF field of unsigned integer type, 0 for other types.
std::uint64_t unsignedBytes(std::uint64_t type)
{
    switch (type) {
    case 1: return 1;  // BYTE
    case 3: return 2;  // SHORT
    case 4: return 4;  // LONG
    case 16: return 8; // LONG8
    default: return 0;
    }
}

/// The first directory of a classic or BigTIFF file; of a tag of several values, such as BitsPerSample, the
/// first value.
std::optional<TiffLayout> firstTiffDirectory(const Header& header)
{
    std::vector<unsigned char> head = header.at(0, 8);
    if (head.empty() || (head[0] != 'I' && head[0] != 'M') || head[1] != head[0])
        return std::nullopt;
    const bool bigEndian = head[0] == 'M';
    const std::uint64_t version = numberAt(&head[2], 2, bigEndian);
    const bool big = version == 43;
    if (version != 42 && !big)
        return std::nullopt;
    std::uint64_t offset = numberAt(&head[4], 4, bigEndian);
    if (big) {
        head = header.at(8, 8);
        if (head.empty())
            return std::nullopt;
        offset = numberAt(head.data(), 8, bigEndian);
    }
    const std::uint64_t countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12, inlineBytes = big ? 8 : 4;
    const std::vector<unsigned char> count = header.at(offset, countBytes);
    if (count.empty())
        return std::nullopt;
    const std::uint64_t entries = numberAt(count.data(), countBytes, bigEndian);
    if (entries > 0xFFFF)
        return std::nullopt;
    const std::vector<unsigned char> table = header.at(offset + countBytes, entries * entryBytes);
    if (table.empty())
        return std::nullopt;
    TiffLayout layout;
    for (std::uint64_t i = 0; i < entries; ++i) {
        const unsigned char* entry = &table[i * entryBytes];
        const std::uint64_t tag = numberAt(entry, 2, bigEndian);
        const std::uint64_t values = numberAt(entry + 4, big ? 8 : 4, bigEndian);
        const unsigned char* field = entry + (big ? 12 : 8);
        for (const auto& known : kTiffTags) {
            if (known.tag != tag)
                continue;
            const std::uint64_t unit = unsignedBytes(numberAt(entry + 2, 2, bigEndian));
            if (tag == kExtraSamples) {
                layout.extra = values;
            } else if (unit != 0 && values != 0) {
                // Values that do not fit the entry lie elsewhere in the file; only the first is read.
                std::vector<unsigned char> first;
                if (values > inlineBytes / unit) {
                    first = header.at(numberAt(field, inlineBytes, bigEndian), unit);
                    if (first.empty())
                        return std::nullopt;
                    field = first.data();
                }
                layout.*known.field = numberAt(field, unit, bigEndian);
            }
        }
    }
    return layout;
}

/// The TIFF photometric interpretations, with the samples that each takes without extra ones.
constexpr struct {
    std::uint64_t value;
    const char* name;
    std::uint64_t samples;
} photometrics[] = {
    {0, "gray", 1},
    {1, "gray", 1},
    {2, "RGB", 3},
    {3, "palette", 1},
    {4, "mask", 1},
    {5, "CMYK", 4},
    {6, "YCbCr", 3},
    {8, "CIE L*a*b*", 3},
    {9, "ICC L*a*b*", 3},
    {10, "ITU L*a*b*", 3},
    {32803, "colour filter array", 1},
    {32844, "LogL", 1},
    {32845, "LogLuv", 3},
    {34892, "linear raw", 3},
};
/// The TIFF sample formats, as words after the bit count.
constexpr Name formats[] = {
    {1, ""}, {2, " signed"}, {3, " floating-point"}, {4, ""}, {5, " complex signed"}, {6, " complex floating-point"},
};
/// The TIFF compressions.
constexpr Name compressions[] = {
    {1, "no compression"},
    {2, "CCITT RLE"},
    {3, "CCITT Group 3"},
    {4, "CCITT Group 4"},
    {5, "LZW"},
    {6, "old-style JPEG"},
    {7, "JPEG"},
    {8, "Deflate"},
    {32773, "PackBits"},
    {32946, "Deflate"},
    {34676, "SGI LogLuv"},
    {34677, "SGI LogLuv 24-bit"},
    {34712, "JPEG 2000"},
    {34887, "LERC"},
    {34925, "LZMA"},
    {50000, "Zstandard"},
    {50001, "WebP"},
    {50002, "JPEG XL"},
};

Variant tiffVariant(const TiffLayout& tiff)
{
    std::string colour = "photometric " + std::to_string(tiff.photometric);
    std::uint64_t samples = 0;
    for (const auto& photometric : photometrics)
        if (photometric.value == tiff.photometric) {
            colour = photometric.name;
            samples = photometric.samples;
        }
    std::vector<std::string> details;
    if (tiff.samples != samples || tiff.extra != 0)
        details.push_back(counted(tiff.samples, "sample") +
                          (tiff.extra != 0 ? ", " + std::to_string(tiff.extra) + " extra" : ""));
    if (tiff.planar == 2 && tiff.samples > 1)
        details.emplace_back("separate planes");
    if (tiff.tileWidth != 0 || tiff.tileLength != 0)
        details.push_back("tiles of " + std::to_string(tiff.tileWidth) + " x " + std::to_string(tiff.tileLength));
    details.push_back(nameOf(compressions, tiff.compression, "compression"));
    const std::string words = std::to_string(tiff.bits) + "-bit" + nameOf(formats, tiff.format, " sample format") +
                              " " + colour + " TIFF (" + joined(details, ", ") + ")";
    return {withArticle(words), false};
}

/// A JPEG's frame header: its start-of-frame marker, which names the coding process, its sample precision and
/// its components.
struct JpegFrame {
    std::uint64_t marker = 0;
    std::uint64_t precision = 0;
    std::uint64_t components = 0;
};

bool isFrameMarker(std::uint64_t marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

/// The frame header, found by walking the marker segments before it.
std::optional<JpegFrame> jpegFrameOf(const Header& header)
{
    std::uint64_t offset = 2; // past the start of image
    // Segments before the frame are tables and application data; a file of thousands of them is not a JPEG.
    for (int step = 0; step < 4096; ++step) {
        const std::vector<unsigned char> segment = header.at(offset, 4);
        if (segment.empty() || segment[0] != 0xFF)
            return std::nullopt;
        if (segment[1] == 0xFF) { // a fill byte
            ++offset;
            continue;
        }
        if (isFrameMarker(segment[1])) {
            const std::vector<unsigned char> frame = header.at(offset + 4, 6);
            if (frame.empty())
                return std::nullopt;
            return JpegFrame{segment[1], frame[0], frame[5]};
        }
        // Markers without a length (restarts, start and end of image) and the scan have no place before it.
        const std::uint64_t length = numberAt(&segment[2], 2, true);
        if ((segment[1] >= 0xD0 && segment[1] <= 0xDA) || segment[1] == 0x01 || length < 2)
            return std::nullopt;
        offset += 2 + length;
    }
    return std::nullopt;
}

Variant jpegVariant(const JpegFrame& jpeg)
{
    static constexpr Name processes[] = {
        {0xC0, "baseline"},
        {0xC1, "extended sequential"},
        {0xC2, "progressive"},
        {0xC3, "lossless"},
        {0xC5, "differential sequential"},
        {0xC6, "differential progressive"},
        {0xC7, "differential lossless"},
        {0xC9, "extended sequential, arithmetic coding"},
        {0xCA, "progressive, arithmetic coding"},
        {0xCB, "lossless, arithmetic coding"},
        {0xCD, "differential sequential, arithmetic coding"},
        {0xCE, "differential progressive, arithmetic coding"},
        {0xCF, "differential lossless, arithmetic coding"},
    };
    // The decoder reads 8-bit samples of the sequential and progressive processes, and fails on the header of
    // any other.
    const bool decoded = jpeg.precision == 8 && (jpeg.marker <= 0xC2 || jpeg.marker == 0xC9 || jpeg.marker == 0xCA);
    const std::string words = std::to_string(jpeg.precision) + "-bit JPEG (" + nameOf(processes, jpeg.marker, "") +
                              ", " + counted(jpeg.components, "component") + ")";
    return {withArticle(words), !decoded};
}

Variant pngVariant(const Header& header)
{
    // The signature, then the image header's length and name, width, height, bit depth, colour type, and the
    // compression and filter methods, of which only 0 is defined.
    const std::vector<unsigned char> start = header.at(0, 28);
    if (start.empty() || std::memcmp(&start[12], "IHDR", 4) != 0)
        return {};
    std::vector<std::string> methods;
    if (start[26] != 0)
        methods.push_back("compression method " + std::to_string(start[26]));
    if (start[27] != 0)
        methods.push_back("filter method " + std::to_string(start[27]));
    if (methods.empty())
        return {};
    return {"a PNG of " + joined(methods, " and "), true};
}

} // namespace

Variant variantOf(const std::string& file, const std::string& format)
{
    const Header header(file);
    if (format == "TIFF") {
        if (auto tiff = firstTiffDirectory(header))
            return tiffVariant(*tiff);
    } else if (format == "JPEG") {
        if (auto jpeg = jpegFrameOf(header))
            return jpegVariant(*jpeg);
    } else if (format == "PNG") {
        return pngVariant(header);
    }
    return {};
}
