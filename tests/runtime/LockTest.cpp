/*
 * Puts the mutex, read-write lock, event, lazily made lock and two allocators under contention
 * from several threads. The contended work goes through together(), which returns only after its
 * threads have been joined, so the checks after it read plain variables without a lock. Those
 * unguarded counters and marks are the evidence: a lost update or an overwritten block shows up as
 * a wrong value.
 */
#include <ovin/runtime/AutoMutexLocker.h>

#include "runtime/DefaultFixedSmallBlockAllocator.h"
#include "runtime/LinuxHeap.h"
#include "runtime/LinuxLocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <latch>
#include <set>
#include <thread>
#include <vector>

using namespace Ovin;

namespace {

constexpr int kThreads = 4;

// Runs `work(thread index)` on kThreads threads that start together.
template <class Work> void together(Work work)
{
    // Declared before the threads so that it outlives them: the vector is destroyed first, and
    // each jthread joins as it goes.
    std::latch start(kThreads);
    std::vector<std::jthread> threads;
    threads.reserve(kThreads);
    for (int i = 0; i < kThreads; ++i) {
        // The index is copied because the loop goes on changing it while the threads start.
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            work(i);
        });
    }
}

} // namespace

TEST(Locks, MutexExcludes)
{
    LinuxMutexLock lock;
    long counter = 0;
    together([&](int) {
        for (int i = 0; i < 10000; ++i) {
            AutoMutexLocker held(&lock);
            ++counter;
        }
    });
    EXPECT_EQ(counter, kThreads * 10000);
}

TEST(Locks, ReadersShareAndWritersExclude)
{
    LinuxReadWriteLock lock;
    // Every reader holds the lock until all readers hold it: this only ends if reads are shared.
    std::barrier allReading(kThreads);
    together([&](int) {
        EXPECT_TRUE(lock.claimRead(-1));
        allReading.arrive_and_wait();
        lock.releaseRead();
    });

    long first = 0, second = 0;
    together([&](int thread) {
        for (int i = 0; i < 2000; ++i) {
            // Odd threads write, even ones read. A reader let in between the two increments would
            // see first and second differ. With 4 threads, 2 writers of 2000 rounds each leave
            // first at 4000.
            if (thread % 2) {
                // Must succeed under contention too, so 0 cannot mean giving up at once.
                EXPECT_TRUE(lock.claimWrite(0));
                ++first;
                ++second;
                lock.releaseWrite();
            } else {
                lock.claimRead(0);
                EXPECT_EQ(first, second);
                lock.releaseRead();
            }
        }
    });
    EXPECT_EQ(first, kThreads / 2 * 2000);
}

TEST(Locks, EventStaysSetUntilCleared)
{
    LinuxEvent event;
    event.set(true);
    EXPECT_TRUE(event.wait());
    EXPECT_TRUE(event.wait(10));
    event.set(false);

    std::atomic<int> woken = 0;
    {
        // A waiter may arrive before or after set(true) and must get through either way. Leaving
        // the block joins them all before woken is read.
        std::vector<std::jthread> waiters;
        waiters.reserve(kThreads);
        for (int i = 0; i < kThreads; ++i)
            waiters.emplace_back([&] { woken += event.wait(); });
        event.set(true);
    }
    EXPECT_EQ(woken, kThreads);
}

TEST(Locks, FirstUseMakesOneLockForAllThreads)
{
    MutexLockHolder holder;
    std::vector<MutexLock*> seen(kThreads);
    long counter = 0;
    together([&](int thread) {
        // Each thread writes only its own element, so the vector itself needs no lock.
        seen[thread] = &holder.lock();
        for (int i = 0; i < 5000; ++i) {
            AutoMutexLocker held(holder);
            ++counter;
        }
    });
    EXPECT_EQ(std::set(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(counter, kThreads * 5000);
    EXPECT_EQ(&AutoMutexLocker::libraryLock().lock(), &AutoMutexLocker::libraryLock().lock());
}

TEST(Locks, FirstUseWhileHoldingOtherLocks)
{
    // A codec may make its lock on first use while the caller holds the library lock and others.
    MutexLockHolder inner;
    AutoMutexLocker library;
    AutoMutexLocker nested(inner);
    AutoMutexLocker none(static_cast<MutexLock*>(nullptr));
    SUCCEED();
}

TEST(Locks, AllocatorsServeManyThreads)
{
    DefaultFixedSmallBlockAllocator blocks(40);
    LinuxHeap heap(16, 0, {1'000'000, 600'000});
    together([&](int thread) {
        std::vector<void*> mine;
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 500; ++i) {
                auto* block = static_cast<unsigned char*>(blocks.allocate());
                ASSERT_TRUE(block);
                ASSERT_EQ(block[0], 0);
                // thread + 1 is never 0, so the mark reveals both a reused block that was not
                // zeroed and a block handed to two threads.
                block[0] = static_cast<unsigned char>(thread + 1);
                mine.push_back(block);
            }
            for (void*& block : mine) {
                ASSERT_EQ(*static_cast<unsigned char*>(block), thread + 1);
                blocks.deallocate(block);
            }
            mine.clear();
        }
        for (int i = 0; i < 100; ++i) {
            void* block = heap.allocate(1);
            if (block)
                heap.deallocate(block);
        }
    });
    // Up to 4 * 500 = 2000 blocks can be out at once, which takes 10 pages of 204; with all of
    // them back only the first page stays.
    EXPECT_EQ(blocks.pageCount(), 1u);
    EXPECT_EQ(heap.blocksOutstanding(), 0);
    // A block the heap keeps for the thread that gave it back still counts as free.
    EXPECT_EQ(heap.pagesFree(), heap.heapPages());
}
