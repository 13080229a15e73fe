/*
 * Opens a generation-2 image and sets up the properties that the reader base class reports, then
 * decodes scenes strip by strip. initialize must succeed first: it opens the stream, loads the
 * metadata, builds the database object db_ and lets init derive size, color, data type and range
 * from both. The accessors and decodeBegin test db_ and give a failure or a zero result while it
 * is null. Decoding runs through decodeBegin, decodeStrip and decodeEnd, which share one decoder
 * that is created on first use and kept.
 */
#include "sid/gen2/Gen2ImageReader.h"

#include "sid/metadata/MetadataAcc.h"
#include "sid/metadata/MetadataReader.h"
#include "sid/support/IOStreamUtils.h"
#include "sid/support/LevelMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace Sid {

namespace {

// From this size on, initialize opens the file with the 64-bit stream, since positions no longer
// fit a signed 32-bit integer.
constexpr std::int64_t kLargeFile = std::numeric_limits<std::int32_t>::max();

int toInt(double v)
{
    // NaN is the only value unequal to itself. It must be caught here because clamp would pass it
    // on, and converting NaN to int is undefined.
    if (!(v == v))
        return 0;
    return static_cast<int>(
        std::clamp(v, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

/// Every sample of `pixel` at `value`: integers truncated and held to the sample's range, floats rounded
/// to single precision.
void setAllSamples(BandPixel& pixel, double value)
{
    if (!(value == value))
        value = 0;
    for (unsigned short b = 0; b < pixel.getNumBands(); ++b) {
        switch (pixel.getSample(b).getDataType()) {
        case kSampleUint8:
            // Clamping comes before the cast, as an out-of-range double has no defined integer
            // result: 300.7 becomes 300 and then 255, and -3 becomes 0.
            pixel.setSampleValueUint8(b, static_cast<std::uint8_t>(std::clamp(std::trunc(value), 0.0, 255.0)));
            break;
        case kSampleUint16:
            pixel.setSampleValueUint16(b, static_cast<std::uint16_t>(std::clamp(std::trunc(value), 0.0, 65535.0)));
            break;
        default: {
            // Infinities are held to the largest finite float as well.
            const double limit = std::numeric_limits<float>::max();
            pixel.setSampleValueFloat32(b, static_cast<float>(std::clamp(value, -limit, limit)));
            break;
        }
        }
    }
}

} // namespace

Gen2ImageReader::Gen2ImageReader(SidMemoryUsage memoryUsage, SidStreamUsage streamUsage)
    : SidImageReaderBase(memoryUsage, streamUsage, false)
{}

// Only remembers the file. The stream is opened in initialize, and because this reader opens it,
// it also closes it. An allocation failure is reported as a UtilException, like other failures
// with a status.
Gen2ImageReader::Gen2ImageReader(const FileSpec& file, bool useWorldFile, SidMemoryUsage memoryUsage,
                                 SidStreamUsage streamUsage)
    : SidImageReaderBase(memoryUsage, streamUsage, useWorldFile), ownsStream_(true)
{
    try {
        file_ = std::make_unique<FileSpec>(file);
    } catch (const std::bad_alloc&) {
        throw UtilException(kOutOfMemory);
    }
}

// A world file is used only when its stream is given. The image stream is not marked as owned, so
// it stays the caller's and must outlive the reader.
Gen2ImageReader::Gen2ImageReader(IOStreamInf* stream, IOStreamInf* worldFileStream, SidMemoryUsage memoryUsage,
                                 SidStreamUsage streamUsage)
    : SidImageReaderBase(memoryUsage, streamUsage, worldFileStream != nullptr),
      stream_(stream),
      worldFileStream_(worldFileStream)
{}

Gen2ImageReader::~Gen2ImageReader()
{
    // The order matters: the decoder was given db_, and db_ was given the stream, so each goes
    // before what it refers to.
    decoder_.reset();
    delete db_;
    if (ownsStream_)
        IOStreamUtils::closeStream(stream_);
}

// Turns exceptions raised while the database is built into status codes, so a caller needs to
// check only the result.
Status Gen2ImageReader::initialize()
{
    if (const Status status = SidImageReaderBase::initialize())
        return status;
    if (ownsStream_ && stream_ == nullptr && file_) {
        stream_ = FileUtils::getFileSize(*file_) < kLargeFile ? IOStreamUtils::openFileStreamR(*file_)
                                                              : IOStreamUtils::openFile64StreamR(*file_);
    }
    if (stream_ == nullptr)
        return kSidCannotOpenFile;
    // The stream is open just for the metadata and is closed again whether or not loading worked.
    // The database is then constructed with a closed stream.
    stream_->open();
    const Status loaded = loadMetadata();
    stream_->close();
    if (loaded != kSuccess)
        return loaded;
    // Must follow loadMetadata, because the tag is looked up in what was just loaded. A file
    // without the tag counts as dithered.
    dithered_ = !getMetadata().has(kTagNoDither);
    try {
        // Held by a unique_ptr until its own init succeeds, so that db_ stays null after a failure
        // and the null checks elsewhere keep working.
        auto db = std::make_unique<Gen2FileDBInfo>(stream_, dithered_, getStreamUsage() == kSidStreamKeepOpen,
                                                   getMemoryUsage() == kSidMemoryCacheAll);
        if (const Status status = db->init())
            return status;
        db_ = db.release();
    } catch (const UtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (...) {
        return kSidInternalError;
    }
    const Status status = init();
    // A failure in init may leave the stream open through the database. Only a stream this reader
    // owns is closed here.
    if (status != kSuccess && ownsStream_ && stream_->isOpen())
        stream_->close();
    return status;
}

Status Gen2ImageReader::loadMetadata()
{
    if (stream_->seek(0, kSeekFromStart) != kSuccess)
        return kSidBadMetadata;
    std::uint32_t offset = 0;
    if (const Status status = Gen2FileDBInfo::getMetadataOffset(*stream_, offset))
        return status;
    // An offset of 0 means the file carries no metadata, which is no error.
    if (offset == 0)
        return kSuccess;
    std::uint8_t marker[2] = {};
    if (stream_->seek(offset, kSeekFromStart) != kSuccess || stream_->read(marker, 2) != 2)
        return kSidBadMetadata;
    // The two bytes are kGen2MetadataMarker, high byte first. Any other marker is treated like
    // absent metadata, and the image opens with defaults.
    if (marker[0] != 0xFF || marker[1] != 0xD1)
        return kSuccess;
    // A damaged block keeps the records read before the damage; the image still opens.
    MetadataClassicalReader(getMetadataRef(), *stream_).read();
    return kSuccess;
}

// Later steps build on earlier ones: the sample type and color space shape the template pixel, and
// the template shapes the background, no-data and range pixels. Any failing step ends the setup
// with its status.
Status Gen2ImageReader::init()
{
    try {
        unsigned int width = 0, height = 0;
        if (const Status status = db_->getDimsAtScale(0, width, height))
            return status;
        if (const Status status = setDimensions(width, height))
            return status;
        if (const Status status = updateGeoCoordFromMetadata())
            return status;
        bool changed = false;
        const Status worldStatus = readWorldFile(file_.get(), worldFileStream_, changed);
        // Dropped before the status is tested, so the pointer is not kept after a failure either.
        worldFileStream_ = nullptr;
        if (worldStatus != kSuccess)
            return worldStatus;

        MetadataAcc acc(getMetadataRef());
        // Eight bits per sample is the default when the metadata names no data type.
        SampleType type = kSampleUint8;
        if (getMetadata().has(kTagDataType))
            if (const Status status = acc.get_data_type(type))
                return status;
        bool hasRange = false;
        double min = 0.0, max = 0.0;
        setupDynamicRangeFromMetadata(hasRange, min, max);

        ColorSpace colorSpace = kColorSpaceNone;
        if (getMetadata().has(kTagColorScheme)) {
            if (const Status status = acc.get_color_scheme(colorSpace))
                return status;
        } else {
            // Without a color tag the band count decides: 1 is grayscale, 3 is RGB and 4 is CMYK.
            // A file with 2 or 5 bands therefore opens only if its metadata names the color space.
            switch (db_->getNumBands()) {
            case 1: colorSpace = kColorSpaceGrayscale; break;
            case 3: colorSpace = kColorSpaceRGB; break;
            case 4: colorSpace = kColorSpaceCMYK; break;
            default: return kSidUnsupportedColorSpace;
            }
        }
        PixelLookupTable* table = nullptr;
        if (const Status status = setupClutFromMetadata(getMetadata(), table))
            return status;
        // The helper hands back a raw pointer, possibly null. Taking ownership at once frees the
        // table on each of the many returns below.
        const std::unique_ptr<PixelLookupTable> ownedTable(table);
        if (const Status status = setPixelLookupTable(table))
            return status;

        BandPixel pixel(colorSpace, static_cast<unsigned short>(db_->getNumBands()), type, nullptr);
        unsigned char precision = 0;
        if (const Status status = inferPrecisionFromMetadata(type, precision))
            return status;
        // Has to happen before the template is used below, since the low and high pixels are
        // copies of it and carry the same precision.
        for (unsigned short b = 0; b < pixel.getNumBands(); ++b)
            pixel.getSample(b).setPrecision(precision);
        BandPixel* background = nullptr;
        BandPixel* noData = nullptr;
        if (const Status status = setupDefaultPixelFromMetadata(getMetadataRef(), pixel, background, noData))
            return status;
        const std::unique_ptr<BandPixel> ownedBackground(background);
        const std::unique_ptr<BandPixel> ownedNoData(noData);
        if (const Status status = setBackgroundPixel(background))
            return status;
        if (const Status status = setNoDataPixel(noData))
            return status;
        if (const Status status = setPixelProps(pixel))
            return status;

        // A maximum of 0 stands for no range given and is replaced by the full scale of the type,
        // for instance 65535 for 16-bit samples. The minimum keeps its value, 0 unless the
        // metadata set it.
        if (max == 0.0) {
            switch (type) {
            case kSampleUint16: max = 65535.0; break;
            case kSampleUint8: max = 255.0; break;
            case kSampleFloat32: max = 3.4028234663852886e+38; break;
            default: return kSidUnsupportedDataType;
            }
        }
        BandPixel low(pixel);
        BandPixel high(pixel);
        setAllSamples(low, min);
        setAllSamples(high, max);
        if (const Status status = setDynamicRange(low, high))
            return status;
        // One bound follows the number of levels, already corrected for the virtual support. The
        // other is fixed at level -20 for every image.
        if (const Status status = setMagnification(LevelMath::levelToMag(getNumLevels()), LevelMath::levelToMag(-20)))
            return status;
        if (file_)
            if (const Status status = setName(file_->utf8()))
                return status;
        return updateGeoMetadata();
    } catch (const UtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

unsigned char Gen2ImageReader::getNumLevels() const
{
    if (db_ == nullptr)
        return 0;
    // A virtual support shifts the levels a caller sees: 5 stored levels with a scale of 2 leave
    // 3, and a scale of -2 makes 7. The subtraction is done in int because the scale can be
    // negative.
    return static_cast<unsigned char>(static_cast<int>(db_->getNumLevels()) - db_->getVirtualSupportScale());
}

void Gen2ImageReader::getVersion(unsigned char& major, unsigned char& minor, unsigned char& revision,
                                 char& letter) const
{
    major = minor = revision = 0;
    letter = 0;
    if (db_ != nullptr) {
        major = db_->getVersion()[0];
        minor = db_->getVersion()[1];
        revision = db_->getVersion()[2];
    }
}

Status Gen2ImageReader::setStripHeight(unsigned int height)
{
    if (height == 0)
        return kFailure;
    // Takes effect at the next decodeBegin, which passes it to the decoder. A refused height of 0
    // leaves the old one in place.
    stripHeight_ = height;
    return kSuccess;
}

Status Gen2ImageReader::getDimsAtMag(double mag, unsigned int& width, unsigned int& height) const
{
    if (db_ == nullptr)
        return kFailure;
    return db_->getDimsAtScale(LevelMath::magToLevel(mag), width, height);
}

std::int64_t Gen2ImageReader::getPhysicalFileSize() const
{
    if (stream_ != nullptr) {
        // Leaves the stream as it was found: one that was closed is opened for the query and
        // closed again. Without a stream the size comes from the file, and -1 means it is unknown.
        const bool wasOpen = stream_->isOpen();
        if (!wasOpen && stream_->open() != kSuccess)
            return -1;
        const std::int64_t size = IOStreamUtils::getEndPos(*stream_);
        if (!wasOpen)
            stream_->close();
        return size;
    }
    return file_ ? FileUtils::getFileSize(*file_) : -1;
}

Status Gen2ImageReader::projectPointAtMag(double point, double mag, double& result) const
{
    // Rounds to the nearest whole pixel with halves going up, so 2.5 becomes 3 and -2.5 becomes
    // -2. toInt then holds the result to the int range.
    result = LevelMath::projectImagePoint(toInt(std::floor(point + 0.5)), LevelMath::magToLevel(mag));
    return kSuccess;
}

Status Gen2ImageReader::projectDimAtMag(double dim, double mag, double& result) const
{
    result = LevelMath::projectImageDimension(toInt(std::floor(dim + 0.5)), LevelMath::magToLevel(mag));
    return kSuccess;
}

Status Gen2ImageReader::getSupport(const Scene& scene, Gen2Rect& real, int& realLevel) const
{
    if (db_ == nullptr)
        return kFailure;
    const Gen2Rect rect(scene.getUpperLeftCol(), scene.getUpperLeftRow(), scene.getLowerRightCol(),
                        scene.getLowerRightRow());
    // Translates the scene's rectangle and level into the stored image's own, which can differ
    // when the file has a virtual support. Decoding needs the real pair.
    return db_->getRealSupport(rect, LevelMath::magToLevel(scene.getMag()), real, realLevel);
}

Status Gen2ImageReader::createDecoder()
{
    // A decoder that exists is reused for later scenes. A new one is stored only after it
    // initialized, so a failed attempt can be repeated.
    if (decoder_)
        return kSuccess;
    try {
        auto decoder = std::make_unique<Gen2Decoder>(db_, getInterruptDelegate());
        if (const Status status = decoder->initialize())
            return status;
        decoder_ = std::move(decoder);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    return kSuccess;
}

Status Gen2ImageReader::decodeBegin(const Scene& scene)
{
    if (db_ == nullptr)
        return kFailure;
    if (const Status status = createDecoder())
        return status;
    Gen2Rect real;
    int realLevel = 0;
    if (const Status status = getSupport(scene, real, realLevel))
        return status;
    // The decoder takes the level as a signed byte. Without this test a level of 130 would turn
    // into -126 in the cast.
    if (realLevel < std::numeric_limits<std::int8_t>::min() || realLevel > std::numeric_limits<std::int8_t>::max())
        return kGen2OutsideSupport;
    return decoder_->begin(real, static_cast<std::int8_t>(realLevel), stripHeight_);
}

Status Gen2ImageReader::decodeStrip(SceneBuffer& buffer, const Scene&)
{
    // The scene is ignored because decodeBegin already fixed the area and level; successive calls
    // continue from there.
    return decoder_ ? decoder_->decodeStrip(buffer) : kFailure;
}

Status Gen2ImageReader::decodeEnd()
{
    // Succeeds when no decoder was ever created, so it can be called after a decodeBegin that
    // failed early.
    return decoder_ ? decoder_->end() : kSuccess;
}

} // namespace Sid
