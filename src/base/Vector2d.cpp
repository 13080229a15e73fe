/*
 * Implements arithmetic, comparison and angles of 2D vectors for a y axis pointing up and, in
 * VectorUL, for one pointing down. ccwAngleTo() is built from angle() and rotate(), so in either
 * class these two must agree on the sense of turning. Rotated and normalized components close to 0
 * are snapped to it, which keeps rounding noise from moving a vector off its axis.
 */
#include <ovin/base/Matrix2d.h>
#include <ovin/base/Vector2d.h>

#include <cmath>
#include <numbers>

namespace Ovin {

namespace {

constexpr double kTolerance = 1e-10;
constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kThreeHalvesPi = 4.71238898038469;
constexpr double kTwoPi = 6.283185307179586;

// cos(π/2) comes out as about 6e-17; without this a quarter turn of (1, 0) would leave that in x
// instead of 0.
double snapped(double value)
{
    return std::fabs(value) < kTolerance ? 0.0 : value;
}

/// The direction of (x, y) in [0, 2π) for a y axis pointing up.
double upAngle(double x, double y)
{
    // A near-zero x is no use as a divisor, so the sign of y decides. The zero vector thus has the
    // angle π/2.
    if (std::fabs(x) <= kTolerance)
        return y >= 0 ? kHalfPi : kThreeHalvesPi;
    // atan() covers the right half-plane alone. (-1, -1) gives π/4 and, with π added, 5π/4; (1,
    // -1) gives -π/4 and, with 2π added, 7π/4.
    double a = std::atan(y / x);
    if (std::fabs(a) <= kTolerance)
        a = 0;
    if (x < 0)
        a += kPi;
    if (a < 0)
        a += kTwoPi;
    return a;
}

/// (x, y) scaled to unit length with its near-zero component snapped to the axis.
Vector2d unit(double x, double y, double length)
{
    double u = x * (1 / length);
    double v = y * (1 / length);
    if (std::fabs(u) <= kTolerance) {
        u = 0;
        v = v > 0 ? 1 : -1;
    } else if (std::fabs(v) <= kTolerance) {
        v = 0;
        u = u > 0 ? 1 : -1;
    }
    return {u, v};
}

} // namespace

Vector2d::~Vector2d() = default;

Vector2d& Vector2d::set(const Vector2d& v)
{
    x = v.x;
    y = v.y;
    return *this;
}

Vector2d& Vector2d::set(double newX, double newY)
{
    x = newX;
    y = newY;
    return *this;
}

Vector2d& Vector2d::transformBy(const Matrix2d& m)
{
    // The translation column is left out, as a vector has no position.
    const double tx = m.m00 * x + m.m01 * y;
    const double ty = m.m10 * x + m.m11 * y;
    if (m.m20 == 0 && m.m21 == 0 && m.m22 == 1) {
        x = tx;
        y = ty;
    } else {
        const double w = 1 / (m.m20 * x + m.m21 * y + m.m22);
        x = tx * w;
        y = ty * w;
    }
    return *this;
}

Vector2d& Vector2d::rotate(double angle)
{
    if (angle == 0)
        return *this;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double rx = c * x - s * y;
    const double ry = s * x + c * y;
    x = snapped(rx);
    y = snapped(ry);
    return *this;
}

double Vector2d::length() const
{
    return std::sqrt(x * x + y * y);
}

double Vector2d::angle() const
{
    return upAngle(x, y);
}

double Vector2d::angleTo(const Vector2d& v) const
{
    const double c = dotProduct(v) / (length() * v.length());
    // Rounding can push the cosine of parallel vectors slightly past 1 or -1, where acos() would
    // give NaN.
    if (c > 1)
        return 0;
    if (c < -1)
        return kPi;
    return std::acos(c);
}

double Vector2d::ccwAngleTo(const Vector2d& v) const
{
    // Turning v back by this vector's angle puts this vector on the x axis, so the angle of the
    // turned v is the one wanted: from (0, 1) to (-1, 0) it is π/2.
    Vector2d turned(v);
    turned.rotate(-angle());
    return turned.angle();
}

Vector2d& Vector2d::normalize()
{
    const double length = this->length();
    // Vectors too short to have a reliable direction, and those with a NaN length, are left
    // unchanged.
    if (!(length > kTolerance))
        return *this;
    return set(unit(x, y, length));
}

Vector2d Vector2d::normal() const
{
    return unit(x, y, length());
}

Vector2d& Vector2d::negate()
{
    x = -x;
    y = -y;
    return *this;
}

Vector2d Vector2d::perpVector() const
{
    return {-y, x};
}

double Vector2d::dotProduct(const Vector2d& v) const
{
    return x * v.x + y * v.y;
}

bool Vector2d::isCodirectionalTo(const Vector2d& v) const
{
    Vector2d a(*this);
    Vector2d b(v);
    a.normalize();
    b.normalize();
    return (a - b).length() <= kTolerance;
}

bool Vector2d::isParallelTo(const Vector2d& v) const
{
    const Vector2d u = normal();
    Vector2d w = v.normal();
    // Opposite directions count as parallel too, so one of them is flipped before the comparison.
    if (u.dotProduct(w) < 0)
        w.negate();
    return (u - w).length() <= kTolerance;
}

bool Vector2d::isEqualTo(const Vector2d& v) const
{
    return std::fabs(x - v.x) <= kTolerance && std::fabs(y - v.y) <= kTolerance;
}

Vector2d Vector2d::getOrthoVector() const
{
    const double length = this->length();
    // The larger component picks the axis and the sign, and the full length is kept: (3, -4) gives
    // (0, -5). A tie goes to x.
    if (std::fabs(x) >= std::fabs(y))
        return {x >= 0 ? length : -length, 0};
    return {0, y >= 0 ? length : -length};
}

Vector2d Vector2d::operator-() const
{
    return {-x, -y};
}

Vector2d Vector2d::operator-(const Vector2d& v) const
{
    return {x - v.x, y - v.y};
}

Vector2d& Vector2d::operator-=(const Vector2d& v)
{
    x -= v.x;
    y -= v.y;
    return *this;
}

Point2d Vector2d::operator-(const Point2d& p) const
{
    return {x - p.x, y - p.y};
}

Point2d Vector2d::operator+(const Point2d& p) const
{
    return {x + p.x, y + p.y};
}

Vector2d Vector2d::operator+(const Vector2d& v) const
{
    return {x + v.x, y + v.y};
}

Vector2d& Vector2d::operator+=(const Vector2d& v)
{
    x += v.x;
    y += v.y;
    return *this;
}

Vector2d Vector2d::operator*(const double& s) const
{
    return {x * s, y * s};
}

Vector2d& Vector2d::operator*=(const double& s)
{
    x *= s;
    y *= s;
    return *this;
}

Vector2d Vector2d::operator/(const double& s) const
{
    return {x / s, y / s};
}

Vector2d& Vector2d::operator/=(const double& s)
{
    x /= s;
    y /= s;
    return *this;
}

bool Vector2d::operator==(const Vector2d& v) const
{
    return std::fabs(x - v.x) < kTolerance && std::fabs(y - v.y) < kTolerance;
}

bool Vector2d::operator!=(const Vector2d& v) const
{
    return !(*this == v);
}

VectorUL::~VectorUL() = default;

// The signs of s are swapped against Vector2d::rotate(), so that a positive angle still turns
// counterclockwise with y pointing down.
Vector2d& VectorUL::rotate(double angle)
{
    if (angle == 0)
        return *this;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double rx = c * x + s * y;
    const double ry = c * y - s * x;
    x = snapped(rx);
    y = snapped(ry);
    return *this;
}

double VectorUL::angle() const
{
    // This differs from upAngle(x, -y) for y = 0: the zero vector gives 3π/2 here.
    if (std::fabs(x) <= kTolerance)
        return y >= 0 ? kThreeHalvesPi : kHalfPi;
    return upAngle(x, -y);
}

double VectorUL::ccwAngleTo(const Vector2d& v) const
{
    VectorUL turned(v);
    turned.rotate(-angle());
    return turned.angle();
}

// (1, 0) gives (0, 1) as in Vector2d, but with y pointing down that lies at the angle 3π/2.
Vector2d VectorUL::perpVector() const
{
    return {-y, x};
}

} // namespace Ovin
