#pragma once

#include <ovin/base/CopyCloned.h>

// Positions an image names: a geographic latitude and longitude, and a point of two or three coordinates.

#include <ovin/base/Export.h>
#include <ovin/codec/FormatCodecPropertyInterface.h>

namespace Ovin {

/// A geographic position held in arc seconds. The getters answer false, leaving their outputs alone, until a
/// position was set.
class OVIN_API FormatCodecLatLonProperty
    : public Ovin::CopyCloned<FormatCodecLatLonProperty, FormatCodecPropertyInterface> {
public:
    FormatCodecLatLonProperty();

    virtual bool getDegreesMinutesSeconds(int& degrees1, unsigned& minutes1, double& seconds1, int& degrees2,
                                          unsigned& minutes2, double& seconds2) const;
    virtual bool getDecimalDegrees(double& first, double& second) const;
    virtual bool getArcSeconds(double& first, double& second) const;
    /// Degrees -359 to 359, minutes below 60, seconds in [0, 60); a negative degree counts the minutes and
    /// seconds negative too. Nothing changes unless both coordinates are acceptable.
    virtual bool setDegreesMinutesSeconds(int degrees1, unsigned minutes1, double seconds1, int degrees2,
                                          unsigned minutes2, double seconds2);
    /// Both strictly between -360 and 360.
    virtual bool setDecimalDegrees(double first, double second);
    /// Both strictly between -1296000 and 1296000.
    virtual bool setArcSeconds(double first, double second);

private:
    double first_ = 0;
    double second_ = 0;
    bool valid_ = false;
};

/// A point of two or three coordinates, given as doubles or as integers. Once set, it keeps its geometry and
/// type: getters and setters of another arity or argument type answer false.
class OVIN_API FormatCodecPointProperty
    : public Ovin::CopyCloned<FormatCodecPointProperty, FormatCodecPropertyInterface> {
public:
    enum Geometry : int { kTwoDimensional = 0, kThreeDimensional = 1 };
    enum PointType : int { kDoublePoint = 0, kIntegerPoint = 1 };

    /// Not set.
    FormatCodecPointProperty();
    FormatCodecPointProperty(const double& x, const double& y);
    FormatCodecPointProperty(const double& x, const double& y, const double& z);
    FormatCodecPointProperty(const int& x, const int& y);
    FormatCodecPointProperty(const int& x, const int& y, const int& z);

    virtual bool getPoint(double& x, double& y) const;
    virtual bool getPoint(double& x, double& y, double& z) const;
    /// The coordinates rounded to the nearest integer.
    virtual bool getPoint(int& x, int& y) const;
    virtual bool getPoint(int& x, int& y, int& z) const;
    virtual bool setPoint(double x, double y);
    virtual bool setPoint(double x, double y, double z);
    virtual bool setPoint(int x, int y);
    virtual bool setPoint(int x, int y, int z);
    virtual Geometry getGeometry() const { return geometry_; }
    virtual PointType getPointType() const { return pointType_; }

private:
    void init();
    bool matches(Geometry geometry, PointType type) const;
    bool store(double x, double y, double z, Geometry geometry, PointType type);

    double x_ = 0;
    double y_ = 0;
    double z_ = 0;
    bool set_ = false;
    Geometry geometry_ = kTwoDimensional;
    PointType pointType_ = kDoublePoint;
};

} // namespace Ovin
