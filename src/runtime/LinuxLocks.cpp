/*
 * Waiting threads sleep on a condition variable until a flag is set.
 */
#include "runtime/LinuxLocks.h"

namespace Ovin {

bool LinuxEvent::wait()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return signalled_; });
    return true;
}

void LinuxEvent::set(bool signalled)
{
    std::lock_guard lock(mutex_);
    // Notifying before the assignment is enough: woken threads need the mutex, held until the flag
    // is written.
    if (signalled && !signalled_)
        changed_.notify_all();
    signalled_ = signalled;
}

} // namespace Ovin
