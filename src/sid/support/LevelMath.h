#pragma once

// Resolution levels: level n has magnification 1/2^n, level 0 is full resolution and negative levels are
// enlargements. All results are exact or saturate; nothing here is undefined for any argument.

namespace Sid {

class LevelMath {
public:
    /// -log2(mag); infinite for 0 and NaN for negative or NaN magnifications.
    static double magToLevelD(double mag);
    /// floor(magToLevelD(mag) + 0.5), saturated to int; NaN gives 0.
    static int magToLevel(double mag);
    static double levelToMag(int level);

    /// |a - b| <= eps; false when either is NaN.
    static bool fequiv(double a, double b, double eps);
    static bool fequivPerc(double a, double b, double percent);
    /// The closed intervals [a, b] and [c, d] touch or overlap.
    static bool intersects(double a, double b, double c, double d);

    /// Pixels in a run of `dim` at `level`: ceil(dim / 2^level), or dim * 2^-level saturated.
    static int projectImageDimension(int dim, int level);
    /// The coordinate of pixel `p` at `level`: floor(p / 2^level), or p * 2^-level saturated.
    static int projectImagePoint(int p, int level);
    /// Whether scaling `dim` up to `level` leaves the int range.
    static bool willProjectionOverflow(int dim, int level);
    static bool isPowerOfTwo(unsigned int value);
};

} // namespace Sid
