#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/base/Point2d.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/rows/ImageFilter.h>
#include <ovin/transform/Shear.h>

#include <memory>

namespace Ovin {

/// The rows of an image turned by an angle in radians, a positive angle turning +x toward +y (clockwise on
/// screen), through three shears: horizontal by -tan(a/2), vertical by sin(a), horizontal by -tan(a/2). The output
/// is the bounding box of the turned image, the uncovered corners taking the fill colour; the model is the last
/// shear's, so a bitonal image comes out 8-bit gray and a palette image RGBA. An angle too small to move any pixel
/// passes RGB and 8-bit gray rows through as they are, in their own model.
///
/// It is meant for the small angle left once quarter turns are taken out (`newRotateFilter`): blur and cost grow
/// with the angle. The vertical pass streams through a window of rows unless that window would exceed 75 MiB or
/// `returnRawData` is set; then the input is sheared through a swap-backed scratch image at construction and the
/// output is the whole last canvas, a little larger than the bounding box. Callers read exactly `rowsRemaining()`
/// rows.
///
/// The filter owns `input` from the call on, even when the constructor throws: `ImageFilterException*` type 2
/// "Rotate" for a non-finite angle, an empty input, sizes that do not fit or a model that no shear serves; the
/// stages' own exceptions pass through.
///
/// `transform` maps a point to where the chosen passes put it: the streaming vertical shear grows by the ceiling of
/// the largest column shift, the paged one by that shift rounded half up, and the map follows the one in use. The
/// paged vertical pass blends or rounds as `quality` asks, as the streaming one does.
class OVIN_API Rotate final : public ImageFilter {
public:
    /// `Interpolated` blends sub-pixel shifts; every other value rounds them, so every output pixel is a source
    /// pixel or the fill.
    enum Quality : int { Interpolated = 0, Rounded = 1 };
    /// How corners are rounded after each pass when the window is found: 0 to the nearest (ties to even), 1 half up.
    enum CornerType : int { kNearest = 0, kHalfUp = 1 };

    Rotate(RowProviderInterface* input, const double& angle, ImagePixel fillColor, Quality quality, bool transparency,
           bool returnRawData);
    ~Rotate() override;

    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override { return rowsLeft_; }

    /// Where an input point lands in the output, exactly.
    void transform(Point2d& p) const;
    /// Where an input pixel lands, rounded to the nearest pixel.
    void transform(Offset& o) const;
    /// The same with rounding after every pass, as the window is found.
    void transform(Point2d& p, CornerType corner) const;

private:
    /// Whether the shears would move no pixel of rows of `model`, and give them back in it.
    bool still(const DataModel& model, bool transparency) const;
    /// Takes the last stage of `chain` as the input, the output being the window found.
    void attach(std::unique_ptr<RowProviderInterface>& chain);
    /// Sizes the row buffer and the crop for the last stage's rows.
    void prepareRows();

    int rowsLeft_ = 0;
    Size outputSize_;
    Size inputSize_;
    RowProviderInterface* lastStage_ = nullptr;
    DataBuffer rowBuffer_;
    int xMin_ = 0, yMin_ = 0, xMax_ = 0, yMax_ = 0;
    int bytesPerPixel_ = 1;
    Size firstShearSize_;
    Size verticalShearSize_;
    /// Rows by which the paged vertical shear, whose growth is rounded, puts its columns above the streaming
    /// shear's place, whose growth is the ceiling of the same extent: 0 on the streaming road.
    int pagedLift_ = 0;
    double xShear_ = 0;
    double yShear_ = 0;
    int cropOffset_ = 0;
    int cropBytes_ = 0;
};

} // namespace Ovin
