/*
 * Opens one image of a container and decodes it strip by strip. Initialisation opens the origin
 * and fills the base reader's properties from the image source, the metadata and a world file, in
 * an order in which later sources replace earlier ones. The plane source and decoder tool are
 * built at the first decode, and the reader's decode calls are then passed to that tool. The tool
 * brackets its work with an open and a close of the streams. Objects built later refer to earlier
 * ones, so they have to be released in reverse.
 */
#include "sid/gen3/Gen3SingleImageReader.h"

#include "sid/gen3/Gen3Status.h"
#include "sid/metadata/MetadataReader.h"
#include "sid/support/IOStreamUtils.h"
#include "sid/support/LevelMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace Sid {

namespace {

// The clamp comes before the cast because an int8_t cannot hold every int: a level of 200 becomes
// 127 instead of wrapping to -56.
std::int8_t levelOf(double mag)
{
    return static_cast<std::int8_t>(std::clamp(LevelMath::magToLevel(mag), -127, 127));
}

// Every band of `pixel` at `value`, truncated toward zero and held to the range of the integer types;
// other types keep their samples.
void setAllSamples(BandPixel& pixel, double value)
{
    // NaN is unequal to itself. It has to go before the clamp, which would pass it through to an
    // integer cast with no defined result.
    if (!(value == value))
        value = 0;
    // For example, 300.7 is stored as 255 in an unsigned 8-bit band, and -3.9 as -3 in a signed
    // one.
    const double v = std::trunc(value);
    for (unsigned short b = 0; b < pixel.getNumBands(); ++b) {
        switch (pixel.getSample(b).getDataType()) {
        case kSampleUint8: pixel.setSampleValueUint8(b, static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0))); break;
        case kSampleSint8: pixel.setSampleValueSint8(b, static_cast<std::int8_t>(std::clamp(v, -128.0, 127.0))); break;
        case kSampleUint16:
            pixel.setSampleValueUint16(b, static_cast<std::uint16_t>(std::clamp(v, 0.0, 65535.0)));
            break;
        case kSampleSint16:
            pixel.setSampleValueSint16(b, static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0)));
            break;
        default: break;
        }
    }
}

// The pixel when it has the image's layout, else null.
const BandPixel* ofLayout(const BandPixel* pixel, const BandPixel& props)
{
    return pixel && props.checkImpedance(*pixel) == kSuccess ? pixel : nullptr;
}

} // namespace

// Decoder tool

Gen3FileSimpleDecoderTool::Gen3FileSimpleDecoderTool(const Gen3FileSimplePlaneSource& source)
    : Gen3DecoderTool(source.getImageInfo(), source.getImageSource().getGeoData()), source_(source)
{}

// Makes the client from the plane source before the base initialises, so that the base already has
// it. Ownership passes to the base; client_ is a second, non-owning pointer that lets this class
// open and close the client's stream.
Status Gen3FileSimpleDecoderTool::initialize()
{
    std::unique_ptr<Gen3FilePlaneStoreClient> client = source_.createFilePlaneStoreClient();
    if (!client)
        return kGen3BadClient;
    // Taken before the move, since the unique_ptr is empty afterwards.
    client_ = client.get();
    setPlaneStoreClient(std::move(client));
    return Gen3DecoderTool::initialize();
}

// Opens the container first and the client second, stopping at the first failure. A failure of the
// client leaves the container open, so callers must follow a failed call with closeStream.
Status Gen3FileSimpleDecoderTool::openStream()
{
    const Gen3FileSimpleContainer& container = source_.getFileSimpleImageSource().getFileContainer();
    Status status = container.openStream();
    if (status == kSuccess && client_)
        status = client_->openStream();
    return status;
}

// Closes both streams even when the first close fails, because the second close is evaluated as an
// argument whatever the status is. The container's status is passed first, ahead of the client's.
Status Gen3FileSimpleDecoderTool::closeStream()
{
    const Gen3FileSimpleContainer& container = source_.getFileSimpleImageSource().getFileContainer();
    Status status = container.closeStream();
    if (client_)
        status = firstFailureOf(status, client_->closeStream());
    return status;
}

// Holds the streams open just for the base's own begin step. The close after it runs whether
// decoding succeeded or not, and its status is joined to the decoding status.
Status Gen3FileSimpleDecoderTool::decodeBegin(const Scene& scene)
{
    if (const Status status = openStream()) {
        // Undoes a partial open; the status of this close is dropped so that the caller sees why
        // the open failed.
        closeStream();
        return status;
    }
    const Status status = Gen3DecoderTool::decodeBegin(scene);
    return firstFailureOf(status, closeStream());
}

// Opens and closes again for each strip, so no stream has to stay open between two strips.
Status Gen3FileSimpleDecoderTool::decodeStrip(SceneBuffer& buffer, const Scene& stripScene)
{
    if (const Status status = openStream()) {
        closeStream();
        return status;
    }
    const Status status = Gen3DecoderTool::decodeStrip(buffer, stripScene);
    return firstFailureOf(status, closeStream());
}

// Reader

Gen3SingleImageReader::Gen3SingleImageReader(const FileSpec& file, std::uint32_t imageNumber, bool useWorldFile,
                                             SidMemoryUsage memoryUsage, SidStreamUsage streamUsage)
    : SidImageReaderBase(memoryUsage, streamUsage, useWorldFile), origin_(file), imageNumber_(imageNumber)
{}

// No flag is needed for the world file here: a non-null second stream turns its use on. The
// pointer is kept until init has read it.
Gen3SingleImageReader::Gen3SingleImageReader(IOStreamInf* stream, std::uint32_t imageNumber, IOStreamInf* worldStream,
                                             SidMemoryUsage memoryUsage, SidStreamUsage streamUsage)
    : SidImageReaderBase(memoryUsage, streamUsage, worldStream != nullptr),
      origin_(stream),
      imageNumber_(imageNumber),
      worldStream_(worldStream)
{}

Gen3SingleImageReader::Gen3SingleImageReader(Gen3FileSimpleContainer* container, std::uint32_t imageNumber,
                                             IOStreamInf* worldStream, SidMemoryUsage memoryUsage,
                                             SidStreamUsage streamUsage)
    : SidImageReaderBase(memoryUsage, streamUsage, worldStream != nullptr),
      origin_(container),
      imageNumber_(imageNumber),
      worldStream_(worldStream)
{}

// The tool refers to the plane source, which was built on the image source, so users go before
// what they use. origin_ is declared ahead of all three and is therefore destroyed after them.
Gen3SingleImageReader::~Gen3SingleImageReader()
{
    tool_.reset();
    planes_.reset();
    source_.reset();
}

// Opens the origin, with the stream kept open if the stream usage asks for it, and leaves the rest
// to init. When init fails, the origin is closed again before the status is returned.
Status Gen3SingleImageReader::initialize()
{
    if (const Status status = SidImageReaderBase::initialize())
        return status;
    if (const Status status = origin_.open(getStreamUsage() == kSidStreamKeepOpen, false, kSidCannotOpenFile))
        return status;
    container_ = origin_.getContainer();
    const Status status = init();
    if (status != kSuccess)
        origin_.closeAfterFailure();
    return status;
}

// Fills the reader's properties step by step and stops at the first failure. The order matters:
// metadata come before the precision, default pixels, range and coordinates derived from them, and
// the pixel layout comes before the pixels compared with it or copied from it. Exceptions from the
// library and from allocation are turned into statuses here.
Status Gen3SingleImageReader::init()
{
    try {
        auto source = std::make_unique<Gen3FileSimpleImageSource>(*container_, imageNumber_);
        if (const Status status = source->initialize())
            return status;
        // Stored once initialised, so a source that failed to initialise is never visible through
        // source_, and createDecoder reports it as missing.
        source_ = std::move(source);
        const Gen3ImageInfo& info = source_->getImageInfo();
        if (const Status status = setDimensions(source_->getWidth(), source_->getHeight()))
            return status;
        const ColorSpace colorSpace = Gen3Type::toSDK(info.getColorSpace());
        if (colorSpace == kColorSpaceNone)
            return kSidUnsupportedColorSpace;
        const SampleType type = Gen3Type::toSDK(info.getDataType());
        if (type == kSampleNone)
            return kSidUnsupportedDataType;
        // Has to precede the precision, background, range and lookup-table steps below, which all
        // read the loaded metadata.
        if (const Status status = loadMetadata())
            return status;

        BandPixel pixel(colorSpace, info.getNumBands(), type, nullptr);
        unsigned char precision = 0;
        if (const Status status = inferPrecisionFromMetadata(type, precision))
            return status;
        // One precision applies to all bands. It is set before the pixel serves as the model for
        // the range pixels, which copy it.
        for (unsigned short b = 0; b < pixel.getNumBands(); ++b)
            pixel.getSample(b).setPrecision(precision);
        if (const Status status = setPixelProps(pixel))
            return status;

        BandPixel* background = nullptr;
        BandPixel* noData = nullptr;
        if (const Status status = setupDefaultPixelFromMetadata(getMetadataRef(), pixel, background, noData))
            return status;
        // The helper hands back raw pointers, owned here from now on. Both pixels are freed when
        // this block is left, so nothing may go on using these addresses afterwards.
        const std::unique_ptr<BandPixel> ownedBackground(background);
        const std::unique_ptr<BandPixel> ownedNoData(noData);
        // Stored pixels of another layout than the image's are left out.
        if (const Status status =
                setBackgroundPixel(background ? background : ofLayout(source_->getBackgroundPixel(), pixel)))
            return status;
        if (const Status status = setNoDataPixel(noData ? noData : ofLayout(source_->getNoDataPixel(), pixel)))
            return status;

        // The image's own range is the starting value, and the metadata step may replace it. Both
        // ends are then spread over all bands: a range of 0 to 2047 on three 16-bit bands gives
        // the pixels (0, 0, 0) and (2047, 2047, 2047).
        double min = info.getRangeMin();
        double max = info.getRangeMax();
        bool found = false;
        setupDynamicRangeFromMetadata(found, min, max);
        BandPixel low(pixel);
        BandPixel high(pixel);
        setAllSamples(low, min);
        setAllSamples(high, max);
        if (const Status status = setDynamicRange(low, high))
            return status;

        // Coordinates are settled in rising priority: metadata first, then the container's own
        // georeference, then the world file. Changing this order changes which source wins.
        if (const Status status = updateGeoCoordFromMetadata())
            return status;
        if (source_->hasGeoData()) {
            GeoCoord geo(getGeoCoord());
            geo.setX(source_->getGeoXUL());
            geo.setY(source_->getGeoYUL());
            geo.setXRes(source_->getGeoXResolution());
            // The sign is forced to negative, so that y falls as rows go down: stored values of
            // 2.5 and -2.5 both give -2.5. The two rotation terms are cleared as well, dropping
            // what the metadata may have set.
            geo.setYRes(-std::abs(source_->getGeoYResolution()));
            geo.setXRot(0.0);
            geo.setYRot(0.0);
            if (const Status status = setGeoCoord(geo))
                return status;
        }
        bool changed = false;
        const Status worldStatus = readWorldFile(origin_.getFile(), worldStream_, changed);
        // Dropped before the status is tested, so the caller's stream is not remembered on either
        // path.
        worldStream_ = nullptr;
        if (worldStatus != kSuccess)
            return worldStatus;

        PixelLookupTable* table = nullptr;
        if (const Status status = setupClutFromMetadata(getMetadata(), table))
            return status;
        const std::unique_ptr<PixelLookupTable> ownedTable(table);
        if (const Status status = setPixelLookupTable(table))
            return status;
        // One bound follows the image's own level count; the other is level -20 for any image.
        if (const Status status = setMagnification(LevelMath::levelToMag(static_cast<int>(source_->getNumLevels())),
                                                   LevelMath::levelToMag(-20)))
            return status;
        // A reader built on a stream or a container may have no file, in which case no name is
        // set.
        if (const FileSpec* file = origin_.getFile())
            if (const Status status = setName(file->utf8()))
                return status;
        // There is no tool yet, so this sets the base's value alone; createDecoder hands it to the
        // tool later.
        if (const Status status = setStripHeight(64))
            return status;
        // Comes last because the coordinates have to be final, world file included.
        return updateGeoMetadata();
    } catch (const UtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

// Copies this image's metadata block from the container to a scratch stream and parses it from
// there, so the container's stream is closed again before parsing starts. An image without such a
// block is no error and leaves the metadata as they were.
Status Gen3SingleImageReader::loadMetadata()
{
    const Gen3MetadataReader* metadata = container_->getMetadataReader();
    const Gen3MetadataDesc desc(1, 0, imageNumber_);
    if (!metadata || !metadata->lookup(desc))
        return kSuccess;
    IOStreamInf* temp = IOStreamUtils::openTempStream();
    if (!temp)
        return kSidBadMetadata;
    Status status = container_->openStream();
    if (status == kSuccess)
        status = metadata->extract(desc, *temp);
    // Runs after a failed open or extraction too, so that the container is not left open.
    status = firstFailureOf(status, container_->closeStream());
    // Extraction writes to the scratch stream and parsing reads from it, so it must be rewound in
    // between.
    if (status == kSuccess)
        status = temp->seek(0, kSeekFromStart);
    if (status == kSuccess)
        status = MetadataClassicalReader(getMetadataRef(), *temp).read();
    // Reached on every path once the scratch stream exists, which is how it gets released.
    return firstFailureOf(status, IOStreamUtils::closeStream(temp));
}

// Builds the plane source and the tool at the first call and returns at once on later ones. The
// memory usage is therefore read when the decoder is built, and a later change has no effect on
// it.
Status Gen3SingleImageReader::createDecoder()
{
    if (tool_)
        return kSuccess;
    if (!source_)
        return kGen3Missing;
    Gen3MemoryModel model = kGen3MemoryDefault;
    switch (getMemoryUsage()) {
    case kSidMemoryDefault: model = kGen3MemoryDefault; break;
    case kSidMemoryPartial: model = kGen3MemoryPartial; break;
    case kSidMemoryFull:
    case kSidMemoryCacheAll: model = kGen3MemoryFull; break;
    default: return kSidInternalError;
    }
    try {
        // Kept only once made whole, so that a later read starts again rather than using half a decoder.
        auto planes = std::make_unique<Gen3FileSimplePlaneSource>(*source_, model);
        if (const Status status = planes->initialize())
            return status;
        auto tool = std::make_unique<Gen3FileSimpleDecoderTool>(*planes);
        if (const Status status = tool->initialize())
            return status;
        if (const Status status = tool->setStripHeight(getStripHeight()))
            return status;
        tool->setProgressDelegate(getProgressDelegate());
        tool->setInterruptDelegate(getInterruptDelegate());
        // Moving the pointers does not move the objects, so the tool's reference to its plane
        // source stays valid. On an earlier return the locals are destroyed tool first, again in
        // the right order.
        planes_ = std::move(planes);
        tool_ = std::move(tool);
        return kSuccess;
    } catch (const UtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

Status Gen3SingleImageReader::decodeBegin(const Scene& scene)
{
    if (const Status status = createDecoder())
        return status;
    return tool_->readBegin(scene);
}

Status Gen3SingleImageReader::decodeStrip(SceneBuffer& buffer, const Scene& stripScene)
{
    return tool_ ? tool_->readStrip(buffer, stripScene) : kGen3Missing;
}

Status Gen3SingleImageReader::decodeEnd()
{
    // Ending without a decoder counts as success, so a begin that failed to build one can still be
    // followed by an end.
    return tool_ ? tool_->readEnd() : kSuccess;
}

// The base judges the height first, and an existing tool gets it only if accepted. Before the
// first decode the value just waits in the base for createDecoder.
Status Gen3SingleImageReader::setStripHeight(unsigned int height)
{
    Status status = ImageReader::setStripHeight(height);
    if (status == kSuccess && tool_)
        status = tool_->setStripHeight(height);
    return status;
}

unsigned char Gen3SingleImageReader::getNumLevels() const
{
    // Capped before narrowing: 300 levels are reported as 255, where a bare cast would give 44.
    return source_ ? static_cast<unsigned char>(std::min<std::uint32_t>(source_->getNumLevels(), 255)) : 0;
}

void Gen3SingleImageReader::getVersion(unsigned char& major, unsigned char& minor, unsigned char& revision,
                                       char& letter) const
{
    // Without an open container the fields come from a default-constructed version.
    const Gen3Version version = container_ ? container_->getSourceVersion() : Gen3Version();
    major = version.getMajor();
    minor = version.getMinor();
    revision = version.getTweak();
    letter = version.getLetter();
}

Status Gen3SingleImageReader::getDimsAtMag(double mag, unsigned int& width, unsigned int& height) const
{
    return source_ ? source_->getDimsAtLevel(levelOf(mag), width, height) : kGen3Missing;
}

std::int64_t Gen3SingleImageReader::getPhysicalFileSize() const
{
    return origin_.getPhysicalFileSize();
}

// Rounds the point down to a whole pixel, 10.7 to 10 and -0.5 to -1, then projects it to the level
// of the magnification. On overflow `out` is left untouched.
Status Gen3SingleImageReader::projectPointAtMag(double point, double mag, double& out) const
{
    const double p = std::floor(point);
    const int level = LevelMath::magToLevel(mag);
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    // It must come before the casts, which are undefined for values outside int.
    if (!(p >= INT32_MIN && p <= INT32_MAX) || LevelMath::willProjectionOverflow(static_cast<int>(p), level))
        return kGen3Overflow;
    out = LevelMath::projectImagePoint(static_cast<int>(p), level);
    return kSuccess;
}

// Rounds up where a point rounds down, so a partly covered pixel counts as whole: 10.2 becomes 11.
Status Gen3SingleImageReader::projectDimAtMag(double dim, double mag, double& out) const
{
    const double d = std::ceil(dim);
    const int level = LevelMath::magToLevel(mag);
    if (!(d >= INT32_MIN && d <= INT32_MAX) || LevelMath::willProjectionOverflow(static_cast<int>(d), level))
        return kGen3Overflow;
    out = LevelMath::projectImageDimension(static_cast<int>(d), level);
    return kSuccess;
}

} // namespace Sid
