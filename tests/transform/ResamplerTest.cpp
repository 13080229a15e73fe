/*
 * Checks the resampling kernels and the tap tables made from them, without any image. Kernels are
 * sampled at points with known values, and the limits on input width and table size are tried with
 * extreme arguments. columns builds a complete horizontal table and copies it into index and
 * weight pairs, which the table tests examine for exact taps, indices inside the input and weights
 * that sum to one. The last test compares the single-sample routine for vertical passes with that
 * table, so the two ways of making taps have to change together.
 */
#include <ovin/rows/ImageFilterException.h>
#include <ovin/transform/Resampler.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

using namespace Ovin;

namespace {

// The result is null for kNearest, so columns must be called with a type that has a kernel.
std::unique_ptr<Resampler> kernel(Resample::FilterTypes type)
{
    return std::unique_ptr<Resampler>(Resampler::create(type, 0.0001));
}

/// The taps of every column of a horizontal table, as (input index, weight).
std::vector<std::vector<std::pair<int, float>>> columns(Resample::FilterTypes type, int in, int out)
{
    auto k = kernel(type);
    const double scale = static_cast<double>(out) / in;
    // reservation gives room for the taps of one column, and setColumns fills one pool for all of
    // them. The lists point into the pool, so the taps are copied out before it goes away.
    std::vector<Contributer> pool(static_cast<std::size_t>(k->reservation(scale) * out));
    std::vector<ContributerList> lists(static_cast<std::size_t>(out));
    k->setColumns(scale, in, out, lists.data(), pool.data());
    std::vector<std::vector<std::pair<int, float>>> result;
    const Contributer* next = pool.data();
    for (const auto& list : lists) {
        EXPECT_EQ(list.first, next); // lists follow one another in the pool
        next += list.count;
        auto& taps = result.emplace_back();
        for (int t = 0; t < list.count; ++t)
            taps.emplace_back(list.first[t].index, list.first[t].weight);
    }
    return result;
}

} // namespace

TEST(Resampler, KernelsHaveTheirWorkedValues)
{
    struct Case {
        Resample::FilterTypes type;
        double t, value;
    };
    // The values follow from the formulas: the triangle is 1 - |t|, the bell at 1 is (1.5 - 1)^2 /
    // 2 = 0.125, and Mitchell with B = C = 1/3 gives (6 - 2/3) / 6 = 8/9 at 0 and (1/3) / 6 = 1/18
    // at 1.
    const Case cases[] = {
        {Resample::kTriangle, 0.5, 0.5},        {Resample::kTriangle, 1.0, 0.0}, {Resample::kTriangle, -0.25, 0.75},
        {Resample::kCubic, 0.5, 0.5},           {Resample::kCubic, 1.0, 0.0},    {Resample::kBell, 0.5, 0.5},
        {Resample::kBell, 1.0, 0.125},          {Resample::kBell, 1.5, 0.0},     {Resample::kBSpline, 0.0, 2.0 / 3.0},
        {Resample::kBSpline, 1.0, 1.0 / 6.0},   {Resample::kBSpline, 2.0, 0.0},  {Resample::kMitchell, 0.0, 8.0 / 9.0},
        {Resample::kMitchell, 1.0, 1.0 / 18.0}, {Resample::kMitchell, 2.0, 0.0}, {Resample::kLanczos3, 0.0, 1.0},
        {Resample::kLanczos3, 3.0, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(kernel(c.type)->filter(c.t), c.value, 1e-12) << c.type << " at " << c.t;
    // The sine of pi is not exactly zero in double, so this value is tiny but nonzero. A filter
    // that drops exact zeros alone will keep such a tap.
    EXPECT_NE(kernel(Resample::kLanczos3)->filter(1.0), 0.0);
    EXPECT_LT(std::abs(kernel(Resample::kLanczos3)->filter(1.0)), 1e-15);
    EXPECT_EQ(Resampler::create(Resample::kNearest, 0.0001), nullptr);
    EXPECT_EQ(Resampler::create(static_cast<Resample::FilterTypes>(7), 0.0001), nullptr);
}

TEST(Resampler, MinimumInputWidthIsOdd)
{
    // The figures fit 2 * n + 1, where n is the kernel's reach cut to a whole number plus one. A
    // triangle reaches 1 when enlarging, giving 2 * 2 + 1 = 5, and 2 at half size, giving 2 * 3 +
    // 1 = 7.
    EXPECT_EQ(ResampleFilter::minimumInputWidth(100, 200, Resample::kTriangle), 5);
    EXPECT_EQ(ResampleFilter::minimumInputWidth(100, 50, Resample::kTriangle), 7);
    EXPECT_EQ(ResampleFilter::minimumInputWidth(100, 200, Resample::kBell), 5);
    EXPECT_EQ(ResampleFilter::minimumInputWidth(100, 200, Resample::kLanczos3), 9);
    EXPECT_EQ(ResampleFilter::minimumInputWidth(100, 200, Resample::kNearest), 9);
    EXPECT_EQ(ResampleFilter::minimumInputWidth(100, 25, Resample::kMitchell), 19);
}

// Where the width or the reservation could not be held, the call is refused rather than overflowing.
TEST(Resampler, ExtremeReductionsAreRefused)
{
    // The exception is thrown as a pointer, so whoever catches it has to delete it.
    auto refused = [](auto&& call) {
        try {
            call();
        } catch (ImageFilterException* e) {
            delete e;
            return true;
        }
        return false;
    };
    EXPECT_TRUE(refused([] { ResampleFilter::minimumInputWidth(100, 0, Resample::kTriangle); }));
    EXPECT_TRUE(refused([] { ResampleFilter::minimumInputWidth(0, 100, Resample::kTriangle); }));
    EXPECT_TRUE(refused([] { ResampleFilter::minimumInputWidth(INT32_MAX, 1, Resample::kLanczos3); }));
    // The largest reduction still answered: its triple fits an int.
    const int wide = ResampleFilter::minimumInputWidth(100000000, 1, Resample::kTriangle);
    EXPECT_EQ(wide % 2, 1);
    // The product is formed in 64 bits so that the check itself cannot overflow. At 2 * (100000000
    // + 1) + 1 the width is 200000003 and its triple 600000009.
    EXPECT_LE(std::int64_t(wide) * 3, INT32_MAX);

    const auto k = kernel(Resample::kLanczos3);
    EXPECT_TRUE(refused([&] { k->reservation(1e-300); }));
    EXPECT_TRUE(refused([&] { k->reservation(0.0); }));
    EXPECT_TRUE(refused([&] { k->reservation(-1.0); }));
    EXPECT_EQ(k->reservation(0.5), 2 * 7 + 1);
    // NaN is answered like an enlargement, with the plain reach of 3 plus one on each side.
    EXPECT_EQ(k->reservation(std::nan("")), 2 * 4 + 1);
}

TEST(Resampler, TablesHoldTheWorkedTaps)
{
    // Enlarging by 2: column 0 sits on input 0, column 3 halfway between inputs 1 and 2.
    auto up = columns(Resample::kTriangle, 10, 20);
    // The neighbours lie at distance 1, where the triangle is zero, and taps of zero weight are
    // left out.
    EXPECT_EQ(up[0], (std::vector<std::pair<int, float>>{{0, 1.0f}}));
    EXPECT_EQ(up[3], (std::vector<std::pair<int, float>>{{1, 0.5f}, {2, 0.5f}}));
    // Halving: tap -1 reflects onto input 1, which is not repeated.
    auto down = columns(Resample::kTriangle, 10, 5);
    // Taps stay in order of position and are not merged, so input 1 appears twice around input 0.
    EXPECT_EQ(down[0], (std::vector<std::pair<int, float>>{{1, 0.25f}, {0, 0.5f}, {1, 0.25f}}));
    // The far edge is repeated: at 20 -> 7 column 6 reaches past input 19.
    for (const auto& taps : columns(Resample::kLanczos3, 20, 7))
        for (auto [index, weight] : taps)
            EXPECT_TRUE(index >= 0 && index < 20);
}

TEST(Resampler, ReflectionStaysInsideEvenForHugeReductions)
{
    // The single-pixel input is the hardest case: tap -1 reflects to 1, which is outside again,
    // and then to 0. The inner loop relies on the kernel constants being consecutive.
    for (auto [in, out] : {std::pair{1000, 1}, std::pair{2, 9}, std::pair{1, 5}, std::pair{3, 1}, std::pair{7, 2}})
        for (int type = Resample::kTriangle; type <= Resample::kMitchell; ++type)
            for (const auto& taps : columns(static_cast<Resample::FilterTypes>(type), in, out)) {
                ASSERT_FALSE(taps.empty());
                for (auto [index, weight] : taps)
                    EXPECT_TRUE(index >= 0 && index < in) << in << " -> " << out << " type " << type;
            }
}

TEST(Resampler, WeightsOfEachSampleSumToOne)
{
    // Unnormalised, a triangle reduction to 0.7 sums to between 0.83 and 1.25 and prints a grid over flat areas.
    for (int type = Resample::kTriangle; type <= Resample::kMitchell; ++type)
        for (auto [in, out] : {std::pair{100, 70}, std::pair{70, 100}, std::pair{9, 2}, std::pair{2, 9}})
            for (const auto& taps : columns(static_cast<Resample::FilterTypes>(type), in, out)) {
                double sum = 0.0;
                for (auto [index, weight] : taps)
                    sum += weight;
                // Each weight is rounded to float on its own, so the tolerance leaves room for the
                // errors of many taps.
                EXPECT_NEAR(sum, 1.0, 1e-5) << "type " << type << ", " << in << " -> " << out;
            }
}

TEST(Resampler, VerticalTapsMatchTheHorizontalTable)
{
    auto k = kernel(Resample::kMitchell);
    const int in = 37;
    const int out = 11;
    const double scale = static_cast<double>(out) / in;
    // Dividing by the scale is right for a reduction, as here: Mitchell's width of 2 becomes 2 *
    // 37 / 11, about 6.7 input rows.
    const double half = k->width() / scale;
    auto table = columns(Resample::kMitchell, in, out);
    std::vector<Contributer> taps(static_cast<std::size_t>(k->reservation(scale)));
    for (int i = 0; i < out; ++i) {
        // Starting at -1 makes the comparison below fail if the call leaves the count unset.
        int count = -1;
        YResampleContributers(k.get(), in, i, 1.0 / scale, scale, half, taps.data(), count);
        ASSERT_EQ(count, static_cast<int>(table[std::size_t(i)].size()));
        for (int t = 0; t < count; ++t) {
            EXPECT_EQ(taps[std::size_t(t)].index, table[std::size_t(i)][std::size_t(t)].first);
            // The floats are compared exactly, so both routines must do the same arithmetic in the
            // same order.
            EXPECT_EQ(taps[std::size_t(t)].weight, table[std::size_t(i)][std::size_t(t)].second);
        }
    }
}
