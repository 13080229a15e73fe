/*
 * Tests pixel counting into 256-cell histograms, both as a stand-alone pass and as a filter that
 * counts while rows flow through, and the equalizing table built from such counts. Expected counts
 * come from referenceCounts(), which walks an identical generated image pixel by pixel with a
 * predicate in place of spans. Sources are made anew for each pass, because reading uses up their
 * rows. Ownership depends on the outcome: an accepted source is taken over by the code under test,
 * while a refused one stays with the caller's unique_ptr.
 */
#include <ovin/color/BitonalModel.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbPaletteModel.h>
#include <ovin/filters/point/Histograms.h>

#include "Spans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace InternalFilters;
using Ovin::RgbColor;
using Testing::Bytes;
using Testing::Span;
using Testing::SpanSource;

namespace {

using Histogram = std::vector<unsigned int>;

int grayOf(int r, int g, int b)
{
    return int(std::floor(0.299 * r + 0.587 * g + 0.114 * b + 0.5));
}

Testing::RowSource* grayRows(int width, int height)
{
    return new Testing::RowSource(Ovin::RgbGrayModel(), width, height, [width](int y, std::uint8_t* row) {
        for (int x = 0; x < width; ++x)
            row[x] = std::uint8_t((x * 7 + y * 13) ^ (y >> 2));
    });
}

Testing::RowSource* rgbRows(int width, int height)
{
    return new Testing::RowSource(Ovin::RgbModel(), width, height, [width](int y, std::uint8_t* row) {
        for (int x = 0; x < width; ++x) {
            row[4 * x] = std::uint8_t(x * 3 + y);
            row[4 * x + 1] = std::uint8_t(x * 5 ^ y);
            row[4 * x + 2] = std::uint8_t(y * 11 - x);
            row[4 * x + 3] = std::uint8_t(x & 1 ? 255 : 0);
        }
    });
}

/// The counts of `source`'s rows, pixel by pixel, over the pixels `inside` lets through.
template <class Inside> std::vector<Histogram> referenceCounts(Testing::RowSource* source, Inside inside)
{
    // Deletes the source on return, so callers pass a new one that matches the image under test.
    std::unique_ptr<Testing::RowSource> owned(source);
    std::vector<Histogram> counts(5, Histogram(256));
    const bool rgb = source->dataModel()->dataModelType() == Ovin::DataModelAttributes::kModelRgb;
    const auto rows = Testing::readAll(*source);
    for (const Bytes& row : rows)
        for (int x = 0; x < source->size().width; ++x) {
            if (!inside(x))
                continue;
            if (!rgb) {
                ++counts[0][row[std::size_t(x)]];
                continue;
            }
            const std::uint8_t* p = row.data() + 4 * x;
            // Slots 0 to 2 count red, green and blue, slot 3 the derived gray, and cell 0 of slot
            // 4 the pixels. An image that is not RGB fills slot 0 alone.
            ++counts[0][p[0]], ++counts[1][p[1]], ++counts[2][p[2]], ++counts[3][std::size_t(grayOf(p[0], p[1], p[2]))];
            ++counts[4][0];
        }
    return counts;
}

class StopAt final : public Ovin::ProgressCallbackInterface {
public:
    explicit StopAt(int calls) : stopAt_(calls) {}
    bool reportProgress(int done, int total) override
    {
        reports.emplace_back(done, total);
        // The report is stored before the comparison, so the one that stops the count is recorded
        // too. With stopAt_ 1 the first call already returns false, since 1 < 1 fails.
        return int(reports.size()) < stopAt_;
    }
    std::vector<std::pair<int, int>> reports;

private:
    int stopAt_;
};

// Clipped to a row of 40 pixels, the spans cover 0 to 2, 10 to 14, 12 to 15 and 30 to 39. The last
// one is marked false and adds nothing.
const std::vector<Span> kSpans{{-3, 6}, {10, 5}, {12, 4}, {30, 99}, {20, 2, false}};

} // namespace

TEST(CountDataUsage, Data8CountsSpanSamples)
{
    const auto expected =
        referenceCounts(grayRows(40, 9), [](int x) { return x < 3 || (x >= 10 && x < 16) || x >= 30; });
    auto* source = new SpanSource(grayRows(40, 9), kSpans);
    // The 77s must vanish: the call starts its histogram from zero and sets count itself.
    Histogram histogram(256, 77);
    int count = -1;
    CountDataUsage::data8Usage(source, histogram.data(), count, nullptr); // deletes the source
    // Overlapping spans count their shared pixels twice, as the spans say.
    Histogram doubled = expected[0];
    // The predicate above counts each pixel once, so pixels 12 to 14, which lie in two spans, are
    // added a second time. That gives 3 + 5 + 4 + 10 = 22 samples a row and 198 in nine rows.
    const auto extra = referenceCounts(grayRows(40, 9), [](int x) { return x >= 12 && x < 15; });
    for (int v = 0; v < 256; ++v)
        doubled[std::size_t(v)] += extra[0][std::size_t(v)];
    EXPECT_EQ(histogram, doubled);
    EXPECT_EQ(count, (3 + 5 + 4 + 10) * 9);
}

TEST(CountDataUsage, RowsWithoutSpanInfoCountWhole)
{
    // A source that reports no span information and no spans, as a gradient does.
    const auto expected = referenceCounts(grayRows(33, 5), [](int) { return true; });
    Histogram histogram(256);
    int count = 0;
    CountDataUsage::data8Usage(new SpanSource(grayRows(33, 5), {}, false), histogram.data(), count, nullptr);
    EXPECT_EQ(histogram, expected[0]);
    EXPECT_EQ(count, 33 * 5);
}

TEST(CountDataUsage, RefusedSourcesStayWithTheCaller)
{
    std::unique_ptr<Testing::RowSource> rgb(rgbRows(4, 4));
    Histogram histogram(256, 5);
    int count = 42;
    // A refusal here still clears the histogram but leaves count alone. The source must be neither
    // read nor deleted, because rgb still owns it and is used below.
    CountDataUsage::data8Usage(rgb.get(), histogram.data(), count, nullptr);
    EXPECT_EQ(histogram, Histogram(256));
    EXPECT_EQ(count, 42);
    EXPECT_EQ(rgb->rowsRemaining(), 4);

    std::unique_ptr<Testing::RowSource> bits(
        new Testing::RowSource(Ovin::BitonalModel(), 8, 1, [](int, std::uint8_t*) {}));
    Histogram channels[4] = {Histogram(256, 5), Histogram(256, 5), Histogram(256, 5), Histogram(256, 5)};
    // This refusal is the other way round: count becomes 0 and the histograms keep their 5s.
    CountDataUsage::rgbaChannelUsage(bits.get(), channels[0].data(), channels[1].data(), channels[2].data(),
                                     channels[3].data(), false, RgbColor(), count, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(channels[0], Histogram(256, 5));
    EXPECT_EQ(bits->rowsRemaining(), 1);
}

TEST(CountDataUsage, RgbaChannelsAndGray)
{
    const auto expected = referenceCounts(rgbRows(50, 7), [](int) { return true; });
    Histogram channels[4] = {Histogram(256, 9), Histogram(256), Histogram(256), Histogram(256)};
    int count = 0;
    CountDataUsage::rgbaChannelUsage(rgbRows(50, 7), channels[0].data(), channels[1].data(), channels[2].data(),
                                     channels[3].data(), false, RgbColor(), count, nullptr);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(channels[c], expected[std::size_t(c)]) << c;
    EXPECT_EQ(count, 350);

    // White, black and pure red land where the weights put them; transparent white still counts when opaque
    // white is skipped; a palette is read as RGB.
    const RgbColor entries[] = {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 0, 0, 255}, {255, 255, 255, 0}};
    // Index 0 occurs twice and is opaque white, so four pixels are left: black, red at gray 76 and
    // transparent white twice. The arrays still hold the first call's counts, so these small
    // totals also need them cleared at the start.
    CountDataUsage::rgbaChannelUsage(Testing::oneRow(Ovin::RgbPaletteModel(4, entries), 6, Bytes{0, 1, 2, 3, 3, 0}),
                                     channels[0].data(), channels[1].data(), channels[2].data(), channels[3].data(),
                                     true, RgbColor(255, 255, 255, 255), count, nullptr);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(channels[3][255], 2u);
    EXPECT_EQ(channels[3][0], 1u);
    EXPECT_EQ(channels[3][76], 1u);
}

TEST(CountDataUsage, ProgressStopsBeforeTheReportedRowCounts)
{
    // Progress comes once in 10 rows here. Row 10 is reported before it is counted, so stopping at
    // the first report leaves nine rows of 10 pixels, or 90.
    StopAt stop(1);
    Histogram histogram(256);
    int count = 0;
    CountDataUsage::data8Usage(grayRows(10, 1000), histogram.data(), count, &stop);
    ASSERT_EQ(stop.reports.size(), 1u);
    EXPECT_EQ(stop.reports[0], std::make_pair(10, 1000));
    EXPECT_EQ(count, 9 * 10);

    StopAt never(1 << 30);
    CountDataUsage::data8Usage(grayRows(10, 1000), histogram.data(), count, &never);
    EXPECT_EQ(never.reports.size(), 100u);
    EXPECT_EQ(count, 10000);
}

TEST(CountDataFilter, PassesRowsAndSpansThrough)
{
    const auto expected =
        referenceCounts(rgbRows(40, 6), [](int x) { return x < 3 || (x >= 10 && x < 15) || x >= 30; });
    // Red starts with ones to show that the filter adds to the arrays it is given, where
    // rgbaChannelUsage() clears them first.
    Histogram red(256, 1), green(256), blue(256), gray(256);
    CountDataFilter filter(new SpanSource(rgbRows(40, 6), {{-3, 6}, {10, 5}, {30, 99}, {20, 2, false}}), red.data(),
                           green.data(), blue.data(), gray.data());
    ASSERT_TRUE(filter.isValid());
    const auto reference = Testing::readAll(*std::unique_ptr<Testing::RowSource>(rgbRows(40, 6)));
    Ovin::DataBuffer row(filter.bytesPerRow());
    for (int y = 0; y < 6; ++y) {
        filter.getNextRow(row);
        EXPECT_TRUE(std::equal(reference[std::size_t(y)].begin(), reference[std::size_t(y)].end(), row.dataPtr()));
        int start = 0, length = 0;
        ASSERT_TRUE(filter.getNextSpan(start, length));
        EXPECT_EQ(start, -3); // the caller walks the input's spans again
    }
    EXPECT_EQ(filter.rowsRemaining(), 0);
    Histogram redExpected = expected[0];
    for (unsigned int& cell : redExpected)
        ++cell; // added to what the array held
    EXPECT_EQ(red, redExpected);
    EXPECT_EQ(gray, expected[3]);

    std::unique_ptr<Testing::RowSource> eight(grayRows(4, 1));
    // An 8-bit gray source is refused: the filter ends up without an input, and eight remains
    // responsible for deleting it.
    CountDataFilter refused(eight.get(), red.data(), green.data(), blue.data());
    EXPECT_FALSE(refused.isValid());
    EXPECT_EQ(refused.numInputs(), 0);
}

TEST(Equalize, TableIsTheScaledCumulativeShare)
{
    Histogram flat(256, 3);
    RgbColor palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = RgbColor(std::uint8_t(i), std::uint8_t(i), std::uint8_t(255 - i), 7);
    // Each cell becomes 255 times the share of counts up to and including it. With a flat
    // histogram cell 0 is 255 / 256, rounded to 1, and cell 127 is 127.5, rounded to the even 128.
    Equalize::equalizePalette(Equalize::kAll, 256, flat.data(), 256, palette);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(palette[i].red, int(std::nearbyint(255.0 * (i + 1) / 256))) << i;
        ASSERT_EQ(palette[i].alpha, 7);
    }
    EXPECT_EQ(palette[0].red, 1);
    EXPECT_EQ(palette[127].red, 128);
    EXPECT_EQ(palette[255].red, 255);

    Histogram single(256);
    // With all counts at 90 the cumulative share jumps from 0 to 1 there. The green setting still
    // applies to a gray row.
    single[90] = 1000;
    Bytes levels(256);
    for (int i = 0; i < 256; ++i)
        levels[std::size_t(i)] = std::uint8_t(i);
    const Bytes stepped = Testing::firstRow(
        new Equalize(Testing::oneRow(Ovin::RgbGrayModel(), 256, levels), Equalize::kGreen, 256, single.data()));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(stepped[std::size_t(i)], i < 90 ? 0 : 255);

    // A total of zero must yield zeros and not a division by it. The temporary histogram lives
    // until the end of this full expression, which includes reading the row.
    const Bytes empty = Testing::firstRow(
        new Equalize(Testing::oneRow(Ovin::RgbGrayModel(), 256, levels), Equalize::kAll, 256, Histogram(256).data()));
    EXPECT_EQ(empty, Bytes(256, 0));
    // More than 256 counts are never read past the 256th.
    Histogram longer(300, 1);
    // If all 300 entries went into the total, level 255 would be 255 * 256 / 300, or about 218,
    // instead of 255.
    const Bytes clipped = Testing::firstRow(
        new Equalize(Testing::oneRow(Ovin::RgbGrayModel(), 256, levels), Equalize::kAll, 300, longer.data()));
    EXPECT_EQ(clipped[255], 255);
}

TEST(Equalize, RgbChannelAndRefusal)
{
    Histogram single(256);
    single[0] = 1;
    // A single count in cell 0 makes the whole table 255, so both green bytes turn 255 whatever
    // they were, while red, blue and alpha stay.
    const Bytes row = Testing::firstRow(new Equalize(
        Testing::oneRow(Ovin::RgbModel(), 2, Bytes{0, 0, 0, 0, 9, 9, 9, 9}), Equalize::kGreen, 256, single.data()));
    EXPECT_EQ(row, (Bytes{0, 255, 0, 0, 9, 255, 9, 9}));

    std::unique_ptr<Testing::RowSource> bits(
        new Testing::RowSource(Ovin::BitonalModel(), 8, 1, [](int, std::uint8_t*) {}));
    Equalize refused(bits.get(), Equalize::kAll, 256, single.data());
    EXPECT_FALSE(refused.isValid());
    EXPECT_EQ(refused.numInputs(), 0);
}
