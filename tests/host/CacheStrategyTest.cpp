/*
 * Checks which idle images each cache strategy evicts, and in what order. A helper feeds a table
 * of images to a strategy and compares the keys reported at every step, so a table reads as a
 * timeline. The strategy keeps its queue between calls of the helper, so a test can remove keys or
 * read totals and then go on with another table.
 */
#include "host/MurOvinCacheStrategy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Keys = std::vector<std::string>;
constexpr std::int64_t MB = 1048576;

/// Each image becomes idle in turn; the evictions of every step, joined.
struct IdleStep {
    std::string key;
    std::int64_t size;
    Keys evicted;
};

void run(MurOvinICacheStrategy& strategy, const std::vector<IdleStep>& steps)
{
    for (const IdleStep& step : steps) {
        // A new list for every step, so the comparison sees that step's evictions alone, in their
        // order.
        Keys evicted;
        strategy.AddIdleImage(step.key, step.size, evicted);
        EXPECT_EQ(evicted, step.evicted) << "after " << step.key;
    }
}

TEST(CacheStrategy, NoCacheEvictsEveryImageAtOnce)
{
    MurOvinNoCache none;
    run(none, {{"a#0", 10, {"a#0"}}, {"b#0", 0, {"b#0"}}});
}

TEST(CacheStrategy, FirstInFirstOutKeepsTheNewestUpToItsLimit)
{
    MurOvinFirstInFirstOut two(2);
    run(two, {{"A", 1, {}}, {"B", 1, {}}, {"C", 1, {"A"}}});
    EXPECT_EQ(two.QueuedImages(), 2u);

    MurOvinFirstInFirstOut zero(0);
    run(zero, {{"A", 1, {"A"}}, {"B", 1, {"B"}}});

    // A negative limit turns eviction off, whereas zero above evicts each image as it arrives.
    MurOvinFirstInFirstOut unlimited(-1);
    run(unlimited, {{"A", 1, {}}, {"B", 1, {}}, {"C", 1, {}}});
    EXPECT_EQ(unlimited.QueuedImages(), 3u);
}

TEST(CacheStrategy, FirstInFirstOutForgetsOnlyTheOldestOccurrence)
{
    MurOvinFirstInFirstOut two(2);
    run(two, {{"A", 1, {}}, {"A", 1, {}}});
    // This drops one of the two queued A entries, so B still fits and C pushes out the other A.
    // Had both gone, C would evict nothing.
    two.RemoveIdleImage("A");
    two.RemoveIdleImage("absent");
    run(two, {{"B", 1, {}}, {"C", 1, {"A"}}});
}

TEST(CacheStrategy, MemoryEvictsOldestFirstWhileOverBudget)
{
    MurOvinMemory hundred(100 * MB);
    // 60 + 50 = 110 MB is over 100, so A leaves and 50 MB stay.
    run(hundred, {{"A", 60 * MB, {}}, {"B", 50 * MB, {"A"}}});
    EXPECT_EQ(hundred.UsedBytes(), 50 * MB);
    // Exactly the budget is not over it.
    run(hundred, {{"C", 50 * MB, {}}});
    EXPECT_EQ(hundred.UsedBytes(), 100 * MB);
    // An image larger than the whole budget empties the queue, itself last.
    run(hundred, {{"D", 150 * MB, {"B", "C", "D"}}});
    EXPECT_EQ(hundred.UsedBytes(), 0);
    EXPECT_EQ(hundred.QueuedImages(), 0u);

    MurOvinMemory zero(0);
    run(zero, {{"empty", 0, {}}, {"A", 1, {"empty", "A"}}});
}

TEST(CacheStrategy, MemoryCountsBeyondFourGigabytes)
{
    MurOvinMemory big(4096 * MB);
    // The sum is 2^32 bytes, which a 32-bit counter would wrap to 0; the single byte of C then
    // tips it over.
    run(big, {{"A", 3000 * MB, {}}, {"B", 1096 * MB, {}}});
    EXPECT_EQ(big.UsedBytes(), 4096 * MB);
    run(big, {{"C", 1, {"A"}}});

    MurOvinMemory unlimited(-MB);
    run(unlimited, {{"A", std::int64_t(1) << 40, {}}, {"B", std::int64_t(1) << 40, {}}});
}

TEST(CacheStrategy, MemoryForgetsAKeyWithItsSize)
{
    MurOvinMemory hundred(100 * MB);
    run(hundred, {{"A", 60 * MB, {}}, {"B", 30 * MB, {}}});
    hundred.RemoveIdleImage("A");
    hundred.RemoveIdleImage("absent");
    EXPECT_EQ(hundred.UsedBytes(), 30 * MB);
    // 30 + 70 reaches exactly 100 MB, which fits only if A's 60 MB were given back.
    run(hundred, {{"C", 70 * MB, {}}});
}

} // namespace
