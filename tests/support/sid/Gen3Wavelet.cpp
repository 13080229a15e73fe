/*
 * Carries an image into wavelet bands and back with integer arithmetic, and builds the pictures a
 * reader is expected to produce. gen3Coefficients splits each component with analyse, then mixes
 * the components of three-band images coefficient by coefficient. gen3Model starts from those
 * bands, undoes the mixing and runs the levels backwards. gen3LowBand stops at an intermediate low
 * band, and gen3Magnified runs synthesis with zero detail. These three end in clampToImage, except
 * that level 0 of gen3LowBand returns the image itself. Band numbers run from the coarsest group
 * to the finest, while analysis proceeds from the finest.
 */
#include "support/sid/Gen3Encoder.h"
#include "support/sid/Gen3Parts.h"

#include <algorithm>
#include <stdexcept>

namespace SidEncoding {

namespace {

using Line = std::vector<long long>;

// C++ division truncates towards zero, so a negative inexact quotient has to be lowered by one: -7
// / 2 gives -3, but the floor is -4.
long long floorDiv(long long z, long long q)
{
    long long f = z / q;
    if ((z % q != 0) && ((z < 0) != (q < 0)))
        --f;
    return f;
}

// z / q rounded to the nearest integer, ties to the even one.
long long roundHalfEven(long long z, long long q)
{
    // The remainder after a floor is never negative for a positive q, so one comparison serves
    // both signs. 5 / 2 stays at 2, while 7 / 2 goes from 3 to 4.
    const long long f = floorDiv(z, q);
    const long long twice = 2 * (z - f * q);
    if (twice > q || (twice == q && (f & 1)))
        return f + 1;
    return f;
}

// z / 2^14 rounded to nearest, halves up.
long long r14(long long z)
{
    return floorDiv(z + 8192, 16384);
}

// The number of even places in a line of v samples, hence the length of its low half; v / 2 is
// that of the high half.
int ceilHalf(int v)
{
    return (v + 1) / 2;
}

// Band sizes: 4 x levels + 1 of them, band 0 the coarsest low-low (as big as band 1).
struct Grid {
    // Row-major with a stride of width. analyse keeps the full image width as stride even when
    // only the shrinking top-left part is in use.
    std::vector<long long> v;
    int width = 0, height = 0;
    long long& at(int x, int y) { return v[static_cast<std::size_t>(y) * width + x]; }
};

// The bands of one component: rows then columns at each level, the low half first.
std::vector<Line> analyse(const Raster& image, int component, const Gen3Options& options,
                          const std::vector<BandSize>& sizes, std::vector<Line>* lows = nullptr)
{
    const int levels = options.levels;
    Grid g{std::vector<long long>(image.samples.size() / image.bands), image.width, image.height};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            long long v = image.at(component, x, y);
            // Raster samples are read as unsigned patterns, so the upper half of the range is
            // moved below zero: with 8 bits, 200 becomes -56.
            if (options.signedSamples && v >= (1LL << (image.bits - 1)))
                v -= 1LL << image.bits;
            g.at(x, y) = v;
        }
    std::vector<Line> bands(sizes.size());
    int w = image.width, h = image.height;
    // Group numbers fall as the bands get coarser, so the first pass fills the four highest band
    // numbers.
    for (int grp = levels; grp >= 1; --grp) {
        for (int y = 0; y < h; ++y) {
            Line line(w);
            for (int x = 0; x < w; ++x)
                line[x] = g.at(x, y);
            forward53(line);
            // Even places go to the front and odd ones behind them. With w = 5, places 0 to 4 move
            // to 0, 3, 1, 4, 2.
            for (int x = 0; x < w; ++x)
                g.at(x % 2 == 0 ? x / 2 : ceilHalf(w) + x / 2, y) = line[x];
        }
        // Columns must come after rows, since the rounding in each step makes the two orders
        // differ. gen3Model undoes columns first for that reason.
        for (int x = 0; x < w; ++x) {
            Line line(h);
            for (int y = 0; y < h; ++y)
                line[y] = g.at(x, y);
            forward53(line);
            for (int y = 0; y < h; ++y)
                g.at(x, y % 2 == 0 ? y / 2 : ceilHalf(h) + y / 2) = line[y];
        }
        const int lw = ceilHalf(w), lh = ceilHalf(h);
        auto take = [&](int band, int x0, int y0) {
            const BandSize s = sizes[band];
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x)
                    bands[band].push_back(g.at(x0 + x, y0 + y));
        };
        // The three detail bands are high across, high down, and high both ways. They have to be
        // copied out before the next pass, though only the low quarter is overwritten by it.
        take(4 * grp - 2, lw, 0);
        take(4 * grp - 1, 0, lh);
        take(4 * grp, lw, lh);
        // The low-low place of the group is stored as zeros, because its real content is split
        // further or, after the last pass, goes to band 0.
        bands[4 * grp - 3].assign(static_cast<std::size_t>(lw) * lh, 0);
        w = lw;
        h = lh;
        // Low bands are collected finest first, so entry 0 is the image reduced by one level.
        if (lows) {
            Line low;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    low.push_back(g.at(x, y));
            lows->push_back(std::move(low));
        }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bands[0].push_back(g.at(x, y));
    return bands;
}

// ---- the bit-plane coder
} // namespace

// For 13 x 9 and two levels, bands 5 to 8 are 7 x 5, 6 x 5, 7 x 4 and 6 x 4. The 7 x 5 part is
// split again into bands 1 to 4: 4 x 3, 3 x 3, 4 x 2 and 3 x 2. Band 0 copies the size of band 1.
std::vector<BandSize> bandSizes(int width, int height, int levels)
{
    std::vector<BandSize> sizes(4 * static_cast<std::size_t>(levels) + 1);
    int w = width, h = height;
    for (int g = levels; g >= 1; --g) {
        sizes[4 * g - 3] = {ceilHalf(w), ceilHalf(h)};
        sizes[4 * g - 2] = {w / 2, ceilHalf(h)};
        sizes[4 * g - 1] = {ceilHalf(w), h / 2};
        sizes[4 * g] = {w / 2, h / 2};
        w = ceilHalf(w);
        h = ceilHalf(h);
    }
    sizes[0] = levels > 0 ? sizes[1] : BandSize{width, height};
    return sizes;
}

// Odd places become their difference from the mean of the even neighbours, then even places gain a
// quarter of the sum of the new odd ones. A missing neighbour at either end is replaced by the one
// on the other side. For example 10, 12, 14, 20 becomes 10, 0, 16, 6: the last place is 20 - 14,
// and 14 gains 6 / 4, a tie rounded to 2.
void forward53(std::vector<long long>& x)
{
    const std::size_t n = x.size();
    // A single sample has no neighbour to mirror and stays as it is.
    if (n < 2)
        return;
    for (std::size_t i = 1; i < n; i += 2)
        x[i] -= roundHalfEven(x[i - 1] + (i + 1 < n ? x[i + 1] : x[i - 1]), 2);
    for (std::size_t i = 0; i < n; i += 2)
        x[i] += roundHalfEven((i > 0 ? x[i - 1] : x[i + 1]) + (i + 1 < n ? x[i + 1] : x[i - 1]), 4);
}

void inverse53(std::vector<long long>& x)
{
    const std::size_t n = x.size();
    if (n < 2)
        return;
    // Even places must be restored first: the odd ones still hold the differences that were used
    // to change them. The odd step then sees the original even values and rounds exactly as the
    // forward one did.
    for (std::size_t i = 0; i < n; i += 2)
        x[i] -= roundHalfEven((i > 0 ? x[i - 1] : x[i + 1]) + (i + 1 < n ? x[i + 1] : x[i - 1]), 4);
    for (std::size_t i = 1; i < n; i += 2)
        x[i] += roundHalfEven(x[i - 1] + (i + 1 < n ? x[i + 1] : x[i - 1]), 2);
}

// A chain of steps in which each rounded term depends only on values the inverse has already
// recovered, so nothing is lost. Equal inputs g, g, g give g, 0, 0. The triple 16, 0, 0 gives u =
// 16, w = 19 and t = -11, and so 5, 19, 7.
void forwardYiq(long long& c0, long long& c1, long long& c2)
{
    const long long a = c0 - c1, b = c2 - c1;
    const long long u = a + r14(-22640 * b);
    const long long w = b + r14(19309 * u);
    const long long t = c1 + r14(24279 * b - 11469 * a);
    c0 = u + t;
    c1 = w;
    c2 = r14(19637 * w) - u;
}

std::vector<Gen3Band> gen3Coefficients(const Raster& image, const Gen3Options& options)
{
    const std::vector<BandSize> sizes = bandSizes(image.width, image.height, options.levels);
    std::vector<Gen3Band> bands(sizes.size());
    for (std::size_t b = 0; b < sizes.size(); ++b) {
        bands[b].width = sizes[b].width;
        bands[b].height = sizes[b].height;
    }
    for (int c = 0; c < image.bands; ++c) {
        std::vector<Line> lines = analyse(image, c, options, sizes);
        for (std::size_t b = 0; b < sizes.size(); ++b)
            bands[b].components.push_back(std::move(lines[b]));
    }
    // The mixing is done on coefficients after the wavelet, so gen3Model has to undo it before its
    // synthesis. Other component counts are left unmixed.
    if (image.bands == 3)
        for (Gen3Band& band : bands)
            for (std::size_t i = 0; i < band.components[0].size(); ++i)
                forwardYiq(band.components[0][i], band.components[1][i], band.components[2][i]);
    // Filling comes after the colour step, so the callback's values enter the band exactly as
    // given. They replace the zeros put there by analyse.
    if (options.fillBand > 0) {
        Gen3Band& band = bands[options.fillBand];
        for (int c = 0; c < image.bands; ++c)
            for (int y = 0; y < band.height; ++y)
                for (int x = 0; x < band.width; ++x)
                    band.components[c][static_cast<std::size_t>(y) * band.width + x] = options.fill(c, x, y);
    }
    return bands;
}
int gen3MaxLevels(int width, int height)
{
    // The shorter side decides. The loop finds the smallest d from 2 up with 2^(d+1) at least m,
    // so 64 gives d = 5 and 4 levels, while 65 gives 5 levels.
    const int m = std::min(width, height);
    if (m <= 4)
        return 0;
    int d = 2;
    while ((1LL << (d + 1)) < m)
        ++d;
    return d - 1;
}

namespace {

// Takes sizes from the arguments but component count and bit depth from like. Each component must
// hold at least width x height values in row order.
Raster clampToImage(const std::vector<std::vector<long long>>& comps, int width, int height, const Raster& like,
                    const Gen3Options& options)
{
    const long long lo = options.signedSamples ? -(1LL << (like.bits - 1)) : 0;
    const long long hi = options.signedSamples ? (1LL << (like.bits - 1)) - 1 : (1LL << like.bits) - 1;
    Raster out(width, height, like.bands, like.bits);
    for (int c = 0; c < like.bands; ++c)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                long long v = std::clamp(comps[c][static_cast<std::size_t>(y) * width + x], lo, hi);
                // Negative values go back to their two's-complement pattern: with 8 bits, -56 is
                // stored as 200.
                if (v < 0)
                    v += 1LL << like.bits;
                out.at(c, x, y) = static_cast<std::uint32_t>(v);
            }
    return out;
}

// Recovers the forward steps from last to first. Since y2 is r14(19637 * w) - u and y0 is u + t,
// the first line yields t, and u follows. For 5, 19, 7 that is 7 - (23 - 5) = -11 and u = 16,
// which leads back to 16, 0, 0.
void inverseYiq(long long& y0, long long& y1, long long& y2)
{
    // An all-zero triple would come out as zeros anyway, so this only saves the arithmetic.
    if (!y0 && !y1 && !y2)
        return;
    const long long s = y2 - (r14(19637 * y1) - y0);
    const long long u = y0 - s;
    const long long b = y1 - r14(19309 * u);
    const long long a = u - r14(-22640 * b);
    const long long g = s - r14(24279 * b - 11469 * a);
    y0 = a + g;
    y1 = g;
    y2 = b + g;
}

} // namespace

Raster gen3LowBand(const Raster& image, const Gen3Options& options, int level)
{
    if (level == 0)
        return image;
    const std::vector<BandSize> sizes = bandSizes(image.width, image.height, options.levels);
    std::vector<std::vector<long long>> comps;
    for (int c = 0; c < image.bands; ++c) {
        std::vector<Line> lows;
        // The low bands are taken per component without the colour transform, which would be
        // undone exactly and so change nothing.
        analyse(image, c, options, sizes, &lows);
        // A level above options.levels has no entry, and at() then throws.
        comps.push_back(lows.at(static_cast<std::size_t>(level - 1)));
    }
    // Level 1 belongs to the finest group: with three levels it maps to band 9, and level 3 to
    // band 1.
    const int band = 4 * (options.levels - level) + 1;
    const BandSize size = sizes[band];
    if (band == options.fillBand)
        for (int c = 0; c < image.bands; ++c)
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x)
                    comps[c][static_cast<std::size_t>(y) * size.width + x] += options.fill(c, x, y);
    return clampToImage(comps, size.width, size.height, image, options);
}

Raster gen3Magnified(const Raster& image, const Gen3Options& options, int levels)
{
    std::vector<std::vector<long long>> comps;
    int w = image.width, h = image.height;
    for (int c = 0; c < image.bands; ++c) {
        std::vector<long long> v;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                long long s = image.at(c, x, y);
                if (options.signedSamples && s >= (1LL << (image.bits - 1)))
                    s -= 1LL << image.bits;
                v.push_back(s);
            }
        // The level loop changes w and h, so each component starts again from the image size.
        // After the last one they hold the enlarged size used for the result.
        w = image.width;
        h = image.height;
        for (int l = 0; l < levels; ++l) {
            const int w2 = 2 * w, h2 = 2 * h;
            Grid cols{std::vector<long long>(static_cast<std::size_t>(w) * h2), w, h2};
            for (int x = 0; x < w; ++x) {
                Line line(h2, 0);
                // Known samples sit at even places and the zero details between them, so synthesis
                // interpolates: 8 and 16 become 8, 12, 16, 16, the last one from the mirrored end.
                for (int y = 0; y < h; ++y)
                    line[2 * y] = v[static_cast<std::size_t>(y) * w + x];
                inverse53(line);
                for (int y = 0; y < h2; ++y)
                    cols.at(x, y) = line[y];
            }
            std::vector<long long> next(static_cast<std::size_t>(w2) * h2);
            for (int y = 0; y < h2; ++y) {
                Line line(w2, 0);
                for (int x = 0; x < w; ++x)
                    line[2 * x] = cols.at(x, y);
                inverse53(line);
                for (int x = 0; x < w2; ++x)
                    next[static_cast<std::size_t>(y) * w2 + x] = line[x];
            }
            v = std::move(next);
            w = w2;
            h = h2;
        }
        comps.push_back(std::move(v));
    }
    return clampToImage(comps, w, h, image, options);
}

Raster gen3Model(const Raster& image, const Gen3Options& options)
{
    std::vector<Gen3Band> bands = gen3Coefficients(image, options);
    const int s = options.blockSize;
    // Dropped planes: keep the magnitude bits down to the last plane and add the half step by parity.
    if (options.lastPlane < 31)
        for (Gen3Band& band : bands)
            for (auto& comp : band.components)
                for (int y = 0; y < band.height; ++y)
                    for (int x = 0; x < band.width; ++x) {
                        long long& v = comp[static_cast<std::size_t>(y) * band.width + x];
                        // Clears the magnitude bits of the dropped planes. With lastPlane 29 the
                        // lowest two go, so 13 becomes 12.
                        const long long m = (v < 0 ? -v : v) >> (31 - options.lastPlane) << (31 - options.lastPlane);
                        // A coefficient with no kept bit has neither a known sign nor a half step,
                        // so it is zero.
                        if (m == 0) {
                            v = 0;
                            continue;
                        }
                        // Parity follows the raster position inside the sub-block, whose width
                        // shrinks at the right edge. With blocks of 8 in a band 13 wide, x = 9, y
                        // = 1 lies in a block 5 wide, so n is 5 + 1 = 6.
                        const int w = std::min(s, band.width - (x / s) * s);
                        const long long n = static_cast<long long>(y % s) * w + x % s;
                        // The shift stays in range because this branch runs only for lastPlane
                        // below 31. For 29, k is 2, so -13 turns into -14 at odd places and -13 at
                        // even ones.
                        const long long k = 1LL << (30 - options.lastPlane);
                        const long long half = (n % 2) ? k : k - 1;
                        v = v < 0 ? -(m + half) : m + half;
                    }
    if (image.bands == 3)
        for (Gen3Band& band : bands)
            for (std::size_t i = 0; i < band.components[0].size(); ++i)
                inverseYiq(band.components[0][i], band.components[1][i], band.components[2][i]);
    const std::vector<BandSize> sizes = bandSizes(image.width, image.height, options.levels);
    std::vector<std::vector<long long>> out;
    for (int c = 0; c < image.bands; ++c) {
        // Synthesis begins with band 0 and climbs to the finest group, each result becoming the
        // low quarter of the next. Only the size of bands 4g - 3 is used, so values filled in
        // there do not reach this picture.
        std::vector<long long> low = bands[0].components[c];
        for (int g = 1; g <= options.levels; ++g) {
            const BandSize lo = sizes[4 * g - 3];
            // Low and high sizes add up to the size before the split, which restores odd
            // dimensions: 7 + 6 = 13.
            const int w = lo.width + sizes[4 * g - 2].width, h = lo.height + sizes[4 * g - 1].height;
            Grid grid{std::vector<long long>(static_cast<std::size_t>(w) * h), w, h};
            auto place = [&](const std::vector<long long>& v, BandSize sz, int x0, int y0) {
                for (int y = 0; y < sz.height; ++y)
                    for (int x = 0; x < sz.width; ++x)
                        grid.at(x0 + x, y0 + y) = v[static_cast<std::size_t>(y) * sz.width + x];
            };
            place(low, lo, 0, 0);
            place(bands[4 * g - 2].components[c], sizes[4 * g - 2], lo.width, 0);
            place(bands[4 * g - 1].components[c], sizes[4 * g - 1], 0, lo.height);
            place(bands[4 * g].components[c], sizes[4 * g], lo.width, lo.height);
            for (int x = 0; x < w; ++x) {
                Line line(h);
                // Reverses the reordering done by analyse: low samples return to even places and
                // high ones to odd places before the lifting is undone.
                for (int y = 0; y < h; ++y)
                    line[y] = grid.at(x, y % 2 == 0 ? y / 2 : lo.height + y / 2);
                inverse53(line);
                for (int y = 0; y < h; ++y)
                    grid.at(x, y) = line[y];
            }
            Grid rows = grid;
            for (int y = 0; y < h; ++y) {
                Line line(w);
                for (int x = 0; x < w; ++x)
                    line[x] = grid.at(x % 2 == 0 ? x / 2 : lo.width + x / 2, y);
                inverse53(line);
                for (int x = 0; x < w; ++x)
                    rows.at(x, y) = line[x];
            }
            low = rows.v;
        }
        out.push_back(low);
    }
    return clampToImage(out, image.width, image.height, image, options);
}

} // namespace SidEncoding
