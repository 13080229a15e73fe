#include <ovin/ovin.h>

#include <gtest/gtest.h>

// The public headers must stand on their own: together, and without the private sources.
TEST(Umbrella, ReachesTheSessionAndItsTypes)
{
    const Ovin::Size size(3, 4);
    EXPECT_EQ(size.width * size.height, 12);
    EXPECT_EQ(Ovin::DataModel::bytesPerRow(3, Ovin::DataModel::kBits32), 16);
}
