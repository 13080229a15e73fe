#pragma once

#include "sid/stage/ImageStage.h"

namespace Sid {

/// A stage that computes its pixels from a previous stage, which it may own. It forwards geometry,
/// strip, cost and reader-scene questions to that stage; without one (the mosaic) they fail with 50003.
class StageFilter : public ImageStage {
public:
    StageFilter(ImageStage* previous, bool takeOwnership) : owns_(takeOwnership), previous_(previous) {}
    ~StageFilter() override;

    /// 50003 without a previous stage.
    Status initialize() override;
    Status getDimsAtMag(double mag, unsigned int& width, unsigned int& height) const override;
    std::int64_t getPhysicalFileSize() const override;
    Status projectPointAtMag(double value, double mag, double& result) const override;
    Status projectDimAtMag(double value, double mag, double& result) const override;
    unsigned int getStripHeight() const override;
    Status setStripHeight(unsigned int height) override;
    std::int64_t getEncodingCost(const Scene& scene) const override;
    bool getReaderScene(const Scene& scene, Scene& readerScene) const override;
    /// Its own metadata, then the previous stage's.
    Status removeAllMetadata() override;
    virtual ImageStage* getPreviousStage() const { return previous_; }

private:
    bool owns_;
    ImageStage* previous_;
};

} // namespace Sid
