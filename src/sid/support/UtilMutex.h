#pragma once

#include "sid/support/Status.h"

namespace Sid {

/// A POSIX threads mutex, plain or recursive, behind status-returning calls. A mutex whose creation
/// failed has a null handle and then locks nothing, successfully.
class UtilMutex {
public:
    enum Type : int { kPlain = 0, kRecursive = 1 };

    explicit UtilMutex(Type type);
    ~UtilMutex();
    UtilMutex(const UtilMutex&) = delete;
    UtilMutex& operator=(const UtilMutex&) = delete;

    Status lock() { return lock(handle_); }
    /// 3021 at once when another thread holds the mutex.
    Status tryLock() { return tryLock(handle_); }
    Status unlock() { return unlock(handle_); }
    Type type() const { return type_; }

    /// A new mutex, recursive for any type but 0; null when any step fails.
    static void* make(Type type);
    static Status close(void* handle);
    static Status lock(void* handle);
    static Status tryLock(void* handle);
    static Status unlock(void* handle);

private:
    void* handle_;
    Type type_;
};

/// Holds a mutex for a scope; the statuses are not looked at.
class UtilMutexLock {
public:
    explicit UtilMutexLock(UtilMutex& mutex) : mutex_(mutex) { mutex_.lock(); }
    ~UtilMutexLock() { mutex_.unlock(); }
    UtilMutexLock(const UtilMutexLock&) = delete;
    UtilMutexLock& operator=(const UtilMutexLock&) = delete;

private:
    UtilMutex& mutex_;
};

} // namespace Sid
