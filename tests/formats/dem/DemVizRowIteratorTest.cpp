/*
 * Writes small synthetic elevation files to a temporary directory, opens them with DEMDataSet and
 * checks the four-byte pixels and point values that DemVizRowIterator makes from them. Heights
 * come from a function z(r, c), where r picks a profile and c a post along it; a profile becomes
 * one output row. Pixels are read in a fixed order, beginReadingRows and then getRow and
 * incrementRowPointer for each row, while getValue and getShading are asked directly, without
 * starting a read.
 */
#include "formats/dem/DemVizRowIterator.h"
#include "formats/dem/DEMDataSet.h"
#include "formats/dem/DEMFixtures.h"

#include "support/Files.h"

#include <ovin/pixel/DataBuffer.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Testing;

namespace {

using Pixel = std::array<int, 4>;

struct Grid {
    // Declared before data, so on destruction the data set goes first and the directory it was
    // opened from outlives it.
    TempDir dir;
    std::unique_ptr<DEMDataSet> data;
    int profiles = 0;
    int span = 0;
};

// `profiles` profiles of `points` posts, 30 m apart both ways, with z(r, c) as stored integers (metres);
// record A's range is 0 to 100.
std::unique_ptr<Grid> grid(int profiles, int points, const std::function<std::string(int, int)>& z)
{
    DemRecord a = demHeader(profiles);
    // The range is fixed text and is not worked out from z, so 0 to 100 spans the palette whatever
    // heights a test asks for.
    a.right(738, 24, "0.000000000000000D+00").right(762, 24, "1.000000000000000D+02");
    std::string text = a.text();
    for (int r = 0; r < profiles; ++r) {
        std::vector<std::string> values;
        values.reserve(points);
        for (int c = 0; c < points; ++c)
            values.push_back(z(r, c));
        text += joined(demProfile(r + 1, 30.0 * r, 0, values));
    }
    auto g = std::make_unique<Grid>();
    writeText(g->dir.file("t.dem"), text);
    g->data = std::make_unique<DEMDataSet>(g->dir.file("t.dem").c_str(), false);
    g->data->rasterSize(g->span, g->profiles);
    return g;
}

std::vector<std::vector<Pixel>> rowsOf(DemVizRowIterator& rows)
{
    std::vector<std::vector<Pixel>> out;
    Ovin::DataBuffer buffer(rows.rowBytes());
    rows.beginReadingRows();
    for (int r = 0; r < rows.numRows(); ++r) {
        // A known filler shows a byte that getRow leaves unwritten as 165 instead of as a
        // plausible leftover of the row before.
        std::memset(buffer.dataPtr(), 0xA5, std::size_t(buffer.numBytes()));
        rows.getRow(&buffer);
        std::vector<Pixel> row;
        for (int c = 0; c < rows.numColumns(); ++c) {
            const unsigned char* p = buffer.dataPtr() + 4 * c;
            row.push_back({p[0], p[1], p[2], p[3]});
        }
        out.push_back(row);
        rows.incrementRowPointer();
    }
    return out;
}

// The ends and the middle of record A's range, then the void marker, which has to come out as four
// zero bytes.
const std::vector<std::string> kRamp = {"0", "100", "50", "-32767"};

TEST(DemVizRowIterator, RampsElevationsOverTheDefaultPalette)
{
    auto g = grid(1, 4, [](int, int c) { return kRamp[std::size_t(c)]; });
    DemVizRowIterator rows(g->data.get(), g->profiles, g->span);
    rows.setDataInterp(DemVizRowIterator::kElevation);
    // 50 lies half-way: 50 + 102.5 rounds to even, 152.
    EXPECT_EQ(rowsOf(rows)[0],
              (std::vector<Pixel>{{50, 50, 50, 255}, {255, 255, 255, 255}, {152, 152, 152, 255}, {0, 0, 0, 0}}));
}

TEST(DemVizRowIterator, ClassesAndThePaletteEntryCount)
{
    auto g = grid(1, 5, [](int, int c) {
        return std::to_string(std::vector<int>{0, 26, 51, 76, 100}[std::size_t(c)]);
    });
    DemVizRowIterator rows(g->data.get(), g->profiles, g->span);
    rows.setColoration(DemVizRowIterator::kClasses);
    const unsigned char two[8] = {1, 1, 1, 1, 2, 2, 2, 2};
    rows.setPalette(2, two);
    EXPECT_EQ(rows.getNumPaletteEntries(), 3);
    // Entry 0 serves no height in range, so five entries leave four classes of 25 m: 51 / 25 gives
    // 2, the third class, with red 30.
    const unsigned char five[20] = {0, 0, 0, 0, 10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255, 40, 0, 0, 255};
    rows.setPalette(5, five);
    // A step of a quarter of the range: 0, 26, 51, 76 start classes 1 to 4; the maximum stays in the last.
    EXPECT_EQ(
        rowsOf(rows)[0],
        (std::vector<Pixel>{{10, 0, 0, 255}, {20, 0, 0, 255}, {30, 0, 0, 255}, {40, 0, 0, 255}, {40, 0, 0, 255}}));
    rows.setExaggeration(-3);
    EXPECT_EQ(rows.exaggeration(), 3);
}

TEST(DemVizRowIterator, SlopeAndAspectOfAnalyticPlanes)
{
    // r counts profiles eastwards and c posts northwards. Rising 30 m per 30 m is a gradient of 1
    // and so 45 degrees; falling 15 m per 30 m gives atan(0.5), about 26.57.
    struct Case {
        const char* name;
        std::function<std::string(int, int)> z;
        double slope;
        double aspect;
    } cases[] = {
        {"flat", [](int, int) { return std::string("7"); }, 0, 180},
        {"rising north", [](int, int c) { return std::to_string(30 * c); }, 45, 270},
        {"rising east", [](int r, int) { return std::to_string(30 * r); }, 45, 180},
        {"falling east, half as steep", [](int r, int) { return std::to_string(100 - 15 * r); },
         std::atan(0.5) * 180 / 3.141592653589793, 0},
    };
    for (const Case& c : cases) {
        auto g = grid(5, 5, c.z);
        DemVizRowIterator rows(g->data.get(), g->profiles, g->span);
        rows.setDataInterp(DemVizRowIterator::kSlope);
        EXPECT_NEAR(rows.getValue(2, 2, -1), c.slope, 1e-9) << c.name;
        // Level ground faces no direction, so aspect is compared for sloping planes alone.
        if (c.slope > 0) {
            rows.setDataInterp(DemVizRowIterator::kAspect);
            EXPECT_NEAR(rows.getValue(2, 2, -1), c.aspect, 1e-9) << c.name;
        }
    }
}

TEST(DemVizRowIterator, ShadingDarkensFlatGroundAndLeavesAlpha)
{
    auto g = grid(3, 3, [](int, int) { return std::string("0"); });
    DemVizRowIterator rows(g->data.get(), g->profiles, g->span);
    rows.setShading(true);
    const double s =
        (1 + std::sin(0.3 * 3.141592653589793) / std::sqrt(1 + std::pow(std::sin(0.3 * 3.141592653589793), 2))) / 2;
    EXPECT_NEAR(rows.getShading(1, 1), s, 1e-12);
    EXPECT_NEAR(s, 0.81, 0.01);
    // With s about 0.8145 the palette's lowest gray, 50, becomes 40.7 and rounds to 41; alpha
    // stays 255.
    const int dark = int(std::lround(50 * s));
    EXPECT_EQ(rowsOf(rows)[1][1], (Pixel{dark, dark, dark, 255}));
}

TEST(DemVizRowIterator, VoidsAndDamageNeverGiveGarbage)
{
    // A void beside the point: its huge value times the exaggeration stays a number.
    auto g = grid(3, 3, [](int r, int c) { return r == 1 && c == 2 ? std::string("-32767") : std::string("10"); });
    DemVizRowIterator rows(g->data.get(), g->profiles, g->span);
    rows.setExaggeration(5);
    rows.setShading(true);
    rows.setDataInterp(DemVizRowIterator::kSlope);
    // Within 0.001 degree of vertical means a gradient above 57,000. The marker taken as plain
    // metres would give at most about 32777 * 5 / 30, or 5,463, and fail.
    EXPECT_NEAR(rows.getValue(1, 1, -1), 90, 1e-3);
    EXPECT_FALSE(std::isnan(rows.getShading(1, 1)));
    auto pixels = rowsOf(rows);
    EXPECT_EQ(pixels[1][2], (Pixel{0, 0, 0, 0}));

    // A blank field makes the profile invalid: its row is palette entry 0, never left unwritten.
    auto damaged = grid(2, 2, [](int r, int c) { return r == 1 && c == 1 ? std::string(" ") : std::string("10"); });
    DemVizRowIterator broken(damaged->data.get(), 2, 2);
    // Both rows are expected as zeros, also row 0, whose own posts are good.
    for (const auto& row : rowsOf(broken))
        EXPECT_EQ(row, (std::vector<Pixel>{{0, 0, 0, 0}, {0, 0, 0, 0}}));
}

} // namespace
