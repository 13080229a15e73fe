/*
 * Pins the numeric conventions of points, vectors and 2D matrices, above all where results are
 * snapped, compared within a tolerance or left undefined. Whether a difference of exactly 1e-10
 * counts as equal depends on the type and the call. Vector2d has y pointing up and VectorUL has it
 * pointing down, which reverses the sense of a turn. Matrices act on column vectors, so the
 * right-hand factor of a product applies first.
 */
#include <ovin/base/Geometry.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Ovin;

namespace {

constexpr double kPi = std::numbers::pi;

// Compares the components exactly. The vector's own == would accept a leftover of 1e-16 and hide
// whether a result was snapped.
void expectComponents(const Vector2d& v, double x, double y)
{
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
}

} // namespace

TEST(Point2d, ComparesWithinStrictTolerance)
{
    // A difference equal to the tolerance already counts as different; 5e-11 is within it.
    EXPECT_FALSE(Point2d(0.0, 0.0) == Point2d(1e-10, 0.0));
    EXPECT_TRUE(Point2d(0.0, 0.0) != Point2d(1e-10, 0.0));
    EXPECT_TRUE(Point2d(1.0, 2.0) == Point2d(1.0 + 5e-11, 2.0 - 5e-11));
    EXPECT_FALSE(Point2d(1.0, 2.0) != Point2d(1.0 + 5e-11, 2.0));
    const Point2d nan(NAN, 0.0);
    // Beside a NaN nothing is equal, and so everything differs, for points and vectors alike.
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(nan != nan);
    EXPECT_TRUE(nan != Point2d(0.0, 0.0));
    EXPECT_TRUE(Point3d(NAN, 0.0, 0.0) != Point3d(NAN, 0.0, 0.0));
    EXPECT_TRUE(Vector2d(NAN, 0.0) != Vector2d(NAN, 0.0));
    EXPECT_TRUE(Point3d(1, 2, 3) == Point3d(1.0, 2.0, 3.0));
    EXPECT_TRUE(Point3d() != Point3d(0.0, 0.0, 1e-10));
}

TEST(Point2d, MovesMeasuresAndTransforms)
{
    const Point2d p(1, 2);
    const Vector2d d = Point2d(4.0, 6.0) - p;
    expectComponents(d, 3, 4);
    EXPECT_EQ(p.distance(Point2d(4, 6)), 5);
    EXPECT_TRUE(p + d == Point2d(4, 6));

    Point2d moved = p;
    moved.transformBy(Matrix2d::translation(Vector2d(10, 20)));
    EXPECT_TRUE(moved == Point2d(11, 22));

    // A bottom row other than (0, 0, 1) divides by w = m20·x + m21·y + m22, for points and vectors alike.
    Matrix2d projective;
    // With w = 2 the point (2, 6) becomes ((2 + 4) / 2, 6 / 2) = (3, 3).
    projective.m02 = 4;
    projective.m22 = 2;
    Point2d q(2, 6);
    q.transformBy(projective);
    EXPECT_TRUE(q == Point2d(3, 3));
    // A vector takes no translation, so m02 drops out and only the division by w remains: (1, 3).
    Vector2d v(2, 6);
    v.transformBy(projective);
    expectComponents(v, 1, 3);
}

TEST(Vector2d, DefaultIsZeroAndComparisonsDifferAtTheTolerance)
{
    expectComponents(Vector2d(), 0, 0);
    expectComponents(VectorUL(), 0, 0);
    // At exactly 1e-10 the operators say different while isEqualTo says equal, so one cannot
    // simply replace the other.
    const Vector2d a(0, 0), b(1e-10, 0);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a.isEqualTo(b));
}

TEST(Vector2d, RotationSnapsSmallResultsButNotAZeroTurn)
{
    // The cosine of the nearest double to π/2 is about 6e-17, not 0. Without snapping, x would
    // keep a trace of it and the exact comparison would fail.
    Vector2d v(3, 0);
    v.rotate(kPi / 2);
    expectComponents(v, 0, 3);

    // A turn by zero must leave the vector untouched; the same snapping would wipe out the 1e-12.
    Vector2d tiny(1, 1e-12);
    tiny.rotate(0);
    expectComponents(tiny, 1, 1e-12);

    // Turning counter-clockwise on screen moves +x towards −y.
    VectorUL screen(3, 0);
    screen.rotate(kPi / 2);
    expectComponents(screen, 0, -3);
}

TEST(Vector2d, AnglesFollowTheirAxis)
{
    // The up and down angles of a vector add up to a full turn, 2π. A y of -1e-11 is within the
    // tolerance and counts as lying on the axis, so both give exactly half a turn. The zero vector
    // has an agreed angle, a quarter turn when y points up, instead of a NaN.
    const struct {
        double x, y;
        double up, down;
    } cases[] = {
        {0, 0, kPi / 2, 3 * kPi / 2},  {1, 1, kPi / 4, 5.497787143782138}, {-1, -1e-11, kPi, kPi},
        {0, -2, 3 * kPi / 2, kPi / 2}, {1, -1, 7 * kPi / 4, kPi / 4},      {-1, 1, 3 * kPi / 4, 5 * kPi / 4},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(Vector2d(c.x, c.y).angle(), c.up) << c.x << ", " << c.y;
        EXPECT_DOUBLE_EQ(VectorUL(c.x, c.y).angle(), c.down) << c.x << ", " << c.y;
    }
    EXPECT_EQ(Vector2d(0, 0).angle(), 1.5707963267948966);
    EXPECT_EQ(VectorUL(0, 0).angle(), 4.71238898038469);

    // On an axis pointing up, (0, -1) is three quarters of a turn counter-clockwise from +x. With
    // y pointing down it lies above +x on screen, only a quarter turn away.
    EXPECT_DOUBLE_EQ(Vector2d(1, 0).ccwAngleTo(Vector2d(0, -1)), 3 * kPi / 2);
    EXPECT_DOUBLE_EQ(VectorUL(1, 0).ccwAngleTo(Vector2d(0, -1)), kPi / 2);
    // angleTo gives the smaller angle whatever the direction of turning, so it stays between 0 and
    // π.
    EXPECT_DOUBLE_EQ(Vector2d(1, 0).angleTo(Vector2d(-1, 1)), 3 * kPi / 4);
    EXPECT_EQ(Vector2d(3, 0).angleTo(Vector2d(1, 0)), 0);
    EXPECT_EQ(Vector2d(3, 0).angleTo(Vector2d(-1, 0)), kPi);
    EXPECT_TRUE(std::isnan(Vector2d(0, 0).angleTo(Vector2d(1, 1))));
}

TEST(Vector2d, NormalizesAndSnapsToAxes)
{
    // normalize leaves a vector this short unchanged, while normal of a zero vector gives NaN
    // components. Callers that may hold a zero vector have to tell the two apart.
    Vector2d tiny(1e-11, 0);
    tiny.normalize();
    expectComponents(tiny, 1e-11, 0);

    const Vector2d zeroNormal = Vector2d(0, 0).normal();
    EXPECT_TRUE(std::isnan(zeroNormal.x) && std::isnan(zeroNormal.y));
    expectComponents(Vector2d(-3, 1e-12).normal(), -1, 0);
    // The last digit shows the order of operations: 3 · (1 / 5) gives 0.6000000000000001, where 3
    // / 5 would give 0.6.
    expectComponents(Vector2d(3, 4).normalize(), 0.6000000000000001, 0.8);

    // The vector turns onto the axis of its larger component and keeps its length: (-1, 3) becomes
    // (0, √10). A tie, as in (2, -2), goes to x.
    expectComponents(Vector2d(2, -2).getOrthoVector(), 2.8284271247461903, 0);
    expectComponents(Vector2d(-1, 3).getOrthoVector(), 0, 3.1622776601683795);
    expectComponents(Vector2d(0, -2).getOrthoVector(), 0, -2);
    expectComponents(Vector2d(0, 0).getOrthoVector(), 0, 0);
    expectComponents(VectorUL(1, 2).perpVector(), -2, 1);
}

TEST(Vector2d, TellsParallelFromCodirectional)
{
    EXPECT_TRUE(Vector2d(1, 0).isParallelTo(Vector2d(-5, 0)));
    EXPECT_FALSE(Vector2d(1, 0).isCodirectionalTo(Vector2d(-5, 0)));
    EXPECT_TRUE(Vector2d(2, 2).isCodirectionalTo(Vector2d(0.5, 0.5)));
    // A slope of 1e-6 is far above the tolerance, so nearly parallel is not enough.
    EXPECT_FALSE(Vector2d(1, 0).isParallelTo(Vector2d(1, 1e-6)));
    // A zero vector keeps its length, so it is codirectional only with another short vector.
    EXPECT_TRUE(Vector2d(0, 0).isCodirectionalTo(Vector2d(1e-11, 0)));
    EXPECT_FALSE(Vector2d(0, 0).isCodirectionalTo(Vector2d(1, 0)));
}

TEST(Matrix2d, ComposesInverseAndAlignedSystems)
{
    const Matrix2d m = Matrix2d::rotation(0.3, Point2d(5, -2)) * Matrix2d().setToScaling(2, 3, Point2d(1, 1));
    EXPECT_TRUE((m * m.inverse()).isEqualTo(Matrix2d::kIdentity));
    Matrix2d n = m;
    // The result is also both operands, so the product has to be complete before any element is
    // overwritten.
    n.setToProduct(n, n);
    EXPECT_TRUE(n == m * m);
    n = m;
    n.preMultBy(Matrix2d::translation(Vector2d(1, 0)));
    EXPECT_TRUE(n == Matrix2d::translation(Vector2d(1, 0)) * m);
    n.invert().invert();
    EXPECT_TRUE(n == Matrix2d::translation(Vector2d(1, 0)) * m);

    // Rotating about a centre keeps the centre.
    Point2d centre(5, -2);
    centre.transformBy(Matrix2d::rotation(1.1, centre));
    EXPECT_TRUE(centre == Point2d(5, -2));
    Point2d p(7, 3);
    // Mirroring in a point maps p to 2c - p: (2 - 7, 2 - 3) = (-5, -1).
    p.transformBy(Matrix2d::mirroring(Point2d(1, 1)));
    EXPECT_TRUE(p == Point2d(-5, -1));

    // Neither system has unit axes, and the second is skewed, so a method that assumed orthonormal
    // axes would fail. The point with coordinates (1.5, -2) is (4, 0) in the first system and must
    // land on the same coordinates in the second, at (-1, 12.5).
    const Point2d o1(1, 2), o2(-3, 10);
    const Vector2d x1(2, 0), y1(0, 1), x2(0, 3), y2(-1, 1);
    const Matrix2d align = Matrix2d::alignCoordSys(o1, x1, y1, o2, x2, y2);
    Point2d q = o1 + x1 * 1.5 + y1 * -2.0;
    q.transformBy(align);
    EXPECT_TRUE(q == o2 + x2 * 1.5 + y2 * -2.0);

    Point2d origin;
    Vector2d xAxis, yAxis;
    Matrix2d().setCoordSystem(o2, x2, y2).getCoordSystem(origin, xAxis, yAxis);
    EXPECT_TRUE(origin == o2 && xAxis == x2 && yAxis == y2);
    EXPECT_EQ(Matrix2d().setCoordSystem(o2, x2, y2).det(), 3);
}

TEST(Matrix2d, EqualityIgnoresTheBottomRow)
{
    Matrix2d a, b;
    b.m20 = 7;
    b.m22 = 3;
    EXPECT_TRUE(a == b);
    // Here a difference of exactly 1e-10 still counts as equal, unlike the == of points and
    // vectors.
    b.m02 = 1e-10;
    EXPECT_TRUE(a == b);
    b.m12 = 2e-10;
    EXPECT_TRUE(a != b);
    // The nine arguments fill the matrix row by row, so m10 = 4 moves to m01 and m21 = 8 moves to
    // m12.
    Matrix2d t(1, 2, 3, 4, 5, 6, 7, 8, 9);
    t.transposeIt();
    EXPECT_EQ(t.m01, 4);
    EXPECT_EQ(t.m20, 3);
    EXPECT_EQ(t.m12, 8);
}

TEST(Matrix2d, RecognisesConformalMaps)
{
    // The outputs start with values the identity would not give. The axis is written only for a
    // mirroring map, so (9, 9) has to survive the first call.
    double scale = 0, angle = 0;
    bool mirrored = true;
    Vector2d axis(9, 9);
    EXPECT_TRUE(Matrix2d().isConformal(scale, angle, mirrored, axis));
    EXPECT_EQ(scale, 1);
    EXPECT_EQ(angle, 0);
    EXPECT_FALSE(mirrored);
    expectComponents(axis, 9, 9);

    EXPECT_TRUE(Matrix2d(1, 0, 0, 0, -1, 0).isConformal(scale, angle, mirrored, axis));
    EXPECT_TRUE(mirrored);
    EXPECT_EQ(angle, 0);
    expectComponents(axis, 1, 0);

    // setToScaling replaces the rotation instead of adding to it, leaving a plain scaling by 2.
    EXPECT_TRUE(
        Matrix2d::rotation(0.5, Point2d()).setToScaling(2, Point2d()).isConformal(scale, angle, mirrored, axis));
    EXPECT_EQ(scale, 2);
    EXPECT_TRUE(Matrix2d::rotation(0.5, Point2d(3, 4)).isConformal(scale, angle, mirrored, axis));
    EXPECT_DOUBLE_EQ(angle, 0.5);

    // scale is written even when the answer is false, so it means nothing to a caller that has not
    // checked the result.
    EXPECT_FALSE(Matrix2d(1e-8, 0, 0, 0, 1, 0).isConformal(scale, angle, mirrored, axis));
    EXPECT_EQ(scale, 1e-8);
    EXPECT_FALSE(Matrix2d(1, 1, 0, 0, 1, 0).isConformal(scale, angle, mirrored, axis));
    EXPECT_FALSE(Matrix2d(2, 0, 0, 0, 1, 0).isConformal(scale, angle, mirrored, axis));
}

TEST(Matrix2d, FindsSingularMaps)
{
    // Each singular case has a determinant of zero: proportional rows (1 · 4 - 2 · 2), a zero
    // column, and equal rows with a negative entry.
    EXPECT_FALSE(Matrix2d().isSingular());
    EXPECT_TRUE(Matrix2d(1, 2, 0, 2, 4, 0).isSingular());
    EXPECT_TRUE(Matrix2d(0, 1, 0, 0, 1, 0).isSingular());
    EXPECT_TRUE(Matrix2d(1, -2, 0, 1, -2, 0).isSingular());
}

TEST(Extents, CompareMemberByMember)
{
    EXPECT_EQ(Size(3, 4), Size(3, 4));
    // Swapped values catch a comparison that mixes up the two members.
    EXPECT_NE(Size(3, 4), Size(4, 3));
    EXPECT_EQ(Offset(), Offset(0, 0));
    EXPECT_NE(RowColumn(1, 2), RowColumn(2, 1));
    EXPECT_TRUE(deliversColumns(kOrientationTransposed));
    EXPECT_FALSE(deliversColumns(kOrientationHalfTurn));
    EXPECT_FALSE(deliversColumns(8));
}
