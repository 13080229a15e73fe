/*
 * Implements plane transformations as 3×3 matrices that act on column vectors, with the axes in
 * the first two columns and the translation in the third. In a product the right-hand matrix
 * therefore acts first. The `setTo` methods replace the whole matrix and return it for chaining,
 * and the static makers call them on a fresh matrix. Rotation, scaling and point mirroring share
 * one helper that moves the centre to the origin and back, while aligning two coordinate systems
 * combines a product with an inverse.
 */
#include <ovin/base/Matrix2d.h>

#include <cmath>
#include <numbers>
#include <utility>

namespace Ovin {

namespace {

// The length below which `isSingular()` takes an axis as having collapsed.
constexpr double kTolerance = 1e-10;

} // namespace

const Matrix2d Matrix2d::kIdentity;

Matrix2d::Matrix2d(double a00, double a01, double a02, double a10, double a11, double a12, double a20, double a21,
                   double a22)
    : m00(a00), m01(a01), m02(a02), m10(a10), m11(a11), m12(a12), m20(a20), m21(a21), m22(a22)
{}

Matrix2d& Matrix2d::setToIdentity()
{
    return *this = Matrix2d();
}

Matrix2d Matrix2d::operator*(const Matrix2d& b) const
{
    const Matrix2d& a = *this;
    return {a.m00 * b.m00 + a.m01 * b.m10 + a.m02 * b.m20, a.m00 * b.m01 + a.m01 * b.m11 + a.m02 * b.m21,
            a.m00 * b.m02 + a.m01 * b.m12 + a.m02 * b.m22, a.m10 * b.m00 + a.m11 * b.m10 + a.m12 * b.m20,
            a.m10 * b.m01 + a.m11 * b.m11 + a.m12 * b.m21, a.m10 * b.m02 + a.m11 * b.m12 + a.m12 * b.m22,
            a.m20 * b.m00 + a.m21 * b.m10 + a.m22 * b.m20, a.m20 * b.m01 + a.m21 * b.m11 + a.m22 * b.m21,
            a.m20 * b.m02 + a.m21 * b.m12 + a.m22 * b.m22};
}

Matrix2d& Matrix2d::operator*=(const Matrix2d& b)
{
    // The product is a complete new matrix before it is assigned, so `b` may be this very matrix.
    return *this = *this * b;
}

Matrix2d& Matrix2d::postMultBy(const Matrix2d& b)
{
    return *this = *this * b;
}

// `a` acts after what this matrix already does; with `postMultBy()` the argument acts before it.
Matrix2d& Matrix2d::preMultBy(const Matrix2d& a)
{
    return *this = a * *this;
}

Matrix2d& Matrix2d::setToProduct(const Matrix2d& a, const Matrix2d& b)
{
    return *this = a * b;
}

Matrix2d Matrix2d::transpose() const
{
    return Matrix2d(*this).transposeIt();
}

Matrix2d& Matrix2d::transposeIt()
{
    std::swap(m01, m10);
    std::swap(m02, m20);
    std::swap(m12, m21);
    return *this;
}

// Changes only the offset and keeps the axes, unlike `setToTranslation()`, which resets them
// first.
Matrix2d& Matrix2d::setTranslation(const Vector2d& v)
{
    m02 = v.x;
    m12 = v.y;
    return *this;
}

Vector2d Matrix2d::translation() const
{
    return {m02, m12};
}

Matrix2d& Matrix2d::setToTranslation(const Vector2d& v)
{
    setToIdentity();
    return setTranslation(v);
}

Matrix2d Matrix2d::translation(const Vector2d& v)
{
    return Matrix2d().setToTranslation(v);
}

namespace {

/// T(c) · k · T(−c).
Matrix2d aboutCentre(const Matrix2d& k, const Point2d& c)
{
    // Each `preMultBy()` adds a step that acts later. Scaling by 2 about (3, 0): x becomes x − 3,
    // then 2x − 6, then 2x − 3, so the centre 3 stays at 3.
    Matrix2d m;
    m.setToTranslation(Vector2d(-c.x, -c.y));
    m.preMultBy(k);
    m.preMultBy(Matrix2d::translation(Vector2d(c.x, c.y)));
    return m;
}

} // namespace

// The angle is in radians and turns the x axis towards the y axis: π/2 about (1, 0) takes (2, 0)
// to (1, 1).
Matrix2d& Matrix2d::setToRotation(double angle, const Point2d& centre)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return *this = aboutCentre(Matrix2d(c, -s, 0, s, c, 0), centre);
}

Matrix2d Matrix2d::rotation(double angle, const Point2d& centre)
{
    return Matrix2d().setToRotation(angle, centre);
}

Matrix2d& Matrix2d::setToScaling(double sx, double sy, const Point2d& centre)
{
    return *this = aboutCentre(Matrix2d(sx, 0, 0, 0, sy, 0), centre);
}

Matrix2d& Matrix2d::setToScaling(double s, const Point2d& centre)
{
    return setToScaling(s, s, centre);
}

Matrix2d Matrix2d::scaling(double s, const Point2d& centre)
{
    return Matrix2d().setToScaling(s, centre);
}

Matrix2d& Matrix2d::setToMirroring(const Point2d& p)
{
    // Mirroring in a point is a half turn, (x, y) to (2p.x − x, 2p.y − y). It keeps orientation,
    // so `isConformal()` reports it as a rotation by π and not as mirrored.
    return setToRotation(std::numbers::pi, p);
}

Matrix2d Matrix2d::mirroring(const Point2d& p)
{
    return Matrix2d().setToMirroring(p);
}

Matrix2d& Matrix2d::setCoordSystem(const Point2d& origin, const Vector2d& xAxis, const Vector2d& yAxis)
{
    // The axes become columns as given, without being normalised or made perpendicular: (1, 0)
    // maps to `origin` + `xAxis`.
    return *this = Matrix2d(xAxis.x, yAxis.x, origin.x, xAxis.y, yAxis.y, origin.y);
}

void Matrix2d::getCoordSystem(Point2d& origin, Vector2d& xAxis, Vector2d& yAxis) const
{
    xAxis.set(m00, m10);
    yAxis.set(m01, m11);
    origin.set(m02, m12);
}

Matrix2d& Matrix2d::setToAlignCoordSys(const Point2d& o1, const Vector2d& x1, const Vector2d& y1, const Point2d& o2,
                                       const Vector2d& x2, const Vector2d& y2)
{
    Matrix2d from;
    from.setCoordSystem(o1, x1, y1);
    Matrix2d to;
    to.setCoordSystem(o2, x2, y2);
    // The inverse turns a point into coordinates within the first system, and `to` places those in
    // the second. The axes `x1` and `y1` must not be parallel, or there is no inverse.
    return *this = to * from.inverse();
}

Matrix2d Matrix2d::alignCoordSys(const Point2d& o1, const Vector2d& x1, const Vector2d& y1, const Point2d& o2,
                                 const Vector2d& x2, const Vector2d& y2)
{
    return Matrix2d().setToAlignCoordSys(o1, x1, y1, o2, x2, y2);
}

double Matrix2d::det() const
{
    // Takes in the 2×2 part alone. It is negative when the matrix mirrors.
    return m00 * m11 - m10 * m01;
}

Matrix2d Matrix2d::inverse() const
{
    // Cofactors Cij of element (i, j); the inverse's element (i, j) is Cji / d.
    const double c00 = m11 * m22 - m12 * m21;
    const double c01 = m12 * m20 - m10 * m22;
    const double c02 = m10 * m21 - m11 * m20;
    const double c10 = m02 * m21 - m01 * m22;
    const double c11 = m00 * m22 - m02 * m20;
    const double c12 = m01 * m20 - m00 * m21;
    const double c20 = m01 * m12 - m02 * m11;
    const double c21 = m02 * m10 - m00 * m12;
    const double c22 = m00 * m11 - m01 * m10;
    // Expands the full determinant along the first row. It must not be zero, or `r` is infinite
    // and the elements become infinite or NaN. For x' = 2x + 3, y' = 2y it is 4: `c00` = 2 gives
    // 0.5 and `c20` = −6 gives the offset −1.5.
    const double r = 1 / (m00 * c00 + m01 * c01 + m02 * c02);
    return {c00 * r, c10 * r, c20 * r, c01 * r, c11 * r, c21 * r, c02 * r, c12 * r, c22 * r};
}

Matrix2d& Matrix2d::invert()
{
    return *this = inverse();
}

double Matrix2d::scale() const
{
    // The length of the first row, which is the factor for all directions only if the matrix is
    // conformal.
    return std::sqrt(m00 * m00 + m01 * m01);
}

bool Matrix2d::isSingular() const
{
    const Vector2d xAxis(m00, m10);
    const Vector2d yAxis(m01, m11);
    // Lengths come first, because an axis of no length has no direction to compare.
    if (xAxis.length() < kTolerance || yAxis.length() < kTolerance)
        return true;
    return xAxis.isParallelTo(yAxis);
}

bool Matrix2d::isConformal(double& scale, double& angle, bool& mirrored, Vector2d& axis) const
{
    const double a = m00, b = m01, c = m10, d = m11;
    // `scale` is written even when the answer is false; the other results are set only on a match,
    // and `axis` only for a mirrored matrix.
    scale = std::sqrt(a * a + c * c);
    if (scale < 1e-7)
        return false;
    // The tolerance grows with the scale, so large matrices are allowed proportionally larger
    // rounding errors.
    const double t = 1e-7 * scale;
    if (std::fabs(a * b + c * d) > t)
        return false;
    // Equal diagonal and opposite off-diagonal elements mean a rotation with uniform scale.
    if (std::fabs(a - d) < t && std::fabs(c + b) < t) {
        mirrored = false;
        angle = std::atan2(c, a);
        return true;
    }
    if (std::fabs(d + a) < t && std::fabs(c - b) < t) {
        mirrored = true;
        angle = 0;
        // Both forms point along the mirror line; the sign of `a` selects the one that does not
        // cancel. With a = −1, c = 0 the first gives (0, 2), the y axis, where the second would
        // give (0, 0), which cannot be normalised.
        if (a < 0)
            axis.set(c, scale - a);
        else
            axis.set(scale + a, c);
        axis.normalize();
        return true;
    }
    return false;
}

bool Matrix2d::isEqualTo(const Matrix2d& other) const
{
    // Compares column by column with the vectors' own `isEqualTo()`; the last row is not compared.
    return Vector2d(m00, m10).isEqualTo(Vector2d(other.m00, other.m10)) &&
           Vector2d(m01, m11).isEqualTo(Vector2d(other.m01, other.m11)) &&
           Vector2d(m02, m12).isEqualTo(Vector2d(other.m02, other.m12));
}

} // namespace Ovin
