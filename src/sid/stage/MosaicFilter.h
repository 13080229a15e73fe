#pragma once

#include "sid/stage/EmbeddedImage.h"
#include "sid/stage/StageFilter.h"
#include "sid/support/MemoryRTree.h"
#include "sid/support/ReusableBSQBuffer.h"

#include <memory>
#include <vector>

namespace Sid {

/// Any number of georeferenced images presented as one. The images are not held open: the stage manager
/// hands out each one when a read needs it and takes it back when none does. Where images overlap, the one
/// with the higher index shows wherever it has data. One read at a time, from one thread.
class MosaicFilter : public StageFilter {
public:
    /// Visited for each image that meets a scene.
    class InSceneCallback {
    public:
        virtual ~InSceneCallback() = default;
        virtual Status visitImage(const Scene& scene, unsigned int index, EmbeddedImage* embedded,
                                  ImageStage* stage) = 0;
    };

    /// With the relaxed-ratio flag images may differ in aspect; with the multi-resolution flag in
    /// resolution by powers of two. `takeOwnership` deletes the manager with the mosaic.
    MosaicFilter(ImageStageManager* manager, const BandPixel* background, bool relaxedRatio, bool multiResolution,
                 bool takeOwnership);
    ~MosaicFilter() override;

    /// Visits every image once and derives size, georeference, ranges, pixels and metadata from them.
    Status initialize() override;
    /// What `initialize` of such a mosaic would return; no image stays handed out.
    static Status checkResolutionConformance(ImageStageManager* manager, bool relaxedRatio, bool multiResolution);

    std::int64_t getPhysicalFileSize() const override { return physicalSize_; }
    Status getDimsAtMag(double mag, unsigned int& width, unsigned int& height) const override;
    Status projectPointAtMag(double value, double mag, double& result) const override;
    Status projectDimAtMag(double value, double mag, double& result) const override;
    unsigned int getStripHeight() const override { return stripHeight_; }
    /// 1 for a height of 0, which is refused.
    Status setStripHeight(unsigned int height) override;
    /// At most the bytes of the scene in KiB.
    std::int64_t getEncodingCost(const Scene& scene) const override;
    /// Always false: the mosaic is no single reader.
    bool getReaderScene(const Scene& scene, Scene& readerScene) const override;
    /// Whether image `index` takes part in the scene; its part in mosaic coordinates, and what its reader reads.
    bool getReaderScene(unsigned int index, const Scene& scene, Scene& imageScene, Scene& readerScene) const;
    /// The mosaic's own metadata only.
    Status removeAllMetadata() override;
    Status forEachImageStageInScene(const Scene& scene, InSceneCallback& callback);

    void setUsingFuzzyNoData(bool fuzzy) { fuzzy_ = fuzzy; }
    bool getUsingFuzzyNoData() const { return fuzzy_; }
    void setDeleteImages(bool deleteImages) { deleteImages_ = deleteImages; }
    bool getDeleteImages() const { return deleteImages_; }

protected:
    Status decodeBegin(const Scene& scene) override;
    Status decodeStrip(SceneBuffer& buffer, const Scene& stripScene) override;
    Status decodeEnd() override;

private:
    /// What `initialize` gathers of the images before it lays out the mosaic.
    struct Survey;

    Status surveyImage(unsigned int index, Survey& survey);
    Status adoptFirstImage(ImageStage& stage, Survey& survey);
    Status checkLaterImage(const ImageStage& stage, Survey& survey) const;
    Status placeMosaic(const Survey& survey);
    Status setMagnificationRange(const Survey& survey);
    Status setSampleRange(const Survey& survey);

    Status findImages(const Scene& scene, unsigned int& hits) const;
    Status loadImage(unsigned int index, EmbeddedImage*& embedded, ImageStage*& stage) const;
    Status closeImage(unsigned int index) const;

    ImageStageManager* manager_;
    std::unique_ptr<BandPixel> background_;
    bool relaxedRatio_;
    bool multiResolution_;
    bool ownsManager_;
    std::int64_t physicalSize_ = 0;
    std::unique_ptr<MemoryRTree> tree_;
    mutable std::vector<ImageStage*> stages_;
    mutable std::vector<std::unique_ptr<EmbeddedImage>> embedded_;
    mutable std::vector<int> countdowns_;
    bool fuzzy_ = false;
    bool deleteImages_ = true;
    unsigned int stripHeight_ = 64;
    std::unique_ptr<BandPixel> defaultNoData_;
    std::unique_ptr<ReusableBSQBuffer> work_;
    mutable std::vector<std::uint32_t> hits_;
};

/// The ground box of a scene under a georeference.
void sceneToBBox(const Scene& scene, const GeoCoord& geo, RTree::Rect& rect);

} // namespace Sid
