/*
 * Opens a SID image by finding out its generation and handing the work to the matching reader.
 * initialize() reads the version, builds the inner reader with its stream, container and world
 * file as needed, and then takes over its properties; after that the query and decode methods
 * forward to it. reader_ is null until then, so each forwarder has an answer for that case. The
 * inner reader uses the container and the container uses the stream, which fixes the order of
 * building and of tearing down.
 */
#include "sid/reader/SidImageReader.h"

#include "sid/gen3/Gen3Status.h"
#include "sid/metadata/GeoCoord.h"
#include "sid/support/IOStreamUtils.h"

#include <limits>
#include <new>

namespace Sid {

SidImageReader::SidImageReader(const FileSpec& file, bool useWorldFile, SidMemoryUsage memoryUsage,
                               SidStreamUsage streamUsage)
    : SidImageReaderBase(memoryUsage, streamUsage, useWorldFile)
{
    try {
        // Keeps a copy, so the caller's object need not outlive the constructor.
        file_ = std::make_unique<FileSpec>(file);
    } catch (const std::bad_alloc&) {
        throw UtilException(kOutOfMemory);
    }
}

// A world stream is itself the wish to use one, so the base's flag is derived from it. ownsStream_
// stays false, which keeps the destructor from closing the caller's stream.
SidImageReader::SidImageReader(IOStreamInf* stream, IOStreamInf* worldStream, SidMemoryUsage memoryUsage,
                               SidStreamUsage streamUsage)
    : SidImageReaderBase(memoryUsage, streamUsage, worldStream != nullptr), stream_(stream), worldStream_(worldStream)
{}

SidImageReader::~SidImageReader()
{
    // Users go before what they use: reader, container, then stream. The resets are explicit
    // because members would otherwise be destroyed after this body, when the stream is already
    // closed.
    reader_.reset();
    container_.reset();
    file_.reset();
    if (ownsStream_)
        IOStreamUtils::closeStream(stream_);
}

Status SidImageReader::initialize()
{
    if (const Status status = SidImageReaderBase::initialize())
        return status;
    unsigned char version = 0;
    // This status stands when there is neither a stream nor a file, as after a null stream was
    // passed.
    Status status = kSidNotSidFile;
    if (stream_) {
        // The stream is left open or closed as it was found, also when reading the version fails.
        const bool wasOpen = stream_->isOpen();
        status = wasOpen ? kSuccess : stream_->open();
        if (status == kSuccess)
            status = getSidVersion(*stream_, version);
        if (!wasOpen && stream_->isOpen())
            stream_->close();
    } else if (file_) {
        status = getSidVersion(*file_, version);
    }
    if (status != kSuccess)
        return status;
    if (version == 2)
        status = createGen2Reader();
    else if (version == 3)
        status = createGen3Reader();
    else
        return kSidNotSidFile;
    if (status != kSuccess)
        return status;
    // Comes last because the inner reader's properties are taken after its own initialize() has
    // succeeded.
    return setAllProperties(*reader_);
}

Status SidImageReader::createGen2Reader()
{
    // initialize() reports by status, so exceptions from the constructors are turned into one
    // here.
    try {
        if (stream_)
            reader_ = std::make_unique<Gen2ImageReader>(stream_, worldStream_, getMemoryUsage(), getStreamUsage());
        else
            reader_ = std::make_unique<Gen2ImageReader>(*file_, getUseWorldFile(), getMemoryUsage(), getStreamUsage());
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (const UtilException& e) {
        return e.getStatus();
    }
    // Must name the type just built: getGen2Reader() casts on the strength of kind_ alone.
    kind_ = kGen2Reader;
    return reader_->initialize();
}

Status SidImageReader::createGen3Reader()
{
    if (!stream_) {
        stream_ = openGen3FileStream(*file_, false);
        if (!stream_)
            return kSidCannotOpenFile;
        // Set as soon as the stream exists, so the destructor closes it whichever return below is
        // taken.
        ownsStream_ = true;
    }
    try {
        container_ = std::make_unique<Gen3FileSimpleContainer>(*stream_, getStreamUsage() == kSidStreamKeepOpen);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    if (const Status status = container_->initialize())
        return status;

    // The world file: the caller's stream, or the one beside the file when wanted.
    IOStreamInf* world = worldStream_;
    // Set only for a stream opened here, so that the end of the method closes that one and never
    // the caller's.
    IOStreamInf* ownWorld = nullptr;
    if (!world && file_ && getUseWorldFile()) {
        char suffix[4] = {};
        if (const Status status = GeoCoord::getWorldFileExtension(*file_, suffix))
            return status;
        try {
            // The suffix is replaced in a copy, as file_ must keep naming the image.
            FileSpec worldFile(*file_);
            worldFile.replaceSuffix(suffix);
            // A missing world file is no error: world stays null and the reader is built without
            // one.
            if (FileUtils::fileExists(worldFile))
                world = ownWorld = IOStreamUtils::openFileStreamR(worldFile);
        } catch (const UtilException& e) {
            return e.getStatus();
        }
    }

    // From here on errors are gathered in status instead of returned, because ownWorld may be open
    // and has to be closed below.
    Status status = kSuccess;
    try {
        if (container_->isMosaic()) {
            reader_ = std::make_unique<Gen3CompositeImageReader>(container_.get(), nullptr, 0, world, getMemoryUsage(),
                                                                 getStreamUsage());
            kind_ = kGen3CompositeReader;
        } else {
            std::vector<Gen3CompositeImageReader::CompositeImageInfo> infos;
            status = container_->openStream();
            if (status == kSuccess)
                status = Gen3CompositeImageReader::getCompositeImageInfo(*container_, infos);
            // Closes even after a failed listing. The first error is the one kept: the result of
            // closing counts only if the steps before it succeeded.
            const Status closed = container_->closeStream();
            if (status == kSuccess)
                status = closed;
            // Also guards infos.front() below, which needs at least one entry.
            if (status == kSuccess && infos.empty())
                status = kGen3Missing;
            if (status == kSuccess) {
                reader_ = std::make_unique<Gen3SingleImageReader>(container_.get(), infos.front().number, world,
                                                                  getMemoryUsage(), getStreamUsage());
                kind_ = kGen3SingleReader;
            }
        }
    } catch (const std::bad_alloc&) {
        status = kOutOfMemory;
    } catch (const UtilException& e) {
        status = e.getStatus();
    }
    // Must run before the world stream is closed, as this is the reader's last chance to read from
    // it.
    if (status == kSuccess)
        status = reader_->initialize();
    if (ownWorld) {
        const Status closed = IOStreamUtils::closeStream(ownWorld);
        if (status == kSuccess)
            status = closed;
    }
    return status;
}

Gen2ImageReader* SidImageReader::getGen2Reader() const
{
    // The cast is unchecked at run time and relies on kind_; for another kind, or before
    // initialize(), the result is null.
    return kind_ == kGen2Reader ? static_cast<Gen2ImageReader*>(reader_.get()) : nullptr;
}

Gen3SingleImageReader* SidImageReader::getGen3SingleReader() const
{
    return kind_ == kGen3SingleReader ? static_cast<Gen3SingleImageReader*>(reader_.get()) : nullptr;
}

Gen3CompositeImageReader* SidImageReader::getGen3CompositeReader() const
{
    return kind_ == kGen3CompositeReader ? static_cast<Gen3CompositeImageReader*>(reader_.get()) : nullptr;
}

unsigned char SidImageReader::getNumLevels() const
{
    return reader_ ? reader_->getNumLevels() : 0;
}

void SidImageReader::getVersion(unsigned char& major, unsigned char& minor, unsigned char& revision, char& letter) const
{
    // Clears the outputs first, so they are defined even without a reader.
    major = minor = revision = 0;
    letter = 0;
    if (reader_)
        reader_->getVersion(major, minor, revision, letter);
}

std::int64_t SidImageReader::getPhysicalFileSize() const
{
    return reader_ ? reader_->getPhysicalFileSize() : -1;
}

unsigned int SidImageReader::getStripHeight() const
{
    // The qualified call picks ImageReader's version; an unqualified one would call this override
    // again without end.
    return reader_ ? reader_->getStripHeight() : ImageReader::getStripHeight();
}

Status SidImageReader::setStripHeight(unsigned int height)
{
    return reader_ ? reader_->setStripHeight(height) : ImageReader::setStripHeight(height);
}

void SidImageReader::setProgressDelegate(ProgressDelegate* delegate)
{
    // Set on this stage and on the inner reader, since both take part in a decode.
    ImageStage::setProgressDelegate(delegate);
    if (reader_)
        reader_->setProgressDelegate(delegate);
}

void SidImageReader::setInterruptDelegate(InterruptDelegate* delegate)
{
    ImageStage::setInterruptDelegate(delegate);
    if (reader_)
        reader_->setInterruptDelegate(delegate);
}

Status SidImageReader::getDimsAtMag(double mag, unsigned int& width, unsigned int& height) const
{
    // Without a reader the outputs are left untouched, so the status has to be checked first.
    return reader_ ? reader_->getDimsAtMag(mag, width, height) : kFailure;
}

Status SidImageReader::projectPointAtMag(double point, double mag, double& out) const
{
    return reader_ ? reader_->projectPointAtMag(point, mag, out) : kFailure;
}

Status SidImageReader::projectDimAtMag(double dim, double mag, double& out) const
{
    return reader_ ? reader_->projectDimAtMag(dim, mag, out) : kFailure;
}

Status SidImageReader::decodeBegin(const Scene& scene)
{
    // Enters through the inner reader's readBegin, not its decodeBegin, so that reader goes
    // through its own full sequence of begin, strips and end.
    return reader_ ? reader_->readBegin(scene) : kFailure;
}

Status SidImageReader::decodeStrip(SceneBuffer& buffer, const Scene& stripScene)
{
    return reader_ ? reader_->readStrip(buffer, stripScene) : kFailure;
}

Status SidImageReader::decodeEnd()
{
    // Success without a reader, unlike the two steps before it: there is nothing to finish.
    return reader_ ? reader_->readEnd() : kSuccess;
}

} // namespace Sid
