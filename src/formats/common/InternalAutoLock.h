#pragma once

#include <ovin/runtime/Locks.h>

#include <pthread.h>

#include <atomic>

namespace InternalFormats {

/// A plain POSIX mutex with default attributes; not recursive.
class Light_Mutex final : public Ovin::MutexLock {
public:
    Light_Mutex();
    ~Light_Mutex() override;

    void claim() override;
    void release() override;

private:
    pthread_mutex_t mutex_;
};

/// Owns one mutex, made as a `Light_Mutex` the first time it is asked for, by whichever thread comes
/// first, and deleted with the holder.
class MutexLockHolder {
public:
    constexpr MutexLockHolder() noexcept = default;
    ~MutexLockHolder();
    MutexLockHolder(const MutexLockHolder&) = delete;
    MutexLockHolder& operator=(const MutexLockHolder&) = delete;

    /// The held mutex, made now when there is none; null when it could not be allocated.
    Ovin::MutexLock* get();

private:
    std::atomic<Ovin::MutexLock*> lock_{nullptr};
};

/// The process-wide lock of the internal formats: around the calls into decoder libraries that must not
/// run in parallel.
extern MutexLockHolder sgoMutexLock;

/// Claims a mutex for the guard's lifetime. Guards must not nest on one mutex.
class AutoMutexLocker {
public:
    /// Claims the process-wide lock `sgoMutexLock`.
    AutoMutexLocker();
    /// Claims the holder's mutex, made on first use.
    explicit AutoMutexLocker(MutexLockHolder& holder);
    /// Claims `lock`; a null lock makes a guard that holds nothing.
    explicit AutoMutexLocker(Ovin::MutexLock* lock);
    ~AutoMutexLocker();
    AutoMutexLocker(const AutoMutexLocker&) = delete;
    AutoMutexLocker& operator=(const AutoMutexLocker&) = delete;

private:
    Ovin::MutexLock* lock_;
};

} // namespace InternalFormats
