/*
 * Holds an image's map placement in two forms: a full affine from pixel to map, and separate
 * insertion point, scale, resolution and rotation. Setting the affine also fills the separate
 * values, and reading prefers the kept affine, computing one from the separate values only where
 * none was kept.
 */
#include <ovin/codec/FormatCodecCorrelation.h>

#include <cmath>
#include <numbers>

namespace Ovin {

void FormatCodecCorrelation::setMapAffine(const MapAffine& affine, int rows)
{
    // The affine is kept whole because the lengths and single angle below can't express shear or
    // mirroring.
    keepMapAffine(affine, rows);
    const Point2d corner = affine(0, rows);
    insertionPoint_ = Point3d(corner.x, corner.y, insertionPoint_.z);
    scale_ = Vector2d(1, 1);
    resolution_ = Vector2d(std::hypot(affine.a, affine.d), std::hypot(affine.b, affine.e));
    const double turn = std::atan2(affine.d, affine.a);
    // atan2 gives negative angles for clockwise turns; these move up a full circle, so -pi/2 is
    // stored as 3pi/2.
    rotation_ = turn < 0 ? turn + 2 * std::numbers::pi : turn;
}

MapAffine FormatCodecCorrelation::mapAffine(int rows) const
{
    if (hasMapAffine_)
        return mapAffine_.after(1, 0, 0, 0, 1, mapAffineRows_ - rows);
    const double along = scale_.x * resolution_.x;
    const double down = scale_.y * resolution_.y;
    const double sine = rotation_ == 0 ? 0 : std::sin(rotation_);
    const double cosine = rotation_ == 0 ? 1 : std::cos(rotation_);
    MapAffine affine;
    affine.a = cosine * along;
    affine.d = sine * along;
    affine.b = sine * down;
    affine.e = -cosine * down;
    // Solves for the origin so that row `rows` lands on the insertion point. Unrotated, with
    // insertion y 50, 10 rows and a step of 2, e is -2 and f is 70.
    affine.c = insertionPoint_.x - rows * affine.b;
    affine.f = insertionPoint_.y - rows * affine.e;
    return affine;
}

FormatCodecCorrelation::FormatCodecCorrelation()
{
    identifier_ = kPropertyCorrelation;
    dataType_ = kDataStructured;
    usage_ = kUsageRead;
    level_ = 1;
}

void FormatCodecCorrelation::getCoordinateSystemDescription(StringBuffer& description) const
{
    description = AsciiStringBuffer("");
}

FormatCodecGeoCorrelation::FormatCodecGeoCorrelation() = default;

void FormatCodecGeoCorrelation::SetVerticalResolution(const double& resolution)
{
    verticalResolution_ = resolution;
    hasVerticalResolution_ = true;
}

FormatCodecCorrelationSet::FormatCodecCorrelationSet()
{
    identifier_ = kPropertyCorrelationSet;
    usage_ = kUsageRead;
}

FormatCodecCorrelationSet::FormatCodecCorrelationSet(int capacity) : FormatCodecInclusivePropertySetInterface(capacity)
{
    identifier_ = kPropertyCorrelationSet;
    usage_ = kUsageRead;
}

FormatCodecCorrelation* FormatCodecCorrelationSet::getCorrelation(int index) const
{
    return dynamic_cast<FormatCodecCorrelation*>(getProperty(index));
}

} // namespace Ovin
