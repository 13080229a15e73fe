#include <ovin/base/MapAffine.h>

#include <cmath>
#include <initializer_list>

namespace Ovin {

MapAffine MapAffine::after(double fa, double fb, double fc, double fd, double fe, double ff) const
{
    MapAffine both;
    both.a = a * fa + b * fd;
    both.b = a * fb + b * fe;
    both.c = a * fc + b * ff + c;
    both.d = d * fa + e * fd;
    both.e = d * fb + e * fe;
    both.f = d * fc + e * ff + f;
    return both;
}

const char* MapAffine::unusable() const
{
    for (const double term : {a, b, c, d, e, f})
        if (!std::isfinite(term))
            return "a term of its map is not a finite number";
    // Axes shorter than a millionth of a millionth of their length in area are taken as parallel: no picture
    // that a map can show has pixels of that shape.
    const double area = a * e - b * d;
    const double sides = std::hypot(a, d) * std::hypot(b, e);
    if (!std::isfinite(area) || !std::isfinite(sides) || std::abs(area) <= 1e-12 * sides)
        return sides == 0 ? "its map gives the pixels no size" : "its map is singular: the pixels' sides are parallel";
    return nullptr;
}

} // namespace Ovin
