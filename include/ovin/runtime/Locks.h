#pragma once

#include <ovin/base/Export.h>

namespace Ovin {

/// A plain mutex, made by the run time and owned by whoever asked for it. It is not recursive: a thread
/// that claims a lock it already holds waits for ever.
class OVIN_API MutexLock {
public:
    virtual ~MutexLock() = default;
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    /// Waits until the calling thread holds the lock.
    virtual void claim() = 0;
    virtual void release() = 0;

protected:
    MutexLock() = default;
};

/// A lock held by many readers or by one writer. The time-outs are accepted and not used: a claim waits
/// until it is granted and then answers true.
class OVIN_API ReadManyWriteOneLock {
public:
    virtual ~ReadManyWriteOneLock() = default;
    ReadManyWriteOneLock(const ReadManyWriteOneLock&) = delete;
    ReadManyWriteOneLock& operator=(const ReadManyWriteOneLock&) = delete;

    virtual bool claimRead(int timeout) = 0;
    virtual void releaseRead() = 0;
    virtual bool claimWrite(int timeout) = 0;
    virtual void releaseWrite() = 0;

protected:
    ReadManyWriteOneLock() = default;
};

/// A manual-reset event: once set, every wait returns at once until it is cleared again.
class OVIN_API Event {
public:
    virtual ~Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    /// Waits until the event is set and answers true; the event stays set.
    virtual bool wait() = 0;
    /// As `wait()`; the time-out is not used.
    virtual bool wait(int timeout) = 0;
    /// Sets the event, waking every waiter, or clears it.
    virtual void set(bool signalled) = 0;

protected:
    Event() = default;
};

} // namespace Ovin
