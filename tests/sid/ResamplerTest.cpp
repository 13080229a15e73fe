/*
 * Checks band resampling by computing the wanted samples a second time with slow, direct formulas.
 * checkFormula() fills a random source, resamples it with the three methods and compares the
 * output with expected(), which builds on cubic() and at(). The remaining tests use small inputs
 * with results worked out by hand: clamping, edge repetition, a source split over two buffers,
 * scene padding and source rectangles.
 */
#include "sid/stage/BandResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace Sid;

namespace {

using Rect = GeomRect<int, true>;

double cubic(double q0, double q1, double q2, double q3, double t)
{
    // Cubic convolution with a = -1, expanded by powers; also for fractions outside [0, 1).
    const double t2 = t * t, t3 = t2 * t;
    return q0 * (-t + 2 * t2 - t3) + q1 * (1 - 2 * t2 + t3) + q2 * (t + t2 - t3) + q3 * (-t2 + t3);
}

// The source sample at (col, row) with edges repeated.
template <class T> double at(const std::vector<T>& src, int cols, int rows, int c, int r)
{
    c = std::clamp(c, 0, cols - 1);
    r = std::clamp(r, 0, rows - 1);
    return src[r * cols + c];
}

template <class T>
T expected(const std::vector<T>& src, int cols, int rows, ResampleMethod method, float x, float y, double lo, double hi)
{
    // The cast truncates toward zero. For x = -0.4 this gives column 0 and fraction -0.4, not
    // column -1 and 0.6, so positions left of the image are extrapolated.
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const double fx = x - ix, fy = y - static_cast<float>(iy);
    double v = 0;
    if (method == kResampleNearest)
        return static_cast<T>(at(src, cols, rows, ix, iy));
    if (method == kResampleBilinear) {
        const double top = at(src, cols, rows, ix, iy) * (1 - fx) + at(src, cols, rows, ix + 1, iy) * fx;
        const double bottom = at(src, cols, rows, ix, iy + 1) * (1 - fx) + at(src, cols, rows, ix + 1, iy + 1) * fx;
        v = top * (1 - fy) + bottom * fy;
    } else {
        // Rows iy - 1 to iy + 2 are first interpolated along x; their four results are then
        // interpolated along y.
        double h[4];
        for (int k = 0; k < 4; ++k)
            h[k] = cubic(at(src, cols, rows, ix - 1, iy - 1 + k), at(src, cols, rows, ix, iy - 1 + k),
                         at(src, cols, rows, ix + 1, iy - 1 + k), at(src, cols, rows, ix + 2, iy - 1 + k), fx);
        v = cubic(h[0], h[1], h[2], h[3], fy);
    }
    // Clamping must come before the cast, since converting an out-of-range floating value to an
    // integer type is undefined. The cast then drops the fraction.
    v = std::clamp(v, lo, hi);
    return static_cast<T>(v);
}

template <class T> void checkFormula(SampleType type, double lo, double hi)
{
    const BandPixel pixel(kColorSpaceGrayscale, 1, type, nullptr);
    const int cols = 13, rows = 9;
    std::mt19937 random(5);
    // Samples span half of the type's range, which leaves headroom for interpolated values to
    // overshoot.
    std::uniform_real_distribution<double> value(lo / 2, hi / 2);
    std::vector<T> src(cols * rows);
    for (T& v : src)
        v = static_cast<T>(value(random));
    // The buffer takes an array of band pointers; with one band, the address of a single pointer
    // will do.
    void* band = src.data();
    SceneBuffer source(pixel, cols, rows, &band);
    for (ResampleMethod method : {kResampleNearest, kResampleBilinear, kResampleBicubic}) {
        std::unique_ptr<BandResampler> resampler(BandResampler::create(type, method));
        const int dc = 17, dr = 11;
        SceneBuffer dst(pixel, dc, dr, nullptr);
        // The columns run from -0.4 to about 10.96 and the rows from 0.3 to about 8.6, so the grid
        // passes the left edge and the last row, 8.
        const float x0 = -0.4f, y0 = 0.3f, sx = 0.71f, sy = 0.83f;
        resampler->resample(dst, Rect(0, 0, dc - 1, dr - 1), source, Rect(0, 0, cols - 1, rows - 1), x0, y0, sx, sy);
        int wrong = 0;
        // Positions are summed step by step in float. Computing y0 + r * sy could round
        // differently, and a value close to a whole number would then truncate to another integer.
        float y = y0;
        for (int r = 0; r < dr; ++r, y += sy) {
            float x = x0;
            for (int c = 0; c < dc; ++c, x += sx) {
                const T got = *static_cast<T*>(dst.getWindowSample(c, r, 0));
                const T want = expected(src, cols, rows, method, x, y, lo, hi);
                // Integer types must match exactly. Floating types get a relative tolerance of
                // 0.001, plus 0.001 absolute for values near zero.
                wrong += std::is_floating_point_v<T>
                             ? std::fabs(double(got) - double(want)) > 1e-3 * std::fabs(double(want)) + 1e-3
                             : got != want;
            }
        }
        EXPECT_EQ(wrong, 0) << "type " << type << " method " << method;
    }
}

} // namespace

TEST(BandResampler, EqualsItsFormula)
{
    checkFormula<std::uint8_t>(kSampleUint8, 0, 255);
    checkFormula<std::int8_t>(kSampleSint8, -128, 127);
    checkFormula<std::uint16_t>(kSampleUint16, 0, 65535);
    checkFormula<std::int16_t>(kSampleSint16, -32768, 32767);
    checkFormula<std::int32_t>(kSampleSint32, -2147483648.0, 2147483647.0);
    checkFormula<float>(kSampleFloat32, -1e6, 1e6);
    checkFormula<double>(kSampleFloat64, -1e6, 1e6);
}

TEST(BandResampler, ClampsAndRepeatsEdges)
{
    const BandPixel pixel(kColorSpaceGrayscale, 1, kSampleUint8, nullptr);
    std::uint8_t step[] = {0, 0, 255, 255, 0, 255, 255, 255};
    void* band = step;
    SceneBuffer src(pixel, 4, 2, &band);
    SceneBuffer dst(pixel, 8, 1, nullptr);
    std::unique_ptr<BandResampler> bicubic(BandResampler::create(kSampleUint8, kResampleBicubic));
    // Rect bounds are inclusive, so (0, 0, 7, 0) is eight columns by one row. Output column i
    // reads source position i / 2.
    bicubic->resample(dst, Rect(0, 0, 7, 0), src, Rect(0, 0, 3, 1), 0, 0, 0.5f, 1);
    const auto* out = static_cast<std::uint8_t*>(dst.getWindowBandData(0));
    for (int i = 0; i < 8; ++i) {
        EXPECT_GE(out[i], 0);
        EXPECT_LE(out[i], 255);
    }
    // Position 0.5 weighs 0, 0, 0, 255 and yields -0.125 * 255 = -31.875.
    EXPECT_EQ(out[1], 0); // the undershoot before the step is clamped, not wrapped
    // Position 2.5 weighs 0, 255, 255, 255 and yields 1.125 * 255 = 286.875, which is cut to 255.
    EXPECT_EQ(out[5], 255);

    // Bilinear extrapolation left of the first sample is clamped too.
    std::unique_ptr<BandResampler> bilinear(BandResampler::create(kSampleUint8, kResampleBilinear));
    // The source rectangle starts at column 2, where both samples are 255, so 1.5 * 255 - 0.5 *
    // 255 is 255. Reading columns 0 and 1 instead would give 0.
    bilinear->resample(dst, Rect(0, 0, 0, 0), src, Rect(2, 0, 3, 0), -0.5f, 0, 1, 1);
    EXPECT_EQ(out[0], 255);
    std::uint8_t rising[] = {0, 200};
    void* risingBand = rising;
    SceneBuffer ramp(pixel, 2, 1, &risingBand);
    // 1.5 * 0 - 0.5 * 200 is -100, which must be clamped to 0.
    bilinear->resample(dst, Rect(0, 0, 0, 0), ramp, Rect(0, 0, 1, 0), -0.5f, 0, 1, 1);
    EXPECT_EQ(out[0], 0);

    std::int16_t negative[] = {-1, -2, -3};
    void* negativeBand = negative;
    const BandPixel s16(kColorSpaceGrayscale, 1, kSampleSint16, nullptr);
    SceneBuffer ns(s16, 3, 1, &negativeBand), nd(s16, 1, 1, nullptr);
    std::unique_ptr<BandResampler> linear16(BandResampler::create(kSampleSint16, kResampleBilinear));
    linear16->resample(nd, Rect(0, 0, 0, 0), ns, Rect(0, 0, 2, 0), 0.7f, 0, 1, 1);
    EXPECT_EQ(*static_cast<std::int16_t*>(nd.getWindowBandData(0)), -1); // -1.7 truncates toward zero

    // Method values outside the three known ones, and a sample type without a row resampler, give
    // a null pointer.
    EXPECT_EQ(BandResampler::create(kSampleUint8, static_cast<ResampleMethod>(0)), nullptr);
    EXPECT_EQ(BandResampler::create(kSampleUint8, static_cast<ResampleMethod>(4)), nullptr);
    EXPECT_EQ(RowResampler::create(kSampleUint64), nullptr);
}

TEST(BandResampler, ReadsTwoBuffersAsOne)
{
    const BandPixel pixel(kColorSpaceGrayscale, 1, kSampleFloat32, nullptr);
    float a[] = {10, 20, 30}, b[] = {40, 50, 60};
    void* bandA = a;
    void* bandB = b;
    SceneBuffer srcA(pixel, 1, 3, &bandA), srcB(pixel, 1, 3, &bandB);
    SceneBuffer dst(pixel, 1, 1, nullptr);
    std::unique_ptr<BandResampler> bicubic(BandResampler::create(kSampleFloat32, kResampleBicubic));
    // The rectangle spans six rows, three from each buffer. Row 2.5 gives -0.125 * 20 + 0.625 * 30
    // + 0.625 * 40 - 0.125 * 50 = 35, so the kernel has to cross the seam.
    bicubic->resample(dst, Rect(0, 0, 0, 0), srcA, srcB, Rect(0, 0, 0, 5), 0, 2.5f, 1, 1);
    EXPECT_FLOAT_EQ(*static_cast<float*>(dst.getWindowBandData(0)), 35); // rows 20, 30 | 40, 50 on a line

    // Whole steps from a whole position reproduce the source exactly.
    std::vector<float> image = {0, -1.5f, 2, 3, 0, -7, 8, 9.25f, 1};
    void* imageBand = image.data();
    SceneBuffer square(pixel, 3, 3, &imageBand), copy(pixel, 3, 3, nullptr);
    // With both fractions 0 the weights are 0, 1, 0, 0, so the floats can be compared for
    // equality.
    bicubic->resample(copy, Rect(0, 0, 2, 2), square, Rect(0, 0, 2, 2), 0, 0, 1, 1);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(static_cast<float*>(copy.getWindowBandData(0))[i], image[i]);
}

TEST(BandResampler, PadsScenes)
{
    std::unique_ptr<BandResampler> bicubic(BandResampler::create(kSampleUint8, kResampleBicubic));
    Scene padded;
    // The span 10.5 to 14.5 widens to whole pixels, 10 to 15. Bicubic adds one pixel before and
    // two after, giving 9 to 17 and a width of 8; nearest adds none and keeps the width of 5.
    bicubic->addPadding(Scene(10.5, 0, 4, 1, 1), padded);
    EXPECT_EQ(padded.getX(), 9);
    EXPECT_EQ(padded.getWidth(), 8);
    std::unique_ptr<BandResampler> nearest(BandResampler::create(kSampleUint8, kResampleNearest));
    nearest->addPadding(Scene(10.5, 0, 4, 1, 1), padded);
    EXPECT_EQ(padded.getX(), 10);
    EXPECT_EQ(padded.getWidth(), 5);
    // The source scene is taken relative to the origin of the second scene: 5 - 1 = 4 and 6 - 2 =
    // 4. This rectangle type excludes its far edge, so the right side is 4 + 10 = 14, with no 1
    // taken off.
    const auto rect = BandResampler::getSrcRect(Scene(5, 6, 10, 20, 1), Scene(1, 2, 3, 4, 1));
    EXPECT_EQ(rect, (GeomRect<float, false>(4, 4, 14, 24)));
}
