/*
 * Holds the strip-by-strip inverse wavelet of PipelinedWaveletDecoder against a plain inverse of
 * the whole image. A test puts random or hand-made bands into a FakeCoefficients, from which the
 * decoder pulls rows through get_line while naiveInverse reads the same numbers through valuesOf.
 * decodeRegion drives the decoder from create to end and gathers its strips; expectedRegion cuts
 * the same region out of the plain result, clamps it and packs it in the same byte layout. The two
 * byte vectors must then be equal.
 */
#include "NaiveWavelet.h"
#include "sid/gen3/Gen3Status.h"
#include "sid/gen3/PipelinedWaveletDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

using namespace Sid;
using namespace NaiveWavelet;

namespace {

using Plane = std::vector<std::vector<long long>>; // [row][column]

// The size holds even when `components` is empty: get_line still checks requests against it, so an
// all-zero band refuses columns it does not have.
struct Band {
    int width = 0, height = 0;
    std::vector<Plane> components; // empty: all zeros
};

// Bands by number, served row by row; bands past the end of the list are not there at all. Every row
// is handed out from one scratch row per band that the next request overwrites.
class FakeCoefficients : public Gen3CoefficientSource {
public:
    // Band 0 is the coarsest low-pass band; synthesis level j then has the numbers 4j - 3 to 4j,
    // the first of them its low-pass position. Level 2 is bands 5 to 8.
    std::vector<Band> bands;
    // Four rows per band, row band * 4 + c for component c, which limits a source to four
    // components. Mutable because get_line is const.
    mutable std::vector<std::vector<int>> scratch;

    // Columns x0 to x1 both count, so 2 and 4 ask for three values. A null `lines` only checks the
    // request.
    Status get_line(int** lines, int, int, std::uint8_t band, std::uint32_t row, std::uint32_t x0,
                    std::uint32_t x1) const override
    {
        // An absent band is a success that leaves `lines` as it was, which the decoder has to take
        // as no detail. Enlargements depend on this.
        if (band >= bands.size())
            return 0;
        const Band& b = bands[band];
        if (x1 >= static_cast<std::uint32_t>(b.width) || row >= static_cast<std::uint32_t>(b.height) || x0 > x1)
            return kGen3BadRequest;
        scratch.resize(bands.size() * 4);
        for (std::size_t c = 0; c < 4 && lines && c < std::max<std::size_t>(b.components.size(), 1); ++c) {
            std::vector<int>& s = scratch[band * 4 + c];
            s.assign(x1 - x0 + 1, 0);
            if (!b.components.empty())
                for (std::uint32_t x = x0; x <= x1; ++x)
                    s[x - x0] = static_cast<int>(b.components[c][row][x]);
            lines[c] = s.data();
        }
        return 0;
    }
};

Band randomBand(std::mt19937& random, int width, int height, int components, int range)
{
    Band b{width, height, {}};
    std::uniform_int_distribution<int> value(-range, range);
    for (int c = 0; c < components; ++c) {
        Plane p(height, std::vector<long long>(width));
        for (auto& row : p)
            for (auto& v : row)
                v = value(random);
        b.components.push_back(p);
    }
    return b;
}

// The bands of an image with `levels` synthesis levels; the first `real` levels have random details.
FakeCoefficients randomBands(std::mt19937& random, const Image& g, int real, int components, int range)
{
    FakeCoefficients f;
    f.bands.push_back(randomBand(random, g.widths[0], g.heights[0], components, range));
    for (int j = 1; j <= real; ++j) {
        // An odd length gives its extra sample to the low-pass half: w = 5 splits into 3 low and 2
        // high columns.
        const int w = g.widths[j], h = g.heights[j];
        f.bands.push_back(Band{(w + 1) / 2, (h + 1) / 2, {}}); // the low-pass position stays empty
        f.bands.push_back(randomBand(random, w / 2, (h + 1) / 2, components, range));
        f.bands.push_back(randomBand(random, (w + 1) / 2, h / 2, components, range));
        f.bands.push_back(randomBand(random, w / 2, h / 2, components, range));
    }
    return f;
}

// The lambda keeps a reference to `f`, so `f` has to outlive it. It gives 0 for absent bands and
// for bands without components.
auto valuesOf(const FakeCoefficients& f)
{
    return [&f](std::size_t band, int c, int row, int column) -> long long {
        if (band >= f.bands.size() || f.bands[band].components.empty())
            return 0;
        return f.bands[band].components[c][row][column];
    };
}

struct Output {
    int type, lowest, highest;
};

// The region's samples as the decoder writes them, strip by strip; empty when creation fails.
std::vector<std::uint8_t> decodeRegion(const FakeCoefficients& f, const Image& g, int components, int offset,
                                       const GeomRect<int, true>& region, unsigned stripHeight, Output out)
{
    auto decoder =
        PipelinedWaveletDecoder::create(region, static_cast<std::uint8_t>(g.levels), g.height, g.width,
                                        static_cast<std::uint16_t>(components), static_cast<std::int8_t>(offset), f);
    if (!decoder)
        return {};
    decoder->setPostProcParms(out.lowest, out.highest, out.type);
    decoder->setStripHeight(stripHeight);
    EXPECT_EQ(decoder->begin(), 0u);
    EXPECT_EQ(decoder->doStripHeightPrep(), 0u);
    const std::size_t bytes = out.type >= 7 ? 2 : 1;
    const std::size_t rowBytes = region.getWidth() * components * bytes;
    std::vector<std::uint8_t> all;
    // Strips must follow each other without a gap, since decodeStrip refuses to skip or go back.
    // Rows 2 to 8 with a strip height of 3 give 2-4, 5-7 and a last strip of row 8 alone.
    for (int y = region.y0; y <= region.y1; y += static_cast<int>(stripHeight)) {
        const GeomRect<int, true> strip(region.x0, y, region.x1, std::min(region.y1, y + int(stripHeight) - 1));
        char* data = nullptr;
        EXPECT_EQ(decoder->decodeStrip(strip, data), 0u);
        all.insert(all.end(), data, data + rowBytes * strip.getHeight());
    }
    EXPECT_EQ(decoder->end(), 0u);
    return all;
}

std::vector<std::uint8_t> expectedRegion(const std::vector<Plane>& images, const GeomRect<int, true>& region,
                                         Output out)
{
    std::vector<std::uint8_t> bytes;
    for (int y = region.y0; y <= region.y1; ++y)
        for (int x = region.x0; x <= region.x1; ++x)
            for (const Plane& p : images) {
                // Clamping comes before the narrowing cast: 300 in an 8-bit type with limit 255
                // has to give 255, where the cast alone would give 44.
                const long long v = std::clamp<long long>(p[y][x], out.lowest, out.highest);
                if (out.type >= 7) {
                    const std::uint16_t s = static_cast<std::uint16_t>(v);
                    std::uint8_t two[2];
                    std::memcpy(two, &s, 2);
                    bytes.insert(bytes.end(), two, two + 2);
                } else {
                    bytes.push_back(static_cast<std::uint8_t>(v));
                }
            }
    return bytes;
}

} // namespace

// Worked by hand: low (10, 9, 20), high (1, 5). x0 = 10 - rhe4(1 + 1 = 2) = 10 (the tie goes to 0);
// x2 = 9 - rhe4(6) = 7; x4 = 20 - rhe4(10) = 18 (2.5 goes to 2); x1 = 1 + rhe2(17) = 9 (8.5 to 8);
// x3 = 5 + rhe2(25) = 17. The line is laid once along the rows and once along the columns of a
// 5 x 3 image whose other direction carries no detail.
TEST(PipelinedWavelet, FiveSampleLineWithTies)
{
    const std::vector<int> line = {10, 9, 7, 17, 18};
    for (bool alongRows : {true, false}) {
        const int width = alongRows ? 5 : 3, height = alongRows ? 3 : 5;
        FakeCoefficients f;
        const auto fill = [](int w, int h, auto value) {
            Band b{w, h, {Plane(h, std::vector<long long>(w))}};
            for (int r = 0; r < h; ++r)
                for (int k = 0; k < w; ++k)
                    b.components[0][r][k] = value(r, k);
            return b;
        };
        const long long low[3] = {10, 9, 20}, high[2] = {1, 5};
        // Along the rows the high-pass values go into band 2, which is 2 x 2 for a 5 x 3 image;
        // along the columns they go into band 3. The other bands keep their sizes but hold zeros.
        if (alongRows) {
            f.bands = {fill(3, 2, [&](int, int k) { return low[k]; }), Band{3, 2, {}},
                       fill(2, 2, [&](int, int k) { return high[k]; }), Band{3, 1, {}}, Band{2, 1, {}}};
        } else {
            f.bands = {fill(2, 3, [&](int r, int) { return low[r]; }), Band{2, 3, {}}, Band{1, 3, {}},
                       fill(2, 2, [&](int r, int) { return high[r]; }), Band{1, 2, {}}};
        }
        const Output out{PipelinedWaveletDecoder::kUint8, 0, 255};
        // Strips of 2 rows cut the 5-row image at rows 2 and 4, so when the line runs down the
        // columns its lifting steps reach across strip borders.
        const std::vector<std::uint8_t> got =
            decodeRegion(f, geometry(width, height, 1), 1, 0, GeomRect<int, true>(0, 0, width - 1, height - 1), 2, out);
        ASSERT_EQ(got.size(), 15u);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                EXPECT_EQ(got[y * width + x], line[alongRows ? x : y]) << x << "," << y;
    }
}

// Each trial draws size, levels, region and strip height anew, with zero levels and strips of one
// row among the possible draws. The seed is fixed, so a failing trial comes back on the next run.
TEST(PipelinedWavelet, EqualsTheWholeImageInverse)
{
    std::mt19937 random(2024);
    for (int trial = 0; trial < 120; ++trial) {
        const int width = 3 + static_cast<int>(random() % 45), height = 3 + static_cast<int>(random() % 45);
        const int components = 1 + static_cast<int>(random() % 3);
        const int levels = static_cast<int>(random() % (maxLevels(width, height) + 1));
        const Image g = geometry(width, height, levels);
        const FakeCoefficients f = randomBands(random, g, levels, components, 3000);
        std::vector<Plane> images;
        images.reserve(static_cast<std::size_t>(components));
        for (int c = 0; c < components; ++c)
            images.push_back(naiveInverse(valuesOf(f), g, c));
        const int x0 = static_cast<int>(random() % width), y0 = static_cast<int>(random() % height);
        // Both corners are inside the region, so it is never empty: width 10 with x0 = 7 adds 0 to
        // 2 and ends at column 9 at most.
        const GeomRect<int, true> region(x0, y0, x0 + static_cast<int>(random() % (width - x0)),
                                         y0 + static_cast<int>(random() % (height - y0)));
        const unsigned stripHeight = 1 + random() % 7;
        const Output out = trial % 3 ? Output{PipelinedWaveletDecoder::kSint16, -32768, 32767}
                                     : Output{PipelinedWaveletDecoder::kUint8, 0, 255};
        ASSERT_EQ(decodeRegion(f, g, components, 0, region, stripHeight, out), expectedRegion(images, region, out))
            << width << "x" << height << " levels " << levels << " region " << region.x0 << "," << region.y0 << " to "
            << region.x1 << "," << region.y1 << " strips " << stripHeight;
    }
}

TEST(PipelinedWavelet, ReducedReadsAddTheLowPassBandAndEnlargementsAddNoDetail)
{
    std::mt19937 random(77);
    for (int trial = 0; trial < 30; ++trial) {
        const int width = 9 + static_cast<int>(random() % 30), height = 9 + static_cast<int>(random() % 30);
        const int levels = 1 + static_cast<int>(random() % maxLevels(width, height));
        const Image g = geometry(width, height, levels);
        const bool reduced = trial % 2 == 0;
        // A reduced read: one image level more than synthesised, whose low-pass band is filled. An
        // enlargement: the finest synthesised level has no bands at all.
        FakeCoefficients f = randomBands(random, g, reduced ? levels : levels - 1, 2, 500);
        // The added band takes number 4 * levels + 1, the low-pass position of the level after the
        // last.
        if (reduced)
            f.bands.push_back(randomBand(random, width, height, 2, 500));
        std::vector<Plane> images;
        for (int c = 0; c < 2; ++c) {
            images.push_back(naiveInverse(valuesOf(f), g, c));
            if (reduced)
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        images[c][y][x] += f.bands.back().components[c][y][x];
        }
        const GeomRect<int, true> region(1, 2, width - 2, height - 1);
        const Output out{PipelinedWaveletDecoder::kSint16, -32768, 32767};
        // The offset is 1 when the source has a level more than is synthesised and -1 when it has
        // one fewer.
        EXPECT_EQ(decodeRegion(f, g, 2, reduced ? 1 : -1, region, 5, out), expectedRegion(images, region, out));
    }
}

TEST(PipelinedWavelet, ZeroLevelsCopyTheBandAndClamp)
{
    std::mt19937 random(4);
    const Image g = geometry(6, 4, 0);
    // Values from -400 to 400 can pass both ends of all four clamp ranges below.
    const FakeCoefficients f = randomBands(random, g, 0, 1, 400);
    const std::vector<Plane> images = {naiveInverse(valuesOf(f), g, 0)};
    const GeomRect<int, true> region(1, 1, 4, 3);
    for (Output out :
         {Output{PipelinedWaveletDecoder::kUint8, 0, 255}, Output{PipelinedWaveletDecoder::kSint8, -128, 127},
          Output{PipelinedWaveletDecoder::kUint16, 10, 300}, Output{PipelinedWaveletDecoder::kSint16, -50, 50}})
        EXPECT_EQ(decodeRegion(f, g, 1, 0, region, 2, out), expectedRegion(images, region, out));
}

TEST(PipelinedWavelet, RefusesBadSetUps)
{
    FakeCoefficients f;
    f.bands.push_back(Band{2, 2, {}});
    const GeomRect<int, true> all(0, 0, 3, 3);
    // The image is 2 rows high with one level here. Then come zero components, a region reaching
    // column 4 of columns 0 to 3, and an empty region; each gets a null pointer instead of a
    // decoder.
    EXPECT_EQ(PipelinedWaveletDecoder::create(GeomRect<int, true>(0, 0, 1, 1), 1, 2, 8, 1, 0, f), nullptr);
    EXPECT_EQ(PipelinedWaveletDecoder::create(all, 1, 4, 4, 0, 0, f), nullptr);
    EXPECT_EQ(PipelinedWaveletDecoder::create(GeomRect<int, true>(0, 0, 4, 3), 1, 4, 4, 1, 0, f), nullptr);
    EXPECT_EQ(PipelinedWaveletDecoder::create(GeomRect<int, true>::empty(), 1, 4, 4, 1, 0, f), nullptr);

    const Image g = geometry(4, 4, 1);
    std::mt19937 random(1);
    const FakeCoefficients bands = randomBands(random, g, 1, 1, 10);
    auto decoder = PipelinedWaveletDecoder::create(all, 1, 4, 4, 1, 0, bands);
    ASSERT_NE(decoder, nullptr);
    // begin accepts the unknown type 9; doStripHeightPrep is what refuses it. Setting a known type
    // and preparing again is enough, without another begin.
    decoder->setPostProcParms(0, 255, 9);
    decoder->setStripHeight(2);
    ASSERT_EQ(decoder->begin(), 0u);
    EXPECT_EQ(decoder->doStripHeightPrep(), kGen3BadOutputType);

    decoder->setPostProcParms(0, 255, PipelinedWaveletDecoder::kUint8);
    ASSERT_EQ(decoder->doStripHeightPrep(), 0u);
    char* data = nullptr;
    // A refused strip does not move the position: rows 0 and 1 still decode after the request for
    // rows 2 and 3 has failed.
    EXPECT_EQ(decoder->decodeStrip(GeomRect<int, true>(0, 2, 3, 3), data), kGen3BadRequest); // skips rows
    EXPECT_EQ(decoder->decodeStrip(GeomRect<int, true>(0, 0, 3, 1), data), 0u);
    EXPECT_EQ(decoder->decodeStrip(GeomRect<int, true>(0, 0, 3, 1), data), kGen3BadRequest); // goes back

    // A source whose band is smaller than the image says fails the decode.
    FakeCoefficients small = bands;
    // A 4 x 4 image needs columns 0 and 1 of band 2. With a width of 1, get_line refuses x1 = 1,
    // and the failure comes out of doStripHeightPrep, which thus already reads coefficients.
    small.bands[2].width = 1;
    auto failing = PipelinedWaveletDecoder::create(all, 1, 4, 4, 1, 0, small);
    failing->setStripHeight(4);
    ASSERT_EQ(failing->begin(), 0u);
    EXPECT_EQ(failing->doStripHeightPrep(), kGen3BadRequest);
}
