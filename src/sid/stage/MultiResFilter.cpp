/*
 * Serves reads of a scaled view by picking a child magnification and resampling the child's pixels
 * to the size asked for. Initialisation derives size and georeference from the child and the two
 * factors; getChildScene then maps a scene into child coordinates and picks the mode that the
 * three decode steps follow. Strips must be asked for from top to bottom, because the steps share
 * nextRow_, the child row where the next output row starts, and childStrip_, the next child strip
 * to take. In streamed mode two neighbouring child strips, upper_ and lower_, slide down the child
 * as output rows are made.
 */
#include "sid/stage/MultiResFilter.h"

#include "sid/stage/Navigator.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Sid {

MultiResFilter::MultiResFilter(ImageStage* child, bool takeOwnership)
    : StageFilter(child, takeOwnership), minMag_(child ? magForIcon(*child, 32) : 1.0), maxMag_(512.0)
{}

MultiResFilter::MultiResFilter(ImageStage* child, double deltaMag, double minMag, double maxMag, bool takeOwnership)
    : StageFilter(child, takeOwnership), minMag_(minMag), maxMag_(maxMag), deltaX_(deltaMag), deltaY_(deltaMag)
{}

MultiResFilter::~MultiResFilter() = default;

// Halves the shorter side, rounding up, until it is at most twice iconSize. For a shorter side of
// 1000 and an icon of 32 it goes 500, 250, 125, 63, which gives 1/16. An image already that small
// gives 1. iconSize has to be at least 1 for the loop to end.
double MultiResFilter::magForIcon(const ImageStage& image, unsigned int iconSize)
{
    std::uint64_t m = std::min(image.getWidth(), image.getHeight());
    double result = 1.0;
    while (m > 2 * std::uint64_t{iconSize}) {
        m = (m + 1) / 2;
        result *= 0.5;
    }
    return result;
}

// The resampler is made for the current data type, so the properties must have been taken from the
// child first. The previous resampler is dropped even when the new method is refused.
Status MultiResFilter::setResampleMethod(ResampleMethod method)
{
    resampler_.reset(BandResampler::create(getDataType(), method));
    return resampler_ ? kSuccess : kMosaicNoImages;
}

// The factors are worked into size and georeference here, so setDeltaMagXY has to come before. The
// last step selects the nearest method, so another method has to be set afterwards.
Status MultiResFilter::initialize()
{
    if (const Status status = StageFilter::initialize())
        return status;
    // Copies the child's properties first; the setters below then replace those that the factors
    // change. In the other order the copy would undo them.
    if (const Status status = setAllProperties(child()))
        return status;
    // Rounds up so that a partial last column or row still counts: 1001 columns at a factor of 0.5
    // give 501.
    const double width = std::ceil(child().getWidth() * deltaX_), height = std::ceil(child().getHeight() * deltaY_);
    // Negated so that NaN fails too; converting a double outside the unsigned range would be
    // undefined.
    if (!(width >= 0 && width <= UINT32_MAX && height >= 0 && height <= UINT32_MAX))
        return kFailure;
    if (const Status status = setDimensions(static_cast<unsigned>(width), static_cast<unsigned>(height)))
        return status;
    // The same ground is spread over more or fewer pixels: a factor of 2 turns a resolution of 10
    // into 5.
    GeoCoord geo(child().getGeoCoord());
    geo.setXRes(geo.getXRes() / deltaX_);
    geo.setXRot(geo.getXRot() / deltaX_);
    geo.setYRes(geo.getYRes() / deltaY_);
    geo.setYRot(geo.getYRot() / deltaY_);
    if (const Status status = setGeoCoord(geo))
        return status;
    const double s = std::sqrt(deltaY_ * deltaX_);
    if (const Status status = setMagnification(std::min(child().getMinMagnification() * s, minMag_),
                                               std::max(child().getMaxMagnification() * s, maxMag_)))
        return status;
    return setResampleMethod(kResampleNearest);
}

bool MultiResFilter::getChildScene(const Scene& scene, Mode& mode, double& scaleX, double& scaleY,
                                   Scene& childScene) const
{
    const double mX = scene.getMag() * deltaX_, mY = scene.getMag() * deltaY_;
    const double m = std::sqrt(mX * mY);
    // Rounds m to a power of two, switching at three quarters of the upper one. For m = 0.3, frexp
    // gives 0.6 and -1, so p is 0.25; for m = 0.4 it gives 0.8 and -1, so p is 0.5. An exact power
    // stays: 1 is 0.5 with exponent 1, and p is 1.
    int exponent = 0;
    const double mantissa = std::frexp(m, &exponent);
    double p = std::ldexp(1.0, mantissa >= 0.75 ? exponent : exponent - 1);
    if (p > child().getMaxMagnification())
        p = child().getMaxMagnification();
    else if (p < child().getMinMagnification())
        p = child().getMinMagnification();
    // The scales are child pixels per output pixel: with p = 0.25 and mX = 0.5, stepping one
    // output column moves half a child column.
    scaleX = p / mX;
    scaleY = p / mY;
    // A child with a single magnification cannot reduce by itself. When more than 16 child pixels
    // fall on one output pixel and the child is selective, reading just the rows around each
    // output row replaces streaming through all of them. The next test accepts a scale whose
    // error, summed over the whole width or height, stays below one pixel.
    if (child().getMinMagnification() == child().getMaxMagnification() && scaleX * scaleY > 16 && child().isSelective())
        mode = kModeRowByRow;
    else if (std::fabs(scaleX - 1) < 1 / scene.getWidth() && std::fabs(scaleY - 1) < 1 / scene.getHeight())
        mode = kModePassThrough;
    else
        mode = kModeStreamed;
    // Kept beside the clipped scene because the pass-through test below needs to know whether
    // clipping changed anything.
    const Scene unclipped(scene.getX() * scaleX, scene.getY() * scaleY, scene.getWidth() * scaleX,
                          scene.getHeight() * scaleY, p);
    Navigator navigator(child(), unclipped);
    const bool inside = navigator.clipToImage();
    childScene = navigator.getScene();
    // Passing strips through needs the same whole rows and columns on both sides.
    if (mode == kModePassThrough && (childScene != unclipped || childScene.getNumCols() != scene.getNumCols() ||
                                     childScene.getNumRows() != scene.getNumRows()))
        mode = kModeStreamed;
    return inside;
}

// NOLINTBEGIN(bugprone-parent-virtual-call): the filter's own geometry, not its input's as StageFilter gives
Status MultiResFilter::getDimsAtMag(double mag, unsigned int& width, unsigned int& height) const
{
    return ImageBase::getDimsAtMag(mag, width, height);
}

Status MultiResFilter::projectPointAtMag(double value, double mag, double& result) const
{
    return ImageBase::projectPointAtMag(value, mag, result);
}

Status MultiResFilter::projectDimAtMag(double value, double mag, double& result) const
{
    return ImageBase::projectDimAtMag(value, mag, result);
}
// NOLINTEND(bugprone-parent-virtual-call)

std::int64_t MultiResFilter::getEncodingCost(const Scene& scene) const
{
    Mode mode;
    double sx, sy;
    Scene childScene;
    // A scene that misses the child costs nothing.
    return getChildScene(scene, mode, sx, sy, childScene) ? child().getEncodingCost(childScene) : 0;
}

bool MultiResFilter::getReaderScene(const Scene& scene, Scene& readerScene) const
{
    Mode mode;
    double sx, sy;
    Scene childScene;
    // When the scene misses the child, readerScene is left as it was.
    return getChildScene(scene, mode, sx, sy, childScene) && child().getReaderScene(childScene, readerScene);
}

// Needs an open read on the child, since the strip's place and size come from it. The buffer is
// sized from the whole columns and rows of the strip scene, and exceptions from allocating it
// become statuses, so callers have just a status to check.
Status MultiResFilter::fetch(Strip& strip, unsigned int index)
{
    strip.scene = child().getStripScene(index);
    const int cols = strip.scene.getNumCols(), rows = strip.scene.getNumRows();
    if (cols <= 0 || rows <= 0)
        return kEmptyStripBuffer;
    try {
        strip.buffer = std::make_unique<SceneBuffer>(child().getPixelProps(), static_cast<unsigned>(cols),
                                                     static_cast<unsigned>(rows), nullptr);
    } catch (const UtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    return child().readStrip(*strip.buffer, strip.scene);
}

Status MultiResFilter::decodeBegin(const Scene& scene)
{
    if (!getChildScene(scene, mode_, scaleX_, scaleY_, childScene_))
        return kMultiResOutsideChild;
    // Kept as a fractional, absolute child row, so the position carries over from one output strip
    // to the next.
    nextRow_ = childScene_.getUpperLeftY();
    // Drops whatever an earlier read left behind.
    upper_ = Strip();
    lower_ = Strip();
    childStrip_ = 0;
    stripCounter_ = 0;
    if (mode_ == kModePassThrough)
        return child().readBegin(childScene_);
    if (!resampler_)
        return kMosaicNoImages;
    // Rows needed around one output row: the span between the two margins, plus two because a
    // one-row scene at a fractional position such as 10.5 reaches into rows 10 and 11.
    const int margins = resampler_->getLowerRightMargin() - resampler_->getUpperLeftMargin() + 2;
    if (mode_ == kModeRowByRow) {
        Scene widened;
        resampler_->addPadding(
            child(), Scene(childScene_.getX(), nextRow_, childScene_.getWidth(), 1.0, childScene_.getMag()), widened);
        try {
            // Allocated once and refilled for every output row of the read. No read is opened on
            // the child in this mode; decodeStrip does a complete one per row.
            upper_.buffer = std::make_unique<SceneBuffer>(child().getPixelProps(),
                                                          static_cast<unsigned>(std::max(widened.getNumCols(), 0)),
                                                          static_cast<unsigned>(margins), nullptr);
        } catch (...) {
            return kOutOfMemory;
        }
        return kSuccess;
    }
    Scene widened;
    // Widens the scene by the resampler's margins so that pixels at its edges find their
    // neighbours.
    resampler_->addPadding(child(), childScene_, widened);
    if (const Status status = child().readBegin(widened))
        return status;
    if (const Status status = fetch(upper_, 0))
        return status;
    childStrip_ = 1;
    // With one child strip there is no lower neighbour to fetch, and the streamed path, which
    // resamples from two buffers, cannot be used.
    if (child().getNumStrips() == 1) {
        mode_ = kModeSingleStrip;
        return kSuccess;
    }
    childStrip_ = 2;
    return fetch(lower_, 1);
}

Status MultiResFilter::decodeStrip(SceneBuffer& buffer, const Scene& stripScene)
{
    ++stripCounter_;
    const int rows = stripScene.getNumRows(), cols = stripScene.getNumCols();
    // An empty strip leaves nextRow_ and childStrip_ where they are.
    if (rows <= 0 || cols <= 0)
        return kSuccess;
    switch (mode_) {
    // The child was begun on a scene with the same whole rows and columns, so its strips are
    // handed on in order, straight into the caller's buffer.
    case kModePassThrough: return child().readStrip(buffer, child().getStripScene(childStrip_++));
    case kModeRowByRow:
        for (int r = 0; r < rows; ++r) {
            Scene widened;
            resampler_->addPadding(
                child(), Scene(childScene_.getX(), nextRow_, childScene_.getWidth(), 1.0, childScene_.getMag()),
                widened);
            upper_.scene = widened;
            if (const Status status = child().read(widened, *upper_.buffer))
                return status;
            // The offsets place the first sample inside the padded buffer: with nextRow_ at 10.5
            // and the buffer starting at row 9, sampling starts at 1.5.
            resampler_->resample(buffer, GeomRect<int, true>(0, r, cols - 1, r), *upper_.buffer,
                                 GeomRect<int, true>(0, 0, widened.getNumCols() - 1, widened.getNumRows() - 1),
                                 static_cast<float>(childScene_.getX() - widened.getX()),
                                 static_cast<float>(nextRow_ - widened.getY()), static_cast<float>(scaleX_),
                                 static_cast<float>(scaleY_));
            nextRow_ += scaleY_;
        }
        return kSuccess;
    case kModeSingleStrip:
        resampler_->resample(buffer, GeomRect<int, true>(0, 0, cols - 1, rows - 1), *upper_.buffer,
                             GeomRect<int, true>(0, 0, upper_.scene.getNumCols() - 1, upper_.scene.getNumRows() - 1),
                             static_cast<float>(childScene_.getX() - upper_.scene.getX()),
                             static_cast<float>(nextRow_ - upper_.scene.getY()), static_cast<float>(scaleX_),
                             static_cast<float>(scaleY_));
        // Moves on by the child rows covered: 64 output rows at a scale of 2 advance it by 128.
        nextRow_ += scaleY_ * rows;
        return kSuccess;
    case kModeStreamed: return decodeStreamed(buffer, stripScene);
    default: return kFailure;
    }
}

// Alternates between resampling the rows that the two held strips can serve and sliding down by
// one child strip, until the output strip is full. Both strips stay held on return, and the next
// call continues from them.
Status MultiResFilter::decodeStreamed(SceneBuffer& buffer, const Scene& stripScene)
{
    const int rows = stripScene.getNumRows(), cols = stripScene.getNumCols();
    const int after = resampler_->getLowerRightMargin(), before = resampler_->getUpperLeftMargin();
    int r = 0;
    while (r < rows) {
        // childStrip_ is the next strip to fetch, so reaching the count means lower_ already holds
        // the last one.
        const bool lastChild = childStrip_ >= child().getNumStrips();
        double bottom = lower_.scene.getLowerRightY();
        if (lower_.scene.getHeight() == child().getStripHeight() && !lastChild)
            bottom -= after;
        // The output rows that the two strips can serve; the last child strip serves all that remain.
        const double n = std::ceil((bottom - nextRow_) / scaleY_);
        // With bottom at 70, nextRow_ at 60.5 and a scale of 2, n is 5: the rows at 60.5 to 68.5.
        // The lower bound r - 1 stands for no row at all.
        int lastRow = static_cast<int>(std::clamp<double>(r + n - 1, r - 1, rows - 1));
        if (lastChild || std::isnan(n))
            lastRow = rows - 1;
        const bool served = lastRow >= r;
        if (served) {
            // The two buffers are addressed as one image, with the rows of lower_ following those
            // of upper_; the offsets are therefore taken from the corner of upper_.
            resampler_->resample(buffer, GeomRect<int, true>(0, r, cols - 1, lastRow), *upper_.buffer, *lower_.buffer,
                                 GeomRect<int, true>(0, 0, upper_.scene.getNumCols() - 1,
                                                     upper_.scene.getNumRows() + lower_.scene.getNumRows() - 1),
                                 static_cast<float>(childScene_.getX() - upper_.scene.getX()),
                                 static_cast<float>(nextRow_ - upper_.scene.getY()), static_cast<float>(scaleX_),
                                 static_cast<float>(scaleY_));
            const int k = lastRow - r + 1;
            nextRow_ += scaleY_ * k;
            r += k;
        }
        // Every pass yields rows or moves on by a strip, so the loop ends.
        if (!lastChild && (!served || nextRow_ > lower_.scene.getY() + before)) {
            // The swap keeps the pixels of the lower strip as the new upper one without copying
            // them; fetch then replaces the other buffer.
            std::swap(upper_, lower_);
            if (const Status status = fetch(lower_, childStrip_++))
                return status;
        }
    }
    return kSuccess;
}

Status MultiResFilter::decodeEnd()
{
    upper_ = Strip();
    lower_ = Strip();
    // In these modes no read was left open on the child, so there is none to end.
    if (mode_ == kModeRowByRow || mode_ == kModeNone)
        return kSuccess;
    return child().readEnd();
}

} // namespace Sid
