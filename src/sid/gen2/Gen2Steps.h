#pragma once

#include "sid/gen2/Gen2Status.h"
#include "sid/stage/ImageStage.h"

#include <cstdint>

// Small steps that several parts of the generation-2 decoder share.

namespace Sid::Gen2Steps {

/// ceil(v / 2) for either sign.
inline std::int64_t ceilHalf(std::int64_t v)
{
    return v >= 0 ? (v + 1) / 2 : -((-v) / 2);
}

/// Throws 8040 when the delegate asks to stop.
inline void checkInterrupt(InterruptDelegate* interrupt)
{
    if (interrupt != nullptr && interrupt->checkInterrupt() != kSuccess)
        throw UtilException(kGen2Interrupted);
}

} // namespace Sid::Gen2Steps
