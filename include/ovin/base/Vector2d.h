#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Point2d.h>

namespace Ovin {

class Matrix2d;

/// A vector of the plane, y axis up, so angles grow counter-clockwise. Angles are in radians.
/// Setters and compound operators return the vector itself.
class OVIN_API Vector2d {
public:
    double x = 0;
    double y = 0;

    /// (0, 0).
    Vector2d() = default;
    Vector2d(double x0, double y0) : x(x0), y(y0) {}
    /// A copy is always a plain `Vector2d`.
    Vector2d(const Vector2d& other) = default;
    Vector2d& operator=(const Vector2d& other) = default;
    virtual ~Vector2d();

    virtual Vector2d& set(const Vector2d& v);
    virtual Vector2d& set(double newX, double newY);
    /// The linear part of `m`; a bottom row other than (0, 0, 1) divides as for a point.
    virtual Vector2d& transformBy(const Matrix2d& m);
    /// Turns by `angle`; results below 1e-10 in magnitude become 0; an angle of exactly 0 changes nothing.
    virtual Vector2d& rotate(double angle);
    virtual double length() const;
    /// The direction in [0, 2π); a vector with |x| ≤ 1e-10 is vertical.
    virtual double angle() const;
    /// The unsigned angle in [0, π]; NaN when either vector has no length.
    virtual double angleTo(const Vector2d& v) const;
    /// The angle from this vector to `v`, turning counter-clockwise, in [0, 2π).
    virtual double ccwAngleTo(const Vector2d& v) const;
    /// Unit length, a component within 1e-10 of 0 snapped to the axis; shorter than 1e-10 it stays as it is.
    virtual Vector2d& normalize();
    /// The unit vector as `normalize` makes it, without the length test: NaN for a zero vector.
    virtual Vector2d normal() const;
    virtual Vector2d& negate();
    /// (−y, x).
    virtual Vector2d perpVector() const;
    virtual double dotProduct(const Vector2d& v) const;
    /// The unit vectors differ by at most 1e-10.
    virtual bool isCodirectionalTo(const Vector2d& v) const;
    /// Same or opposite direction, within 1e-10 between the unit vectors.
    virtual bool isParallelTo(const Vector2d& v) const;
    /// Both components differ by at most 1e-10 (unlike `==`, which needs less than 1e-10).
    virtual bool isEqualTo(const Vector2d& v) const;
    /// The axis vector of the same length nearest in direction; ties go to the x axis.
    virtual Vector2d getOrthoVector() const;

    virtual Vector2d operator-() const;
    virtual Vector2d operator-(const Vector2d& v) const;
    virtual Vector2d& operator-=(const Vector2d& v);
    virtual Point2d operator-(const Point2d& p) const;
    virtual Point2d operator+(const Point2d& p) const;
    virtual Vector2d operator+(const Vector2d& v) const;
    virtual Vector2d& operator+=(const Vector2d& v);
    virtual Vector2d operator*(const double& s) const;
    virtual Vector2d& operator*=(const double& s);
    virtual Vector2d operator/(const double& s) const;
    virtual Vector2d& operator/=(const double& s);
    /// Both differences below 1e-10.
    virtual bool operator==(const Vector2d& v) const;
    virtual bool operator!=(const Vector2d& v) const;
};

/// A vector in image coordinates, y axis down: its angles and turns are counter-clockwise as seen on screen.
class OVIN_API VectorUL : public Vector2d {
public:
    VectorUL() = default;
    VectorUL(double x0, double y0) : Vector2d(x0, y0) {}
    /// Takes the components as they are.
    VectorUL(const Vector2d& v) : Vector2d(v) {}
    VectorUL(const VectorUL& other) = default;
    VectorUL& operator=(const VectorUL& other) = default;
    ~VectorUL() override;

    Vector2d& rotate(double angle) override;
    double angle() const override;
    double ccwAngleTo(const Vector2d& v) const override;
    /// A plain vector (−y, x).
    Vector2d perpVector() const override;
};

} // namespace Ovin
