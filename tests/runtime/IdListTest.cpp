/*
 * Checks how two id tables give out, look up and take back small integer ids for pointers. IdList
 * numbers its entries from 0 and LinuxIdList from 1, while operator[] counts from 0 on both. The
 * pointers are addresses of file-level ints, so only their identity matters.
 */
#include <ovin/runtime/IdList.h>

#include "runtime/LinuxIdList.h"

#include <gtest/gtest.h>

using namespace Ovin;

namespace {

int a, b, c, d, e, f, g;

} // namespace

TEST(IdList, HandsOutTheIdFreedLastThenTheLowest)
{
    IdList list(2147483647);
    EXPECT_EQ(list.add(&a), 0);
    EXPECT_EQ(list.add(&b), 1);
    EXPECT_EQ(list.add(&c), 2);
    list.remove(1u);
    EXPECT_EQ(list.add(&d), 1);
    // Ids 0 and 2 are both free now. 2 was freed last and comes back before the lower 0; then
    // nothing is free, and &g gets the new id 3.
    list.remove(0u);
    list.remove(2u);
    EXPECT_EQ(list.add(&e), 2);
    EXPECT_EQ(list.add(&f), 0);
    EXPECT_EQ(list.add(&g), 3);
    EXPECT_EQ(list.numInList(), 4);
    EXPECT_EQ(list.maxInList(), 2147483647);
    EXPECT_EQ(list.get(0), &f);
    EXPECT_EQ(list.get(1), &d);
    EXPECT_EQ(list.get(3), &g);
}

TEST(IdList, CountsOccupiedSlotsAndAnswersNullOutside)
{
    IdList list(10);
    list.add(&a);
    list.add(&b);
    list.add(&c);
    // Leaves a gap at id 1. operator[] skips it, so index 1 finds &c, whose id is 2, while get(1)
    // finds nothing.
    list.remove(&b);
    EXPECT_EQ(list[0], &a);
    EXPECT_EQ(list[1], &c);
    EXPECT_EQ(list[2], nullptr);
    EXPECT_EQ(list[-1], nullptr);
    EXPECT_EQ(list.get(1), nullptr);
    EXPECT_EQ(list.get(3), nullptr);
    EXPECT_EQ(list.get(static_cast<unsigned>(-1)), nullptr);

    // Neither a pointer it does not hold nor a free id disturbs the counts.
    list.remove(&d);
    list.remove(1u);
    list.remove(7u);
    EXPECT_EQ(list.numInList(), 2);
    EXPECT_EQ(list.add(&d), 1);
    EXPECT_EQ(list.add(&e), 3);
}

TEST(IdList, LocksOnlyOnceGivenALock)
{
    IdList list(10);
    {
        // Without a lock these return at once, also when nested.
        AutoIdListLocker outer(list);
        AutoIdListLocker inner(list);
    }
    list.initializeLocking();
    list.initializeLocking();
    // add must not block on the lock this thread already holds.
    AutoIdListLocker locked(list);
    EXPECT_EQ(list.add(&a), 0);
}

TEST(LinuxIdList, CountsFromOneAndReusesTheIdFreedLast)
{
    LinuxIdList list(2147483647);
    EXPECT_EQ(list.add(&a), 1);
    EXPECT_EQ(list.add(&b), 2);
    EXPECT_EQ(list.remove(1), &a);
    EXPECT_EQ(list.add(&c), 1);
    EXPECT_EQ(list[0], &c);
    EXPECT_EQ(list[1], &b);
    EXPECT_EQ(list[2], nullptr);
    EXPECT_EQ(list.get(5), nullptr);
    EXPECT_EQ(list.remove(5), nullptr);
    EXPECT_EQ(list.numInList(), 2);

    EXPECT_EQ(list.remove(2), &b);
    EXPECT_EQ(list.remove(1), &c);
    EXPECT_EQ(list.add(&d), 1);
    EXPECT_EQ(list.add(&e), 2);
    EXPECT_EQ(list.add(&f), 3);
}
