/*
 * Implements two position properties, a latitude and longitude pair and a point. The pair is held
 * in arc seconds, and the other notations are converted on the way in and out, so that setters end
 * in setArcSeconds and getters fail until it has succeeded once. The point keeps its coordinates
 * as doubles together with its geometry and number type, and getters answer only for the same
 * combination.
 */
#include <ovin/codec/FormatCodecPositionProperties.h>

#include "base/Rounding.h"

#include <cmath>

namespace Ovin {

namespace {

constexpr double kSecondsPerDegree = 3600.0;
// 1,296,000 arc seconds; setArcSeconds accepts values strictly between minus and plus this limit.
constexpr double kFullCircleSeconds = 360.0 * kSecondsPerDegree;

/// Arc seconds of one coordinate, or false when a part is out of range.
bool toArcSeconds(int degrees, unsigned minutes, double seconds, double& arcSeconds)
{
    // The seconds test is negated as a whole so that NaN, which fails both comparisons, is refused
    // too.
    if (degrees < -359 || degrees > 359 || minutes >= 60 || !(seconds >= 0.0 && seconds < 60.0))
        return false;
    const double parts = minutes * 60.0 + seconds;
    // Minutes and seconds come unsigned and must push away from zero, so they take the sign of the
    // degrees: -10 degrees 30 minutes is -36000 - 1800 = -37800.
    arcSeconds = degrees * kSecondsPerDegree + (degrees < 0 ? -parts : parts);
    return true;
}

void fromArcSeconds(double arcSeconds, int& degrees, unsigned& minutes, double& seconds)
{
    // Truncation goes toward zero, so the remainder has the sign of the input: -37800 gives -10
    // degrees and a rest of -1800, then 30 minutes and 0 seconds once fabs has dropped the sign.
    degrees = static_cast<int>(std::trunc(arcSeconds / kSecondsPerDegree));
    const double rest = arcSeconds - degrees * kSecondsPerDegree;
    const double wholeMinutes = std::trunc(rest / 60.0);
    minutes = static_cast<unsigned>(std::fabs(wholeMinutes));
    seconds = std::fabs(rest - wholeMinutes * 60.0);
}

} // namespace

FormatCodecLatLonProperty::FormatCodecLatLonProperty()
{
    identifier_ = kPropertyLatLon;
    dataType_ = kDataStructured;
    level_ = 1;
}

bool FormatCodecLatLonProperty::getDegreesMinutesSeconds(int& degrees1, unsigned& minutes1, double& seconds1,
                                                         int& degrees2, unsigned& minutes2, double& seconds2) const
{
    // Before a pair has been stored the outputs are left untouched, so callers must check the
    // result.
    if (!valid_)
        return false;
    fromArcSeconds(first_, degrees1, minutes1, seconds1);
    fromArcSeconds(second_, degrees2, minutes2, seconds2);
    return true;
}

bool FormatCodecLatLonProperty::getDecimalDegrees(double& first, double& second) const
{
    if (!valid_)
        return false;
    first = first_ / kSecondsPerDegree;
    second = second_ / kSecondsPerDegree;
    return true;
}

bool FormatCodecLatLonProperty::getArcSeconds(double& first, double& second) const
{
    if (!valid_)
        return false;
    first = first_;
    second = second_;
    return true;
}

bool FormatCodecLatLonProperty::setDegreesMinutesSeconds(int degrees1, unsigned minutes1, double seconds1, int degrees2,
                                                         unsigned minutes2, double seconds2)
{
    // Both coordinates are converted into locals first; an error in the second then can't leave
    // the first already changed.
    double first = 0, second = 0;
    if (!toArcSeconds(degrees1, minutes1, seconds1, first) || !toArcSeconds(degrees2, minutes2, seconds2, second))
        return false;
    return setArcSeconds(first, second);
}

bool FormatCodecLatLonProperty::setDecimalDegrees(double first, double second)
{
    // Exactly 360 degrees is out of range at either end, and NaN fails both comparisons.
    auto inRange = [](double degrees) { return degrees > -360.0 && degrees < 360.0; };
    if (!inRange(first) || !inRange(second))
        return false;
    return setArcSeconds(first * kSecondsPerDegree, second * kSecondsPerDegree);
}

// The one place that stores the pair and marks it valid. A refused call keeps the earlier pair and
// its validity.
bool FormatCodecLatLonProperty::setArcSeconds(double first, double second)
{
    auto inRange = [](double seconds) { return seconds > -kFullCircleSeconds && seconds < kFullCircleSeconds; };
    if (!inRange(first) || !inRange(second))
        return false;
    first_ = first;
    second_ = second;
    valid_ = true;
    return true;
}

FormatCodecPointProperty::FormatCodecPointProperty()
{
    init();
}

// Constructing with coordinates also fixes the kind of point, because it goes through store; the
// default constructor leaves the kind open until the first setPoint.
FormatCodecPointProperty::FormatCodecPointProperty(const double& x, const double& y)
{
    init();
    store(x, y, 0, kTwoDimensional, kDoublePoint);
}

FormatCodecPointProperty::FormatCodecPointProperty(const double& x, const double& y, const double& z)
{
    init();
    store(x, y, z, kThreeDimensional, kDoublePoint);
}

FormatCodecPointProperty::FormatCodecPointProperty(const int& x, const int& y)
{
    init();
    store(x, y, 0, kTwoDimensional, kIntegerPoint);
}

FormatCodecPointProperty::FormatCodecPointProperty(const int& x, const int& y, const int& z)
{
    init();
    store(x, y, z, kThreeDimensional, kIntegerPoint);
}

void FormatCodecPointProperty::init()
{
    identifier_ = kPropertyPoint;
    dataType_ = kDataStructured;
    level_ = 1;
}

// False for every combination until a point has been stored, which is how getPoint fails on an
// empty property.
bool FormatCodecPointProperty::matches(Geometry geometry, PointType type) const
{
    return set_ && geometry_ == geometry && pointType_ == type;
}

bool FormatCodecPointProperty::store(double x, double y, double z, Geometry geometry, PointType type)
{
    // The first store settles geometry and number type for good. A property made from two ints
    // takes new int pairs but refuses doubles or a third coordinate, keeping its old point.
    if (set_ && !matches(geometry, type))
        return false;
    x_ = x;
    y_ = y;
    z_ = z;
    geometry_ = geometry;
    pointType_ = type;
    set_ = true;
    return true;
}

bool FormatCodecPointProperty::getPoint(double& x, double& y) const
{
    if (!matches(kTwoDimensional, kDoublePoint))
        return false;
    x = x_;
    y = y_;
    return true;
}

bool FormatCodecPointProperty::getPoint(double& x, double& y, double& z) const
{
    if (!matches(kThreeDimensional, kDoublePoint))
        return false;
    x = x_;
    y = y_;
    z = z_;
    return true;
}

bool FormatCodecPointProperty::getPoint(int& x, int& y) const
{
    if (!matches(kTwoDimensional, kIntegerPoint))
        return false;
    // A 32-bit int fits a double exactly, so the stored number is whole and rounding returns the
    // int that was set.
    x = roundToEven(x_);
    y = roundToEven(y_);
    return true;
}

bool FormatCodecPointProperty::getPoint(int& x, int& y, int& z) const
{
    if (!matches(kThreeDimensional, kIntegerPoint))
        return false;
    x = roundToEven(x_);
    y = roundToEven(y_);
    z = roundToEven(z_);
    return true;
}

bool FormatCodecPointProperty::setPoint(double x, double y)
{
    return store(x, y, 0, kTwoDimensional, kDoublePoint);
}

bool FormatCodecPointProperty::setPoint(double x, double y, double z)
{
    return store(x, y, z, kThreeDimensional, kDoublePoint);
}

// The argument types choose the overload and with it the point type; z is stored as 0 but can't be
// read through the two-dimensional getters.
bool FormatCodecPointProperty::setPoint(int x, int y)
{
    return store(x, y, 0, kTwoDimensional, kIntegerPoint);
}

bool FormatCodecPointProperty::setPoint(int x, int y, int z)
{
    return store(x, y, z, kThreeDimensional, kIntegerPoint);
}

} // namespace Ovin
