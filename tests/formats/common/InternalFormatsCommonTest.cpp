/*
 * Checks the lock guard and the string finder, first on one thread with a lock that counts, then
 * across real threads. The threaded tests depend on order: a waiting thread is joined only after
 * the guard it waits for has left its scope, and the array that eight threads fill is read only
 * once all of them are joined.
 */
#include "formats/common/InternalAutoLock.h"
#include "formats/common/InternalFormatsResourceFinder.h"

#include <ovin/base/StringBuffer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>

namespace {

TEST(InternalFormatsResourceFinder, EveryIdentifierGivesTheEmptyText)
{
    for (unsigned id : {0u, 19100u, 2104u, UINT_MAX}) {
        Ovin::AsciiStringBuffer text("left over");
        EXPECT_TRUE(InternalFormatsResourceFinder::formatLoadString(id, text));
        // The earlier text must be gone: one byte is the terminating zero alone.
        ASSERT_EQ(text.numDataBytes(), 1) << id;
        EXPECT_EQ(text.data()[0], 0);
        EXPECT_EQ(text.type(), Ovin::StringBuffer::kEightBit);
    }
}

// Counts claims and releases, so a guard's effect is seen without a second thread.
class CountingLock final : public Ovin::MutexLock {
public:
    void claim() override { ++claims; }
    void release() override { ++releases; }
    int claims = 0;
    int releases = 0;
};

TEST(InternalAutoMutexLocker, ClaimsForItsScopeAndANullLockHoldsNothing)
{
    CountingLock lock;
    {
        InternalFormats::AutoMutexLocker guard(&lock);
        EXPECT_EQ(lock.claims, 1);
        EXPECT_EQ(lock.releases, 0);
    }
    EXPECT_EQ(lock.releases, 1);
    {
        // The cast gives the null its pointer type, so the constructor taking a lock is chosen.
        InternalFormats::AutoMutexLocker nothing(static_cast<Ovin::MutexLock*>(nullptr));
    }
    EXPECT_EQ(lock.claims, 1);
}

TEST(InternalAutoMutexLocker, GuardsInTurnSucceedAndAnotherThreadWaits)
{
    {
        InternalFormats::AutoMutexLocker first;
    }
    {
        InternalFormats::AutoMutexLocker second;
    }

    std::atomic<bool> entered{false};
    // Declared outside the block so that the join can come after the guard is gone; joining inside
    // would wait for ever.
    std::thread other;
    {
        InternalFormats::AutoMutexLocker held;
        other = std::thread([&] {
            InternalFormats::AutoMutexLocker waits;
            entered = true;
        });
        // Gives the thread time to reach the lock. A slow start can only let the check pass too
        // easily, never fail it.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(entered);
    }
    other.join();
    EXPECT_TRUE(entered);
}

TEST(InternalAutoMutexLocker, ACallersHolderMakesItsOwnMutexOnceAcrossThreads)
{
    InternalFormats::MutexLockHolder holder;
    Ovin::MutexLock* seen[8] = {};
    std::thread threads[8];
    for (int i = 0; i < 8; ++i)
        threads[i] = std::thread([&, i] {
            InternalFormats::AutoMutexLocker guard(holder);
            seen[i] = holder.get();
        });
    for (auto& thread : threads)
        thread.join();
    for (auto* lock : seen)
        EXPECT_EQ(lock, seen[0]);
    EXPECT_NE(dynamic_cast<InternalFormats::Light_Mutex*>(seen[0]), nullptr);
    EXPECT_NE(seen[0], InternalFormats::sgoMutexLock.get());
}

} // namespace
