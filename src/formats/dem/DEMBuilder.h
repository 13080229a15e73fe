#pragma once

#include "formats/dem/DEMDataSet.h"
#include "formats/dem/DEMHeader.h"
#include "formats/dem/DEMProfile.h"

class DEMBuilder;

/// A header filled through setters, each of which ignores a value out of its range.
class DEMHeaderBuilder : public DEMHeader {
public:
    explicit DEMHeaderBuilder(int numProfiles);

    void setDescription(const char* text);
    void setSECornerLatLon(const DEMGeoCoord& lat, const DEMGeoCoord& lon);
    void setProcessCode(char c);
    void setSectionIndicator(const char* s);
    void setOriginCode(const char* s);
    void setLevelIndicator(DEMHeader::Level l);
    void setRefSystem(DEMHeader::RefSystem r, int zone);
    void setMapProjParam(int i, double v);
    void setGroundUnits(DEMHeader::Units u);
    void setElevUnits(DEMHeader::Units u);
    void setCornerPoint(int i, double x, double y);
    void setCornerPoint(int i, const DEMXYCoord& p);
    void setAngle(double a);
    void setXYResolution(double x, double y);
    void setZResolution(float z);
    void setLargestContour(int v, DEMHeader::Units u);
    void setSmallestContour(int v, DEMHeader::Units u);
    void setSourceDate(int d);
    void setRevisionDate(int d);
    void setInspectionFlag(char c);
    void setValidationFlag(int v);
    void setSuspectVoidFlag(int v);
    void setVerticalDatum(int v);
    void setHorizontalDatum(int v);
    void setDataEdition(int v);
    void setEdgeMatchFlags(int a, int b, int c, int d);
    void setVerticalDatumShift(float v);
    void setAbsoluteRMSE(int x, int y, int z, int n);
    void setLocalRMSE(int x, int y, int z, int n);
    void setMinAndMaxElevation(float min, float max);
    void setPercentVoid(int p);
    bool hasCornerPoints() const;
    /// True when every required value is set; the header is then valid.
    bool finalize();

    /// Everything but the elevation range, which the data set builder derives.
    bool hasRequiredLayout() const;

private:
    bool description_ = false;
    bool refSystem_ = false;
    bool groundUnits_ = false;
    bool elevUnits_ = false;
    bool corners_[4] = {};
    bool minMax_ = false;
    bool xyResolution_ = false;
    bool zResolution_ = false;
};

/// One profile's elevations, all void until set.
class DEMProfileBuilder : public DEMProfile {
public:
    DEMProfileBuilder(const DEMBuilder& owner, int column, int count);

    void setFirstCoord(double x, double y);
    void setLocalDatum(float d);
    void setElev(int i, float e);
    bool nextPointBuilder();
    /// Derives the extremes and, unless one was set, a local datum that brings the stored values into range.
    bool finalize();

    int voidCount() const { return voidCount_; }
    /// At least one point is neither void nor NaN.
    bool hasElevations() const { return voidCount_ < count(); }

private:
    bool elevationsReady_ = false;
    bool firstCoordSet_ = false;
    bool localDatumSet_ = false;
    int voidCount_ = 0;
};

/// A data set assembled in memory for writing: valid, and writable, once `finalize` succeeds.
class DEMBuilder : public DEMDataSet {
public:
    explicit DEMBuilder(int numProfiles);

    bool isInitialized() const { return initialized_; }
    DEMHeaderBuilder* headerBuilder() const { return headerBuilder_; }
    void setVoid(float v);
    bool hasProfileBuilder(int i) const;
    /// Steps to the next slot; `count` -1 keeps the builder there, any other count puts a new one there.
    bool nextProfileBuilder(int count);
    DEMProfileBuilder* currentProfileBuilder() const;
    /// With `count` -1 the builder in slot i; otherwise a new builder of `count` points replaces it.
    DEMProfileBuilder* getProfileBuilder(int i, int count);
    bool finalize();

private:
    DEMProfileBuilder* slot(int i) const;

    bool initialized_ = false;
    bool hasVoid_ = false;
    float void_;
    DEMHeaderBuilder* headerBuilder_ = nullptr; ///< Owned through the header slot.
};
