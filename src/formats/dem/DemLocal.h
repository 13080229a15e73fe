#pragma once

#include "formats/dem/DemProperty.h"

namespace Ovin {
class FormatCodecPropertyInterface;
class FormatCodecPropertySetIterator;
class StringBuffer;
} // namespace Ovin

/// Names of the DEM header properties.
class DemLocal {
public:
    DemLocal() = delete;

    /// The resource id of the name of header property `id` (1 to 31); the description's is one more. 0 for
    /// any other id.
    static unsigned nameResourceId(DemProperty::DemPropertyId id);
    /// Loads the name of header property `id` (1 to 31) into `name`; false, leaving `name` alone, otherwise.
    static bool getPropertyName(DemProperty::DemPropertyId id, Ovin::StringBuffer& name);
    /// True when `name` is the name of header property `id`.
    static bool isPropertyName(DemProperty::DemPropertyId id, const Ovin::StringBuffer& name);
    /// Equal 8-bit or multibyte texts (types 0 and 4, by the locale's collation) or equal wide texts
    /// (type 2). Only the buffers' own bytes are read, up to the first terminator; a buffer without bytes
    /// and texts of other pairings are never the same.
    static bool isSameString(const Ovin::StringBuffer& a, const Ovin::StringBuffer& b);
    /// A copy of the first property of `set` whose name `isSameString` as `name`, or null; the caller owns it.
    /// Takes `set`, which may be null.
    static Ovin::FormatCodecPropertyInterface* cloneNamed(Ovin::FormatCodecPropertySetIterator* set,
                                                          const Ovin::StringBuffer& name);
};
