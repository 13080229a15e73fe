/*
 * Does the arithmetic of 2D and 3D points: differences give vectors, sums with vectors give
 * points, and a matrix maps a point in place. Equality goes through one tolerance test, so points
 * that differ by slight rounding compare equal.
 */
#include <ovin/base/Matrix2d.h>
#include <ovin/base/Point2d.h>

#include "base/Hypotenuse.h"

#include <cmath>

namespace Ovin {

namespace {

constexpr double kTolerance = 1e-10;

// Strict and absolute, whatever the size of the numbers. It is not transitive: 0 is near 0.8e-10
// and that is near 1.6e-10, but 0 is not near 1.6e-10.
bool near(double a, double b)
{
    return std::fabs(a - b) < kTolerance;
}

} // namespace

Point2d& Point2d::set(double newX, double newY)
{
    x = newX;
    y = newY;
    return *this;
}

Point2d& Point2d::set(int newX, int newY)
{
    x = newX;
    y = newY;
    return *this;
}

Point2d Point2d::operator+(const Vector2d& v) const
{
    return {x + v.x, y + v.y};
}

Point2d& Point2d::operator+=(const Vector2d& v)
{
    x += v.x;
    y += v.y;
    return *this;
}

Vector2d Point2d::operator-(const Point2d& p) const
{
    return {x - p.x, y - p.y};
}

double Point2d::distance(const Point2d& p) const
{
    return hypotenuse(p.x - x, p.y - y);
}

Point2d& Point2d::transformBy(const Matrix2d& m)
{
    // Both results are computed before set() writes x, since ty needs the old x.
    const double tx = m.m00 * x + m.m01 * y + m.m02;
    const double ty = m.m10 * x + m.m11 * y + m.m12;
    // With a bottom row of exactly 0, 0, 1 the divisor would be 1, so the division is skipped.
    if (m.m20 == 0 && m.m21 == 0 && m.m22 == 1)
        return set(tx, ty);
    const double w = 1 / (m.m20 * x + m.m21 * y + m.m22);
    return set(tx * w, ty * w);
}

bool Point2d::operator==(const Point2d& p) const
{
    return near(x, p.x) && near(y, p.y);
}

bool Point2d::operator!=(const Point2d& p) const
{
    // Beside a NaN nothing is equal, so everything differs.
    return !(*this == p);
}

Point3d& Point3d::set(double newX, double newY, double newZ)
{
    x = newX;
    y = newY;
    z = newZ;
    return *this;
}

Point3d& Point3d::set(int newX, int newY, int newZ)
{
    x = newX;
    y = newY;
    z = newZ;
    return *this;
}

bool Point3d::operator==(const Point3d& p) const
{
    return near(x, p.x) && near(y, p.y) && near(z, p.z);
}

} // namespace Ovin
