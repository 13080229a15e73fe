/*
 * Checks the mutex, atomic, critical section and buffer helpers. The threaded counting tests let
 * four threads loop over shared counters that they capture by reference, join them, and then
 * compare the totals, so that a lost update shows up as a wrong number. The joins come before the
 * totals are read, which makes the results visible to the main thread and keeps the captured
 * locals alive long enough.
 */
#include "sid/support/UtilMutex.h"
#include "sid/support/UtilSync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace Sid;

TEST(UtilMutex, LocksPlainAndRecursive)
{
    UtilMutex plain(UtilMutex::kPlain);
    ASSERT_EQ(plain.lock(), kSuccess);
    Status other = kSuccess;
    // Tried from a second thread, because a thread that already owns a plain mutex may not try it
    // again.
    std::thread([&] { other = plain.tryLock(); }).join();
    EXPECT_EQ(other, kMutexLockFailed);
    EXPECT_EQ(plain.unlock(), kSuccess);

    UtilMutex recursive(UtilMutex::kRecursive);
    EXPECT_EQ(recursive.lock(), kSuccess);
    EXPECT_EQ(recursive.tryLock(), kSuccess);
    EXPECT_EQ(recursive.unlock(), kSuccess);
    EXPECT_EQ(recursive.unlock(), kSuccess);

    // The static forms accept null, so a caller without a mutex needs no branch.
    EXPECT_EQ(UtilMutex::lock(nullptr), kSuccess);
    EXPECT_EQ(UtilMutex::unlock(nullptr), kSuccess);
    EXPECT_EQ(UtilMutex::close(nullptr), kSuccess);
}

TEST(UtilSync, CountsAcrossThreads)
{
    int counter = 0;
    unsigned int down = 40000;
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                UtilSync::atomicIncrement(counter);
                UtilSync::atomicDecrement(down);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 40000);
    EXPECT_EQ(down, 0u);

    int value = 41;
    EXPECT_EQ(UtilSync::atomicIncrementAndReturn(value), 42);
    value = 0;
    EXPECT_EQ(UtilSync::atomicDecrementAndReturn(value), -1);

    int a = 0, b = 0, c = 0;
    void* p = &a;
    EXPECT_EQ(UtilSync::atomicCompareAndAssignPtr(p, &b, &a), &a);
    EXPECT_EQ(p, &b);
    // Exchanges only when the pointer equals the last argument, and returns the old value either
    // way. Here p holds &b, not &a, so it stays; getting &b back tells the caller so.
    EXPECT_EQ(UtilSync::atomicCompareAndAssignPtr(p, &c, &a), &b);
    EXPECT_EQ(p, &b);
    EXPECT_EQ(UtilSync::atomicAssignPtr(p, &c), &b);
    EXPECT_EQ(p, &c);

    const auto start = std::chrono::steady_clock::now();
    UtilSync::sleep(30);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST(UtilCriticalSection, NeedsInitialising)
{
    UtilCriticalSection section;
    EXPECT_EQ(section.enter(), kCriticalSectionMisuse);
    EXPECT_EQ(section.exit(), kCriticalSectionMisuse);
    ASSERT_EQ(section.initialize(), kSuccess);
    EXPECT_EQ(section.initialize(), kCriticalSectionMisuse);
    int shared = 0;
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                // Enters here and leaves at the end of each pass; `shared` is a plain int and
                // could lose counts without it.
                UtilCriticalSectionMonitor guard(section);
                ++shared;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(shared, 20000);
}

TEST(ReusableBuffer, GrowsOnlyWhenAsked)
{
    ReusableBuffer buffer(0);
    EXPECT_FALSE(buffer.safeResize(0));
    ASSERT_TRUE(buffer.safeResize(100));
    EXPECT_TRUE(buffer.didRealloc());
    std::uint8_t* block = buffer.data();
    block[60] = 1;
    // Shrinking keeps the 100-byte block and just lowers size(), so memset() fills 0 to 49 and
    // byte 60 keeps its 1.
    ASSERT_TRUE(buffer.safeResize(50));
    EXPECT_FALSE(buffer.didRealloc());
    EXPECT_EQ(buffer.size(), 50u);
    EXPECT_EQ(buffer.data(), block);
    buffer.memset(7);
    EXPECT_EQ(block[49], 7);
    EXPECT_EQ(block[60], 1);
}
