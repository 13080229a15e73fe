/*
 * Runs BitwiseCombine and BlendedCombine over pairs of generated sources and compares the output
 * with values worked out apart from them. A source fills its rows from a lambda on demand, so a
 * test can replay the same input as a reference or count the rows pulled. Ownership follows
 * validity: a valid combine gets raw pointers that the tests don't free, while sources for a
 * refused one stay in unique_ptrs.
 */
#include <ovin/color/BitonalModel.h>
#include <ovin/color/HighDepthModels.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/color/RgbPaletteModel.h>
#include <ovin/filters/compose/Combine.h>

#include "../../color/Rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace OvinFilters;
using Testing::Bytes;

namespace {

/// Rows of bytes that differ by row, column and seed; counts the rows pulled.
Testing::RowSource* noise(const Ovin::DataModel& model, int width, int height, int seed, int* pulled = nullptr)
{
    // The lambda copies the model and the numbers, so a temporary model may be passed. The counter
    // is reached through a pointer and has to outlive the source.
    return new Testing::RowSource(model, width, height, [=](int y, std::uint8_t* row) {
        if (pulled != nullptr)
            ++*pulled;
        const int bytes = Ovin::DataModel::bytesPerRow(width, model.bitsPerPixel());
        // The xor term changes after each eight bytes and breaks up the even step of 73. With seed
        // 1, row 0 starts with 101, and its byte 8 is 685 ^ 1 = 684, stored as 172.
        for (int i = 0; i < bytes; ++i)
            row[i] = std::uint8_t((i * 73 + y * 31 + seed * 101) ^ (i >> 3));
    });
}

unsigned method(int m, unsigned a, unsigned b)
{
    // The complements also set bits above the low eight, so the result has to be cast to a byte.
    // For a = 0x0F and b = 0x33, method 1 ends in 0xCF and method 6, the default, in 0xC3.
    switch (m) {
    case 0: return a | b;
    case 1: return a | ~b;
    case 2: return a & b;
    case 3: return a & ~b;
    case 4: return ~(a | b);
    case 5: return a ^ b;
    default: return ~(a ^ b);
    }
}

} // namespace

TEST(BitwiseCombine, EveryMethodOverWholeRows)
{
    const Ovin::RgbGrayModel gray;
    for (int m = 0; m <= 6; ++m) {
        int secondPulled = 0;
        Testing::RowSource* first = noise(gray, 100, 50, 1);
        Testing::RowSource* second = noise(gray, 80, 60, 2, &secondPulled);
        BitwiseCombine combine(first, second, BitwiseCombine::Method(m));
        ASSERT_TRUE(combine.isValid());
        ASSERT_EQ(combine.size(), Ovin::Size(80, 50));
        Ovin::DataBuffer a(104), b(80), out(80);
        // The combine uses up its own sources, so fresh ones with the same seeds and sizes supply
        // the expected bytes.
        std::unique_ptr<Ovin::RowProviderInterface> firstRef(noise(gray, 100, 50, 1)),
            secondRef(noise(gray, 80, 60, 2));
        for (int y = 0; y < 50; ++y) {
            firstRef->getNextRow(a);
            secondRef->getNextRow(b);
            combine.getNextRow(out);
            for (int i = 0; i < combine.bytesPerRow(); ++i)
                ASSERT_EQ(out.dataPtr()[i], std::uint8_t(method(m, a.dataPtr()[i], b.dataPtr()[i])))
                    << "method " << m << " row " << y << " byte " << i;
        }
        // The output is 50 rows high, so the last ten of the second source's 60 rows stay
        // unpulled.
        EXPECT_EQ(secondPulled, 50);
        // A call past the last row must leave the buffer as it was and must not take the remaining
        // count below 0.
        std::memset(out.dataPtr(), 0x3C, 80);
        combine.getNextRow(out);
        EXPECT_EQ(out.dataPtr()[7], 0x3C);
        EXPECT_EQ(combine.rowsRemaining(), 0);
    }
}

TEST(BitwiseCombine, RefusesUnequalDepthsAndUnknownMethods)
{
    // The first pair differs in depth, 1 bit against 8, under a valid method. The other two agree
    // in depth but use 7 and -1, the numbers next to the valid range of 0 to 6.
    for (auto [secondModel, m] : {std::pair<Ovin::DataModel*, int>{new Ovin::BitonalModel, 0},
                                  std::pair<Ovin::DataModel*, int>{new Ovin::RgbGrayModel, 7},
                                  std::pair<Ovin::DataModel*, int>{new Ovin::RgbGrayModel, -1}}) {
        std::unique_ptr<Ovin::DataModel> model(secondModel);
        std::unique_ptr<Ovin::RowProviderInterface> first(noise(Ovin::RgbGrayModel(), 8, 2, 1));
        std::unique_ptr<Ovin::RowProviderInterface> second(noise(*model, 8, 2, 2));
        BitwiseCombine combine(first.get(), second.get(), BitwiseCombine::Method(m));
        EXPECT_FALSE(combine.isValid());
        EXPECT_EQ(combine.numInputs(), 0);
        Ovin::DataBuffer out(8);
        std::memset(out.dataPtr(), 0x11, 8);
        combine.getNextRow(out);
        EXPECT_EQ(out.dataPtr()[0], 0x11);
    }
}

TEST(BlendedCombine, ProductsAreTheNearestIntegers)
{
    // The exact value is i * j / 255, e.g. 100 * 30 / 255 = 11.76, which gives 12. As 255 is odd,
    // no pair falls halfway between two integers, so the way lrint breaks ties plays no part.
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j)
            ASSERT_EQ(BlendedCombine::product(i, j), std::lrint(((j / 255.0) * (i / 255.0)) * 255.0)) << i << " " << j;
}

TEST(BlendedCombine, MixesGrayAndAllFourRgbBytes)
{
    struct Case {
        int alpha, a, b, out;
    };
    // The expected value is product(alpha, a) + product(255 - alpha, b), with each product rounded
    // by itself. {100, 30, 60} gives 12 + 36 = 48, and two inputs of 255 at alpha 77 give 77 + 178
    // = 255, so equal inputs keep their value.
    for (const Case c : {Case{255, 10, 200, 10}, Case{0, 10, 200, 200}, Case{128, 255, 0, 128}, Case{128, 0, 255, 127},
                         Case{77, 255, 255, 255}, Case{100, 30, 60, 48}}) {
        const auto flat = [](const Ovin::DataModel& model, int value) {
            const int bytes = Ovin::DataModel::bytesPerRow(5, model.bitsPerPixel());
            return new Testing::RowSource(model, 5, 3,
                                          [=](int, std::uint8_t* row) { std::memset(row, value, std::size_t(bytes)); });
        };
        BlendedCombine gray(flat(Ovin::RgbGrayModel(), c.a), flat(Ovin::RgbGrayModel(), c.b), std::uint8_t(c.alpha));
        ASSERT_TRUE(gray.isValid());
        EXPECT_EQ(gray.dataModel()->dataModelType(), Ovin::DataModelAttributes::kModelGray);
        for (const Bytes& row : Testing::readAll(gray))
            EXPECT_EQ(row, Bytes(5, std::uint8_t(c.out))) << c.alpha << " " << c.a << " " << c.b;
        BlendedCombine rgb(flat(Ovin::RgbModel(), c.a), flat(Ovin::RgbModel(), c.b), std::uint8_t(c.alpha));
        for (const Bytes& row : Testing::readAll(rgb))
            EXPECT_EQ(row, Bytes(20, std::uint8_t(c.out))) << "alpha mixes like the colours";
    }
}

TEST(BlendedCombine, MixedModelsMeetInOneKind)
{
    const auto rows = [](const Ovin::DataModel& model, int value) {
        const int bytes = Ovin::DataModel::bytesPerRow(4, model.bitsPerPixel());
        return new Testing::RowSource(model, 4, 2,
                                      [=](int, std::uint8_t* row) { std::memset(row, value, std::size_t(bytes)); });
    };
    // Gray 200 against RGB 100 at one half: both read as RGBA; the gray's alpha is opaque.
    BlendedCombine grayRgb(rows(Ovin::RgbGrayModel(), 200), rows(Ovin::RgbModel(), 100), 128);
    ASSERT_TRUE(grayRgb.isValid());
    EXPECT_EQ(grayRgb.dataModel()->dataModelType(), Ovin::DataModelAttributes::kModelRgb);
    EXPECT_EQ(grayRgb.bytesPerRow(), 16);
    const Bytes row = Testing::readAll(grayRgb).at(0);
    EXPECT_EQ(row[0], BlendedCombine::product(128, 200) + BlendedCombine::product(127, 100));
    // The gray side enters with alpha 255 and the RGB side with its own alpha byte of 100: 128 +
    // 50 = 178.
    EXPECT_EQ(row[3], BlendedCombine::product(128, 255) + BlendedCombine::product(127, 100));

    // Bitonal set bits (white) against gray: both gray.
    BlendedCombine bitonalGray(rows(Ovin::BitonalModel(), 0xFF), rows(Ovin::RgbGrayModel(), 0), 255);
    ASSERT_TRUE(bitonalGray.isValid());
    EXPECT_EQ(Testing::readAll(bitonalGray).at(0), Bytes(4, 255));

    std::unique_ptr<Ovin::RowProviderInterface> first(rows(Ovin::RgbGrayModel(), 1));
    std::unique_ptr<Ovin::RowProviderInterface> second(rows(Ovin::RgbGrayModel16i(), 1));
    BlendedCombine refused(first.get(), second.get(), 9);
    EXPECT_FALSE(refused.isValid());
    EXPECT_EQ(refused.numInputs(), 0);
}
