/*
 * Finds a colour model for plain data and converts rows to it, passing the rows through untouched
 * where no conversion applies.
 */
#include "transform/PlainDataColors.h"

#include <ovin/color/BitonalModel.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/color/RgbPaletteModel.h>
#include <ovin/pixel/ColorModelInterface.h>
#include <ovin/rows/RowProviderInterface.h>

namespace Ovin {

std::unique_ptr<DataModel> plainDataColorTarget(const DataModel& model)
{
    auto* colors = dynamic_cast<const ColorModelInterface*>(&model);
    if (model.dataModelType() != DataModelAttributes::kModelData || !colors)
        return nullptr;
    std::unique_ptr<DataModel> targets[] = {std::make_unique<BitonalModel>(), std::make_unique<RgbGrayModel>(),
                                            std::make_unique<RgbPaletteModel>(256), std::make_unique<RgbModel>()};
    // The array order is the preference, so data that converts to both gray and RGB becomes gray.
    // The move is spelled out because target is a reference to an array element.
    for (auto& target : targets)
        if (colors->canConvertTo(dynamic_cast<const ColorModelInterface*>(target.get())))
            return std::move(target);
    return nullptr;
}

RowProviderInterface* withPlainDataColors(RowProviderInterface* rows)
{
    if (!rows || !rows->dataModel())
        return rows;
    const std::unique_ptr<DataModel> target = plainDataColorTarget(*rows->dataModel());
    if (!target)
        return rows;
    // Cannot be null here: a target is found only for a model that passed this same cast.
    auto* colors = dynamic_cast<const ColorModelInterface*>(rows->dataModel());
    RowProviderInterface* converted =
        colors->getModelConversionTo(dynamic_cast<const ColorModelInterface*>(target.get()), rows);
    return converted ? converted : rows;
}

} // namespace Ovin
