#pragma once

#include <optional>

// Where the written image lies: a map from the written image's pixel corners back to the source's, built up
// from each step of a conversion (the area read, the resampling, the turn). Pixel corners count from the outer
// upper left corner of the upright image, x to the right and y down, so that pixel (i, j) spans corners i to
// i + 1 and j to j + 1.

/// A map of the plane: (a x + b y + c, d x + e y + f).
struct Affine {
    double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;

    struct Point {
        double x, y;
    };
    Point operator()(double x, double y) const { return {a * x + b * y + c, d * x + e * y + f}; }
    /// This map after `first`: a point goes through `first`, then through this one.
    Affine after(const Affine& first) const;
    /// Whether it keeps the axes and their directions, moving and stretching each on its own.
    bool keepsAxes() const { return b == 0 && d == 0 && a > 0 && e > 0; }
};

/// How a resampling chooses its samples along one axis.
enum class Sampling {
    /// A kernel (every one but nearest): output sample i is centred on input sample i × in / out, so that the
    /// first samples of input and output coincide.
    kernel,
    /// Nearest neighbour along a row: output sample i takes input sample i × in / out rounded, except when the
    /// row grows at least twofold, where each input sample is repeated over the outputs that its span covers.
    nearestColumns,
    /// Nearest neighbour down the rows: output row i takes the input row under its centre.
    nearestRows,
};

/// The map from output pixel corners to input pixel corners along one axis, as `x ↦ step x + offset`, of a
/// resampling of `in` samples to `out`.
struct AxisMap {
    double step = 1, offset = 0;
};
AxisMap resampledAxis(int in, int out, Sampling sampling);

/// Where the written image lies in the source.
struct Placement {
    /// The source's upright full-resolution height, in pixels.
    int sourceHeight = 0;
    /// From written pixel corners to the source's upright full-resolution pixel corners.
    Affine toSource;
    /// The source's no-data value, to be written as the copy's; a NaN marks the NaN samples.
    std::optional<double> noData;
    /// The value that the written data holds where no source pixel reaches, the corners around a turned picture;
    /// none when nothing of the kind was made.
    std::optional<double> corners;

    /// The area taken: `width` by `height` pixels from column `x` and row `y`, in the pixels of a frame whose
    /// pixels are `kx` and `ky` times as many as the full frame's on each axis (1 for the full frame itself).
    void takeArea(int x, int y, double kx, double ky);
    /// The samples of a wavelet level `levels` halvings down from the full frame, taken whole. Unlike an area
    /// reduction, a level's sample u is the full frame's sample 2^levels × u + `firstX` (and likewise down), so
    /// its span is centred there rather than on the pixels it stands for.
    void takeLevel(int levels, int firstX, int firstY);
    /// The area taken, `in` pixels, resampled to `out` pixels.
    void resample(int inWidth, int inHeight, int outWidth, int outHeight, Sampling columns, Sampling rows);
    /// The image turned: `unturn` maps the turned image's pixel corners back to those of the image before.
    void turn(const Affine& unturn) { toSource = toSource.after(unturn); }
};
