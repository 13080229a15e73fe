/*
 * Checks image resampling against a slow reference that works out each output pixel on its own
 * from a list of taps. Test rasters go through newResampleFilter and are drained, while reference
 * copies the same raster into a Grid of floats and runs refPass once for each axis that changes
 * size. refTaps gives the input indices and weights, and combine applies the rule of the pixel
 * layout. Most comparisons are exact, so a change of rounding, of tap choice or of pass order in
 * the filters has to be repeated in these helpers. Other tests look at flat images, output sizes,
 * refused requests, skipped rows and memory bounds.
 */
#include <ovin/color/BitonalModel.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/rows/ImageFilterException.h>
#include <ovin/transform/ResampleFactory.h>
#include <ovin/transform/XResamplers.h>
#include <ovin/transform/YResamplers.h>

#include "Fixtures.h"
#include "ShearFixtures.h"
#include "support/Thrown.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <span>
#include <string>

using namespace Ovin;
using namespace Testing;
using Attributes = DataModelAttributes;

namespace {

// The order matters, because nameOf uses the value as an index into its names. kRgb and kRgbHoles
// share one model and the same test pixels; they differ in whether a pixel of alpha 0 counts as a
// hole.
enum class Kind { kGray, kRgb, kRgbHoles, kData12, kFloat, kBitonal };

// kNearest is left out because Resampler::create returns null for it, and refTaps uses the kernel
// without a check.
constexpr Resample::FilterTypes kKernels[] = {Resample::kTriangle, Resample::kCubic,    Resample::kBell,
                                              Resample::kBSpline,  Resample::kLanczos3, Resample::kMitchell};

using Px = std::array<float, 4>;

// The index is already reflected into the input, so one list may name the same input pixel twice,
// each time with its own weight.
struct RefTap {
    int index;
    float weight;
};

/// The taps of one output sample, straight from the kernel function.
std::vector<RefTap> refTaps(Resample::FilterTypes type, int in, int out, int i)
{
    std::unique_ptr<Resampler> k(Resampler::create(type, 0.0));
    const double s = static_cast<double>(out) / in;
    // The half-width is capped at the input size, so a kernel of width 3 counts as 2 over an input
    // of 2 pixels.
    const double fw = std::min(k->width(), static_cast<double>(in));
    const double f = 1.0 / s;
    // When reducing, the kernel is stretched to cover more input. A triangle of width 1 taken from
    // 23 to 14 pixels reaches 23 / 14, about 1.64 input pixels, to each side.
    const double h = s < 1.0 ? fw / s : fw;
    const double c = i / s;
    // Rounding the ends may let in taps of zero weight. From 10 to 20 pixels, output 3 has c = 1.5
    // and h = 1; the ends 0.5 and 2.5 round to the even 0 and 2, so taps 0, 1 and 2 get the
    // weights 0, 0.5 and 0.5.
    const auto first = static_cast<long long>(std::nearbyint(c - h));
    const auto last = static_cast<long long>(std::nearbyint(c + h));
    std::vector<double> weights;
    double sum = 0.0;
    for (long long j = first; j <= last; ++j) {
        const double t = c - static_cast<double>(j);
        // A kernel stretched f times has f times the area, so each weight is divided by f to keep
        // the sum near 1.
        weights.push_back(s < 1.0 ? k->filter(t / f) / f : k->filter(t));
        sum += weights.back();
    }
    std::vector<RefTap> taps;
    for (long long j = first; j <= last; ++j) {
        double w = weights[std::size_t(j - first)];
        // Sampled at whole pixels, a kernel need not sum to 1, which would lighten or darken flat
        // areas. A sum within 1e-6 of 1 is left as it is, and a sum of zero is not divided by.
        if (sum != 0.0 && std::abs(sum - 1.0) > 1e-6)
            w /= sum;
        // A dropped tap also disappears from the counts of holes and missing samples in combine.
        // The test is for exact zero after narrowing to float, so the tiny nonzero weight Lanczos
        // gives at distance 1 remains a tap.
        if (static_cast<float>(w) == 0.0f)
            continue;
        long long index = j;
        // Below 0 the edge pixel is not repeated (-1 becomes 1), while past the far end it is (in
        // becomes in - 1). One reflection may not be enough: with 3 input pixels, index 7 becomes
        // 2 * 3 - 1 - 7 = -2 and then 2.
        while (index < 0 || index >= in)
            index = index < 0 ? -index : 2LL * in - 1 - index;
        taps.push_back({static_cast<int>(index), static_cast<float>(w)});
    }
    return taps;
}

// The two directions round at different moments. The vertical product is rounded to float before
// it is widened, the horizontal one is formed in double. Using one form for both could change the
// last bits of a sum and break the exact comparisons.
double product(bool vertical, float w, float v)
{
    return vertical ? static_cast<double>(w * v) : static_cast<double>(w) * v;
}

// Halves round upward, so 2.5 gives 3. Kernels with negative lobes can push a sum outside the
// range, and the clamp brings 262.3 back to 255 and -4 to 0 when hi is 255.
float roundClamp(double sum, int hi)
{
    const double r = std::floor(sum + 0.5);
    return static_cast<float>(r < 0 ? 0 : r > hi ? hi : r);
}

/// One output pixel from its taps' pixels, by the rules of each layout.
Px combine(Kind kind, const std::vector<std::pair<Px, float>>& taps, bool vertical, float noData)
{
    Px out{};
    const std::size_t n = taps.size();
    // Bitonal input reaches this in the horizontal pass alone, as reference treats the later
    // vertical pass as gray. A set bit counts as 255 and a clear one adds nothing, so the result
    // is a gray level.
    if (kind == Kind::kBitonal) {
        double sum = 0.0;
        for (auto& [p, w] : taps)
            if (p[0] != 0)
                sum += w * 255.0f;
        out[0] = roundClamp(sum, 255);
        return out;
    }
    if (kind == Kind::kFloat) {
        std::size_t missing = 0;
        for (auto& [p, w] : taps)
            missing += p[0] == noData;
        // Missing samples are kept out of the sum, but their weight is gathered so that it can be
        // handed to a present sample below.
        double sum = 0.0, total = 0.0, missingWeight = 0.0, strongestWeight = -1.0;
        float lo = INFINITY, hi = -INFINITY, strongest = 0;
        for (auto& [p, w] : taps) {
            total += w;
            if (missing && p[0] == noData) {
                missingWeight += w;
                continue;
            }
            sum += product(vertical, w, p[0]);
            lo = std::min(lo, p[0]);
            hi = std::max(hi, p[0]);
            // The strict comparison lets the first of several equally weighted samples win, so tap
            // order decides ties.
            if (w > strongestWeight)
                strongest = p[0], strongestWeight = w;
        }
        // Exactly half the weight missing still gives a value. With weights 0.5 and 0.5 and one
        // sample missing, 2 * 0.5 is not greater than 1, and the output is the other sample.
        if (missing == n || 2 * missingWeight > total) {
            out[0] = noData;
            return out;
        }
        // The strongest present sample stands in for the missing ones, so the full weight is used.
        // With weights 0.25, 0.5 and 0.25 on missing, 10 and 20, the sum is 5 + 5 and the result
        // 10 + 10 * 0.25 = 12.5.
        const double r = sum + static_cast<double>(strongest) * missingWeight;
        // A vertical sum that lands on noData while samples are missing is returned as noData
        // before the clamp can move it. Otherwise the result is held between the smallest and
        // largest present sample, which removes overshoot and small summing errors.
        out[0] = vertical && missing && r == noData ? noData : r < lo ? lo : r > hi ? hi : static_cast<float>(r);
        return out;
    }
    const int channels = kind == Kind::kRgb || kind == Kind::kRgbHoles ? 4 : 1;
    const int top = kind == Kind::kData12 ? 4095 : 255;
    // This count stays 0 for the other kinds, so under kRgb a pixel of alpha 0 is averaged like
    // any other.
    std::size_t holes = 0;
    if (kind == Kind::kRgbHoles)
        for (auto& [p, w] : taps)
            holes += p[3] == 0;
    // Alpha is held within the alphas of the taps that are not holes.
    float lo = 255, hi = 0;
    for (auto& [p, w] : taps)
        if (p[3] != 0)
            lo = std::min(lo, p[3]), hi = std::max(hi, p[3]);
    if (holes == 0) {
        // Without holes, alpha is averaged like a colour and clamped to 0 to 255 alone; lo and hi
        // play no part here.
        for (int c = 0; c < channels; ++c) {
            double sum = 0.0;
            for (auto& [p, w] : taps)
                sum += product(vertical, w, p[std::size_t(c)]);
            out[std::size_t(c)] = roundClamp(sum, top);
        }
        return out;
    }
    // No solid colour is at hand, so the first tap's colour is carried along under alpha 0. The
    // tests compare that hidden colour too.
    if (holes == n) {
        out = taps[0].first;
        out[3] = 0;
        return out;
    }
    double sum[4] = {0, 0, 0, 0}, solid = 0, hole = 0;
    std::size_t lastHole = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const float w = taps[k].second;
        Px p = taps[k].first;
        if (p[3] != 0) {
            solid += w;
        } else {
            hole += w, lastHole = k;
            // A hole borrows the whole pixel of the nearest solid tap and keeps its own weight.
            // Distance is counted in positions of the tap list, and the later tap is tried first:
            // for solid, hole, solid, the hole takes the third. At least one tap is solid here, so
            // the search finds one.
            for (std::size_t d = 1; d < n; ++d) {
                if (k + d < n && taps[k + d].first[3] != 0) {
                    p = taps[k + d].first;
                    break;
                }
                if (k >= d && taps[k - d].first[3] != 0) {
                    p = taps[k - d].first;
                    break;
                }
            }
        }
        for (int c = 0; c < 4; ++c)
            sum[c] += product(vertical, w, p[std::size_t(c)]);
    }
    // An even split gives a hole, unlike the float rule above, where half the weight missing still
    // gives a value. The colour is that of the last hole in tap order.
    if (hole >= solid) {
        out = taps[lastHole].first;
        out[3] = 0;
        return out;
    }
    for (int c = 0; c < 3; ++c)
        out[std::size_t(c)] = roundClamp(sum[c], 255);
    // Since at least one tap is solid, lo is 1 or more, so rounding cannot turn this pixel into a
    // hole for the second pass to see.
    out[3] = std::clamp(roundClamp(sum[3], 255), lo, hi);
    return out;
}

/// A pixel grid as floats, the reference's working form.
struct Grid {
    int width = 0, height = 0;
    std::vector<Px> pixels;
    // Rows follow one another without padding, and the coordinates are not checked.
    Px& at(int x, int y) { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

Grid toGrid(const Raster& r, Kind kind)
{
    Grid g{r.size.width, r.size.height, {}};
    // New pixels start as zeros, and combine also starts from zeros. One-channel kinds therefore
    // hold 0 in the other three entries, and whole pixels can be compared.
    g.pixels.resize(std::size_t(g.width) * std::size_t(g.height));
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            Px& p = g.at(x, y);
            switch (kind) {
            case Kind::kGray: p[0] = r.at<std::uint8_t>(x, y); break;
            case Kind::kRgb:
            case Kind::kRgbHoles:
                for (int c = 0; c < 4; ++c)
                    p[std::size_t(c)] = r.at<std::uint8_t>(x, y, 4, c);
                break;
            case Kind::kData12: p[0] = r.at<std::uint16_t>(x, y); break;
            case Kind::kFloat: p[0] = r.at<float>(x, y); break;
            // The leftmost pixel is the highest bit of its byte: x = 10 is in byte 1 and is
            // shifted down by 7 - 2 = 5.
            case Kind::kBitonal: p[0] = static_cast<float>((r.row(y)[x / 8] >> (7 - x % 8)) & 1); break;
            }
        }
    return g;
}

Grid refPass(const Grid& in, Kind kind, Resample::FilterTypes type, int extent, bool vertical, float noData)
{
    Grid out{vertical ? in.width : extent, vertical ? extent : in.height, {}};
    out.pixels.resize(std::size_t(out.width) * std::size_t(out.height));
    // The cast is there because Grid::at is not const; the input is read and not written.
    Grid& src = const_cast<Grid&>(in);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            std::vector<std::pair<Px, float>> taps;
            // Taps depend on the coordinate along the resampled axis alone. They are worked out
            // again for each pixel, which is slow but keeps the reference free of shared tables.
            for (auto t : refTaps(type, vertical ? in.height : in.width, extent, vertical ? y : x))
                taps.emplace_back(vertical ? src.at(x, t.index) : src.at(t.index, y), t.weight);
            out.at(x, y) = combine(kind, taps, vertical, noData);
        }
    return out;
}

/// The factory's chain without approximation, pixel by pixel.
Grid reference(const Raster& in, Kind kind, Resample::FilterTypes type, Size size, float noData)
{
    Grid g = toGrid(in, kind);
    const bool widen = size.width != g.width;
    const bool heighten = size.height != g.height;
    // Each pass rounds, so the order of passes changes the result and has to match the factory.
    // From 23x17, a target of 50x9 runs vertically first and one of 14x10 horizontally first.
    // Bitonal input goes horizontally first in both cases.
    const bool verticalFirst = heighten && size.width > g.width && kind != Kind::kBitonal;
    const Kind later = kind == Kind::kBitonal ? Kind::kGray : kind;
    if (kind == Kind::kBitonal && !widen) // the vertical pass reads bitonal rows converted to gray
        for (Px& p : g.pixels)
            p[0] *= 255.0f;
    if (verticalFirst) {
        g = refPass(g, kind, type, size.height, true, noData);
        if (widen)
            g = refPass(g, kind, type, size.width, false, noData);
    } else {
        if (widen)
            g = refPass(g, kind, type, size.width, false, noData);
        if (heighten)
            g = refPass(g, later, type, size.height, true, noData);
    }
    return g;
}

std::unique_ptr<DataModel> modelOf(Kind kind)
{
    switch (kind) {
    case Kind::kGray: return std::make_unique<RgbGrayModel>();
    case Kind::kRgb:
    case Kind::kRgbHoles: return std::make_unique<RgbModel>(32);
    // The samples take 16 bits but hold 12, which is why combine clamps this kind at 4095.
    case Kind::kData12: return std::make_unique<DataModel>(Attributes::kDataUnsigned, Attributes::kBits16, 12);
    case Kind::kFloat: return std::make_unique<DataModel>(Attributes::kDataFloat, Attributes::kBits32, 32);
    default: return std::make_unique<BitonalModel>();
    }
}

/// A busy image with sharp edges, holes and missing samples.
Raster pattern(Kind kind, Size size)
{
    Raster r(size, *modelOf(kind));
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const int v = (x * 37 + y * 91 + (x * y) % 13) % 256;
            // Blocks 3 wide and 2 high alternate like a chessboard, so sharp steps occur along
            // both axes.
            const bool edge = (x / 3 + y / 2) % 2 == 0;
            switch (kind) {
            case Kind::kGray: r.set<std::uint8_t>(x, y, static_cast<std::uint8_t>(edge ? 255 : v / 4)); break;
            case Kind::kRgb:
            case Kind::kRgbHoles:
                for (int c = 0; c < 3; ++c)
                    r.set<std::uint8_t>(x, y, static_cast<std::uint8_t>((v + 71 * c) % 256), 4, c);
                // One pixel in five along a row is a hole and the rest are opaque or half opaque,
                // so a tap list can mix all three cases.
                r.set<std::uint8_t>(x, y, static_cast<std::uint8_t>((x + 2 * y) % 5 == 0 ? 0 : edge ? 255 : 128), 4, 3);
                break;
            case Kind::kData12: r.set<std::uint16_t>(x, y, static_cast<std::uint16_t>(edge ? 4095 : v * 3)); break;
            case Kind::kFloat:
                // The zeros matter: expectReference gives the reference 0 as the missing value, so
                // these diagonals exercise the missing-sample rule.
                r.set<float>(x, y, (x + y) % 7 == 0 ? 0.0f : edge ? 1000.25f : static_cast<float>(v) * 0.37f);
                break;
            case Kind::kBitonal:
                // Of every five rows one is blank, as most rows of a scanned page are, and one is black.
                if (y % 5 == 2 || (y % 5 != 4 && (x * 5 + y * 3) % 7 < 3))
                    r.row(y)[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
                break;
            }
        }
    return r;
}

std::string nameOf(Kind kind)
{
    const char* names[] = {"gray", "rgb", "rgb holes", "data12", "float", "bitonal"};
    return names[static_cast<int>(kind)];
}

/// Resamples `pattern(kind, source)` to `target` and reports where it differs from the reference.
void expectReference(Kind kind, Resample::FilterTypes type, Size source, Size target)
{
    const Raster in = pattern(kind, source);
    // Approximation is off, because the reference models the exact chain. Transparency is on for
    // kRgbHoles alone, which sends the same pixels as kRgb down a different path.
    auto* rows = newResampleFilter(new RasterSource(in), target, type, false, kind == Kind::kRgbHoles, false, nullptr);
    // A failed ASSERT leaves this helper but not the calling test, so the remaining combinations
    // still run.
    ASSERT_NE(rows, nullptr);
    const Raster out = drain(rows);
    ASSERT_EQ(out.size, target);
    // The filter was given no missing value, and the reference gets 0: for float samples the two
    // must mean the same.
    Grid expected = reference(in, kind, type, target, 0.0f);
    const Kind outKind = kind == Kind::kBitonal ? Kind::kGray : kind;
    Grid actual = toGrid(out, outKind);
    // The limit below reports at most two differing pixels per case, so one broken kernel does not
    // flood the log.
    int wrong = 0;
    for (int y = 0; y < target.height; ++y)
        for (int x = 0; x < target.width; ++x)
            if (actual.at(x, y) != expected.at(x, y) && ++wrong < 3)
                ADD_FAILURE() << nameOf(kind) << " kernel " << type << " " << source.width << "x" << source.height
                              << " to " << target.width << "x" << target.height << " at " << x << "," << y << ": "
                              << actual.at(x, y)[0] << " for " << expected.at(x, y)[0];
}

} // namespace

TEST(ResamplePasses, EqualANaivePerPixelReference)
{
    const Kind kinds[] = {Kind::kGray, Kind::kRgb, Kind::kRgbHoles, Kind::kData12, Kind::kFloat, Kind::kBitonal};
    // The source is 23x17, so these reduce both axes, enlarge both, or mix the two. The last keeps
    // the width, which leaves a single vertical pass and makes bitonal rows go through the
    // conversion to gray.
    const Size targets[] = {{14, 10}, {50, 9}, {9, 40}, {61, 44}, {3, 2}, {23, 30}};
    for (Kind kind : kinds)
        for (auto type : kKernels)
            for (Size target : targets)
                expectReference(kind, type, Size(23, 17), target);
}

namespace {

/// An RGBA raster whose pixel at (x, y) `pixel` gives.
Raster rgbaOf(Size size, const std::function<std::array<int, 4>(int, int)>& pixel)
{
    Raster r(size, RgbModel(32));
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const auto p = pixel(x, y);
            // Values are narrowed to a byte, so the callback has to stay within 0 to 255; 256
            // would wrap to 0.
            for (int c = 0; c < 4; ++c)
                r.set<std::uint8_t>(x, y, static_cast<std::uint8_t>(p[std::size_t(c)]), 4, c);
        }
    return r;
}

/// The alphas of the input pixels that output pixel (x, y) is made from: every pair of its column's and its
/// row's taps, where an axis that keeps its size has no pass and one tap.
std::vector<int> tapAlphas(const Raster& in, Resample::FilterTypes type, Size target, int x, int y)
{
    const auto taps = [type](int from, int to, int i) {
        return from == to ? std::vector<RefTap>{{i, 1.0f}} : refTaps(type, from, to, i);
    };
    std::vector<int> alphas;
    // Two passes together read each pairing of a column tap with a row tap, whichever pass runs
    // first, so the product of the lists covers both orders.
    for (auto tx : taps(in.size.width, target.width, x))
        for (auto ty : taps(in.size.height, target.height, y))
            alphas.push_back(in.at<std::uint8_t>(tx.index, ty.index, 4, 3));
    return alphas;
}

} // namespace

TEST(ResamplePasses, TranslucentEdgesBesideHolesAreNeverMoreOpaqueThanTheirTaps)
{
    // A ramp of alpha 0 to 63 between fully transparent columns, and an anti-aliased ring on a transparent
    // ground, whose alpha is the ring's coverage of each pixel.
    const Raster ramp = rgbaOf(Size(40, 12), [](int x, int y) {
        // Integer division gives 0 at x = 8, 2 at x = 9 and 63 at x = 31. Column 8 is thus a hole
        // as well, directly beside the faintest alpha.
        const int a = x >= 8 && x < 32 ? (x - 8) * 63 / 23 : 0;
        return std::array<int, 4>{200, 40 + y, 90, a};
    });
    const Raster ring = rgbaOf(Size(41, 37), [](int x, int y) {
        const double d = std::hypot(x - 20.3, y - 17.6);
        // Coverage is full within 0.5 of the radius 12 and fades to 0 at a distance of 1.5. A
        // pixel at d = 13 gets 0.5 and so alpha 90.
        const double coverage = std::clamp(1.5 - std::abs(d - 12.0), 0.0, 1.0);
        return std::array<int, 4>{x * 6, 255 - y * 6, 128, int(std::lround(coverage * 180))};
    });
    // Shrunk and enlarged along one axis, along the other, and along both.
    const Size ramps[] = {{20, 12}, {13, 12}, {7, 12}, {80, 12}, {40, 5}, {40, 31}, {17, 40}, {53, 7}};
    const Size rings[] = {{20, 37}, {9, 37}, {97, 37}, {41, 18}, {41, 80}, {13, 5}, {80, 24}, {53, 31}};
    for (const Raster* in : {&ramp, &ring})
        for (auto type : kKernels)
            for (Size target : in == &ramp ? std::span<const Size>(ramps) : std::span<const Size>(rings)) {
                const Raster out =
                    drain(newResampleFilter(new RasterSource(*in), target, type, false, true, false, nullptr));
                // Kernels with negative lobes ring as much in alpha as in colour where no tap is a hole; with
                // two passes the second sees no holes that the first has filled.
                const bool ringing = type == Resample::kLanczos3 || type == Resample::kMitchell;
                const bool onePass = target.width == in->size.width || target.height == in->size.height;
                int wrong = 0;
                for (int y = 0; y < target.height; ++y)
                    for (int x = 0; x < target.width; ++x) {
                        const std::vector<int> alphas = tapAlphas(*in, type, target, x, y);
                        const bool holes = std::find(alphas.begin(), alphas.end(), 0) != alphas.end();
                        // The pixels passed over here are still compared with the reference
                        // further down.
                        if (ringing && !(holes && onePass))
                            continue;
                        const int alpha = out.at<std::uint8_t>(x, y, 4, 3);
                        const int most = *std::max_element(alphas.begin(), alphas.end());
                        if (alpha > most && ++wrong < 3)
                            ADD_FAILURE() << (in == &ramp ? "ramp" : "ring") << " kernel " << type << " to "
                                          << target.width << "x" << target.height << " at " << x << "," << y
                                          << ": alpha " << alpha << " where the taps hold at most " << most;
                    }
                // And exactly as the naive model of the rule gives, for every kernel.
                const Grid expected = reference(*in, Kind::kRgbHoles, type, target, 0.0f);
                // Whole pixels are compared, including the colour hidden under alpha 0.
                EXPECT_EQ(toGrid(out, Kind::kRgbHoles).pixels, expected.pixels)
                    << (in == &ramp ? "ramp" : "ring") << " kernel " << type;
            }
}

TEST(ResamplePasses, OpaquePixelsBesideHolesStayOpaque)
{
    // Every alpha opaque or a hole: the output is opaque or a hole, and its colours are those of today's rule.
    const Raster in = rgbaOf(Size(23, 17), [](int x, int y) {
        return std::array<int, 4>{x * 11, y * 13, (x * y) % 256, (x + 2 * y) % 5 == 0 || x % 7 == 3 ? 0 : 255};
    });
    for (auto type : kKernels)
        for (Size target : {Size(14, 10), Size(50, 9), Size(9, 40), Size(3, 2)}) {
            const Raster out =
                drain(newResampleFilter(new RasterSource(in), target, type, false, true, false, nullptr));
            const Grid expected = reference(in, Kind::kRgbHoles, type, target, 0.0f);
            Grid actual = toGrid(out, Kind::kRgbHoles);
            for (int y = 0; y < target.height; ++y)
                for (int x = 0; x < target.width; ++x) {
                    const Px p = actual.at(x, y);
                    // All solid taps have alpha 255, so lo and hi in combine are both 255 and a
                    // pixel that is not a hole must come out at exactly 255. The first pass
                    // therefore hands the second one the same two alphas.
                    ASSERT_TRUE(p[3] == 0 || p[3] == 255) << "kernel " << type << " at " << x << "," << y;
                    ASSERT_EQ(p, expected.pixels[std::size_t(y) * std::size_t(target.width) + std::size_t(x)]);
                }
        }
}

TEST(ResamplePasses, VectorBodiesEqualTheReferenceOnEveryInstructionSet)
{
    // Rows long enough for several groups of outputs and a ragged end, reduced, enlarged and nearly kept.
    const Size pairs[][2] = {{{97, 13}, {58, 7}},  {{97, 13}, {13, 31}}, {{97, 13}, {301, 20}},
                             {{250, 6}, {149, 5}}, {{41, 9}, {40, 11}},  {{130, 5}, {7, 3}}};
    for (std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
        // From here on dispatch is limited to this one instruction set, so each vector body the
        // machine can run gets its turn, not just the best one.
        hwy::SetSupportedTargetsForTest(target);
        SCOPED_TRACE(hwy::TargetName(target));
        for (Kind kind : {Kind::kGray, Kind::kRgb})
            for (auto type : kKernels)
                for (auto& pair : pairs)
                    expectReference(kind, type, pair[0], pair[1]);
    }
    // Zero lifts the restriction. Without it, later tests in the same process would stay on the
    // last instruction set of the loop.
    hwy::SetSupportedTargetsForTest(0);
}

TEST(ResamplePasses, FloatNoDataIsTheGivenValueOnly)
{
    // The pattern also contains zeros. With an explicit missing value they must be averaged as
    // ordinary samples.
    Raster in = pattern(Kind::kFloat, Size(19, 13));
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 19; ++x)
            if ((x * y) % 5 == 1)
                in.set<float>(x, y, -9999.0f);
    const float noData = -9999.0f;
    // The width shrinks and the height grows, so the horizontal pass runs first and the vertical
    // one then meets missing values that the first has produced.
    const Size target(8, 29);
    const Raster out =
        drain(newResampleFilter(new RasterSource(in), target, Resample::kMitchell, false, false, false, &noData));
    Grid expected = reference(in, Kind::kFloat, Resample::kMitchell, target, noData);
    Grid actual = toGrid(out, Kind::kFloat);
    for (int y = 0; y < target.height; ++y)
        for (int x = 0; x < target.width; ++x)
            ASSERT_EQ(actual.at(x, y)[0], expected.at(x, y)[0]) << x << "," << y;
}

TEST(ResamplePasses, AFlatImageStaysFlatAtEveryScale)
{
    struct Flat {
        Kind kind;
        Px value;
    };
    // Weights sum to 1 with a small float error. Rounding hides that for whole-number samples, and
    // for 7.5 the clamp between the smallest and largest sample does, so exact equality can be
    // asked for.
    const Flat flats[] = {
        {Kind::kGray, {200}}, {Kind::kRgb, {200, 13, 77, 255}}, {Kind::kData12, {3001}}, {Kind::kFloat, {7.5f}}};
    const Size source(41, 37);
    for (const Flat& flat : flats) {
        Raster in(source, *modelOf(flat.kind));
        for (int y = 0; y < source.height; ++y)
            for (int x = 0; x < source.width; ++x)
                for (int c = 0; c < (flat.kind == Kind::kRgb ? 4 : 1); ++c) {
                    if (flat.kind == Kind::kFloat)
                        in.set<float>(x, y, flat.value[0]);
                    else if (flat.kind == Kind::kData12)
                        in.set<std::uint16_t>(x, y, static_cast<std::uint16_t>(flat.value[0]));
                    else
                        in.set<std::uint8_t>(x, y, static_cast<std::uint8_t>(flat.value[std::size_t(c)]),
                                             flat.kind == Kind::kRgb ? 4 : 1, c);
                }
        for (double scale : {0.02, 0.07, 0.3, 0.5, 0.7, 0.93, 1.3, 2.0, 3.7, 17.0})
            for (auto type : kKernels)
                for (bool approximate : {false, true}) {
                    // Truncation could give 0, which the factory refuses: 41 * 0.02 is 0.82,
                    // raised to 1. The factor 1.1 gives the axes different scales; at 0.93 the
                    // height comes out at 37 again, so one pass runs alone.
                    const Size target(std::max(1, static_cast<int>(source.width * scale)),
                                      std::max(1, static_cast<int>(source.height * scale * 1.1)));
                    const Raster out =
                        drain(newResampleFilter(new RasterSource(in), target, type, approximate, true, false, nullptr));
                    Grid grid = toGrid(out, flat.kind);
                    int wrong = 0;
                    for (int y = 0; y < target.height; ++y)
                        for (int x = 0; x < target.width; ++x)
                            if (grid.at(x, y) != flat.value && ++wrong == 1)
                                ADD_FAILURE() << nameOf(flat.kind) << " kernel " << type << " scale " << scale
                                              << (approximate ? " approximate" : "") << " at " << x << "," << y << ": "
                                              << grid.at(x, y)[0];
                }
    }
}

TEST(ResamplePasses, OutputHasTheAskedSize)
{
    const Size pairs[][2] = {{{200, 10}, {200, 200}}, {{10, 5000}, {200, 4000}},  {{10, 10}, {200, 200}},
                             {{10, 10}, {50, 400}},   {{1000, 1000}, {300, 700}}, {{1000, 30}, {7, 3}},
                             {{3, 3}, {1, 1}},        {{1, 1}, {150, 120}},       {{97, 61}, {2000, 1500}},
                             {{5, 800}, {120, 11}},   {{640, 480}, {33, 25}},     {{100, 100}, {100, 101}}};
    for (auto& pair : pairs)
        for (auto type : {Resample::kNearest, Resample::kTriangle, Resample::kLanczos3})
            for (bool approximate : {false, true}) {
                const Raster in = pattern(Kind::kGray, pair[0]);
                auto* rows = newResampleFilter(new RasterSource(in), pair[1], type, approximate, false, false, nullptr);
                ASSERT_NE(rows, nullptr);
                // The size is read before drain uses up the rows, so both the announced and the
                // delivered size are checked.
                EXPECT_EQ(rows->size(), pair[1]) << pair[0].width << "x" << pair[0].height << " kernel " << type;
                EXPECT_EQ(drain(rows).size, pair[1]);
            }
}

TEST(ResamplePasses, FactoryRefusesWhatNoPassServes)
{
    const Raster rgb = pattern(Kind::kRgb, Size(8, 8));
    const float noData = 1.0f;
    // The source lives on the stack, so a refused call must not delete it.
    RasterSource source(rgb);
    EXPECT_EQ(newResampleFilter(&source, Size(4, 4), Resample::kTriangle, false, false, false, &noData), nullptr);
    EXPECT_EQ(newResampleFilter(&source, Size(0, 4), Resample::kTriangle, false, false, false, nullptr), nullptr);
    // An unknown kernel number raises an exception, where the other refusals in this test return
    // null. Its message has to name the number and list the valid kernels.
    const auto unknown = Testing::thrownBy<ImageFilterException>([&] {
        newResampleFilter(&source, Size(4, 4), static_cast<Resample::FilterTypes>(9), false, false, false, nullptr);
    });
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->getExceptionType(), ImageFilterException::kStageFailure);
    EXPECT_NE(Testing::causeOf(*unknown).find("no kernel 9"), std::string::npos) << Testing::causeOf(*unknown);
    EXPECT_NE(Testing::causeOf(*unknown).find("kLanczos3"), std::string::npos) << Testing::causeOf(*unknown);
    EXPECT_EQ(source.rowsRemaining(), 8); // untouched, and still the caller's
    // With nothing to resize the source itself comes back, without a pass around it.
    EXPECT_EQ(newResampleFilter(&source, Size(8, 8), Resample::kTriangle, false, false, false, nullptr), &source);
    Raster signed16(Size(8, 8), DataModel(Attributes::kDataSigned, Attributes::kBits16, 16));
    RasterSource plain(signed16);
    EXPECT_EQ(newResampleFilter(&plain, Size(4, 4), Resample::kTriangle, false, false, false, nullptr), nullptr);
}

TEST(ResamplePasses, TranslucentGrayGoesThroughRgbOnlyWithTransparency)
{
    RgbGrayModel model;
    model.setAlpha(0, 0);
    Raster in(Size(9, 9), model);
    for (bool transparency : {false, true}) {
        const Raster out = drain(
            newResampleFilter(new RasterSource(in), Size(5, 5), Resample::kBell, false, transparency, false, nullptr));
        // A gray byte has no room for an alpha, so averaged transparency needs RGB output. With
        // transparency off the cheaper gray path is kept.
        EXPECT_EQ(out.model->dataModelType(), transparency ? Attributes::kModelRgb : Attributes::kModelGray);
    }
}

TEST(ResamplePasses, HorizontalPassSkipsRowsWithoutComputingThem)
{
    const Raster in = pattern(Kind::kGray, Size(10, 4));
    // The source counts the rows taken from it here, which shows whether skipping keeps the pass
    // and its source in step.
    int pulls = 0;
    GrayXResampler pass(new RasterSource(in, &pulls), 5, Resample::kTriangle);
    EXPECT_EQ(pass.rowsRemaining(), 4);
    DataBuffer row(pass.bytesPerRow());
    pass.skipNextRow(row);
    pass.getNextRow(row);
    const Raster whole =
        drain(newResampleFilter(new RasterSource(in), Size(5, 4), Resample::kTriangle, false, false, false, nullptr));
    // The row after one skip must be output row 1. The height is unchanged, so the factory's
    // result comes from a horizontal pass alone, and 5 gray pixels are 5 bytes.
    EXPECT_EQ(0, std::memcmp(row.dataPtr(), whole.row(1), 5));
    // Two rows are left, so the third of these calls runs past the end. It must leave
    // rowsRemaining at 0 and take nothing more from the source.
    pass.skipNextRow(row);
    pass.skipNextRow(row);
    pass.skipNextRow(row);
    EXPECT_EQ(pass.rowsRemaining(), 0);
    EXPECT_EQ(pulls, 4);
}

TEST(ResamplePasses, BitonalPassGivesGrayWithTransparentBlackKept)
{
    BitonalModel model;
    model.setAlpha(0, 0);
    Raster in(Size(16, 2), model);
    BitonalXResampler pass(new RasterSource(in), 4, Resample::kTriangle);
    auto* gray = dynamic_cast<const RgbGrayModel*>(pass.dataModel());
    ASSERT_NE(gray, nullptr);
    EXPECT_EQ(gray->dataModelType(), Attributes::kModelGray);
    // The alpha set on bitonal value 0 moves to gray level 0, and level 1 stays opaque.
    EXPECT_EQ(gray->alpha(0), 0);
    EXPECT_EQ(gray->alpha(1), 255);
    ImagePixel white(Attributes::kPixelBitonal);
    white.data()[0] = 1;
    pass.convertColor(white);
    EXPECT_EQ(white.type(), Attributes::kPixelGray);
    EXPECT_EQ(white.data()[0], 1);
}

TEST(ResamplePasses, PassesTooWideForTheirMemoryAreRefusedBeforeTakingIt)
{
    // Rows come from no raster: a header's declared width without the memory behind it.
    const ByteSource::Bytes kBlank = [](int, int) { return std::uint8_t(0); };
    // A bitonal row of 5 million columns costs 625 KB, but a Lanczos table for 1.5 million output columns costs
    // 300 MB; a gray window of 23 rows of 12 million columns costs 276 MB.
    struct Case {
        const char* name;
        Size in, out;
        std::unique_ptr<DataModel> model;
    };
    // Both cases reduce to 0.3 of the size, where Lanczos needs 2 * 11 + 1 = 23 taps per output.
    // The first has the large table, 34.5 million taps for 1.5 million columns; the second the
    // large window of rows.
    Case cases[] = {
        {"horizontal table", Size(5'000'000, 2), Size(1'500'000, 2), std::make_unique<BitonalModel>()},
        {"vertical window", Size(12'000'000, 100), Size(12'000'000, 30), std::make_unique<RgbGrayModel>()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto refused = Testing::thrownBy<ImageFilterException>([&] {
            // If the chain were built after all, delete frees it and the test fails on the missing
            // exception.
            delete newResampleFilter(new ByteSource(c.in, *c.model, kBlank), c.out, Resample::kLanczos3, false, false,
                                     true, nullptr);
        });
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->getExceptionType(), ImageFilterException::kStageFailure);
    }
    // Well within the bound, the same shapes are built.
    BitonalModel bitonal;
    // The widths are a hundredth of the first case at the same scale of 0.3, so the refusal must
    // depend on the memory needed and not on the ratio.
    const Raster narrow = drain(newResampleFilter(new ByteSource(Size(50'000, 2), bitonal, kBlank), Size(15'000, 2),
                                                  Resample::kLanczos3, false, false, true, nullptr));
    EXPECT_EQ(narrow.size, Size(15'000, 2));
}
