#include "formats/jpeg2000/Jpeg2000Reader.h"

#include "formats/jpeg2000/GeoJp2.h"

#include "base/ByteOrder.h"
#include "base/Checked.h"
#include "base/Rounding.h"
#include "runtime/StdioFile.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace Jpeg2000 {
namespace {

/// Decoded samples are 32-bit; a band or a tile larger than this is refused before anything is decoded.
constexpr std::int64_t kLargestDecode = std::int64_t(1) << 30;
constexpr unsigned kLeastBandRows = 64;
/// A view of a whole single-tile image is decoded at once up to this many bytes of samples. The library
/// decodes part of a tile with more work per pixel than a whole one: bands of a few thousand rows on one
/// codec take about 1.15 times the instructions, bands of 16 rows 2.5 times. While it decodes in bands it
/// also holds about 2.6 times a band's bytes, so at this size a whole decode needs about as much memory as
/// bands of the default budget do.
constexpr std::int64_t kLargestWholeDecode = std::int64_t(256) << 20;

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

/// Whether the code stream of the file at `path` has room for what its markers declare. The library makes a
/// record for each tile the size marker declares as it reads the header, and works through every quality layer
/// of every tile as it decodes, so a few damaged bytes could otherwise ask for gigabytes or minutes. True when
/// the markers cannot be found: the library then judges the file.
bool codeStreamFitsFile(const std::string& path, Container container)
{
    Ovin::StdioFile file(std::fopen(path.c_str(), "rb"));
    struct stat status {};
    if (!file || fstat(fileno(file.get()), &status) != 0 || status.st_size < 0)
        return true;
    std::uint64_t start = 0, bytes = static_cast<std::uint64_t>(status.st_size);
    if (container == Container::JP2) {
        // The library reads a code stream whose box is damaged too; then it is the first SOC and SIZ after the
        // signature, to the end of the file.
        const auto place = findCodeStream(path);
        const auto found = place ? place->first : findCodeStreamStart(file.get(), bytes);
        if (!found)
            return true;
        start = *found;
        bytes = place ? place->second : bytes - start;
    }
    MarkerReader reader(file.get(), start + bytes);
    // SOC, then SIZ: its length and capabilities, then the image and tile sizes and offsets, 32 bits each, and
    // the components.
    std::uint8_t siz[42];
    if (!reader.read(start, siz, sizeof siz) || siz[0] != 0xFF || siz[1] != 0x4F || siz[2] != 0xFF || siz[3] != 0x51)
        return true;
    auto field = [&](int i) { return std::uint64_t(Ovin::loadBigEndian<std::uint32_t>(siz + 8 + 4 * i)); };
    const std::uint64_t width = field(0), height = field(1), tileWidth = field(4), tileHeight = field(5);
    const std::uint64_t tileX = field(6), tileY = field(7);
    if (tileWidth == 0 || tileHeight == 0 || width <= tileX || height <= tileY)
        return true;
    const std::uint64_t tiles =
        Ovin::divideRoundingUp(width - tileX, tileWidth) * Ovin::divideRoundingUp(height - tileY, tileHeight);
    if (tiles > bytes / kLeastTileBytes)
        return false;

    // A component sampled at every point of the grid has samples in every tile, so at its first resolution each
    // quality layer of each tile has a packet, whose header takes at least a byte.
    const unsigned components = Ovin::loadBigEndian<std::uint16_t>(siz + 40);
    bool everyTile = false;
    for (unsigned c = 0; c < components && !everyTile; ++c) {
        std::uint8_t sampling[3];
        if (!reader.read(start + sizeof siz + 3 * std::uint64_t(c), sampling, sizeof sampling))
            return true;
        everyTile = sampling[1] == 1 && sampling[2] == 1;
    }
    if (!everyTile)
        return true;
    // The main header's markers, up to the first tile-part.
    std::uint64_t at = start + 4 + Ovin::loadBigEndian<std::uint16_t>(siz + 4);
    std::uint64_t layers = 0;
    for (;;) {
        const auto marker = reader.marker(at);
        if (!marker || marker->second < 2)
            return true;
        if (marker->first == kSot)
            break;
        if (marker->first == kCod)
            layers = reader.layers(at);
        at += 2 + std::uint64_t(marker->second);
    }
    if (layers == 0)
        return true;
    // Each tile-part: SOT with its length, tile, length of the whole tile-part and number within the tile, then
    // markers up to SOD. A coding style marker of a tile's first tile-part sets that tile's layers.
    std::uint64_t packets = 0;
    for (;;) {
        std::uint8_t sot[12];
        if (!reader.read(at, sot, sizeof sot) || Ovin::loadBigEndian<std::uint16_t>(sot) != kSot)
            return true;
        const std::uint64_t length = Ovin::loadBigEndian<std::uint32_t>(sot + 6);
        std::uint64_t tileLayers = layers;
        for (std::uint64_t within = at + 2 + Ovin::loadBigEndian<std::uint16_t>(sot + 2);;) {
            const auto marker = reader.marker(within);
            if (!marker || marker->first == kSod || marker->second < 2)
                break;
            if (marker->first == kCod)
                tileLayers = reader.layers(within);
            within += 2 + std::uint64_t(marker->second);
        }
        if (sot[10] == 0)
            packets += tileLayers;
        if (packets > bytes)
            return false;
        if (length == 0)
            return true;
        at += length;
    }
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

} // namespace

Jpeg2000Reader::Jpeg2000Reader(std::int64_t bandBudget) : bandBudget_(std::max<std::int64_t>(bandBudget, 1)) {}

bool Jpeg2000Reader::open(const std::string& path)
{
    opened_ = viewSet_ = false;
    decoder_.reset();
    unsigned char magic[12] = {};
    {
        Ovin::StdioFile file(std::fopen(path.c_str(), "rb"));
        if (!file || std::fread(magic, 1, sizeof magic, file.get()) != sizeof magic)
            return false;
    }
    container_ = containerOf(magic, sizeof magic);
    if (!codeStreamFitsFile(path, container_))
        return false;
    std::string errors;
    const std::unique_ptr<Decoder> header = Decoder::open(path, container_, 0, errors);
    if (!header)
        return false;
    const opj_image_t& image = *header->image();
    layout_ = header->layout();
    if (image.x1 <= image.x0 || image.y1 <= image.y0 || image.numcomps < 1 || layout_.resolutions < 1 ||
        !Ovin::checkedCast<int>(image.x1 - image.x0) || !Ovin::checkedCast<int>(image.y1 - image.y0))
        return false;
    imageX0_ = image.x0;
    imageY0_ = image.y0;
    headerComponents_ = image.numcomps;

    // A tile is decoded whole at some level, so one that the header makes too large even at the lowest is refused.
    const int lowest = layout_.resolutions - 1;
    if (reducedSide(layout_.tileWidth, lowest) * reducedSide(layout_.tileHeight, lowest) *
            std::int64_t(image.numcomps) * 4 >
        kLargestDecode)
        return false;

    // A palette is applied while decoding, so the bands are counted on a decoded sample at the lowest level.
    const std::unique_ptr<Decoder> probe = Decoder::open(path, container_, lowest, errors);
    if (!probe || !probe->decode(image.x0, image.y0, image.x0 + 1, image.y0 + 1))
        return false;
    const opj_image_t& decoded = *probe->image();
    for (unsigned c = 0; c < decoded.numcomps; ++c)
        if (decoded.comps[c].prec < 1 || decoded.comps[c].prec > 31 || decoded.comps[c].dx < 1 ||
            decoded.comps[c].dy < 1)
            return false;
    ycc_ = decoded.color_space == OPJ_CLRSPC_SYCC && decoded.numcomps >= 3;

    path_ = path;
    description_ = {};
    description_.width = static_cast<int>(image.x1 - image.x0);
    description_.height = static_cast<int>(image.y1 - image.y0);
    description_.bands = static_cast<int>(decoded.numcomps);
    description_.datum = description_.projection = "RAW";
    geoReferenced_ = false;
    if (container_ == Container::JP2) {
        // A GeoJP2 box places the image; without one, a GML box may.
        std::optional<GeoReference> geo;
        if (const auto tiff = findGeoJp2(path))
            geo = readGeoTiff(*tiff);
        if (!geo)
            if (const auto xml = findGmlJp2(path))
                geo = readGml(*xml);
        if (geo) {
            geoReferenced_ = true;
            description_.originX = geo->originX;
            description_.originY = geo->originY;
            description_.xIncrement = geo->xIncrement;
            description_.yIncrement = geo->yIncrement;
            description_.rotation = geo->rotation;
            description_.units = geo->units;
            description_.datum = geo->datum;
            description_.projection = geo->projection;
            description_.epsg = geo->epsg;
            description_.keys = geo->keys;
            description_.keysRevision = geo->keysRevision;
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
    startX_ = imageX0_ + static_cast<unsigned>(startColumn);
    startY_ = imageY0_ + static_cast<unsigned>(startRow);
    regionWidth_ = static_cast<unsigned>(endColumn - startColumn + 1);
    regionHeight_ = static_cast<unsigned>(endRow - startRow + 1);
    outWidth_ = outWidth;
    outHeight_ = outHeight;
    nextLine_ = 0;

    // The smallest level that still holds at least the output size both ways.
    reduction_ = 0;
    while (reduction_ + 1 < layout_.resolutions && reduction_ < 30) {
        const unsigned next = 1u << (reduction_ + 1);
        if (Ovin::divideRoundingUp(regionWidth_, next) < static_cast<unsigned>(outWidth) ||
            Ovin::divideRoundingUp(regionHeight_, next) < static_cast<unsigned>(outHeight))
            break;
        ++reduction_;
    }
    sourceX_.resize(static_cast<std::size_t>(outWidth));
    for (int i = 0; i < outWidth; ++i)
        sourceX_[static_cast<std::size_t>(i)] =
            startX_ + static_cast<unsigned>((2 * std::uint64_t(i) + 1) * regionWidth_ / (2 * std::uint64_t(outWidth)));
    viewSet_ = true;
    return true;
}

bool Jpeg2000Reader::decodeBandHolding(unsigned y)
{
    const unsigned regionEnd = startY_ + regionHeight_;
    unsigned y0 = 0, y1 = 0;
    const bool tiled = layout_.tilesAcross * layout_.tilesDown > 1;
    if (tiled) {
        // Each band is a row of tiles, decoded by a codec of its own.
        const unsigned height = std::max(layout_.tileHeight, 1u);
        const unsigned tileRow = (y - layout_.tileOriginY) / height;
        y0 = std::max(startY_, layout_.tileOriginY + tileRow * height);
        y1 = std::min(regionEnd, layout_.tileOriginY + (tileRow + 1) * height);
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
    const std::int64_t bandBytes =
        std::int64_t(regionWidth_ >> reduction_) * ((y1 - y0) >> reduction_) * std::int64_t(headerComponents_) * 4;
    const std::int64_t tileBytes = tiled ? std::int64_t(layout_.tileWidth >> reduction_) *
                                               std::int64_t(layout_.tileHeight >> reduction_) *
                                               std::int64_t(headerComponents_) * 4
                                         : 0;
    if (bandBytes > kLargestDecode || tileBytes > kLargestDecode)
        return false;
    // One codec serves every band of a single-tile file, unless a palette has changed its image; a file of
    // several tiles takes a codec per band.
    const bool paletted = static_cast<std::size_t>(description_.bands) != headerComponents_;
    bool decoded = false;
    for (bool fresh = tiled || paletted || !decoder_; !decoded; fresh = true) {
        if (fresh) {
            std::string errors;
            decoder_ = Decoder::open(path_, container_, reduction_, errors);
        }
        decoded = decoder_ &&
                  (wholeAtOnce() ? decoder_->decodeWhole() : decoder_->decode(startX_, y0, startX_ + regionWidth_, y1));
        if (!decoded && fresh) {
            decoder_.reset();
            bandY0_ = bandY1_ = 0;
            return false;
        }
    }
    const opj_image_t& image = *decoder_->image();
    for (const int band : bands_)
        if (static_cast<unsigned>(band) >= image.numcomps || !image.comps[band].data)
            return false;
    if (ycc_ && (image.numcomps < 3 || !image.comps[1].data || !image.comps[2].data))
        return false;
    bandY0_ = y0;
    bandY1_ = y1;
    // Where each output column finds its sample, per chosen band.
    columns_.resize(bands_.size() * static_cast<std::size_t>(outWidth_));
    plainColumns_.assign(bands_.size(), true);
    for (std::size_t b = 0; b < bands_.size(); ++b) {
        const opj_image_comp_t& c = image.comps[bands_[b]];
        for (int i = 0; i < outWidth_; ++i) {
            const unsigned cx = (sourceX_[static_cast<std::size_t>(i)] / c.dx) >> c.factor;
            columns_[b * static_cast<std::size_t>(outWidth_) + static_cast<std::size_t>(i)] =
                std::min(cx > c.x0 ? cx - c.x0 : 0, c.w - 1);
            plainColumns_[b] =
                plainColumns_[b] && columns_[b * static_cast<std::size_t>(outWidth_) + static_cast<std::size_t>(i)] ==
                                        static_cast<unsigned>(i);
        }
    }
    return true;
}

bool Jpeg2000Reader::wholeAtOnce() const
{
    const bool whole = layout_.tilesAcross * layout_.tilesDown == 1 && startX_ == imageX0_ && startY_ == imageY0_ &&
                       regionWidth_ == static_cast<unsigned>(description_.width) &&
                       regionHeight_ == static_cast<unsigned>(description_.height);
    const std::int64_t bytes = std::int64_t(regionWidth_ >> reduction_) * std::int64_t(regionHeight_ >> reduction_) *
                               std::int64_t(headerComponents_) * 4;
    return whole && bytes <= kLargestWholeDecode;
}

bool Jpeg2000Reader::readLine(std::span<std::uint8_t* const> bandLines)
{
    if (!viewSet_ || nextLine_ >= outHeight_ || bandLines.size() < bands_.size())
        return false;
    const unsigned y = startY_ + static_cast<unsigned>((2 * std::uint64_t(nextLine_) + 1) * regionHeight_ /
                                                       (2 * std::uint64_t(outHeight_)));
    if ((y < bandY0_ || y >= bandY1_) && !decodeBandHolding(y)) {
        viewSet_ = false;
        return false;
    }
    const opj_image_t& image = *decoder_->image();
    const auto width = static_cast<std::size_t>(outWidth_);
    auto rowOf = [&](unsigned component) {
        const opj_image_comp_t& c = image.comps[component];
        const unsigned cy = (y / c.dy) >> c.factor;
        return c.data + std::size_t(std::min(cy > c.y0 ? cy - c.y0 : 0, c.h - 1)) * c.w;
    };
    for (std::size_t b = 0; b < bands_.size(); ++b) {
        const auto band = static_cast<unsigned>(bands_[b]);
        std::uint8_t* line = bandLines[b];
        const unsigned* columns = columns_.data() + b * width;
        if (ycc_ && band < 3) {
            const OPJ_INT32* rows[3] = {rowOf(0), rowOf(1), rowOf(2)};
            for (std::size_t i = 0; i < width; ++i) {
                const unsigned x = sourceX_[i];
                auto sampleOf = [&](unsigned c) {
                    const opj_image_comp_t& comp = image.comps[c];
                    const unsigned cx = (x / comp.dx) >> comp.factor;
                    return toByte(comp, rows[c][std::min(cx > comp.x0 ? cx - comp.x0 : 0, comp.w - 1)]);
                };
                const double luma = sampleOf(0), cb = sampleOf(1) - 128.0, cr = sampleOf(2) - 128.0;
                const double rgb[3] = {luma + 1.402 * cr, luma - 0.344136 * cb - 0.714136 * cr, luma + 1.772 * cb};
                line[i] = Ovin::roundToEven<std::uint8_t>(rgb[band]);
            }
            continue;
        }
        const opj_image_comp_t& component = image.comps[band];
        const OPJ_INT32* row = rowOf(band);
        if (component.prec == 8 && !component.sgnd && plainColumns_[b]) {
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
    ++nextLine_;
    return true;
}

} // namespace Jpeg2000
