/*
 * Places a child stage at an offset inside a frame of its own size, strip by strip. initialize()
 * copies the child's properties and then overrides size, georeference, background and no-data with
 * the frame's. decodeBegin() clips the scene to the child and counts the strips up to its first
 * and last rows; decodeStrip() counts these down, opening, reading and closing the child as they
 * pass zero. decodeEnd() closes a child whose last strip was never reached. Strips must therefore
 * arrive in order, from the top, after decodeBegin().
 */
#include "sid/stage/EmbeddedImage.h"

#include "sid/stage/Navigator.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Sid {

GeoCoord* makeNewGeoCoord(const ImageStage* child, double xPos, double yPos)
{
    if (!child || !child->hasGeoCoord())
        return nullptr;
    auto* geo = new GeoCoord(child->getGeoCoord());
    // Moving the origin back by the child's offset keeps the child's pixels at their coordinates.
    // With X 1000, resolution 2 and xPos 10 the frame starts at 980; a negative Y resolution moves
    // the origin up in the same way.
    geo->setX(geo->getX() - geo->getXRes() * xPos);
    geo->setY(geo->getY() - geo->getYRes() * yPos);
    return geo;
}

EmbeddedImage::EmbeddedImage(ImageStage* child, int width, int height, double xPos, double yPos,
                             const BandPixel* background, const BandPixel* noData, bool takeOwnership)
    : StageFilter(child, takeOwnership),
      frameGeo_(makeNewGeoCoord(child, xPos, yPos)),
      frameWidth_(width),
      frameHeight_(height),
      childX_(xPos),
      childY_(yPos)
{
    if (background)
        background_ = std::make_unique<BandPixel>(*background);
    if (noData)
        noData_ = std::make_unique<BandPixel>(*noData);
}

EmbeddedImage::~EmbeddedImage() = default;

Status EmbeddedImage::initialize()
{
    if (const Status status = StageFilter::initialize())
        return status;
    const BandPixel& pixel = child().getPixelProps();
    switch (pixel.getDataType()) {
    case kSampleUint8:
    case kSampleSint8:
    case kSampleUint16:
    case kSampleSint16:
    case kSampleFloat32: break;
    default: return kEmbeddedDataType;
    }
    const unsigned short bands = pixel.getNumBands();
    const bool agree = (pixel.getColorSpace() == kColorSpaceRGB && bands == 3) ||
                       (pixel.getColorSpace() == kColorSpaceCMYK && bands == 4) ||
                       (pixel.getColorSpace() == kColorSpaceGrayscale && bands == 1) ||
                       pixel.getColorSpace() == kColorSpaceMultiband;
    if (!agree)
        return kEmbeddedColorSpace;
    // Pixels that were not given are skipped; a given one that does not agree with the child's
    // pixel stops the setup here, before any property is copied.
    for (const auto* given : {background_.get(), noData_.get()}) {
        if (given) {
            if (const Status status = pixel.checkImpedance(*given))
                return status;
        }
    }
    // This must come before the setters below: it copies the child's size, georeference,
    // background and metadata, which would otherwise overwrite the frame's.
    if (const Status status = setAllProperties(child()))
        return status;
    if (frameWidth_ < 0 || frameHeight_ < 0)
        return kFailure;
    if (const Status status = setDimensions(static_cast<unsigned>(frameWidth_), static_cast<unsigned>(frameHeight_)))
        return status;
    if (frameGeo_) {
        if (const Status status = setGeoCoord(*frameGeo_))
            return status;
    }
    if (const Status status = setBackgroundPixel(background_.get()))
        return status;
    if (const Status status = setNoDataPixel(noData_.get()))
        return status;
    if (const Status status = setFillingBackground(background_ != nullptr))
        return status;
    return work_ ? kSuccess : setWorkBuffer(nullptr);
}

// NOLINTBEGIN(bugprone-parent-virtual-call): the filter's own geometry, not its input's as StageFilter gives
Status EmbeddedImage::getDimsAtMag(double mag, unsigned int& width, unsigned int& height) const
{
    // The base version calls projectDimAtMag() virtually, so that override is needed as well for
    // the size to come from the frame.
    return ImageBase::getDimsAtMag(mag, width, height);
}

Status EmbeddedImage::projectPointAtMag(double value, double mag, double& result) const
{
    return ImageBase::projectPointAtMag(value, mag, result);
}

Status EmbeddedImage::projectDimAtMag(double value, double mag, double& result) const
{
    return ImageBase::projectDimAtMag(value, mag, result);
}
// NOLINTEND(bugprone-parent-virtual-call)

Status EmbeddedImage::setWorkBuffer(ReusableBSQBuffer* buffer)
{
    // A lent buffer replaces the filter's own, which is freed. A later null drops the lent one and
    // makes a new one; null while an own buffer exists changes nothing.
    if (buffer) {
        ownWork_.reset();
        work_ = buffer;
        return kSuccess;
    }
    if (ownWork_)
        return kSuccess;
    try {
        ownWork_ = std::make_unique<ReusableBSQBuffer>(hasPixelProps() ? getPixelProps() : child().getPixelProps());
    } catch (...) {
        return kOutOfMemory;
    }
    work_ = ownWork_.get();
    return kSuccess;
}

double EmbeddedImage::getChildXPosAtMag(double mag) const
{
    // Rounded to a whole pixel so that the child lies on the frame's grid at each magnification:
    // position 101 at 0.5 is 50.5, which gives 51.
    return std::floor(childX_ * mag + 0.5);
}

double EmbeddedImage::getChildYPosAtMag(double mag) const
{
    return std::floor(childY_ * mag + 0.5);
}

bool EmbeddedImage::getChildScene(const Scene& scene, Scene& childScene) const
{
    const double m = scene.getMag();
    Navigator navigator(child(), Scene(scene.getX() - getChildXPosAtMag(m), scene.getY() - getChildYPosAtMag(m),
                                       scene.getWidth(), scene.getHeight(), m));
    const bool inside = navigator.clipToImage();
    // Written even when the result is false, so callers must test the result before using the
    // scene.
    childScene = navigator.getScene();
    return inside;
}

Status EmbeddedImage::setFillingBackground(bool filling)
{
    // Without a background given at construction, the image's current one is adopted, or else a
    // default is made and stored. On failure the filling flag keeps its old value.
    if (filling && !background_) {
        if (getBackgroundPixel()) {
            background_ = std::make_unique<BandPixel>(*getBackgroundPixel());
        } else {
            std::unique_ptr<BandPixel> made(createBackgroundPixel());
            if (const Status status = setBackgroundPixel(made.get()))
                return status;
            background_ = std::move(made);
        }
    }
    filling_ = filling;
    return kSuccess;
}

std::int64_t EmbeddedImage::getEncodingCost(const Scene& scene) const
{
    Scene childScene;
    return getChildScene(scene, childScene) ? child().getEncodingCost(childScene) : 0;
}

bool EmbeddedImage::getReaderScene(const Scene& scene, Scene& readerScene) const
{
    Scene childScene;
    return getChildScene(scene, childScene) && StageFilter::getReaderScene(childScene, readerScene);
}

Status EmbeddedImage::decodeBegin(const Scene& scene)
{
    scene_ = scene;
    begunWithPart_ = false;
    childInScene_ = getChildScene(scene, childScene_);
    if (!childInScene_)
        return kSuccess;
    if (childScene_.getNumRows() <= 0 || childScene_.getNumCols() <= 0) {
        childInScene_ = false;
        return kSuccess;
    }
    // Held as a double so that the divisions below keep their fraction until they are truncated.
    const double S = getStripHeight();
    if (!(S > 0))
        return kFailure;
    // Negative when the scene starts below the child's top row; the child then fills the scene
    // from row 0, hence the clamp. The end uses the clipped height, so it stays within the scene.
    const double top = getChildYPosAtMag(scene.getMag()) - scene.getY();
    const double start = std::max(top, 0.0);
    const double end = start + childScene_.getHeight();
    stripsToFirst_ = static_cast<int>(std::trunc(start / S));
    // Less than half a row in a strip does not count. With strips of 64 and a start of 63.7,
    // truncation gives strip 0, but the 0.3 rows left there round to 0, so the child begins in
    // strip 1.
    if (std::floor(S * (stripsToFirst_ + 1) - start + 0.5) == 0)
        ++stripsToFirst_;
    stripsToLast_ = static_cast<int>(std::trunc(end / S));
    // An end exactly on a strip edge belongs to the strip before: 128 / 64 gives 2, nothing
    // remains, and the last strip is 1.
    if (std::floor(end - S * stripsToLast_ + 0.5) == 0)
        --stripsToLast_;
    return kSuccess;
}

Status EmbeddedImage::decodeStrip(SceneBuffer& buffer, const Scene& stripScene)
{
    // Filled before the child is read, so that its pixels land on top and those equal to no-data
    // let the background show.
    if (filling_) {
        if (const Status status = fillBackground(stripScene, buffer))
            return status;
    }
    if (!childInScene_)
        return kSuccess;
    // Both counters drop on each strip that gets here, even one without child rows. Zero marks the
    // child's first or last strip; negative means it has passed.
    const int first = stripsToFirst_--, last = stripsToLast_--;
    if (first > 0 || last < 0)
        return kSuccess;

    const double m = stripScene.getMag();
    Navigator navigator(child(), stripScene);
    navigator.moveBy(-getChildXPosAtMag(m), -getChildYPosAtMag(m), Navigator::kStyleAsIs);
    const Scene unclipped = navigator.getScene();
    if (!navigator.clipToScene(childScene_))
        return kSuccess;
    const Scene clipped = navigator.getScene();
    const unsigned int S = getStripHeight();

    if (first == 0) {
        // A first strip with fewer child rows than a full strip is read as a scene of its own, so
        // that the child's later strips line up with the frame's.
        begunWithPart_ = clipped.getNumRows() != static_cast<int>(S);
        if (const Status status = child().readBegin(begunWithPart_ ? clipped : childScene_))
            return status;
    }

    const int cols = clipped.getNumCols(), rows = clipped.getNumRows();
    int colOffset = static_cast<int>(std::floor(clipped.getX() - unclipped.getX() + 0.5));
    // Offset and size are rounded separately and can overshoot by one: an offset of 0.5 becomes 1,
    // and 100 columns would then need a 101st in a strip of 100.
    if (colOffset + cols > stripScene.getNumCols())
        --colOffset;
    int rowOffset = static_cast<int>(std::floor(clipped.getY() - unclipped.getY() + 0.5));
    if (rowOffset + rows > stripScene.getNumRows())
        --rowOffset;
    if (cols <= 0 || rows <= 0 || colOffset < 0 || rowOffset < 0)
        return kEmptyStripBuffer;
    SceneBuffer window(buffer, static_cast<unsigned>(colOffset), static_cast<unsigned>(rowOffset),
                       static_cast<unsigned>(cols), static_cast<unsigned>(rows));
    if (window.getWindowNumCols() < static_cast<unsigned>(cols) ||
        window.getWindowNumRows() < static_cast<unsigned>(rows))
        return kSceneLargerThanBuffer;

    const BandPixel* noData = getNoDataPixel();
    if (!noData) {
        if (const Status status = child().readStrip(window, clipped))
            return status;
    } else {
        // The child is read into scratch memory first, because reading straight into the window
        // would overwrite frame pixels that no-data must leave alone.
        if (!work_ || !work_->safeResize(static_cast<unsigned>(cols) * static_cast<unsigned>(rows)))
            return kEmbeddedWorkBuffer;
        work_->memset(0);
        SceneBuffer scratch(getPixelProps(), static_cast<unsigned>(cols), static_cast<unsigned>(rows),
                            work_->getData());
        if (const Status status = child().readStrip(scratch, clipped))
            return status;
        const Status merged = fuzzy_ ? window.importDataFuzzyNoData(scratch, noData, clipped.getMag())
                                     : window.importData(scratch, noData);
        if (merged != kSuccess)
            return merged;
    }

    // Tested before the restart below, so a child that lies within one strip is closed once and
    // not begun again.
    if (last == 0)
        return child().readEnd();
    // Example: strips of 64, child at row 100 with 200 rows. Strip 1 holds its first 28 rows, read
    // alone; the child is then begun again for the other 172, which fill strips 2 to 4 as 64, 64
    // and 44.
    if (first == 0 && begunWithPart_) {
        if (const Status status = child().readEnd())
            return status;
        const Scene rest(childScene_.getX(), childScene_.getY() + clipped.getHeight(), childScene_.getWidth(),
                         childScene_.getHeight() - clipped.getHeight(), childScene_.getMag());
        return child().readBegin(rest);
    }
    return kSuccess;
}

Status EmbeddedImage::decodeEnd()
{
    // True only when the child's first strip has passed but its last has not, as when decoding
    // stops early. Setting the counter to -1 keeps a second call from ending the child twice.
    if (childInScene_ && stripsToFirst_ < 0 && stripsToLast_ >= 0) {
        stripsToLast_ = -1;
        return child().readEnd();
    }
    return kSuccess;
}

} // namespace Sid
