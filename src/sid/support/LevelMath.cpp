/*
 * Converts between magnifications and levels, and scales pixel counts and coordinates in 64-bit
 * integers before narrowing to int. Positive counts round up, so a partly filled pixel still
 * counts; coordinates round down.
 */
#include "sid/support/LevelMath.h"

#include "base/Rounding.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace Sid {

namespace {

// x * 2^shift for shift >= 0, saturated to int.
int scaleUp(std::int64_t value, int shift)
{
    if (value == 0)
        return 0;
    if (shift >= 32)
        return value > 0 ? INT32_MAX : INT32_MIN;
    // An int times at most 2^31 stays within 2^62, so the product is exact before it is saturated.
    return Ovin::saturate<int>(value * (std::int64_t{1} << shift));
}

} // namespace

double LevelMath::magToLevelD(double mag)
{
    static const double log10Of2 = std::log10(2.0);
    return -std::log10(mag) / log10Of2;
}

int LevelMath::magToLevel(double mag)
{
    return Ovin::saturate<int>(std::floor(magToLevelD(mag) + 0.5));
}

double LevelMath::levelToMag(int level)
{
    return 1.0 / std::pow(2.0, level);
}

bool LevelMath::fequiv(double a, double b, double eps)
{
    return std::fabs(a - b) <= eps;
}

bool LevelMath::fequivPerc(double a, double b, double percent)
{
    return fequiv(a, b, std::fabs(a * percent / 100.0));
}

bool LevelMath::intersects(double a, double b, double c, double d)
{
    return !(a > d || c > b);
}

int LevelMath::projectImageDimension(int dim, int level)
{
    // Negative runs mirror positive ones. INT32_MIN has no positive counterpart and is taken as
    // INT32_MAX.
    if (dim < 0)
        return -projectImageDimension(dim == INT32_MIN ? INT32_MAX : -dim, level);
    if (level <= 0)
        return scaleUp(dim, -static_cast<std::int64_t>(level) > 63 ? 63 : -level);
    if (dim == 0)
        return 0;
    // 5 pixels at level 1 give (4 >> 1) + 1 = 3.
    return level >= 32 ? 1 : static_cast<int>(((std::int64_t{dim} - 1) >> level) + 1);
}

int LevelMath::projectImagePoint(int p, int level)
{
    if (level <= 0)
        return scaleUp(p, -static_cast<std::int64_t>(level) > 63 ? 63 : -level);
    const int shift = level > 62 ? 62 : level;
    if (p >= 0)
        return static_cast<int>(std::int64_t{p} >> shift);
    // Rounds toward minus infinity: -5 at level 1 gives -((1 + 5) >> 1) = -3.
    return static_cast<int>(-(((std::int64_t{1} << shift) - 1 - p) >> shift));
}

bool LevelMath::willProjectionOverflow(int dim, int level)
{
    if (level >= 0)
        return false;
    if (level <= -31)
        return dim != 0;
    // At level -1 the limit is 2^30, which doubled passes INT32_MAX.
    return std::llabs(dim) >= (std::int64_t{1} << (31 + level));
}

bool LevelMath::isPowerOfTwo(unsigned int value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

} // namespace Sid
