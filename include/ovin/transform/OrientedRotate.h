#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/base/Orientation.h>
#include <ovin/base/Point2d.h>
#include <ovin/base/Vector2d.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/rows/ImageFilter.h>
#include <ovin/transform/Orient.h>
#include <ovin/transform/Rotate.h>
#include <ovin/transform/Shear.h>

namespace Ovin {

/// The input in a model that the rotation stages keep: bitonal becomes 8-bit gray, palette and RGB become 32-bit
/// RGBA, gray becomes RGBA when `transparency` is set and some level is fully transparent; anything else passes as
/// it is. Throws `ImageFilterException*` type 1 "No valid inputs" when the input cannot be converted, leaving it
/// with the caller; otherwise the filter owns it.
class OVIN_API ConvertModel final : public ImageFilter {
public:
    ConvertModel(RowProviderInterface* input, bool transparency);
    ~ConvertModel() override;

    void getNextRow(DataBuffer& row) override { source_->getNextRow(row); }
    int rowsRemaining() override { return source_->rowsRemaining(); }

private:
    RowProviderInterface* source_ = nullptr;
};

/// An orientation followed by a small rotation. The whole input is promoted (`ConvertModel`) and written, in
/// `orientation`, into a swap-backed scratch image while the filter is built; the rows then stream from a `Rotate`
/// of that image by `angle`. The filter owns `input` from the call on, even when the constructor throws; the
/// stages' exceptions pass through.
class OVIN_API OrientedRotate final : private Detail::OrientedCopy, public ImageFilter {
public:
    OrientedRotate(RowProviderInterface* input, Orientation orientation, const double& angle, ImagePixel fillColor,
                   Rotate::Quality quality, bool transparency, bool returnRawData);
    ~OrientedRotate() override;

    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override { return rowsLeft_; }
    /// The inner rotation's maps: they take points of the reoriented image, not of the constructor's input.
    void transform(Point2d& p) const;
    void transform(Offset& o) const;
    void convertColor(ImagePixel& pixel) const override;

    /// Splits a placement whose input x axis goes to `xAxis` and y axis to `yAxis` into an orientation and the
    /// signed angle, between -pi/4 and pi/4, from the snapped x axis to `xAxis`. Only the directions count; zero
    /// vectors give no meaningful result.
    static void getOrientationAndSmallAngle(const Vector2d& xAxis, const Vector2d& yAxis, Orientation& orientation,
                                            double& angle);
    /// The same for a turn by `angle`: +pi/2 is orientation 6, -pi/2 is 5 and pi is 3.
    static void getOrientationAndSmallAngle(const double& angle, Orientation& orientation, double& small);

private:
    int rowsLeft_ = 0;
    RowProviderInterface* lastStage_ = nullptr;
    ImagePixel fillColor_;
};

/// A new rotation of `input` by `angle` (radians, clockwise on screen): whole quarter turns by `Orient`, the
/// remaining angle, between -pi/4 and pi/4, by `Rotate` (built also for a remainder of 0). Returns `input` itself
/// when it is null or not valid, and the reorientation when that is not valid. The caller owns the result, which
/// owns `input`; the stages' exceptions pass through.
OVIN_API RowProviderInterface* newRotateFilter(RowProviderInterface* input, double angle, ImagePixel fillColor,
                                               Shear::Quality quality, bool transparency, bool returnRawData);

} // namespace Ovin
