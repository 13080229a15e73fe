#pragma once

#include <ovin/base/Export.h>

namespace Ovin {

class Vector2d;
class Matrix2d;

/// A point of the plane. Points within 1e-10 of each other on both axes are equal.
class OVIN_API Point2d {
public:
    double x = 0;
    double y = 0;

    Point2d() = default;
    Point2d(double x0, double y0) : x(x0), y(y0) {}
    Point2d(int x0, int y0) : x(x0), y(y0) {}

    Point2d& set(double newX, double newY);
    Point2d& set(int newX, int newY);

    Point2d operator+(const Vector2d& v) const;
    Point2d& operator+=(const Vector2d& v);
    /// The vector from `p` to this point.
    Vector2d operator-(const Point2d& p) const;
    double distance(const Point2d& p) const;
    /// Maps the point by `m`; a bottom row other than (0, 0, 1) divides by the third coordinate.
    Point2d& transformBy(const Matrix2d& m);

    /// Both differences below 1e-10.
    bool operator==(const Point2d& p) const;
    /// A difference of at least 1e-10; so with a NaN coordinate both `==` and `!=` are false.
    bool operator!=(const Point2d& p) const;
};

/// A point of space, such as the insertion point of a georeference.
class OVIN_API Point3d {
public:
    double x = 0;
    double y = 0;
    double z = 0;

    Point3d() = default;
    Point3d(double x0, double y0, double z0) : x(x0), y(y0), z(z0) {}
    Point3d(int x0, int y0, int z0) : x(x0), y(y0), z(z0) {}

    Point3d& set(double newX, double newY, double newZ);
    Point3d& set(int newX, int newY, int newZ);

    /// All three differences below 1e-10.
    bool operator==(const Point3d& p) const;
    bool operator!=(const Point3d& p) const { return !(*this == p); }
};

} // namespace Ovin

// Point arithmetic yields vectors.
#include <ovin/base/Vector2d.h>
