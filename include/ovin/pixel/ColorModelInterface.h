#pragma once

#include <ovin/base/Export.h>

namespace Ovin {

class RowProviderInterface;

/// The conversion interface of the colour models. Each operation looks at the other model only through its
/// `DataModel::dataModelType()`; a null pointer or an object that is not also a `DataModel` gives false, and the
/// conversions then hand `input` back. A returned stage is a new image filter that owns `input`; the caller owns the
/// stage, and deleting it deletes the chain below it. A pair that needs no stage, or is not handled, gets `input`
/// back. Every colour model derives `DataModel` first and this interface second.
class OVIN_API ColorModelInterface {
public:
    virtual ~ColorModelInterface() = default;
    /// Whether this model, as the source, supplies a stage that turns its rows into rows of `target`'s type.
    virtual bool canConvertTo(const ColorModelInterface* target) const = 0;
    virtual RowProviderInterface* getModelConversionTo(const ColorModelInterface* target,
                                                       RowProviderInterface* input) const = 0;
    /// Whether this model, as the target, supplies a stage from rows of `source`'s type.
    virtual bool canConvertFrom(const ColorModelInterface* source) const = 0;
    virtual RowProviderInterface* getModelConversionFrom(const ColorModelInterface* source,
                                                         RowProviderInterface* input) const = 0;

protected:
    ColorModelInterface() = default;
    ColorModelInterface(const ColorModelInterface&) = default;
    ColorModelInterface& operator=(const ColorModelInterface&) = default;
};

} // namespace Ovin
