#pragma once

#include <ovin/base/Export.h>

namespace InternalFilters {

/// The version of the internal filter set: 1.0.
class OVIN_API InternalFiltersVersion {
public:
    int majorVersion() const { return 1; }
    int minorVersion() const { return 0; }
};

} // namespace InternalFilters

namespace OvinFilters {

/// The version of the public filter set: 2.0.
class OVIN_API OvinFiltersVersion {
public:
    int majorVersion() const { return 2; }
    int minorVersion() const { return 0; }
};

} // namespace OvinFilters
