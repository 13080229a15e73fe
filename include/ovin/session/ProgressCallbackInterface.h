#pragma once

#include <ovin/base/Export.h>

namespace Ovin {

/// Implemented by the host and registered with the session: long operations on images report their progress here.
class OVIN_API ProgressCallbackInterface {
public:
    virtual ~ProgressCallbackInterface() = default;
    /// `done` of `total` rows or tiles are finished. Answer false to stop the work.
    virtual bool reportProgress(int done, int total) = 0;
};

} // namespace Ovin
