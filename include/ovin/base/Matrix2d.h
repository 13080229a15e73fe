#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Point2d.h>
#include <ovin/base/Vector2d.h>

namespace Ovin {

/// A 3 × 3 plane transform, row by row, applied to columns (x, y, 1): the translation is (m02, m12).
/// Products read right to left: in a · b, b is applied first.
class OVIN_API Matrix2d {
public:
    double m00 = 1, m01 = 0, m02 = 0;
    double m10 = 0, m11 = 1, m12 = 0;
    double m20 = 0, m21 = 0, m22 = 1;

    /// The identity.
    static const Matrix2d kIdentity;

    /// The identity.
    Matrix2d() = default;
    Matrix2d(double a00, double a01, double a02, double a10, double a11, double a12, double a20 = 0, double a21 = 0,
             double a22 = 1);

    Matrix2d& setToIdentity();

    Matrix2d operator*(const Matrix2d& b) const;
    Matrix2d& operator*=(const Matrix2d& b);
    /// this = this · b.
    Matrix2d& postMultBy(const Matrix2d& b);
    /// this = a · this.
    Matrix2d& preMultBy(const Matrix2d& a);
    /// this = a · b; either may be this matrix.
    Matrix2d& setToProduct(const Matrix2d& a, const Matrix2d& b);

    Matrix2d transpose() const;
    Matrix2d& transposeIt();

    /// Sets (m02, m12) alone.
    Matrix2d& setTranslation(const Vector2d& v);
    Vector2d translation() const;
    Matrix2d& setToTranslation(const Vector2d& v);
    static Matrix2d translation(const Vector2d& v);

    /// Counter-clockwise by `angle` radians about `centre`.
    Matrix2d& setToRotation(double angle, const Point2d& centre);
    static Matrix2d rotation(double angle, const Point2d& centre);
    Matrix2d& setToScaling(double sx, double sy, const Point2d& centre);
    Matrix2d& setToScaling(double s, const Point2d& centre);
    static Matrix2d scaling(double s, const Point2d& centre);
    /// The point reflection through `p`.
    Matrix2d& setToMirroring(const Point2d& p);
    static Matrix2d mirroring(const Point2d& p);

    /// The matrix that takes (s, t) to origin + s·xAxis + t·yAxis.
    Matrix2d& setCoordSystem(const Point2d& origin, const Vector2d& xAxis, const Vector2d& yAxis);
    void getCoordSystem(Point2d& origin, Vector2d& xAxis, Vector2d& yAxis) const;
    /// Takes o1 + s·x1 + t·y1 to o2 + s·x2 + t·y2.
    Matrix2d& setToAlignCoordSys(const Point2d& o1, const Vector2d& x1, const Vector2d& y1, const Point2d& o2,
                                 const Vector2d& x2, const Vector2d& y2);
    static Matrix2d alignCoordSys(const Point2d& o1, const Vector2d& x1, const Vector2d& y1, const Point2d& o2,
                                  const Vector2d& x2, const Vector2d& y2);

    /// The determinant of the linear part.
    double det() const;
    /// The full 3 × 3 inverse; a singular matrix gives values that are not finite.
    Matrix2d inverse() const;
    Matrix2d& invert();
    /// The length of the first row's linear part.
    double scale() const;
    /// An axis shorter than 1e-10, or two parallel axes.
    bool isSingular() const;
    /// A rotation (mirrored false, `angle` set) or a reflection about `axis` (mirrored true, angle 0), both
    /// with a uniform `scale`, which is written whatever the answer.
    bool isConformal(double& scale, double& angle, bool& mirrored, Vector2d& axis) const;

    /// The top two rows agree within 1e-10; the bottom row is not compared.
    bool isEqualTo(const Matrix2d& other) const;
    bool operator==(const Matrix2d& other) const { return isEqualTo(other); }
    bool operator!=(const Matrix2d& other) const { return !isEqualTo(other); }
};

} // namespace Ovin
