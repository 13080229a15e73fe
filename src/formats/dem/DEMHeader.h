#pragma once

#include <array>
#include <cstdio>
#include <string>

/// A planar coordinate pair in ground units.
struct DEMXYCoord {
    double x = 0;
    double y = 0;
};

/// A geographic angle as degrees (with the sign), minutes and seconds. An angle between -1 and 0 degrees loses
/// its sign: the representation has no negative zero degrees.
class DEMGeoCoord {
public:
    DEMGeoCoord() = default;
    DEMGeoCoord(double value, bool inSeconds);

    void setFromDegrees(double degrees);
    void setFromSeconds(double seconds);
    double toSeconds() const;
    double toDegrees() const;
    /// "%d %d' %.4f\"" of degrees, minutes and seconds.
    std::string toString() const;

    int degrees = 0;
    int minutes = 0;
    double seconds = 0;
};

/// Every field of records A and C; a `has...` flag tells whether the field after it is present.
struct DEMHeaderFields {
    bool valid = false;
    double profileStepX = 0;
    double profileStepY = 0;
    std::string name;
    std::string fileName;
    std::string freeText;
    bool hasSECorner = false;
    std::string seCornerText;
    DEMGeoCoord seLongitude;
    DEMGeoCoord seLatitude;
    bool hasProcessCode = false;
    char processCode = ' ';
    char filler = ' ';
    bool hasSectionIndicator = false;
    std::string sectionIndicator;
    bool hasOriginCode = false;
    std::string originCode;
    bool hasLevel = false;
    int level = 0;
    int elevationPattern = 1;
    int refSystem = 0;
    int zone = 0;
    std::array<double, 15> mapProjParams{};
    int groundUnits = 3;
    int elevUnits = 2;
    int numSides = 4;
    std::array<DEMXYCoord, 4> corners{};
    float minElevation;
    float maxElevation;
    double angle = 0;
    bool hasAccuracy = false;
    double xResolution = 0;
    double yResolution = 0;
    float zResolution = 0;
    int rows = 0;
    int columns = 0;
    bool hasLargestContour = false;
    int largestContour = 0;
    int largestContourUnits = 2;
    bool hasSmallestContour = false;
    int smallestContour = 0;
    int smallestContourUnits = 2;
    bool hasSourceDate = false;
    int sourceDate = 0;
    bool hasRevisionDate = false;
    int revisionDate = 0;
    bool hasInspectionFlag = false;
    char inspectionFlag = ' ';
    bool hasValidationFlag = false;
    int validationFlag = 0;
    bool hasSuspectVoid = false;
    int suspectVoid = 0;
    bool hasVerticalDatum = false;
    int verticalDatum = 1;
    bool hasHorizontalDatum = false;
    int horizontalDatum = 1;
    bool hasDataEdition = false;
    int dataEdition = 0;
    bool hasPercentVoid = false;
    int percentVoid = 0;
    bool hasEdgeMatch = false;
    std::array<int, 4> edgeMatch{};
    bool hasVerticalDatumShift = false;
    float verticalDatumShift = 0;
    bool hasAbsoluteAccuracy = false;
    std::array<int, 4> absoluteAccuracy{};
    bool hasRelativeAccuracy = false;
    std::array<int, 4> relativeAccuracy{};

    DEMHeaderFields();
};

/// Record A of a DEM file, with the optional accuracy record C. Read from a record channel, built by
/// `DEMHeaderBuilder`, or default (not valid).
class DEMHeader {
public:
    enum Level : int { DEM1 = 1, DEM2 = 2, DEM3 = 3, DEM4 = 4 };
    enum RefSystem : int { Geographic = 0, UTM = 1, StatePlane = 2 };
    enum Units : int { Radians = 0, Feet = 1, Meters = 2, ArcSeconds = 3 };

    DEMHeader() = default;
    /// Reads record A, and record C when announced; see `isValid`.
    DEMHeader(void* stream, FILE* file);
    virtual ~DEMHeader() = default;

    bool isValid() const { return f_.valid; }
    /// For a record A read from a file, the first of its numeric fields that holds something other than a number;
    /// empty when there is none.
    const std::string& damage() const { return damage_; }
    const DEMHeaderFields& fields() const { return f_; }

    bool writeToFile(void* stream, FILE* file) const;
    /// Writes record C when the accuracy flag is set; true without writing otherwise.
    bool writeToFileTrailer(void* stream, FILE* file) const;
    std::string listing() const;

    /// Corner i (SW, NW, NE, SE); corner 0 for any other i.
    const DEMXYCoord& cornerPoint(int i) const;
    void cornerPoint(int i, double& x, double& y) const;
    /// Parameter i, or the largest double outside 0 to 14.
    double mapProjParam(int i) const;
    void mapProjParams(double* out) const;
    bool hasSuspectVoidFlag() const;
    /// Bit 0 from the stored flag, bit 1 from the percent void.
    int suspectVoidFlag() const;
    const char* showUnits(Units units, bool newline) const;

protected:
    void updateProfileStep();

    DEMHeaderFields f_;
    std::string damage_;
};
