/*
 * Lays an output window over a 13 by 7 image and checks that each output pixel is the input pixel
 * at its position plus the offset, or the fill where the input has none. The source packs
 * inputValue() into rows of 1, 8 or 32 bits, and pixelOf() unpacks the output the same way for
 * comparison. A counter in the source shows how many input rows the filter consumed.
 */
#include <ovin/color/BitonalModel.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/filters/compose/ExpandFilter.h>

#include "../../color/Rows.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

using namespace OvinFilters;
using Testing::Bytes;

namespace {

constexpr int kWidth = 13, kHeight = 7;

int inputValue(int x, int y)
{
    // The low bit, which is what a bitonal row keeps, forms a checkerboard: 1 at (0, 0), 0 at (1,
    // 0) and (0, 1). A shift that is wrong by one pixel therefore flips each bit.
    return (x * 19 + y * 7 + 1) & 0xFF;
}

/// Pixel x of row y as the model lays it out.
int pixelOf(const Bytes& row, int x, int bits)
{
    // The leftmost pixel is the highest bit: pixel 10 is in byte 1, shifted down by 5.
    if (bits == 1)
        return (row[std::size_t(x >> 3)] >> (7 - (x & 7))) & 1;
    const int bytes = bits / 8;
    int value = 0;
    for (int b = 0; b < bytes; ++b)
        value |= row[std::size_t(x * bytes + b)] << (8 * b);
    return value;
}

struct Counting {
    Testing::RowSource* rows;
    int* pulled;
};

Counting source(const Ovin::DataModel& model, int bits, int* pulled)
{
    auto* rows = new Testing::RowSource(model, kWidth, kHeight, [bits, pulled](int y, std::uint8_t* row) {
        ++*pulled;
        const int bytes = Ovin::DataModel::bytesPerRow(kWidth, bits == 1   ? Ovin::DataModelAttributes::kBits1
                                                               : bits == 8 ? Ovin::DataModelAttributes::kBits8
                                                                           : Ovin::DataModelAttributes::kBits32);
        // Bits are or-ed in below, so what the buffer held before has to be cleared first.
        std::memset(row, 0, std::size_t(bytes));
        for (int x = 0; x < kWidth; ++x) {
            const int v = inputValue(x, y);
            if (bits == 1)
                row[x >> 3] |= std::uint8_t((v & 1) << (7 - (x & 7)));
            else
                for (int b = 0; b < bits / 8; ++b)
                    row[x * bits / 8 + b] = std::uint8_t(v + b);
        }
    });
    return {rows, pulled};
}

} // namespace

TEST(ExpandFilter, EveryPixelIsTheShiftedInputOrTheFill)
{
    struct Case {
        Ovin::Offset offset;
        Ovin::Size size;
    };
    // The offset is the input position of output pixel (0, 0). With {-20, 0} and width 20 the
    // window ends at column -1, just left of the input, so it shows fill alone.
    const Case cases[] = {
        {{-2, -1}, {kWidth + 4, kHeight + 2}},
        {{3, 0}, {kWidth - 3, kHeight}},
        {{0, 0}, {5, 3}},
        {{kWidth, 2}, {6, 6}},
        {{-20, 0}, {20, 4}},
        {{-3, 5}, {30, 9}},
        {{4, 2}, {40, 20}},
        {{0, kHeight + 5}, {kWidth, 3}},
        {{INT_MIN, INT_MAX}, {9, 2}},
        {{INT_MAX, INT_MIN}, {9, 2}},
        {{1, 1}, {0, 0}},
    };
    const Ovin::BitonalModel bitonal;
    const Ovin::RgbGrayModel gray;
    const Ovin::RgbModel rgb;
    for (auto [model, bits, fill] :
         {std::tuple<const Ovin::DataModel*, int, Ovin::ImagePixel>{&bitonal, 1, Ovin::ImagePixel::bitonal(true)},
          {&gray, 8, Ovin::ImagePixel::gray(0xEE)},
          {&rgb, 32, Ovin::ImagePixel::rgba(0xEE, 0xEF, 0xF0, 0xF1)}})
        for (const Case& c : cases) {
            int pulled = 0;
            ExpandFilter filter(source(*model, bits, &pulled).rows, c.offset, c.size, fill);
            ASSERT_EQ(filter.size(), c.size);
            EXPECT_EQ(filter.numSpans(), 1);
            int start = -1, count = -1;
            EXPECT_TRUE(filter.getNextSpan(start, count));
            EXPECT_EQ(start, 0);
            EXPECT_EQ(count, c.size.width);
            const std::vector<Bytes> rows = Testing::readAll(filter);
            ASSERT_EQ(int(rows.size()), c.size.height);
            const int fillValue = bits == 1 ? 1 : bits == 8 ? 0xEE : 0xF1F0EFEE;
            int shown = 0;
            for (int y = 0; y < c.size.height; ++y) {
                // Widened before adding, as y + INT_MAX would overflow an int from row 1 on.
                const long long sy = (long long)y + c.offset.y;
                shown += sy >= 0 && sy < kHeight;
                for (int x = 0; x < c.size.width; ++x) {
                    const long long sx = (long long)x + c.offset.x;
                    int expected = fillValue;
                    if (sx >= 0 && sx < kWidth && sy >= 0 && sy < kHeight) {
                        const int v = inputValue(int(sx), int(sy));
                        // The sums can't carry into the next byte, because the largest
                        // inputValue() in this image is 252, at (11, 6), and 252 + 3 = 255. One
                        // more column would bring 255 at (13, 1) and break this formula.
                        expected = bits == 1 ? v & 1 : bits == 8 ? v : v | (v + 1) << 8 | (v + 2) << 16 | (v + 3) << 24;
                    }
                    ASSERT_EQ(pixelOf(rows[std::size_t(y)], x, bits), expected)
                        << bits << " bits, offset " << c.offset.x << "," << c.offset.y << " at " << x << "," << y;
                }
            }
            // Rows above the window are dropped; rows below what the output shows are never read.
            const long long skipped = std::clamp<long long>(c.offset.y, 0, kHeight);
            // Rows count even when no column overlaps: offset {13, 2} with height 6 skips 2 rows
            // and shows 5, so 7 are pulled. The empty output at {1, 1} still costs the one row
            // above it.
            EXPECT_EQ(pulled, std::min<long long>(kHeight, skipped + shown)) << c.offset.y;
        }
}
