#include "paging/KeyList.h"
#include "paging/PagerFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace Testing;
using Ovin::StorageSystem;
using Ranges = std::map<long long, long long>;

namespace {

struct VolumeTest : ::testing::Test {
    std::unique_ptr<StorageSystem> volume(long long bytes, const char* name = "volume")
    {
        auto spec = pathSpecifier(dir.file(name));
        return std::make_unique<StorageSystem>(&runTime, &spec, bytes);
    }

    TempDir dir;
    TestRunTime runTime;
};

TEST_F(VolumeTest, SectionsAreCarvedFirstFitAndMergedWhenFreed)
{
    auto swap = volume(100000);
    unsigned first = 0, second = 0, third = 0;
    ASSERT_TRUE(swap->allocate(40000, first));
    ASSERT_TRUE(swap->allocate(60000, second));
    EXPECT_EQ(swap->sectionOffset(first), 0);
    EXPECT_EQ(swap->sectionOffset(second), 40000);
    EXPECT_EQ(swap->freeRanges(), Ranges{});
    EXPECT_FALSE(swap->allocate(1, third));
    EXPECT_EQ(third, StorageSystem::kNoKey);

    swap->deallocate(first);
    EXPECT_EQ(swap->freeRanges(), (Ranges{{0, 40000}}));
    swap->deallocate(second);
    EXPECT_EQ(swap->freeRanges(), (Ranges{{0, 100000}}));
    EXPECT_EQ(swap->sectionsInUse(), 0);
}

TEST_F(VolumeTest, FreedNeighboursMergeOnEitherSide)
{
    // Each order of freeing three neighbours ends in one range over the whole volume.
    const std::vector<std::vector<int>> orders = {{1, 0, 2}, {0, 2, 1}, {2, 1, 0}, {0, 1, 2}, {2, 0, 1}};
    for (const auto& order : orders) {
        auto swap = volume(100000);
        unsigned keys[3];
        for (auto& key : keys)
            ASSERT_TRUE(swap->allocate(10000, key));
        swap->deallocate(keys[order[0]]);
        swap->deallocate(keys[order[1]]);
        if (order[0] + order[1] == 1) { // the first two freed
            EXPECT_EQ(swap->freeRanges(), (Ranges{{0, 20000}, {30000, 70000}}));
        }
        swap->deallocate(keys[order[2]]);
        EXPECT_EQ(swap->freeRanges(), (Ranges{{0, 100000}})) << order[0] << order[1] << order[2];
        swap.reset();
    }
}

TEST_F(VolumeTest, AFreedGapIsReusedBeforeTheTail)
{
    auto swap = volume(100000);
    unsigned a = 0, b = 0, c = 0, again = 0;
    swap->allocate(10000, a);
    swap->allocate(20000, b);
    swap->allocate(10000, c);
    swap->deallocate(b);
    ASSERT_TRUE(swap->allocate(15000, again));
    EXPECT_EQ(again, b); // the key freed last comes back first
    EXPECT_EQ(swap->sectionOffset(again), 10000);
    EXPECT_EQ(swap->freeRanges(), (Ranges{{25000, 5000}, {40000, 60000}}));
    swap->deallocate(again);
    swap->deallocate(again); // a key given back twice changes nothing
    EXPECT_EQ(swap->freeRanges(), (Ranges{{10000, 20000}, {40000, 60000}}));
}

TEST_F(VolumeTest, AVolumeThatCannotBeMadeRefusesEverySection)
{
    writeText(dir.file("taken"), "x");
    runTime.setFreeBytes(50000);
    struct Case {
        const char* name;
        long long bytes;
        StorageSystem::State state;
    };
    for (auto [name, bytes, state] : {Case{"taken", 1000, StorageSystem::State::kNotCreated},
                                      Case{"small", 100000, StorageSystem::State::kTooLittleSpace},
                                      Case{"empty", 0, StorageSystem::State::kTooLittleSpace}}) {
        auto swap = volume(bytes, name);
        unsigned key = 0;
        EXPECT_EQ(swap->state(), state) << name;
        EXPECT_FALSE(swap->allocate(1, key)) << name;
    }
    EXPECT_EQ(readText(dir.file("taken")), "x");
}

TEST_F(VolumeTest, TheSwapFileIsPrivateAndGoesWithItsVolume)
{
    auto swap = volume(4096, "private");
    ASSERT_EQ(swap->state(), StorageSystem::State::kReady);
    auto permissions = std::filesystem::status(dir.file("private")).permissions();
    EXPECT_EQ(permissions & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    swap.reset();
    EXPECT_FALSE(std::filesystem::exists(dir.file("private")));
    EXPECT_EQ(runTime.openFiles(), 0);
}

TEST(KeyList, FreedKeysComeBackLastFreedFirstThenLowest)
{
    Ovin::KeyList keys(0x7FFFFFFF);
    int values[6];
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(keys.add(&values[i]), i);
    keys.remove(3);
    EXPECT_EQ(keys.add(&values[3]), 3);
    keys.remove(1);
    keys.remove(4);
    keys.remove(4); // already free: not counted twice
    EXPECT_EQ(keys.numInList(), 4);
    EXPECT_EQ(keys.add(&values[4]), 4);
    EXPECT_EQ(keys.add(&values[1]), 1);
    EXPECT_EQ(keys.add(&values[0]), 6);
    EXPECT_EQ(keys.get(6), &values[0]);
    EXPECT_EQ(keys.get(7), nullptr);
    EXPECT_EQ(keys[-1], nullptr);
    EXPECT_EQ(keys.maxInList(), 0x7FFFFFFF);
}

} // namespace
