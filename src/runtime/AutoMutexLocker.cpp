#include <ovin/runtime/AutoMutexLocker.h>

#include "runtime/LinuxLocks.h"

#include <memory>
#include <mutex>

namespace Ovin {

namespace {

// Guards only the making of holders' locks. It is apart from every other lock, so a thread may make a
// lock on first use while it holds any of them.
constinit std::mutex firstUse;

constinit MutexLockHolder library;

} // namespace

MutexLockHolder::~MutexLockHolder()
{
    delete lock_.load(std::memory_order_acquire);
}

MutexLock& MutexLockHolder::lock()
{
    if (MutexLock* made = lock_.load(std::memory_order_acquire))
        return *made;
    std::lock_guard guard(firstUse);
    MutexLock* made = lock_.load(std::memory_order_relaxed);
    if (!made) {
        made = new LinuxMutexLock;
        lock_.store(made, std::memory_order_release);
    }
    return *made;
}

AutoMutexLocker::AutoMutexLocker() : AutoMutexLocker(library) {}

AutoMutexLocker::AutoMutexLocker(MutexLock* lock) : lock_(lock)
{
    if (lock_)
        lock_->claim();
}

AutoMutexLocker::AutoMutexLocker(MutexLockHolder& holder) : AutoMutexLocker(&holder.lock()) {}

AutoMutexLocker::~AutoMutexLocker()
{
    if (lock_)
        lock_->release();
}

MutexLockHolder& AutoMutexLocker::libraryLock()
{
    return library;
}

} // namespace Ovin
