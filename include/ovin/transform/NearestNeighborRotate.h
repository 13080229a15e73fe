#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Geometry.h>
#include <ovin/base/Matrix2d.h>
#include <ovin/image/ImageContext.h>
#include <ovin/image/TiledImage.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/rows/RowProviderInterface.h>

#include <cstdint>
#include <memory>

namespace Ovin {

class PixelCopier;

/// The rows of `input` turned through `matrix` (input pixel coordinates to output ones), sampling the nearest
/// pixel without interpolation; output pixels outside the input take the fill colour. The matrix is meant to be a
/// rotation of unit scale, possibly mirrored. The whole input is copied, and deleted, while the object is built.
/// Unlike the filters, it maps pixel corners: the identity gives a (w + 1) × (h + 1) output whose rows repeat their
/// first pixel, and whose last row is fill. Throws `ImageFilterException*` type 2 "NearestNeighborRotate" (after
/// deleting the input) for 128-bit pixels, a matrix that moves more than one pixel a step or is not finite, and
/// outputs whose rows do not fit an int; the image layer's exceptions pass unchanged.
class OVIN_API NearestNeighborRotate final : public RowProviderInterface {
public:
    NearestNeighborRotate(RowProviderInterface* input, const Matrix2d& matrix, ImagePixel fillColor);
    ~NearestNeighborRotate() override;
    NearestNeighborRotate(const NearestNeighborRotate&) = delete;
    NearestNeighborRotate& operator=(const NearestNeighborRotate&) = delete;

    /// The next output row. Rows past the last are computed like any other; read exactly `size().height` rows.
    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override { return outputSize_.height - row_; }
    Size size() const override { return outputSize_; }
    const DataModel* dataModel() const override { return &copy_->dataModel(); }
    bool hasSpanInfo() const override { return false; }
    /// Reports the whole row (0 and the width) and returns false.
    bool getNextSpan(int& start, int& end) override;
    void restartSpans() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() const override { return rowBytes_; }
    bool isValid() const override { return true; }

    /// An input pixel position mapped, in place, to the output one.
    void rotate(Offset& point) const;
    /// Finds the samples of the current row, from `start` towards `end`, that lie in the copy, and sets the span to
    /// them; false when none does.
    bool clipLine(Offset& start, Offset& end);

private:
    template <class Sample> void sampleRow(unsigned char* out);
    void oneBitRow(unsigned char* out);
    std::int64_t sampleX(std::int64_t i) const;
    std::int64_t sampleY(std::int64_t i) const;

    std::unique_ptr<TiledImage> copy_;
    std::unique_ptr<ImageContext> context_;
    std::unique_ptr<PixelCopier> copier_;
    int xLimit_ = 0, yLimit_ = 0;
    std::int64_t xStep_ = 0, yStep_ = 0;
    int xSign_ = 1, ySign_ = 1;
    std::int64_t x_ = 0, y_ = 0;
    int spanStart_ = 0, spanEnd_ = 0;
    Matrix2d outputToInput_;
    Size outputSize_;
    int row_ = 0;
    int rowBytes_ = 0;
    int bits_ = 0;
    ImagePixel fillColor_;
};

} // namespace Ovin
