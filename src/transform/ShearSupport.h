#pragma once

#include <ovin/base/StringBuffer.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/rows/ImageFilterException.h>

#include <climits>
#include <cmath>

// What the shears and the rotation share.

namespace Ovin::ShearSupport {

[[noreturn]] inline void fail(const char* name)
{
    throw new ImageFilterException(AsciiStringBuffer(name), ImageFilterException::kStageFailure);
}

/// `r` as an `int`, clamped to its range; 0 for NaN.
inline int clampToInt(double r)
{
    if (!(r >= INT_MIN))
        return r != r ? 0 : INT_MIN;
    return r > INT_MAX ? INT_MAX : static_cast<int>(r);
}

/// floor(v + 0.5), clamped to the range of `int`.
inline int roundHalfUp(double v)
{
    return clampToInt(std::floor(v + 0.5));
}

/// The nearest integer, ties to even, clamped to the range of `int`.
inline int roundNearest(double v)
{
    return clampToInt(std::nearbyint(v));
}

/// Whether a gray model has some level whose alpha is below `opaque`.
inline bool grayWithAlphaBelow(const DataModel& model, int opaque)
{
    auto* gray = dynamic_cast<const RgbGrayModel*>(&model);
    if (!gray)
        return false;
    for (int i = 0; i < 256; ++i)
        if (gray->alpha(static_cast<unsigned char>(i)) < opaque)
            return true;
    return false;
}

} // namespace Ovin::ShearSupport
