/*
 * Pins the limits of the small number helpers: overflow, ties, byte order and text parsing.
 * Expected values sit on or just past an edge, so a bound that is off by one fails here. The
 * parsing test runs in sequence, since each successful take moves the front of one shared view.
 */
#include "base/ByteOrder.h"
#include "base/Checked.h"
#include "base/NumberText.h"
#include "base/Rounding.h"

#include <gtest/gtest.h>

#include <climits>

using namespace Ovin;

TEST(Checked, RefusesWhatDoesNotFit)
{
    // 46340² is the last square that fits a 32-bit int; 46341² is 2147488281, past INT_MAX.
    EXPECT_EQ(checkedProduct<int>(46340, 46340), 2147395600);
    EXPECT_FALSE(checkedProduct<int>(46341, 46341));
    EXPECT_FALSE(checkedProduct<std::size_t>(-1, 4));
    EXPECT_FALSE(checkedProduct(UINT32_MAX, UINT32_MAX, 1));
    EXPECT_FALSE(checkedSum<int>(INT_MAX, 1));
    EXPECT_FALSE(checkedCast<unsigned>(-1));
    EXPECT_EQ(divideRoundingUp(INT_MAX, 2), 1 << 30);
}

TEST(Rounding, BreaksTiesAndSaturates)
{
    const struct {
        double value;
        int toEven, halfUp, truncated;
    } cases[] = {{0.5, 0, 1, 0},
                 {1.5, 2, 2, 1},
                 {-1.5, -2, -1, -1},
                 {NAN, 0, 0, 0},
                 {1e30, INT_MAX, INT_MAX, INT_MAX},
                 {-HUGE_VAL, INT_MIN, INT_MIN, INT_MIN}};
    for (const auto& c : cases) {
        EXPECT_EQ(roundToEven(c.value), c.toEven) << c.value;
        EXPECT_EQ(roundHalfUp(c.value), c.halfUp) << c.value;
        EXPECT_EQ(saturate(c.value), c.truncated) << c.value;
    }
    EXPECT_EQ(saturate(2147483648.0f), INT_MAX);
    EXPECT_EQ(saturate<std::uint8_t>(-3), 0);
}

TEST(ByteOrder, ReadsFieldsAtOddAddresses)
{
    const std::uint8_t bytes[] = {0, 0x3F, 0x80, 0, 0};
    EXPECT_EQ(loadBigEndian<float>(bytes + 1), 1.0f);
    EXPECT_EQ(loadLittleEndian<std::uint16_t>(bytes + 1), 0x803F);
}

TEST(NumberText, TakesNumbersWithoutReadingPastTheView)
{
    // The view stops after "12". The 3 still follows in memory and must not be read, so the last
    // integer is 12.
    std::string_view text = std::string_view("\n +1.5e2,x -7 123").substr(0, 16);
    EXPECT_EQ(takeDouble(text), 150.0);
    EXPECT_FALSE(takeDouble(text));
    text.remove_prefix(2);
    EXPECT_EQ(takeInteger(text), -7);
    EXPECT_EQ(takeInteger(text), 12);
    EXPECT_FALSE(takeInteger(text));
    EXPECT_EQ(printed("%.2f|%300s", 0.5, "").size(), 305U);
}
