// Gray levels against the defining formula, over every 8-bit colour and every half value.

#include <ovin/color/HighDepthConversions.h>
#include <ovin/color/HighDepthModels.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>

#include "color/GraySum.h"
#include "color/Rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using namespace Ovin;
using Testing::Bytes;
using Testing::RowSource;
using A = DataModelAttributes;

// ((0.299 R + 0.5) + 0.587 G) + 0.114 B in extended precision with double weights, rounded to even.
int grayOf(unsigned red, unsigned green, unsigned blue)
{
    // The weights are double literals, and that settles the near ties: they add up to slightly
    // less than 1, so white sums to just under 255.5 and rounds down to 255. Pure red gives 76.245
    // + 0.5 = 76.745, which rounds to 77. Black stays exactly on 0.5, and rounding to even gives
    // 0.
    long double sum = static_cast<long double>(red) * 0.299;
    sum += 0.5L;
    sum += static_cast<long double>(green) * 0.587;
    sum += static_cast<long double>(blue) * 0.114;
    return static_cast<int>(std::lrintl(sum));
}

// Row y holds the colours 4096 y to 4096 y + 4095, red in the low byte of the number.
RowProviderInterface* everyColour(const DataModel& model, bool redFirst)
{
    // The lambda may outlive this call inside the returned source, so it captures redFirst by
    // value; a reference would dangle.
    return new RowSource(model, 4096, 4096, [redFirst](int y, std::uint8_t* row) {
        for (int x = 0; x < 4096; ++x) {
            // Number 4098, at y = 1 and x = 2, is 0x1002: red 2, green 16, blue 0. The 4096 rows
            // of 4096 pixels count through all 16,777,216 numbers once.
            const unsigned colour = unsigned(y) * 4096 + unsigned(x);
            row[4 * x + (redFirst ? 0 : 2)] = std::uint8_t(colour);
            row[4 * x + 1] = std::uint8_t(colour >> 8);
            row[4 * x + (redFirst ? 2 : 0)] = std::uint8_t(colour >> 16);
            // grayOf takes no alpha, so a stage that let this fourth byte into its sum would
            // disagree with it.
            row[4 * x + 3] = 77;
        }
    });
}

TEST(Gray, EveryColourInBothOrdersThroughBothStages)
{
    for (const bool redFirst : {true, false}) {
        for (const bool fromTarget : {false, true}) {
            SCOPED_TRACE(testing::Message() << "red first " << redFirst << ", from the target " << fromTarget);
            const RgbModel model(RgbModelAttributes::kFourChannels, redFirst ? A::kOrderRgba : A::kOrderBgra);
            // The cast gives the two arms of the conditional a common type; the loop below reads
            // either stage through the interface alone.
            std::unique_ptr<RowProviderInterface> stage(
                fromTarget
                    ? static_cast<RowProviderInterface*>(new ConvertToGray(everyColour(model, redFirst), A::kModelRgb))
                    : new RgbToGray(everyColour(model, redFirst)));
            DataBuffer row(stage->bytesPerRow());
            // Mismatches are counted and checked once per pass, because an EXPECT for each pixel
            // could print millions of failures.
            int wrong = 0;
            for (unsigned y = 0; stage->rowsRemaining() > 0; ++y) {
                stage->getNextRow(row);
                for (unsigned x = 0; x < 4096; ++x) {
                    const unsigned colour = y * 4096 + x;
                    // Blue needs no mask: the colour numbers stay below 2 to the power 24, so the
                    // shift leaves at most 255.
                    wrong += row.dataPtr()[x] != grayOf(colour & 255, (colour >> 8) & 255, colour >> 16);
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// The body built for the plain instruction set, which the processor here may not run through the stages.
TEST(Gray, EveryColourThroughThePlainBody)
{
    std::vector<std::uint8_t> pixels(4 * 4096), levels(4096);
    int wrong = 0;
    for (unsigned y = 0; y < 4096; ++y) {
        for (unsigned x = 0; x < 4096; ++x) {
            const unsigned colour = y * 4096 + x;
            pixels[4 * x] = std::uint8_t(colour);
            pixels[4 * x + 1] = std::uint8_t(colour >> 8);
            pixels[4 * x + 2] = std::uint8_t(colour >> 16);
        }
        Gray::row8<true>(pixels.data(), levels.data(), 4096);
        for (unsigned x = 0; x < 4096; ++x) {
            const unsigned colour = y * 4096 + x;
            wrong += levels[x] != grayOf(colour & 255, (colour >> 8) & 255, colour >> 16);
        }
        // The same bytes are now read with blue first, so the byte stored as red counts as blue,
        // and the expected call below swaps its outer arguments to match.
        Gray::row8<false>(pixels.data(), levels.data(), 4096);
        for (unsigned x = 0; x < 4096; ++x) {
            const unsigned colour = y * 4096 + x;
            wrong += levels[x] != grayOf(colour >> 16, (colour >> 8) & 255, colour & 255);
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(Gray, WorkedLevels)
{
    struct Case {
        std::uint8_t red, green, blue, gray;
    };
    // Only the first entry names Case, which is enough to deduce the type of the list; without it
    // the loop would not compile.
    for (const Case c :
         {Case{255, 0, 0, 77}, {0, 255, 0, 150}, {0, 0, 255, 30}, {255, 255, 255, 255}, {1, 1, 1, 1}, {0, 0, 0, 0}}) {
        // The written levels check the reference function too, so an error that it shared with the
        // stage would still show.
        EXPECT_EQ(grayOf(c.red, c.green, c.blue), c.gray);
        ImagePixel pixel = ImagePixel::rgba(c.red, c.green, c.blue, 9);
        RgbToGray stage(Testing::oneRow(RgbModel(), 1, {c.red, c.green, c.blue, 9}));
        // No row is pulled here: a single pixel is converted in place. Alpha 9 goes in, and the
        // result must equal what ImagePixel::gray builds from the level alone.
        stage.convertColor(pixel);
        EXPECT_EQ(pixel, ImagePixel::gray(c.gray));
    }
}

TEST(Gray, SixteenBitSumsMatchTheFormula)
{
    // The fixed seed gives the same words on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<std::uint16_t> words;
    // Every fifth pixel has four equal words, which spreads pure grays from 0 to 65535, itself a
    // multiple of 5. The others are random.
    for (int i = 0; i < 1 << 16; ++i)
        for (int c = 0; c < 4; ++c)
            words.push_back(i % 5 == 0 ? std::uint16_t(i) : std::uint16_t(random()));
    Bytes bytes(words.size() * 2);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    const int width = 1 << 16;
    for (const auto order : {A::kOrderRgba, A::kOrderBgra}) {
        const RgbModel16i model(RgbModelAttributes::kFourChannels, order);
        const auto eight = Testing::firstRow(new Rgb16iToGray(Testing::oneRow(model, width, bytes)));
        const auto sixteen = Testing::valuesOf<std::uint16_t>(
            Testing::firstRow(new ConvertToGray16i(Testing::oneRow(model, width, bytes), A::kModelRgb16i)));
        int wrong = 0;
        for (int x = 0; x < width; ++x) {
            const std::uint16_t* p = &words[std::size_t(4 * x)];
            // Both passes use the same words; only the meaning of the outer two changes with the
            // order.
            const unsigned red = order == A::kOrderRgba ? p[0] : p[2], blue = order == A::kOrderRgba ? p[2] : p[0];
            const int level = grayOf(red, p[1], blue);
            wrong += sixteen[std::size_t(x)] != level;
            // The 8-bit result is the 16-bit level scaled down and truncated, not rounded: level
            // 256 gives 65280 / 65535 = 0, and 257 gives exactly 1. The largest product, 65535 *
            // 255, still fits an int.
            wrong += eight[std::size_t(x)] != level * 255 / 65535;
        }
        EXPECT_EQ(wrong, 0);
    }
}

// The value of a binary16 pattern, decoded by hand.
double halfValue(std::uint16_t bits)
{
    const int exponent = (bits >> 10) & 31, fraction = bits & 1023;
    const double sign = bits & 0x8000 ? -1.0 : 1.0;
    if (exponent == 31)
        return fraction ? NAN : sign * INFINITY;
    // Exponent 0 has no implied leading bit, so the fraction counts steps of 2 to the power -24.
    // Otherwise 1024 is added for that bit: 0x3C00 has exponent 15 and fraction 0, giving 1024 /
    // 1024 = 1.
    if (exponent == 0)
        return sign * std::ldexp(fraction, -24);
    return sign * std::ldexp(1024 + fraction, exponent - 25);
}

std::uint8_t byteOf(double value)
{
    // NaN needs its own test, since every ordered comparison with it is false and it would
    // otherwise reach lrint.
    if (std::isnan(value) || value <= 0)
        return 0;
    // Infinity is caught by the comparison before any multiplication. In between, ties go to even:
    // 0.5 gives 127.5, which becomes 128.
    return value >= 1 ? 255 : std::uint8_t(std::lrint(255.0 * value));
}

TEST(Gray, EveryHalfValue)
{
    constexpr int kWidth = 1 << 16;
    std::vector<std::uint16_t> gray(kWidth), rgba(4 * kWidth);
    for (int h = 0; h < kWidth; ++h) {
        gray[std::size_t(h)] = std::uint16_t(h);
        // Flipping the sign bit or all the bits maps the 65536 patterns onto themselves, so each
        // channel meets every half value while its neighbours hold different ones.
        const std::uint16_t channels[4] = {std::uint16_t(h), std::uint16_t(h ^ 0x8000), std::uint16_t(h),
                                           std::uint16_t(~h)};
        std::memcpy(&rgba[std::size_t(4 * h)], channels, 8);
    }
    const Bytes grayBytes(reinterpret_cast<std::uint8_t*>(gray.data()),
                          reinterpret_cast<std::uint8_t*>(gray.data() + gray.size()));
    const Bytes rgbaBytes(reinterpret_cast<std::uint8_t*>(rgba.data()),
                          reinterpret_cast<std::uint8_t*>(rgba.data() + rgba.size()));

    const auto levels =
        Testing::firstRow(new ConvertGray16fTo(Testing::oneRow(RgbGrayModel16f(), kWidth, grayBytes), A::kModelGray));
    const auto widened = Testing::valuesOf<std::uint16_t>(Testing::firstRow(
        new ConvertGray16fTo(Testing::oneRow(RgbGrayModel16f(), kWidth, grayBytes), A::kModelRgb16f)));
    const auto bytes = Testing::firstRow(new Rgb16fToRgb8(Testing::oneRow(RgbModel16f(), kWidth, rgbaBytes)));
    const auto floats = Testing::valuesOf<float>(
        Testing::firstRow(new Rgb16fToRgb32f(Testing::oneRow(RgbModel16f(), kWidth, rgbaBytes))));
    // These halves have been widened to floats and narrowed again, so they can be held against the
    // original patterns.
    const auto backToHalves = Testing::valuesOf<std::uint16_t>(Testing::firstRow(new Rgb32fToRgb16f(
        Testing::oneRow(RgbModel32f(), kWidth,
                        Bytes(reinterpret_cast<const std::uint8_t*>(floats.data()),
                              reinterpret_cast<const std::uint8_t*>(floats.data() + floats.size()))))));
    std::vector<std::uint16_t> equal(4 * kWidth);
    for (int h = 0; h < kWidth; ++h)
        for (int c = 0; c < 3; ++c)
            equal[std::size_t(4 * h + c)] = std::uint16_t(h);
    const auto grayHalves = Testing::valuesOf<std::uint16_t>(Testing::firstRow(
        new ConvertToGray16f(Testing::oneRow(RgbModel16f(), kWidth,
                                             Bytes(reinterpret_cast<std::uint8_t*>(equal.data()),
                                                   reinterpret_cast<std::uint8_t*>(equal.data() + equal.size()))),
                             A::kModelRgb16f)));

    // One counter per check: gray to bytes, gray to half RGB, half RGB to bytes, half to float and
    // back, and gray from equal channels.
    int wrong[5] = {};
    for (int h = 0; h < kWidth; ++h) {
        const std::size_t at = std::size_t(h);
        const double value = halfValue(std::uint16_t(h));
        const std::uint16_t* channels = &rgba[4 * at];
        wrong[0] += levels[at] != byteOf(value);
        // The gray is compared as a bit pattern, so even NaNs must be copied unchanged into the
        // three colour channels.
        wrong[1] += widened[4 * at] != h || widened[4 * at + 1] != h || widened[4 * at + 2] != h ||
                    widened[4 * at + 3] != 0x00FF;
        for (int c = 0; c < 4; ++c) {
            const double channel = halfValue(channels[c]);
            wrong[2] += bytes[4 * at + std::size_t(c)] != byteOf(channel);
            const float asFloat = floats[4 * at + std::size_t(c)];
            // NaN differs even from itself, so it is checked by kind; any other half fits a float
            // exactly and must match without tolerance.
            wrong[3] += std::isnan(channel) ? !std::isnan(asFloat) : double(asFloat) != channel;
            // The pattern comparison also catches a lost sign on negative zero, which the
            // comparison by value above cannot see. NaNs are left out because their bits are not
            // required to survive the round trip.
            if (!std::isnan(channel))
                wrong[3] += backToHalves[4 * at + std::size_t(c)] != channels[c];
        }
        // Equal channels keep their value.
        if (!std::isnan(value))
            wrong[4] += grayHalves[at] != h;
    }
    for (int check = 0; check < 5; ++check)
        EXPECT_EQ(wrong[check], 0) << "check " << check;
}

} // namespace
