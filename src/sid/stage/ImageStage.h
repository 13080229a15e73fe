#pragma once

#include "sid/stage/ImageBase.h"
#include "sid/stage/SceneBuffer.h"
#include "sid/support/FileSpec.h"
#include "sid/support/IOStream.h"
#include "sid/support/Scene.h"

#include <memory>

namespace Sid {

/// Told how far a read has come; a status other than 0 stops the read.
class ProgressDelegate {
public:
    virtual ~ProgressDelegate() = default;
    virtual Status reportProgress(float fraction) = 0;
};

/// Asked between strips whether to stop; a status other than 0 stops the read.
class InterruptDelegate {
public:
    virtual ~InterruptDelegate() = default;
    virtual Status checkInterrupt() = 0;
};

/// An image that can be read: a scene is validated, cut into strips of the strip height and decoded by
/// the derived class strip after strip straight into the caller's buffer. One read at a time.
class ImageStage : public ImageBase {
public:
    ImageStage();
    ~ImageStage() override;

    virtual void setProgressDelegate(ProgressDelegate* delegate) { progress_ = delegate; }
    virtual void setInterruptDelegate(InterruptDelegate* delegate) { interrupt_ = delegate; }
    virtual Status readBegin(const Scene& scene);
    virtual Status readEnd();
    virtual Status readStrip(SceneBuffer& buffer, const Scene& stripScene);
    virtual unsigned int getStripHeight() const = 0;
    virtual Status setStripHeight(unsigned int height) = 0;
    virtual std::int64_t getEncodingCost(const Scene& scene) const = 0;
    virtual bool getReaderScene(const Scene& scene, Scene& readerScene) const = 0;
    virtual unsigned int getNumStrips() const;
    virtual Scene getStripScene(unsigned int index) const;
    virtual Status overrideBackgroundPixel(const BandPixel* pixel) { return setBackgroundPixel(pixel); }
    virtual Status overrideNoDataPixel(const BandPixel* pixel) { return setNoDataPixel(pixel); }
    virtual Status overrideGeoCoord(const GeoCoord& geo) { return setGeoCoord(geo); }
    virtual Status removeAllMetadata();
    virtual ProgressDelegate* getProgressDelegate() const { return progress_; }
    virtual InterruptDelegate* getInterruptDelegate() const { return interrupt_; }

    /// The whole read; strips decoded before a failure keep their pixels.
    Status read(const Scene& scene, SceneBuffer& buffer);
    Status validateReadRequestScene(const Scene& scene) const;
    Status validateReadRequestBuffer(const Scene& scene, const SceneBuffer& buffer) const;
    Status checkDelegates(const Scene* strip, bool done);
    /// Valid only between `readBegin` and `readEnd`.
    const Scene& getFullScene() const { return *fullScene_; }
    Status fillBackground(const Scene& scene, SceneBuffer& buffer, const BandPixel& pixel);
    /// With the image's background pixel; nothing without one.
    Status fillBackground(const Scene& scene, SceneBuffer& buffer);

protected:
    virtual Status decodeStrip(SceneBuffer& buffer, const Scene& stripScene) = 0;
    virtual Status decodeBegin(const Scene& scene) = 0;
    virtual Status decodeEnd() = 0;

private:
    struct StripPlan {
        Scene scene;
        int stripHeight;
        int numStrips;
    };

    std::unique_ptr<StripPlan> plan_;
    std::unique_ptr<Scene> fullScene_;
    ProgressDelegate* progress_ = nullptr;
    InterruptDelegate* interrupt_ = nullptr;
};

/// A stage that reads from a source: 16 rows a strip unless set otherwise.
class ImageReader : public ImageStage {
public:
    ImageReader() = default;

    unsigned int getStripHeight() const override { return stripHeight_; }
    /// 1 for a height of 0, which is refused.
    Status setStripHeight(unsigned int height) override;
    /// The KiB that a decode of the scene produces.
    std::int64_t getEncodingCost(const Scene& scene) const override;
    bool getReaderScene(const Scene& scene, Scene& readerScene) const override;
    /// A new reader of the same image, or null; null here.
    virtual ImageReader* duplicate() { return nullptr; }

private:
    unsigned int stripHeight_ = 16;
};

/// A reader that may take its georeference from a world file beside its image.
class GeoImageReader : public ImageReader {
public:
    explicit GeoImageReader(bool useWorldFile) : useWorldFile_(useWorldFile) {}

    bool getUseWorldFile() const { return useWorldFile_; }
    /// From the stream when given, else from beside `file`; replaces the six numbers, keeps the WKT.
    Status readWorldFile(const FileSpec* file, IOStreamInf* stream, bool& found);
    Status readWorldFile(const FileSpec& file, bool& found) { return readWorldFile(&file, nullptr, found); }

private:
    bool useWorldFile_;
};

/// Hands out numbered, initialised stages, and takes them back.
class ImageStageManager {
public:
    ImageStageManager() = default;
    virtual ~ImageStageManager() = default;
    ImageStageManager(const ImageStageManager&) = delete;
    ImageStageManager& operator=(const ImageStageManager&) = delete;

    unsigned int getNumImages() const { return numImages_; }
    void setNumImages(unsigned int count) { numImages_ = count; }
    virtual Status createImageStage(unsigned int index, ImageStage*& stage) = 0;
    /// The receiver does not use the stage afterwards.
    virtual Status deleteImageStage(unsigned int index, ImageStage* stage) = 0;

private:
    unsigned int numImages_ = 0;
};

} // namespace Sid
