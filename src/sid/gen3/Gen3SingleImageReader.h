#pragma once

#include "sid/gen3/Gen3Container.h"
#include "sid/gen3/Gen3DecoderTool.h"
#include "sid/stage/SidImageReaderBase.h"
#include "sid/support/FileSpec.h"

#include <cstdint>
#include <memory>

namespace Sid {

/// The decoder tool of a file container: it opens the container's stream and its own around every
/// decoding call.
class Gen3FileSimpleDecoderTool final : public Gen3DecoderTool {
public:
    /// The plane source must outlive the tool.
    explicit Gen3FileSimpleDecoderTool(const Gen3FileSimplePlaneSource& source);
    /// 2004 when no plane-store client can be made; the base's statuses.
    Status initialize() override;
    std::int64_t getPhysicalFileSize() const override { return source_.getPhysicalFileSize(); }
    Status openStream();
    Status closeStream();

protected:
    Status decodeBegin(const Scene& scene) override;
    Status decodeStrip(SceneBuffer& buffer, const Scene& stripScene) override;

private:
    const Gen3FileSimplePlaneSource& source_;
    Gen3FilePlaneStoreClient* client_ = nullptr; // the base's
};

/// The reader of one image of a generation-3 container. Its first decode builds the plane table and the
/// decoder, kept for the reader's life. One thread at a time.
class Gen3SingleImageReader final : public SidImageReaderBase {
public:
    /// A reader of the file, which it opens and closes itself. Throws `UtilException` 8.
    Gen3SingleImageReader(const FileSpec& file, std::uint32_t imageNumber, bool useWorldFile,
                          SidMemoryUsage memoryUsage, SidStreamUsage streamUsage);
    /// A reader of a stream that stays the caller's; the world file comes from the second stream when given.
    Gen3SingleImageReader(IOStreamInf* stream, std::uint32_t imageNumber, IOStreamInf* worldStream,
                          SidMemoryUsage memoryUsage, SidStreamUsage streamUsage);
    /// A reader of an image of the caller's container, which must outlive the reader.
    Gen3SingleImageReader(Gen3FileSimpleContainer* container, std::uint32_t imageNumber, IOStreamInf* worldStream,
                          SidMemoryUsage memoryUsage, SidStreamUsage streamUsage);
    ~Gen3SingleImageReader() override;

    /// 50613 when the file cannot be opened; 50601 and 50602 for a colour space or data type without an
    /// image equivalent; 50605 without a scratch stream for the metadata; the container's statuses.
    Status initialize() override;
    unsigned char getNumLevels() const override;
    void getVersion(unsigned char& major, unsigned char& minor, unsigned char& revision, char& letter) const override;
    Status getDimsAtMag(double mag, unsigned int& width, unsigned int& height) const override;
    std::int64_t getPhysicalFileSize() const override;
    /// 2020 when the result leaves the 32-bit range.
    Status projectPointAtMag(double point, double mag, double& out) const override;
    Status projectDimAtMag(double dim, double mag, double& out) const override;
    Status setStripHeight(unsigned int height) override;

    bool isOptimizable() const { return source_ && source_->getImageInfo().isOptimizable(); }
    bool hasGen2Data() const { return container_ && container_->hasGen2Data(); }
    bool isMosaic() const { return container_ && container_->isMosaic(); }
    std::uint16_t getBlockSize() const { return source_ ? source_->getImageInfo().getBlockSize() : 0; }
    const Gen3ImageInfo* getGen3ImageInfo() const { return source_ ? &source_->getImageInfo() : nullptr; }
    const Gen3FileSimpleContainer* getGen3Container() const { return container_; }
    const Gen3FileSimpleImageSource* getGen3ImageSource() const { return source_.get(); }
    const Gen3FileSimplePlaneSource* getGen3PlaneSource() const { return planes_.get(); }

protected:
    /// 50603 for a memory usage outside 1 to 4, while `initialize` succeeded.
    Status decodeBegin(const Scene& scene) override;
    Status decodeStrip(SceneBuffer& buffer, const Scene& stripScene) override;
    Status decodeEnd() override;

private:
    Status init();
    Status loadMetadata();
    Status createDecoder();

    Gen3ContainerSource origin_;
    Gen3FileSimpleContainer* container_ = nullptr; // the origin's, once open
    std::unique_ptr<Gen3FileSimpleImageSource> source_;
    std::unique_ptr<Gen3FileSimplePlaneSource> planes_;
    std::unique_ptr<Gen3FileSimpleDecoderTool> tool_;
    std::uint32_t imageNumber_;
    IOStreamInf* worldStream_ = nullptr;
};

} // namespace Sid
