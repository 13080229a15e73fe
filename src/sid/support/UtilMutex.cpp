/*
 * Wraps a heap-allocated pthread mutex behind an opaque handle. The constructor obtains the handle
 * from `make`, the member calls pass it to the static ones, and the destructor gives it to
 * `close`. A null handle makes each static call do nothing and report success.
 */
#include "sid/support/UtilMutex.h"

#include <new>
#include <pthread.h>

namespace Sid {

UtilMutex::UtilMutex(Type type) : handle_(make(type)), type_(type) {}

UtilMutex::~UtilMutex()
{
    if (handle_) {
        close(handle_);
        handle_ = nullptr;
    }
}

void* UtilMutex::make(Type type)
{
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0)
        return nullptr;
    pthread_mutex_t* mutex = nullptr;
    if (pthread_mutexattr_settype(&attributes, type != kPlain ? PTHREAD_MUTEX_RECURSIVE : PTHREAD_MUTEX_NORMAL) == 0) {
        mutex = new (std::nothrow) pthread_mutex_t;
        // An allocated but uninitialised mutex must not escape, so it is freed and null is
        // returned.
        if (mutex && pthread_mutex_init(mutex, &attributes) != 0) {
            delete mutex;
            mutex = nullptr;
        }
    }
    pthread_mutexattr_destroy(&attributes);
    return mutex;
}

Status UtilMutex::close(void* handle)
{
    if (!handle)
        return kSuccess;
    auto* mutex = static_cast<pthread_mutex_t*>(handle);
    // The memory is freed only after a successful destroy; a mutex that pthreads refuses to
    // destroy stays allocated.
    if (pthread_mutex_destroy(mutex) != 0)
        return kMutexDestroyFailed;
    delete mutex;
    return kSuccess;
}

Status UtilMutex::lock(void* handle)
{
    if (handle && pthread_mutex_lock(static_cast<pthread_mutex_t*>(handle)) != 0)
        return kMutexLockFailed;
    return kSuccess;
}

Status UtilMutex::tryLock(void* handle)
{
    if (handle && pthread_mutex_trylock(static_cast<pthread_mutex_t*>(handle)) != 0)
        return kMutexLockFailed;
    return kSuccess;
}

Status UtilMutex::unlock(void* handle)
{
    if (handle && pthread_mutex_unlock(static_cast<pthread_mutex_t*>(handle)) != 0)
        return kMutexUnlockFailed;
    return kSuccess;
}

} // namespace Sid
