#pragma once

#include <ovin/base/BoundingBox.h>
#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/base/Matrix2d.h>
#include <ovin/base/Orientation.h>
#include <ovin/base/Point2d.h>
#include <ovin/base/Vector2d.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/transform/Resampler.h>

namespace Ovin {

class Image;
class RowProviderInterface;

/// How an input raster lies on an output canvas: the canvas has a fixed size in pixels, and the input is placed on
/// it by an origin and two axes, all in output pixels. Input point (u, v) lands at
/// origin + u / width × xAxis + v / height × yAxis, so input (0, 0) is at the origin, the top edge runs along
/// `xAxis` and the left edge along `yAxis`; any scale, turn, mirror or shear can be expressed. Around the input the
/// canvas shows the fill colour.
///
/// The input is an image that the view reads but does not own (the caller keeps it alive while the view is used),
/// or, for a view made from sizes, rows that the caller supplies. A view is a plain value; asking for its pixels
/// may convert its fill colour in place, so one view serves one thread at a time.
class OVIN_API ImageView {
public:
    /// `Interpolated` renders small turns with blending shears; every other value rounds each shifted pixel.
    enum RotationMethod : int { Interpolated = 0, Rounded = 1 };

    /// The whole image, unscaled at the canvas's top left, on a canvas of `output` pixels; the fill is the image's
    /// clear colour and the region of interest the whole image.
    ImageView(const Image& image, const Size& output);
    /// An input of `input` pixels that the caller supplies as rows. Its region of interest is the empty box, so
    /// `setRegionOfInterest` has no effect on it; `fill` counts as not set until `setFillColor`.
    ImageView(const Size& input, ImagePixel fill, const Size& output);
    ~ImageView();

    const Size& output() const { return outputSize_; }
    Point2d origin() const { return origin_; }
    /// The direction of the x axis, in [0, 2π).
    double rotation() const { return xAxis_.angle(); }
    Vector2d xAxis() const { return xAxis_; }
    Vector2d yAxis() const { return yAxis_; }
    ImagePixel fillColor() const { return fillColor_; }
    bool transparency() const { return transparency_; }
    bool returnRawData() const { return returnRawData_; }

    void setFillColor(ImagePixel color);
    /// Keep alpha through the resampling and rotation stages.
    void setTransparency(bool keep) { transparency_ = keep; }
    /// Plain data keeps its own model instead of becoming a colour model.
    void setReturnRawData(bool raw) { returnRawData_ = raw; }
    /// Turns the axes to `angle` radians (clockwise on screen), keeping their lengths; a skewed placement becomes
    /// perpendicular again. Note that `setRotation(1)` is a quarter turn and `setRotation(1.0)` a radian.
    void setRotation(const double& angle);
    /// Absolute quarter turns: a count above 3 is taken modulo 4, and a negative one changes nothing.
    void setRotation(int quarterTurns);
    /// Turns both axes by `angle` about the input's top left corner.
    void rotateBy(const double& angle);
    /// Turns both axes by any number of quarter turns, negative ones included.
    void rotateBy(int quarterTurns);
    /// Stretches the input to `width` × `height` output pixels, keeping the axes' directions.
    void setSize(const double& width, const double& height);
    void scaleBy(const double& factor);
    void moveTo(const Point2d& origin) { origin_ = origin; }
    void moveBy(const double& dx, const double& dy);
    void setByVectors(const Point2d& origin, const Vector2d& xAxis, const Vector2d& yAxis);
    /// Shrinks the region of the image that may be read to its overlap with the `size` pixels at `at`; a box that
    /// misses the region leaves it as it is.
    void setRegionOfInterest(const Size& size, const Offset& at);

    /// Input coordinates to output coordinates.
    Matrix2d getTransformation() const;
    /// Where input point `p` lands on the canvas.
    Point2d transform(Point2d p) const;

    /// The rectangle of input pixels that the canvas covers (for an x axis that does not point along +x, the extent
    /// that rectangle takes once turned, clipped to the canvas). False, writing nothing, for a canvas side below 3
    /// or a canvas that misses the input.
    bool imageInView(Size& size, Offset& offset);
    /// The rectangle of stored input pixels that the canvas draws on, for a caller that supplies its own rows
    /// to `getViewedImageData`; the orientation written is always 0, as the rows are to come as stored. False,
    /// writing nothing, for a canvas side below 3, a canvas that misses the input, or a scaled size that does not
    /// fit an int without an extreme magnification.
    bool getInputandOrientation(Offset& offset, Size& size, Orientation& orientation) const;

    /// The canvas as rows, read from the view's image: only the part the canvas shows is read, at a reduced
    /// resolution when the file offers one, then resampled through `filter`, turned and placed. Skewed
    /// placements, canvases with a side of 2 or less and some thin strips are mapped pixel by pixel instead. The
    /// caller owns the result, which has the canvas's size. Null for a view made from sizes, a canvas that shows
    /// none of the image, sizes that do not fit, or a model the resampling cannot serve. A canvas that shows at
    /// most 2 × 2 stored pixels is painted all in the colour of the first of them.
    RowProviderInterface* getViewedImageData(Resample::FilterTypes filter, bool approximate, RotationMethod method);
    /// The same, counting samples equal to `noData` (read as a 32-bit float) as missing while resampling; only
    /// plain 32-bit float data that needs resampling takes one, anything else gives null then.
    RowProviderInterface* getViewedImageData(ImagePixel noData, Resample::FilterTypes filter, bool approximate,
                                             RotationMethod method);
    RowProviderInterface* getViewedImageDataImp(const ImagePixel* noData, Resample::FilterTypes filter,
                                                bool approximate, RotationMethod method);

    /// The canvas made from `provider`, the input as stored with its pixel (0, 0) taken as input pixel (0, 0), for
    /// instance the rectangle that `getInputandOrientation` names when it starts at the input's corner. Without
    /// `returnRawData`, the turning stages get the view's fill itself, whatever the model. On success the result
    /// owns `provider` (and may be `provider` itself); on null, for a canvas that misses the rows or sizes that do
    /// not fit, the provider stays with the caller, except on the routes that map pixel by pixel (skewed
    /// placements, canvases with a side of 2 or less, raw plain data turned off an axis), which always consume it.
    RowProviderInterface* getViewedImageData(RowProviderInterface* provider, Resample::FilterTypes filter,
                                             bool approximate, RotationMethod method);
    RowProviderInterface* getViewedImageData(RowProviderInterface* provider, ImagePixel noData,
                                             Resample::FilterTypes filter, bool approximate, RotationMethod method);
    RowProviderInterface* getViewedImageDataImp(RowProviderInterface* provider, const ImagePixel* noData,
                                                Resample::FilterTypes filter, bool approximate, RotationMethod method);

private:
    BoundingBox regionOfInterest_;
    const Image* image_ = nullptr;
    ImagePixel fillColor_;
    Point2d origin_;
    Vector2d xAxis_;
    Vector2d yAxis_;
    Size inputSize_;
    Size outputSize_;
    bool fillColorSet_ = false;
    bool transparency_ = false;
    bool returnRawData_ = false;
};

} // namespace Ovin
