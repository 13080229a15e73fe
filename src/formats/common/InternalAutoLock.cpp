/*
 * Serialises work across threads with a scoped guard over a mutex made on demand. A guard asks its
 * holder for the mutex, claims it on construction and releases it on destruction. The holder makes
 * the mutex through a double-checked load, so once it exists later guards skip `firstUse`.
 */
#include "formats/common/InternalAutoLock.h"

#include <mutex>
#include <new>

namespace InternalFormats {

namespace {

// Guards only the making of holders' mutexes, so a mutex may be made while any other is held.
constinit std::mutex firstUse;

} // namespace

constinit MutexLockHolder sgoMutexLock;

Light_Mutex::Light_Mutex()
{
    pthread_mutex_init(&mutex_, nullptr);
}

Light_Mutex::~Light_Mutex()
{
    pthread_mutex_destroy(&mutex_);
}

void Light_Mutex::claim()
{
    pthread_mutex_lock(&mutex_);
}

void Light_Mutex::release()
{
    pthread_mutex_unlock(&mutex_);
}

MutexLockHolder::~MutexLockHolder()
{
    delete lock_.load(std::memory_order_acquire);
}

Ovin::MutexLock* MutexLockHolder::get()
{
    if (Ovin::MutexLock* made = lock_.load(std::memory_order_acquire))
        return made;
    std::lock_guard guard(firstUse);
    // A thread that waited here may find the mutex already made. Relaxed is enough because the
    // store also happens under `firstUse`.
    Ovin::MutexLock* made = lock_.load(std::memory_order_relaxed);
    if (!made) {
        // On failure null is stored, so the next call tries again.
        made = new (std::nothrow) Light_Mutex;
        lock_.store(made, std::memory_order_release);
    }
    return made;
}

AutoMutexLocker::AutoMutexLocker() : AutoMutexLocker(sgoMutexLock) {}

AutoMutexLocker::AutoMutexLocker(MutexLockHolder& holder) : AutoMutexLocker(holder.get()) {}

AutoMutexLocker::AutoMutexLocker(Ovin::MutexLock* lock) : lock_(lock)
{
    if (lock_)
        lock_->claim();
}

AutoMutexLocker::~AutoMutexLocker()
{
    if (lock_)
        lock_->release();
}

} // namespace InternalFormats
