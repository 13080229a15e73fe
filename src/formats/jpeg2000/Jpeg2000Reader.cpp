#include "formats/jpeg2000/Jpeg2000Reader.h"

#include "formats/jpeg2000/GeoJp2.h"
#include "formats/jpeg2000/Jp2Header.h"

#include <ovin/session/OVINSession.h>

#include "base/Checked.h"
#include "runtime/StdioFile.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <numeric>
#include <optional>

namespace Jpeg2000 {
namespace {

/// What the probe of a palette file's first tile may take.
constexpr double kLargestOpening = 64 << 20;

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

/// Whether the library gives a component of a precision and a sampling that are read.
bool readable(const opj_image_comp_t& component)
{
    return component.prec >= 1 && component.prec <= 31 && component.dx >= 1 && component.dy >= 1;
}

/// The library's first message, which names the fault, or `otherwise`.
std::string firstError(const std::string& errors, const char* otherwise)
{
    std::string cause = errors.substr(0, errors.find('\n'));
    return cause.empty() ? std::string(otherwise) : cause;
}

std::string counted(std::uint64_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

Jpeg2000Reader::Jpeg2000Reader(std::int64_t bandBudget)
    : bandBudget_(std::max<std::int64_t>(bandBudget, 1)), decoder_(bandBudget_)
{}

bool Jpeg2000Reader::refuse(std::string cause, bool unread)
{
    failure_ = std::move(cause);
    unreadVariant_ = unread;
    return false;
}

std::unique_ptr<Decoder> Jpeg2000Reader::openHeader(const std::string& path, const Survey& survey)
{
    // Without the size marker's components nothing bounds what the library would make of the file.
    const CodeStream& stream = survey.stream;
    if (stream.coding.empty()) {
        refuse("its code stream has no size marker that can be read");
        return nullptr;
    }
    // The records of every tile, which the library makes as it reads the header, and of the largest tile, which
    // every decode of a tile makes whatever its level. A sound file may ask for more than is given to a decode.
    shape_.records = stream.headerRecords + tileRecords(stream, std::min(stream.tileWidth, stream.x1 - stream.x0),
                                                        std::min(stream.tileHeight, stream.y1 - stream.y0));
    if (shape_.records >= double(kLargestDecode)) {
        refuse("whose " + counted(stream.tiles(), "tile", "tiles") + " of " +
                   counted(stream.coding.size(), "component", "components") + " would take more than " +
                   std::to_string(kLargestDecode >> 20) + " MB to decode",
               true);
        return nullptr;
    }
    errors_.clear();
    std::unique_ptr<Decoder> header = Decoder::open(path, shape_.source, 0, errors_);
    if (!header)
        refuse(firstError(errors_, "its header cannot be read"));
    return header;
}

bool Jpeg2000Reader::takeImage(const opj_image_t& image, const CodeStream& stream)
{
    Decoder::Layout& layout = shape_.layout;
    if (image.x1 <= image.x0 || image.y1 <= image.y0 || image.numcomps < 1 || layout.resolutions < 1)
        return refuse("its header declares an empty image");
    if (!Ovin::checkedCast<int>(image.x1 - image.x0) || !Ovin::checkedCast<int>(image.y1 - image.y0))
        return refuse("its header declares an image wider or taller than is read");
    for (unsigned c = 0; c < image.numcomps; ++c)
        if (!readable(image.comps[c]))
            return refuse("component " + std::to_string(c + 1) + " has a precision or a sampling that is not read");
    shape_.x0 = image.x0;
    shape_.y0 = image.y0;
    shape_.x1 = image.x1;
    shape_.y1 = image.y1;
    // The least step on which every component has a sample, each way.
    shape_.stepX = shape_.stepY = 1;
    for (unsigned c = 0; c < image.numcomps && shape_.stepX < (1u << 16) && shape_.stepY < (1u << 16); ++c) {
        shape_.stepX = std::lcm(shape_.stepX, image.comps[c].dx);
        shape_.stepY = std::lcm(shape_.stepY, image.comps[c].dy);
    }
    if (shape_.stepX >= (1u << 16) || shape_.stepY >= (1u << 16))
        return refuse("its components' samplings have no common grid that is read");
    shape_.components = image.numcomps;
    if (stream.coding.size() != image.numcomps)
        return refuse("its size marker and its header disagree on the components");
    layout.resolutions = std::min<int>(layout.resolutions, int(stream.lowestLevel()) + 1);
    // A tile is decoded whole at some level, so one that the header makes too large even at the lowest is refused.
    const int lowest = layout.resolutions - 1;
    if (double(reducedSide(layout.tileWidth, lowest)) * double(reducedSide(layout.tileHeight, lowest)) *
                double(image.numcomps) * 4 +
            shape_.records >=
        double(kLargestDecode))
        return refuse("decoding even its smallest level would take more than " + std::to_string(kLargestDecode >> 20) +
                      " MB");
    shape_.packedHeaders = stream.packedHeaders;
    if (const Ovin::OVINSession* session = Ovin::OVINSession::Session())
        shape_.wholeDecode = std::max(shape_.wholeDecode, double(session->getTileMemoryLimit()) * 1024);
    return true;
}

bool Jpeg2000Reader::componentShapes(const std::string& path, const opj_image_t& image, const Survey& survey,
                                     std::vector<ColourChoice::ComponentShape>& shapes, std::vector<char>& flaggedAlpha)
{
    for (unsigned c = 0; c < image.numcomps; ++c)
        shapes.push_back({image.comps[c].dx, image.comps[c].dy, image.comps[c].prec});
    if (!shape_.palette)
        return true;
    // A palette is applied as the library decodes, so the components of a file with one are counted on the smallest
    // decode that holds a sample of every component: the first tile's, at the lowest level, from the image's origin.
    if (survey.verdict != Survey::Sound)
        return refuse("its tiles cannot all be found");
    if (shape_.records - survey.stream.headerRecords > kLargestOpening)
        return refuse("its first tile would take more than " + std::to_string(std::int64_t(kLargestOpening) >> 20) +
                      " MB to look at");
    const int lowest = shape_.layout.resolutions - 1;
    const std::uint64_t span = std::uint64_t(std::max(shape_.stepX, shape_.stepY)) << lowest;
    const std::unique_ptr<Decoder> probe = Decoder::open(path, shape_.source, lowest, errors_);
    if (!probe || !probe->decode(image.x0, image.y0, unsigned(std::min<std::uint64_t>(image.x1, image.x0 + span)),
                                 unsigned(std::min<std::uint64_t>(image.y1, image.y0 + span))))
        return refuse(firstError(errors_, "its palette cannot be applied"));
    const opj_image_t& decoded = *probe->image();
    shapes.clear();
    for (unsigned c = 0; c < decoded.numcomps; ++c) {
        if (!readable(decoded.comps[c]))
            return refuse("its palette gives a component of a precision that is not read");
        shapes.push_back({decoded.comps[c].dx, decoded.comps[c].dy, decoded.comps[c].prec});
        flaggedAlpha.push_back(decoded.comps[c].alpha != 0);
    }
    return true;
}

bool Jpeg2000Reader::open(const std::string& path)
{
    opened_ = viewSet_ = unreadVariant_ = false;
    failure_.clear();
    decoder_.stop();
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
    const Jp2Header jp2 = container_ == Container::JP2 ? readJp2Header(path) : Jp2Header{};
    shape_ = {};
    shape_.source = {container_, 0, 0, false};
    if (container_ == Container::JP2 && !jp2.found) {
        // Without a header box, the code stream says all; the library's JP2 reader would refuse the file.
        if (jp2.brokenBox)
            return refuse("the box at byte " + std::to_string(*jp2.brokenBox) +
                          " has a length that does not fit the file");
        if (jp2.codeStreamBytes == 0)
            return refuse("it has neither a header box nor a code stream box");
        shape_.source = {Container::CodeStream, jp2.codeStreamStart, jp2.codeStreamBytes, false};
    }
    const Survey survey = surveyCodeStream(path, container_, jp2);
    if (survey.verdict == Survey::Damaged)
        return refuse(survey.cause);
    shape_.palette = jp2.found && jp2.palette;
    // Palettes are applied by the library as it decodes; everything else of the header is applied here.
    shape_.source.plain = shape_.source.container == Container::JP2 && !shape_.palette;
    const std::unique_ptr<Decoder> header = openHeader(path, survey);
    if (!header)
        return false;
    const opj_image_t& image = *header->image();
    shape_.layout = header->layout();
    std::vector<ColourChoice::ComponentShape> sampling;
    std::vector<char> flaggedAlpha;
    if (!takeImage(image, survey.stream) || !componentShapes(path, image, survey, sampling, flaggedAlpha))
        return false;
    std::string cause;
    if (!colours_.choose(jp2, sampling, flaggedAlpha, shape_.palette, cause))
        return refuse(cause, true);
    const auto bands = unsigned(colours_.bands());

    shape_.path = path;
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
    decoder_.stop();
    if (!opened_ || bands.empty() || startColumn < 0 || startRow < 0 || endColumn < startColumn || endRow < startRow ||
        endColumn >= description_.width || endRow >= description_.height || outWidth < 1 || outHeight < 1)
        return false;
    for (const int band : bands)
        if (band < 0 || band >= description_.bands)
            return false;
    bands_.assign(bands.begin(), bands.end());
    // The components that the bands are made of: a converted colour takes every channel of its space.
    std::vector<unsigned> components;
    auto need = [&](int component) {
        if (std::find(components.begin(), components.end(), unsigned(component)) == components.end())
            components.push_back(unsigned(component));
    };
    for (const int band : bands) {
        if (band == 3 || colours_.space() == ColourChoice::Space::Gray || colours_.space() == ColourChoice::Space::Rgb)
            need(colours_.componentOfBand(band));
        else
            for (unsigned c = 0; c < colours_.channelCount(); ++c)
                need(colours_.channel(c));
        if (colours_.premultiplied())
            need(colours_.alpha());
    }
    const auto width = static_cast<unsigned>(endColumn - startColumn + 1);
    const auto height = static_cast<unsigned>(endRow - startRow + 1);
    outWidth_ = outWidth;
    outHeight_ = outHeight;
    nextLine_ = 0;
    reduction_ = levelFor(shape_, width, height, unsigned(outWidth), unsigned(outHeight));
    decoder_.start(shape_, shape_.x0 + unsigned(startColumn), shape_.y0 + unsigned(startRow), width, height, outWidth,
                   outHeight, reduction_, std::move(components));
    viewSet_ = true;
    return true;
}

bool Jpeg2000Reader::readLine(std::span<std::uint8_t* const> bandLines)
{
    if (!viewSet_ || nextLine_ >= outHeight_ || bandLines.size() < bands_.size())
        return false;
    const unsigned y = decoder_.rowOf(nextLine_);
    if (!decoder_.hold(y)) {
        viewSet_ = false;
        return false;
    }
    if (colours_.plain()) {
        // Bands that are components as they stand go straight into their lines.
        for (std::size_t b = 0; b < bands_.size(); ++b)
            decoder_.componentLine(decoder_.slotOf(colours_.componentOfBand(bands_[b])), y, bandLines[b]);
    } else {
        // The channels of the space, then its colours and the opacity, in lines of the reader's own.
        const auto width = static_cast<std::size_t>(outWidth_);
        scratch_.resize(8 * width);
        std::array<std::uint8_t*, 4> channels{}, colours{};
        for (std::size_t c = 0; c < 4; ++c) {
            channels[c] = scratch_.data() + c * width;
            colours[c] = scratch_.data() + (4 + c) * width;
        }
        const unsigned count = colours_.channelCount();
        for (unsigned c = 0; c < count; ++c)
            decoder_.componentLine(decoder_.slotOf(colours_.channel(c)), y, channels[c]);
        colours_.convert({channels.data(), count}, {colours.data(), 3}, width);
        if (colours_.alpha() >= 0 && decoder_.slotOf(colours_.alpha()) < decoder_.components().size()) {
            decoder_.componentLine(decoder_.slotOf(colours_.alpha()), y, colours[3]);
            if (colours_.premultiplied())
                colours_.unpremultiply(colours, width);
        }
        for (std::size_t b = 0; b < bands_.size(); ++b)
            std::copy_n(colours[std::size_t(bands_[b])], width, bandLines[b]);
    }
    ++nextLine_;
    return true;
}

} // namespace Jpeg2000
