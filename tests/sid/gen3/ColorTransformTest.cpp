/*
 * Checks the integer colour transforms sample for sample, then the rules that pick and pair them.
 * The pixel tests work in place through channel pointers: hand-computed values fix the exact
 * results, and random triples then show that forward and inverse undo each other in either order.
 * The remaining tests cover refusals, which must leave the samples as they were, and the rules for
 * inverses, defaults and allowed combinations.
 */
#include "sid/gen3/Gen3ColorTransformSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <random>

using namespace Sid;

namespace {

using Triple = std::array<int, 3>;

// Takes the triple by value and points one channel at each element, so the in-place transform
// changes the copy and the caller's value survives. That lets the round-trip test compare the
// result with its own input.
Triple apply(Gen3ColorTransform t, Triple v)
{
    int* channels[3] = {&v[0], &v[1], &v[2]};
    EXPECT_EQ(Gen3ColorTransformSupport::doTransform(t, channels, 3, 1, 1), 0u);
    return v;
}

} // namespace

// Worked by hand for RGB (200, 100, 50): a = 100, b = -50; u = 100 + R(1132000) = 169;
// w = -50 + R(3263221) = 149; t = 100 + R(-2360850) = -44; so (169 - 44, 149, R(2925913) - 169).
TEST(ColorTransform, WorkedPixels)
{
    EXPECT_EQ(apply(kTransformYIQ, {200, 100, 50}), (Triple{125, 149, 10}));
    EXPECT_EQ(apply(kTransformYIQInverse, {125, 149, 10}), (Triple{200, 100, 50}));
    EXPECT_EQ(apply(kTransformYIQInverse, {0, 0, 0}), (Triple{0, 0, 0}));
    EXPECT_EQ(apply(kTransformYIQInverse, {1, 0, 0}), (Triple{1, 1, 1}));
    EXPECT_EQ(apply(kTransformNone, {7, 8, 9}), (Triple{7, 8, 9}));
}

TEST(ColorTransform, RoundTripsEveryInteger)
{
    std::mt19937 random(1);
    std::uniform_int_distribution<int> any(INT_MIN, INT_MAX);
    std::uniform_int_distribution<int> margin(0, 40);
    for (int i = 0; i < 20000; ++i) {
        // Odd rounds draw from the whole int range; even rounds stay within 40 of INT_MIN or
        // INT_MAX, where a sum of two samples of like sign no longer fits an int.
        Triple v;
        for (int& x : v)
            x = i % 2 ? any(random) : random() % 2 ? INT_MIN + margin(random) : INT_MAX - margin(random);
        EXPECT_EQ(apply(kTransformYIQInverse, apply(kTransformYIQ, v)), v);
        EXPECT_EQ(apply(kTransformYIQ, apply(kTransformYIQInverse, v)), v);
    }
}

TEST(ColorTransform, FourChannelsPassTheFourth)
{
    // Two rows of one sample each, one element apart.
    std::array<int, 8> values = {200, 1, 100, 2, 50, 3, 9, 4};
    // Channel c starts at element 2c and its second row is the next element, so the second pixel
    // is (1, 2, 3) with 4 in the fourth channel.
    int* channels[4] = {&values[0], &values[2], &values[4], &values[6]};
    EXPECT_EQ(Gen3ColorTransformSupport::doTransform(kTransformYIQK, channels, 4, 1, 2, 1, 1), 0u);
    EXPECT_EQ((Triple{values[0], values[2], values[4]}), (Triple{125, 149, 10}));
    EXPECT_EQ((Triple{values[1], values[3], values[5]}), apply(kTransformYIQ, {1, 2, 3}));
    EXPECT_EQ(values[6], 9);
    EXPECT_EQ(values[7], 4);
}

TEST(ColorTransform, RefusesWhatItCannotDo)
{
    int a = 1, b = 2;
    int* two[2] = {&a, &b};
    EXPECT_EQ(Gen3ColorTransformSupport::doTransform(kTransformYIQInverse, two, 2, 1, 1), 2009u);
    int c = 3;
    int* three[3] = {&a, &b, &c};
    EXPECT_EQ(Gen3ColorTransformSupport::doTransform(kTransformInvalid, three, 3, 1, 1), 2009u);
    EXPECT_EQ(Gen3ColorTransformSupport::doTransform(static_cast<Gen3ColorTransform>(5), three, 3, 1, 1), 2009u);
    // Still 1 + 2 + 3 after three refusals: a refused call leaves the samples alone.
    EXPECT_EQ(a + b + c, 6);
}

TEST(ColorTransform, Rules)
{
    using S = Gen3ColorTransformSupport;
    const std::pair<int, int> inverses[] = {{1, 1}, {4, 10}, {7, 13}, {10, 4}, {13, 7}, {2, 254}, {254, 254}};
    for (auto [t, inverse] : inverses)
        EXPECT_EQ(S::getInverse(static_cast<Gen3ColorTransform>(t)), inverse);
    EXPECT_EQ(S::getDefaultTransform(10, 8), kTransformYIQ);
    EXPECT_EQ(S::getDefaultTransform(11, 9), kTransformYIQK);
    EXPECT_EQ(S::getDefaultTransform(10, 10), kTransformNone);
    EXPECT_EQ(S::getDefaultTransform(17, 8), kTransformInvalid);
    EXPECT_EQ(S::getDefaultTransform(1, 8), 0);
    // The first two arguments are ordered: (8, 10) goes with the inverse and (10, 8) with the
    // forward transform, so swapping them is refused.
    EXPECT_TRUE(S::validateCombination(8, 10, kTransformYIQInverse));
    EXPECT_TRUE(S::validateCombination(10, 8, kTransformYIQ));
    EXPECT_FALSE(S::validateCombination(8, 10, kTransformYIQ));
    EXPECT_FALSE(S::validateCombination(1, 10, kTransformNone));
    EXPECT_TRUE(S::validateCombination(10, 1, kTransformNone));
    EXPECT_EQ(S::getDefaultKWeight(kTransformYIQK), 2.0f);
    EXPECT_EQ(S::getDefaultKWeight(kTransformYIQ), 0.25f);

    EXPECT_FALSE(Gen3ColorTransformStuff::create(1, 3)->active);
    const auto yiq = Gen3ColorTransformStuff::create(10, 3);
    EXPECT_TRUE(yiq->active);
    EXPECT_EQ(yiq->components, 3u);
}
