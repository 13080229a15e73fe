/*
 * Checks that BlankSource yields rows of a single pixel value, at several depths and at widths
 * that end inside a byte for 1-bit rows. One 16-byte fill serves all depths: each takes as many
 * leading bytes as its pixel holds. The source must then stay silent once its three rows are read.
 */
#include <ovin/rows/BlankSource.h>

#include "rows/RowFixtures.h"

#include <gtest/gtest.h>

using namespace Testing;

TEST(BlankSource, FillsEveryRowWithItsPixelAndStopsAtTheEnd)
{
    std::uint8_t value[16] = {0x81, 0x42, 0x23, 0x14, 0x95, 0x66, 0x37, 0x08,
                              0xF9, 0xEA, 0xDB, 0xCC, 0xBD, 0xAE, 0x9F, 0x70};
    for (auto bpp : {Attributes::kBits1, Attributes::kBits8, Attributes::kBits16, Attributes::kBits32,
                     Attributes::kBits64, Attributes::kBits128})
        for (int width : {1, 9, 37})
            for (std::uint8_t first : {0x81, 0x00}) {
                // At 1 bit the whole first byte decides the pixel: 0x81 gives 1 and 0x00 gives 0.
                // Wider pixels that start with 0x00 must still carry the bytes after it.
                value[0] = first;
                const int bits = DataModel::bitsPerPixel(bpp);
                SCOPED_TRACE(testing::Message() << bits << " bits, width " << width << ", first byte " << int(first));
                const ImagePixel fill(Attributes::kPixel128, value, sizeof value);
                const DataModel model(Attributes::kDataUnsigned, bpp, bits);
                BlankSource blank(Size(width, 3), fill, model);
                ASSERT_TRUE(blank.isValid());
                EXPECT_EQ(blank.size(), Size(width, 3));
                EXPECT_EQ(blank.bytesPerRow(), DataModel::bytesPerRow(width, bpp));
                EXPECT_EQ(blank.dataModel()->bitsPerPixel(), bpp);
                EXPECT_FALSE(blank.hasSpanInfo());

                const int bytes = blank.bytesPerRow();
                for (int y = 0; y < 3; ++y) {
                    EXPECT_EQ(blank.rowsRemaining(), 3 - y);
                    DataBuffer row = guardedRow(bytes);
                    blank.getNextRow(row);
                    for (int x = 0; x < width; ++x)
                        ASSERT_EQ(pixelAt(row.dataPtr(), bits, x), fillPixel(fill, bits)) << x;
                    // The guards begin after bytesPerRow, so padding inside the row may hold
                    // anything.
                    EXPECT_TRUE(guardsIntact(row, bytes));
                }
                EXPECT_EQ(blank.rowsRemaining(), 0);
                // Nothing but guard bytes, so a single byte written after the last row would show.
                DataBuffer after = guardedRow(0);
                blank.getNextRow(after);
                EXPECT_TRUE(guardsIntact(after, 0));
                EXPECT_EQ(blank.rowsRemaining(), 0);
            }
}
