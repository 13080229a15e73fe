/*
 * Provides a checked lock, counter and pointer updates, a sleep and a growing byte buffer. The
 * counter and pointer calls all take the single mutex from `syncMutex`, so they exclude one
 * another but not code that touches the same variable directly. The critical section and the
 * buffer keep their own state and do not use that mutex.
 */
#include "sid/support/UtilSync.h"

#include "sid/support/UtilMutex.h"

#include <cstdlib>
#include <cstring>
#include <sys/select.h>

namespace Sid {

namespace {

// Never destroyed, so that it outlives every static destructor that might still count.
UtilMutex& syncMutex()
{
    static UtilMutex* mutex = new UtilMutex(UtilMutex::kPlain);
    return *mutex;
}

template <class T, class Change> T changed(T& value, Change change)
{
    // `change` runs with the plain mutex held, so it must not call back into `UtilSync`, which
    // would deadlock.
    UtilMutexLock lock(syncMutex());
    value = change(value);
    return value;
}

} // namespace

UtilCriticalSection::~UtilCriticalSection()
{
    // Only a successful `initialize` leaves a mutex to destroy.
    if (initialized_)
        pthread_mutex_destroy(&mutex_);
}

Status UtilCriticalSection::initialize()
{
    if (initialized_)
        return kCriticalSectionMisuse;
    if (pthread_mutex_init(&mutex_, nullptr) != 0)
        return kFailure;
    initialized_ = true;
    return kSuccess;
}

Status UtilCriticalSection::enter()
{
    if (!initialized_)
        return kCriticalSectionMisuse;
    return pthread_mutex_lock(&mutex_) == 0 ? kSuccess : kFailure;
}

Status UtilCriticalSection::exit()
{
    if (!initialized_)
        return kCriticalSectionMisuse;
    return pthread_mutex_unlock(&mutex_) == 0 ? kSuccess : kFailure;
}

Status UtilSync::atomicIncrement(int& value)
{
    // The sum is taken in unsigned arithmetic because signed overflow is undefined; INT_MAX wraps
    // to INT_MIN.
    changed(value, [](int v) { return static_cast<int>(static_cast<unsigned>(v) + 1u); });
    return kSuccess;
}

Status UtilSync::atomicIncrement(unsigned int& value)
{
    changed(value, [](unsigned v) { return v + 1u; });
    return kSuccess;
}

Status UtilSync::atomicDecrement(int& value)
{
    changed(value, [](int v) { return static_cast<int>(static_cast<unsigned>(v) - 1u); });
    return kSuccess;
}

Status UtilSync::atomicDecrement(unsigned int& value)
{
    // Zero wraps to the largest unsigned value.
    changed(value, [](unsigned v) { return v - 1u; });
    return kSuccess;
}

int UtilSync::atomicIncrementAndReturn(int& value)
{
    return changed(value, [](int v) { return static_cast<int>(static_cast<unsigned>(v) + 1u); });
}

int UtilSync::atomicDecrementAndReturn(int& value)
{
    return changed(value, [](int v) { return static_cast<int>(static_cast<unsigned>(v) - 1u); });
}

void* UtilSync::atomicAssignPtr(void*& target, void* value)
{
    UtilMutexLock lock(syncMutex());
    void* previous = target;
    target = value;
    return previous;
}

void* UtilSync::atomicCompareAndAssignPtr(void*& target, void* value, const void* expected)
{
    UtilMutexLock lock(syncMutex());
    void* previous = target;
    // Callers detect success by comparing the returned pointer with `expected`.
    if (previous == expected)
        target = value;
    return previous;
}

void UtilSync::sleep(unsigned int milliseconds)
{
    // 2500 ms becomes 2 s and 500000 µs, which keeps the microsecond field below one second.
    timeval timeout{static_cast<time_t>(milliseconds / 1000), static_cast<suseconds_t>(milliseconds % 1000 * 1000)};
    select(0, nullptr, nullptr, nullptr, &timeout);
}

ReusableBuffer::ReusableBuffer(unsigned int size)
{
    safeResize(size);
}

ReusableBuffer::~ReusableBuffer()
{
    std::free(data_);
}

bool ReusableBuffer::safeResize(unsigned int size)
{
    size_ = size;
    // A smaller request keeps the block and its capacity. Size 0 on a new buffer also ends here
    // and returns false, as there is no block yet.
    if (capacity_ >= size) {
        moved_ = false;
        return data_ != nullptr;
    }
    moved_ = true;
    auto* block = static_cast<std::uint8_t*>(std::realloc(data_, size));
    // A failed `realloc` leaves the old block allocated, so it is freed here and the buffer
    // returns to its empty state.
    if (!block) {
        std::free(data_);
        data_ = nullptr;
        capacity_ = size_ = 0;
        return false;
    }
    data_ = block;
    capacity_ = size;
    return true;
}

void ReusableBuffer::memset(std::uint8_t value)
{
    if (data_)
        std::memset(data_, value, size_);
}

} // namespace Sid
