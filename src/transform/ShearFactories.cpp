#include <ovin/transform/ShearFactories.h>

#include <ovin/color/BitonalModel.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/color/RgbPaletteModel.h>
#include <ovin/image/Image.h>
#include <ovin/pixel/ColorModelInterface.h>
#include <ovin/rows/ImageFilter.h>
#include <ovin/transform/DeadmanImageRowProvider.h>
#include <ovin/transform/TiledYShear.h>
#include <ovin/transform/YShear.h>

#include <memory>

using namespace Ovin;

namespace {

using Attributes = DataModelAttributes;

/// Converts plain data that offers conversions to the first colour model it reaches; `input` becomes the
/// conversion, which owns it.
void promote(RowProviderInterface*& input)
{
    const DataModel* model = input->dataModel();
    auto* colors = dynamic_cast<const ColorModelInterface*>(model);
    if (!colors || model->dataModelType() != Attributes::kModelData)
        return;
    std::unique_ptr<DataModel> targets[] = {std::make_unique<BitonalModel>(), std::make_unique<RgbGrayModel>(),
                                            std::make_unique<RgbPaletteModel>(256), std::make_unique<RgbModel>()};
    for (auto& target : targets) {
        auto* to = dynamic_cast<const ColorModelInterface*>(target.get());
        if (!colors->canConvertTo(to))
            continue;
        if (RowProviderInterface* converted = colors->getModelConversionTo(to, input))
            input = converted;
        return;
    }
}

bool translucent(const DataModel& model)
{
    auto* gray = dynamic_cast<const RgbGrayModel*>(&model);
    if (!gray)
        return false;
    for (int i = 0; i < 256; ++i)
        if (gray->alpha(static_cast<unsigned char>(i)) != 255)
            return true;
    return false;
}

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
    if (auto* filter = dynamic_cast<ImageFilter*>(input))
        filter->convertColor(fillColor);
    // Every model a promotion reaches has a shear, so a null still leaves the input as given.
    if (!returnRawData)
        promote(input);
    const DataModel& given = *input->dataModel();
    const bool interpolate = quality == Shear::Interpolated;
    switch (given.dataModelType()) {
    case Attributes::kModelData:
        switch (given.bitsPerPixel()) {
        case Attributes::kBits1:
        case Attributes::kBits8:
            return make<GrayXShearInterpolated, GrayXShearRounded>(interpolate, input, shear, fillColor);
        case Attributes::kBits16:
            if (given.dataType() == Attributes::kDataUnsigned)
                return make<Data16uXShearInterpolated, Data16uXShearRounded>(interpolate, input, shear, fillColor);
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
        if (transparency && translucent(given))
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
    if (returnRawData && input->dataModel()->dataModelType() == Attributes::kModelData) {
        Image* image = nullptr;
        std::unique_ptr<RowProviderInterface> reader(
            newYShear(input, shear, image, fillColor, quality, transparency, returnRawData));
        std::unique_ptr<Image> owned(image);
        auto* result = new DeadmanImageRowProvider(owned.get(), reader.get());
        (void)owned.release();
        (void)reader.release();
        return result;
    }
    return newPipelinedYShear(input, shear, fillColor, quality, transparency);
}

} // namespace Ovin
