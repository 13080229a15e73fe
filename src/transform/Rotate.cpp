#include <ovin/transform/Rotate.h>

#include "base/Rounding.h"
#include "transform/ShearSupport.h"

#include <ovin/rows/ImageFilterException.h>
#include <ovin/transform/ShearFactories.h>
#include <ovin/transform/TiledYShear.h>
#include <ovin/transform/YShear.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace Ovin {

namespace {

/// Above this many bytes the streaming vertical shear's window gives way to the paged shear.
constexpr double kLargestWindow = 75.0 * 1048576.0;
/// The widest row a stage may have in pixels, leaving room for 16 bytes a pixel in an `int`.
constexpr double kWidest = INT_MAX / 16;
/// Shears that move no pixel by more than this leave every pixel as it is.
constexpr double kStill = 1e-9;

[[noreturn]] void fail()
{
    ShearSupport::fail("Rotate");
}

/// Builds a stage over `chain`'s provider and makes it the chain. A stage that refuses to connect its input leaves
/// it to us; any other failure means the stage took it.
void addStage(std::unique_ptr<RowProviderInterface>& chain,
              const std::function<RowProviderInterface*(RowProviderInterface*)>& make)
{
    RowProviderInterface* stage = nullptr;
    try {
        stage = make(chain.get());
    } catch (ImageFilterException* e) {
        if (e->getExceptionType() != ImageFilterException::kNoValidInputs)
            (void)chain.release();
        throw;
    } catch (...) {
        (void)chain.release();
        throw;
    }
    if (!stage)
        fail();
    (void)chain.release();
    chain.reset(stage);
}

void convertFill(RowProviderInterface* stage, ImagePixel& fill)
{
    if (auto* filter = dynamic_cast<ImageFilter*>(stage))
        filter->convertColor(fill);
}

} // namespace

Rotate::Rotate(RowProviderInterface* input, const double& angle, ImagePixel fillColor, Quality quality,
               bool transparency, bool returnRawData)
{
    std::unique_ptr<RowProviderInterface> chain(input);
    if (!chain || !chain->dataModel() || !std::isfinite(angle))
        fail();
    xShear_ = -std::tan(angle * 0.5);
    yShear_ = std::sin(angle);
    inputSize_ = chain->size();
    if (!std::isfinite(xShear_) || inputSize_.width <= 0 || inputSize_.height <= 0)
        fail();
    if (still(*chain->dataModel(), transparency) && !returnRawData) {
        // The turn moves nothing: the rows pass through in their own model, RGB staying three bytes of colour.
        firstShearSize_ = verticalShearSize_ = inputSize_;
        xMax_ = inputSize_.width - 1;
        yMax_ = inputSize_.height - 1;
        attach(chain);
        prepareRows();
        return;
    }
    // Every stage's size, in double, before anything is built.
    const double w1 = inputSize_.width + std::floor(std::fabs(xShear_) * std::max(inputSize_.height - 1, 0) + 0.5);
    const double h2 = inputSize_.height + std::ceil(std::fabs(yShear_) * std::max(w1 - 1, 0.0));
    const double w3 = w1 + std::floor(std::fabs(xShear_) * std::max(h2 - 1, 0.0) + 0.5);
    if (w3 > kWidest || h2 > INT_MAX)
        fail();

    Point2d nearCorners[4] = {Point2d(0.0, 0.0), Point2d(inputSize_.width - 1.0, 0.0),
                              Point2d(inputSize_.width - 1.0, inputSize_.height - 1.0),
                              Point2d(0.0, inputSize_.height - 1.0)};
    Point2d farCorners[4] = {nearCorners[0], nearCorners[1], nearCorners[2], nearCorners[3]};
    const Shear::Quality q = quality != Interpolated ? Shear::Rounded : Shear::Interpolated;

    addStage(chain, [&](RowProviderInterface* in) {
        return newXShearFilter(in, xShear_, fillColor, q, transparency, returnRawData);
    });
    firstShearSize_ = chain->size();
    convertFill(chain.get(), fillColor);

    const double windowRows = std::ceil(std::fabs(yShear_) * (firstShearSize_.width - 1)) + 1;
    const bool tiled = windowRows * chain->bytesPerRow() > kLargestWindow;
    // The paged shear cannot skip rows, so with it the output is the whole last canvas.
    const bool paged = tiled || returnRawData;
    ShearInterface* vertical = nullptr;
    if (!paged) {
        addStage(chain, [&](RowProviderInterface* in) {
            return newPipelinedYShear(in, -yShear_, fillColor, q, transparency);
        });
        vertical = dynamic_cast<ShearInterface*>(chain.get());
    } else {
        addStage(chain, [&](RowProviderInterface* in) {
            return new TiledYShear(in, yShear_, fillColor, transparency, returnRawData, q);
        });
        // The point map below takes the ceiling of the vertical extent; the paged shear grew by it rounded.
        const double extent = std::fabs(yShear_) * std::max(firstShearSize_.width - 1, 0);
        pagedLift_ = static_cast<int>(std::ceil(extent) - std::floor(extent + 0.5));
    }
    verticalShearSize_ = chain->size();
    convertFill(chain.get(), fillColor);

    addStage(chain, [&](RowProviderInterface* in) {
        return newXShearFilter(in, xShear_, fillColor, q, transparency, returnRawData);
    });
    const Size canvas = chain->size();

    if (!paged) {
        for (Point2d& p : nearCorners)
            transform(p, kNearest);
        for (Point2d& p : farCorners)
            transform(p, kHalfUp);
        xMin_ = yMin_ = INT_MAX;
        xMax_ = yMax_ = INT_MIN;
        for (int i = 0; i < 4; ++i) {
            xMin_ = std::min(xMin_, static_cast<int>(nearCorners[i].x));
            yMin_ = std::min(yMin_, static_cast<int>(nearCorners[i].y));
            xMax_ = std::max(xMax_, static_cast<int>(farCorners[i].x));
            yMax_ = std::max(yMax_, static_cast<int>(farCorners[i].y));
        }
        // The corners lie on the canvas; the clamp only guards the crop.
        xMin_ = std::clamp(xMin_, 0, std::max(canvas.width - 1, 0));
        yMin_ = std::clamp(yMin_, 0, std::max(canvas.height - 1, 0));
        xMax_ = std::clamp(xMax_, xMin_, std::max(canvas.width - 1, 0));
        yMax_ = std::clamp(yMax_, yMin_, std::max(canvas.height - 1, 0));
    } else {
        xMin_ = yMin_ = 0;
        xMax_ = canvas.width - 1;
        yMax_ = canvas.height - 1;
    }
    attach(chain);
    if (yMin_ > 0) {
        if (vertical)
            vertical->skipRows(yMin_);
        if (auto* shear = dynamic_cast<ShearInterface*>(lastStage_))
            shear->skipRows(yMin_);
    }
    prepareRows();
}

void Rotate::attach(std::unique_ptr<RowProviderInterface>& chain)
{
    outputSize_ = Size(xMax_ - xMin_ + 1, yMax_ - yMin_ + 1);
    init(outputSize_, *chain->dataModel());
    RowProviderInterface* last = chain.get();
    if (!connectInput(last))
        fail();
    (void)chain.release();
    lastStage_ = last;
}

void Rotate::prepareRows()
{
    rowBuffer_.setSize(lastStage_->bytesPerRow());
    bytesPerPixel_ = DataModel::bitsPerPixel(lastStage_->dataModel()->bitsPerPixel()) / 8;
    rowsLeft_ = outputSize_.height;
    cropOffset_ = xMin_ * bytesPerPixel_;
    cropBytes_ = outputSize_.width * bytesPerPixel_;
}

Rotate::~Rotate() = default;

bool Rotate::still(const DataModel& model, bool transparency) const
{
    const bool moves = std::fabs(xShear_) * std::max(inputSize_.height - 1, 0) >= kStill ||
                       std::fabs(yShear_) * std::max(inputSize_.width - 1, 0) >= kStill;
    if (moves)
        return false;
    // Only models that the shears would give back as they are.
    if (model.dataModelType() == DataModelAttributes::kModelRgb)
        return model.bitsPerPixel() == DataModelAttributes::kBits32;
    return model.dataModelType() == DataModelAttributes::kModelGray &&
           model.bitsPerPixel() == DataModelAttributes::kBits8 &&
           !(transparency && ShearSupport::grayWithAlphaBelow(model, 255));
}

void Rotate::getNextRow(DataBuffer& row)
{
    if (cropOffset_ == 0 && rowBuffer_.numBytes() == bytesPerRow()) {
        // Nothing to crop: the last stage writes the row itself.
        lastStage_->getNextRow(row);
        --rowsLeft_;
        return;
    }
    lastStage_->getNextRow(rowBuffer_);
    std::memcpy(row.dataPtr(), rowBuffer_.dataPtr() + cropOffset_, static_cast<std::size_t>(cropBytes_));
    --rowsLeft_;
}

void Rotate::transform(Point2d& p) const
{
    ShearInterface::xShearTransform(inputSize_, xShear_, p);
    ShearInterface::yShearTransform(firstShearSize_, yShear_, p);
    p.y -= pagedLift_;
    ShearInterface::xShearTransform(verticalShearSize_, xShear_, p);
    p.x -= xMin_;
    p.y -= yMin_;
}

void Rotate::transform(Offset& o) const
{
    Point2d p(static_cast<double>(o.x), static_cast<double>(o.y));
    transform(p);
    o = Offset(roundToEven(p.x), roundToEven(p.y));
}

void Rotate::transform(Point2d& p, CornerType corner) const
{
    auto round = [corner](Point2d& q) {
        if (corner == kNearest)
            q.set(roundToEven(q.x), roundToEven(q.y));
        else
            q.set(roundHalfUp(q.x), roundHalfUp(q.y));
    };
    ShearInterface::xShearTransform(inputSize_, xShear_, p);
    round(p);
    ShearInterface::yShearTransform(firstShearSize_, yShear_, p);
    p.y -= pagedLift_;
    round(p);
    ShearInterface::xShearTransform(verticalShearSize_, xShear_, p);
    round(p);
    p.x -= xMin_;
    p.y -= yMin_;
}

} // namespace Ovin
