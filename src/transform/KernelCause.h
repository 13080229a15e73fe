#pragma once

#include <ovin/transform/Resampler.h>

#include <string>

namespace Ovin {

/// Whether `filter` names one of the kernels.
inline bool isKnownKernel(Resample::FilterTypes filter)
{
    return filter >= Resample::kNearest && filter <= Resample::kMitchell;
}

/// Why a kernel outside the table is refused, with the kernels there are.
inline std::string unknownKernelCause(Resample::FilterTypes filter)
{
    return "there is no kernel " + std::to_string(static_cast<int>(filter)) +
           ": the kernels are 0 to 6, kNearest, kTriangle, kCubic, kBell, kBSpline, kLanczos3 and kMitchell";
}

} // namespace Ovin
