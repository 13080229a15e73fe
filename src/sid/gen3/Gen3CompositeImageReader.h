#pragma once

#include "sid/gen2/Gen2ImageReader.h"
#include "sid/gen3/Gen3Container.h"
#include "sid/gen3/Gen3SingleImageReader.h"
#include "sid/metadata/GeoCoord.h"
#include "sid/stage/MosaicFilter.h"
#include "sid/stage/SidImageReaderBase.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Sid {

/// The images of a generation-3 container presented as one mosaic. A tile's reader is made when the mosaic
/// needs it: a generation-3 single-image reader, or a generation-2 reader over an embedded file. One thread
/// at a time.
class Gen3CompositeImageReader final : public SidImageReaderBase, public ImageStageManager {
public:
    enum TileKind : int { kTileGen2 = 1, kTileGen3 = 2 };
    struct CompositeImageInfo {
        std::uint32_t number = 0;
        double x = 0.0; ///< The upper-left corner on the ground.
        double y = 0.0;
        std::uint32_t kind = 0;
    };

    /// With `numbers` null, every listed image is a tile; otherwise the given ones, in that order. The file
    /// form throws `UtilException` 8 without memory.
    Gen3CompositeImageReader(const FileSpec& file, const std::uint32_t* numbers, unsigned int count, bool useWorldFile,
                             SidMemoryUsage memoryUsage, SidStreamUsage streamUsage);
    /// The stream stays the caller's.
    Gen3CompositeImageReader(IOStreamInf* stream, const std::uint32_t* numbers, unsigned int count,
                             IOStreamInf* worldStream, SidMemoryUsage memoryUsage, SidStreamUsage streamUsage);
    /// The container stays the caller's and must outlive the reader.
    Gen3CompositeImageReader(Gen3FileSimpleContainer* container, const std::uint32_t* numbers, unsigned int count,
                             IOStreamInf* worldStream, SidMemoryUsage memoryUsage, SidStreamUsage streamUsage);
    ~Gen3CompositeImageReader() override;

    /// 50006 when the file cannot be opened, 2010 for a container without images, 50612 for a listed image
    /// of neither generation, 2005 for a tile whose georeference cannot place it; the tiles' statuses.
    Status initialize() override;
    unsigned char getNumLevels() const override { return levels_; }
    void getVersion(unsigned char& major, unsigned char& minor, unsigned char& revision, char& letter) const override;
    Status getDimsAtMag(double mag, unsigned int& width, unsigned int& height) const override;
    std::int64_t getPhysicalFileSize() const override;
    Status projectPointAtMag(double point, double mag, double& out) const override;
    Status projectDimAtMag(double dim, double mag, double& out) const override;
    void setInterruptDelegate(InterruptDelegate* delegate) override;
    unsigned int getStripHeight() const override { return ImageReader::getStripHeight(); }
    Status setStripHeight(unsigned int height) override;

    Status createImageStage(unsigned int index, ImageStage*& stage) override;
    Status deleteImageStage(unsigned int index, ImageStage* stage) override;
    Status createGen3Reader(std::uint32_t number, std::unique_ptr<Gen3SingleImageReader>& reader);
    Status createGen2Reader(std::uint32_t number, std::unique_ptr<Gen2ImageReader>& reader);

    bool isOptimizable() const { return optimizable_; }
    bool hasGen2Data() const { return container_ && container_->hasGen2Data(); }
    /// Over the generation-3 tiles made so far; 0 before any.
    std::uint32_t getMinBlockSize() const;
    std::uint32_t getMaxBlockSize() const;
    /// The memory usage with which tiles are made: partial when the tiles' full tables are large.
    SidMemoryUsage getTileMemoryUsage() const { return tileMemoryUsage_; }
    const MosaicFilter* getMosaic() const { return mosaic_.get(); }
    bool getReaderScene(unsigned int index, const Scene& scene, Scene& imageScene, Scene& readerScene) const;
    using ImageReader::getReaderScene;
    /// One entry per tile, in tile order.
    Status getTileInfo(std::vector<CompositeImageInfo>& infos) const;

    /// The images of the container by ascending number, with their corners; the container's stream is
    /// opened around the reads as it needs.
    static Status getCompositeImageInfo(const Gen3FileSimpleContainer& container,
                                        std::vector<CompositeImageInfo>& infos);

protected:
    Status decodeBegin(const Scene& scene) override;
    Status decodeStrip(SceneBuffer& buffer, const Scene& stripScene) override;
    Status decodeEnd() override;

private:
    struct Tile {
        std::uint32_t number = 0;
        std::uint32_t kind = 0;
        std::uint32_t blockSize = 0;
        GeoCoord geo;
    };

    Status init();
    Status updateMemoryModel();
    Status placeTile(std::uint32_t number, ImageStage& stage);
    void takeNumbers(const std::uint32_t* numbers, unsigned int count);

    Gen3ContainerSource origin_;
    Gen3FileSimpleContainer* container_ = nullptr; // the origin's, once open
    std::vector<Tile> tiles_;
    std::unique_ptr<MosaicFilter> mosaic_;
    IOStreamInf* worldStream_ = nullptr;
    unsigned char levels_ = 0;
    bool optimizable_ = true;
    SidMemoryUsage tileMemoryUsage_;
    InterruptDelegate* interrupt_ = nullptr;
};

} // namespace Sid
