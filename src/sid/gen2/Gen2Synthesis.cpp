/*
 * Folds a tree of sub-bands back into the planes of its root by an inverse wavelet transform.
 * `synthesize` works from the deepest nodes upwards, and `merge` turns four children into their
 * parent's planes, columns first and rows second. Both passes run line by line through `us_conv`,
 * which interleaves low and high samples, extends the signal by reflection at its ends and undoes
 * the lifting steps for just the window asked.
 */
#include "sid/gen2/Gen2Subband.h"

#include "sid/gen2/Gen2Steps.h"

#include <algorithm>
#include <vector>

namespace Sid {

using Gen2Steps::ceilHalf;
using Gen2Steps::checkInterrupt;

namespace {

constexpr float kLift[4] = {-0.4435068368911743f, -0.8829110860824585f, 0.05298011749982834f, 1.586134433746338f};

/// The position that whole-sample symmetric extension takes `p` to, reflecting again as often as a short
/// signal needs.
std::int64_t reflect(std::int64_t p, std::int64_t n)
{
    // A single sample would give a period of 0 and a division by zero. For n = 5 the period is 8:
    // position -1 maps to 1 and position 5 to 3.
    if (n <= 1)
        return 0;
    const std::int64_t period = 2 * n - 2;
    p %= period;
    if (p < 0)
        p += period;
    return p < n ? p : period - p;
}

} // namespace

void Gen2Subband::us_conv(float* out, int first, int last, const float* low, const float* high, int stride,
                          int lowCount, int highCount, int lowAvail, int highAvail)
{
    const std::int64_t n = std::int64_t{lowCount} + highCount;
    // Indices of the samples that `low` and `high` point at. For `first` = 10 they are 4 and 3,
    // which stand at positions 8 and 7 of the interleaved signal.
    const std::int64_t lo0 = std::max<std::int64_t>(0, ceilHalf(std::int64_t{first} - 3));
    const std::int64_t hi0 = std::max<std::int64_t>(0, ceilHalf(std::int64_t{first} - 5));
    auto sample = [&](std::int64_t p) -> double {
        const std::int64_t m = p >= 0 && p < n ? p : reflect(p, n);
        if (m & 1) {
            const std::int64_t k = (m >> 1) - hi0;
            // Catches children whose supports do not cover the window, before anything is read
            // outside their planes.
            if (k < 0 || k >= highAvail)
                throw UtilException(kGen2BadSupport);
            return high[k * stride];
        }
        const std::int64_t k = (m >> 1) - lo0;
        if (k < 0 || k >= lowAvail)
            throw UtilException(kGen2BadSupport);
        return low[k * stride];
    };
    // A signal of one sample has no neighbours to lift with and passes through unchanged.
    if (n <= 1) {
        for (std::int64_t p = first; p <= last; ++p)
            out[p - first] = static_cast<float>(sample(p));
        return;
    }
    // x[p] for p in [first - 4, last + 4], carried in double precision through the four steps. The
    // window needs the odd samples within four positions of it and the even ones within three.
    const std::int64_t base = std::int64_t{first} - 4;
    // Kept between calls on each thread, so that a line does not normally need an allocation. Old
    // values stay in it, but the steps read only positions loaded below.
    thread_local std::vector<double> line;
    line.resize(static_cast<std::size_t>(std::int64_t{last} - first + 9));
    // Shifts the pointer so that `x` is indexed by signal position, negative ones included.
    double* x = line.data() - base;
    for (std::int64_t p = base | 1; p <= std::int64_t{last} + 4; p += 2)
        x[p] = sample(p);
    const std::int64_t firstEven = (std::int64_t{first} - 3 + 1) & ~std::int64_t{1};
    for (std::int64_t p = firstEven; p <= std::int64_t{last} + 3; p += 2)
        x[p] = sample(p);
    auto lift = [x](float coefficient, std::int64_t from, std::int64_t to, std::int64_t parity) {
        const double c = coefficient;
        for (std::int64_t p = (from & 1) == parity ? from : from + 1; p <= to; p += 2)
            x[p] += c * (x[p - 1] + x[p + 1]);
    };
    // Each step reads neighbours the previous one updated, so the order is fixed and the range
    // shrinks by one per step. For a window of 10 to 12 the steps update 8 to 14 (even), 9 to 13
    // (odd), 10 and 12, then 11.
    lift(kLift[0], std::int64_t{first} - 3, std::int64_t{last} + 3, 0);
    lift(kLift[1], std::int64_t{first} - 2, std::int64_t{last} + 2, 1);
    lift(kLift[2], std::int64_t{first} - 1, std::int64_t{last} + 1, 0);
    lift(kLift[3], first, last, 1);
    for (std::int64_t p = first; p <= last; ++p)
        out[p - first] = static_cast<float>(x[p]);
}

void Gen2Subband::synthesize(InterruptDelegate* interrupt)
{
    if (isLeaf())
        return;
    // The children must hold finished planes before `merge` takes them. Dropping them afterwards
    // turns this node into a leaf, so a second call does nothing.
    children_[0][0]->synthesize(interrupt);
    children_[1][0]->synthesize(interrupt);
    children_[0][1]->synthesize(interrupt);
    children_[1][1]->synthesize(interrupt);
    merge(interrupt);
    for (auto& row : children_)
        for (auto& child : row)
            child.reset();
}

void Gen2Subband::merge(InterruptDelegate* interrupt)
{
    // The first index is the half in x and the second the half in y, so `ll` and `lh` share their
    // columns.
    Gen2Subband& ll = *children_[0][0];
    Gen2Subband& lh = *children_[0][1];
    Gen2Subband& hl = *children_[1][0];
    Gen2Subband& hh = *children_[1][1];
    freePlanes();
    const int rows = getRows();
    const int columns = getColumns();
    const std::size_t R = static_cast<std::size_t>(rows);

    // One column group (low or high in x): every column through the vertical inverse into a line of R.
    auto columnPass = [&](Gen2Subband& lowY, Gen2Subband& highY, int p, Status columnsDiffer, Status stridesDiffer) {
        if (lowY.support_.x0 != highY.support_.x0 || lowY.support_.x1 != highY.support_.x1)
            throw UtilException(columnsDiffer);
        const std::unique_ptr<float[]> a = lowY.takePlane(p);
        const std::unique_ptr<float[]> b = highY.takePlane(p);
        if (!a || !b)
            throw UtilException(kGen2BadPlane);
        // `us_conv` takes one stride for both halves.
        if (lowY.getStride() != highY.getStride())
            throw UtilException(stridesDiffer);
        const int lines = lowY.getColumns();
        // Stored column after column: with R = 64, column 3 fills 192 to 255. The row pass
        // therefore starts at `r` and steps by `rows`.
        std::vector<float> t(std::size_t(lines) * R);
        for (int c = 0; c < lines; ++c) {
            us_conv(&t[std::size_t(c) * R], support_.y0, support_.y1, a.get() + c, b.get() + c, lowY.getStride(),
                    lowY.bandHeight_, highY.bandHeight_, lowY.getRows(), highY.getRows());
            checkInterrupt(interrupt);
        }
        return t;
    };
    for (int p = 0; p < getNumPlanes(); ++p) {
        const std::vector<float> t1 = columnPass(ll, lh, p, kGen2LowColumns, kGen2LowStrides);
        const std::vector<float> t2 = columnPass(hl, hh, p, kGen2HighColumns, kGen2HighStrides);
        // Both groups must hold lines of the same length; the `max` avoids dividing by 0 for a
        // group without columns.
        if (t1.size() / std::max<std::size_t>(ll.getColumns(), 1) !=
            t2.size() / std::max<std::size_t>(hl.getColumns(), 1))
            throw UtilException(kGen2LineLengths);
        std::unique_ptr<float[]> o(new float[std::size_t(columns) * R]);
        for (int r = 0; r < rows; ++r)
            us_conv(o.get() + std::size_t(r) * std::size_t(columns), support_.x0, support_.x1, &t1[std::size_t(r)],
                    &t2[std::size_t(r)], rows, ll.bandWidth_, hl.bandWidth_, ll.getColumns(), hl.getColumns());
        putPlane(p, std::move(o));
    }
}

} // namespace Sid
