#pragma once

#include "formats/dem/DemProperty.h"

#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FormatCodecCorrelation.h>

class DEMDataSet;

/// The georeference of a DEM: record A's corner, cell size, units, rotation, datums and zone as a
/// geographic georeference with its coordinate-system description.
class DemCorrelation final : public Ovin::FormatCodecGeoCorrelation, public DemProperty {
public:
    /// Units codes of the georeference that a DEM uses.
    static constexpr Units kMetre = kUnitsMetre;
    static constexpr Units kUSSurveyFoot = kUnitsSurveyFoot;
    static constexpr Units kRadian = kUnitsRadian;
    static constexpr Units kArcSecond = kUnitsArcSecond;
    static constexpr Units kDegree = kUnitsDegree;

    /// Metres, area pixels, no EPSG codes, an empty coordinate-system description.
    DemCorrelation();
    DemCorrelation(const DemCorrelation&) = default;
    DemCorrelation& operator=(const DemCorrelation&) = default;

    Ovin::FormatCodecPropertyInterface* clone() const override;
    bool hasCoordinateSystemDescription() const override { return true; }
    void getCoordinateSystemDescription(Ovin::StringBuffer& description) const override;

    /// The georeference of a parsed data set; the caller owns it. Null only when it cannot be allocated.
    static DemCorrelation* createCorrelation(const DEMDataSet* dataSet);
    static double conversionValueFromUSSurveyFootToMeters() { return 0.3048006096; }

    /// The reference system of the DEM read, for writing one where no EPSG code names it.
    struct ReferenceSystem {
        int system = 0; ///< 0 geographic, 1 UTM, 2 State Plane
        int zone = 0;
        int horizontalDatum = 0; ///< 0 for none given
    };
    /// False for a georeference not read from a DEM.
    bool referenceSystem(ReferenceSystem& system) const;

private:
    Ovin::StringBuffer csDescription_;
    ReferenceSystem system_;
    bool systemKnown_ = false;
};
