/*
 * Holds the placement of an image on an output canvas as an origin and two axis vectors, onto
 * which the full input width and height are mapped. The setters rewrite these vectors in place, so
 * the order of calls matters: an absolute rotation discards earlier turns, while a relative one
 * adds to them.
 */
#include <ovin/transform/ImageView.h>

#include <ovin/image/Image.h>

#include <numbers>

namespace Ovin {

ImageView::ImageView(const Image& image, const Size& output)
    : regionOfInterest_(0, 0, image.size().width - 1, image.size().height - 1),
      image_(&image),
      fillColor_(image.clearColor()),
      origin_(0.0, 0.0),
      xAxis_(double(image.size().width), 0.0),
      yAxis_(0.0, double(image.size().height)),
      inputSize_(image.size()),
      outputSize_(output)
{}

ImageView::ImageView(const Size& input, ImagePixel fill, const Size& output)
    : fillColor_(fill),
      origin_(0.0, 0.0),
      xAxis_(double(input.width), 0.0),
      yAxis_(0.0, double(input.height)),
      inputSize_(input),
      outputSize_(output)
{}

ImageView::~ImageView() = default;

void ImageView::setFillColor(ImagePixel color)
{
    fillColor_ = color;
    // Only a fill set here is matched to the nearest palette entry by getViewedImageDataImp.
    fillColorSet_ = true;
}

void ImageView::setRotation(const double& angle)
{
    // Only the lengths survive, so any skew or mirroring of the axes is lost.
    const double lx = xAxis_.length(), ly = yAxis_.length();
    xAxis_ = Vector2d(lx, 0.0);
    yAxis_ = Vector2d(0.0, ly);
    xAxis_.rotate(angle);
    yAxis_.rotate(angle);
}

void ImageView::setRotation(int quarterTurns)
{
    if (quarterTurns < 0)
        return;
    const double lx = xAxis_.length(), ly = yAxis_.length();
    // Whole turns drop out, and writing the zeros directly keeps the axes free of rounding. Five
    // quarter turns act as one: x becomes (0, lx) and y becomes (-ly, 0).
    switch (quarterTurns % 4) {
    case 0: xAxis_ = Vector2d(lx, 0.0), yAxis_ = Vector2d(0.0, ly); break;
    case 1: xAxis_ = Vector2d(0.0, lx), yAxis_ = Vector2d(-ly, 0.0); break;
    case 2: xAxis_ = Vector2d(-lx, 0.0), yAxis_ = Vector2d(0.0, -ly); break;
    default: xAxis_ = Vector2d(0.0, -lx), yAxis_ = Vector2d(ly, 0.0); break;
    }
}

void ImageView::rotateBy(const double& angle)
{
    xAxis_.rotate(angle);
    yAxis_.rotate(angle);
}

void ImageView::rotateBy(int quarterTurns)
{
    // Negative turns work here, but the angle is a rounded multiple of pi / 2, unlike the exact
    // cases of setRotation.
    rotateBy(quarterTurns * (std::numbers::pi / 2));
}

void ImageView::setSize(const double& width, const double& height)
{
    xAxis_.normalize();
    xAxis_ *= width;
    yAxis_.normalize();
    yAxis_ *= height;
}

void ImageView::scaleBy(const double& factor)
{
    xAxis_ *= factor;
    yAxis_ *= factor;
}

void ImageView::moveBy(const double& dx, const double& dy)
{
    origin_ = Point2d(origin_.x + dx, origin_.y + dy);
}

void ImageView::setByVectors(const Point2d& origin, const Vector2d& xAxis, const Vector2d& yAxis)
{
    origin_ = origin;
    xAxis_ = xAxis;
    yAxis_ = yAxis;
}

void ImageView::setRegionOfInterest(const Size& size, const Offset& at)
{
    // Corners are inclusive: a width of 10 at x = 5 covers 5 to 14.
    const BoundingBox box(at.x, at.y, at.x + size.width - 1, at.y + size.height - 1);
    BoundingBox overlap;
    // Successive calls can only shrink the region, and a box that misses it changes nothing.
    if (box.getIntersection(regionOfInterest_, overlap))
        regionOfInterest_ = overlap;
}

Matrix2d ImageView::getTransformation() const
{
    const double w = inputSize_.width, h = inputSize_.height;
    // Dividing by the input size gives the step per input pixel. An input 200 wide with x axis
    // (100, 0) has a step of 0.5.
    return Matrix2d(xAxis_.x / w, yAxis_.x / h, origin_.x, xAxis_.y / w, yAxis_.y / h, origin_.y);
}

Point2d ImageView::transform(Point2d p) const
{
    return p.transformBy(getTransformation());
}

} // namespace Ovin
