#include <ovin/transform/ImageView.h>

#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbPaletteModel.h>
#include <ovin/image/Image.h>
#include <ovin/image/ImageContext.h>
#include <ovin/rows/AlignToBox.h>
#include <ovin/rows/BlankSource.h>
#include <ovin/rows/ImageFilter.h>
#include <ovin/rows/ImageFilterException.h>
#include <ovin/session/Internal.h>
#include <ovin/transform/Affine.h>
#include <ovin/transform/Orient.h>
#include <ovin/transform/OrientedRotate.h>
#include <ovin/transform/ResampleFactory.h>
#include <ovin/transform/Rotate.h>

#include "codec/FileReadDescriptorImp.h"
#include "transform/PlainDataColors.h"
#include "transform/ShearSupport.h"
#include "transform/ViewGeometry.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>

namespace Ovin {

namespace {

using Attributes = DataModelAttributes;

constexpr int kAffineCanvas = 2;              // a canvas side at or below which pixels are mapped one by one
constexpr double kSkewPixels = 1.0;           // how far the y axis may stray from the perpendicular, in pixels
constexpr double kSkewAngle = 0.0087222;      // and in radians from a right angle
constexpr double kThinStripTurn = 0.008;      // radians off an axis above which a thin strip of a file is mapped
constexpr int kTinyRegion = 2;                // stored pixels each way at or below which the canvas is one colour
constexpr std::int64_t kTurnAfterScaling = 2; // a transposed region this many times the scaled pixels is turned later

/// `xAxis` lies exactly along an axis of the input; NaN does not.
bool onAnAxis(const Vector2d& xAxis)
{
    return xAxis.angle() == xAxis.getOrthoVector().angle();
}

bool isSkewed(const Vector2d& xAxis, const Vector2d& yAxis)
{
    Vector2d square = xAxis.perpVector().normal() * yAxis.length();
    if (yAxis.dotProduct(square) < 0)
        square.negate();
    return (square - yAxis).length() > kSkewPixels &&
           std::fabs(xAxis.angleTo(yAxis) - std::numbers::pi / 2) > kSkewAngle;
}

Rotate::Quality qualityOf(ImageView::RotationMethod method)
{
    return method == ImageView::Interpolated ? Rotate::Interpolated : Rotate::Rounded;
}

/// The descriptor of an image whose file can serve regions at reduced resolutions, or null.
FileReadDescriptorImp* reducingFile(const Image& image)
{
    FileReadDescriptor* file = image.fileReadDescriptor();
    FileReadDescriptorImp* imp = file ? Internal::getRep(file) : nullptr;
    return imp && imp->isSupportedAccessMethod(FileReadDescriptor::kMethodReduced) ? imp : nullptr;
}

/// The first four bytes of a no-data pixel, as the float the resampling compares with.
std::optional<float> noDataFloat(const ImagePixel* noData)
{
    if (!noData)
        return std::nullopt;
    float value = 0;
    std::memcpy(&value, noData->data(), sizeof value);
    return value;
}

/// What follows the read of the region: scaling, turning and the placement on the canvas.
struct Finish {
    Size target;         ///< the scaled size, in the orientation of the rows handed in
    Orientation pending; ///< the orientation the rows still need
    double angle;        ///< the small turn
    Offset offset;       ///< the canvas's corner relative to the scaled region's
    ImagePixel turnFill; ///< the fill of the turning stages
    Rotate::Quality quality;
    bool transparency;
    bool returnRawData;
    bool rawTurns; ///< the raw-data flag handed to the turning stages
    const float* noData;
    Resample::FilterTypes filter;
    bool approximate;
};

/// The rows resampled to `target` and turned: the chain, which then owns the rows (`rows` is released), or null
/// when the resampling cannot serve them or the scaled rows would not fit an int, `rows` staying as it is. The
/// stages' exceptions pass through; each stage owns its input from its call on.
RowProviderInterface* scaleAndTurn(std::unique_ptr<RowProviderInterface>& rows, Finish& f)
{
    const int bits = std::max(32, DataModel::bitsPerPixel(rows->dataModel()->bitsPerPixel()));
    if (std::int64_t(f.target.width) * bits / 8 > std::numeric_limits<int>::max())
        return nullptr;
    RowProviderInterface* chain = nullptr;
    if (rows->size() != f.target) {
        chain =
            newResampleFilter(rows.get(), f.target, f.filter, f.approximate, f.transparency, f.returnRawData, f.noData);
        if (!chain)
            return nullptr;
        (void)rows.release();
    } else {
        chain = rows.release();
        if (!f.returnRawData)
            chain = withPlainDataColors(chain);
    }
    if (f.angle != 0) {
        if (f.pending == kOrientationNormal) {
            auto* rotate = new Rotate(chain, f.angle, f.turnFill, f.quality, f.transparency, f.rawTurns);
            rotate->transform(f.offset);
            chain = rotate;
        } else {
            auto* rotate =
                new OrientedRotate(chain, f.pending, f.angle, f.turnFill, f.quality, f.transparency, f.rawTurns);
            rotate->transform(f.offset);
            chain = rotate;
        }
    } else if (f.pending != kOrientationNormal) {
        chain = new Orient(chain, f.pending);
    }
    return chain;
}

/// The chain placed on the canvas with `fill` around it, unless it already is the canvas. The fill becomes a pixel
/// of the chain's own model, which the turn may have made RGBA, and blue first.
RowProviderInterface* placed(RowProviderInterface* chain, const Offset& offset, const Size& canvas, ImagePixel fill)
{
    if (offset == Offset(0, 0) && chain->size() == canvas)
        return chain;
    const DataModel& model = *chain->dataModel();
    if (model.pixelType() != fill.type())
        if (auto* stage = dynamic_cast<ImageFilter*>(chain))
            stage->convertColor(fill);
    ShearSupport::fillInOrderOf(model, fill);
    try {
        return new AlignToBox(chain, offset, canvas, fill);
    } catch (ImageFilterException* e) {
        // Only this refusal leaves the input with us.
        if (e->getExceptionType() == ImageFilterException::kNoValidInputs)
            delete chain;
        throw;
    }
}

/// The rows read into a scratch image and mapped pixel by pixel; the rows are consumed.
RowProviderInterface* affineOfRows(RowProviderInterface* rows, const Size& canvas, const Point2d& origin,
                                   const Vector2d& xAxis, const Vector2d& yAxis, bool returnRawData)
{
    const Image scratch(rows, DataModel::kTileRecommended);
    return applyAffine(&scratch, canvas, origin, xAxis, yAxis, returnRawData);
}

} // namespace

RowProviderInterface* ImageView::getViewedImageData(Resample::FilterTypes filter, bool approximate,
                                                    RotationMethod method)
{
    return getViewedImageDataImp(nullptr, filter, approximate, method);
}

RowProviderInterface* ImageView::getViewedImageData(ImagePixel noData, Resample::FilterTypes filter, bool approximate,
                                                    RotationMethod method)
{
    return getViewedImageDataImp(&noData, filter, approximate, method);
}

RowProviderInterface* ImageView::getViewedImageDataImp(const ImagePixel* noData, Resample::FilterTypes filter,
                                                       bool approximate, RotationMethod method)
{
    if (!image_ || !image_->isValid())
        return nullptr;
    const Image& image = *image_;
    const DataModel& model = image.dataModel();

    // The turning stages of a palette image get the entry nearest an RGBA fill.
    ImagePixel turnFill = fillColor_;
    if (fillColorSet_ && model.dataModelType() == Attributes::kModelPalette &&
        fillColor_.type() == Attributes::kPixelRgba)
        if (auto* palette = dynamic_cast<const RgbPaletteModel*>(&model))
            turnFill =
                ImagePixel::palette(static_cast<std::uint8_t>(palette->nearestColorIndex(fillColor_.rgbColor())));

    const int outW = outputSize_.width, outH = outputSize_.height;
    FileReadDescriptorImp* reducing = reducingFile(image);
    const bool thin = isThinStrip(outputSize_);
    const bool affine = (returnRawData_ && model.dataModelType() == Attributes::kModelData &&
                         model.bitsPerPixel() == Attributes::kBits64 && !onAnAxis(xAxis_)) ||
                        outW <= kAffineCanvas || outH <= kAffineCanvas ||
                        (reducing && thin && xAxis_.angleTo(xAxis_.getOrthoVector()) > kThinStripTurn) ||
                        isSkewed(xAxis_, yAxis_);
    if (affine)
        return applyAffine(&image, outputSize_, origin_, xAxis_, yAxis_, returnRawData_);

    const ViewPlacement view{origin_, xAxis_, yAxis_, inputSize_, outputSize_};
    ViewGeometry g;
    if (!findRegion(view, ViewPath::kImage, inputSize_, g))
        return nullptr;
    // The region of interest limits what is read before the region is scaled, so that what remains keeps its
    // place and scale; a region of interest that misses it limits nothing.
    const Size stored = image.size();
    BoundingBox region = storedRegion(g.region, g.orientation, stored);
    BoundingBox limited;
    if (region.getIntersection(regionOfInterest_, limited)) {
        region = limited;
        g.region = orientedRegion(region, g.orientation, stored);
    }
    if (!scaleRegion(view, ViewPath::kImage, g))
        return nullptr;
    const Size regionSize = extentOf(region);
    const Offset regionAt(region.minX, region.minY);

    if (regionSize.width <= kTinyRegion && regionSize.height <= kTinyRegion) {
        ImagePixel pixel;
        {
            // The handle makes contexts without promising to leave the image alone; this one only reads.
            std::unique_ptr<ImageContext> context(const_cast<Image&>(image).createContext(ImageContext::kReadOnly, 1));
            pixel = context->getPixel(regionAt.x, regionAt.y);
        }
        RowProviderInterface* blank = new BlankSource(outputSize_, pixel, model);
        return returnRawData_ ? blank : withPlainDataColors(blank);
    }

    Orientation pending = g.orientation;
    bool transposed = deliversColumns(pending);
    const Size scaled = g.scaled;
    std::unique_ptr<RowProviderInterface> rows;
    if (reducing && !image.isModified()) {
        const Size wanted = transposed ? Size(scaled.height, scaled.width) : scaled;
        Size low, high;
        if (reducing->getAvailableResolution(regionSize, wanted, low, high)) {
            const Size& nearer = std::abs(low.width - wanted.width) < std::abs(high.width - wanted.width) ? low : high;
            rows.reset(reducing->read(regionSize, regionAt, nearer));
            if (rows && !rows->isValid())
                rows.reset();
            auto* from = dynamic_cast<const RgbGrayModel*>(&model);
            auto* to = rows ? dynamic_cast<const RgbGrayModel*>(rows->dataModel()) : nullptr;
            if (from && to && model.dataModelType() == Attributes::kModelGray &&
                to->dataModelType() == Attributes::kModelGray)
                for (int level = 0; level < 256; ++level)
                    to->setAlpha(static_cast<unsigned char>(level), from->alpha(static_cast<unsigned char>(level)));
        }
    }
    if (!rows) {
        const std::int64_t readPixels = std::int64_t(regionSize.width) * regionSize.height;
        const std::int64_t scaledPixels = std::int64_t(scaled.width) * scaled.height;
        if (transposed && readPixels > kTurnAfterScaling * scaledPixels) {
            rows.reset(image.read(regionSize, regionAt));
        } else {
            rows.reset(image.read(regionSize, regionAt, pending));
            pending = kOrientationNormal;
            transposed = false;
        }
        if (!rows)
            return nullptr;
    }

    const std::optional<float> missing = noDataFloat(noData);
    Finish finish{transposed ? Size(scaled.height, scaled.width) : scaled,
                  pending,
                  g.angle,
                  g.offset,
                  turnFill,
                  qualityOf(method),
                  transparency_,
                  returnRawData_,
                  returnRawData_,
                  missing ? &*missing : nullptr,
                  filter,
                  approximate};
    RowProviderInterface* chain = scaleAndTurn(rows, finish);
    if (!chain)
        return nullptr;
    if (fillColorSet_ && model.pixelType() != turnFill.type())
        if (auto* stage = dynamic_cast<ImageFilter*>(chain))
            stage->convertColor(fillColor_);
    return placed(chain, finish.offset, outputSize_, fillColor_);
}

RowProviderInterface* ImageView::getViewedImageData(RowProviderInterface* provider, Resample::FilterTypes filter,
                                                    bool approximate, RotationMethod method)
{
    return getViewedImageDataImp(provider, nullptr, filter, approximate, method);
}

RowProviderInterface* ImageView::getViewedImageData(RowProviderInterface* provider, ImagePixel noData,
                                                    Resample::FilterTypes filter, bool approximate,
                                                    RotationMethod method)
{
    return getViewedImageDataImp(provider, &noData, filter, approximate, method);
}

RowProviderInterface* ImageView::getViewedImageDataImp(RowProviderInterface* provider, const ImagePixel* noData,
                                                       Resample::FilterTypes filter, bool approximate,
                                                       RotationMethod method)
{
    if (!provider || !provider->dataModel())
        return nullptr;
    const int outW = outputSize_.width, outH = outputSize_.height;
    const bool affine =
        (returnRawData_ && provider->dataModel()->dataModelType() == Attributes::kModelData && !onAnAxis(xAxis_)) ||
        outW <= kAffineCanvas || outH <= kAffineCanvas || isSkewed(xAxis_, yAxis_);
    if (affine)
        return affineOfRows(provider, outputSize_, origin_, xAxis_, yAxis_, returnRawData_);

    const ViewPlacement view{origin_, xAxis_, yAxis_, inputSize_, outputSize_};
    ViewGeometry g;
    if (!findRegion(view, ViewPath::kRows, provider->size(), g) || !scaleRegion(view, ViewPath::kRows, g))
        return nullptr;

    const bool transposed = deliversColumns(g.orientation);
    const std::optional<float> missing = noDataFloat(noData);
    Finish finish{transposed ? Size(g.scaled.height, g.scaled.width) : g.scaled,
                  g.orientation,
                  g.angle,
                  g.offset,
                  fillColor_,
                  qualityOf(method),
                  transparency_,
                  returnRawData_,
                  false,
                  missing ? &*missing : nullptr,
                  filter,
                  approximate};
    std::unique_ptr<RowProviderInterface> rows(provider);
    RowProviderInterface* chain = scaleAndTurn(rows, finish);
    if (!chain) {
        (void)rows.release(); // still the caller's
        return nullptr;
    }
    if (fillColorSet_ && chain->dataModel()->pixelType() != fillColor_.type())
        if (auto* stage = dynamic_cast<ImageFilter*>(chain))
            stage->convertColor(fillColor_);
    return placed(chain, finish.offset, outputSize_, fillColor_);
}

} // namespace Ovin
