#pragma once

#include <ovin/base/Export.h>
#include <ovin/paging/PagingSystemInterface.h>

namespace Ovin {

class AddPagingVolumeInterface;
class FileSpecifier;
class JobManager;
class RunTimeInterface;

/// The swap pager: tiles kept in swap files, one section per stored row of tiles of a group. Any thread may call.
/// Transfers throw `FileIOException*` when a swap file cannot be read or written, and stores throw
/// `TemporaryFilePagingSystemException*` when no swap file has room; what was stored before stays intact.
class OVIN_API TemporaryFilePagingSystemInterface : public PagingSystemInterface {
public:
    /// Creates `file` as a further swap file of `bytes` (0: three quarters of its disk's free room). False, with
    /// `index` untouched, when the file cannot be made there; otherwise `index` receives the volume's number.
    virtual bool addVolume(const FileSpecifier& file, long long bytes, int& index) = 0;
    /// Volumes keep the size they were made with: answers false and changes nothing.
    virtual bool setVolumeLimit(int volume, long long bytes) = 0;
    /// Installs the provider asked for a further swap file when all are full (null for none) and returns the
    /// previous one. The provider is called with the pager's locks held and must not call back into the pager.
    virtual AddPagingVolumeInterface* setAddPagingVolumeInterface(AddPagingVolumeInterface* provider) = 0;
};

/// A new swap pager and job manager in one object over `runTime`, which must outlive it. Returns its job-manager
/// face; the object has no swap file until `makeTemporaryFilePagingSystem`.
OVIN_API JobManager* makeJobManager(RunTimeInterface* runTime);
/// As `makeJobManager(runTime)` over the session's run time; null without a session.
OVIN_API JobManager* makeJobManager();
/// Does nothing: the object ends with `destroyTemporaryFilePagingSystem`.
OVIN_API void destroyJobManager(JobManager* manager);
/// Gives the object of `makeJobManager` its first swap file and returns its pager face; null for a manager of
/// another kind. A file that cannot be made leaves the pager without one: the first store that needs room then
/// throws `TemporaryFilePagingSystemException*` "Unable to create temporary file" with the path and the reason.
OVIN_API TemporaryFilePagingSystemInterface* makeTemporaryFilePagingSystem(JobManager* manager,
                                                                           const FileSpecifier& pageFile);
/// Deletes the pager and with it the job manager, closing and removing its swap files; null is ignored.
OVIN_API void destroyTemporaryFilePagingSystem(TemporaryFilePagingSystemInterface* pager);

} // namespace Ovin
