#pragma once

#include "sid/support/Status.h"

#include <cstdint>
#include <pthread.h>

namespace Sid {

/// A plain, non-recursive lock that must be initialised before use; misuse gives 3010.
class UtilCriticalSection {
public:
    UtilCriticalSection() = default;
    ~UtilCriticalSection();
    UtilCriticalSection(const UtilCriticalSection&) = delete;
    UtilCriticalSection& operator=(const UtilCriticalSection&) = delete;

    Status initialize();
    Status enter();
    Status exit();

private:
    bool initialized_ = false;
    pthread_mutex_t mutex_;
};

/// Enters a critical section for a scope; on an uninitialised one it guards nothing.
class UtilCriticalSectionMonitor {
public:
    explicit UtilCriticalSectionMonitor(UtilCriticalSection& section) : section_(section) { section_.enter(); }
    ~UtilCriticalSectionMonitor() { section_.exit(); }
    UtilCriticalSectionMonitor(const UtilCriticalSectionMonitor&) = delete;
    UtilCriticalSectionMonitor& operator=(const UtilCriticalSectionMonitor&) = delete;

private:
    UtilCriticalSection& section_;
};

/// Counters and pointers changed under one process-wide mutex; atomic only among these calls.
class UtilSync {
public:
    static Status atomicIncrement(int& value);
    static Status atomicIncrement(unsigned int& value);
    static Status atomicDecrement(int& value);
    static Status atomicDecrement(unsigned int& value);
    static int atomicIncrementAndReturn(int& value);
    static int atomicDecrementAndReturn(int& value);
    /// Stores `value` and returns what was there.
    static void* atomicAssignPtr(void*& target, void* value);
    /// Stores `value` when `target` equals `expected`; returns what was there in any case.
    static void* atomicCompareAndAssignPtr(void*& target, void* value, const void* expected);
    static void sleep(unsigned int milliseconds);
};

/// A byte block that only grows and tells whether the last resize moved it.
class ReusableBuffer {
public:
    ReusableBuffer() : ReusableBuffer(0) {}
    explicit ReusableBuffer(unsigned int size);
    ~ReusableBuffer();
    ReusableBuffer(const ReusableBuffer&) = delete;
    ReusableBuffer& operator=(const ReusableBuffer&) = delete;

    /// False when the block cannot grow (the old contents are then gone) or none exists.
    bool safeResize(unsigned int size);
    std::uint8_t* data() const { return data_; }
    unsigned int size() const { return size_; }
    bool didRealloc() const { return moved_; }
    /// Fills the size last asked for, not the whole capacity.
    void memset(std::uint8_t value);

private:
    unsigned int capacity_ = 0;
    unsigned int size_ = 0;
    std::uint8_t* data_ = nullptr;
    bool moved_ = false;
};

} // namespace Sid
