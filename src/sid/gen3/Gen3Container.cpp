/*
 * Turns a stream of packets into what a decoder needs, in layers that must be initialised in this
 * order: the container, then an image source, then a plane source. The container loads the packet
 * database and lists the images; the image source copies one image's header record and reads its
 * georeference; the plane source settles a memory model and builds the table of plane positions.
 * The later layers find their packets through the container and keep pointers into its database,
 * so it has to outlive them. The file variants wrap the base-class steps in openStream and
 * closeStream, while plane readers and embedded windows work on clones of the stream.
 */
#include "sid/gen3/Gen3Container.h"

#include "sid/gen3/Gen3Status.h"
#include "sid/support/IOStreamUtils.h"
#include "sid/support/MemoryStreams.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace Sid {

namespace {

// A search key that leaves subtype, subsubtype and version open, so a packet of this type is found
// for the image whatever variant the file holds.
Gen3PacketType anyOf(Gen3PacketTypeEnum type, std::uint32_t imageNumber)
{
    return Gen3PacketType(type, Gen3PacketType::ANY_SUBTYPE, Gen3PacketType::ANY_SUBSUBTYPE, imageNumber,
                          Gen3PacketType::ANY_MAJOR_VERSION, Gen3PacketType::ANY_MINOR_VERSION);
}

// The comparison with this value includes equality, so a file of exactly 2147483647 bytes already
// gets the 64-bit stream.
constexpr std::int64_t kLargeFile = std::numeric_limits<std::int32_t>::max();

// Tables of at most this many bytes are kept whole when the model is left to the table's size.
constexpr std::int64_t kLargestFullTable = 268435455;

} // namespace

IOStreamInf* openGen3FileStream(const FileSpec& file, bool always64)
{
    return always64 || FileUtils::getFileSize(file) >= kLargeFile ? IOStreamUtils::openFile64StreamR(file)
                                                                  : IOStreamUtils::openFileStreamR(file);
}

// Container

Gen3Container::~Gen3Container()
{
    // The metadata reader was built on this container, so it goes while the database and the
    // critical section still exist. Left to member order, the section would go before the
    // database.
    metadata_.reset();
    db_.reset();
    section_.reset();
}

bool Gen3Container::hasGen2Data() const
{
    return std::any_of(images_.begin(), images_.end(),
                       [](const Gen3ImageDesc& d) { return d.getType() == kGen3ImageEmbeddedGen2; });
}

Status Gen3Container::initialize()
{
    if (initialized_)
        return kGen3Missing;
    // Set before the work starts, so a failed attempt cannot be repeated on the same object.
    initialized_ = true;
    try {
        // The look-ups answer kGen3Missing until both the section and the database are in place,
        // so both must exist before the metadata reader is started below.
        section_ = std::make_unique<UtilCriticalSection>();
        if (const Status status = section_->initialize())
            return status;
        // Loaded through a local pointer, so that a failed load leaves db_ null and later look-ups
        // are refused instead of searching a half-filled database.
        auto db = std::make_unique<Gen3PacketDB>();
        if (const Status status = db->initialize())
            return status;
        if (const Status status = initializeLoadImage(*db))
            return status;
        db_ = std::move(db);
        for (const DBObjectProxy* proxy : db_->getRoots()) {
            // The cast is unchecked: it relies on the roots of this database carrying
            // Gen3PacketType keys.
            const auto& type = static_cast<const Gen3PacketType&>(proxy->getObjectType());
            Gen3ImageType kind = kGen3ImageNone;
            if (type.getType() == kGen3HeaderPacket)
                kind = kGen3ImageCoded;
            else if (type.getType() == kGen3Gen2Packet)
                kind = kGen3ImageEmbeddedGen2;
            else
                continue;
            const std::uint32_t number = type.getImageNumber();
            // The first root with a given image number decides its kind. If a header packet for
            // image 0 is followed by a generation-2 packet for image 0, the image is listed once,
            // as coded.
            const bool listed = std::any_of(images_.begin(), images_.end(),
                                            [number](const Gen3ImageDesc& d) { return d.getNumber() == number; });
            if (!listed)
                images_.emplace_back(number, kind);
        }
        // Comes last because the reader is handed this container with its database and image list
        // filled. If its set-up fails, both stay in place, so the returned status has to be
        // checked.
        metadata_ = std::make_unique<Gen3MetadataReader>(*this);
        return metadata_->initialize();
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    } catch (const UtilException&) {
        return kGen3NoMemory;
    }
}

Status Gen3Container::getImageDesc(std::uint32_t number, Gen3ImageDesc& desc) const
{
    for (const Gen3ImageDesc& d : images_)
        if (d.getNumber() == number) {
            desc = d;
            return kSuccess;
        }
    return kGen3BadRequest;
}

Status Gen3Container::db_findSinglePacket(const Gen3PacketType& type, Gen3Packet*& packet) const
{
    // Cleared before the first return, so a caller never sees a stale pointer when the container
    // is not ready.
    packet = nullptr;
    if (!db_ || !section_)
        return kGen3Missing;
    // The lock covers the search alone and is released on return; the packet is then used without
    // it.
    const UtilCriticalSectionMonitor monitor(*section_);
    return db_->findSinglePacket(type, packet);
}

Status Gen3Container::db_findMultiplePackets(const Gen3PacketType& type, std::list<Gen3Packet*>& packets) const
{
    // Unlike the single look-up, this leaves the caller's list as it came when the container is
    // not ready.
    if (!db_ || !section_)
        return kGen3Missing;
    const UtilCriticalSectionMonitor monitor(*section_);
    return db_->findMultiplePackets(type, packets);
}

Status Gen3Container::db_copyDatabase(std::unique_ptr<Gen3PacketDB>& copy) const
{
    copy.reset();
    if (!db_ || !section_)
        return kGen3Missing;
    try {
        auto made = std::make_unique<Gen3PacketDB>();
        if (const Status status = made->initialize())
            return status;
        // Taken after the new database is made and initialised, so other look-ups wait for the
        // copying and not for the preparation.
        const UtilCriticalSectionMonitor monitor(*section_);
        if (const Status status = made->copyDatabase(*db_))
            return status;
        // Handed over after the last step that can fail; on failure the caller's pointer stays
        // null.
        copy = std::move(made);
        return kSuccess;
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    }
}

// File container

Status Gen3FileSimpleContainer::openStream() const
{
    return stream_.isOpen() ? kSuccess : stream_.open();
}

Status Gen3FileSimpleContainer::closeStream() const
{
    // Opens are not counted. Unless the stream is kept open, one closeStream closes it, even if
    // the matching openStream found it open already.
    if (keepOpen_ || !stream_.isOpen())
        return kSuccess;
    return stream_.close();
}

Status Gen3FileSimpleContainer::initialize()
{
    Status status = openStream();
    if (status == kSuccess)
        status = Gen3Container::initialize();
    if (status == kSuccess) {
        // The position has to be asked for here, before the stream may be closed below.
        endOfPackets_ = stream_.tell();
        if (endOfPackets_ < 0)
            status = kGen3ShortRead;
    }
    // The stream is closed after a failure too, and a failed close is reported when nothing went
    // wrong earlier.
    return firstFailureOf(status, closeStream());
}

Status Gen3FileSimpleContainer::initializeLoadImage(Gen3PacketDB& db)
{
    // The stream is the caller's and may stand anywhere, while loading begins at the first byte.
    if (const Status status = stream_.seek(0, kSeekFromStart))
        return status;
    IOStreamReader<true> reader(stream_);
    return db.loadImage(reader);
}

IOStreamInf* Gen3FileSimpleContainer::cloneStream() const
{
    return IOStreamUtils::clone(stream_);
}

std::int64_t Gen3FileSimpleContainer::getPhysicalFileSize() const
{
    // Remembers the state so that it can be put back. A stream opened just for this is closed
    // directly, not through closeStream, which would leave it open under keepOpen_.
    const bool wasOpen = stream_.isOpen();
    if (!wasOpen && openStream() != kSuccess)
        return 0;
    const std::int64_t size = IOStreamUtils::getEndPos(stream_);
    if (!wasOpen && stream_.close() != kSuccess)
        return 0;
    return std::max<std::int64_t>(size, 0);
}

Status Gen3FileSimpleContainer::createGen2DataStream(std::uint32_t imageNumber, IOStreamInf*& out) const
{
    out = nullptr;
    // An exact key with the packet class's default subtypes and versions, unlike the open key of
    // anyOf: a packet of another version does not match.
    const Gen3PacketType type(kGen3Gen2Packet, Gen3Gen2Packet::getDefaultSubType(),
                              Gen3Gen2Packet::getDefaultSubSubType(), imageNumber,
                              Gen3Gen2Packet::getDefaultMajorVersion(), Gen3Gen2Packet::getDefaultMinorVersion());
    Gen3Packet* packet = nullptr;
    Status status = openStream();
    if (status == kSuccess)
        status = db_findSinglePacket(type, packet);
    status = firstFailureOf(status, closeStream());
    if (status != kSuccess)
        return status;
    // The cast gives null for a null packet as well as for one of another class, so a single test
    // covers both.
    const auto* gen2 = dynamic_cast<const Gen3Gen2Packet*>(packet);
    if (!gen2)
        return kGen3Missing;
    // The window gets a clone, so its reads do not depend on when the container's stream is
    // opened, moved or closed.
    IOStreamInf* clone = cloneStream();
    if (!clone)
        return kFailure;
    // Allocated without throwing, so that the clone can be released here when memory runs out.
    auto* window = new (std::nothrow) IOSubStream();
    if (!window) {
        delete clone;
        return kGen3NoMemory;
    }
    // Once this succeeds the clone belongs to the window, and the caller has one object to delete.
    if (const Status failed = window->initialize(clone, gen2->getStartOffset(), gen2->getEndOffset(), true)) {
        delete window;
        delete clone; // a window that refuses its bounds does not take the stream
        return failed;
    }
    out = window;
    return kSuccess;
}

// Where a reader's container comes from

Gen3ContainerSource::Gen3ContainerSource(const FileSpec& file) : ownsStream_(true)
{
    try {
        file_ = std::make_unique<FileSpec>(file);
    } catch (const std::bad_alloc&) {
        throw UtilException(kOutOfMemory);
    }
}

Gen3ContainerSource::~Gen3ContainerSource()
{
    // The container holds a reference to the stream, so it goes first. A stream passed in by the
    // caller is left alone.
    ownedContainer_.reset();
    if (ownsStream_)
        IOStreamUtils::closeStream(stream_);
}

Status Gen3ContainerSource::open(bool keepOpen, bool always64, Status cannotOpen)
{
    // A container supplied by the caller is used as it is: it is not initialised here, and the
    // arguments have no effect on it.
    if (container_)
        return kSuccess;
    if (ownsStream_ && !stream_ && file_)
        stream_ = openGen3FileStream(*file_, always64);
    // Also the answer when the caller passed a null stream.
    if (!stream_)
        return cannotOpen;
    try {
        ownedContainer_ = std::make_unique<Gen3FileSimpleContainer>(*stream_, keepOpen);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    // Set before initialisation, so getContainer gives a pointer even after a failure. The status
    // tells whether the container can be used, not the pointer.
    container_ = ownedContainer_.get();
    return container_->initialize();
}

void Gen3ContainerSource::closeAfterFailure()
{
    // Does nothing when the container keeps its stream open. A stream opened here from a file is
    // then closed by the next step, while a caller's stream stays open.
    if (ownedContainer_)
        ownedContainer_->closeStream();
    if (ownsStream_ && stream_ && stream_->isOpen())
        stream_->close();
}

std::int64_t Gen3ContainerSource::getPhysicalFileSize() const
{
    // Asked of the file itself, so the size is available before open is called.
    if (file_)
        return FileUtils::getFileSize(*file_);
    if (stream_) {
        const bool wasOpen = stream_->isOpen();
        if (!wasOpen && stream_->open() != kSuccess)
            return -1;
        const std::int64_t size = IOStreamUtils::getEndPos(*stream_);
        if (!wasOpen)
            stream_->close();
        return size;
    }
    // A container that cannot examine its stream answers 0 here, not -1.
    return container_ ? container_->getPhysicalFileSize() : -1;
}

// Image source

bool Gen3ImageSource::isCropped() const
{
    // The support's corners are inclusive: an image 100 wide is uncropped when x0 is 0 and x1 is
    // 99. Widening before the subtraction makes a width of 0 give -1 instead of wrapping round.
    // The image record must exist, which getNumLevels tests first.
    const GeomRect<int, true>& s = info_->getSupport();
    return s.x0 != 0 || s.y0 != 0 || s.x1 != static_cast<std::int64_t>(info_->getWidth()) - 1 ||
           s.y1 != static_cast<std::int64_t>(info_->getHeight()) - 1;
}

std::uint32_t Gen3ImageSource::getNumLevels() const
{
    if (!info_)
        return 0;
    if (!isCropped())
        return getOriginalNumLevels();
    // The scale offset takes levels away: 5 levels with an offset of 2 leave 3, and an offset of 7
    // gives -2, which becomes 0. An uncropped image reports its original count whatever the
    // offset.
    return static_cast<std::uint32_t>(std::max(getVirtualNumLevels(), 0));
}

Status Gen3ImageSource::getDimsAtLevel(std::int8_t level, unsigned int& width, unsigned int& height) const
{
    if (!info_)
        return kGen3Missing;
    GeomRect<int, true> rect;
    if (const Status status = info_->getSupportAtScale(level, true, true, rect))
        return status;
    width = static_cast<unsigned int>(rect.getWidth());
    height = static_cast<unsigned int>(rect.getHeight());
    return kSuccess;
}

Status Gen3ImageSource::projectToScale(const GeomRect<int, true>& in, std::int8_t level, GeomRect<int, true>& out) const
{
    if (!info_)
        return kGen3Missing;
    if (const Status status = info_->projectSupportToScale(level, in, true, out))
        return status;
    // The projected rectangle is in the coordinates of the whole image at this level. Subtracting
    // the support's corner makes it relative to the presented image: x from 130 to 149 with a
    // support starting at 100 becomes 30 to 49. If this query fails, out still holds the unshifted
    // result, so use it on success alone.
    GeomRect<int, true> at;
    if (const Status status = info_->getSupportAtScale(level, true, true, at))
        return status;
    out = out - GeomPoint<int>(at.x0, at.y0);
    return kSuccess;
}

Status Gen3ImageSource::initialize()
{
    if (initialized_)
        return kGen3Missing;
    initialized_ = true;
    Gen3Packet* packet = nullptr;
    if (const Status status = container_.db_findSinglePacket(anyOf(kGen3HeaderPacket, imageNumber_), packet))
        return status;
    const auto* header = dynamic_cast<const Gen3HeaderPacket*>(packet);
    if (!header || !header->getImageInfo())
        return kGen3Missing;
    try {
        // A copy of its own, made before the georeference is read because that step needs the
        // colour space.
        info_ = std::make_unique<Gen3ImageInfo>(*header->getImageInfo());
        georef_ = std::make_unique<Gen3GeorefData>();
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    } catch (const UtilException&) {
        return kGen3NoMemory;
    }
    header_ = header;
    Gen3ImageDesc desc;
    // Refuses an image number that the container does not list, even though a header packet was
    // found for it.
    if (const Status status = container_.getImageDesc(imageNumber_, desc))
        return status;
    // Not examined afterwards: an image without a georeference is no error, and georef_ remains an
    // object that can be asked.
    bool found = false;
    if (const Gen3MetadataReader* metadata = container_.getMetadataReader())
        if (const Status status =
                metadata->extractGeorefData(desc.getNumber(), found, *georef_, info_->getColorSpace()))
            return status;
    width_ = isCropped() ? getVirtualWidth() : info_->getWidth();
    height_ = isCropped() ? getVirtualHeight() : info_->getHeight();
    return kSuccess;
}

Status Gen3FileSimpleImageSource::initialize()
{
    const Gen3FileSimpleContainer& container = fileContainer_;
    Status status = container.openStream();
    if (status == kSuccess)
        status = Gen3ImageSource::initialize();
    return firstFailureOf(status, container.closeStream());
}

// Plane source

Status Gen3PlaneSource::initialize()
{
    Gen3Packet* packet = nullptr;
    // The image source must have been initialised successfully, since its record is dereferenced
    // below.
    if (const Status status =
            getContainer().db_findSinglePacket(anyOf(kGen3PlanesetPacket, source_.getImageNumber()), packet))
        return status;
    const auto* planeset = dynamic_cast<const Gen3PlanesetPacket*>(packet);
    if (!planeset)
        return kGen3Missing;
    try {
        // Copied because the order and style are written into it below; the image source's own
        // record stays unchanged.
        info_ = std::make_unique<Gen3ImageInfo>(source_.getImageInfo());
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    } catch (const UtilException&) {
        return kGen3NoMemory;
    }
    info_->setPlanesetOrder(planeset->getOrder());
    info_->setPlanesetStyle(planeset->getStyle());
    planeset_ = planeset;
    return kSuccess;
}

Gen3FileSimplePlaneSource::~Gen3FileSimplePlaneSource() = default;

Status Gen3FileSimplePlaneSource::createReader(std::unique_ptr<Gen3FilePlaneReader>& reader) const
{
    reader.reset();
    IOStreamInf* clone = fileSource_.getFileContainer().cloneStream();
    if (!clone)
        return kGen3BadClient;
    // The reader takes the clone whether it is made or not.
    reader = Gen3FilePlaneReader::create(getImageInfo(), *getPlanesetPacket(), *clone, true,
                                         getImageInfo().isOptimizable(), fileSource_.getFileContainer().getKeepOpen());
    return reader ? kSuccess : kGen3BadRequest; // a planeset style without a layout
}

Status Gen3FileSimplePlaneSource::initialize()
{
    const Gen3FileSimpleContainer& container = fileSource_.getFileContainer();
    Status status = container.openStream();
    if (status == kSuccess)
        status = Gen3PlaneSource::initialize();
    // The container's stream can be closed before the table is built, because the reader made
    // below has a clone.
    if (const Status closed = firstFailureOf(status, container.closeStream()))
        return closed;
    // Has to come before the store is made, which is given the settled model.
    if (const Status settled = initializeMemoryModel())
        return settled;
    try {
        fileStore_ = std::make_unique<Gen3FilePlaneStore>(getImageInfo(), model_);
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    }
    // The base class's view of the same store, without ownership. It is set before the table is
    // built, so it is not null even if that fails.
    store_ = fileStore_.get();
    // Serves to build the table and is released on return; each client gets a reader of its own
    // later.
    std::unique_ptr<Gen3FilePlaneReader> reader;
    if (const Status made = createReader(reader))
        return made;
    return fileStore_->initialize(*reader);
}

Status Gen3FileSimplePlaneSource::initializeMemoryModel()
{
    // The environment overrides the model given to the constructor. Just the start of the value is
    // compared and case counts, so "fuller" means full, while an unknown value leaves the given
    // model in force.
    if (const char* value = std::getenv("SID_GEN3_MEMORY_MODEL")) {
        if (std::strncmp(value, "partial", 6) == 0)
            model_ = kGen3MemoryPartial;
        else if (std::strncmp(value, "full", 4) == 0)
            model_ = kGen3MemoryFull;
        else if (std::strncmp(value, "default", 7) == 0)
            model_ = kGen3MemoryDefault;
    }
    // An estimate of exactly 268435455 bytes still gives a full table; one byte more gives a
    // partial one.
    if (model_ == kGen3MemoryDefault)
        model_ = getMemoryUsageForFullTable(getImageInfo(), *getPlanesetPacket()) > kLargestFullTable
                     ? kGen3MemoryPartial
                     : kGen3MemoryFull;
    // A partial table is limited to pipe order, data-first style and major version 0. Other
    // planesets get a full table however large it is, even when partial was asked for.
    if (model_ == kGen3MemoryPartial) {
        const Gen3PlanesetPacket& planeset = *getPlanesetPacket();
        if (planeset.getOrder() != kGen3OrderPipe || planeset.getStyle() != kGen3StyleDataFirst ||
            planeset.getVersionMajor() != 0)
            model_ = kGen3MemoryFull;
    }
    return kSuccess;
}

std::unique_ptr<Gen3FilePlaneStoreClient> Gen3FileSimplePlaneSource::createFilePlaneStoreClient() const
{
    // No store exists before initialize has got that far. This and the failures below come back as
    // null, without their status.
    if (!fileStore_)
        return nullptr;
    std::unique_ptr<Gen3FilePlaneReader> reader;
    if (createReader(reader) != kSuccess)
        return nullptr;
    try {
        return std::make_unique<Gen3FilePlaneStoreClient>(*fileStore_, std::move(reader));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::int64_t Gen3FileSimplePlaneSource::getMemoryUsageForFullTable(const Gen3ImageInfo& info,
                                                                   const Gen3PlanesetPacket& planeset)
{
    // At least one band, so the division is defined. The sums are done in floating point because
    // the products could overflow an integer. With 3 bands, 16 planes per band, 1000 subblocks and
    // 3000000 planes, the terms are 3400000 and 384000, and with the constant the result is
    // 3795814.
    const double bands = std::max<double>(info.getNumBands(), 1.0);
    const double planes = info.getPlanesPerBand();
    const double subblocks = static_cast<double>(info.getTotalNumSubblocks());
    const double count = static_cast<double>(planeset.getPlaneCount());
    const double bytes = count * 3.4 / bands + planes * subblocks * bands * 8.0;
    // Written as a negation so that a value that is not a number is caught too. The bound lies
    // below the 64-bit maximum, which leaves room for the constant added after the cast.
    if (!(bytes < 9.0e18))
        return INT64_MAX;
    return static_cast<std::int64_t>(bytes) + 11814;
}

Status Gen3FileSimplePlaneSource::getMemoryUsageForFullTable(const Gen3FileSimpleContainer& container,
                                                             std::uint32_t imageNumber, std::int64_t& bytes)
{
    // Stays 0 on each failure. The packets are looked up directly, so an estimate can be had
    // before an image or plane source is made.
    bytes = 0;
    Gen3Packet* header = nullptr;
    Gen3Packet* planeset = nullptr;
    if (const Status status = container.db_findSinglePacket(anyOf(kGen3HeaderPacket, imageNumber), header))
        return status;
    if (const Status status = container.db_findSinglePacket(anyOf(kGen3PlanesetPacket, imageNumber), planeset))
        return status;
    const auto* h = dynamic_cast<const Gen3HeaderPacket*>(header);
    const auto* p = dynamic_cast<const Gen3PlanesetPacket*>(planeset);
    if (!h || !h->getImageInfo() || !p)
        return kGen3Missing;
    bytes = getMemoryUsageForFullTable(*h->getImageInfo(), *p);
    return kSuccess;
}

} // namespace Sid
