/*
 * Checks error diffusion from gray to bitonal and from RGB to palette indexes. A test wraps
 * generated rows in a source, hands it to a stage, drains the stage with Testing::readAll and
 * compares pixels or averages with figures worked out by hand. Large flat fields show that the
 * mean survives, and rows of two or three pixels show where the error goes. The weight table is
 * rebuilt from its knots with separate arithmetic.
 */
#include <ovin/color/BitonalModel.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/color/RgbPaletteModel.h>
#include <ovin/filters/quantize/Diffuse.h>

#include "../point/Spans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>

using namespace OvinFilters;
using Ovin::RgbColor;
using Testing::Bytes;

namespace {

bool bitAt(const Bytes& row, int x)
{
    return (row[std::size_t(x >> 3)] >> (7 - (x & 7))) & 1;
}

Testing::RowSource* flatGray(int level, int width, int height, const Ovin::RgbGrayModel& model = {})
{
    // The lambda holds level and width by value because rows are filled in after this function has
    // returned.
    return new Testing::RowSource(
        model, width, height, [level, width](int, std::uint8_t* row) { std::memset(row, level, std::size_t(width)); });
}

Testing::RowSource* flatRgb(RgbColor colour, int width, int height)
{
    return new Testing::RowSource(Ovin::RgbModel(), width, height, [colour, width](int, std::uint8_t* row) {
        for (int x = 0; x < width; ++x)
            std::memcpy(row + 4 * x, &colour, 4);
    });
}

/// Counts calls of the map and its deletion.
class CountingMap final : public NearestColorProviderInterface {
public:
    explicit CountingMap(bool& deleted) : deleted_(deleted) {}
    // Writes to the caller's flag, which must therefore outlive the map.
    ~CountingMap() override { deleted_ = true; }
    // Looks at red alone, so (200, 0, 0) gives 1 although black is nearer; that tells this map
    // apart from a distance search.
    unsigned char nearestColor(RgbColor colour) const override { return colour.red < 128 ? 0 : 1; }
    unsigned char indexClosestTo(unsigned char index) const override { return index == 0 ? 1 : 0; }

private:
    bool& deleted_;
};

} // namespace

TEST(Diffuse, TableInterpolatesTheGivenLevels)
{
    struct Knot {
        int level;
        double right, behind, down;
    };
    const Knot knots[] = {{1, 13, 0, 5}, {2, 21, 0, 10}, {3, 7, 0, 4},   {4, 8, 0, 5},  {10, 7, 3, 3},
                          {22, 3, 2, 1}, {36, 5, 3, 3},  {64, 1, 1, 0},  {72, 5, 7, 1}, {77, 4, 1, 1},
                          {85, 4, 1, 1}, {95, 5, 3, 2},  {107, 5, 3, 2}, {127, 4, 1, 1}};
    for (int level = 0; level < 256; ++level) {
        // Light levels mirror the dark half, so 200 uses the weights of 55; 0 and 255 both become
        // 1, the lowest knot.
        const int mirrored = std::max(1, level < 128 ? level : 255 - level);
        std::size_t k = 0;
        // Finds the segment around the level; mirrored is at most 127, the last knot, so k + 1
        // stays inside the array.
        while (knots[k + 1].level < mirrored)
            ++k;
        const Knot& a = knots[k];
        const Knot& b = knots[k + 1];
        const double f = double(mirrored - a.level) / (b.level - a.level);
        // Knot weights have different sums, so they are normalised before they are blended.
        const double sa = a.right + a.behind + a.down, sb = b.right + b.behind + b.down;
        const auto& row = Diffuse::mThreeCoefs[std::size_t(level)];
        ASSERT_EQ(row[0] + row[1] + row[2], row[3]);
        EXPECT_NEAR(double(row[0]) / row[3], (1 - f) * a.right / sa + f * b.right / sb, 1e-12) << level;
        EXPECT_NEAR(double(row[1]) / row[3], (1 - f) * a.behind / sa + f * b.behind / sb, 1e-12) << level;
        EXPECT_EQ(std::gcd(std::gcd(row[0], row[1]), row[2]), 1) << level;
    }
    // Level 11 lies 1/12 of the way from knot 10 to knot 22: its right share is 11/12 * 7/13 +
    // 1/12 * 3/6 = 0.5353, which is 501/936.
    EXPECT_EQ(Diffuse::mThreeCoefs[11], (Diffuse::Coefficients{501, 224, 211, 936}));
    EXPECT_EQ(Diffuse::mThreeCoefs[126], (Diffuse::Coefficients{395, 104, 101, 600}));
}

TEST(DiffuseGrayToBitonal, FlatFieldsKeepTheirTone)
{
    constexpr int kWidth = 97, kHeight = 64;
    for (int level : {0, 1, 13, 64, 100, 127, 128, 200, 254, 255}) {
        DiffuseGrayToBitonal stage(flatGray(level, kWidth, kHeight));
        int light = 0;
        for (const Bytes& row : Testing::readAll(stage))
            for (int x = 0; x < kWidth; ++x)
                light += !bitAt(row, x);
        // A tolerance of 2 lets about 48 of the 6208 pixels differ, which leaves room for error
        // lost at the edges.
        const double tone = 255.0 * light / (kWidth * kHeight);
        EXPECT_NEAR(tone, level, 2.0) << level;
        // Black and white equal an output tone and create no error, so not one pixel may stray.
        if (level == 0) {
            EXPECT_EQ(light, 0);
        } else if (level == 255) {
            EXPECT_EQ(light, kWidth * kHeight);
        }
    }
}

// The knots at 95 and 107 carry the same weights, so the blend for 100 is exactly (5, 3, 2) and
// the errors can be followed by hand.
TEST(DiffuseGrayToBitonal, RowsAlternateDirection)
{
    // Level 100 weighs (5, 3, 2). Row 0 left to right: 100 comes out dark and sends 50 right, 30 off the row
    // and 20 down; 150 comes out light and sends -31.5 down-left and -21 down. Row 1 right to left: 79 is dark
    // and sends 39.5 left, so pixel 0 (128) is light. Scanned left to right, row 1 would be dark, dark.
    DiffuseGrayToBitonal stage(flatGray(100, 2, 2));
    const std::vector<Bytes> rows = Testing::readAll(stage);
    EXPECT_EQ(rows[0][0], 0x80);
    EXPECT_EQ(rows[1][0], 0x40);
    // With both rows read, a further call must leave the buffer alone and the count at 0; the 0x77
    // fill would show a write to the first byte.
    Ovin::DataBuffer after(8);
    std::memset(after.dataPtr(), 0x77, 8);
    stage.getNextRow(after);
    EXPECT_EQ(after.dataPtr()[0], 0x77);
    EXPECT_EQ(stage.rowsRemaining(), 0);
    // A single pixel is set when dark, as in the rows.
    Ovin::ImagePixel pixel = Ovin::ImagePixel::gray(127);
    stage.convertColor(pixel);
    EXPECT_EQ(pixel, Ovin::ImagePixel::bitonal(true));
}

TEST(DiffuseGrayToBitonal, TransparentLevelsComeOutClearAndPassTheirError)
{
    Ovin::RgbGrayModel model;
    model.setAlpha(200, 0);
    auto* rows = new Testing::RowSource(model, 3, 1, [](int, std::uint8_t* row) {
        row[0] = 100;
        row[1] = 200;
        row[2] = 110;
    });
    DiffuseGrayToBitonal stage(rows);
    const auto* bitonal = dynamic_cast<const Ovin::BitonalModel*>(stage.dataModel());
    ASSERT_NE(bitonal, nullptr);
    // Index 0 turns transparent because the source has a transparent level; light pixels share
    // that clear bit, so pixel 2 reads as transparent too.
    EXPECT_EQ(bitonal->alpha(0), 0);
    // Pixel 0 is dark and sends 50 on; the transparent pixel passes it on with the weights of 200, which are
    // those of 55 (right share 0.485), so pixel 2 sees 134.3 and comes out light; 110 alone would be dark.
    const Bytes row = Testing::readAll(stage).at(0);
    EXPECT_TRUE(bitAt(row, 0));
    EXPECT_FALSE(bitAt(row, 1));
    EXPECT_FALSE(bitAt(row, 2));
}

TEST(DiffuseRgbToPalette, FlatFieldsKeepTheirMeanColour)
{
    // The corners of the RGB cube, with index bits 0, 1 and 2 for red, green and blue: entry 3 is
    // yellow. A mix of them can reach the mean of each colour tested.
    std::vector<RgbColor> palette;
    palette.reserve(8);
    for (int i = 0; i < 8; ++i)
        palette.emplace_back(std::uint8_t(i & 1 ? 255 : 0), std::uint8_t(i & 2 ? 255 : 0),
                             std::uint8_t(i & 4 ? 255 : 0));
    constexpr int kWidth = 80, kHeight = 60;
    for (const RgbColor colour : {RgbColor(30, 128, 250), RgbColor(200, 200, 10), RgbColor(0, 0, 0)}) {
        DiffuseRgbToPalette stage(flatRgb(colour, kWidth, kHeight), palette.data(), 8);
        double sums[3] = {};
        for (const Bytes& row : Testing::readAll(stage))
            for (int x = 0; x < kWidth; ++x) {
                const RgbColor& entry = palette.at(row[std::size_t(x)]);
                sums[0] += entry.red;
                sums[1] += entry.green;
                sums[2] += entry.blue;
            }
        EXPECT_NEAR(sums[0] / (kWidth * kHeight), colour.red, 2.0);
        EXPECT_NEAR(sums[1] / (kWidth * kHeight), colour.green, 2.0);
        EXPECT_NEAR(sums[2] / (kWidth * kHeight), colour.blue, 2.0);
    }
}

TEST(DiffuseRgbToPalette, KeyAndSpans)
{
    const RgbColor palette[] = {RgbColor(0, 0, 0), RgbColor(255, 255, 255), RgbColor(250, 250, 250)};
    auto* rows = new Testing::RowSource(Ovin::RgbModel(), 8, 1, [](int, std::uint8_t* row) {
        for (int x = 0; x < 8; ++x) {
            const RgbColor colour(255, 255, 255, x == 2 ? 0 : 255);
            std::memcpy(row + 4 * x, &colour, 4);
        }
    });
    // A span gives a first pixel and a length: the first covers 1 to 3, the one marked false
    // leaves pixel 5 as the key, and the last runs past the row's end, so only 6 and 7 count.
    auto* source = new Testing::SpanSource(rows, {{1, 3}, {5, 1, false}, {6, 9}});
    DiffuseRgbToPalette stage(source, palette, 3);
    stage.setPaletteKeyColor(1, 2);
    // Entry 400 lies outside the palette, so the whole call is dropped and entry 0 stays opaque.
    stage.setPaletteKeyColor(0, 400); // ignored
    const auto* model = dynamic_cast<const Ovin::RgbPaletteModel*>(stage.dataModel());
    EXPECT_TRUE(model->isTransparent(1));
    EXPECT_FALSE(model->isTransparent(0));
    const Bytes row = Testing::readAll(stage).at(0);
    // White maps to the key, so it takes the replacement; the alpha-0 pixel and pixels outside spans the key.
    EXPECT_EQ(row, (Bytes{1, 2, 1, 2, 1, 1, 2, 2}));
    // A second key call on a transparent key leaves the replacement alone.
    model->setTransparent(2);
    stage.setPaletteKeyColor(1, 0);
    EXPECT_TRUE(model->isTransparent(2));
}

TEST(DiffuseRgbToPalette, ColourMapOwnership)
{
    const RgbColor palette[] = {RgbColor(0, 0, 0), RgbColor(255, 255, 255)};
    bool deleted = false;
    auto map = std::make_unique<CountingMap>(deleted);
    {
        // The stage only borrows the map: the unique_ptr keeps ownership, and the inner block ends
        // the stage's life before the flag is checked.
        DiffuseRgbToPalette stage(flatRgb(RgbColor(128, 128, 128), 10, 4), palette, 2, map.get());
        int light = 0;
        for (const Bytes& row : Testing::readAll(stage))
            for (std::uint8_t index : row)
                light += index;
        // 40 pixels of 128 need 40 * 128 / 255, about 20, white ones.
        EXPECT_NEAR(light, 20, 3);
        Ovin::ImagePixel pixel = Ovin::ImagePixel::rgba(200, 0, 0);
        stage.convertColor(pixel);
        EXPECT_EQ(pixel, Ovin::ImagePixel::palette(1));
    }
    EXPECT_FALSE(deleted);
}

TEST(DiffuseRgbToPalette, PalettesBeyond256AreHeld)
{
    std::vector<RgbColor> palette(300, RgbColor(255, 0, 0));
    // The only green sits past the 256 entries an index byte can address, so it is cut off; the
    // entries left are equal reds and the first one wins.
    palette[299] = RgbColor(0, 255, 0);
    DiffuseRgbToPalette stage(flatRgb(RgbColor(0, 255, 0), 4, 2), palette.data(), 300);
    EXPECT_EQ(dynamic_cast<const Ovin::RgbPaletteModel*>(stage.dataModel())->numEntries(), 256);
    for (const Bytes& row : Testing::readAll(stage))
        for (std::uint8_t index : row)
            EXPECT_EQ(index, 0);
}
