/*
 * Picks the concrete shear class for an input from its pixel model, bit depth, data type and the
 * wanted quality. The horizontal factory may first promote plain data to a colour model, then
 * dispatches on the model it ends up with and returns null where no class fits. The vertical
 * factory builds an image-backed reader for raw data and hands everything else to the pipelined
 * shear.
 */
#include <ovin/transform/ShearFactories.h>

#include "transform/PlainDataColors.h"
#include "transform/ShearSupport.h"

#include <ovin/image/Image.h>
#include <ovin/rows/ImageFilter.h>
#include <ovin/transform/DeadmanImageRowProvider.h>
#include <ovin/transform/TiledYShear.h>
#include <ovin/transform/YShear.h>

#include <memory>

using namespace Ovin;

namespace {

using Attributes = DataModelAttributes;

// Both classes must accept the same constructor arguments. The trailing pack is empty for gray and
// data shears and carries the transparency flag for the RGB ones.
template <class Interpolated, class Rounded, class... Flag>
RowProviderInterface* make(bool interpolate, RowProviderInterface* input, const double& shear, ImagePixel fill,
                           Flag... flag)
{
    if (interpolate)
        return new Interpolated(input, shear, fill, flag...);
    return new Rounded(input, shear, fill, flag...);
}

} // namespace

RowProviderInterface* newXShearFilter(RowProviderInterface* input, const double& shear, ImagePixel fillColor,
                                      Shear::Quality quality, bool transparency, bool returnRawData)
{
    if (!input || !input->dataModel())
        return nullptr;
    // The fill is converted against the filter the caller passed, so this has to come before the
    // promotion below can replace `input`.
    if (auto* filter = dynamic_cast<ImageFilter*>(input))
        filter->convertColor(fillColor);
    // Every model a promotion reaches has a shear, so a null still leaves the input as given.
    if (!returnRawData)
        input = withPlainDataColors(input);
    // Taken after the promotion, so the switch sees the promoted model.
    const DataModel& given = *input->dataModel();
    const bool interpolate = quality == Shear::Interpolated;
    switch (given.dataModelType()) {
    case Attributes::kModelData:
        switch (given.bitsPerPixel()) {
        case Attributes::kBits1:
        // One-bit and 8-bit data share the gray shears, whatever their data type.
        case Attributes::kBits8:
            return make<GrayXShearInterpolated, GrayXShearRounded>(interpolate, input, shear, fillColor);
        case Attributes::kBits16:
            if (given.dataType() == Attributes::kDataUnsigned)
                return make<Data16uXShearInterpolated, Data16uXShearRounded>(interpolate, input, shear, fillColor);
            // At 16 bits anything not unsigned is sheared as signed; at 32 bits what is neither
            // unsigned nor signed is sheared as float.
            return make<Data16sXShearInterpolated, Data16sXShearRounded>(interpolate, input, shear, fillColor);
        case Attributes::kBits32:
            if (given.dataType() == Attributes::kDataUnsigned)
                return make<Data32uXShearInterpolated, Data32uXShearRounded>(interpolate, input, shear, fillColor);
            if (given.dataType() == Attributes::kDataSigned)
                return make<Data32sXShearInterpolated, Data32sXShearRounded>(interpolate, input, shear, fillColor);
            return make<Data32fXShearInterpolated, Data32fXShearRounded>(interpolate, input, shear, fillColor);
        default: return nullptr;
        }
    case Attributes::kModelRgb:
    case Attributes::kModelPalette:
        return make<RgbXShearInterpolated, RgbXShearRounded>(interpolate, input, shear, fillColor, transparency);
    case Attributes::kModelGray:
        // The gray shears are given no transparency flag, so a gray model with even one level of
        // alpha 254 goes through the RGB shears when transparency is asked for. The scan of the
        // levels runs only in that case.
        if (transparency && ShearSupport::grayWithAlphaBelow(given, 255))
            return make<RgbXShearInterpolated, RgbXShearRounded>(interpolate, input, shear, fillColor, true);
        return make<GrayXShearInterpolated, GrayXShearRounded>(interpolate, input, shear, fillColor);
    case Attributes::kModelBitonal:
        return make<GrayXShearInterpolated, GrayXShearRounded>(interpolate, input, shear, fillColor);
    default: return nullptr;
    }
}

namespace Ovin {

RowProviderInterface* newYShearFilter(RowProviderInterface* input, double shear, ImagePixel fillColor,
                                      Shear::Quality quality, bool transparency, bool returnRawData)
{
    if (!input || !input->dataModel())
        return nullptr;
    // The raw flag matters only for data models; with any other model it has no effect here.
    if (returnRawData && input->dataModel()->dataModelType() == Attributes::kModelData) {
        Image* image = nullptr;
        std::unique_ptr<RowProviderInterface> reader(
            newYShear(input, shear, image, fillColor, quality, transparency, returnRawData));
        std::unique_ptr<Image> owned(image);
        // The provider is built while the two smart pointers still own the image and the reader,
        // so both are freed if construction throws. Only afterwards are they released to the
        // result, and releasing them earlier would leak them on a throw.
        auto* result = new DeadmanImageRowProvider(owned.get(), reader.get());
        (void)owned.release();
        (void)reader.release();
        return result;
    }
    return newPipelinedYShear(input, shear, fillColor, quality, transparency);
}

} // namespace Ovin
