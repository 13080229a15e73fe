#pragma once

#include <ovin/base/Export.h>

namespace Ovin {

class Job;

/// The broker of tile memory among jobs. The session's job manager is the swap pager's job-memory face.
class OVIN_API JobManager {
public:
    virtual ~JobManager() = default;
    /// Replaces the tile heap by one of `kilobytes` (0: sized from the machine's memory).
    virtual void setMemoryLimit(int kilobytes) = 0;
    /// The effective size of the tile heap in kilobytes.
    virtual int memoryLimit() const = 0;
    /// Records the job and gives it its id.
    virtual void registerJob(Job* job) = 0;
    virtual void unregisterJob(Job* job) = 0;
    /// Grants tile memory through `Job::setMemory`, less than asked when the limit is short. Waits only while
    /// other threads hold every block; throws `std::bad_alloc` when waiting could not help.
    virtual void getMemory(Job* job) = 0;
    virtual void releaseMemory(Job* job) = 0;
};

} // namespace Ovin
