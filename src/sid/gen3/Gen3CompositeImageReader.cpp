/*
 * Presents chosen images of one container as a single mosaic by acting as the stage manager of a
 * MosaicFilter. Initialisation opens the container, settles the tile list, the memory mode and
 * each tile's kind, and only then builds the mosaic; size queries and decoding are forwarded to
 * it. The mosaic calls back through createImageStage, which makes, initialises and places a reader
 * for one tile. Those calls also record block sizes, corners, the level count and the optimizable
 * flag, so such answers depend on which tiles have been made so far.
 */
#include "sid/gen3/Gen3CompositeImageReader.h"

#include "sid/gen3/Gen3Status.h"
#include "sid/support/IOStreamUtils.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Sid {

namespace {

constexpr Status kCannotOpenCompositeFile = 50006;
// Tiles whose full tables together take more bytes than this are made with partial tables.
constexpr std::int64_t kLargestFullTables = 268435456;

// Colour spaces without a case here become kGen3ColorNone, the same code that
// getCompositeImageInfo() passes when it has no stage to ask.
Gen3ColorSpace containerCodeOf(ColorSpace space)
{
    switch (space) {
    case kColorSpaceRGB: return kGen3ColorRGB;
    case kColorSpaceCMYK: return kGen3ColorCMYK;
    case kColorSpaceGrayscale: return kGen3ColorGray;
    case kColorSpaceMultiband: return kGen3ColorMultiband;
    default: return kGen3ColorNone;
    }
}

} // namespace

// The caller's memory usage is only the starting value for tiles; updateMemoryModel() may lower it
// to partial. In the two stream-based forms below, world data is used exactly when a world stream
// is given.
Gen3CompositeImageReader::Gen3CompositeImageReader(const FileSpec& file, const std::uint32_t* numbers,
                                                   unsigned int count, bool useWorldFile, SidMemoryUsage memoryUsage,
                                                   SidStreamUsage streamUsage)
    : SidImageReaderBase(memoryUsage, streamUsage, useWorldFile), origin_(file), tileMemoryUsage_(memoryUsage)
{
    takeNumbers(numbers, count);
}

Gen3CompositeImageReader::Gen3CompositeImageReader(IOStreamInf* stream, const std::uint32_t* numbers,
                                                   unsigned int count, IOStreamInf* worldStream,
                                                   SidMemoryUsage memoryUsage, SidStreamUsage streamUsage)
    : SidImageReaderBase(memoryUsage, streamUsage, worldStream != nullptr),
      origin_(stream),
      worldStream_(worldStream),
      tileMemoryUsage_(memoryUsage)
{
    takeNumbers(numbers, count);
}

Gen3CompositeImageReader::Gen3CompositeImageReader(Gen3FileSimpleContainer* container, const std::uint32_t* numbers,
                                                   unsigned int count, IOStreamInf* worldStream,
                                                   SidMemoryUsage memoryUsage, SidStreamUsage streamUsage)
    : SidImageReaderBase(memoryUsage, streamUsage, worldStream != nullptr),
      origin_(container),
      worldStream_(worldStream),
      tileMemoryUsage_(memoryUsage)
{
    takeNumbers(numbers, count);
}

Gen3CompositeImageReader::~Gen3CompositeImageReader()
{
    // The mosaic holds this object as its stage manager, so it goes while the tile list and the
    // container still exist.
    mosaic_.reset();
}

void Gen3CompositeImageReader::takeNumbers(const std::uint32_t* numbers, unsigned int count)
{
    try {
        // A null list or a count of 0 leaves tiles_ empty, which init() reads as a request for
        // every listed image. Repeated numbers are kept, each as a tile of its own.
        for (unsigned int i = 0; numbers && i < count; ++i)
            tiles_.push_back(Tile{numbers[i], 0, 0, GeoCoord()});
    } catch (const std::bad_alloc&) {
        throw UtilException(kOutOfMemory);
    }
}

// Works without a reader or a mosaic, straight from the container. After a failure infos holds the
// entries gathered so far, still in list order, because sorting comes last.
Status Gen3CompositeImageReader::getCompositeImageInfo(const Gen3FileSimpleContainer& container,
                                                       std::vector<CompositeImageInfo>& infos)
{
    infos.clear();
    try {
        for (const Gen3ImageDesc& desc : container.getImageList()) {
            CompositeImageInfo info;
            info.number = desc.getNumber();
            if (desc.getType() == kGen3ImageEmbeddedGen2) {
                // An embedded image has no header packet; its corner is in its georeference record.
                info.kind = kTileGen2;
                bool found = false;
                Gen3GeorefData georef;
                if (const Gen3MetadataReader* metadata = container.getMetadataReader())
                    if (const Status status = metadata->extractGeorefData(info.number, found, georef, kGen3ColorNone))
                        return status;
                // Without a georeference the corner stays at 0, 0 and the image is still listed.
                if (found && georef.hasGeoData()) {
                    info.x = georef.getXUL();
                    info.y = georef.getYUL();
                }
            } else {
                // An image of neither generation gets kind 0 here instead of ending the listing,
                // whereas init() refuses it as a tile.
                info.kind = desc.getType() == kGen3ImageCoded ? kTileGen3 : 0;
                Gen3FileSimpleImageSource source(container, info.number);
                if (const Status status = source.initialize())
                    return status;
                info.x = source.getGeoXUL();
                info.y = source.getGeoYUL();
            }
            infos.push_back(info);
        }
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (const UtilException& e) {
        return e.getStatus();
    }
    // The stable sort leaves entries with equal numbers in the container's order.
    std::stable_sort(infos.begin(), infos.end(),
                     [](const CompositeImageInfo& a, const CompositeImageInfo& b) { return a.number < b.number; });
    return kSuccess;
}

Status Gen3CompositeImageReader::initialize()
{
    if (const Status status = SidImageReaderBase::initialize())
        return status;
    if (const Status status = origin_.open(getStreamUsage() == kSidStreamKeepOpen, true, kCannotOpenCompositeFile))
        return status;
    container_ = origin_.getContainer();
    // Everything after the open runs in init(), so each of its failures passes through the one
    // clean-up below, and its status, not that of the closing, is returned.
    const Status status = init();
    if (status != kSuccess)
        origin_.closeAfterFailure();
    return status;
}

Status Gen3CompositeImageReader::init()
{
    try {
        // Filled only when the constructor was given no numbers; tiles then follow the container's
        // list order.
        if (tiles_.empty())
            for (const Gen3ImageDesc& desc : container_->getImageList())
                tiles_.push_back(Tile{desc.getNumber(), 0, 0, GeoCoord()});
        if (tiles_.empty())
            return kGen3Missing;
        // The tile count, the memory mode and the tile kinds are all settled before the mosaic is
        // built, because createImageStage() relies on them. The flag starts as true so that each
        // tile made can only clear it.
        setNumImages(static_cast<unsigned int>(tiles_.size()));
        optimizable_ = true;
        if (const Status status = updateMemoryModel())
            return status;
        for (Tile& tile : tiles_) {
            Gen3ImageDesc desc;
            if (const Status status = container_->getImageDesc(tile.number, desc))
                return status;
            // The kind decides which reader createImageStage() makes; a tile left at kind 0 would
            // be refused there.
            switch (desc.getType()) {
            case kGen3ImageCoded: tile.kind = kTileGen3; break;
            case kGen3ImageEmbeddedGen2: tile.kind = kTileGen2; break;
            default: return kSidUnknownImageKind;
            }
        }
        mosaic_ = std::make_unique<MosaicFilter>(this, nullptr, true, true, false);
        if (const Status status = mosaic_->initialize())
            return status;
        mosaic_->setUsingFuzzyNoData(true);
        if (const Status status = setAllProperties(*mosaic_))
            return status;
        // Has to follow the creation of mosaic_, since the override passes the height on only when
        // a mosaic exists; both then work with strips of 64 rows.
        if (const Status status = setStripHeight(64))
            return status;
        bool found = false;
        const Status worldStatus = readWorldFile(origin_.getFile(), worldStream_, found);
        // Dropped even when reading failed, so the caller's world stream is not kept beyond this
        // call.
        worldStream_ = nullptr;
        if (worldStatus != kSuccess)
            return worldStatus;
        return updateGeoMetadata();
    } catch (const UtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

// Estimates what full tables would cost for all tiles together and switches them to partial tables
// above the limit. Tiles of 200000000 and 100000000 bytes sum to 300000000, more than 268435456,
// so both become partial although each alone would fit. Must run before a tile reader is made, as
// the readers receive the result in their constructors.
Status Gen3CompositeImageReader::updateMemoryModel()
{
    if (const Status status = container_->openStream())
        return status;
    Status status = kSuccess;
    std::int64_t sum = 0;
    // Any other memory usage is an explicit choice of the caller and is kept without measuring.
    if (getMemoryUsage() == kSidMemoryDefault) {
        for (const Tile& tile : tiles_) {
            Gen3ImageDesc desc;
            // Failures inside the loop break instead of returning, so that the stream opened above
            // is closed on every path.
            if ((status = container_->getImageDesc(tile.number, desc)))
                break;
            // Embedded images add nothing to the sum, yet their readers are also made with the
            // resulting mode.
            if (desc.getType() == kGen3ImageEmbeddedGen2)
                continue;
            if (desc.getType() != kGen3ImageCoded) {
                status = kSidUnknownImageKind;
                break;
            }
            std::int64_t bytes = 0;
            if ((status = Gen3FileSimplePlaneSource::getMemoryUsageForFullTable(*container_, tile.number, bytes)))
                break;
            // Saturates at INT64_MAX, because a wrapped, negative sum would pass as small.
            sum = bytes > INT64_MAX - sum ? INT64_MAX : sum + bytes;
        }
    }
    status = firstFailureOf(status, container_->closeStream());
    if (status == kSuccess && sum > kLargestFullTables)
        tileMemoryUsage_ = kSidMemoryPartial;
    return status;
}

// The reader comes back uninitialised and borrows the container, which has to outlive it.
Status Gen3CompositeImageReader::createGen3Reader(std::uint32_t number, std::unique_ptr<Gen3SingleImageReader>& reader)
{
    try {
        reader =
            std::make_unique<Gen3SingleImageReader>(container_, number, nullptr, tileMemoryUsage_, getStreamUsage());
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    return kSuccess;
}

// Like createGen3Reader(), this leaves initialisation to the caller, but the reader gets a data
// stream of its own and will own it.
Status Gen3CompositeImageReader::createGen2Reader(std::uint32_t number, std::unique_ptr<Gen2ImageReader>& reader)
{
    IOStreamInf* stream = nullptr;
    if (const Status status = container_->createGen2DataStream(number, stream))
        return status;
    try {
        reader = std::make_unique<Gen2ImageReader>(stream, nullptr, tileMemoryUsage_, getStreamUsage());
    } catch (const std::bad_alloc&) {
        // No reader exists to own the stream yet, so it is freed here; once construction succeeds,
        // ownership moves to the reader and this path can no longer run.
        delete stream;
        return kOutOfMemory;
    }
    reader->setStreamOwnership(true);
    return kSuccess;
}

// Overrides the stage's position with the container's georeference for that image. A tile without
// metadata or geographic data keeps the position its own reader found, and that counts as success.
Status Gen3CompositeImageReader::placeTile(std::uint32_t number, ImageStage& stage)
{
    const Gen3MetadataReader* metadata = container_->getMetadataReader();
    if (!metadata)
        return kSuccess;
    bool found = false;
    Gen3GeorefData georef;
    if (const Status status =
            metadata->extractGeorefData(number, found, georef, containerCodeOf(stage.getColorSpace())))
        return status;
    if (!found || !georef.hasGeoData())
        return kSuccess;
    const double x = georef.getXUL(), y = georef.getYUL();
    const double xRes = georef.getXRes(), yRes = georef.getYRes();
    // A zero or non-finite resolution cannot place a tile on the ground, so it is an error rather
    // than a reason to fall back on the reader's own position.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(xRes) || !std::isfinite(yRes) || xRes == 0.0 ||
        yRes == 0.0)
        return kGen3BadGeoref;
    // The vertical resolution is made negative whatever its stored sign, so 2.5 and -2.5 both give
    // -2.5 and y falls from row to row; the horizontal sign is kept.
    return stage.overrideGeoCoord(GeoCoord(x, y, xRes, -std::abs(yRes), 0.0, 0.0, nullptr));
}

// Called for one tile at a time; stage stays null on every failure, and made frees the reader on
// an early return. What a call adds to levels_ and optimizable_ is kept even if the later
// placement fails.
Status Gen3CompositeImageReader::createImageStage(unsigned int index, ImageStage*& stage)
{
    stage = nullptr;
    if (index >= tiles_.size())
        return kGen3BadRequest;
    Tile& tile = tiles_[index];
    std::unique_ptr<ImageStage> made;
    if (tile.kind == kTileGen3) {
        std::unique_ptr<Gen3SingleImageReader> reader;
        if (const Status status = createGen3Reader(tile.number, reader))
            return status;
        // Must succeed before the block size, the level count and the flag are read from the
        // reader.
        if (const Status status = reader->initialize())
            return status;
        tile.blockSize = reader->getBlockSize();
        // The mosaic reports the deepest tile: levels of 5 and 7 give 7.
        levels_ = std::max(levels_, reader->getNumLevels());
        optimizable_ = optimizable_ && reader->isOptimizable();
        made = std::move(reader);
    } else if (tile.kind == kTileGen2) {
        std::unique_ptr<Gen2ImageReader> reader;
        if (const Status status = createGen2Reader(tile.number, reader))
            return status;
        if (const Status status = reader->initialize())
            return status;
        levels_ = std::max(levels_, reader->getNumLevels());
        // One embedded tile is enough to clear the flag for the whole mosaic; its blockSize stays
        // 0, which the block-size queries treat as absent.
        optimizable_ = false;
        made = std::move(reader);
    } else {
        return kSidUnknownImageKind;
    }
    if (const Status status = placeTile(tile.number, *made))
        return status;
    try {
        // Taken after placeTile(), so getTileInfo() reports the overridden position.
        tile.geo = made->getGeoCoord();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    // Ownership passes to the caller here and ends in deleteImageStage().
    stage = made.release();
    return kSuccess;
}

// Only the reader goes; the tile's recorded block size and position remain, so queries about it
// still answer.
Status Gen3CompositeImageReader::deleteImageStage(unsigned int, ImageStage* stage)
{
    delete stage;
    return kSuccess;
}

std::uint32_t Gen3CompositeImageReader::getMinBlockSize() const
{
    std::uint32_t least = 0;
    // Zero sizes are skipped, or a tile not yet made would force the minimum to 0. Sizes 0, 64 and
    // 32 give 32.
    for (const Tile& tile : tiles_)
        if (tile.blockSize && (least == 0 || tile.blockSize < least))
            least = tile.blockSize;
    return least;
}

std::uint32_t Gen3CompositeImageReader::getMaxBlockSize() const
{
    std::uint32_t most = 0;
    for (const Tile& tile : tiles_)
        most = std::max(most, tile.blockSize);
    return most;
}

// A tile whose reader has not been made yet is listed with the corner of a default GeoCoord.
Status Gen3CompositeImageReader::getTileInfo(std::vector<CompositeImageInfo>& infos) const
{
    try {
        infos.clear();
        for (const Tile& tile : tiles_)
            infos.push_back(CompositeImageInfo{tile.number, tile.geo.getX(), tile.geo.getY(), tile.kind});
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    return kSuccess;
}

void Gen3CompositeImageReader::getVersion(unsigned char& major, unsigned char& minor, unsigned char& revision,
                                          char& letter) const
{
    // Before the container is open, a default version is reported instead of a failure.
    const Gen3Version version = container_ ? container_->getSourceVersion() : Gen3Version();
    major = version.getMajor();
    minor = version.getMinor();
    revision = version.getTweak();
    letter = version.getLetter();
}

// This and the two projections below need the mosaic and return kGen3Missing until init() has
// built it.
Status Gen3CompositeImageReader::getDimsAtMag(double mag, unsigned int& width, unsigned int& height) const
{
    return mosaic_ ? mosaic_->getDimsAtMag(mag, width, height) : kGen3Missing;
}

Status Gen3CompositeImageReader::projectPointAtMag(double point, double mag, double& out) const
{
    return mosaic_ ? mosaic_->projectPointAtMag(point, mag, out) : kGen3Missing;
}

Status Gen3CompositeImageReader::projectDimAtMag(double dim, double mag, double& out) const
{
    return mosaic_ ? mosaic_->projectDimAtMag(dim, mag, out) : kGen3Missing;
}

bool Gen3CompositeImageReader::getReaderScene(unsigned int index, const Scene& scene, Scene& imageScene,
                                              Scene& readerScene) const
{
    return mosaic_ && mosaic_->getReaderScene(index, scene, imageScene, readerScene);
}

std::int64_t Gen3CompositeImageReader::getPhysicalFileSize() const
{
    return origin_.getPhysicalFileSize();
}

void Gen3CompositeImageReader::setInterruptDelegate(InterruptDelegate* delegate)
{
    interrupt_ = delegate;
    ImageStage::setInterruptDelegate(delegate);
}

Status Gen3CompositeImageReader::setStripHeight(unsigned int height)
{
    // The base class goes first, so a height it refuses never reaches the mosaic. Before
    // initialisation only the base has a height to set.
    Status status = ImageReader::setStripHeight(height);
    if (status == kSuccess && mosaic_)
        status = mosaic_->setStripHeight(height);
    return status;
}

// Begin, strips and end go straight to the mosaic, which calls back into createImageStage() for
// tiles it needs.
Status Gen3CompositeImageReader::decodeBegin(const Scene& scene)
{
    return mosaic_ ? mosaic_->readBegin(scene) : kGen3Missing;
}

Status Gen3CompositeImageReader::decodeStrip(SceneBuffer& buffer, const Scene& stripScene)
{
    return mosaic_ ? mosaic_->readStrip(buffer, stripScene) : kGen3Missing;
}

Status Gen3CompositeImageReader::decodeEnd()
{
    // Without a mosaic there is nothing to end, so this succeeds where beginning a decode would
    // fail.
    return mosaic_ ? mosaic_->readEnd() : kSuccess;
}

} // namespace Sid
