#pragma once

#include <ovin/base/Export.h>
#include <ovin/runtime/Locks.h>

#include <atomic>

namespace Ovin {

/// A process-wide mutex made on first use, by whichever thread comes first, and deleted with the holder.
/// Declare holders at namespace scope; they need no session and outlive it.
class OVIN_API MutexLockHolder {
public:
    constexpr MutexLockHolder() noexcept = default;
    ~MutexLockHolder();
    MutexLockHolder(const MutexLockHolder&) = delete;
    MutexLockHolder& operator=(const MutexLockHolder&) = delete;

    /// The held lock, made now if it does not exist yet. Throws `std::bad_alloc`.
    MutexLock& lock();

private:
    std::atomic<MutexLock*> lock_{nullptr};
};

/// Holds a mutex claimed for the guard's lifetime.
class OVIN_API AutoMutexLocker {
public:
    /// Claims the library-wide lock, which the codecs take around their non-reentrant work.
    AutoMutexLocker();
    /// Claims `lock`; a null lock is held and nothing is claimed.
    explicit AutoMutexLocker(MutexLock* lock);
    /// Claims the holder's lock, made on first use.
    explicit AutoMutexLocker(MutexLockHolder& holder);
    ~AutoMutexLocker();
    AutoMutexLocker(const AutoMutexLocker&) = delete;
    AutoMutexLocker& operator=(const AutoMutexLocker&) = delete;

    /// The lock that every `AutoMutexLocker()` claims.
    static MutexLockHolder& libraryLock();

private:
    MutexLock* lock_;
};

} // namespace Ovin
