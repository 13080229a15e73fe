#pragma once

#include <vector>

// A whole-image inverse wavelet, written for clarity, to compare the line pipeline with.

namespace NaiveWavelet {

using Plane = std::vector<std::vector<long long>>; // [row][column]

// The nearest integer to z / q, ties to even: the lifting steps' rounding.
inline long long roundHalfEven(long long z, long long q)
{
    long long f = z >= 0 ? z / q : -((-z + q - 1) / q);
    const long long twice = 2 * (z - f * q);
    if (twice > q || (twice == q && (f & 1)))
        ++f;
    return f;
}

// One whole line: low coefficients in the even samples, high ones in the odd, mirrored at both ends.
inline void inverseLine(std::vector<long long>& x)
{
    const int n = static_cast<int>(x.size());
    if (n == 1)
        return;
    const auto at = [&](int p) { return x[p < 0 ? -p : p >= n ? 2 * (n - 1) - p : p]; };
    for (int p = 0; p < n; p += 2)
        x[p] -= roundHalfEven(at(p - 1) + at(p + 1), 4);
    for (int p = 1; p < n; p += 2)
        x[p] += roundHalfEven(at(p - 1) + at(p + 1), 2);
}

struct Image {
    int width, height, levels;
    std::vector<int> widths, heights; // per level, 0 the coarsest band's
};

inline Image geometry(int width, int height, int levels)
{
    Image g{width, height, levels, std::vector<int>(levels + 1), std::vector<int>(levels + 1)};
    g.widths[levels] = width;
    g.heights[levels] = height;
    for (int j = levels; j >= 1; --j) {
        g.widths[j - 1] = (g.widths[j] + 1) / 2;
        g.heights[j - 1] = (g.heights[j] + 1) / 2;
    }
    return g;
}

// The whole image, one level after the other: vertical lines first, then horizontal ones.
template <class Value> Plane naiveInverse(const Value& bandValue, const Image& g, int c)
{
    Plane x(g.heights[0], std::vector<long long>(g.widths[0]));
    for (int r = 0; r < g.heights[0]; ++r)
        for (int k = 0; k < g.widths[0]; ++k)
            x[r][k] = bandValue(0, c, r, k);
    for (int j = 1; j <= g.levels; ++j) {
        const int w = g.widths[j], h = g.heights[j];
        Plane y(h, std::vector<long long>(w));
        for (int r = 0; r < h; ++r)
            for (int k = 0; k < w; ++k) {
                if (r % 2 == 0 && k % 2 == 0)
                    y[r][k] = x[r / 2][k / 2];
                else if (r % 2 == 0)
                    y[r][k] = bandValue(4 * j - 2, c, r / 2, k / 2);
                else if (k % 2 == 0)
                    y[r][k] = bandValue(4 * j - 1, c, r / 2, k / 2);
                else
                    y[r][k] = bandValue(4 * j, c, r / 2, k / 2);
            }
        for (int k = 0; k < w; ++k) {
            std::vector<long long> column(h);
            for (int r = 0; r < h; ++r)
                column[r] = y[r][k];
            inverseLine(column);
            for (int r = 0; r < h; ++r)
                y[r][k] = column[r];
        }
        for (auto& row : y)
            inverseLine(row);
        x = y;
    }
    return x;
}

// The most levels an image of this size is coded with.
inline int maxLevels(int width, int height)
{
    const int m = width < height ? width : height;
    if (m <= 4)
        return 0;
    int d = 2;
    while ((1 << (d + 1)) < m)
        ++d;
    return d - 1;
}

} // namespace NaiveWavelet
