#pragma once

#include "sid/gen3/Gen3FilePlaneReader.h"
#include "sid/gen3/Gen3GeorefData.h"
#include "sid/gen3/Gen3HeaderPacket.h"
#include "sid/gen3/Gen3ImageInfo.h"
#include "sid/gen3/Gen3Metadata.h"
#include "sid/gen3/Gen3PacketDB.h"
#include "sid/gen3/Gen3PlaneStore.h"
#include "sid/gen3/Gen3PlanesetPacket.h"
#include "sid/support/FileSpec.h"
#include "sid/support/IOStream.h"
#include "sid/support/UtilSync.h"

#include <cstdint>
#include <memory>
#include <vector>

// How a generation-3 reader sees a file: the container with its packet database and image list, one
// image's header and georeference, and one image's planes with the table of where they lie.

namespace Sid {

/// The first of two statuses that is not 0.
inline Status firstFailureOf(Status first, Status second)
{
    return first != kSuccess ? first : second;
}

/// A file stream for reading: the 64-bit kind for files of 2 GiB and more, or always when asked. Null when
/// the file cannot be opened; the caller releases it with `IOStreamUtils::closeStream`.
IOStreamInf* openGen3FileStream(const FileSpec& file, bool always64);

/// The packets of a generation-3 file and the images they describe. Look-ups are serialised by the
/// container's critical section, so several readers may share one container; its stream is not guarded.
class Gen3Container : public Gen3PacketFinder {
public:
    Gen3Container() = default;
    ~Gen3Container() override;
    Gen3Container(const Gen3Container&) = delete;
    Gen3Container& operator=(const Gen3Container&) = delete;

    /// Loads the packet headers, lists the images and reads the metadata packets. 2010 on a second call,
    /// 2012 without memory.
    virtual Status initialize();
    /// The stream is not part of the container's state: readers that share the container open and close it.
    virtual Status openStream() const = 0;
    virtual Status closeStream() const = 0;
    virtual bool getKeepOpen() const = 0;

    bool isMosaic() const { return images_.size() > 1; }
    bool hasGen2Data() const;
    /// In the order of the images' first packets.
    const std::vector<Gen3ImageDesc>& getImageList() const { return images_; }
    const Gen3MetadataReader* getMetadataReader() const { return metadata_.get(); }
    const Gen3PacketDB* db_getDatabase() const { return db_.get(); }
    /// 2009 when no image of that number is listed.
    Status getImageDesc(std::uint32_t number, Gen3ImageDesc& desc) const;
    /// The version record of the file; the default before `initialize`.
    Gen3Version getSourceVersion() const { return db_ ? db_->getVersion() : Gen3Version(); }

    Status db_findSinglePacket(const Gen3PacketType& type, Gen3Packet*& packet) const override;
    Status db_findMultiplePackets(const Gen3PacketType& type, std::list<Gen3Packet*>& packets) const override;
    /// A new database with the same proxies and version, owned by the caller; 2012 without memory.
    Status db_copyDatabase(std::unique_ptr<Gen3PacketDB>& copy) const override;

protected:
    /// Reads the packet headers into the database.
    virtual Status initializeLoadImage(Gen3PacketDB& db) = 0;

private:
    std::unique_ptr<Gen3PacketDB> db_;
    bool initialized_ = false;
    std::vector<Gen3ImageDesc> images_;
    std::unique_ptr<UtilCriticalSection> section_;
    std::unique_ptr<Gen3MetadataReader> metadata_;
};

/// The container over one stream, which stays the caller's. Unless kept open, the stream is opened around
/// each use and closed again.
class Gen3FileSimpleContainer final : public Gen3Container {
public:
    Gen3FileSimpleContainer(IOStreamInf& stream, bool keepOpen) : stream_(stream), keepOpen_(keepOpen) {}

    /// 2001 when the position after the packets cannot be had.
    Status initialize() override;
    Status openStream() const override;
    Status closeStream() const override;
    bool getKeepOpen() const override { return keepOpen_; }
    IOStreamInf& getStream() const { return stream_; }
    /// An independent stream over the same bytes, owned by the caller, or null.
    IOStreamInf* cloneStream() const;
    /// 0 when the stream cannot be examined.
    std::int64_t getPhysicalFileSize() const;
    /// A window over the embedded generation-2 file of the image, owned by the caller. 2010 when the image
    /// has none, 1 when the stream cannot be cloned.
    Status createGen2DataStream(std::uint32_t imageNumber, IOStreamInf*& out) const;

protected:
    Status initializeLoadImage(Gen3PacketDB& db) override;

private:
    IOStreamInf& stream_;
    std::int64_t endOfPackets_ = 0;
    bool keepOpen_;
};

/// Where a reader's container comes from: the caller's container, or one made here over the caller's stream or
/// over a file opened here. What is made here is released with the source.
class Gen3ContainerSource {
public:
    explicit Gen3ContainerSource(Gen3FileSimpleContainer* container) : container_(container) {}
    explicit Gen3ContainerSource(IOStreamInf* stream) : stream_(stream) {}
    /// Throws `UtilException` 8 without memory.
    explicit Gen3ContainerSource(const FileSpec& file);
    ~Gen3ContainerSource();
    Gen3ContainerSource(const Gen3ContainerSource&) = delete;
    Gen3ContainerSource& operator=(const Gen3ContainerSource&) = delete;

    /// Opens the file and makes and initialises the container as needed: `cannotOpen` when the file cannot
    /// be opened, 8 without memory, the container's status.
    Status open(bool keepOpen, bool always64, Status cannotOpen);
    /// After a failed set-up, closes the streams that were opened here.
    void closeAfterFailure();

    Gen3FileSimpleContainer* getContainer() const { return container_; }
    const FileSpec* getFile() const { return file_.get(); }
    /// The file's size, else the stream's length, else the container's; -1 when none can be had.
    std::int64_t getPhysicalFileSize() const;

private:
    Gen3FileSimpleContainer* container_ = nullptr;
    std::unique_ptr<Gen3FileSimpleContainer> ownedContainer_;
    std::unique_ptr<FileSpec> file_;
    IOStreamInf* stream_ = nullptr;
    bool ownsStream_ = false;
};

/// One coded image of a container: its header, size, levels and georeference.
class Gen3ImageSource {
public:
    /// The container must outlive the source.
    Gen3ImageSource(const Gen3Container& container, std::uint32_t imageNumber)
        : container_(container), imageNumber_(imageNumber)
    {}
    virtual ~Gen3ImageSource() = default;
    Gen3ImageSource(const Gen3ImageSource&) = delete;
    Gen3ImageSource& operator=(const Gen3ImageSource&) = delete;

    /// 2010 on a second call or without a header packet, 2009 for an image the container does not list,
    /// 2012 without memory; the georeference record's status.
    virtual Status initialize();

    const Gen3ImageInfo& getImageInfo() const { return *info_; }
    const Gen3HeaderPacket* getHeaderPacket() const { return header_; }
    const Gen3Container& getContainer() const { return container_; }
    Gen3Version getSourceVersion() const { return container_.getSourceVersion(); }
    std::uint32_t getImageNumber() const { return imageNumber_; }
    /// The presented size: the support's when the image is cropped.
    std::uint32_t getWidth() const { return width_; }
    std::uint32_t getHeight() const { return height_; }
    std::uint32_t getOriginalWidth() const { return info_->getWidth(); }
    std::uint32_t getOriginalHeight() const { return info_->getHeight(); }
    std::uint16_t getNumBands() const { return info_->getNumBands(); }
    std::uint8_t getNumBytesPerSample() const { return info_->getDomainBytes(); }
    std::uint64_t getNominalFileSize() const
    {
        return std::uint64_t{width_} * height_ * getNumBands() * getNumBytesPerSample();
    }
    std::uint32_t getOriginalNumLevels() const { return info_->getNumLevels(); }
    int getVirtualNumLevels() const { return static_cast<int>(info_->getNumLevels()) - info_->getScaleOffset(); }
    bool isScaled() const { return info_->getScaleOffset() != 0; }
    std::uint32_t getVirtualWidth() const { return static_cast<std::uint32_t>(info_->getSupport().getWidth()); }
    std::uint32_t getVirtualHeight() const { return static_cast<std::uint32_t>(info_->getSupport().getHeight()); }
    bool isCropped() const;
    /// Never negative.
    std::uint32_t getNumLevels() const;
    Status getDimsAtLevel(std::int8_t level, unsigned int& width, unsigned int& height) const;
    Status projectToScale(const GeomRect<int, true>& in, std::int8_t level, GeomRect<int, true>& out) const;

    bool hasGeoData() const { return georef_ && georef_->hasGeoData(); }
    const Gen3GeorefData* getGeoData() const { return georef_.get(); }
    const BandPixel* getNoDataPixel() const { return georef_ ? georef_->getNoDataPixel() : nullptr; }
    const BandPixel* getBackgroundPixel() const { return georef_ ? georef_->getBackgroundPixel() : nullptr; }
    double getGeoXUL() const { return georef_ ? georef_->getXUL() : 0.0; }
    double getGeoYUL() const { return georef_ ? georef_->getYUL() : 0.0; }
    double getGeoXLR() const { return georef_ ? georef_->getXLR() : 0.0; }
    double getGeoYLR() const { return georef_ ? georef_->getYLR() : 0.0; }
    double getGeoXResolution() const { return georef_ ? georef_->getXRes() : 0.0; }
    double getGeoYResolution() const { return georef_ ? georef_->getYRes() : 0.0; }

private:
    const Gen3Container& container_;
    bool initialized_ = false;
    std::uint32_t imageNumber_;
    std::unique_ptr<Gen3ImageInfo> info_;
    const Gen3HeaderPacket* header_ = nullptr; // the database's
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::unique_ptr<Gen3GeorefData> georef_;
};

/// The image source of a file container, which opens the container's stream around its reads.
class Gen3FileSimpleImageSource final : public Gen3ImageSource {
public:
    Gen3FileSimpleImageSource(const Gen3FileSimpleContainer& container, std::uint32_t imageNumber)
        : Gen3ImageSource(container, imageNumber), fileContainer_(container)
    {}
    Status initialize() override;
    const Gen3FileSimpleContainer& getFileContainer() const { return fileContainer_; }
    std::int64_t getPhysicalFileSize() const { return fileContainer_.getPhysicalFileSize(); }

private:
    const Gen3FileSimpleContainer& fileContainer_;
};

/// The coded planes of one image: its planeset packet and the store that knows where each plane lies.
class Gen3PlaneSource {
public:
    explicit Gen3PlaneSource(const Gen3ImageSource& source) : source_(source) {}
    virtual ~Gen3PlaneSource() = default;
    Gen3PlaneSource(const Gen3PlaneSource&) = delete;
    Gen3PlaneSource& operator=(const Gen3PlaneSource&) = delete;

    /// 2010 without a planeset packet, 2012 without memory.
    virtual Status initialize();
    /// A new client of the store with a reader of its own, or null.
    virtual std::unique_ptr<Gen3PlaneStoreClient> createPlaneStoreClient() const = 0;

    /// The image's record with the planeset's order and style.
    const Gen3ImageInfo& getImageInfo() const { return *info_; }
    const Gen3ImageSource& getImageSource() const { return source_; }
    const Gen3Container& getContainer() const { return source_.getContainer(); }
    Gen3Version getSourceVersion() const { return source_.getSourceVersion(); }
    const Gen3PlanesetPacket* getPlanesetPacket() const { return planeset_; }
    const Gen3PlaneStore* getPlaneStore() const { return store_; }

protected:
    const Gen3PlaneStore* store_ = nullptr;

private:
    const Gen3ImageSource& source_;
    std::unique_ptr<Gen3ImageInfo> info_;
    const Gen3PlanesetPacket* planeset_ = nullptr; // the database's
};

/// The plane source of a file container, with the memory model of its table.
class Gen3FileSimplePlaneSource final : public Gen3PlaneSource {
public:
    Gen3FileSimplePlaneSource(const Gen3FileSimpleImageSource& source, Gen3MemoryModel model)
        : Gen3PlaneSource(source), fileSource_(source), model_(model)
    {}
    ~Gen3FileSimplePlaneSource() override;

    /// Builds the table for the settled model: 2004 when the stream cannot be cloned, 2009 for a
    /// planeset style without a layout; the table's status.
    Status initialize() override;
    /// Settles the model from the given one, the environment and the table's size.
    Status initializeMemoryModel();
    std::unique_ptr<Gen3PlaneStoreClient> createPlaneStoreClient() const override
    {
        return createFilePlaneStoreClient();
    }
    std::unique_ptr<Gen3FilePlaneStoreClient> createFilePlaneStoreClient() const;

    const Gen3FilePlaneStore* getFilePlaneStore() const { return fileStore_.get(); }
    const Gen3FileSimpleImageSource& getFileSimpleImageSource() const { return fileSource_; }
    Gen3MemoryModel getMemoryModel() const { return model_; }
    std::int64_t getPhysicalFileSize() const { return fileSource_.getPhysicalFileSize(); }

    /// The bytes that a full table of the image takes, estimated.
    static std::int64_t getMemoryUsageForFullTable(const Gen3ImageInfo& info, const Gen3PlanesetPacket& planeset);
    /// The same for an image of a container, whose stream must be open; 2010 without its packets.
    static Status getMemoryUsageForFullTable(const Gen3FileSimpleContainer& container, std::uint32_t imageNumber,
                                             std::int64_t& bytes);

private:
    /// A reader over a clone of the container's stream: 2004 without a clone, 2009 for a style without a layout.
    Status createReader(std::unique_ptr<Gen3FilePlaneReader>& reader) const;

    const Gen3FileSimpleImageSource& fileSource_;
    std::unique_ptr<Gen3FilePlaneStore> fileStore_;
    Gen3MemoryModel model_;
};

} // namespace Sid
