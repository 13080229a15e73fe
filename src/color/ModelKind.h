#pragma once

#include <ovin/pixel/ColorModelInterface.h>
#include <ovin/pixel/DataModel.h>

namespace Ovin {

/// The type of the data model behind a colour model; -1 for null or an object that is no data model.
inline int modelKind(const ColorModelInterface* model)
{
    const auto* data = dynamic_cast<const DataModel*>(model);
    return data ? static_cast<int>(data->dataModelType()) : -1;
}

/// Whether `kind` is one of `kinds`.
template <class... Kinds> bool isKind(int kind, Kinds... kinds)
{
    return ((kind == static_cast<int>(kinds)) || ...);
}

} // namespace Ovin

namespace Ovin {

/// One shared default model of a kind, for the models that stages want of their inputs.
template <class Model> const Model& defaultModel()
{
    static const Model model;
    return model;
}

} // namespace Ovin
