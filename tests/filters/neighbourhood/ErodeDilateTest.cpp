/*
 * Compares the packed-bit Erode and Dilate stages with a slow reference that works one pixel at a
 * time. A Bits picture goes through rowsOf into a row source, the stage under test reads from
 * that, and pulled drains the stage back into Bits for comparison. The remaining tests cover small
 * shapes that can be checked by hand, the chains made by ErodeDilate::newFilter, and the input
 * that is converted or refused.
 */
#include <ovin/color/BitonalModel.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/filters/neighbourhood/ErodeDilate.h>
#include <ovin/rows/ImageFilterException.h>

#include "color/Rows.h"
#include "support/Thrown.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

using namespace InternalFilters;

namespace {

/// A bitonal picture, one bool a pixel.
struct Bits {
    int width = 0, height = 0;
    std::vector<bool> set;
    // Pixels lie row after row, so (x, y) is entry y * width + x. Neither coordinate is checked.
    bool at(int x, int y) const { return set[std::size_t(y * width + x)]; }
    friend bool operator==(const Bits&, const Bits&) = default;
};

Bits randomBits(int width, int height, unsigned seed, int percent = 50)
{
    // Raw generator output is fixed by the C++ standard, so a seed gives the same picture on every
    // platform.
    std::mt19937 random(seed);
    Bits bits{width, height, std::vector<bool>(std::size_t(width * height))};
    for (std::size_t i = 0; i < bits.set.size(); ++i)
        bits.set[i] = int(random() % 100) < percent;
    return bits;
}

Ovin::RowProviderInterface* rowsOf(const Bits& bits)
{
    // The lambda holds its own copy of the picture, so the source may outlive the argument. The
    // leftmost pixel is the top bit of a byte: x = 9 is bit 0x40 of byte 1.
    return new Testing::RowSource(Ovin::BitonalModel(), bits.width, bits.height, [bits](int y, std::uint8_t* row) {
        const int bytes = Ovin::DataModel::bytesPerRow(bits.width, Ovin::DataModelAttributes::kBits1);
        std::fill_n(row, bytes, 0);
        for (int x = 0; x < bits.width; ++x)
            if (bits.at(x, y))
                row[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
        // Bits past the width carry noise, which must not leak in.
        for (int x = bits.width; x < 8 * bytes; ++x)
            if ((x * 7 + y) % 3 == 0)
                row[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
    });
}

Bits pulled(Ovin::RowProviderInterface* stage)
{
    // Takes ownership of the stage, so callers can pass the result of new directly.
    std::unique_ptr<Ovin::RowProviderInterface> owned(stage);
    Bits out{stage->size().width, stage->size().height, {}};
    Ovin::DataBuffer row(stage->bytesPerRow());
    while (stage->rowsRemaining() > 0) {
        // The filler has both set and clear bits, so a byte that the stage fails to write is
        // likely to show up as a wrong pixel or a set padding bit.
        std::fill_n(row.dataPtr(), row.numBytes(), 0x5A);
        stage->getNextRow(row);
        for (int x = 0; x < out.width; ++x)
            out.set.push_back((row.dataPtr()[x >> 3] >> (7 - (x & 7))) & 1);
        // Padding must come out clear up to the end of the buffer, even though rowsOf feeds noise
        // there.
        for (int x = out.width; x < 8 * row.numBytes(); ++x)
            EXPECT_EQ((row.dataPtr()[x >> 3] >> (7 - (x & 7))) & 1, 0) << "padding bit " << x;
    }
    return out;
}

/// One pixel at a time from the definition: the neighbour pattern, off-image rows repeating the edge row and
/// off-image columns set for erosion, clear for dilation.
Bits reference(const Bits& in, unsigned char mask, bool erode)
{
    // Entry b is the neighbour that mask bit b stands for, clockwise from the upper left. Bit 1 is
    // above, bit 3 right, bit 5 below and bit 7 left, so 0xAA picks the four direct neighbours and
    // 0x88 left and right.
    constexpr int kDx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
    constexpr int kDy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
    Bits out = in;
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            int pattern = 0;
            for (int b = 0; b < 8; ++b) {
                // Only y is clamped. Above row 0 the pixel sees row 0 again, while a column off
                // the image takes the fixed value chosen on the next line.
                const int nx = x + kDx[b], ny = std::clamp(y + kDy[b], 0, in.height - 1);
                const bool set = nx < 0 || nx >= in.width ? erode : in.at(nx, ny);
                pattern |= set << b;
            }
            const bool here = in.at(x, y);
            // Erosion keeps a set pixel only if all masked neighbours are set; dilation sets a
            // pixel if it or one masked neighbour is set. A mask of 0 leaves the picture unchanged
            // in both.
            out.set[std::size_t(y * in.width + x)] =
                erode ? here && (pattern & mask) == mask : here || (pattern & mask) != 0;
        }
    return out;
}

} // namespace

TEST(ErodeDilate, EveryMaskMatchesThePixelDefinition)
{
    struct Shape {
        int width, height;
    };
    // The widths lie on both sides of byte and word limits: 64 pixels fill eight bytes exactly,
    // and 65 put one pixel into a ninth. Heights of 1 make the rows above and below both repeat
    // the only row.
    for (const Shape shape : {Shape{1, 1}, Shape{7, 3}, Shape{64, 2}, Shape{65, 5}, Shape{130, 4}, Shape{200, 1}})
        for (int percent : {30, 85}) {
            const Bits in = randomBits(shape.width, shape.height, unsigned(shape.width * 7 + percent), percent);
            for (int mask = 0; mask < 256; ++mask) {
                ASSERT_EQ(pulled(new Erode(rowsOf(in), std::uint8_t(mask))), reference(in, std::uint8_t(mask), true))
                    << "erode " << mask << " on " << shape.width << "x" << shape.height;
                ASSERT_EQ(pulled(new Dilate(rowsOf(in), std::uint8_t(mask))), reference(in, std::uint8_t(mask), false))
                    << "dilate " << mask << " on " << shape.width << "x" << shape.height;
            }
        }
}

TEST(ErodeDilate, WorkedShapes)
{
    // One set pixel in the centre, (4, 4), grows to a 3 x 3 block under the full mask and to a
    // plus of five pixels under 0xAA.
    Bits dot{9, 9, std::vector<bool>(81)};
    dot.set[4 * 9 + 4] = true;
    const Bits block = pulled(new Dilate(rowsOf(dot), 0xFF));
    const Bits plus = pulled(new Dilate(rowsOf(dot), 0xAA));
    int blockCount = 0, plusCount = 0;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            blockCount += block.at(x, y);
            plusCount += plus.at(x, y);
            EXPECT_EQ(block.at(x, y), std::abs(x - 4) <= 1 && std::abs(y - 4) <= 1);
            EXPECT_EQ(plus.at(x, y), std::abs(x - 4) + std::abs(y - 4) <= 1);
        }
    EXPECT_EQ(blockCount, 9);
    EXPECT_EQ(plusCount, 5);
    EXPECT_EQ(pulled(new Erode(rowsOf(dot), 0x01)).set, std::vector<bool>(81)) << "an isolated pixel erodes";

    Bits full{70, 3, std::vector<bool>(210, true)};
    EXPECT_EQ(pulled(new Erode(rowsOf(full), 0xFF)), full) << "the borders survive";
    Bits corner{5, 5, std::vector<bool>(25)};
    corner.set[0] = true;
    // The corner pixel survives on the edge rules alone: the column to its left counts as set, and
    // the row above repeats its own row.
    EXPECT_TRUE(pulled(new Erode(rowsOf(corner), kLeft)).at(0, 0));
    EXPECT_TRUE(pulled(new Erode(rowsOf(corner), kAbove)).at(0, 0));
}

TEST(ErodeDilate, ChainsOpenAndClose)
{
    const Bits in = randomBits(77, 9, 5, 60);
    struct Case {
        ErodeDilate::Filter filter;
        std::vector<bool> erodes; // the passes in order
    };
    for (const Case& c : {Case{ErodeDilate::kErode, {true, true}}, Case{ErodeDilate::kDilate, {false, false}},
                          Case{ErodeDilate::kOpen, {true, true, false, false}},
                          Case{ErodeDilate::kClose, {false, false, true, true}}}) {
        // The expected picture is built by running the reference once per pass. A count of 2
        // doubles each half, so open is erode, erode, dilate, dilate, not two alternating pairs.
        Bits want = in;
        for (bool erode : c.erodes)
            want = reference(want, 0xFF, erode);
        EXPECT_EQ(pulled(ErodeDilate::newFilter(rowsOf(in), c.filter, 0xFF, 2)), want) << int(c.filter);
    }
    Ovin::RowProviderInterface* input = rowsOf(in);
    // With no passes to make, or an unknown filter, newFilter hands back the input pointer itself.
    // No stage owns the input then, so the test deletes it.
    EXPECT_EQ(ErodeDilate::newFilter(input, ErodeDilate::kOpen, 0xFF, 0), input);
    EXPECT_EQ(ErodeDilate::newFilter(input, ErodeDilate::Filter(4), 0xFF, 1), input);
    delete input;
}

TEST(ErodeDilate, GrayIsConvertedAndColourRefused)
{
    // Gray becomes bitonal at level 128.
    auto* gray = new Testing::RowSource(Ovin::RgbGrayModel(), 8, 1, [](int, std::uint8_t* row) {
        // Levels 128, 255 and 200 become set bits at 2, 3 and 6. Spreading one pixel to each side
        // reaches everything but pixel 0.
        const std::uint8_t levels[8] = {0, 127, 128, 255, 0, 0, 200, 0};
        std::copy(levels, levels + 8, row);
    });
    const Bits dilated = pulled(new Dilate(gray, 0x88)); // left and right
    EXPECT_EQ(dilated.set, (std::vector<bool>{false, true, true, true, true, true, true, true}));

    // The row callback writes nothing, as no row is pulled from this source.
    std::unique_ptr<Ovin::RowProviderInterface> rgb(new Testing::RowSource(Ovin::RgbModel(), 4, 2, [](int, auto*) {}));
    {
        // A refused filter reports no inputs and does not take over the source, which is used
        // again after this block ends.
        Erode refused(rgb.get(), 0xFF);
        EXPECT_FALSE(refused.isValid());
        EXPECT_EQ(refused.numInputs(), 0);
    }
    // One pass gives back an invalid stage, whereas the chain below throws. The input again stays
    // with the caller.
    std::unique_ptr<Ovin::RowProviderInterface> one(ErodeDilate::newFilter(rgb.get(), ErodeDilate::kErode, 0xFF, 1));
    EXPECT_FALSE(one->isValid());
    auto thrown = Testing::thrownBy<Ovin::ImageFilterException>(
        [&] { ErodeDilate::newFilter(rgb.get(), ErodeDilate::kOpen, 0xFF, 1); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->getExceptionType(), Ovin::ImageFilterException::kNotInitialized);
}
