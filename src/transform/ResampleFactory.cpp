/*
 * Builds the chain of row filters that resizes an image. newResampleFilter first settles a plan of
 * sizes from the source, the target size and the approximate flag, and only then takes over the
 * input and stacks the stages: an enlarging Scale, a colour conversion, a coarse Scale, up to two
 * kernel passes made by newPass, and a closing Scale. Stages that the plan does not need are left
 * out. Each stage owns the one before it, so the caller holds just the last.
 */
#include <ovin/transform/ResampleFactory.h>

#include <ovin/color/BitonalModel.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/color/RgbPaletteModel.h>
#include <ovin/pixel/ColorModelInterface.h>
#include <ovin/rows/ImageFilterException.h>
#include <ovin/rows/RowProviderInterface.h>
#include <ovin/transform/Scale.h>
#include <ovin/transform/XResamplers.h>
#include <ovin/transform/YResamplers.h>

#include "base/Cause.h"
#include "base/Rounding.h"
#include "transform/KernelCause.h"
#include "transform/PlainDataColors.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace Ovin;

namespace {

using Attributes = DataModelAttributes;

bool isFloat32(const DataModel& model)
{
    return model.dataModelType() == Attributes::kModelData && model.dataType() == Attributes::kDataFloat &&
           model.bitsPerPixel() == Attributes::kBits32;
}

// Matches the cases that newPass can build: among plain data only unsigned 16-bit and 32-bit float
// have passes. The plan asks this before it takes the input.
bool hasPasses(const DataModel& model)
{
    switch (model.dataModelType()) {
    case Attributes::kModelBitonal:
    case Attributes::kModelGray:
    case Attributes::kModelPalette:
    case Attributes::kModelRgb: return true;
    case Attributes::kModelData:
        return (model.bitsPerPixel() == Attributes::kBits16 && model.dataType() == Attributes::kDataUnsigned) ||
               isFloat32(model);
    default: return false;
    }
}

// One level that is not opaque is enough; such gray goes through the RGB passes when transparency
// is wanted, since the gray ones are chosen for opaque levels.
bool translucentGray(const DataModel& model)
{
    auto* gray = dynamic_cast<const RgbGrayModel*>(&model);
    if (!gray)
        return false;
    for (int level = 0; level < 256; ++level)
        if (!gray->isOpaque(static_cast<unsigned char>(level)))
            return true;
    return false;
}

enum class Axis { kHorizontal, kVertical };

/// The pass for one axis over `current`, which it takes over. The plan has ruled out the refusals that leave the
/// input with the caller, so ownership moves to the pass before it is built: once connected, a pass deletes its
/// input when its construction fails.
RowProviderInterface* newPass(Axis axis, std::unique_ptr<RowProviderInterface>& current, int extent,
                              Resample::FilterTypes filter, bool transparency, const float* noData)
{
    const DataModel& model = *current->dataModel();
    const bool horizontal = axis == Axis::kHorizontal;
    RowProviderInterface* input = current.release();
    RowProviderInterface* pass = nullptr;
    switch (model.dataModelType()) {
    // Only the horizontal pass has a bitonal form; the vertical one is the gray resampler.
    case Attributes::kModelBitonal:
        pass = horizontal ? static_cast<RowProviderInterface*>(new BitonalXResampler(input, extent, filter))
                          : new GrayYResampler(input, extent, filter);
        break;
    case Attributes::kModelGray:
        if (transparency && translucentGray(model))
            pass = horizontal ? static_cast<RowProviderInterface*>(new RgbXResampler(input, extent, filter, false))
                              : new RgbYResampler(input, extent, filter, false);
        else
            pass = horizontal ? static_cast<RowProviderInterface*>(new GrayXResampler(input, extent, filter))
                              : new GrayYResampler(input, extent, filter);
        break;
    case Attributes::kModelPalette:
    case Attributes::kModelRgb:
        pass = horizontal ? static_cast<RowProviderInterface*>(new RgbXResampler(input, extent, filter, transparency))
                          : new RgbYResampler(input, extent, filter, transparency);
        break;
    default:
        if (isFloat32(model)) {
            // Float data resampled without a no-data value takes 0 for it.
            const float zero = 0.0f;
            const float* value = noData ? noData : &zero;
            pass = horizontal ? static_cast<RowProviderInterface*>(new Float32XResampler(input, extent, filter, value))
                              : new Float32YResampler(input, extent, filter, value);
        } else {
            pass = horizontal ? static_cast<RowProviderInterface*>(new Data16XResampler(input, extent, filter, noData))
                              : new Data16YResampler(input, extent, filter, noData);
        }
        break;
    }
    return pass;
}

} // namespace

// A null result leaves input with the caller, and so does the throw for an unknown kernel.
// Otherwise the result takes input's place: it is input itself when the size already matches, or a
// filter that owns it.
RowProviderInterface* newResampleFilter(RowProviderInterface* input, const Size& size, Resample::FilterTypes filter,
                                        bool approximate, bool transparency, bool returnRawData,
                                        const float* noDataValue)
{
    if (!isKnownKernel(filter))
        throw withCause(
            new ImageFilterException(AsciiStringBuffer("newResampleFilter"), ImageFilterException::kStageFailure),
            unknownKernelCause(filter));
    if (!input || !input->dataModel())
        return nullptr;
    const DataModel& model = *input->dataModel();
    // A no-data value is for float and unsigned 16-bit plain data.
    if (noDataValue && !isFloat32(model) &&
        !(model.dataModelType() == Attributes::kModelData && model.bitsPerPixel() == Attributes::kBits16 &&
          model.dataType() == Attributes::kDataUnsigned))
        return nullptr;
    const Size source = input->size();
    const int W = size.width;
    const int H = size.height;
    if (W < 1 || H < 1 || source.width < 1 || source.height < 1)
        return nullptr;
    if (W == source.width && H == source.height)
        return input;
    if (filter == Resample::kNearest)
        return new Scale(input, size);

    // The plan, made before any stage so that a null result leaves `input` with the caller.
    Size current = source;
    Size prescaled = source;
    Size intermediate = source;
    int resampleWidth = W;
    int resampleHeight = H;
    const bool bitonal = model.dataModelType() == Attributes::kModelBitonal;
    // Approximation trades kernel work for plain scaling. A change under a tenth on both axes,
    // such as 1000 to 1080 columns, is left wholly to Scale.
    if (approximate) {
        const double dx = std::abs(W - source.width) / static_cast<double>(source.width);
        const double dy = std::abs(H - source.height) / static_cast<double>(source.height);
        if (dx < 0.1 && dy < 0.1)
            return new Scale(input, size);
        const int mW = 3 * ResampleFilter::minimumInputWidth(source.width, W, filter);
        const int mH = 3 * ResampleFilter::minimumInputWidth(source.height, H, filter);
        // The source is too small for three times the kernel's minimum on some axis. Small outputs
        // are just scaled; for others the source is enlarged first, in the output's proportions.
        // With W 300, H 200 and mH 120, a 50 by 40 source is prescaled to 180 by 120.
        if (mW > source.width || mH > source.height) {
            if (W < 100 || H < 100)
                return new Scale(input, size);
            // Bring the input up to what the kernel needs, never below its own size on either axis.
            prescaled =
                Size(std::max(roundToEven(static_cast<double>(W) / H * mH), source.width), std::max(mH, source.height));
            current = prescaled;
        }
        intermediate = current;
        const double sx = static_cast<double>(W) / current.width;
        const double sy = static_cast<double>(H) / current.height;
        // Per axis, a ratio between 0.38 and 1.5 goes straight to the final extent, while a strong
        // reduction is halved or quartered before the kernel: 4000 to 300 columns passes through
        // 2000, and 4000 to 80, a ratio of 0.02, through 1000. Ratios outside these bands leave
        // the whole axis to the kernel, and bitonal images skip this step altogether.
        if (!bitonal) {
            if (sx > 0.38 && sx < 1.5)
                intermediate.width = W;
            else if (sx < 0.1)
                intermediate.width = std::max(1, current.width / (sx < 0.025 ? 4 : 2));
            if (sy > 0.38 && sy < 1.5)
                intermediate.height = H;
            else if (sy < 0.1)
                intermediate.height = std::max(1, current.height / (sy < 0.025 ? 4 : 2));
        }
        // For very large enlargements the kernel goes only half way and the closing Scale does the
        // rest: from 100 columns to 2000 the pass stops at 1000.
        if (sx > 15.0)
            resampleWidth = W / 2;
        if (sy > 15.0)
            resampleHeight = H / 2;
    }
    std::unique_ptr<DataModel> target = returnRawData ? nullptr : plainDataColorTarget(model);
    // When the coarse Scale alone reaches the final size no pass will run, so a model without
    // passes is acceptable.
    const bool direct = intermediate != current && intermediate == size;
    if (!direct && !hasPasses(target ? *target : model))
        return nullptr;

    // A prescaled axis needs its pass even if W equals the source width, because the enlargement
    // has to be brought back.
    const bool widthPass = W != source.width || prescaled.width != source.width;
    const bool heightPass = H != source.height || prescaled.height != source.height;
    // Ownership moves here, after the last null return, so a stage that throws no longer leaves
    // input with the caller.
    std::unique_ptr<RowProviderInterface> chain(input);
    if (prescaled != source)
        chain = std::make_unique<Scale>(chain.release(), prescaled);
    if (target) {
        auto* colors = dynamic_cast<const ColorModelInterface*>(chain->dataModel());
        RowProviderInterface* converted =
            colors->getModelConversionTo(dynamic_cast<const ColorModelInterface*>(target.get()), chain.get());
        (void)chain.release();
        chain.reset(converted);
    }
    if (intermediate != current) {
        chain = std::make_unique<Scale>(chain.release(), intermediate);
        if (intermediate == size)
            return chain.release();
    }
    // When the width grows, the vertical pass goes first and works on the narrower rows: from 100
    // by 1000 to 400 by 500 it handles 100 columns instead of 400. Bitonal rows keep the
    // horizontal pass first, as that is the one taking them in their own form.
    const bool verticalFirst = heightPass && resampleWidth > intermediate.width &&
                               chain->dataModel()->dataModelType() != Attributes::kModelBitonal;
    if (verticalFirst) {
        // newPass empties chain before reset runs, so reset has no earlier stage to delete; the
        // new pass owns it.
        chain.reset(newPass(Axis::kVertical, chain, resampleHeight, filter, transparency, noDataValue));
        if (widthPass)
            chain.reset(newPass(Axis::kHorizontal, chain, resampleWidth, filter, transparency, noDataValue));
    } else {
        if (widthPass)
            chain.reset(newPass(Axis::kHorizontal, chain, resampleWidth, filter, transparency, noDataValue));
        if (heightPass)
            chain.reset(newPass(Axis::kVertical, chain, resampleHeight, filter, transparency, noDataValue));
    }
    // Sizes still differ here when an extent was halved above, and Scale then makes up the
    // difference.
    if (chain->size() == size)
        return chain.release();
    return new Scale(chain.release(), size);
}
