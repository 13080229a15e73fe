/*
 * Turns an initialized SID reader into a read file, its single frame and the frame's properties.
 * SidReadFile owns the reader and lends it to the frame, which takes its layout from sidLayoutOf()
 * and its georeference from SidCorrelation, and lends the reader on to row iterators. A bitsUsed
 * of 0 in the layout is the shared sign for an image that cannot be delivered. Metadata keys come
 * first as the source of the coordinate system, with the WKT text as fallback.
 */
#include "formats/sid/SidReadFile.h"

#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FormatCodecException.h>

#include "base/GeoTiffKeys.h"
#include "base/GeoTiffLibrary.h"
#include "codec/GeoTiffGeoreference.h"
#include "formats/common/InternalAutoLock.h"
#include "formats/sid/SidRowIterator.h"
#include "sid/gen2/Gen2Status.h"
#include "sid/metadata/GeoMetadataUtils.h"
#include "sid/metadata/GeoTiffMetadata.h"
#include "sid/metadata/MetadataAcc.h"
#include "sid/support/LevelMath.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr unsigned kCorrelationName = 9104;
constexpr unsigned kCorrelationDescription = 9105;
constexpr unsigned kSampleFormatName = 9106;
constexpr unsigned kSampleFormatDescription = 9107;

// sidLayoutOf() gives 16 used bits to one layout only, single-band 16-bit grayscale, so this
// number is enough to identify it. A further layout with 16 used bits would also be given the
// unsigned sample format.
bool isGray16(const SidLayout& layout)
{
    return layout.bitsUsed == 16;
}

// Copies the directory's keys into the form that describeGeoTiffSystem() takes. Short and double
// values both end up in `numbers`, text in `text`; a key of another type is left out.
std::vector<Ovin::GeoKey> geoKeysOf(const Sid::GeoTIFFDirectory& directory)
{
    std::vector<Ovin::GeoKey> keys;
    for (std::uint16_t k = 0; k < directory.getNumKeys(); ++k) {
        const Sid::GeoTIFFDirectory::GeoKey& stored = *directory.getGeoKey(k);
        Ovin::GeoKey key;
        key.key = stored.id;
        if (stored.type == Sid::IFD::kShort) {
            key.type = Ovin::GeoKey::kShort;
            // The bound stops before an incomplete last value: 5 stored bytes give two shorts, and
            // the fifth byte is ignored. memcpy is used because the byte array need not be aligned
            // for the value type.
            for (std::size_t at = 0; at + 2 <= stored.values.size(); at += 2) {
                std::uint16_t value = 0;
                std::memcpy(&value, stored.values.data() + at, 2);
                key.numbers.push_back(value);
            }
        } else if (stored.type == Sid::IFD::kDouble) {
            key.type = Ovin::GeoKey::kDouble;
            for (std::size_t at = 0; at + 8 <= stored.values.size(); at += 8) {
                double value = 0;
                std::memcpy(&value, stored.values.data() + at, 8);
                key.numbers.push_back(value);
            }
        } else if (stored.type == Sid::IFD::kAscii) {
            key.type = Ovin::GeoKey::kText;
            const auto* text = reinterpret_cast<const char*>(stored.values.data());
            // strnlen stops at the first zero byte or at the end of the stored values, so text
            // without a terminator is not read past its end.
            key.text.assign(text, strnlen(text, stored.values.size()));
        } else {
            continue;
        }
        keys.push_back(std::move(key));
    }
    return keys;
}

/// The image's coordinate-system text: its georeference's, else the metadata's own record, which a file placed by
/// its georeference record alone still holds.
const char* wktOf(const Sid::ImageBase& image)
{
    if (const char* wkt = image.getGeoCoord().getWKT())
        return wkt;
    const char* wkt = nullptr;
    const Sid::MetadataDatabase& db = image.getMetadata();
    // MetadataAcc is given a non-const database, hence the cast; only get_string() is called
    // through it. A record that is absent or cannot be read as a string leads to null.
    if (db.has(Sid::kTagWKT) &&
        Sid::MetadataAcc(const_cast<Sid::MetadataDatabase&>(db)).get_string(Sid::kTagWKT, wkt) == Sid::kSuccess)
        return wkt;
    return nullptr;
}

} // namespace

std::string sidPathOf(const Ovin::FileSpecifier& file)
{
    Ovin::StringBuffer eight;
    // FileSpec and the suffix test need narrow characters, so the specifier's text is converted
    // first. The length is bounded by the converted byte count, and a buffer without data gives an
    // empty path.
    Ovin::StringBuffer::convertString(file.string(), eight, Ovin::StringBuffer::kEightBitOther);
    const auto* bytes = reinterpret_cast<const char*>(eight.data());
    const std::size_t limit = eight.numDataBytes() > 0 ? std::size_t(eight.numDataBytes()) : 0;
    return bytes ? std::string(bytes, strnlen(bytes, limit)) : std::string();
}

SidLayout sidLayoutOf(const Sid::ImageBase& image)
{
    using Ovin::DataModelAttributes;
    const Sid::ColorSpace space = image.getColorSpace();
    const Sid::SampleType type = image.getDataType();
    const unsigned short bands = image.getNumBands();
    // Colour space, band count and sample type must all match. A grayscale image with 2 bands
    // therefore falls through to the empty layout, whose bitsUsed is 0.
    if (space == Sid::kColorSpaceGrayscale && bands == 1 && type == Sid::kSampleUint8)
        return {DataModelAttributes::kModelGray, DataModelAttributes::kBits8, 8, 8};
    if (space == Sid::kColorSpaceGrayscale && bands == 1 && type == Sid::kSampleUint16)
        return {DataModelAttributes::kModelData, DataModelAttributes::kBits16, 16, 16};
    // 24 bits carry colour but a pixel is delivered in 32: SidRowIteratorUC writes three bytes and
    // leaves the fourth at 0xFF.
    if (space == Sid::kColorSpaceRGB && bands == 3 && type == Sid::kSampleUint8)
        return {DataModelAttributes::kModelRgb, DataModelAttributes::kBits32, 24, 32};
    return {};
}

SidCorrelation::SidCorrelation(const Sid::ImageBase& image)
    : height_(static_cast<int>(image.getHeight())), width_(static_cast<int>(image.getWidth()))
{
    identifier_ = Ovin::kPropertyCorrelation;
    // Validity is granted only at the end, so each early return leaves a correlation that
    // SidPropertySetIterator does not append. An implicit georeference is one the file did not
    // give.
    valid_ = false;
    if (image.isGeoCoordImplicit())
        return;
    // The image's georeference places the first pixel's centre; its outer corner lies half a pixel out.
    const Sid::GeoCoord& geo = image.getGeoCoord();
    // Half a step along both the column and the row axis is subtracted. With XRes 2, YRes -2, no
    // rotation and a first centre at (1000, 5000), the corner is (1000 - 1, 5000 + 1) = (999,
    // 5001).
    const Ovin::MapAffine map{geo.getXRes(), geo.getXRot(), geo.getX() - (geo.getXRes() + geo.getXRot()) / 2,
                              geo.getYRot(), geo.getYRes(), geo.getY() - (geo.getYRot() + geo.getYRes()) / 2};
    usage_ = kUsageRead;
    setTexts(kCorrelationName, kCorrelationDescription);
    imageSize_ = Ovin::Size{width_, height_};
    if (map.unusable())
        return;
    setMapAffine(map, height_);
    valid_ = true;
    readCoordinateSystem(image);
}

// Fills the codes, units and name from the GeoTIFF keys if any remain, otherwise from the WKT
// text. The constructor calls it only after the map has proved usable, so an image without a valid
// placement gets no coordinate system either.
void SidCorrelation::readCoordinateSystem(const Sid::ImageBase& image)
{
    const Sid::MetadataDatabase& db = image.getMetadata();
    Sid::GeoTIFFDirectory directory;
    if (Sid::GeoTIFFMetadata::hasGeoTIFFTags(db) && Sid::GeoTIFFMetadata::getGeoKeys(db, directory) == Sid::kSuccess)
        geoKeys_ = geoKeysOf(directory);
    // The image's georeference places pixel centres whatever raster type the keys name, and the insertion point
    // is an outer corner: the copy's pixels are areas.
    std::erase_if(geoKeys_, [](const Ovin::GeoKey& key) { return key.key == GTRasterTypeGeoKey; });
    // This test follows the erase on purpose: an image whose only key was the raster type has no
    // keys left and goes on to the WKT text.
    if (!geoKeys_.empty()) {
        // As a GeoTIFF reads them.
        const Ovin::GeoTiffSystem system = Ovin::describeGeoTiffSystem(geoKeys_, geoKeysRevision_);
        horizontalEPSGCode_ = system.horizontalCode;
        verticalEPSGCode_ = system.verticalCode;
        resolutionUnits_ = Ovin::unitsOfEpsgCode(system.horizontalUnit);
        verticalUnits_ = Ovin::unitsOfEpsgCode(system.verticalUnit);
        description_ = system.name;
        return;
    }
    const char* wkt = wktOf(image);
    // Starts at -1 so that a lookup that leaves it unset fails the epsg <= 0 test. Without a
    // confirmed code, the codes, units and description stay as they were.
    int epsg = -1;
    // GDAL, loaded only for images that carry such a text, names the code when the text gives one that the
    // registry confirms.
    if (!wkt || Sid::GeoMetadataUtils::getEPSGForWKT(wkt, epsg) != Sid::kSuccess || epsg <= 0)
        return;
    horizontalEPSGCode_ = epsg;
    // Taken only once a code is known, and held to the end of the function, so it covers both the
    // classification and the unit lookup. This branch sets neither a vertical code nor a
    // description.
    const std::scoped_lock lock(geoTiffLock());
    const EpsgSystem system = Ovin::classifyEpsgCode(epsg);
    resolutionUnits_ = Ovin::unitsOfEpsgCode(system.unit);
}

SidSampleFormat::SidSampleFormat(SampleFormat format) : CopyCloned(format, format)
{
    usage_ = kUsageRead;
    setTexts(kSampleFormatName, kSampleFormatDescription);
}

SidPropertySetIterator::SidPropertySetIterator(const Sid::ImageBase& image)
{
    const SidCorrelation correlation(image);
    if (correlation.isValid())
        appendProperty(static_cast<const Ovin::FormatCodecPropertyInterface*>(&correlation));
    // The sample format does not depend on the georeference: a 16-bit gray image without a valid
    // correlation still gets this property.
    if (isGray16(sidLayoutOf(image))) {
        const SidSampleFormat format(Ovin::FormatCodecSampleFormatProperty::kUnsignedInteger);
        appendProperty(static_cast<const Ovin::FormatCodecPropertyInterface*>(&format));
    }
}

SidReadFile::SidReadFile(const Ovin::ImageFormatCodec& codec, const Ovin::FileSpecifier& file,
                         std::unique_ptr<CorrelationPropertySetIterator> sideFiles)
    : RasterReadFile(codec, file, std::move(sideFiles))
{
    // The flag carries the finding out of the try block. The exception is then thrown after the
    // local reader and file spec are gone, and a failed allocation while creating it is not
    // swallowed by the handlers above. Any other failure just leaves reader_ null, which
    // getFrame() answers with null.
    bool missingData = false;
    try {
        Sid::FileSpec spec;
        spec.setUTF8(sidPathOf(file).c_str(), nullptr, nullptr);
        auto reader =
            std::make_unique<Sid::SidImageReader>(spec, false, Sid::kSidMemoryDefault, Sid::kSidStreamOpenPerUse);
        const Sid::Status status = reader->initialize();
        if (status == Sid::kSuccess)
            reader_ = std::move(reader);
        else if (status == Sid::kGen2MissingData)
            missingData = true;
    } catch (const Sid::UtilException&) {
    } catch (const std::bad_alloc&) {
    }
    if (missingData)
        throw new Ovin::FormatCodecException(
            Ovin::AsciiStringBuffer("its data do not cover the picture that its header declares"),
            Ovin::FormatCodecException::kCorruptImageFile);
}

SidReadFile::~SidReadFile() = default;

Ovin::ReadImageFileFrameInterface* SidReadFile::getFrame(int)
{
    // Held through the frame's construction, which reads the image's size, georeference and
    // metadata from the reader.
    const InternalFormats::AutoMutexLocker lock;
    if (!reader_ || sidLayoutOf(*reader_).bitsUsed == 0)
        return nullptr;
    try {
        return new SidReadFileFrame(*reader_, sideFiles_.get());
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const Sid::UtilException&) {
        return nullptr;
    }
}

// layout_ and correlation_ are built from the image before the body runs, so fileGeoreference()
// already has a complete object when readSideFiles() is called.
SidReadFileFrame::SidReadFileFrame(Sid::SidImageReader& image, CorrelationPropertySetIterator* sideFiles)
    : RasterFrame(sideFiles), image_(image), layout_(sidLayoutOf(image)), correlation_(image)
{
    width_ = static_cast<int>(image.getWidth());
    height_ = static_cast<int>(image.getHeight());
    bitsUsed_ = layout_.bitsUsed;
    model_ = layout_.model;
    bitsCode_ = layout_.bits;
    readSideFiles();
}

SidReadFileFrame::~SidReadFileFrame() = default;

Ovin::RowIteratorInterface* SidReadFileFrame::getRowIterator()
{
    const InternalFormats::AutoMutexLocker lock;
    try {
        // The iterator keeps a pointer to the frame's borrowed reader, and takes its region limits
        // from the full size in pixels and its row size from the layout's depth.
        return new SidRowIteratorUC(&image_, height_, width_, layout_.depth);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Ovin::FormatCodecPropertySetIterator* SidReadFileFrame::newPropertySetIterator()
{
    try {
        // The set stays in a unique_ptr until the side files have been added, so an allocation
        // failure there frees it before null is returned.
        auto set = std::make_unique<SidPropertySetIterator>(image_);
        appendSideFiles(*set);
        return set.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Ovin::FormatCodecPropertyInterface* SidReadFileFrame::getProperty(Ovin::PropertyIdentifier identifier)
{
    try {
        // Answered here because only the layout knows it: 16-bit gray gets a new property, other
        // layouts null. Other identifiers go to the base class.
        if (identifier == Ovin::kPropertySampleFormat)
            return isGray16(layout_) ? new SidSampleFormat(Ovin::FormatCodecSampleFormatProperty::kUnsignedInteger)
                                     : nullptr;
        return RasterFrame::getProperty(identifier);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Walks the levels from full size downwards and stops at the first that matches the wanted size or
// is smaller. For 1000 x 800, a wanted 250 x 200 has ratio 4 and is returned as both results; a
// wanted 300 x 240 has ratio 3.33, so level 2 gives lower 250 x 200 and higher 500 x 400.
bool SidReadFileFrame::getAvailableResolution(const Ovin::Size& full, const Ovin::Size& wanted, Ovin::Size& lower,
                                              Ovin::Size& higher)
{
    const auto atLeastOne = [](Ovin::Size s) {
        return Ovin::Size{s.width < 1 ? 1 : s.width, s.height < 1 ? 1 : s.height};
    };
    const auto reduced = [&](int level) { return atLeastOne(Ovin::Size{full.width >> level, full.height >> level}); };
    // One side as large as the full image is enough to choose full size. Past this point the
    // wanted height is below the full one, so a positive height gives a ratio above 1.
    if (wanted.width >= full.width || wanted.height >= full.height) {
        lower = higher = full;
        return true;
    }
    const double ratio = double(full.height) / double(wanted.height);
    // The cap of 30 keeps 1 << i within a signed int.
    const int deepest = std::min(Sid::LevelMath::magToLevel(image_.getMinMagnification()), 30);
    for (int i = 0; i <= deepest; ++i) {
        const double p = double(1 << i);
        // The level's width is the full width halved i times, rounded either way.
        const int narrow = full.width >> i;
        // A full width of 1001 at level 2 gives 250 rounded down and 251 rounded up, and either is
        // accepted. The sum is done in 64 bits so that a width near the int limit does not
        // overflow.
        const int wide = static_cast<int>((std::int64_t{full.width} + (std::int64_t{1} << i) - 1) >> i);
        if (p == ratio && (wanted.width == narrow || wanted.width == wide)) {
            lower = higher = atLeastOne(wanted);
            return true;
        }
        // A height that matches a level exactly but has an unsuitable width does not stop there;
        // the next level ends the search, and the matching level's reduction becomes `higher`.
        if (p > ratio) {
            lower = reduced(i);
            higher = i > 0 ? reduced(i - 1) : full;
            return true;
        }
    }
    // Reached when the request is smaller than the deepest level; both results are then that
    // level's size.
    lower = higher = reduced(std::max(deepest, 0));
    return true;
}
