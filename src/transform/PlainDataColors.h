#pragma once

#include <ovin/pixel/DataModel.h>

#include <memory>

namespace Ovin {

class RowProviderInterface;

/// For plain data that offers colour conversions, the first of a bitonal, a gray, a 256-entry palette and an RGB
/// model that it converts to; null for any other model.
std::unique_ptr<DataModel> plainDataColorTarget(const DataModel& model);

/// `rows` turned into that model (the conversion takes `rows`), or `rows` itself when there is none.
RowProviderInterface* withPlainDataColors(RowProviderInterface* rows);

} // namespace Ovin
