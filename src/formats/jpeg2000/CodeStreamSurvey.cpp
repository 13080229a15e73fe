#include "formats/jpeg2000/CodeStreamSurvey.h"

#include "formats/jpeg2000/Jp2Header.h"

#include "base/ByteOrder.h"
#include "base/Checked.h"
#include "runtime/StdioFile.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <optional>
#include <sys/stat.h>

namespace Jpeg2000 {
namespace {

/// Every tile takes at least a tile-part header and the start of its data, 14 bytes.
constexpr std::uint64_t kLeastTileBytes = 14;

constexpr std::uint16_t kCod = 0xFF52;
constexpr std::uint16_t kCoc = 0xFF53;
constexpr std::uint16_t kSot = 0xFF90;
constexpr std::uint16_t kSod = 0xFF93;
constexpr std::uint16_t kPpm = 0xFF60;

/// What the library keeps for each tile and for each component of each tile as it reads the main header, and for
/// each code block and each precinct of a tile it decodes, whatever the level it decodes: a little more than it
/// takes, so that a bound on these is a bound on the library.
constexpr double kTileRecordBytes = 6 << 10;
constexpr double kComponentRecordBytes = 3 << 10;
constexpr double kBlockBytes = 448;
constexpr double kPrecinctBytes = 768;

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

/// One survey's work over the code stream of an open file.
class Surveyor {
public:
    Surveyor(std::FILE* file, Survey& survey) : file_(file), survey_(survey), stream_(survey.stream) {}

    /// Finds the code stream: the whole file, or in a JP2 file the box that `header` found.
    bool locate(Container container, const Jp2Header& header, std::uint64_t fileBytes);
    /// The size marker: the image, its tiles and its components; false where it cannot be read or is damaged.
    bool readSize();
    /// The main header's markers up to the first tile-part; false where they cannot be read.
    bool readMainHeader();
    /// Each tile-part's header, up to one that cannot be read or one that runs to the end of the code stream.
    bool readTileParts();
    /// Damage where a tile that holds samples, or a tile-part that a tile declares, is missing.
    bool checkEveryTile();

private:
    bool damaged(std::string cause)
    {
        survey_.verdict = Survey::Damaged;
        survey_.cause = std::move(cause);
        return false;
    }

    std::FILE* file_;
    Survey& survey_;
    CodeStream& stream_;
    std::optional<MarkerReader> reader_;
    std::uint64_t at_ = 0;                ///< where the next marker is
    std::uint64_t layers_ = 0;            ///< the main header's quality layers
    unsigned everyTile_ = 0;              ///< the components that have samples in every tile
    std::vector<bool> present_;           ///< per tile, whether a tile-part of it was found
    std::vector<std::uint8_t> declared_;  ///< per tile, the tile-parts it declares (0 when it does not say)
    std::vector<std::bitset<256>> parts_; ///< per tile, the tile-parts found
};

bool Surveyor::locate(Container container, const Jp2Header& header, std::uint64_t fileBytes)
{
    std::uint64_t start = 0, bytes = fileBytes;
    if (container == Container::JP2) {
        // The library reads a code stream whose box is damaged too; then it is the first SOC and SIZ after the
        // signature, to the end of the file.
        const bool placed = header.codeStreamBytes > 0;
        const auto found = placed ? header.codeStreamStart : findCodeStreamStart(file_, bytes);
        if (!found)
            return false;
        start = *found;
        bytes = placed ? header.codeStreamBytes : bytes - start;
    }
    stream_.start = start;
    stream_.bytes = bytes;
    reader_.emplace(file_, start + bytes);
    return true;
}

bool Surveyor::readSize()
{
    // SOC, then SIZ: its length and capabilities, then the image and tile sizes and offsets, 32 bits each, and
    // the components.
    std::uint8_t siz[42];
    if (!reader_->read(stream_.start, siz, sizeof siz) || siz[0] != 0xFF || siz[1] != 0x4F || siz[2] != 0xFF ||
        siz[3] != 0x51)
        return false;
    auto field = [&](int i) { return std::uint64_t(Ovin::loadBigEndian<std::uint32_t>(siz + 8 + 4 * i)); };
    CodeStream& s = stream_;
    s.x1 = field(0);
    s.y1 = field(1);
    s.x0 = field(2);
    s.y0 = field(3);
    s.tileWidth = field(4);
    s.tileHeight = field(5);
    s.tileX0 = field(6);
    s.tileY0 = field(7);
    if (s.tileWidth == 0 || s.tileHeight == 0 || s.x1 <= s.tileX0 || s.y1 <= s.tileY0 || s.x1 <= s.x0 || s.y1 <= s.y0)
        return false;
    // The tile grid starts at its own origin, which lies at or before the image's.
    s.tilesAcross = Ovin::divideRoundingUp(s.x1 - s.tileX0, s.tileWidth);
    s.tilesDown = Ovin::divideRoundingUp(s.y1 - s.tileY0, s.tileHeight);
    const std::uint64_t tiles = s.tiles();
    if (tiles > s.bytes / kLeastTileBytes)
        return damaged("its " + std::to_string(tiles) + " tiles need more bytes than it has");
    const unsigned components = Ovin::loadBigEndian<std::uint16_t>(siz + 40);
    if (components == 0)
        return false;
    // What the library records for each tile as it reads the header; the reader bounds it with every decode.
    s.headerRecords = double(tiles) * (kTileRecordBytes + components * kComponentRecordBytes);
    // A component sampled at every point of the grid has samples in every tile, so at its first resolution each
    // quality layer of each tile has a packet, whose header takes at least a byte.
    for (unsigned c = 0; c < components; ++c) {
        std::uint8_t sampling[3];
        if (!reader_->read(s.start + sizeof siz + 3 * std::uint64_t(c), sampling, sizeof sampling) ||
            sampling[1] == 0 || sampling[2] == 0)
            return false;
        s.sampling.emplace_back(sampling[1], sampling[2]);
        everyTile_ += sampling[1] == 1 && sampling[2] == 1;
    }
    at_ = s.start + 4 + Ovin::loadBigEndian<std::uint16_t>(siz + 4);
    return true;
}

bool Surveyor::readMainHeader()
{
    const auto components = unsigned(stream_.sampling.size());
    // Every component is coded as the defaults say, until a marker says otherwise: a survey that stops early
    // still bounds what the library will make.
    Coding defaults;
    std::vector<bool> own(components, false);
    stream_.coding.assign(components, defaults);
    for (;;) {
        const auto marker = reader_->marker(at_);
        // Markers FF30 to FF3F stand alone, without a segment.
        if (marker && marker->first >= 0xFF30 && marker->first <= 0xFF3F) {
            at_ += 2;
            continue;
        }
        if (!marker || marker->second < 2)
            return false;
        if (marker->first == kSot)
            return true;
        stream_.packedHeaders = stream_.packedHeaders || marker->first == kPpm;
        if (marker->first == kCod || marker->first == kCoc) {
            std::vector<std::uint8_t> segment(marker->second + 2u);
            if (!reader_->read(at_, segment.data(), segment.size()))
                return false;
            if (marker->first == kCod && segment.size() >= 14) {
                layers_ = Ovin::loadBigEndian<std::uint16_t>(segment.data() + 6);
                defaults.read(segment.data() + 9, segment.size() - 9, segment[4] & 1);
                for (unsigned c = 0; c < components; ++c)
                    if (!own[c])
                        stream_.coding[c] = defaults;
            } else if (marker->first == kCoc) {
                const std::size_t index = components < 257 ? 1 : 2;
                const unsigned c = index == 1 ? segment[4] : Ovin::loadBigEndian<std::uint16_t>(segment.data() + 4);
                if (c < components && segment.size() >= 10 + index) {
                    own[c] = true;
                    stream_.coding[c].read(segment.data() + 5 + index, segment.size() - 5 - index,
                                           segment[4 + index] & 1);
                }
            }
        }
        at_ += 2 + std::uint64_t(marker->second);
    }
}

bool Surveyor::readTileParts()
{
    // Each tile-part: SOT with its length, tile, length of the whole tile-part and number within the tile, then
    // markers up to SOD. A coding style marker of a tile's first tile-part sets that tile's layers and levels.
    const std::uint64_t tiles = stream_.tiles();
    const unsigned index = stream_.sampling.size() < 257 ? 1 : 2;
    present_.assign(std::size_t(tiles), false);
    declared_.assign(std::size_t(tiles), 0);
    parts_.assign(std::size_t(tiles), {});
    std::uint64_t packets = 0;
    for (;;) {
        std::uint8_t sot[12];
        if (!reader_->read(at_, sot, sizeof sot) || Ovin::loadBigEndian<std::uint16_t>(sot) != kSot)
            return true;
        const std::uint64_t length = Ovin::loadBigEndian<std::uint32_t>(sot + 6);
        const unsigned tile = Ovin::loadBigEndian<std::uint16_t>(sot + 4);
        if (tile < tiles) {
            present_[tile] = true;
            parts_[tile].set(sot[10]);
            if (sot[11] != 0)
                declared_[tile] = sot[11];
        }
        std::uint64_t tileLayers = layers_;
        for (std::uint64_t within = at_ + 2 + Ovin::loadBigEndian<std::uint16_t>(sot + 2);;) {
            const auto marker = reader_->marker(within);
            if (!marker || marker->first == kSod || marker->second < 2)
                break;
            if (marker->first == kCod)
                tileLayers = reader_->layers(within);
            if (marker->first == kCod || marker->first == kCoc)
                if (const auto levels = reader_->levels(within, marker->first == kCoc ? index : 0))
                    stream_.tileLevels = std::min(stream_.tileLevels, *levels);
            within += 2 + std::uint64_t(marker->second);
        }
        if (sot[10] == 0)
            packets += tileLayers * everyTile_;
        if (packets > stream_.bytes)
            return damaged("its tiles' quality layers need more bytes than it has");
        if (length == 0)
            return true;
        at_ += length;
    }
}

bool Surveyor::checkEveryTile()
{
    const std::uint64_t tiles = stream_.tiles();
    // A tile in which no component has a sample has no packets, and may have no tile-part.
    for (std::uint64_t tile = 0; tile < tiles; ++tile)
        if (!present_[std::size_t(tile)] && stream_.holdsSamples(tile))
            return damaged("tile " + std::to_string(tile + 1) + " of " + std::to_string(tiles) + " is missing");
    for (std::size_t tile = 0; tile < declared_.size(); ++tile)
        for (unsigned part = 0; part < declared_[tile]; ++part)
            if (!parts_[tile].test(part))
                return damaged("tile-part " + std::to_string(part + 1) + " of " + std::to_string(declared_[tile]) +
                               " of tile " + std::to_string(tile + 1) + " is missing");
    return true;
}

} // namespace

void Coding::read(const std::uint8_t* spcod, std::size_t room, bool userPrecincts)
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

unsigned CodeStream::lowestLevel() const
{
    unsigned lowest = tileLevels;
    for (const Coding& c : coding)
        lowest = std::min(lowest, c.levels);
    return coding.empty() ? 0 : lowest;
}

bool CodeStream::holdsSamples(std::uint64_t tile) const
{
    const std::uint64_t across = tile % tilesAcross, down = tile / tilesAcross;
    const std::uint64_t tx0 = std::max(x0, tileX0 + across * tileWidth);
    const std::uint64_t tx1 = std::min(x1, tileX0 + (across + 1) * tileWidth);
    const std::uint64_t ty0 = std::max(y0, tileY0 + down * tileHeight);
    const std::uint64_t ty1 = std::min(y1, tileY0 + (down + 1) * tileHeight);
    return std::any_of(sampling.begin(), sampling.end(), [&](const auto& step) {
        return Ovin::divideRoundingUp(tx1, step.first) > Ovin::divideRoundingUp(tx0, step.first) &&
               Ovin::divideRoundingUp(ty1, step.second) > Ovin::divideRoundingUp(ty0, step.second);
    });
}

Survey surveyCodeStream(const std::string& path, Container container, const Jp2Header& header)
{
    Survey survey;
    Ovin::StdioFile file(std::fopen(path.c_str(), "rb"));
    struct stat status {};
    if (!file || fstat(fileno(file.get()), &status) != 0 || status.st_size < 0)
        return survey;
    Surveyor surveyor(file.get(), survey);
    if (surveyor.locate(container, header, static_cast<std::uint64_t>(status.st_size)) && surveyor.readSize() &&
        surveyor.readMainHeader() && surveyor.readTileParts() && surveyor.checkEveryTile())
        survey.verdict = Survey::Sound;
    return survey;
}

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

} // namespace Jpeg2000
