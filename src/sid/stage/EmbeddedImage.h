#pragma once

#include "sid/stage/StageFilter.h"
#include "sid/support/ReusableBSQBuffer.h"

#include <memory>

namespace Sid {

/// A child stage placed inside a larger frame: the frame's pixels are the child's where it lies and
/// background (or untouched) elsewhere. The child's pixels equal to the no-data pixel leave the frame's.
/// The frame's strip height is the child's.
class EmbeddedImage : public StageFilter {
public:
    /// The position is the child's upper-left pixel in frame pixels at magnification 1.
    EmbeddedImage(ImageStage* child, int width, int height, double xPos, double yPos, const BandPixel* background,
                  const BandPixel* noData, bool takeOwnership);
    ~EmbeddedImage() override;

    Status initialize() override;
    Status getDimsAtMag(double mag, unsigned int& width, unsigned int& height) const override;
    Status projectPointAtMag(double value, double mag, double& result) const override;
    Status projectDimAtMag(double value, double mag, double& result) const override;
    std::int64_t getEncodingCost(const Scene& scene) const override;
    bool getReaderScene(const Scene& scene, Scene& readerScene) const override;

    /// A buffer lent by the caller, who keeps it; null makes one of its own when there is none.
    Status setWorkBuffer(ReusableBSQBuffer* buffer);
    double getChildXPosAtMag(double mag) const;
    double getChildYPosAtMag(double mag) const;
    /// The frame scene in child coordinates, clipped to the child; false when it misses the child.
    bool getChildScene(const Scene& scene, Scene& childScene) const;
    Status setFillingBackground(bool filling);
    bool getFillingBackground() const { return filling_; }
    Status setUsingFuzzyNoData(bool fuzzy)
    {
        fuzzy_ = fuzzy;
        return kSuccess;
    }
    bool getUsingFuzzyNoData() const { return fuzzy_; }

protected:
    Status decodeBegin(const Scene& scene) override;
    Status decodeStrip(SceneBuffer& buffer, const Scene& stripScene) override;
    Status decodeEnd() override;

private:
    ImageStage& child() const { return *getPreviousStage(); }

    std::unique_ptr<GeoCoord> frameGeo_;
    int frameWidth_;
    int frameHeight_;
    double childX_;
    double childY_;
    Scene scene_;
    Scene childScene_;
    bool childInScene_ = false;
    int stripsToFirst_ = 0;
    int stripsToLast_ = 0;
    bool begunWithPart_ = false;
    std::unique_ptr<BandPixel> background_;
    std::unique_ptr<BandPixel> noData_;
    ReusableBSQBuffer* work_ = nullptr;
    std::unique_ptr<ReusableBSQBuffer> ownWork_;
    bool filling_ = false;
    bool fuzzy_ = false;
};

/// The child's georeference moved to the frame's origin, owned by the caller; null for a null child.
GeoCoord* makeNewGeoCoord(const ImageStage* child, double xPos, double yPos);

} // namespace Sid
