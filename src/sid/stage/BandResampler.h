#pragma once

#include "sid/stage/ImageBase.h"
#include "sid/stage/SceneBuffer.h"
#include "sid/support/Geometry.h"
#include "sid/support/Scene.h"

#include <memory>

namespace Sid {

enum ResampleMethod : int { kResampleNearest = 1, kResampleBilinear = 2, kResampleBicubic = 3 };

/// Interpolates one destination row from one, two or four source rows of one sample type. Values are
/// interpolated in double, clamped to the type's range and truncated toward zero for integers.
class RowResampler {
public:
    virtual ~RowResampler() = default;
    /// Null for a type outside 1 to 8.
    static RowResampler* create(SampleType type);

    virtual void nearestNeighbor(float fy, unsigned int numDst, void* dst, float srcX, float stepX, unsigned int numSrc,
                                 const void* row0) const = 0;
    virtual void biLinear(float fy, unsigned int numDst, void* dst, float srcX, float stepX, unsigned int numSrc,
                          const void* row0, const void* row1) const = 0;
    virtual void biCubic(float fy, unsigned int numDst, void* dst, float srcX, float stepX, unsigned int numSrc,
                         const void* rowM1, const void* row0, const void* row1, const void* row2) const = 0;
};

/// Resamples scene buffers with one method. The margins are what the method needs around a scene, in
/// source pixels: (0, 0) nearest, (0, 1) bilinear, (-1, 2) bicubic. No state changes while resampling.
class BandResampler {
public:
    /// Null for a method other than 1, 2 and 3; the caller owns the result.
    static BandResampler* create(SampleType type, ResampleMethod method);
    BandResampler(int upperLeftMargin, int lowerRightMargin, SampleType type);
    virtual ~BandResampler();
    BandResampler(const BandResampler&) = delete;
    BandResampler& operator=(const BandResampler&) = delete;

    int getUpperLeftMargin() const { return upperLeft_; }
    int getLowerRightMargin() const { return lowerRight_; }
    void addPadding(const Scene& scene, Scene& padded) const;
    /// The same, clipped to the image.
    void addPadding(const ImageBase& image, const Scene& scene, Scene& padded) const;
    static GeomRect<float, false> getSrcRect(const Scene& a, const Scene& b);
    void resample(SceneBuffer& dst, const GeomRect<int, true>& dstRect, SceneBuffer& src,
                  const GeomRect<float, false>& srcRect) const;

    /// Destination pixel (i, j) takes the source around (x0 + i stepX, y0 + j stepY), relative to the
    /// source window; rows and samples outside `srcRect` repeat its edges.
    virtual void resample(SceneBuffer& dst, const GeomRect<int, true>& dstRect, SceneBuffer& src,
                          const GeomRect<int, true>& srcRect, float x0, float y0, float stepX, float stepY) const = 0;
    /// The rows of `srcB`'s window follow those of `srcA`'s.
    virtual void resample(SceneBuffer& dst, const GeomRect<int, true>& dstRect, SceneBuffer& srcA, SceneBuffer& srcB,
                          const GeomRect<int, true>& srcRect, float x0, float y0, float stepX, float stepY) const = 0;

protected:
    const RowResampler& rows() const { return *rows_; }
    /// False for a data type that has no row resampler; such a resampler changes nothing.
    bool hasRows() const { return rows_ != nullptr; }

private:
    int upperLeft_;
    int lowerRight_;
    std::unique_ptr<RowResampler> rows_;
};

} // namespace Sid
