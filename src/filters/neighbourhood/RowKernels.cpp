#include "filters/neighbourhood/RowKernels.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace InternalFilters::RowKernels {

namespace {

/// Adds one window row's weights x samples into the sums; a known column count keeps the weights in registers.
template <class Sum, int kCols>
void accumulateRow(const std::uint8_t* __restrict samples, const std::int32_t* kernel, int width, Sum* __restrict sums)
{
    Sum weights[kCols];
    for (int i = 0; i < kCols; ++i)
        weights[i] = Sum(kernel[i]);
    for (int x = 0; x < width; ++x) {
        Sum sum = sums[x];
        for (int i = 0; i < kCols; ++i)
            sum = Sum(sum + weights[i] * Sum(samples[x + i]));
        sums[x] = sum;
    }
}

/// Adds weight x sample over the row for every weight, in the narrowest sum that cannot overflow.
template <class Sum>
void accumulate(const std::uint8_t* const* rows, int rowCount, int colCount, const std::int32_t* kernel, int width,
                Sum* sums)
{
    std::fill(sums, sums + width, Sum(0));
    for (int j = 0; j < rowCount; ++j) {
        if (rows[j] == nullptr)
            continue;
        const std::int32_t* weights = kernel + j * colCount;
        if (colCount == 3) {
            accumulateRow<Sum, 3>(rows[j], weights, width, sums);
            continue;
        }
        if (colCount == 5) {
            accumulateRow<Sum, 5>(rows[j], weights, width, sums);
            continue;
        }
        for (int i = 0; i < colCount; ++i)
            if (weights[i] != 0)
                accumulateRow<Sum, 1>(rows[j] + i, weights + i, width, sums);
    }
}

/// Sums below 2^15 divided by a divisor of 2 or more: the high half of a multiply by a rounded-up reciprocal,
/// exact for every such sum, and in 16-bit lanes throughout.
void divideNarrow(const std::int16_t* __restrict sums, int width, int divisor, std::uint8_t* __restrict out)
{
    const int sign = divisor < 0 ? -1 : 1;
    const int magnitude = sign * divisor;
    int shift = 0; // ceil(log2 |d|)
    while ((1 << shift) < magnitude)
        ++shift;
    const auto multiplier =
        std::uint16_t(((std::uint32_t(1) << (15 + shift)) + std::uint32_t(magnitude) - 1) / std::uint32_t(magnitude));
    const auto top = std::int16_t(std::min(32767, 256 * magnitude - 1));
    for (int x = 0; x < width; ++x) {
        const auto a = std::uint16_t(std::clamp<std::int16_t>(std::int16_t(sign * sums[x]), 0, top));
        const auto high = std::uint16_t((std::uint32_t(a) * multiplier) >> 16);
        out[x] = std::uint8_t(high >> (shift - 1));
    }
}

/// Bytes from sums: the quotient toward zero, clamped. Sums times `sign` are what is divided by |divisor|.
template <class Sum> void divide(const Sum* sums, int width, int divisor, std::uint8_t* out)
{
    const std::int32_t sign = divisor < 0 ? -1 : 1;
    const std::int64_t magnitude = std::abs(std::int64_t(divisor));
    if (magnitude == 1) {
        for (int x = 0; x < width; ++x)
            out[x] = std::uint8_t(std::clamp<std::int32_t>(sign * std::int32_t(sums[x]), 0, 255));
        return;
    }
    // Negative quotients clamp to 0, so only sums in [0, 256 |d|) need dividing; below 2^24 a float quotient is
    // within one of the true one, and the products that correct it are exact.
    const std::int64_t limit = 256 * magnitude - 1;
    if (limit < (1 << 24)) {
        const std::int32_t top = std::int32_t(limit);
        const std::int32_t divide = std::int32_t(magnitude);
        const float inverse = 1.0f / float(magnitude);
        for (int x = 0; x < width; ++x) {
            const std::int32_t a = std::clamp<std::int32_t>(sign * std::int32_t(sums[x]), 0, top);
            std::int32_t q = std::int32_t(float(a) * inverse);
            q -= std::int32_t(q * divide > a);
            q += std::int32_t((q + 1) * divide <= a);
            out[x] = std::uint8_t(q);
        }
        return;
    }
    for (int x = 0; x < width; ++x)
        out[x] = std::uint8_t(std::clamp<std::int64_t>(std::int64_t(sums[x]) / divisor, 0, 255));
}

void convolveWide(const std::uint8_t* const* rows, int rowCount, int colCount, const std::int32_t* kernel, int divisor,
                  int width, std::uint8_t* out)
{
    for (int x = 0; x < width; ++x) {
        std::int64_t sum = 0;
        for (int j = 0; j < rowCount; ++j)
            if (rows[j] != nullptr)
                for (int i = 0; i < colCount; ++i)
                    sum += std::int64_t(rows[j][x + i]) * kernel[j * colCount + i];
        out[x] = std::uint8_t(std::clamp<std::int64_t>(sum / divisor, 0, 255));
    }
}

inline std::uint8_t lesser(std::uint8_t a, std::uint8_t b)
{
    return a < b ? a : b;
}

inline std::uint8_t greater(std::uint8_t a, std::uint8_t b)
{
    return a < b ? b : a;
}

inline std::uint8_t middle(std::uint8_t a, std::uint8_t b, std::uint8_t c)
{
    return greater(lesser(a, b), lesser(greater(a, b), c));
}

/// Each column of three sorted: lows, mids and highs. The scratch rows never overlap the window.
void sortColumns(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b, const std::uint8_t* __restrict c,
                 std::uint8_t* __restrict lows, std::uint8_t* __restrict mids, std::uint8_t* __restrict highs,
                 int count)
{
    for (int x = 0; x < count; ++x) {
        const std::uint8_t low = lesser(a[x], b[x]);
        const std::uint8_t high = greater(a[x], b[x]);
        lows[x] = lesser(low, c[x]);
        highs[x] = greater(high, c[x]);
        mids[x] = greater(low, lesser(high, c[x]));
    }
}

/// 3 x 3: each column of three is sorted once; the median of nine is then the middle of the largest low, the
/// middle mid and the smallest high of three neighbouring columns.
void median3x3(const std::uint8_t* const* rows, int width, std::uint8_t* __restrict out, const Scratch& scratch)
{
    const std::uint8_t* __restrict lows = scratch.lows;
    const std::uint8_t* __restrict mids = scratch.mids;
    const std::uint8_t* __restrict highs = scratch.highs;
    sortColumns(rows[0], rows[1], rows[2], scratch.lows, scratch.mids, scratch.highs, width + 2);
    for (int x = 0; x < width; ++x) {
        const std::uint8_t low = greater(greater(lows[x], lows[x + 1]), lows[x + 2]);
        const std::uint8_t high = lesser(lesser(highs[x], highs[x + 1]), highs[x + 2]);
        out[x] = middle(low, middle(mids[x], mids[x + 1], mids[x + 2]), high);
    }
}

/// Any shape: a histogram of the window slides along the row, and the median moves with it.
void medianSliding(const std::uint8_t* const* rows, int rowCount, int colCount, int width, std::uint8_t* out,
                   std::uint32_t* histogram)
{
    const std::int64_t rank = (std::int64_t(rowCount) * colCount - 1) / 2;
    std::fill(histogram, histogram + 256, 0u);
    for (int j = 0; j < rowCount; ++j)
        for (int i = 0; i < colCount; ++i)
            ++histogram[rows[j][i]];
    int median = 0;
    std::int64_t below = 0; // samples under `median`
    while (below + histogram[median] <= rank)
        below += histogram[median++];
    for (int x = 0;;) {
        out[x] = std::uint8_t(median);
        if (++x == width)
            break;
        for (int j = 0; j < rowCount; ++j) {
            const std::uint8_t gone = rows[j][x - 1];
            const std::uint8_t come = rows[j][x - 1 + colCount];
            --histogram[gone];
            ++histogram[come];
            below += (come < median) - (gone < median);
        }
        while (below > rank)
            below -= histogram[--median];
        while (below + histogram[median] <= rank)
            below += histogram[median++];
    }
}

} // namespace

void convolve(const std::uint8_t* const* rows, int rowCount, int colCount, const std::int32_t* kernel, int divisor,
              int width, std::uint8_t* out, const Scratch& scratch)
{
    if (width <= 0)
        return;
    std::int64_t reach = 0;
    for (int k = 0; k < rowCount * colCount; ++k)
        reach += std::abs(std::int64_t(kernel[k]));
    reach *= 255;
    if (reach <= SHRT_MAX) {
        accumulate(rows, rowCount, colCount, kernel, width, scratch.sums16);
        if (divisor == 1 || divisor == -1 || divisor < -32768 || divisor > 32768)
            divide(scratch.sums16, width, divisor, out);
        else
            divideNarrow(scratch.sums16, width, divisor, out);
    } else if (reach <= INT_MAX) {
        accumulate(rows, rowCount, colCount, kernel, width, scratch.sums32);
        divide(scratch.sums32, width, divisor, out);
    } else {
        convolveWide(rows, rowCount, colCount, kernel, divisor, width, out);
    }
}

void median(const std::uint8_t* const* rows, int rowCount, int colCount, int width, std::uint8_t* out,
            const Scratch& scratch)
{
    if (width <= 0)
        return;
    if (rowCount == 3 && colCount == 3)
        median3x3(rows, width, out, scratch);
    else
        medianSliding(rows, rowCount, colCount, width, out, scratch.histogram);
}

} // namespace InternalFilters::RowKernels
