#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/base/Point2d.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/rows/ImageFilter.h>

namespace Ovin {

class RowShearer;

struct Shear {
    /// `Interpolated` blends sub-pixel shifts from neighbouring pixels; every other value rounds each shift to a
    /// whole pixel.
    enum Quality : int { Interpolated = 0, Rounded = 1 };
};

/// What every streaming shear offers besides its rows.
class OVIN_API ShearInterface {
public:
    /// The first `rows` output rows are not wanted. What that costs differs by shear; see each one.
    virtual void skipRows(int rows) = 0;
    virtual ~ShearInterface();

    /// Where a horizontal shear by `shear` of an image of `size` puts `p`. A negative factor measures the shift
    /// from the last row, so every point of the image keeps x >= 0.
    static void xShearTransform(const Size& size, const double& shear, Point2d& p);
    /// Where a vertical shear by `shear` of an image of `size` puts `p`: about (x, y + shear * x) moved down so
    /// that the image starts near row 0.
    static void yShearTransform(const Size& size, const double& shear, Point2d& p);

protected:
    ShearInterface() = default;
    ShearInterface(const ShearInterface&) = default;
    ShearInterface& operator=(const ShearInterface&) = default;
};

/// The output size of a horizontal shear by `s` of an image of `in`: the width grows by the largest row shift,
/// floor(|s| * (height - 1) + 0.5). Throws `ImageFilterException*` type 2 "XShear" for a non-finite factor or a
/// width that does not fit an `int`.
OVIN_API Size xShearOutput(Size in, const double& s);

/// The base of the horizontal shears: row y moves right by n(y) = floor(t(y) + 0.5) pixels, with t(y) = s * y for
/// s >= 0 and s * (y - (height - 1)) for s < 0, so the first row moves most for a negative factor. The pixels
/// left and right of the moved row are the fill colour. Rows are delivered once, top down.
///
/// The caller's buffer must hold `bytesPerRow()` bytes: the input row is read into it and moved in place.
class OVIN_API XShear : public ImageFilter, public ShearInterface {
public:
    ~XShear() override;
    /// Does nothing once every row has been delivered (or skipped).
    void getNextRow(DataBuffer& row) override;
    /// May be negative after `skipRows`.
    int rowsRemaining() override { return rowsRemaining_; }
    /// Counts `rows` output rows as delivered without reading the input: the caller makes the input skip the same
    /// rows. Later rows get the shift of their true index.
    void skipRows(int rows) override { rowsRemaining_ -= rows; }
    /// Adds the shift of row `o.y` to `o.x`.
    void transform(Offset& o) const;
    void transform(Point2d& p) const;

protected:
    XShear() = default;
    /// Shift and fraction of row `y`: t = n - f, f in (-0.5, 0.5].
    void rowShift(int y, int& n, double& f) const;
    /// Sizes the shear and connects `input`, in `model` when given, then converts the fill. Throws
    /// `ImageFilterException*` type 2 `name` before connecting anything for a non-finite factor or an output that
    /// does not fit; type 1 when the input cannot be converted (the caller keeps it).
    void construct(RowProviderInterface* input, double s, const ImagePixel& fill, int rows, const DataModel* model,
                   int pixelBytes, const char* name);
    /// Reads the next input row into `row` and shifts it by whole pixels.
    void roundedShift(unsigned char* row, int n);
    void fillPixels(unsigned char* at, int count);
    /// Reads and writes the next row; `index` is its row index.
    virtual void shiftRow(DataBuffer& row, int index) = 0;

    double shear_ = 0;
    ImagePixel fill_;
    Size outputSize_;
    int inputWidth_ = 0;
    int rowCount_ = 0;
    int rowsRemaining_ = 0;
    int pixelBytes_ = 1;
    RowProviderInterface* firstInput_ = nullptr;
    unsigned char table_[256] = {};
    RowShearer* shearer_ = nullptr;
};

namespace ShearDetail {
enum class Layout { Gray, Rgba, Data16u, Data16s, Data32u, Data32s, Data32f };
}

/// One horizontal shear class for a pixel layout and quality.
///
/// Gray and RGBA interpolating shears blend with a 256-entry table: a row whose fraction is below 1/255 (every
/// row with f <= 0) is only shifted, not blended, and a row's last pixel loses its share to its missing right
/// neighbour. The data shears blend sample by sample except where a sample equals the fill, which is copied
/// unchanged and takes nothing from its right neighbour. Integer data sums wrap; a float NaN spreads one pixel
/// to the left. Both gray classes report "GrayXShear" when the fill is not a gray pixel after conversion.
template <ShearDetail::Layout L, bool Interpolate> class XShearOf : public XShear {
public:
    XShearOf(RowProviderInterface* input, const double& s, ImagePixel fill) { build(input, s, fill, -1); }
    XShearOf(RowProviderInterface* input, const double& s, ImagePixel fill, int rows) { build(input, s, fill, rows); }
    /// The RGBA shears' trailing flag says that alpha matters; clear, RGB that uses 24 bits comes out in a model of
    /// 24 bits, its pixels as they would be otherwise.
    XShearOf(RowProviderInterface* input, const double& s, ImagePixel fill,
             bool alpha) requires(L == ShearDetail::Layout::Rgba)
    {
        build(input, s, fill, -1, alpha);
    }
    XShearOf(RowProviderInterface* input, const double& s, ImagePixel fill, int rows,
             bool alpha) requires(L == ShearDetail::Layout::Rgba)
    {
        build(input, s, fill, rows, alpha);
    }

protected:
    void shiftRow(DataBuffer& row, int index) override;

private:
    void build(RowProviderInterface* input, double s, const ImagePixel& fill, int rows, bool alpha = true);
};

using GrayXShearInterpolated = XShearOf<ShearDetail::Layout::Gray, true>;
using GrayXShearRounded = XShearOf<ShearDetail::Layout::Gray, false>;
using RgbXShearInterpolated = XShearOf<ShearDetail::Layout::Rgba, true>;
using RgbXShearRounded = XShearOf<ShearDetail::Layout::Rgba, false>;
using Data16uXShearInterpolated = XShearOf<ShearDetail::Layout::Data16u, true>;
using Data16uXShearRounded = XShearOf<ShearDetail::Layout::Data16u, false>;
using Data16sXShearInterpolated = XShearOf<ShearDetail::Layout::Data16s, true>;
using Data16sXShearRounded = XShearOf<ShearDetail::Layout::Data16s, false>;
using Data32uXShearInterpolated = XShearOf<ShearDetail::Layout::Data32u, true>;
using Data32uXShearRounded = XShearOf<ShearDetail::Layout::Data32u, false>;
using Data32sXShearInterpolated = XShearOf<ShearDetail::Layout::Data32s, true>;
using Data32sXShearRounded = XShearOf<ShearDetail::Layout::Data32s, false>;
using Data32fXShearInterpolated = XShearOf<ShearDetail::Layout::Data32f, true>;
using Data32fXShearRounded = XShearOf<ShearDetail::Layout::Data32f, false>;

extern template class OVIN_API XShearOf<ShearDetail::Layout::Gray, true>;
extern template class OVIN_API XShearOf<ShearDetail::Layout::Gray, false>;
extern template class OVIN_API XShearOf<ShearDetail::Layout::Rgba, true>;
extern template class OVIN_API XShearOf<ShearDetail::Layout::Rgba, false>;
extern template class OVIN_API XShearOf<ShearDetail::Layout::Data16u, true>;
extern template class OVIN_API XShearOf<ShearDetail::Layout::Data16u, false>;
extern template class OVIN_API XShearOf<ShearDetail::Layout::Data16s, true>;
extern template class OVIN_API XShearOf<ShearDetail::Layout::Data16s, false>;
extern template class OVIN_API XShearOf<ShearDetail::Layout::Data32u, true>;
extern template class OVIN_API XShearOf<ShearDetail::Layout::Data32u, false>;
extern template class OVIN_API XShearOf<ShearDetail::Layout::Data32s, true>;
extern template class OVIN_API XShearOf<ShearDetail::Layout::Data32s, false>;
extern template class OVIN_API XShearOf<ShearDetail::Layout::Data32f, true>;
extern template class OVIN_API XShearOf<ShearDetail::Layout::Data32f, false>;

} // namespace Ovin
