/*
 * Reads and writes the resource file beside an image, which holds the picture's place and a
 * colour. The constructor that takes a codec looks for an existing file, and readCorrelation turns
 * its version-1 or version-2 records into insertion point, scale, rotation and colour. The other
 * constructor only forms the name, and writeCorrelation picks the version by bitsPerPixel_: 1 for
 * 1-bit images, 2 for deeper ones. Image dimensions have to be set before either step, as corners
 * are computed from them.
 */
#include <ovin/base/FileIOException.h>
#include <ovin/georef/FormatCodecResourceCorrelation.h>

#include "georef/ResourceFile.h"
#include "georef/SideFile.h"
#include "georef/SideFileNames.h"
#include "runtime/ReplacingFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <numbers>
#include <span>
#include <unistd.h>

namespace {

constexpr unsigned kNameText = 15117;
constexpr unsigned kDescriptionText = 15118;

using Attributes = Ovin::DataModelAttributes;

// Throws a pointer, so handlers must catch FileIOException by pointer.
[[noreturn]] void fail(const char* message)
{
    throw new Ovin::FileIOException(Ovin::AsciiStringBuffer(message), Ovin::FileIOException::kSideFileWrite);
}

/// How much smaller than the pixels' sides a term of the map may be and still count as zero.
constexpr double kSlack = 1e-10;

/// Why a resource file cannot hold `map`, or null when it can: it holds a corner and a pixel size on each axis
/// (version 2) or one size for both (version 1, `square`), and no turn, mirror or shear.
const char* unheld(const Ovin::MapAffine& map, bool square)
{
    if (map.unusable())
        return "The resource file cannot hold this georeference: its map places no picture";
    // The largest term sets the measure, so the test works alike for tiny and huge pixels: with a
    // = 0.5 and e = -0.5, a b of up to 5e-11 passes as zero. A north-up map has a positive and e
    // negative, as rows run downwards.
    const double size = std::max({std::abs(map.a), std::abs(map.b), std::abs(map.d), std::abs(map.e)});
    if (std::abs(map.b) > kSlack * size || std::abs(map.d) > kSlack * size || map.a <= 0 || map.e >= 0)
        return "The resource file cannot hold this georeference: it holds only north-up maps, and this one is "
               "turned, mirrored or sheared";
    // The signs are opposite, so square pixels sum to zero: 0.5 and -0.5 pass, while 0.5 and -0.25
    // leave 0.25 and are refused.
    if (square && std::abs(map.a + map.e) > kSlack * size)
        return "The resource file of a 1-bit image cannot hold this georeference: it holds only square pixels";
    return nullptr;
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    // A short write continues from where it stopped and an interrupted one is retried; a result of
    // 0 counts as failure, since repeating it could loop forever.
    while (done < bytes.size()) {
        const ssize_t put = pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += std::size_t(put);
    }
    return true;
}

} // namespace

FormatCodecResourceCorrelation::FormatCodecResourceCorrelation(const Ovin::ImageFormatCodec& codec,
                                                               const Ovin::FileSpecifier& image,
                                                               Ovin::FindFileInterface* finder)
    : codec_(&codec), finder_(finder)
{
    beginSideFile(kNameText, kDescriptionText, image, true);
    fileExtension_ = textBuffer(".res");
    orientation_ = Ovin::kOrientationTransposed;
    findBesideImage(codec_, image, finder_);
}

FormatCodecResourceCorrelation::FormatCodecResourceCorrelation(const Ovin::FileSpecifier& image)
{
    beginSideFile(kNameText, kDescriptionText, image, false);
    makeFilename(image.string());
}

FormatCodecResourceCorrelation::~FormatCodecResourceCorrelation() = default;

Ovin::FormatCodecCorrelation*
FormatCodecResourceCorrelation::newSideFileEntryFor(const Ovin::FileSpecifier& image) const
{
    return new FormatCodecResourceCorrelation(image);
}

bool FormatCodecResourceCorrelation::getColor(Ovin::ImagePixel& color) const
{
    // The colour is handed out even when the result is false.
    color = color_;
    return valid_;
}

bool FormatCodecResourceCorrelation::setColor(Ovin::ImagePixel color)
{
    // A 1-bit image takes a bitonal or palette colour and one of 8 bits or more takes RGBA; depths
    // between refuse any colour. A refused colour leaves color_ unchanged.
    const bool accepted = bitsPerPixel_ == 1
                              ? color.type() == Attributes::kPixelBitonal || color.type() == Attributes::kPixelPalette
                          : bitsPerPixel_ >= 8 ? color.type() == Attributes::kPixelRgba
                                               : false;
    if (accepted)
        color_ = color;
    return accepted;
}

void FormatCodecResourceCorrelation::makeFilename(const Ovin::StringBuffer& imagePath)
{
    nameAfterImage(imagePath, textBuffer(".res"));
}

void FormatCodecResourceCorrelation::setCorrelationFromIP(const ImageParms& parms)
{
    Ovin::ImagePixel color(Attributes::kPixelPalette, color_.data(), 16);
    color.setValue8(std::uint8_t(parms.colorIndex & 0xFF));
    color_ = color;

    // A file value of 0 would divide by zero and is taken as 1. Otherwise 4 pixels per unit give a
    // resolution of 0.25.
    const double resolution = parms.pixelsPerUnit == 0 ? 1 : 1 / parms.pixelsPerUnit;
    resolution_ = Ovin::Vector2d(resolution, resolution);
    resolutionUnits_ = kUnitsNone;
    insertionPoint_.z = 0;
    scale_ = Ovin::Vector2d(parms.scale, parms.scale);
    rotation_ = parms.quarterTurns * (std::numbers::pi / 2) + parms.rotationDegrees * (std::numbers::pi / 180);

    // The file gives the lower-left corner of the box around the turned picture, while
    // insertionPoint_ is the picture's own lower-left corner, which a turn moves along that box.
    // With 400 columns, 100 rows, resolution 0.25 and scale 2, width is 200 and height 50, so one
    // quarter turn moves a corner at (10, 20) to (60, 20).
    const double width = columns_ * resolution * parms.scale;
    const double height = rows_ * resolution * parms.scale;
    insertionPoint_.x = parms.insertionX;
    insertionPoint_.y = parms.insertionY;
    // Exact comparison works for whole quarter turns with no extra degrees, because both sides
    // then round to the same double. Other angles leave the corner as the file gives it.
    if (rotation_ == std::numbers::pi / 2) {
        insertionPoint_.x += height;
    } else if (rotation_ == std::numbers::pi) {
        insertionPoint_.x += width;
        insertionPoint_.y += height;
    } else if (rotation_ == 3 * std::numbers::pi / 2) {
        insertionPoint_.y += width;
    }
}

void FormatCodecResourceCorrelation::readCorrelation()
{
    if (!valid_)
        return;
    // Cleared first, so that each early return below leaves the entry invalid.
    valid_ = false;
    const SideFileReader file(fileSpecifier_);
    if (!file.isOpen())
        return;
    ResourceVersion2 contents;
    const auto version = readResourceFile(
        file,
        [this](ImageParms parms) {
            // Quarter turns count only under the transposed orientation, which the reading
            // constructor sets. This must precede setCorrelationFromIP, which moves the corner by
            // the turn.
            if (orientation_ != Ovin::kOrientationTransposed)
                parms.quarterTurns = 0;
            // Runs once for each raster header, so the last one in the file wins.
            setCorrelationFromIP(parms);
        },
        contents);
    if (version == 2) {
        rotation_ = 0;
        insertionPoint_.x = contents.insertionX;
        insertionPoint_.y = contents.insertionY;
        scale_ = Ovin::Vector2d(contents.scaleX, contents.scaleY);
        color_ = Ovin::ImagePixel::rgba(contents.red, contents.green, contents.blue, contents.alphaFlag ? 0xFF : 0);
    }
    // A read that broke off may already have changed the fields through the callback; valid_ is
    // what tells that they do not count.
    valid_ = version.has_value();
    if (valid_)
        if (const char* cause = mapAffine(rows_).unusable())
            setUnusable(sideFileCause(cause, "resource file", fileSpecifier_).c_str());
}

bool FormatCodecResourceCorrelation::WriteVer1ResourceFile(int fd)
{
    // The place is the map's, which the scale and resolution must say together.
    const Ovin::MapAffine map = mapAffine(rows_);
    const Ovin::Point2d corner = map(0, rows_);
    ImageParms parms;
    parms.insertionX = corner.x;
    parms.insertionY = corner.y;
    parms.scale = std::isfinite(scale_.x) && scale_.x != 0 ? scale_.x : 1;
    // Reading multiplies scale by 1 / pixelsPerUnit, so this quotient brings back the pixel size:
    // with map.a = 0.5 and scale 2 it is 4, and 2 * 0.25 is 0.5 again. unheld has already ensured
    // that map.a is above zero.
    parms.pixelsPerUnit = parms.scale / map.a;
    parms.colorIndex = color_.value8();
    return writeAll(fd, resourceVersion1File(rows_, columns_, parms));
}

bool FormatCodecResourceCorrelation::WriteVer2ResourceFile(int fd)
{
    // The file holds no resolution: its scale is the pixels' size.
    const Ovin::MapAffine map = mapAffine(rows_);
    const Ovin::Point2d corner = map(0, rows_);
    ResourceVersion2 contents;
    contents.insertionX = corner.x;
    contents.insertionY = corner.y;
    contents.scaleX = map.a;
    // The map's e is negative for a north-up picture, and the file holds the size as a positive
    // number.
    contents.scaleY = -map.e;
    contents.red = color_.data()[0];
    contents.green = color_.data()[1];
    contents.blue = color_.data()[2];
    contents.alphaFlag = color_.data()[3] == 0;
    return writeAll(fd, resourceVersion2File(contents));
}

void FormatCodecResourceCorrelation::writeCorrelation()
{
    // Comes first because it also guarantees that the path dereferenced below exists.
    refuseToWriteOverImage();
    // What the file holds is the picture's place, or nothing is written.
    if (bitsPerPixel_ >= 1)
        if (const char* cause = unheld(mapAffine(rows_), bitsPerPixel_ == 1))
            fail(cause);
    const auto path = sideFilePath(fileSpecifier_);
    // Made under a new name, so that a failed write leaves the old resource file as it was.
    Ovin::ReplacingFile output(*path, 0600);
    const int fd = output.openDescriptor();
    if (fd < 0)
        fail("File Create Error");
    // Stays false for a depth below 1, which therefore ends in the write error without replacing
    // an existing file.
    bool written = false;
    if (bitsPerPixel_ == 1)
        written = WriteVer1ResourceFile(fd);
    else if (bitsPerPixel_ >= 2)
        written = WriteVer2ResourceFile(fd);
    // Closing can report a write error that was held back until then, so it is checked before
    // commit puts the new file in place.
    if (close(fd) != 0)
        written = false;
    if (!written || !output.commit())
        fail("Write file error");
}
