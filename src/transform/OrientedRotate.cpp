/*
 * Splits a rotation into an orientation, which only rearranges pixels, and a remaining angle that
 * Rotate handles. ConvertModel first brings the rows into a model chosen for the rotation;
 * OrientedRotate then pastes them oriented into a tiled image and reads that through a Rotate,
 * which delivers the rows. getOrientationAndSmallAngle does the splitting, and newRotateFilter
 * uses it to build the same kind of chain from an Orient and a Rotate.
 */
#include <ovin/transform/OrientedRotate.h>

#include "rows/NoValidInputs.h"
#include "transform/ShearSupport.h"

#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/image/TiledImage.h>
#include <ovin/rows/ImageFilterException.h>

#include <cmath>
#include <memory>

namespace Ovin {

namespace {

using Attributes = DataModelAttributes;

/// The orientation whose paste lays rows back as `orientation` delivers them.
Orientation inverseOf(Orientation orientation)
{
    if (orientation == kOrientationQuarterTurnCounterClockwise)
        return kOrientationQuarterTurnClockwise;
    if (orientation == kOrientationQuarterTurnClockwise)
        return kOrientationQuarterTurnCounterClockwise;
    // Of the eight orientations only the quarter turns differ from their own inverse; mirroring or
    // a half turn done twice restores the image.
    return orientation;
}

} // namespace

// Bitonal rows become gray and palette rows 32-bit RGB. Gray goes to RGB only if transparency is
// asked for and the model passes the alpha test; other models stay as they are. A failed
// connection throws while the input still belongs to the caller, which is why OrientedRotate
// releases its pointer only after this constructor returns.
ConvertModel::ConvertModel(RowProviderInterface* input, bool transparency)
{
    const DataModel* model = input ? input->dataModel() : nullptr;
    bool connected = false;
    switch (model ? model->dataModelType() : -1) {
    case Attributes::kModelBitonal: connected = connectInput(input, RgbGrayModel()); break;
    case Attributes::kModelGray:
        if (transparency && ShearSupport::grayWithAlphaBelow(*model, 1))
            connected = connectInput(input, RgbModel(32));
        else
            connected = connectInput(input, RgbGrayModel());
        break;
    case Attributes::kModelPalette:
    case Attributes::kModelRgb: connected = connectInput(input, RgbModel(32)); break;
    default: connected = connectInput(input); break;
    }
    if (!connected)
        throwNoValidInputs();
    // The connected input may be a conversion placed over the original rows, so rows and size are
    // taken from it.
    source_ = ImageFilter::input(0);
    init(source_->size());
}

ConvertModel::~ConvertModel() = default;

OrientedRotate::OrientedRotate(RowProviderInterface* input, Orientation orientation, const double& angle,
                               ImagePixel fillColor, Rotate::Quality quality, bool transparency, bool returnRawData)
    : fillColor_(fillColor)
{
    std::unique_ptr<RowProviderInterface> rows(input);
    if (!rows)
        throw new ImageFilterException(AsciiStringBuffer("OrientedRotate"), ImageFilterException::kStageFailure);
    auto promoted = std::make_unique<ConvertModel>(rows.get(), transparency);
    (void)rows.release(); // the promotion owns it now
    // Done before the tiles and the Rotate are built, as both receive the fill colour in the
    // promoted model.
    promoted->convertColor(fillColor_);
    rows = std::move(promoted);

    Size size = rows->size();
    const Orientation pasted = inverseOf(orientation);
    // An orientation that delivers columns swaps the sides: 300 by 200 rows need a 200 by 300
    // image.
    if (deliversColumns(orientation))
        size = Size(size.height, size.width);
    auto tiled = std::make_unique<TiledImage>();
    tiled->construct_temporary(size, rows->dataModel(), fillColor_, DataModel::kTileDefault);
    tiled->pasteOriented(rows.release(), Offset(0, 0), pasted);
    RowProviderInterface* reader = tiled->read(tiled->size(), Offset(0, 0));
    // The member keeps the tiles alive for as long as the reader draws on them; moving the pointer
    // leaves the image itself in place.
    image = std::move(tiled);
    RowProviderInterface* inner = new Rotate(reader, angle, fillColor_, quality, transparency, returnRawData);
    if (!connectInput(inner)) {
        delete inner;
        throwNoValidInputs();
    }
    lastStage_ = inner;
    init(inner->size());
    rowsLeft_ = inner->size().height;
}

OrientedRotate::~OrientedRotate() = default;

void OrientedRotate::getNextRow(DataBuffer& row)
{
    lastStage_->getNextRow(row);
    --rowsLeft_;
}

void OrientedRotate::transform(Point2d& p) const
{
    if (auto* rotate = dynamic_cast<const Rotate*>(lastStage_))
        rotate->transform(p);
}

void OrientedRotate::transform(Offset& o) const
{
    if (auto* rotate = dynamic_cast<const Rotate*>(lastStage_))
        rotate->transform(o);
}

void OrientedRotate::convertColor(ImagePixel& pixel) const
{
    if (auto* filter = dynamic_cast<const ImageFilter*>(lastStage_))
        filter->convertColor(pixel);
}

// Measures xAxis from g and takes the side of g on which yAxis lies. Those two directions select
// the orientation, so mirrored axes get codes of their own.
void OrientedRotate::getOrientationAndSmallAngle(const Vector2d& xAxis, const Vector2d& yAxis, Orientation& orientation,
                                                 double& angle)
{
    const Vector2d g = xAxis.getOrthoVector();
    angle = g.angleTo(xAxis);
    Vector2d side = g.perpVector().normal() * yAxis.length();
    if (yAxis.dotProduct(side) < 0)
        side.negate();
    Vector2d turned(g);
    turned.rotate(angle);
    // angleTo gives no sign, so g is turned by the angle as a trial, and the angle is negated if
    // that does not land on xAxis.
    if (!xAxis.isCodirectionalTo(turned))
        angle = -angle;
    int code;
    // For axes turned by 100 degrees and g along +y, side points along -x, so the code is 6 and 10
    // degrees remain.
    if (std::fabs(g.y) < std::fabs(g.x))
        code = g.x > 0 ? (side.y > 0 ? 0 : 2) : (side.y > 0 ? 1 : 3);
    else
        code = g.y > 0 ? (side.x > 0 ? 4 : 6) : (side.x > 0 ? 5 : 7);
    orientation = static_cast<Orientation>(code);
}

// Both axes turn together and are never mirrored, so the codes reached are 0, 6, 3 and 5 for
// successive quarter turns.
void OrientedRotate::getOrientationAndSmallAngle(const double& angle, Orientation& orientation, double& small)
{
    Vector2d xAxis(1, 0), yAxis(0, 1);
    xAxis.rotate(angle);
    yAxis.rotate(angle);
    getOrientationAndSmallAngle(xAxis, yAxis, orientation, small);
}

// A null or invalid input comes back unchanged, and an Orient that turns out invalid is returned
// without a Rotate over it. Any quality but Interpolated becomes Rounded.
RowProviderInterface* newRotateFilter(RowProviderInterface* input, double angle, ImagePixel fillColor,
                                      Shear::Quality quality, bool transparency, bool returnRawData)
{
    Orientation orientation = kOrientationNormal;
    double small = 0;
    OrientedRotate::getOrientationAndSmallAngle(angle, orientation, small);
    if (!input || !input->isValid())
        return input;
    if (orientation != kOrientationNormal) {
        input = new Orient(input, orientation);
        if (!input->isValid())
            return input;
    }
    return new Rotate(input, small, fillColor, quality != Shear::Interpolated ? Rotate::Rounded : Rotate::Interpolated,
                      transparency, returnRawData);
}

} // namespace Ovin
