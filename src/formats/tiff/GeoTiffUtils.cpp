/*
 * Carries a TIFF directory's georeference between libtiff and the frames' correlation. Reading
 * copies the tags out of the handle, has them interpreted, and yields the stored corners plus a
 * map for the picture as the frame turns it upright; writing makes tags from the correlation
 * again. The orientation query and the correlation's constructor share one rule for flips, and
 * must go on doing so, or the map would not fit the turned picture. The handle's current directory
 * is the one used, so it is selected beforehand.
 */
#include "formats/tiff/GeoTiffUtils.h"

#include "base/GeoKeyCode.h"
#include "base/GeoTiffLibrary.h"
#include "codec/CorrelationCopy.h"
#include "codec/GeoTiffGeoreference.h"
#include "formats/tiff/TiffFrameExtras.h"
#include "formats/tiff/TiffProperties.h"
#include "formats/tiff/TiffPropertySet.h"
#include "formats/tiff/TiffReadFileFrame.h"

#include <ovin/codec/FormatCodecPropertySets.h>
#include <ovin/formats/tiff/TiffFormatCodec.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr unsigned kCorrelationName = 14177;
constexpr unsigned kCorrelationDescription = 14178;

using enum Ovin::FormatCodecCorrelation::Units;

// The length counts the terminating NUL, so an empty text still holds 1 byte; hence
// hasCoordinateSystemDescription asks for more than 1.
Ovin::StringBuffer eightBitText(const std::string& text)
{
    Ovin::StringBuffer buffer;
    buffer.set(static_cast<int>(text.size()) + 1, reinterpret_cast<const unsigned char*>(text.c_str()),
               Ovin::StringBuffer::kEightBit);
    return buffer;
}

std::vector<double> doublesTag(TIFF* tiff, ttag_t tag)
{
    // The array belongs to libtiff, hence the copy; an absent tag yields an empty vector.
    uint16_t count = 0;
    double* values = nullptr;
    if (TIFFGetField(tiff, tag, &count, &values) != 1 || !values)
        return {};
    return {values, values + count};
}

Ovin::Size storedSize(TIFF* tiff)
{
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_IMAGELENGTH, &height);
    return {static_cast<int>(std::min<uint32_t>(width, INT32_MAX)),
            static_cast<int>(std::min<uint32_t>(height, INT32_MAX))};
}

// How the frame turns the stored raster upright: mirrored where the pixel scale runs west, flipped where it runs
// north, or where a matrix's rows run the way its columns would turn to.
struct Flips {
    bool x = false;
    bool y = false;
};

Flips flipsOf(const Ovin::GeoTiffTags& tags, const Ovin::MapAffine& stored)
{
    // Scales count only beside one whole tie point, which is 6 values.
    if (tags.pixelScale.size() >= 2 && tags.tiePoints.size() >= 6)
        return {tags.pixelScale[0] < 0, tags.pixelScale[1] < 0};
    // A matrix has no separate scales, so its determinant decides: a = 10, e = -10 without
    // rotation gives -100, rows running south and no flip; e = 10 gives 100 and a flip.
    return {false, stored.a * stored.e - stored.b * stored.d > 0};
}

} // namespace

Ovin::GeoTiffTags readTiffGeoTags(TIFF* tiff)
{
    Ovin::GeoTiffTags tags;
    if (!tiff)
        return tags;
    tags.pixelScale = doublesTag(tiff, Ovin::kTagModelPixelScale);
    tags.tiePoints = doublesTag(tiff, Ovin::kTagModelTiePoint);
    tags.transformation = doublesTag(tiff, Ovin::kTagModelTransformation);
    tags.doubleParameters = doublesTag(tiff, Ovin::kTagGeoDoubleParams);
    uint16_t count = 0;
    uint16_t* keys = nullptr;
    if (TIFFGetField(tiff, Ovin::kTagGeoKeyDirectory, &count, &keys) == 1 && keys)
        tags.keyDirectory.assign(keys, keys + count);
    const char* text = nullptr;
    if (TIFFGetField(tiff, Ovin::kTagGeoAsciiParams, &text) == 1 && text)
        tags.asciiParameters = text;
    return tags;
}

bool writeTiffGeoTags(TIFF* tiff, const Ovin::GeoTiffTags& tags)
{
    bool ok = true;
    auto doubles = [&](ttag_t tag, const std::vector<double>& values) {
        // The call stands before the old result, so a refused tag does not keep later ones from
        // being set, yet the outcome stays false.
        if (!values.empty())
            ok = TIFFSetField(tiff, tag, static_cast<uint32_t>(values.size()), values.data()) == 1 && ok;
    };
    doubles(Ovin::kTagModelPixelScale, tags.pixelScale);
    doubles(Ovin::kTagModelTiePoint, tags.tiePoints);
    doubles(Ovin::kTagModelTransformation, tags.transformation);
    if (!tags.keyDirectory.empty())
        ok = TIFFSetField(tiff, Ovin::kTagGeoKeyDirectory, static_cast<uint32_t>(tags.keyDirectory.size()),
                          tags.keyDirectory.data()) == 1 &&
             ok;
    doubles(Ovin::kTagGeoDoubleParams, tags.doubleParameters);
    if (!tags.asciiParameters.empty())
        ok = TIFFSetField(tiff, Ovin::kTagGeoAsciiParams, tags.asciiParameters.c_str()) == 1 && ok;
    return ok;
}

GeoTiffCorrelation::GeoTiffCorrelation(TIFF* tiff, const Ovin::StringBuffer& csvDirectory, bool writing)
    : csvDirectory_(csvDirectory)
{
    resolutionUnits_ = kUnitsMetre;
    verticalUnits_ = kUnitsMetre;
    valid_ = writing;
    setTexts(kCorrelationName, kCorrelationDescription);
    if (writing || !tiff)
        return;
    // This comes before the check for GeoTIFF tags, so the no-data value is picked up even where
    // the correlation stays invalid.
    if (double noData = 0; readTiffNoData(tiff, noData))
        setNoData(noData);
    const Ovin::GeoTiffTags tags = readTiffGeoTags(tiff);
    if (!tags.hasAny())
        return;
    imageSize_ = storedSize(tiff);
    // Cleared before the reader gets this object, so that the metre defaults are not taken for
    // units the file names.
    resolutionUnits_ = kUnitsNone;
    verticalUnits_ = kUnitsNone;
    const Ovin::GeoTiffGeoreferenceRead read = Ovin::readGeoTiffGeoreference(tags, *this);
    systemDescription_ = eightBitText(read.system.name);
    if (!read.cornerMap || hasUnusableCause())
        return;
    const Ovin::MapAffine& stored = read.placement.map;
    const double width = imageSize_.width;
    const double height = imageSize_.height;
    upperLeft_ = stored(0, 0);
    upperRight_ = stored(width, 0);
    lowerLeft_ = stored(0, height);
    lowerRight_ = stored(width, height);
    // Pixel corners, whatever the raster names; then the picture as the frame turns it upright.
    const Flips flips = flipsOf(tags, stored);
    // Both flips together make a half turn, which is left alone, just as tiffGeoOrientation
    // reports it as normal.
    const bool mirrored = flips.x && !flips.y;
    const bool flipped = flips.y && !flips.x;
    // The inner affine takes upright pixel corners back to stored ones before the corner map
    // applies: mirrored at width 100, x = 0 becomes 100 and x = 100 becomes 0. Without a flip it
    // is the identity.
    setMapAffine(
        read.cornerMap->after(mirrored ? -1 : 1, 0, mirrored ? width : 0, 0, flipped ? -1 : 1, flipped ? height : 0),
        imageSize_.height);
    insertionPoint_.z = read.placement.z;
    valid_ = true;
}

void GeoTiffCorrelation::getCoordinateSystemDescription(Ovin::StringBuffer& description) const
{
    description = systemDescription_;
}

// The size tags must already be set on the directory, since the height is read back from it. Keys
// without a scale, tie point or matrix are left out, and that still counts as success.
bool GeoTiffCorrelation::write(TIFF* tiff) const
{
    // The no-data value that the georeference carries goes with it, whatever its map.
    if (double noData = 0; hasNoData() && (getNoData(noData), !writeTiffNoData(tiff, noData)))
        return false;
    const Ovin::GeoTiffTags tags = Ovin::geoTiffTagsOf(*this, storedSize(tiff).height);
    // A map that places no picture is written as none, and the image without it.
    if (tags.pixelScale.empty() && tags.tiePoints.empty() && tags.transformation.empty())
        return true;
    return writeTiffGeoTags(tiff, tags);
}

bool GeoTiffCorrelation::keysHold() const
{
    return Ovin::geoKeysHold(*this);
}

void releaseGeoTiffTables()
{
    // Nothing is held by a library that was never loaded.
    if (!geoTiffLibraryLoaded())
        return;
    // The lock spans all the steps below, so a reader that holds it cannot meet tables that are
    // half gone.
    std::scoped_lock lock(geoTiffLock());
    if (const GeoTiffLibrary* library = geoTiffLibrary())
        library->GTIFDeaccessCSV();
    closeGeoTiffRegistry();
    Ovin::forgetGeoTiffDefinitions();
}

// The caller owns the result. For a codec of another kind the pointer cast gives null and the
// table directory stays empty.
GeoTiffCorrelation* createGeoTiffProperty(TIFF* tiff, const Ovin::ImageFormatCodec& codec, bool writing)
{
    Ovin::StringBuffer csv;
    if (const auto* tiffCodec = dynamic_cast<const TiffFormatCodec*>(&codec))
        tiffCodec->getPathToCsvFiles(csv);
    return new GeoTiffCorrelation(tiff, csv, writing);
}

bool tiffGeoOrientation(TiffReadFileFrame& frame, Ovin::Orientation& orientation)
{
    // Read from the tags alone: the orientation of a file needs no coordinate system, nor libgeotiff.
    const Ovin::GeoTiffTags tags = readTiffGeoTags(frame.tiff());
    int revision = 0;
    std::vector<std::string> warnings;
    const std::vector<Ovin::GeoKey> keys = Ovin::decodeGeoKeys(tags, revision, warnings);
    constexpr unsigned short kModelType = 1024;
    constexpr int kGeocentric = 3;
    const Ovin::GeoTiffPlacement placement = Ovin::readGeoTiffPlacement(tags);
    // Geocentric axes do not run along a map's east and north, so their signs do not tell which
    // way is up. The orientation is left untouched when this returns false.
    if (placement.kind != Ovin::GeoTiffPlacement::kMap || Ovin::geoKeyCode(keys, kModelType) == kGeocentric)
        return false;
    const Flips flips = flipsOf(tags, placement.map);
    // Equal flips, none or both, are normal; scales of (-1, 1) give mirrored and (1, -1) flipped.
    orientation = flips.x == flips.y ? Ovin::kOrientationNormal
                  : flips.x          ? Ovin::kOrientationMirrored
                                     : Ovin::kOrientationFlipped;
    return true;
}

void appendTiffGeoProperties(TiffReadFileFrame& frame, Ovin::FormatCodecPropertySetIterator& properties)
{
    // The correlation is deleted on return, so the pointer passed on is good only during the call.
    std::unique_ptr<GeoTiffCorrelation> correlation(createGeoTiffProperty(frame.tiff(), frame.codec(), false));
    if (correlation && correlation->isValid())
        properties.appendProperty(correlation.get());
}

// Offers the correlation only where appendTiffGeoProperties does not, and only when a cause was
// recorded.
void appendUnusableTiffGeoProperty(TiffReadFileFrame& frame, Ovin::FormatCodecPropertySetIterator& properties)
{
    std::unique_ptr<GeoTiffCorrelation> correlation(createGeoTiffProperty(frame.tiff(), frame.codec(), false));
    if (correlation && !correlation->isValid() && correlation->hasUnusableCause())
        properties.appendProperty(correlation.get());
}
