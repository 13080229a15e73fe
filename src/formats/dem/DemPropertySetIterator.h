#pragma once

#include "formats/dem/DemProperty.h"

#include <ovin/codec/FormatCodecPropertySets.h>

class DEMDataSet;
struct DEMXYCoord;

/// The DEM properties of a read frame, or the template offered to a writer. Appending stores a copy.
class DemPropertySetIterator : public Ovin::FormatCodecPropertySetIterator {
public:
    DemPropertySetIterator() = default;

    /// The header fields of `dataSet` and the facts of frame `frameIndex` (0 the elevations, any other the
    /// gray frame); empty for a null or invalid data set. The caller owns the result.
    static DemPropertySetIterator* createIterator(const DEMDataSet* dataSet, int frameIndex);
    /// The properties a writer accepts, at their defaults. The caller owns the result.
    static DemPropertySetIterator* createNewIterator();
};

/// Appends a copy of a point property of header field `id`.
void AppendPointProp(DemPropertySetIterator* set, const double& x, const double& y, DemProperty::DemPropertyId id,
                     unsigned nameId, unsigned descriptionId, bool required);
void AppendPointProp(DemPropertySetIterator* set, const DEMXYCoord& point, DemProperty::DemPropertyId id,
                     unsigned nameId, unsigned descriptionId, bool required);
