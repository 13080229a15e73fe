/*
 * Cuts a scene into horizontal strips and drives a derived class to decode them into windows of
 * one caller buffer. A read goes `readBegin`, then `readStrip` for the strips in turn, then
 * `readEnd`; `read` runs the whole sequence. `readBegin` stores the full scene and the strip plan,
 * on which the strip geometry and the progress fraction depend until `readEnd` drops them. The
 * reader classes add the strip height, a cost estimate, clipping to the image and the optional
 * world file.
 */
#include "sid/stage/ImageStage.h"

#include "sid/stage/Navigator.h"

#include "base/Checked.h"
#include "base/Rounding.h"

#include <cmath>
#include <cstring>
#include <new>

namespace Sid {

ImageStage::ImageStage() = default;
ImageStage::~ImageStage() = default;

// The buffer is checked before `readBegin`, so an unsuitable one is refused before any decoding
// state is set up. When a strip fails, `readEnd` still runs to close the decoder, but the caller
// gets the strip's status.
Status ImageStage::read(const Scene& scene, SceneBuffer& buffer)
{
    if (const Status status = validateReadRequestBuffer(scene, buffer))
        return status;
    if (const Status status = readBegin(scene))
        return status;
    const unsigned int n = getNumStrips();
    for (unsigned int i = 0; i < n; ++i) {
        const Scene strip = getStripScene(i);
        // The strip's place in the buffer counts from the top of the requested scene, not of the
        // image: a strip at y 116 in a scene starting at 100 goes to row 16.
        const int rowOffset = Ovin::roundHalfUp(strip.getY() - fullScene_->getY());
        const int rows = strip.getNumRows(), cols = strip.getNumCols();
        if (rowOffset < 0 || rows <= 0 || cols <= 0) {
            readEnd();
            return kEmptyStripBuffer;
        }
        SceneBuffer part(buffer, 0, static_cast<unsigned int>(rowOffset), static_cast<unsigned int>(cols),
                         static_cast<unsigned int>(rows));
        if (part.getWindowNumPixels() == 0) {
            readEnd();
            return kEmptyStripBuffer;
        }
        if (const Status status = readStrip(part, strip)) {
            readEnd();
            return status;
        }
    }
    return readEnd();
}

Status ImageStage::readBegin(const Scene& scene)
{
    if (const Status status = validateReadRequestScene(scene))
        return status;
    const unsigned int height = getStripHeight();
    // The plan keeps the height as an int, so larger values are refused; 0 would divide by zero
    // below.
    if (height == 0 || height > INT32_MAX)
        return kFailure;
    try {
        fullScene_ = std::make_unique<Scene>(scene);
        const std::int64_t rows = scene.getNumRows();
        // Rounds up so that a short last strip counts: 40 rows at height 16 give (39 + 16) / 16 =
        // 3 strips, and 0 rows give none.
        const auto strips = static_cast<int>((rows - 1 + height) / height);
        plan_ = std::make_unique<StripPlan>(StripPlan{scene, static_cast<int>(height), strips < 0 ? 0 : strips});
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    if (const Status status = decodeBegin(*fullScene_))
        return status;
    // Reports 0 and gives the interrupt delegate a chance to stop before the first strip.
    return checkDelegates(nullptr, false);
}

Status ImageStage::readStrip(SceneBuffer& buffer, const Scene& stripScene)
{
    if (const Status status = decodeStrip(buffer, stripScene))
        return status;
    return checkDelegates(&stripScene, false);
}

Status ImageStage::readEnd()
{
    if (const Status status = decodeEnd())
        return status;
    if (const Status status = checkDelegates(nullptr, true))
        return status;
    fullScene_.reset();
    plan_.reset();
    return kSuccess;
}

unsigned int ImageStage::getNumStrips() const
{
    return plan_ ? static_cast<unsigned int>(plan_->numStrips) : 0;
}

Scene ImageStage::getStripScene(unsigned int index) const
{
    if (!plan_)
        return Scene();
    const Scene& s = plan_->scene;
    // Widened to 64 bits so that the product cannot wrap. The last strip takes what is left: with
    // 40 rows at height 16, strip 2 starts 32 rows down and is 8 high.
    const double y = s.getUpperLeftY() + static_cast<double>(std::int64_t{index} * plan_->stripHeight);
    const double left = s.getLowerRightY() - y;
    const double height = plan_->stripHeight <= left ? plan_->stripHeight : left;
    return Scene(s.getX(), y, s.getWidth(), height, s.getMag());
}

Status ImageStage::removeAllMetadata()
{
    getMetadataRef().removeAll();
    return kSuccess;
}

Status ImageStage::validateReadRequestScene(const Scene& scene) const
{
    const double mag = scene.getMag();
    // Negated so that a NaN magnification fails too.
    if (!(getMinMagnification() <= mag && mag <= getMaxMagnification()))
        return kBadMagnification;
    if (!std::isfinite(scene.getX()) || !std::isfinite(scene.getY()) || !std::isfinite(scene.getWidth()) ||
        !std::isfinite(scene.getHeight()))
        return kSceneOutsideImage;
    Navigator clipped(*this, scene);
    if (!clipped.clipToImage())
        return kSceneOutsideImage;
    // A scene that overhangs the image still passes when the overhang vanishes in rounding: the
    // requested and the clipped scene are both rounded, and a difference that remains is refused.
    if (clipped.getScene() != scene) {
        Navigator rounded(*this, scene);
        rounded.roundScene();
        clipped.roundScene();
        if (rounded.getScene() != clipped.getScene())
            return kSceneBeyondImage;
    }
    return kSuccess;
}

Status ImageStage::validateReadRequestBuffer(const Scene& scene, const SceneBuffer& buffer) const
{
    if (scene.getNumCols() > static_cast<std::int64_t>(buffer.getWindowNumCols()) ||
        scene.getNumRows() > static_cast<std::int64_t>(buffer.getWindowNumRows()))
        return kSceneLargerThanBuffer;
    if (!hasPixelProps())
        return kFailure;
    return getPixelProps().checkImpedance(buffer.getPixelProps());
}

// The interrupt is asked before progress is reported. The fraction tells where the strip starts: a
// 40-row scene at height 16 reports 0, 0.4 and 0.8 after its strips, and 1 comes from `readEnd`.
Status ImageStage::checkDelegates(const Scene* strip, bool done)
{
    if (interrupt_) {
        if (const Status status = interrupt_->checkInterrupt())
            return status;
    }
    if (!progress_)
        return kSuccess;
    float fraction = done ? 1.0f : 0.0f;
    if (strip && fullScene_)
        fraction = static_cast<float>((strip->getY() - fullScene_->getY()) / fullScene_->getHeight());
    return progress_->reportProgress(fraction);
}

Status ImageStage::fillBackground(const Scene& scene, SceneBuffer& buffer, const BandPixel& pixel)
{
    const int cols = scene.getNumCols(), rows = scene.getNumRows();
    unsigned int size;
    switch (pixel.getDataType()) {
    case kSampleUint8:
    case kSampleSint8: size = 1; break;
    case kSampleUint16:
    case kSampleSint16: size = 2; break;
    case kSampleUint32:
    case kSampleSint32:
    case kSampleFloat32: size = 4; break;
    case kSampleFloat64: size = 8; break;
    default: return kUnsupportedDataType;
    }
    if (cols <= 0 || rows <= 0)
        return kSuccess;
    // Never beyond the window, nor past the pixel's bands.
    const unsigned int fillCols = std::min<unsigned int>(cols, buffer.getWindowNumCols());
    const unsigned int fillRows = std::min<unsigned int>(rows, buffer.getWindowNumRows());
    const unsigned short bands = std::min(buffer.getNumBands(), pixel.getNumBands());
    for (unsigned short b = 0; b < bands; ++b) {
        // The value is copied as raw bytes, so buffer and pixel must agree in sample size. Bands
        // are checked one by one; those before a mismatch are already filled.
        if (buffer.getPixelProps().getSample(b).getNumBytes() != size)
            return kDataTypeMismatch;
        const void* value = pixel.getSampleValueAddr(b);
        for (unsigned int r = 0; r < fillRows; ++r) {
            auto* row = static_cast<std::uint8_t*>(buffer.getWindowSample(0, r, b));
            for (unsigned int c = 0; c < fillCols; ++c)
                std::memcpy(row + std::size_t{c} * size, value, size);
        }
    }
    return kSuccess;
}

Status ImageStage::fillBackground(const Scene& scene, SceneBuffer& buffer)
{
    const BandPixel* background = getBackgroundPixel();
    return background ? fillBackground(scene, buffer, *background) : kSuccess;
}

Status ImageReader::setStripHeight(unsigned int height)
{
    if (height == 0)
        return kFailure;
    stripHeight_ = height;
    return kSuccess;
}

std::int64_t ImageReader::getEncodingCost(const Scene& scene) const
{
    const auto width = Ovin::saturate<std::int64_t>(scene.getWidth());
    const auto height = Ovin::saturate<std::int64_t>(scene.getHeight());
    const std::int64_t bytes = hasPixelProps() ? getPixelProps().getNumBytes() : 0;
    // 1024 by 1024 pixels of 3 bytes give 3072. A product that overflows yields the greatest cost
    // instead of a wrapped one.
    const auto product = Ovin::checkedProduct(width, height, bytes);
    return product ? *product / 1024 : INT64_MAX / 1024;
}

// `readerScene` is set even when the result is false.
bool ImageReader::getReaderScene(const Scene& scene, Scene& readerScene) const
{
    Navigator navigator(*this, scene);
    const bool ok = navigator.clipToImage();
    readerScene = navigator.getScene();
    return ok;
}

Status GeoImageReader::readWorldFile(const FileSpec* file, IOStreamInf* stream, bool& found)
{
    found = false;
    if (!useWorldFile_)
        return kSuccess;
    if (!hasGeoCoord())
        return kFailure;
    // The file is read into a copy, so a failed read leaves the image's georeference as it was.
    GeoCoord copy(getGeoCoord());
    if (stream) {
        if (const Status status = copy.readWorldFile(*stream))
            return status;
        found = true;
    } else if (file) {
        if (const Status status = copy.readWorldFile(*file, true, found))
            return status;
    }
    if (found)
        return setGeoCoord(copy);
    return kSuccess;
}

} // namespace Sid
