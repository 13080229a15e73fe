#pragma once

/// The second base of every DEM codec property: which DEM field or image fact it carries. Code that holds
/// a generic codec property finds a DEM property by a dynamic cast to this class.
class DemProperty {
public:
    enum DemPropertyId : int {
        kNone = 0,
        kName = 1,
        kUnusedName2 = 2, ///< named, but no property carries it
        kUnusedName3 = 3,
        kSouthEastCorner = 4,
        kProcessCode = 5,
        kSectionalIndicator = 6,
        kOriginCode = 7,
        kLevelCode = 8,
        kReferenceSystem = 9,
        kZone = 10,
        kGroundUnits = 11,
        kElevationUnits = 12,
        kCorner1 = 13,
        kCorner2 = 14,
        kCorner3 = 15,
        kCorner4 = 16,
        kMinimumElevation = 17,
        kMaximumElevation = 18,
        kRotationAngle = 19,
        kAccuracy = 20,
        kSpatialResolution = 21,
        kZResolution = 22,
        kProfileCount = 23,
        kSourceDate = 24,
        kRevisionDate = 25,
        kSuspectVoid = 26,
        kVerticalDatum = 27,
        kHorizontalDatum = 28,
        kDataEdition = 29,
        kPercentVoid = 30,
        kVerticalDatumShift = 31,
        kOption = 32, ///< an option inside an exclusive set
        kTransparency = 33,
        kCorrelation = 34,
        kSampleFormat = 35,
        kAssociation = 36,
        kVoidData = 37,
        kLastHeaderProperty = kVerticalDatumShift,
    };

    explicit DemProperty(DemPropertyId id) : id_(id) {}
    virtual ~DemProperty() = default;

    DemPropertyId getDemPropertyId() const { return id_; }

protected:
    DemProperty(const DemProperty&) = default;
    DemProperty& operator=(const DemProperty&) = default;

private:
    DemPropertyId id_;
};
