#include "formats/jpeg2000/Jpeg2000Reader.h"

#include "formats/jpeg2000/GeoJp2.h"
#include "formats/jpeg2000/Jp2Header.h"

#include "base/ByteOrder.h"
#include "base/Checked.h"
#include "base/Rounding.h"
#include "runtime/StdioFile.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdio>
#include <numeric>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace Jpeg2000 {
namespace {

/// What one decode may take: its 32-bit samples (of a band, or of a tile) and the records of the tile that the
/// library makes for it. A decode that would reach this is refused before anything is decoded, leaving room
/// under a gigabyte for the rest of the process.
constexpr std::int64_t kLargestDecode = std::int64_t(768) << 20;
constexpr unsigned kLeastBandRows = 64;

/// Samples along a side of `size` samples with `levels` resolution levels dropped; a code stream may have more
/// levels than a shift of the side can take.
std::int64_t reducedSide(std::uint32_t size, int levels)
{
    if (levels <= 0)
        return size;
    if (levels >= 32)
        return size > 0 ? 1 : 0;
    return (std::int64_t(size) + (std::int64_t(1) << levels) - 1) >> levels;
}

/// Every tile takes at least a tile-part header and the start of its data, 14 bytes.
constexpr std::uint64_t kLeastTileBytes = 14;

constexpr std::uint16_t kCod = 0xFF52;
constexpr std::uint16_t kSot = 0xFF90;
constexpr std::uint16_t kSod = 0xFF93;
constexpr std::uint16_t kPpm = 0xFF60;

/// Reads the code stream's markers through a file, refusing to look past the code stream's end.
class MarkerReader {
public:
    MarkerReader(std::FILE* file, std::uint64_t end) : file_(file), end_(end) {}

    bool read(std::uint64_t at, std::uint8_t* out, std::size_t bytes)
    {
        return at <= end_ && bytes <= end_ - at && fseeko(file_, static_cast<off_t>(at), SEEK_SET) == 0 &&
               std::fread(out, 1, bytes, file_) == bytes;
    }

    /// The marker at `at` and its segment's length; nullopt past the end or for bytes that are no marker.
    std::optional<std::pair<std::uint16_t, std::uint16_t>> marker(std::uint64_t at)
    {
        std::uint8_t head[4];
        if (!read(at, head, sizeof head) || head[0] != 0xFF)
            return std::nullopt;
        return std::pair{Ovin::loadBigEndian<std::uint16_t>(head), Ovin::loadBigEndian<std::uint16_t>(head + 2)};
    }

    /// The quality layers of the coding style marker at `at`, 0 when it cannot be read.
    std::uint64_t layers(std::uint64_t at)
    {
        // The marker, its length, the coding style, the progression order, then the layers.
        std::uint8_t cod[8];
        return read(at, cod, sizeof cod) ? Ovin::loadBigEndian<std::uint16_t>(cod + 6) : 0;
    }

    /// The decomposition levels of the coding style marker at `at`, of a whole tile (`index` 0) or of a
    /// component named in `index` bytes; nothing when they cannot be read.
    std::optional<unsigned> levels(std::uint64_t at, unsigned index)
    {
        // A tile's: the marker, its length, the coding style, the progression, layers and transform, then the
        // levels. A component's: the marker, its length, the component, the coding style, then the levels.
        std::uint8_t level = 0;
        if (!read(at + (index == 0 ? 9 : 5 + index), &level, 1))
            return std::nullopt;
        return std::min<unsigned>(level, 32);
    }

private:
    std::FILE* file_;
    std::uint64_t end_;
};

/// Where the first SOC and SIZ markers of a file of `bytes` bytes start, past the JP2 signature.
std::optional<std::uint64_t> findCodeStreamStart(std::FILE* file, std::uint64_t bytes)
{
    static constexpr std::uint8_t kStart[] = {0xFF, 0x4F, 0xFF, 0x51};
    std::vector<std::uint8_t> chunk(std::size_t(1) << 16);
    // Each chunk after the first begins with the last bytes of the one before, where a marker may straddle.
    for (std::uint64_t at = 12; at < bytes; at += chunk.size() - (sizeof kStart - 1)) {
        const std::size_t want = std::size_t(std::min<std::uint64_t>(chunk.size(), bytes - at));
        if (fseeko(file, static_cast<off_t>(at), SEEK_SET) != 0 || std::fread(chunk.data(), 1, want, file) != want)
            return std::nullopt;
        const auto end = chunk.begin() + std::ptrdiff_t(want);
        const auto found = std::search(chunk.begin(), end, std::begin(kStart), std::end(kStart));
        if (found != end)
            return at + std::uint64_t(found - chunk.begin());
        if (want < chunk.size())
            return std::nullopt;
    }
    return std::nullopt;
}

constexpr std::uint16_t kCoc = 0xFF53;

/// How one component is coded: its decomposition levels, the code-block exponents and, per resolution from the
/// lowest, the precinct exponents (low nibble across, high nibble down).
struct Coding {
    unsigned levels = 5;
    unsigned blockWidth = 6, blockHeight = 6;
    std::array<std::uint8_t, 33> precincts = filledPrecincts();

    static constexpr std::array<std::uint8_t, 33> filledPrecincts()
    {
        std::array<std::uint8_t, 33> all{};
        all.fill(0xFF);
        return all;
    }
    /// Reads the levels, code-block sizes and precincts that start at `spcod` (`room` bytes), with precincts
    /// when `style` says so.
    void read(const std::uint8_t* spcod, std::size_t room, bool userPrecincts)
    {
        if (room < 5)
            return;
        levels = std::min<unsigned>(spcod[0], 32);
        blockWidth = (spcod[1] & 0x0F) + 2;
        blockHeight = (spcod[2] & 0x0F) + 2;
        precincts = filledPrecincts();
        if (userPrecincts)
            for (unsigned r = 0; r <= levels && 5 + r < room; ++r)
                precincts[r] = spcod[5 + r];
    }
};

/// What the main header of a code stream declares, and where its tile-parts are.
struct CodeStream {
    std::uint64_t start = 0, bytes = 0;
    std::uint64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::uint64_t tileWidth = 0, tileHeight = 0, tileX0 = 0, tileY0 = 0;
    std::uint64_t tilesAcross = 0, tilesDown = 0;
    std::vector<std::pair<unsigned, unsigned>> sampling;
    std::vector<Coding> coding;
    /// The main header packs the packet headers of every tile, which the library reads in one run through the
    /// tiles: a decode that skips a tile reads the next tile's packets with the skipped one's headers.
    bool packedHeaders = false;
    /// The fewest decomposition levels that a tile-part header gives a tile or a component of one.
    unsigned tileLevels = 32;
    /// Bytes of the records that the library makes for every tile and component as it reads the main header.
    double headerRecords = 0;

    std::uint64_t tiles() const { return tilesAcross * tilesDown; }
    /// The fewest decomposition levels of any component in any tile: no tile can be read reduced further.
    unsigned lowestLevel() const
    {
        unsigned lowest = tileLevels;
        for (const Coding& c : coding)
            lowest = std::min(lowest, c.levels);
        return coding.empty() ? 0 : lowest;
    }
};

/// What the survey of a file found: nothing that it can judge (the library then judges the file), a sound code
/// stream, or damage with its cause.
struct Survey {
    enum Verdict { Unknown, Sound, Damaged } verdict = Unknown;
    std::string cause;
    CodeStream stream;
};

std::uint64_t ceilShift(std::uint64_t value, unsigned shift)
{
    return shift >= 63 ? (value > 0 ? 1 : 0) : (value + (std::uint64_t(1) << shift) - 1) >> shift;
}

/// What the library keeps for each tile and for each component of each tile as it reads the main header, and for
/// each code block and each precinct of a tile it decodes, whatever the level it decodes: a little more than it
/// takes, so that a bound on these is a bound on the library.
constexpr double kTileRecordBytes = 6 << 10;
constexpr double kComponentRecordBytes = 3 << 10;
constexpr double kBlockBytes = 448;
constexpr double kPrecinctBytes = 768;
/// What the probe of a palette file's first tile may take.
constexpr double kLargestOpening = 64 << 20;

/// Bytes of the records that the library makes for a tile of `width` × `height` on the grid: its code blocks and
/// precincts at every level of every component.
double tileRecords(const CodeStream& stream, std::uint64_t width, std::uint64_t height)
{
    double bytes = 0;
    for (std::size_t c = 0; c < stream.coding.size(); ++c) {
        const Coding& coding = stream.coding[c];
        // A tile's samples of the component, one more each way where the tile does not start on its grid.
        const std::uint64_t w = width / stream.sampling[c].first + 1, h = height / stream.sampling[c].second + 1;
        for (unsigned r = 0; r <= coding.levels; ++r) {
            const unsigned level = coding.levels - r;
            const std::uint64_t rw = ceilShift(w, level), rh = ceilShift(h, level);
            const unsigned px = coding.precincts[r] & 0x0F, py = coding.precincts[r] >> 4;
            const double precincts = double((rw >> px) + 2) * double((rh >> py) + 2);
            const unsigned bx = std::min(coding.blockWidth, r > 0 && px > 0 ? px - 1 : px);
            const unsigned by = std::min(coding.blockHeight, r > 0 && py > 0 ? py - 1 : py);
            const std::uint64_t bw = r > 0 ? rw / 2 + 1 : rw, bh = r > 0 ? rh / 2 + 1 : rh;
            const double blocks = (r > 0 ? 3 : 1) * double((bw >> bx) + 2) * double((bh >> by) + 2);
            bytes += blocks * kBlockBytes + precincts * kPrecinctBytes;
        }
    }
    return bytes;
}

/// Surveys the code stream of the file at `path`: what its main header declares, whether the file has room for
/// that, and whether every tile has its tile-parts. The library makes a record for each tile and component that
/// the size marker declares as it reads the header, and works through every quality layer of every tile as it
/// decodes, so a few damaged bytes could otherwise ask for gigabytes or minutes.
Survey surveyCodeStream(const std::string& path, Container container, const Jp2Header& header)
{
    Survey survey;
    CodeStream& stream = survey.stream;
    auto damaged = [&](std::string cause) {
        survey.verdict = Survey::Damaged;
        survey.cause = std::move(cause);
        return survey;
    };
    Ovin::StdioFile file(std::fopen(path.c_str(), "rb"));
    struct stat status {};
    if (!file || fstat(fileno(file.get()), &status) != 0 || status.st_size < 0)
        return survey;
    std::uint64_t start = 0, bytes = static_cast<std::uint64_t>(status.st_size);
    if (container == Container::JP2) {
        // The library reads a code stream whose box is damaged too; then it is the first SOC and SIZ after the
        // signature, to the end of the file.
        const bool placed = header.codeStreamBytes > 0;
        const auto found = placed ? header.codeStreamStart : findCodeStreamStart(file.get(), bytes);
        if (!found)
            return survey;
        start = *found;
        bytes = placed ? header.codeStreamBytes : bytes - start;
    }
    stream.start = start;
    stream.bytes = bytes;
    MarkerReader reader(file.get(), start + bytes);
    // SOC, then SIZ: its length and capabilities, then the image and tile sizes and offsets, 32 bits each, and
    // the components.
    std::uint8_t siz[42];
    if (!reader.read(start, siz, sizeof siz) || siz[0] != 0xFF || siz[1] != 0x4F || siz[2] != 0xFF || siz[3] != 0x51)
        return survey;
    auto field = [&](int i) { return std::uint64_t(Ovin::loadBigEndian<std::uint32_t>(siz + 8 + 4 * i)); };
    stream.x1 = field(0);
    stream.y1 = field(1);
    stream.x0 = field(2);
    stream.y0 = field(3);
    stream.tileWidth = field(4);
    stream.tileHeight = field(5);
    stream.tileX0 = field(6);
    stream.tileY0 = field(7);
    if (stream.tileWidth == 0 || stream.tileHeight == 0 || stream.x1 <= stream.tileX0 || stream.y1 <= stream.tileY0 ||
        stream.x1 <= stream.x0 || stream.y1 <= stream.y0)
        return survey;
    // The tile grid starts at its own origin, which lies at or before the image's.
    stream.tilesAcross = Ovin::divideRoundingUp(stream.x1 - stream.tileX0, stream.tileWidth);
    stream.tilesDown = Ovin::divideRoundingUp(stream.y1 - stream.tileY0, stream.tileHeight);
    const std::uint64_t tiles = stream.tiles();
    if (tiles > bytes / kLeastTileBytes)
        return damaged("its " + std::to_string(tiles) + " tiles need more bytes than it has");

    const unsigned components = Ovin::loadBigEndian<std::uint16_t>(siz + 40);
    if (components == 0)
        return survey;
    // What the library records for each tile as it reads the header; the reader bounds it with every decode.
    stream.headerRecords = double(tiles) * (kTileRecordBytes + components * kComponentRecordBytes);
    // A component sampled at every point of the grid has samples in every tile, so at its first resolution each
    // quality layer of each tile has a packet, whose header takes at least a byte.
    unsigned everyTile = 0;
    for (unsigned c = 0; c < components; ++c) {
        std::uint8_t sampling[3];
        if (!reader.read(start + sizeof siz + 3 * std::uint64_t(c), sampling, sizeof sampling) || sampling[1] == 0 ||
            sampling[2] == 0)
            return survey;
        stream.sampling.emplace_back(sampling[1], sampling[2]);
        everyTile += sampling[1] == 1 && sampling[2] == 1;
    }
    // The main header's markers, up to the first tile-part.
    std::uint64_t at = start + 4 + Ovin::loadBigEndian<std::uint16_t>(siz + 4);
    std::uint64_t layers = 0;
    // Every component is coded as the defaults say, until a marker says otherwise: a survey that stops early
    // still bounds what the library will make.
    Coding defaults;
    std::vector<bool> own(components, false);
    stream.coding.assign(components, defaults);
    for (;;) {
        const auto marker = reader.marker(at);
        // Markers FF30 to FF3F stand alone, without a segment.
        if (marker && marker->first >= 0xFF30 && marker->first <= 0xFF3F) {
            at += 2;
            continue;
        }
        if (!marker || marker->second < 2)
            return survey;
        if (marker->first == kSot)
            break;
        stream.packedHeaders = stream.packedHeaders || marker->first == kPpm;
        if (marker->first == kCod || marker->first == kCoc) {
            std::vector<std::uint8_t> segment(marker->second + 2u);
            if (!reader.read(at, segment.data(), segment.size()))
                return survey;
            if (marker->first == kCod && segment.size() >= 14) {
                layers = Ovin::loadBigEndian<std::uint16_t>(segment.data() + 6);
                defaults.read(segment.data() + 9, segment.size() - 9, segment[4] & 1);
                for (unsigned c = 0; c < components; ++c)
                    if (!own[c])
                        stream.coding[c] = defaults;
            } else if (marker->first == kCoc) {
                const std::size_t index = components < 257 ? 1 : 2;
                const unsigned c = index == 1 ? segment[4] : Ovin::loadBigEndian<std::uint16_t>(segment.data() + 4);
                if (c < components && segment.size() >= 10 + index) {
                    own[c] = true;
                    stream.coding[c].read(segment.data() + 5 + index, segment.size() - 5 - index,
                                          segment[4 + index] & 1);
                }
            }
        }
        at += 2 + std::uint64_t(marker->second);
    }
    // Each tile-part: SOT with its length, tile, length of the whole tile-part and number within the tile, then
    // markers up to SOD. A coding style marker of a tile's first tile-part sets that tile's layers. The
    // tile-parts end where one cannot be read, or at one that runs to the end of the code stream.
    std::vector<bool> present(std::size_t(tiles), false);
    // For each tile, the tile-parts it declares (0 when it does not say) and those there are.
    std::vector<std::uint8_t> declared(std::size_t(tiles), 0);
    auto parts = std::vector<std::bitset<256>>(std::size_t(tiles));
    std::uint64_t packets = 0;
    for (;;) {
        std::uint8_t sot[12];
        if (!reader.read(at, sot, sizeof sot) || Ovin::loadBigEndian<std::uint16_t>(sot) != kSot)
            break;
        const std::uint64_t length = Ovin::loadBigEndian<std::uint32_t>(sot + 6);
        const unsigned tile = Ovin::loadBigEndian<std::uint16_t>(sot + 4);
        if (tile < tiles) {
            present[tile] = true;
            parts[tile].set(sot[10]);
            if (sot[11] != 0)
                declared[tile] = sot[11];
        }
        std::uint64_t tileLayers = layers;
        for (std::uint64_t within = at + 2 + Ovin::loadBigEndian<std::uint16_t>(sot + 2);;) {
            const auto marker = reader.marker(within);
            if (!marker || marker->first == kSod || marker->second < 2)
                break;
            if (marker->first == kCod)
                tileLayers = reader.layers(within);
            if (marker->first == kCod || marker->first == kCoc)
                if (const auto levels = reader.levels(within, marker->first == kCoc ? (components < 257 ? 1 : 2) : 0))
                    stream.tileLevels = std::min(stream.tileLevels, *levels);
            within += 2 + std::uint64_t(marker->second);
        }
        if (sot[10] == 0)
            packets += tileLayers * everyTile;
        if (packets > bytes)
            return damaged("its tiles' quality layers need more bytes than it has");
        if (length == 0)
            break;
        at += length;
    }
    // A tile in which no component has a sample has no packets, and may have no tile-part.
    auto holdsSamples = [&](std::uint64_t tile) {
        const std::uint64_t across = tile % stream.tilesAcross, down = tile / stream.tilesAcross;
        const std::uint64_t tx0 = std::max(stream.x0, stream.tileX0 + across * stream.tileWidth);
        const std::uint64_t tx1 = std::min(stream.x1, stream.tileX0 + (across + 1) * stream.tileWidth);
        const std::uint64_t ty0 = std::max(stream.y0, stream.tileY0 + down * stream.tileHeight);
        const std::uint64_t ty1 = std::min(stream.y1, stream.tileY0 + (down + 1) * stream.tileHeight);
        return std::any_of(stream.sampling.begin(), stream.sampling.end(), [&](const auto& step) {
            return Ovin::divideRoundingUp(tx1, step.first) > Ovin::divideRoundingUp(tx0, step.first) &&
                   Ovin::divideRoundingUp(ty1, step.second) > Ovin::divideRoundingUp(ty0, step.second);
        });
    };
    for (std::uint64_t tile = 0; tile < tiles; ++tile)
        if (!present[std::size_t(tile)] && holdsSamples(tile))
            return damaged("tile " + std::to_string(tile + 1) + " of " + std::to_string(tiles) + " is missing");
    for (std::size_t tile = 0; tile < declared.size(); ++tile)
        for (unsigned part = 0; part < declared[tile]; ++part)
            if (!parts[tile].test(part))
                return damaged("tile-part " + std::to_string(part + 1) + " of " + std::to_string(declared[tile]) +
                               " of tile " + std::to_string(tile + 1) + " is missing");
    survey.verdict = Survey::Sound;
    return survey;
}

std::uint8_t toByte(const opj_image_comp_t& component, std::int64_t value)
{
    const int precision = static_cast<int>(component.prec);
    if (component.sgnd)
        value += std::int64_t(1) << (precision - 1);
    if (precision > 8)
        value >>= precision - 8;
    else if (precision < 8)
        value = value * 255 / ((std::int64_t(1) << precision) - 1);
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 255));
}

/// Where sample `index` of a level lies in a decoded component of `count` samples there: the library keeps the
/// component's first sample at full resolution, `origin`, `factor` levels up.
unsigned sampleIndex(unsigned index, unsigned origin, unsigned factor, unsigned count)
{
    const auto first = unsigned(ceilShift(origin, factor));
    return std::min(index > first ? index - first : 0, count - 1);
}

/// The reference-grid point that output sample `i` of `out` over [`start`, `start + extent`) takes, `reduction`
/// levels down: the middle of the span it covers; but an output as long as the level's own samples there, or one
/// short of them, takes those samples one for one, so that a read at a level's size gives the level itself.
unsigned sourceOf(std::uint64_t i, unsigned start, unsigned extent, unsigned out, int reduction)
{
    const auto shift = static_cast<unsigned>(reduction);
    const std::uint64_t first = ceilShift(start, shift);
    const std::uint64_t count = ceilShift(std::uint64_t(start) + extent, shift) - first;
    if (shift > 0 && (out == count || out + std::uint64_t(1) == count))
        return static_cast<unsigned>((first + i) << shift);
    return start + static_cast<unsigned>((2 * i + 1) * extent / (2 * std::uint64_t(out)));
}

/// Whether `levels` levels down still hold an output of `out` samples over `extent` samples of the grid: the
/// level has as many samples there, and the output is smaller than the extent by more than half the level's step.
/// A single output sample fits in any level's one sample, but only a span of more than half a step is read from it.
bool levelHolds(unsigned extent, unsigned out, int levels)
{
    const std::uint64_t step = std::uint64_t(1) << levels;
    return Ovin::divideRoundingUp(std::uint64_t(extent), step) >= out && 2 * std::uint64_t(extent) > out * step;
}

/// The chromaticity of a CIELab space's illuminant, by its code in the colour box; nothing for one not known.
std::optional<std::pair<double, double>> illuminant(std::uint32_t code)
{
    static constexpr std::pair<std::uint32_t, std::pair<double, double>> kKnown[] = {
        {0x00443530, {0.3457, 0.3585}}, // D50
        {0x00443635, {0.3127, 0.3290}}, // D65
        {0x00443735, {0.2990, 0.3149}}, // D75
        {0x00005341, {0.4476, 0.4074}}, // standard illuminant A
        {0x00005343, {0.3101, 0.3162}}, // standard illuminant C
        {0x00004632, {0.3721, 0.3751}}, // F2
        {0x00004637, {0.3129, 0.3292}}, // F7
        {0x00463131, {0.3805, 0.3769}}, // F11
    };
    for (const auto& [known, white] : kKnown)
        if (known == code)
            return white;
    return std::nullopt;
}

} // namespace

bool Jpeg2000Reader::chooseColours(const Jp2Header& jp2, std::span<const ComponentShape> components,
                                   std::span<const char> flaggedAlpha, std::string& cause)
{
    const auto n = static_cast<unsigned>(components.size());
    // An enumerated space of 0 is written for components whose colours the writer did not know: no information.
    const ColourSpecification* colour =
        jp2.found && jp2.colour && !(jp2.colour->method == 1 && jp2.colour->enumerated == 0) ? &*jp2.colour : nullptr;
    transform_.reset();
    premultiplied_ = false;
    alpha_ = -1;
    if (colour && colour->method == 1) {
        switch (colour->enumerated) {
        case 16: colours_ = Colours::Rgb; break;
        case 17: colours_ = Colours::Gray; break;
        // sYCC and e-sYCC share their matrix: e-sYCC only lets colours lie outside sRGB's, which are clipped.
        case 18:
        case 24: colours_ = Colours::Ycc; break;
        case 12: colours_ = Colours::Cmyk; break;
        case 14: colours_ = Colours::Lab; break;
        default:
            cause = "in the colour space that its colour box numbers " + std::to_string(colour->enumerated) +
                    ", which is not read";
            return false;
        }
    } else if (colour && (colour->method == 2 || colour->method == 3)) {
        bool gray = false;
        std::string why;
        transform_ = ColourTransform::fromProfile(colour->profile, gray, why);
        if (!transform_) {
            cause = "whose colours are not read: " + why;
            return false;
        }
        colours_ = Colours::Profile;
        profileGray_ = gray;
    } else if (colour) {
        cause =
            "whose colour box gives its colours by method " + std::to_string(colour->method) + ", which is not read";
        return false;
    } else {
        // Without colour information, three components or more are RGB; as the code stream's own decoder takes
        // them, three whose first lies on the full grid and the other two sampled alike and more coarsely are
        // YCbCr.
        colours_ = n >= 3 ? Colours::Rgb : Colours::Gray;
        if (n == 3 && components[0].dx == 1 && components[0].dy == 1 && components[1] == components[2] &&
            (components[1].dx > 1 || components[1].dy > 1))
            colours_ = Colours::Ycc;
    }
    // A space of three colours over fewer components is read as gray, as it always was; the others need theirs.
    if (n < channelCount()) {
        if (colours_ != Colours::Rgb && colours_ != Colours::Ycc) {
            cause = "with fewer components than its colour space has colours";
            return false;
        }
        colours_ = Colours::Gray;
    }
    for (unsigned c = 0; c < channels_.size(); ++c)
        channels_[c] = static_cast<int>(c);
    if (!palette_ && !jp2.channels.empty()) {
        // The channel definitions say which component is which colour, and which is the opacity.
        for (const ChannelDefinition& d : jp2.channels) {
            if (d.component >= n)
                continue;
            if (d.type == 0 && d.association >= 1 && d.association <= channelCount())
                channels_[d.association - 1] = static_cast<int>(d.component);
            else if ((d.type == 1 || d.type == 2) && d.association == 0 && alpha_ < 0) {
                alpha_ = static_cast<int>(d.component);
                premultiplied_ = d.type == 2;
            }
        }
    } else {
        // The library marks the opacity that a palette file's definitions give; otherwise one component past the
        // colours is the opacity.
        const auto flagged = std::find(flaggedAlpha.begin(), flaggedAlpha.end(), char(1));
        if (flagged != flaggedAlpha.end() && unsigned(flagged - flaggedAlpha.begin()) >= channelCount())
            alpha_ = static_cast<int>(flagged - flaggedAlpha.begin());
        else if (n == channelCount() + 1)
            alpha_ = static_cast<int>(channelCount());
    }
    if (colours_ == Colours::Lab) {
        // The ranges and offsets of L, a and b, by default those of the colour box's defaults, which also give D50.
        const auto precision = [&](unsigned c) { return components[std::size_t(channels_[c])].precision; };
        if (precision(1) < 3 || precision(2) < 3) {
            cause = "in CIELab of fewer than 3 bits, which is not read";
            return false;
        }
        std::array<std::uint32_t, 7> lab = {
            100,       0, 170, 1u << (precision(1) - 1), 200, (1u << (precision(2) - 2)) + (1u << (precision(2) - 3)),
            0x00443530};
        if (colour && colour->lab)
            lab = *colour->lab;
        const auto white = illuminant(lab[6]);
        if (!white) {
            cause = "in CIELab under an illuminant that is not read";
            return false;
        }
        for (unsigned c = 0; c < 3; ++c) {
            const double range = lab[2 * c], offset = lab[2 * c + 1];
            const double top = std::ldexp(1.0, int(precision(c))) - 1;
            labScale_[2 * c] = -range * offset / top;
            labScale_[2 * c + 1] = range;
        }
        transform_ = ColourTransform::fromLab(white->first, white->second);
        if (!transform_) {
            cause = "in CIELab, which cannot be converted";
            return false;
        }
    }
    return true;
}

unsigned Jpeg2000Reader::channelCount() const
{
    switch (colours_) {
    case Colours::Gray: return 1;
    case Colours::Cmyk: return 4;
    case Colours::Profile: return profileGray_ ? 1 : 3;
    default: return 3;
    }
}

Jpeg2000Reader::Jpeg2000Reader(std::int64_t bandBudget) : bandBudget_(std::max<std::int64_t>(bandBudget, 1)) {}

bool Jpeg2000Reader::open(const std::string& path)
{
    opened_ = viewSet_ = unreadVariant_ = false;
    failure_.clear();
    decoder_.reset();
    unsigned char magic[12] = {};
    {
        Ovin::StdioFile file(std::fopen(path.c_str(), "rb"));
        if (!file || std::fread(magic, 1, sizeof magic, file.get()) != sizeof magic)
            return false;
    }
    container_ = containerOf(magic, sizeof magic);
    if (container_ == Container::None)
        return false;
    // From here on the file is this format's: what cannot be read is said, with its cause.
    auto refuse = [&](std::string cause, bool unread = false) {
        failure_ = std::move(cause);
        unreadVariant_ = unread;
        return false;
    };
    const Jp2Header jp2 = container_ == Container::JP2 ? readJp2Header(path) : Jp2Header{};
    source_ = {container_, 0, 0, false};
    if (container_ == Container::JP2 && !jp2.found) {
        // Without a header box, the code stream says all; the library's JP2 reader would refuse the file.
        if (jp2.brokenBox)
            return refuse("the box at byte " + std::to_string(*jp2.brokenBox) +
                          " has a length that does not fit the file");
        if (jp2.codeStreamBytes == 0)
            return refuse("it has neither a header box nor a code stream box");
        source_ = {Container::CodeStream, jp2.codeStreamStart, jp2.codeStreamBytes, false};
    }
    const Survey survey = surveyCodeStream(path, container_, jp2);
    if (survey.verdict == Survey::Damaged)
        return refuse(survey.cause);
    // Without the size marker's components nothing bounds what the library would make of the file.
    if (survey.stream.coding.empty())
        return refuse("its code stream has no size marker that can be read");
    // The records of every tile, which the library makes as it reads the header, and of the largest tile, which
    // every decode of a tile makes whatever its level. A sound file may ask for more than is given to a decode.
    const CodeStream& stream = survey.stream;
    headerRecords_ = stream.headerRecords;
    tileRecords_ = tileRecords(stream, std::min(stream.tileWidth, stream.x1 - stream.x0),
                               std::min(stream.tileHeight, stream.y1 - stream.y0));
    if (headerRecords_ + tileRecords_ >= double(kLargestDecode))
        return refuse("whose " + std::to_string(stream.tiles()) + (stream.tiles() == 1 ? " tile" : " tiles") + " of " +
                          std::to_string(stream.coding.size()) +
                          (stream.coding.size() == 1 ? " component" : " components") + " would take more than " +
                          std::to_string(kLargestDecode >> 20) + " MB to decode",
                      true);
    palette_ = jp2.found && jp2.palette;
    // Palettes are applied by the library as it decodes; everything else of the header is applied here.
    source_.plain = source_.container == Container::JP2 && !palette_;
    std::string errors;
    const std::unique_ptr<Decoder> header = Decoder::open(path, source_, 0, errors);
    auto libraryCause = [&](const char* otherwise) {
        // The library's first message, which names the fault.
        std::string cause = errors.substr(0, errors.find('\n'));
        return cause.empty() ? std::string(otherwise) : cause;
    };
    if (!header)
        return refuse(libraryCause("its header cannot be read"));
    const opj_image_t& image = *header->image();
    layout_ = header->layout();
    if (image.x1 <= image.x0 || image.y1 <= image.y0 || image.numcomps < 1 || layout_.resolutions < 1)
        return refuse("its header declares an empty image");
    if (!Ovin::checkedCast<int>(image.x1 - image.x0) || !Ovin::checkedCast<int>(image.y1 - image.y0))
        return refuse("its header declares an image wider or taller than is read");
    for (unsigned c = 0; c < image.numcomps; ++c)
        if (image.comps[c].prec < 1 || image.comps[c].prec > 31 || image.comps[c].dx < 1 || image.comps[c].dy < 1)
            return refuse("component " + std::to_string(c + 1) + " has a precision or a sampling that is not read");
    imageX0_ = image.x0;
    imageY0_ = image.y0;
    imageX1_ = image.x1;
    imageY1_ = image.y1;
    // The least step on which every component has a sample, each way.
    stepX_ = stepY_ = 1;
    for (unsigned c = 0; c < image.numcomps && stepX_ < (1u << 16) && stepY_ < (1u << 16); ++c) {
        stepX_ = std::lcm(stepX_, image.comps[c].dx);
        stepY_ = std::lcm(stepY_, image.comps[c].dy);
    }
    if (stepX_ >= (1u << 16) || stepY_ >= (1u << 16))
        return refuse("its components' samplings have no common grid that is read");
    headerComponents_ = image.numcomps;
    if (stream.coding.size() != image.numcomps)
        return refuse("its size marker and its header disagree on the components");
    layout_.resolutions = std::min<int>(layout_.resolutions, int(stream.lowestLevel()) + 1);

    // A tile is decoded whole at some level, so one that the header makes too large even at the lowest is refused.
    const int lowest = layout_.resolutions - 1;
    if (double(reducedSide(layout_.tileWidth, lowest)) * double(reducedSide(layout_.tileHeight, lowest)) *
                double(image.numcomps) * 4 +
            headerRecords_ + tileRecords_ >=
        double(kLargestDecode))
        return refuse("decoding even its smallest level would take more than " + std::to_string(kLargestDecode >> 20) +
                      " MB");

    // A palette is applied as the library decodes, so the components of a file with one are counted on the smallest
    // decode that holds a sample of every component: the first tile's, at the lowest level, from the image's origin.
    packedHeaders_ = survey.stream.packedHeaders;
    std::vector<ComponentShape> sampling;
    std::vector<char> flaggedAlpha;
    for (unsigned c = 0; c < image.numcomps; ++c)
        sampling.push_back({image.comps[c].dx, image.comps[c].dy, image.comps[c].prec});
    if (palette_) {
        if (survey.verdict != Survey::Sound)
            return refuse("its tiles cannot all be found");
        if (tileRecords_ > kLargestOpening)
            return refuse("its first tile would take more than " + std::to_string(std::int64_t(kLargestOpening) >> 20) +
                          " MB to look at");
        const std::uint64_t span = std::uint64_t(std::max(stepX_, stepY_)) << lowest;
        const std::unique_ptr<Decoder> probe = Decoder::open(path, source_, lowest, errors);
        if (!probe || !probe->decode(image.x0, image.y0, unsigned(std::min<std::uint64_t>(image.x1, image.x0 + span)),
                                     unsigned(std::min<std::uint64_t>(image.y1, image.y0 + span))))
            return refuse(libraryCause("its palette cannot be applied"));
        const opj_image_t& decoded = *probe->image();
        sampling.clear();
        for (unsigned c = 0; c < decoded.numcomps; ++c) {
            if (decoded.comps[c].prec < 1 || decoded.comps[c].prec > 31 || decoded.comps[c].dx < 1 ||
                decoded.comps[c].dy < 1)
                return refuse("its palette gives a component of a precision that is not read");
            sampling.push_back({decoded.comps[c].dx, decoded.comps[c].dy, decoded.comps[c].prec});
            flaggedAlpha.push_back(decoded.comps[c].alpha != 0);
        }
    }
    std::string cause;
    if (!chooseColours(jp2, sampling, flaggedAlpha, cause))
        return refuse(cause, true);
    const bool gray = colours_ == Colours::Gray || (colours_ == Colours::Profile && profileGray_);
    const unsigned bands = gray && alpha_ < 0 ? 1 : alpha_ < 0 ? 3 : 4;

    path_ = path;
    description_ = {};
    description_.width = static_cast<int>(image.x1 - image.x0);
    description_.height = static_cast<int>(image.y1 - image.y0);
    description_.bands = static_cast<int>(bands);
    description_.datum = description_.projection = "RAW";
    geoReferenced_ = false;
    if (container_ == Container::JP2) {
        // A GeoJP2 box places the image; without one, a GML box may.
        std::optional<BoxGeoreference> geo;
        if (const auto tiff = findGeoJp2(path))
            geo = readGeoTiff(*tiff, description_.height);
        if (!geo)
            if (const auto xml = findGmlJp2(path))
                geo = readGml(*xml, description_.height);
        if (geo) {
            geoReferenced_ = true;
            description_.georeference = std::move(geo->georeference);
            description_.datum = geo->datum;
            description_.projection = geo->projection;
        }
    }
    opened_ = true;
    return true;
}

bool Jpeg2000Reader::setView(std::span<const int> bands, int startColumn, int startRow, int endColumn, int endRow,
                             int outWidth, int outHeight)
{
    viewSet_ = false;
    decoder_.reset();
    bandY0_ = bandY1_ = 0;
    if (!opened_ || bands.empty() || startColumn < 0 || startRow < 0 || endColumn < startColumn || endRow < startRow ||
        endColumn >= description_.width || endRow >= description_.height || outWidth < 1 || outHeight < 1)
        return false;
    for (const int band : bands)
        if (band < 0 || band >= description_.bands)
            return false;
    bands_.assign(bands.begin(), bands.end());
    // The components that the bands are made of: a converted colour takes every channel of its space.
    components_.clear();
    auto need = [&](int component) {
        if (std::find(components_.begin(), components_.end(), unsigned(component)) == components_.end())
            components_.push_back(unsigned(component));
    };
    for (const int band : bands) {
        if (band == 3)
            need(alpha_);
        else if (colours_ == Colours::Gray || colours_ == Colours::Rgb)
            need(channels_[colours_ == Colours::Gray ? 0 : std::size_t(band)]);
        else
            for (unsigned c = 0; c < channelCount(); ++c)
                need(channels_[c]);
        if (premultiplied_)
            need(alpha_);
    }
    startX_ = imageX0_ + static_cast<unsigned>(startColumn);
    startY_ = imageY0_ + static_cast<unsigned>(startRow);
    regionWidth_ = static_cast<unsigned>(endColumn - startColumn + 1);
    regionHeight_ = static_cast<unsigned>(endRow - startRow + 1);
    outWidth_ = outWidth;
    outHeight_ = outHeight;
    nextLine_ = 0;

    // The smallest level that still holds at least the output size both ways. A level of palette indices holds
    // blends of indices, which stand for no colour between theirs: those are read at full resolution.
    reduction_ = 0;
    while (!palette_ && reduction_ + 1 < layout_.resolutions && reduction_ < 30 &&
           levelHolds(regionWidth_, static_cast<unsigned>(outWidth), reduction_ + 1) &&
           levelHolds(regionHeight_, static_cast<unsigned>(outHeight), reduction_ + 1))
        ++reduction_;
    sourceX_.resize(static_cast<std::size_t>(outWidth));
    for (int i = 0; i < outWidth; ++i)
        sourceX_[static_cast<std::size_t>(i)] =
            sourceOf(std::uint64_t(i), startX_, regionWidth_, static_cast<unsigned>(outWidth), reduction_);
    viewSet_ = true;
    return true;
}

bool Jpeg2000Reader::decodeBandHolding(unsigned y)
{
    const unsigned regionEnd = startY_ + regionHeight_;
    unsigned y0 = 0, y1 = 0;
    const bool tiled = layout_.tilesAcross * layout_.tilesDown > 1;
    if (packedHeaders_) {
        // The packet headers of a tile are found only by reading those of every tile before it: everything from
        // the first tile to the end of the region is decoded at once, by a codec of its own.
        y0 = imageY0_;
        y1 = regionEnd;
    } else if (tiled) {
        // Each band is as many rows of tiles as the budget holds, at least one, decoded by a codec of its own:
        // every codec reads the main header again, which for many small tiles costs more than their samples.
        const std::int64_t tileRowBytes = std::int64_t(std::max(regionWidth_ >> reduction_, 1u)) *
                                          std::int64_t(std::max(layout_.tileHeight >> reduction_, 1u)) *
                                          std::int64_t(headerComponents_) * 4;
        const std::int64_t rows = std::clamp<std::int64_t>(bandBudget_ / tileRowBytes, 1, 1 << 16);
        const std::uint64_t height = std::uint64_t(std::max(layout_.tileHeight, 1u)) * std::uint64_t(rows);
        const std::uint64_t band = (y - layout_.tileOriginY) / height;
        y0 = unsigned(std::max<std::uint64_t>(startY_, layout_.tileOriginY + band * height));
        y1 = unsigned(std::min<std::uint64_t>(regionEnd, layout_.tileOriginY + (band + 1) * height));
    } else if (wholeAtOnce()) {
        y0 = startY_;
        y1 = regionEnd;
    } else {
        const std::int64_t rowBytes =
            std::int64_t(std::max(regionWidth_ >> reduction_, 1u)) * std::int64_t(headerComponents_) * 4;
        const std::int64_t rows = std::max<std::int64_t>(bandBudget_ / rowBytes, kLeastBandRows);
        const auto height =
            static_cast<unsigned>(std::min<std::int64_t>(rows << reduction_, std::int64_t(regionHeight_)));
        y0 = startY_ + (y - startY_) / height * height;
        y1 = std::min(regionEnd, y0 + height);
    }
    // The area decoded starts on a point of every component's grid at the level, so that each output pixel finds
    // its own sample in it, and holds at least a sample of each: the library decodes no area without one.
    unsigned x0 = packedHeaders_ ? imageX0_ : startX_, x1 = packedHeaders_ ? imageX1_ : startX_ + regionWidth_;
    auto align = [&](unsigned& low, unsigned& high, unsigned step, unsigned least, unsigned most) {
        const std::uint64_t span = std::uint64_t(step) << reduction_;
        low = unsigned(std::max<std::uint64_t>(least, low / span * span));
        if (high - low < span)
            high = unsigned(std::min<std::uint64_t>(most, low + span));
    };
    align(x0, x1, stepX_, imageX0_, imageX1_);
    align(y0, y1, stepY_, imageY0_, imageY1_);
    const std::int64_t bandBytes = std::int64_t(((x1 - x0) >> reduction_) + 1) *
                                   std::int64_t(((y1 - y0) >> reduction_) + 1) * std::int64_t(headerComponents_) * 4;
    const std::int64_t tileBytes = tiled ? std::int64_t(layout_.tileWidth >> reduction_) *
                                               std::int64_t(layout_.tileHeight >> reduction_) *
                                               std::int64_t(headerComponents_) * 4
                                         : 0;
    if (double(std::max(bandBytes, tileBytes)) + headerRecords_ + tileRecords_ >= double(kLargestDecode))
        return false;
    // One codec serves every band of a single-tile file, unless a palette has changed its image; a file of
    // several tiles takes a codec per band.
    bool decoded = false;
    for (bool fresh = tiled || palette_ || packedHeaders_ || !decoder_; !decoded; fresh = true) {
        if (fresh) {
            std::string errors;
            decoder_ = Decoder::open(path_, source_, reduction_, errors);
        }
        decoded = decoder_ && (wholeAtOnce() ? decoder_->decodeWhole() : decoder_->decode(x0, y0, x1, y1));
        if (!decoded && fresh) {
            decoder_.reset();
            bandY0_ = bandY1_ = 0;
            return false;
        }
    }
    const opj_image_t& image = *decoder_->image();
    for (const unsigned component : components_)
        if (component >= image.numcomps || !image.comps[component].data)
            return false;
    bandY0_ = y0;
    bandY1_ = y1;
    // Where each output column finds its sample, per component; one before the component's first column takes
    // that column, the nearest.
    const auto width = static_cast<std::size_t>(outWidth_);
    columns_.resize(components_.size() * width);
    plainColumns_.assign(components_.size(), true);
    for (std::size_t k = 0; k < components_.size(); ++k) {
        const opj_image_comp_t& c = image.comps[components_[k]];
        for (std::size_t i = 0; i < width; ++i) {
            const unsigned cx = (sourceX_[i] / c.dx) >> c.factor;
            unsigned& column = columns_[k * width + i];
            column = sampleIndex(cx, c.x0, c.factor, c.w);
            plainColumns_[k] = plainColumns_[k] && column == static_cast<unsigned>(i);
        }
    }
    return true;
}

bool Jpeg2000Reader::wholeAtOnce() const
{
    const bool whole = layout_.tilesAcross * layout_.tilesDown == 1 && startX_ == imageX0_ && startY_ == imageY0_ &&
                       regionWidth_ == static_cast<unsigned>(description_.width) &&
                       regionHeight_ == static_cast<unsigned>(description_.height);
    // A view of a whole single-tile image is decoded at once wherever that fits a decode, as the library's own
    // programs hold it. In bands the library decodes the rows along each band's edges again, and keeps every
    // code block it has decoded for the next band, so bands hold about as much and take longer.
    const std::int64_t bytes = std::int64_t(ceilShift(regionWidth_, unsigned(reduction_))) *
                               std::int64_t(ceilShift(regionHeight_, unsigned(reduction_))) *
                               std::int64_t(headerComponents_) * 4;
    return whole && double(bytes) + headerRecords_ + tileRecords_ < double(kLargestDecode);
}

void Jpeg2000Reader::componentLine(std::size_t k, unsigned y, std::uint8_t* line) const
{
    const opj_image_t& image = *decoder_->image();
    const opj_image_comp_t& component = image.comps[components_[k]];
    const auto width = static_cast<std::size_t>(outWidth_);
    const unsigned* columns = columns_.data() + k * width;
    // A component sampled more coarsely than the image grid repeats each sample over the grid points that it
    // covers; grid points before its first row or column have none, and take the nearest, its first. A chroma
    // of 0 would be a strong colour, not none.
    const unsigned cy = (y / component.dy) >> component.factor;
    const OPJ_INT32* row =
        component.data + std::size_t(sampleIndex(cy, component.y0, component.factor, component.h)) * component.w;
    if (component.prec == 8 && !component.sgnd && plainColumns_[k]) {
        // The columns are the samples themselves: a plain loop that the compiler vectorises.
        for (std::size_t i = 0; i < width; ++i)
            line[i] = static_cast<std::uint8_t>(std::clamp<OPJ_INT32>(row[i], 0, 255));
    } else if (component.prec == 8 && !component.sgnd) {
        for (std::size_t i = 0; i < width; ++i)
            line[i] = static_cast<std::uint8_t>(std::clamp<OPJ_INT32>(row[columns[i]], 0, 255));
    } else {
        for (std::size_t i = 0; i < width; ++i)
            line[i] = toByte(component, row[columns[i]]);
    }
}

void Jpeg2000Reader::convertColours(std::span<std::uint8_t* const> channels, std::span<std::uint8_t* const> rgb)
{
    const auto width = static_cast<std::size_t>(outWidth_);
    switch (colours_) {
    case Colours::Gray:
    case Colours::Rgb:
        for (std::size_t c = 0; c < rgb.size(); ++c)
            std::copy_n(channels[colours_ == Colours::Gray ? 0 : c], width, rgb[c]);
        break;
    case Colours::Ycc:
        for (std::size_t i = 0; i < width; ++i) {
            const double luma = channels[0][i], cb = channels[1][i] - 128.0, cr = channels[2][i] - 128.0;
            rgb[0][i] = Ovin::roundToEven<std::uint8_t>(luma + 1.402 * cr);
            rgb[1][i] = Ovin::roundToEven<std::uint8_t>(luma - 0.344136 * cb - 0.714136 * cr);
            rgb[2][i] = Ovin::roundToEven<std::uint8_t>(luma + 1.772 * cb);
        }
        break;
    case Colours::Cmyk:
        // Each ink takes its share of the light that black leaves.
        for (std::size_t i = 0; i < width; ++i) {
            const unsigned light = 255u - channels[3][i];
            for (std::size_t c = 0; c < 3; ++c)
                rgb[c][i] = static_cast<std::uint8_t>(((255u - channels[c][i]) * light + 127) / 255);
        }
        break;
    case Colours::Lab: {
        interleaved_.resize(3 * width);
        lab_.resize(3 * width);
        for (std::size_t i = 0; i < width; ++i)
            for (std::size_t c = 0; c < 3; ++c)
                lab_[3 * i + c] = labScale_[2 * c] + labScale_[2 * c + 1] * channels[c][i] / 255.0;
        transform_->applyLab(lab_.data(), interleaved_.data(), width);
        for (std::size_t i = 0; i < width; ++i)
            for (std::size_t c = 0; c < 3; ++c)
                rgb[c][i] = interleaved_[3 * i + c];
        break;
    }
    case Colours::Profile: {
        const std::size_t count = channelCount();
        interleaved_.resize(2 * count * width);
        std::uint8_t* in = interleaved_.data();
        std::uint8_t* out = in + count * width;
        for (std::size_t i = 0; i < width; ++i)
            for (std::size_t c = 0; c < count; ++c)
                in[count * i + c] = channels[c][i];
        transform_->apply(in, out, width);
        for (std::size_t i = 0; i < width; ++i)
            for (std::size_t c = 0; c < rgb.size(); ++c)
                rgb[c][i] = out[count * i + (count == 1 ? 0 : c)];
        break;
    }
    }
}

bool Jpeg2000Reader::readLine(std::span<std::uint8_t* const> bandLines)
{
    if (!viewSet_ || nextLine_ >= outHeight_ || bandLines.size() < bands_.size())
        return false;
    const unsigned y =
        sourceOf(std::uint64_t(nextLine_), startY_, regionHeight_, static_cast<unsigned>(outHeight_), reduction_);
    if ((y < bandY0_ || y >= bandY1_) && !decodeBandHolding(y)) {
        viewSet_ = false;
        return false;
    }
    auto slotOf = [&](int component) {
        return std::size_t(std::find(components_.begin(), components_.end(), unsigned(component)) -
                           components_.begin());
    };
    if ((colours_ == Colours::Gray || colours_ == Colours::Rgb) && !premultiplied_) {
        // Bands that are components as they stand go straight into their lines.
        for (std::size_t b = 0; b < bands_.size(); ++b) {
            const int band = bands_[b];
            const int component = band == 3 ? alpha_ : channels_[colours_ == Colours::Gray ? 0 : std::size_t(band)];
            componentLine(slotOf(component), y, bandLines[b]);
        }
    } else {
        // The channels of the space, then its colours and the opacity, in lines of the reader's own.
        const auto width = static_cast<std::size_t>(outWidth_);
        scratch_.resize(8 * width);
        std::array<std::uint8_t*, 4> channels{}, colours{};
        for (std::size_t c = 0; c < 4; ++c) {
            channels[c] = scratch_.data() + c * width;
            colours[c] = scratch_.data() + (4 + c) * width;
        }
        for (unsigned c = 0; c < channelCount(); ++c)
            componentLine(slotOf(channels_[c]), y, channels[c]);
        convertColours({channels.data(), channelCount()}, {colours.data(), 3});
        if (alpha_ >= 0 && slotOf(alpha_) < components_.size()) {
            componentLine(slotOf(alpha_), y, colours[3]);
            // Colours premultiplied by their opacity are divided by it again.
            if (premultiplied_)
                for (std::size_t i = 0; i < width; ++i)
                    for (std::size_t c = 0; c < 3; ++c)
                        colours[c][i] = colours[3][i] == 0
                                            ? 0
                                            : std::uint8_t(std::min(255u, (colours[c][i] * 255u + colours[3][i] / 2) /
                                                                              colours[3][i]));
        }
        for (std::size_t b = 0; b < bands_.size(); ++b)
            std::copy_n(colours[std::size_t(bands_[b])], width, bandLines[b]);
    }
    ++nextLine_;
    return true;
}

} // namespace Jpeg2000
