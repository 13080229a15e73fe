#pragma once

#include <ovin/runtime/RunTimeInterface.h>

namespace Ovin {

/// A new run time for this platform, owned by the caller; null when memory runs out.
RunTimeInterface* makeRunTime();
/// Deletes a run time of `makeRunTime`; null is ignored. Files still open are closed, temporary ones removed.
void destroyRunTime(RunTimeInterface* runTime);

} // namespace Ovin
