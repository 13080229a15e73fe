#pragma once

#include <ovin/base/StringBuffer.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/rows/ImageFilterException.h>

// What the shears and the rotation share.

namespace Ovin::ShearSupport {

[[noreturn]] inline void fail(const char* name)
{
    throw new ImageFilterException(AsciiStringBuffer(name), ImageFilterException::kStageFailure);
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
