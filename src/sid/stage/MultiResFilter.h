#pragma once

#include "sid/stage/BandResampler.h"
#include "sid/stage/StageFilter.h"

#include <memory>

namespace Sid {

/// Shows its child enlarged or reduced by a fixed factor per axis, at any magnification of a range that
/// may reach beyond the child's levels: the child is read at the nearest power of two inside its range and
/// resampled to the size asked for, or passed through when nothing needs resampling.
class MultiResFilter : public StageFilter {
public:
    enum Mode : int { kModeNone = 0, kModeStreamed = 1, kModePassThrough = 2, kModeRowByRow = 3, kModeSingleStrip = 4 };

    /// Magnifications from the child's icon size of 32 up to 512; factors 1. The child is initialised.
    MultiResFilter(ImageStage* child, bool takeOwnership);
    MultiResFilter(ImageStage* child, double deltaMag, double minMag, double maxMag, bool takeOwnership);
    ~MultiResFilter() override;

    void setDeltaMagXY(double x, double y)
    {
        deltaX_ = x;
        deltaY_ = y;
    }
    /// 50203 for a method other than 1, 2 and 3; the filter then has no resampler and reads that need
    /// one fail with 50203.
    Status setResampleMethod(ResampleMethod method);
    Status initialize() override;
    static double magForIcon(const ImageStage& image, unsigned int iconSize);
    /// How a scene is served; false when no part of it lies in the child.
    bool getChildScene(const Scene& scene, Mode& mode, double& scaleX, double& scaleY, Scene& childScene) const;

    Status getDimsAtMag(double mag, unsigned int& width, unsigned int& height) const override;
    Status projectPointAtMag(double value, double mag, double& result) const override;
    Status projectDimAtMag(double value, double mag, double& result) const override;
    std::int64_t getEncodingCost(const Scene& scene) const override;
    bool getReaderScene(const Scene& scene, Scene& readerScene) const override;
    Mode getMode() const { return mode_; }

protected:
    Status decodeBegin(const Scene& scene) override;
    Status decodeStrip(SceneBuffer& buffer, const Scene& stripScene) override;
    Status decodeEnd() override;

private:
    struct Strip {
        Scene scene;
        std::unique_ptr<SceneBuffer> buffer;
    };

    ImageStage& child() const { return *getPreviousStage(); }
    Status fetch(Strip& strip, unsigned int index);
    Status decodeStreamed(SceneBuffer& buffer, const Scene& stripScene);

    double minMag_;
    double maxMag_;
    double deltaX_ = 1.0;
    double deltaY_ = 1.0;
    Mode mode_ = kModeNone;
    double scaleX_ = 0;
    double scaleY_ = 0;
    Scene childScene_;
    double nextRow_ = 0;
    unsigned int childStrip_ = 0;
    unsigned int stripCounter_ = 0;
    Strip upper_;
    Strip lower_;
    std::unique_ptr<BandResampler> resampler_;
};

} // namespace Sid
