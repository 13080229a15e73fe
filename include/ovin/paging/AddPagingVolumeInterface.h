#pragma once

#include <ovin/base/Export.h>

namespace Ovin {

class FileSpecifier;

/// Implemented by the library's user: asked by the swap pager for another swap file when none has room left.
/// Installed through the session's `setAddPagingVolumeInterface`; the user keeps ownership.
class OVIN_API AddPagingVolumeInterface {
public:
    virtual ~AddPagingVolumeInterface() = default;
    /// `bytesNeeded` is one row of tiles of the group being stored. To offer a file, name it in `file`, set
    /// `bytes` to what it may hold and return true.
    virtual bool requestVolume(int bytesNeeded, FileSpecifier& file, long long& bytes) = 0;
};

} // namespace Ovin
