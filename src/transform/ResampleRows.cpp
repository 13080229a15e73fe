// The vector bodies work across lanes that never share a sum: the four channels of an RGBA pixel, four gray
// outputs at once, or neighbouring samples of a row. Every lane adds its products in the plain loop's tap order;
// the lanes of a gray block also add the products of the samples between its own taps, whose weights are zero,
// which leaves the sum as it is. Several outputs run side by side so that the additions do not wait on each other.

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each instruction set being built, so
// this path has to follow the file if it is moved or renamed.
#define HWY_TARGET_INCLUDE "transform/ResampleRows.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "base/Rounding.h"
#include "transform/ResampleRows.h"

// Code from here to HWY_AFTER_NAMESPACE is compiled once per target, each time in a namespace of
// its own. Whatever must exist only once belongs under HWY_ONCE below.
HWY_BEFORE_NAMESPACE();
namespace Ovin::ResampleRows::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

/// Up to four doubles: one RGBA pixel, or one gray block, in one or more vectors.
using Quad = hn::CappedTag<double, 4>;

// Rounds by floor(sum + 0.5) and writes exactly as many bytes as `d` has lanes, so stores for
// neighbouring lanes do not overlap. A sum of 2.5 becomes 3, -0.5 becomes 0 and 300.2 becomes 255.
template <class D> HWY_INLINE void storeRounded(D d, hn::Vec<D> sum, std::uint8_t* out)
{
    const hn::Rebind<std::int32_t, D> di;
    const hn::Rebind<std::uint8_t, D> du8;
    const auto r = hn::Floor(hn::Add(sum, hn::Set(d, 0.5)));
    // Clamping while the values are still doubles means both narrowing steps below see whole
    // numbers from 0 to 255.
    const auto clamped = hn::Min(hn::Max(r, hn::Zero(d)), hn::Set(d, 255.0));
    hn::StoreU(hn::DemoteTo(du8, hn::DemoteTo(di, clamped)), du8, out);
}

void Widen(const std::uint8_t* in, std::size_t count, double* out)
{
    const hn::ScalableTag<double> d;
    const hn::Rebind<std::int32_t, decltype(d)> di;
    const hn::Rebind<std::uint8_t, decltype(d)> du8;
    const std::size_t n = hn::Lanes(d);
    std::size_t i = 0;
    // Takes only whole vectors that fit: with 4 lanes and 10 bytes, this loop converts 0 to 7 and
    // the plain loop converts 8 and 9.
    for (; i + n <= count; i += n)
        hn::StoreU(hn::PromoteTo(d, hn::PromoteTo(di, hn::LoadU(du8, in + i))), d, out + i);
    for (; i < count; ++i)
        out[i] = in[i];
}

// Each input sample is broadcast and multiplied by the weights of neighbouring outputs, which is
// why the weights lie interleaved by lane. The four outputs of a block share one start, and
// `starts[b] + span` must not pass the end of the row.
void GrayColumns(const double* row, const std::int32_t* starts, const double* weights, std::size_t blocks,
                 std::size_t span, std::uint8_t* out)
{
    const Quad d;
    const std::size_t n = hn::Lanes(d);
    // Weights held by one block: a span of 5 gives 20 doubles, so block 2 begins at weight 40.
    const std::size_t stride = span * kBlock;
    std::size_t b = 0;
    for (; b + 4 <= blocks; b += 4) {
        const double* r0 = row + starts[b];
        const double* r1 = row + starts[b + 1];
        const double* r2 = row + starts[b + 2];
        const double* r3 = row + starts[b + 3];
        // A vector may hold fewer than four doubles. With two lanes, the first pass makes outputs
        // 0 and 1 of each block and the second makes 2 and 3.
        for (std::size_t lane = 0; lane < kBlock; lane += n) {
            const double* w = weights + b * stride + lane;
            auto a0 = hn::Zero(d);
            auto a1 = hn::Zero(d);
            auto a2 = hn::Zero(d);
            auto a3 = hn::Zero(d);
            for (std::size_t s = 0; s < span; ++s, w += kBlock) {
                // The product and the sum are rounded separately. A fused multiply-add would round
                // once and could give other bytes than the plain loops.
                a0 = hn::Add(a0, hn::Mul(hn::LoadU(d, w), hn::Set(d, r0[s])));
                a1 = hn::Add(a1, hn::Mul(hn::LoadU(d, w + stride), hn::Set(d, r1[s])));
                a2 = hn::Add(a2, hn::Mul(hn::LoadU(d, w + 2 * stride), hn::Set(d, r2[s])));
                a3 = hn::Add(a3, hn::Mul(hn::LoadU(d, w + 3 * stride), hn::Set(d, r3[s])));
            }
            std::uint8_t* o = out + b * kBlock + lane;
            storeRounded(d, a0, o);
            storeRounded(d, a1, o + kBlock);
            storeRounded(d, a2, o + 2 * kBlock);
            storeRounded(d, a3, o + 3 * kBlock);
        }
    }
    // Up to three blocks are left, and they get the same arithmetic one at a time.
    for (; b < blocks; ++b) {
        const double* r = row + starts[b];
        for (std::size_t lane = 0; lane < kBlock; lane += n) {
            const double* w = weights + b * stride + lane;
            auto a = hn::Zero(d);
            for (std::size_t s = 0; s < span; ++s, w += kBlock)
                a = hn::Add(a, hn::Mul(hn::LoadU(d, w), hn::Set(d, r[s])));
            storeRounded(d, a, out + b * kBlock + lane);
        }
    }
}

// Here the weight is broadcast and the pixel is loaded, the reverse of the gray body, because the
// four channels of an output share its weights.
void RgbaColumns(const double* row, const std::int32_t* starts, const double* weights, std::size_t outputs,
                 std::size_t span, std::uint8_t* out)
{
    const Quad d;
    const std::size_t n = hn::Lanes(d);
    // Starts count pixels while the row holds four doubles for each, so a start of 7 gives row +
    // 28. The cast makes the product a size_t, so a start must not be negative.
    auto pixel = [&](std::size_t i) { return row + 4 * static_cast<std::size_t>(starts[i]); };
    std::size_t i = 0;
    for (; i + 4 <= outputs; i += 4) {
        // Weights are packed output after output, `span` to each, with no interleaving.
        const double* w0 = weights + i * span;
        const double* w1 = w0 + span;
        const double* w2 = w1 + span;
        const double* w3 = w2 + span;
        for (std::size_t c = 0; c < 4; c += n) {
            const double* p0 = pixel(i) + c;
            const double* p1 = pixel(i + 1) + c;
            const double* p2 = pixel(i + 2) + c;
            const double* p3 = pixel(i + 3) + c;
            auto a0 = hn::Zero(d);
            auto a1 = hn::Zero(d);
            auto a2 = hn::Zero(d);
            auto a3 = hn::Zero(d);
            for (std::size_t k = 0; k < span; ++k) {
                a0 = hn::Add(a0, hn::Mul(hn::Set(d, w0[k]), hn::LoadU(d, p0 + 4 * k)));
                a1 = hn::Add(a1, hn::Mul(hn::Set(d, w1[k]), hn::LoadU(d, p1 + 4 * k)));
                a2 = hn::Add(a2, hn::Mul(hn::Set(d, w2[k]), hn::LoadU(d, p2 + 4 * k)));
                a3 = hn::Add(a3, hn::Mul(hn::Set(d, w3[k]), hn::LoadU(d, p3 + 4 * k)));
            }
            std::uint8_t* o = out + 4 * i + c;
            storeRounded(d, a0, o);
            storeRounded(d, a1, o + 4);
            storeRounded(d, a2, o + 8);
            storeRounded(d, a3, o + 12);
        }
    }
    for (; i < outputs; ++i) {
        const double* w = weights + i * span;
        for (std::size_t c = 0; c < 4; c += n) {
            const double* p = pixel(i) + c;
            auto a = hn::Zero(d);
            for (std::size_t k = 0; k < span; ++k)
                a = hn::Add(a, hn::Mul(hn::Set(d, w[k]), hn::LoadU(d, p + 4 * k)));
            storeRounded(d, a, out + 4 * i + c);
        }
    }
}

// Only the weight of taps[k] is read here, so the caller has to place the row that belongs to tap
// k at rows[k].
void ByteRows(const std::uint8_t* const* rows, const Contributer* taps, int count, std::size_t samples,
              std::uint8_t* out)
{
    std::size_t x = 0;
#if HWY_TARGET != HWY_SCALAR // which has no halves of a vector
    const hn::ScalableTag<float> df;
    const hn::Half<decltype(df)> dh;
    const hn::Repartition<double, decltype(df)> dd;
    const hn::Rebind<std::int32_t, decltype(df)> di;
    const hn::Rebind<std::uint8_t, decltype(df)> du8;
    const std::size_t n = hn::Lanes(df);
    // Half a float vector widens to one full double vector, so this is n / 2.
    const std::size_t half = hn::Lanes(dd);
    // With n at 8, one pass covers 16 samples: a0 sums 0 to 3, a1 sums 4 to 7, a2 sums 8 to 11 and
    // a3 sums 12 to 15.
    for (; x + 2 * n <= samples; x += 2 * n) {
        auto a0 = hn::Zero(dd);
        auto a1 = hn::Zero(dd);
        auto a2 = hn::Zero(dd);
        auto a3 = hn::Zero(dd);
        for (int k = 0; k < count; ++k) {
            const auto w = hn::Set(df, taps[k].weight);
            const std::uint8_t* r = rows[k] + x;
            // The product is formed in float and only then widened, as in the scalar loop below.
            // Multiplying in double would keep bits that the scalar loop rounds away.
            const auto p = hn::Mul(w, hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(du8, r))));
            const auto q = hn::Mul(w, hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(du8, r + n))));
            a0 = hn::Add(a0, hn::PromoteTo(dd, hn::LowerHalf(dh, p)));
            a1 = hn::Add(a1, hn::PromoteTo(dd, hn::UpperHalf(dh, p)));
            a2 = hn::Add(a2, hn::PromoteTo(dd, hn::LowerHalf(dh, q)));
            a3 = hn::Add(a3, hn::PromoteTo(dd, hn::UpperHalf(dh, q)));
        }
        storeRounded(dd, a0, out + x);
        storeRounded(dd, a1, out + x + half);
        storeRounded(dd, a2, out + x + n);
        storeRounded(dd, a3, out + x + n + half);
    }
#endif
    // Finishes the samples left over, fewer than 2 * n, and does the whole row on HWY_SCALAR.
    for (; x < samples; ++x) {
        double sum = 0.0;
        for (int k = 0; k < count; ++k)
            sum += static_cast<double>(taps[k].weight * static_cast<float>(rows[k][x]));
        out[x] = roundHalfUp<std::uint8_t>(sum);
    }
}

} // namespace Ovin::ResampleRows::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace Ovin::ResampleRows {

// Each export makes a table of the per-target versions, which the dispatching functions below
// read. It has to stand in the namespace that encloses HWY_NAMESPACE.
HWY_EXPORT(Widen);
HWY_EXPORT(GrayColumns);
HWY_EXPORT(RgbaColumns);
HWY_EXPORT(ByteRows);

void widen(const std::uint8_t* in, std::size_t count, double* out)
{
    HWY_DYNAMIC_DISPATCH(Widen)(in, count, out);
}

void grayColumns(const double* row, const std::int32_t* starts, const double* weights, std::size_t blocks,
                 std::size_t span, std::uint8_t* out)
{
    HWY_DYNAMIC_DISPATCH(GrayColumns)(row, starts, weights, blocks, span, out);
}

void rgbaColumns(const double* row, const std::int32_t* starts, const double* weights, std::size_t outputs,
                 std::size_t span, std::uint8_t* out)
{
    HWY_DYNAMIC_DISPATCH(RgbaColumns)(row, starts, weights, outputs, span, out);
}

void byteRows(const std::uint8_t* const* rows, const Contributer* taps, int count, std::size_t samples,
              std::uint8_t* out)
{
    HWY_DYNAMIC_DISPATCH(ByteRows)(rows, taps, count, samples, out);
}

} // namespace Ovin::ResampleRows
#endif
