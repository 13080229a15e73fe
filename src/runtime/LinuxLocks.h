/*
 * Standard library primitives stand behind the lock and event interfaces; claims and waits block
 * without limit, ignore their int argument and return true where they return anything.
 */
#pragma once

#include <ovin/runtime/Locks.h>

#include <condition_variable>
#include <mutex>
#include <shared_mutex>

namespace Ovin {

// Not recursive: a thread that holds it must not claim it again.
class LinuxMutexLock final : public MutexLock {
public:
    void claim() override { mutex_.lock(); }
    void release() override { mutex_.unlock(); }

    // For std::lock_guard and std::unique_lock.
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }

private:
    std::mutex mutex_;
};

// Read claims cannot be upgraded, so a thread releases its own before claiming to write.
class LinuxReadWriteLock final : public ReadManyWriteOneLock {
public:
    bool claimRead(int) override
    {
        lock_.lock_shared();
        return true;
    }
    void releaseRead() override { lock_.unlock_shared(); }
    bool claimWrite(int) override
    {
        lock_.lock();
        return true;
    }
    void releaseWrite() override { lock_.unlock(); }

private:
    std::shared_mutex lock_;
};

class LinuxEvent final : public Event {
public:
    bool wait() override;
    bool wait(int) override { return wait(); }
    void set(bool signalled) override;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by the mutex; waiting leaves it set, so later waits pass until it is cleared.
    bool signalled_ = false;
};

} // namespace Ovin
