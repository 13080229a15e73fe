/*
 * Holds a movable scene over one image and turns corners, centres, ground coordinates, zooms and
 * moves into its position, size and magnification. The setters end in setSceneAsULWH, which stores
 * without checking, or in setScene, which also validates or clips as the style asks. Clipping
 * first asks the image for its size at the scene's magnification, since scene coordinates are
 * pixels at that magnification.
 */
#include "sid/stage/Navigator.h"

#include "sid/stage/ImageBase.h"

#include "base/Rounding.h"

#include <algorithm>
#include <cmath>

namespace Sid {

Navigator::Navigator(const ImageBase& image) : Scene(0, 0, image.getWidth(), image.getHeight(), 1.0), image_(image) {}

// The new scene is stored before it is checked, so after kSceneOutsideImage or kBadNavigatorStyle
// the navigator holds the refused scene and not the previous one.
Status Navigator::setScene(const Scene& scene, Style style)
{
    Scene::operator=(scene);
    switch (style) {
    case kStyleAsIs: return kSuccess;
    case kStyleValid: return isSceneValid() ? kSuccess : kSceneOutsideImage;
    case kStyleClip: return clipToImage() ? kSuccess : kSceneOutsideImage;
    }
    return kBadNavigatorStyle;
}

Status Navigator::setSceneAsULWH(double x, double y, double width, double height, double mag)
{
    Scene::operator=(Scene(x, y, width, height, mag));
    return kSuccess;
}

// The lower right corner is the last pixel inside, hence the added 1: columns 0 to 99 give a width
// of 100.
Status Navigator::setSceneAsULLR(double ulx, double uly, double lrx, double lry, double mag)
{
    return setSceneAsULWH(ulx, uly, lrx - ulx + 1, lry - uly + 1, mag);
}

Status Navigator::setSceneAsCWH(double cx, double cy, double width, double height, double mag)
{
    return setSceneAsULWH(cx - 0.5 * width, cy - 0.5 * height, width, height, mag);
}

Status Navigator::setSceneToFull()
{
    return setSceneAsULWH(0, 0, image_.getWidth(), image_.getHeight(), 1.0);
}

Status Navigator::setSceneToIcon()
{
    unsigned int w = 0, h = 0;
    const double mag = image_.getMinMagnification();
    if (const Status status = image_.getDimsAtMag(mag, w, h))
        return status;
    return setSceneAsULWH(0, 0, w, h, mag);
}

// Starts at the highest magnification, capped at 256, and halves it, so the first size that passes
// the test is the largest among those tried. out is written on success alone.
Status Navigator::bestFit(double width, double height, Scene& out) const
{
    double m = std::min(image_.getMaxMagnification(), 256.0);
    for (;;) {
        unsigned int w = 0, h = 0;
        if (const Status status = image_.getDimsAtMag(m, w, h))
            return status;
        if (w <= width && h < height) {
            out = Scene(0, 0, w, h, m);
            return kSuccess;
        }
        m /= 2;
        if (!(m >= image_.getMinMagnification()))
            return kFailure;
    }
}

// Corner and size keep their numbers, so the part of the image shown changes: column 100 at
// magnification 1 lies where column 50 does at 0.5.
Status Navigator::zoomTo(double mag, Style style)
{
    return setScene(Scene(x_, y_, width_, height_, mag), style);
}

Status Navigator::zoomBy(double factor, Style style)
{
    return setScene(Scene(x_, y_, width_, height_, mag_ * factor), style);
}

Status Navigator::moveTo(double x, double y, Style style)
{
    return setScene(Scene(x, y, width_, height_, mag_), style);
}

Status Navigator::moveBy(double dx, double dy, Style style)
{
    return setScene(Scene(x_ + dx, y_ + dy, width_, height_, mag_), style);
}

// Both scenes must be at the same magnification, which is not compared here. Scenes that merely
// touch, or overlap by no more than 1e-8 on a side, count as apart; the scene is then left
// unchanged.
bool Navigator::clipToScene(const Scene& other)
{
    const double ulx = std::max(x_, other.getX()), uly = std::max(y_, other.getY());
    const double lrx = std::min(x_ + width_, other.getLowerRightX());
    const double lry = std::min(y_ + height_, other.getLowerRightY());
    // Written so that NaN corners also leave nothing.
    if (!(lrx >= ulx && lry >= uly) || std::fabs(lrx - ulx) <= 1e-8 || std::fabs(lry - uly) <= 1e-8)
        return false;
    // A side that the other scene does not cut keeps its own numbers, so that a scene inside compares
    // equal to itself after clipping.
    const double width = ulx == x_ && lrx == x_ + width_ ? width_ : lrx - ulx;
    // Recomputing would not always give the same number: for y_ 0.1 and height_ 0.2, adding and
    // subtracting in doubles yields slightly more than 0.2. MultiResFilter relies on the equality
    // to detect an unclipped scene.
    const double height = uly == y_ && lry == y_ + height_ ? height_ : lry - uly;
    Scene::operator=(Scene(ulx, uly, width, height, mag_));
    return true;
}

bool Navigator::clipToImage()
{
    unsigned int w = 0, h = 0;
    // A magnification that the image refuses counts as no overlap.
    if (image_.getDimsAtMag(mag_, w, h) != kSuccess)
        return false;
    return clipToScene(Scene(0, 0, w, h, mag_));
}

bool Navigator::isSceneValid() const
{
    if (x_ < 0 || y_ < 0 || mag_ < 0)
        return false;
    unsigned int w = 0, h = 0;
    if (image_.getDimsAtMag(mag_, w, h) != kSuccess)
        return false;
    // Reaching exactly to the far edge is still valid; there is no tolerance beyond it.
    if (x_ + width_ > w || y_ + height_ > h)
        return false;
    return !(mag_ > image_.getMaxMagnification() || mag_ < image_.getMinMagnification());
}

// Position and size are rounded separately, so the far edge can shift: x 0.6 and width 1.6 end at
// 2.2, but become 1 and 2 and end at 3.
void Navigator::roundScene()
{
    x_ = Ovin::roundHalfUp(x_);
    y_ = Ovin::roundHalfUp(y_);
    width_ = Ovin::roundHalfUp(width_);
    height_ = Ovin::roundHalfUp(height_);
}

GeoCoord Navigator::getGeoCoord() const
{
    return image_.getGeoCoord().getGeoCoordForScene(*this);
}

Status Navigator::setSceneAsGeoULWH(double gx, double gy, double gw, double gh, double mag)
{
    const GeoCoord& geo = image_.getGeoCoord();
    double col = 0, row = 0;
    if (const Status status = geo.geoToPixel(gx, gy, mag, col, row))
        return status;
    // Ground size over resolution gives pixels at magnification 1: 100 units at 10 per pixel and
    // magnification 0.5 are 5 pixels. The absolute value is needed because a resolution can be
    // negative, as YRes is where rows run southwards.
    return setSceneAsULWH(col, row, std::fabs(gw / geo.getXRes() * mag), std::fabs(gh / geo.getYRes() * mag), mag);
}

// Both corners are converted before anything is stored, so a failed conversion leaves the scene as
// it was.
Status Navigator::setSceneAsGeoULLR(double gulx, double guly, double glrx, double glry, double mag)
{
    const GeoCoord& geo = image_.getGeoCoord();
    double ulc = 0, ulr = 0, lrc = 0, lrr = 0;
    if (const Status status = geo.geoToPixel(gulx, guly, mag, ulc, ulr))
        return status;
    if (const Status status = geo.geoToPixel(glrx, glry, mag, lrc, lrr))
        return status;
    return setSceneAsULLR(ulc, ulr, lrc, lrr, mag);
}

Status Navigator::setSceneAsGeoCWH(double gcx, double gcy, double gw, double gh, double mag)
{
    // Ground y grows upwards, so the top edge is found by adding: centre 1000 and height 200 give
    // 1100.
    return setSceneAsGeoULWH(gcx - 0.5 * gw, gcy + 0.5 * gh, gw, gh, mag);
}

} // namespace Sid
