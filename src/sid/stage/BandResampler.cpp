/*
 * Scales bands of pixels between buffers by nearest, bilinear or bicubic sampling. A BandResampler
 * pairs a method with a RowResampler for the sample type: the first walks bands and rows and picks
 * the source rows, the second computes one output row from them. addPadding widens a scene by the
 * margin the method reaches beyond it, getSrcRect expresses one scene in the coordinates of
 * another, and resample turns that into a start and a step per pixel. Positions outside the source
 * are clamped to its edge, so border pixels repeat.
 */
#include "sid/stage/BandResampler.h"

#include "sid/stage/Navigator.h"

#include "base/Rounding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Sid {

namespace {

int truncated(float x)
{
    // Columns and rows both use this, so the two axes split a position into index and fraction in
    // the same way.
    return Ovin::saturate<int>(x);
}

int clampIndex(std::int64_t i, unsigned int count)
{
    // With 10 samples, -1 gives 0 and 10 gives 9. The count must be at least 1, or the upper bound
    // falls below the lower one; run() returns early on empty rectangles for that reason.
    return static_cast<int>(std::clamp<std::int64_t>(i, 0, static_cast<std::int64_t>(count) - 1));
}

// Cubic convolution with a = -1.
double cubic(double q0, double q1, double q2, double q3, double t)
{
    // Yields q1 at t = 0 and q2 at t = 1, so it passes through the samples. Between them it can
    // overshoot: 0, 255, 255, 0 at t = 0.5 gives 255 + 0.5 * (255 - 127.5) = 318.75, which store()
    // has to clamp.
    return q1 + t * ((q2 - q0) + t * ((2 * q0 - 2 * q1 + q2 - q3) + t * (q1 - q0 - q2 + q3)));
}

template <class T> class RowResamplerOf final : public RowResampler {
public:
    void nearestNeighbor(float, unsigned int numDst, void* dst, float srcX, float stepX, unsigned int numSrc,
                         const void* row0) const override
    {
        auto* out = static_cast<T*>(dst);
        const auto* in = static_cast<const T*>(row0);
        float x = srcX;
        // Takes the pixel that the position falls in, without rounding: a start of 0 and a step of
        // 0.5 read columns 0, 0, 1, 1.
        for (unsigned int i = 0; i < numDst; ++i, x += stepX)
            out[i] = in[clampIndex(truncated(x), numSrc)];
    }

    void biLinear(float fy, unsigned int numDst, void* dst, float srcX, float stepX, unsigned int numSrc,
                  const void* row0, const void* row1) const override
    {
        auto* out = static_cast<T*>(dst);
        const auto* a = static_cast<const T*>(row0);
        const auto* c = static_cast<const T*>(row1);
        float x = srcX;
        for (unsigned int i = 0; i < numDst; ++i, x += stepX) {
            const int ix = truncated(x);
            const double fx = static_cast<double>(x) - ix;
            // Widened to 64 bits before adding, as ix may be the largest int. In the last column
            // both indexes are the same, which repeats the edge.
            const int i0 = clampIndex(ix, numSrc), i1 = clampIndex(std::int64_t{ix} + 1, numSrc);
            const double top = a[i0] * (1 - fx) + a[i1] * fx;
            const double bottom = c[i0] * (1 - fx) + c[i1] * fx;
            // Blends along the row first, then between rows. For 10, 20 above 30, 40 with fx 0.25
            // and fy 0.5: 12.5 and 32.5 give 22.5, stored as 22 in an integer type.
            out[i] = store(top * (1 - static_cast<double>(fy)) + bottom * fy);
        }
    }

    void biCubic(float fy, unsigned int numDst, void* dst, float srcX, float stepX, unsigned int numSrc,
                 const void* rowM1, const void* row0, const void* row1, const void* row2) const override
    {
        auto* out = static_cast<T*>(dst);
        const T* in[] = {static_cast<const T*>(rowM1), static_cast<const T*>(row0), static_cast<const T*>(row1),
                         static_cast<const T*>(row2)};
        float x = srcX;
        for (unsigned int i = 0; i < numDst; ++i, x += stepX) {
            const int ix = truncated(x);
            const double fx = static_cast<double>(x) - ix;
            int at[4];
            // Columns ix - 1 to ix + 2, each clamped on its own, so near a border the edge sample
            // stands in for the missing ones.
            for (int k = 0; k < 4; ++k)
                at[k] = clampIndex(std::int64_t{ix} - 1 + k, numSrc);
            double h[4];
            for (int k = 0; k < 4; ++k)
                h[k] = cubic(in[k][at[0]], in[k][at[1]], in[k][at[2]], in[k][at[3]], fx);
            // The four row results are themselves the samples of a cubic down the column, with fy
            // as its fraction.
            out[i] = store(cubic(h[0], h[1], h[2], h[3], fy));
        }
    }

private:
    // Clamps to the type's range and truncates toward zero for integers; NaN gives 0 for integers.
    static T store(double v)
    {
        // The bounds are exact in double for the types that create() offers. The range tests must
        // precede the cast, since casting an out-of-range value to an integer is undefined.
        constexpr double lo = static_cast<double>(std::numeric_limits<T>::lowest());
        constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
        if (v >= hi)
            return std::numeric_limits<T>::max();
        if (v < lo)
            return std::numeric_limits<T>::lowest();
        if constexpr (std::is_integral_v<T>) {
            // NaN fails both comparisons above and would otherwise reach the cast, which is
            // undefined for integers. Floating types keep their NaN.
            if (std::isnan(v))
                return 0;
        }
        return static_cast<T>(v);
    }
};

// The method is a template argument, so run() selects its row function at compile time and not for
// each row.
template <ResampleMethod Method> class BandResamplerOf final : public BandResampler {
public:
    BandResamplerOf(int upperLeft, int lowerRight, SampleType type) : BandResampler(upperLeft, lowerRight, type) {}

    void resample(SceneBuffer& dst, const GeomRect<int, true>& dstRect, SceneBuffer& src,
                  const GeomRect<int, true>& srcRect, float x0, float y0, float stepX, float stepY) const override
    {
        run(dst, dstRect, src, nullptr, srcRect, x0, y0, stepX, stepY);
    }

    // The two source buffers act as one image, srcB continuing below the last window row of srcA;
    // srcRect counts rows across both.
    void resample(SceneBuffer& dst, const GeomRect<int, true>& dstRect, SceneBuffer& srcA, SceneBuffer& srcB,
                  const GeomRect<int, true>& srcRect, float x0, float y0, float stepX, float stepY) const override
    {
        run(dst, dstRect, srcA, &srcB, srcRect, x0, y0, stepX, stepY);
    }

private:
    void run(SceneBuffer& dst, const GeomRect<int, true>& dstRect, SceneBuffer& srcA, SceneBuffer* srcB,
             const GeomRect<int, true>& srcRect, float x0, float y0, float stepX, float stepY) const
    {
        // Rectangles include their last column and row, hence the + 1: columns 2 to 5 are four.
        const unsigned int numDst = static_cast<unsigned int>(dstRect.x1 - dstRect.x0 + 1);
        const unsigned int numSrc = static_cast<unsigned int>(srcRect.x1 - srcRect.x0 + 1);
        // Returns silently and leaves dst as it was, so a caller gets no sign that nothing was
        // written.
        if (!hasRows() || dstRect.x1 < dstRect.x0 || srcRect.x1 < srcRect.x0 || srcRect.y1 < srcRect.y0)
            return;
        const int rowsA = static_cast<int>(srcA.getWindowNumRows());
        // The row pointers below start at column srcRect.x0, so the position is made relative to
        // it: x0 = 5.5 with srcRect.x0 = 4 gives 1.5. Rows are not shifted, as rowAt takes buffer
        // row numbers.
        const float srcX = x0 - static_cast<float>(srcRect.x0);
        for (unsigned short b = 0; b < dst.getNumBands(); ++b) {
            // The size is taken from dst and applied to the sources too, so they must have the
            // same sample type and at least as many bands.
            const std::size_t bytes = dst.getPixelProps().getSample(b).getNumBytes();
            // Steps by the full width of the buffer, not of the window, because a row also holds
            // the columns outside the window.
            const std::size_t dstStep = std::size_t{dst.getTotalNumCols()} * bytes;
            const std::size_t srcStep = std::size_t{srcA.getTotalNumCols()} * bytes;
            const std::size_t srcStepB = srcB ? std::size_t{srcB->getTotalNumCols()} * bytes : 0;
            auto* dstBase = static_cast<std::uint8_t*>(dst.getWindowBandData(b)) + dstRect.x0 * bytes;
            const auto* baseA = static_cast<const std::uint8_t*>(srcA.getWindowBandData(b)) + srcRect.x0 * bytes;
            const auto* baseB =
                srcB ? static_cast<const std::uint8_t*>(srcB->getWindowBandData(b)) + srcRect.x0 * bytes : nullptr;
            // Clamps a row number to srcRect and finds the buffer that holds it. With rows 0 to 11
            // and 8 of them in srcA, -1 gives row 0 of srcA, 9 gives row 1 of srcB and 12 gives
            // its row 3.
            const auto rowAt = [&](int k) -> const void* {
                if (!srcB)
                    return baseA + std::clamp(k, srcRect.y0, srcRect.y1) * srcStep;
                if (k < rowsA)
                    return baseA + std::max(k, srcRect.y0) * srcStep;
                return baseB + (std::min(k, srcRect.y1) - rowsA) * srcStepB;
            };
            // Restarts for each band, as the bands are sampled at the same positions.
            float y = y0;
            for (int r = dstRect.y0; r <= dstRect.y1; ++r, y += stepY) {
                const int iy = truncated(y);
                const float fy = y - static_cast<float>(iy);
                void* out = dstBase + r * dstStep;
                if constexpr (Method == kResampleNearest)
                    rows().nearestNeighbor(fy, numDst, out, srcX, stepX, numSrc, rowAt(iy));
                else if constexpr (Method == kResampleBilinear)
                    rows().biLinear(fy, numDst, out, srcX, stepX, numSrc, rowAt(iy), rowAt(iy + 1));
                else
                    rows().biCubic(fy, numDst, out, srcX, stepX, numSrc, rowAt(iy - 1), rowAt(iy), rowAt(iy + 1),
                                   rowAt(iy + 2));
            }
        }
    }
};

} // namespace

// The caller owns the result. A sample type outside this list gives null.
RowResampler* RowResampler::create(SampleType type)
{
    switch (type) {
    case kSampleUint8: return new RowResamplerOf<std::uint8_t>;
    case kSampleSint8: return new RowResamplerOf<std::int8_t>;
    case kSampleUint16: return new RowResamplerOf<std::uint16_t>;
    case kSampleSint16: return new RowResamplerOf<std::int16_t>;
    case kSampleUint32: return new RowResamplerOf<std::uint32_t>;
    case kSampleSint32: return new RowResamplerOf<std::int32_t>;
    case kSampleFloat32: return new RowResamplerOf<float>;
    case kSampleFloat64: return new RowResamplerOf<double>;
    default: return nullptr;
    }
}

BandResampler* BandResampler::create(SampleType type, ResampleMethod method)
{
    // The two numbers are the margins before and after a position and must match the rows and
    // columns read above: bicubic reads from index - 1 to index + 2. Changing a kernel's reach
    // means changing them too, or padded sources come out too small.
    switch (method) {
    case kResampleNearest: return new BandResamplerOf<kResampleNearest>(0, 0, type);
    case kResampleBilinear: return new BandResamplerOf<kResampleBilinear>(0, 1, type);
    case kResampleBicubic: return new BandResamplerOf<kResampleBicubic>(-1, 2, type);
    }
    return nullptr;
}

BandResampler::BandResampler(int upperLeftMargin, int lowerRightMargin, SampleType type)
    : upperLeft_(upperLeftMargin), lowerRight_(lowerRightMargin), rows_(RowResampler::create(type))
{}

BandResampler::~BandResampler() = default;

void BandResampler::addPadding(const Scene& scene, Scene& padded) const
{
    // Rounds outward to whole pixels. For bicubic, a left edge of 10.5 becomes floor(9.5) = 9 and
    // a right edge of 20.25 becomes ceil(22.25) = 23, a width of 14.
    const double x0 = scene.getX() + upperLeft_, y0 = scene.getY() + upperLeft_;
    const double x1 = scene.getLowerRightX() + lowerRight_, y1 = scene.getLowerRightY() + lowerRight_;
    padded = Scene(std::floor(x0), std::floor(y0), std::ceil(x1) - std::floor(x0), std::ceil(y1) - std::floor(y0),
                   scene.getMag());
}

void BandResampler::addPadding(const ImageBase& image, const Scene& scene, Scene& padded) const
{
    // Widens first and clips second, so no pixels outside the image are asked for; what the margin
    // lacks at a border is made up by repeating the edge.
    Scene widened;
    addPadding(scene, widened);
    Navigator navigator(image, widened);
    navigator.clipToImage();
    padded = navigator.getScene();
}

GeomRect<float, false> BandResampler::getSrcRect(const Scene& a, const Scene& b)
{
    // Subtracts in double and narrows afterwards: 20000000.5 - 20000000 keeps its 0.5, which a
    // float of that size could not hold. The right and bottom edges lie just past the last pixel,
    // unlike those of the integer rectangles.
    return GeomRect<float, false>(static_cast<float>(a.getX() - b.getX()), static_cast<float>(a.getY() - b.getY()),
                                  static_cast<float>(a.getX() + a.getWidth() - b.getX()),
                                  static_cast<float>(a.getY() + a.getHeight() - b.getY()));
}

void BandResampler::resample(SceneBuffer& dst, const GeomRect<int, true>& dstRect, SceneBuffer& src,
                             const GeomRect<float, false>& srcRect) const
{
    // Source width per output pixel: a span from 1 to 5 over 8 columns gives a step of 0.5, so
    // values below 1 enlarge and values above 1 reduce.
    const float stepX = (srcRect.x1 - srcRect.x0) / static_cast<float>(dstRect.x1 - dstRect.x0 + 1);
    const float stepY = (srcRect.y1 - srcRect.y0) / static_cast<float>(dstRect.y1 - dstRect.y0 + 1);
    // The whole window may be read, so the kernels can use real neighbours outside srcRect before
    // clamping sets in.
    const GeomRect<int, true> whole(0, 0, static_cast<int>(src.getWindowNumCols()) - 1,
                                    static_cast<int>(src.getWindowNumRows()) - 1);
    resample(dst, dstRect, src, whole, srcRect.x0, srcRect.y0, stepX, stepY);
}

} // namespace Sid
