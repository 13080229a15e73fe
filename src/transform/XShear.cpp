#include <ovin/transform/Shear.h>

#include "base/Rounding.h"
#include "blit/ShearBytes.h"
#include "transform/ShearSupport.h"

#include <ovin/base/StringBuffer.h>
#include <ovin/blit/BlitterFactories.h>
#include <ovin/blit/Blitters.h>
#include <ovin/blit/PixelRuns.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/rows/ImageFilterException.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace Ovin {

using ShearSupport::fail;

namespace {

/// The largest row shift of a shear by `s` over `rows` rows, in 64 bits.
std::int64_t largestShift(double s, int rows)
{
    double k = std::floor(std::fabs(s) * (rows > 0 ? rows - 1 : 0) + 0.5);
    return k > static_cast<double>(INT_MAX) ? std::int64_t(INT_MAX) + 1 : static_cast<std::int64_t>(k);
}

template <class T> T load(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T> void store(unsigned char* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

} // namespace

ShearInterface::~ShearInterface() = default;

void ShearInterface::xShearTransform(const Size& size, const double& shear, Point2d& p)
{
    if (shear < 0)
        p.x += shear * (p.y + 1 - size.height);
    else
        p.x += shear * p.y;
}

void ShearInterface::yShearTransform(const Size& size, const double& shear, Point2d& p)
{
    double k = -shear;
    Point2d q((size.height - 1) - p.y, p.x);
    Size transposed(size.height, size.width);
    xShearTransform(transposed, k, q);
    Point2d c(size.height - 1, k < 0 ? 0 : size.width - 1);
    xShearTransform(transposed, k, c);
    double m = std::ceil(c.x);
    p = Point2d(q.y, m - q.x);
}

Size xShearOutput(Size in, const double& s)
{
    if (!std::isfinite(s))
        fail("XShear");
    std::int64_t width = std::int64_t(in.width) + largestShift(s, in.height);
    if (width > INT_MAX)
        fail("XShear");
    return {static_cast<int>(width), in.height};
}

XShear::~XShear()
{
    delete shearer_;
}

void XShear::rowShift(int y, int& n, double& f) const
{
    double t = shear_ >= 0 ? shear_ * y : shear_ * (double(y) - (rowCount_ - 1));
    n = roundHalfUp(t);
    f = n - t;
}

void XShear::transform(Offset& o) const
{
    int n;
    double f;
    rowShift(o.y, n, f);
    o.x += n;
}

void XShear::transform(Point2d& p) const
{
    int n;
    double f;
    rowShift(static_cast<int>(p.y), n, f);
    p.x += n;
}

void XShear::construct(RowProviderInterface* input, double s, const ImagePixel& fill, int rows, const DataModel* model,
                       int pixelBytes, const char* name)
{
    shear_ = s;
    pixelBytes_ = pixelBytes;
    Size in = input ? input->size() : Size();
    inputWidth_ = in.width;
    rowCount_ = rows >= 0 ? rows : in.height;
    // Sized in 64 bits before anything is connected, so the caller keeps its input on failure.
    std::int64_t width = std::isfinite(s) ? std::int64_t(inputWidth_) + largestShift(s, rowCount_) : -1;
    if (width < 0 || width * pixelBytes > INT_MAX)
        fail(name);
    outputSize_ = Size(static_cast<int>(width), rowCount_);

    RowProviderInterface* connected = input;
    const bool joined = model ? connectInput(connected, *model) : connectInput(connected);
    if (model && joined)
        init(outputSize_, *ShearSupport::outputModelOf(*connected, *model));
    else
        init(outputSize_);
    fill_ = fill;
    convertColor(fill_);
    ShearSupport::fillInOrderOf(*dataModel(), fill_);
    rowsRemaining_ = rowCount_;
    firstInput_ = ImageFilter::input(0);
}

void XShear::getNextRow(DataBuffer& row)
{
    if (rowsRemaining_ < 1)
        return;
    int index = rowCount_ - rowsRemaining_;
    --rowsRemaining_;
    shiftRow(row, index);
}

void XShear::fillPixels(unsigned char* at, int count)
{
    switch (pixelBytes_) {
    case 1: pixelDraw8(at, fill_.value8(), count); break;
    case 2: pixelDraw16(at, fill_.value16(), count); break;
    default: pixelDraw32(at, fill_.value32(), count); break;
    }
}

void XShear::roundedShift(unsigned char* row, int n)
{
    int wout = outputSize_.width;
    fillPixels(row + std::size_t(n + inputWidth_) * pixelBytes_, wout - inputWidth_ - n);
    if (n > 0) {
        std::memmove(row + std::size_t(n) * pixelBytes_, row, std::size_t(inputWidth_) * pixelBytes_);
        fillPixels(row, n);
    }
}

namespace {

using ShearDetail::Layout;

template <Layout L> struct LayoutOf;
template <> struct LayoutOf<Layout::Gray> {
    static constexpr int bytes = 1;
};
template <> struct LayoutOf<Layout::Rgba> {
    static constexpr int bytes = 4;
};
template <> struct LayoutOf<Layout::Data16u> {
    using Sample = std::uint16_t;
    static constexpr int bytes = 2;
};
template <> struct LayoutOf<Layout::Data16s> {
    using Sample = std::int16_t;
    static constexpr int bytes = 2;
};
template <> struct LayoutOf<Layout::Data32u> {
    using Sample = std::uint32_t;
    static constexpr int bytes = 4;
};
template <> struct LayoutOf<Layout::Data32s> {
    using Sample = std::int32_t;
    static constexpr int bytes = 4;
};
template <> struct LayoutOf<Layout::Data32f> {
    using Sample = float;
    static constexpr int bytes = 4;
};

/// The share `v * f` of an integer sample, rounded half to even, in the sample's own type.
template <class T> T shareOf(T v, double f)
{
    return static_cast<T>(static_cast<std::int64_t>(std::nearbyint(v * f)));
}

/// Moves a row of `inputWidth` pixels of `bytes` bytes by n + g pixels, n whole and g in (0, 1), in a row of
/// `outputWidth`: each sample keeps 1 - g of itself at n pixels on and gives g to the pixel after, the pixels
/// around the row being `fill`. From the last sample to the first, each read before the store that could
/// overwrite it.
void shareRightward(unsigned char* row, int n, double g, int inputWidth, int outputWidth, int bytes,
                    const unsigned char* fill)
{
    unsigned char table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(std::nearbyint(i * g));
    const auto at = [&](int pixel) { return row + std::size_t(pixel) * bytes; };
    const auto blend = [&](unsigned char value, unsigned char before) {
        return static_cast<unsigned char>(value - table[value] + table[before]);
    };
    // The pixel after the row takes the last sample's share; one past the output's width goes.
    unsigned char last[16];
    for (int lane = 0; lane < bytes; ++lane)
        last[lane] = blend(fill[lane], at(inputWidth - 1)[lane]);
    for (int x = n + inputWidth; x < outputWidth; ++x)
        std::memcpy(at(x), x == n + inputWidth ? last : fill, std::size_t(bytes));
    unsigned char edge[16];
    for (int lane = 0; lane < bytes; ++lane)
        edge[lane] = table[fill[lane]];
    Blit::shareBytesRightwardVector(at(n), at(0), table, std::size_t(inputWidth) * std::size_t(bytes),
                                    std::size_t(bytes), edge);
    for (int x = 0; x < n; ++x)
        std::memcpy(at(x), fill, std::size_t(bytes));
}

/// Whether a sample is the fill, which stands for no data: a NaN fill is every NaN.
template <class T> bool isFill(T v, T fill)
{
    if constexpr (std::is_floating_point_v<T>)
        return v == fill || (std::isnan(v) && std::isnan(fill));
    else
        return v == fill;
}

/// The sample between `v`, weighing 1 - `w`, and `other`, weighing `w`, both data. A float is summed in double
/// precision, so that two equal samples give themselves.
template <class T> T mixed(T v, T other, double w)
{
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(double(v) * (1 - w) + double(other) * w);
    } else {
        using U = std::make_unsigned_t<T>;
        return static_cast<T>(static_cast<U>(U(v) - U(shareOf<T>(v, w)) + U(shareOf<T>(other, w))));
    }
}

/// Moves the samples at `row` to `row + n` pixels, less `f` (at most a half): each output takes 1 - f of the
/// sample it lands on and f of the sample after it. The fill is no data, and no output is blended with it: an
/// output with a fill among its two samples is the other sample, which weighs at least half. From the last
/// sample to the first, each read before the store that could overwrite it.
template <class T> void sampleBlend(unsigned char* row, int n, int width, double f, T fill)
{
    T after = fill;
    for (int x = width - 1; x >= 0; --x) {
        const T v = load<T>(row + std::size_t(x) * sizeof(T));
        unsigned char* out = row + std::size_t(n + x) * sizeof(T);
        store<T>(out, isFill(v, fill) || isFill(after, fill) ? v : mixed(v, after, f));
        after = v;
    }
}

/// Moves the samples at `row` to `row + n` pixels, plus `g` (below a half): each output takes 1 - g of the
/// sample it lands on and g of the sample before it, the fill blended with none, as `sampleBlend` does.
template <class T> void sampleBlendRightward(unsigned char* row, int n, int width, double g, T fill)
{
    for (int x = width - 1; x >= 0; --x) {
        const T v = load<T>(row + std::size_t(x) * sizeof(T));
        const T before = x > 0 ? load<T>(row + std::size_t(x - 1) * sizeof(T)) : fill;
        unsigned char* out = row + std::size_t(n + x) * sizeof(T);
        store<T>(out, isFill(v, fill) || isFill(before, fill) ? v : mixed(v, before, g));
    }
}

} // namespace

template <Layout L, bool Interpolate>
void XShearOf<L, Interpolate>::build(RowProviderInterface* input, double s, const ImagePixel& fill, int rows,
                                     bool alpha)
{
    (void)alpha; // only the RGBA shears ask
    constexpr int bytes = LayoutOf<L>::bytes;
    if constexpr (L == Layout::Gray) {
        RgbGrayModel model;
        construct(input, s, fill, rows, &model, bytes, "GrayXShear");
        if (fill_.type() != DataModelAttributes::kPixelGray)
            fail("GrayXShear");
    } else if constexpr (L == Layout::Rgba) {
        const char* name = Interpolate ? "RgbXShearInterpolated" : "RgbXShearRounded";
        const DataModel* given = input ? input->dataModel() : nullptr;
        const bool colourOnly = !alpha && given && given->dataModelType() == DataModelAttributes::kModelRgb &&
                                given->bitsUsedPerPixel() <= 24;
        RgbModel model(colourOnly ? 24 : 32);
        construct(input, s, fill, rows, &model, bytes, name);
        if (fill_.type() != DataModelAttributes::kPixelRgba)
            fail(name);
    } else {
        construct(input, s, fill, rows, nullptr, bytes, "DataXShear");
    }
    if constexpr (Interpolate && (L == Layout::Gray || L == Layout::Rgba)) {
        shearer_ = newRowShearer(L == Layout::Gray ? DataModelAttributes::kBits8 : DataModelAttributes::kBits32,
                                 inputWidth_ * bytes, true);
        if (!shearer_)
            throw std::bad_alloc();
    }
}

template <Layout L, bool Interpolate> void XShearOf<L, Interpolate>::shiftRow(DataBuffer& buffer, int index)
{
    int n;
    double f;
    rowShift(index, n, f);
    firstInput_->getNextRow(buffer);
    unsigned char* row = buffer.dataPtr();
    if constexpr (!Interpolate) {
        roundedShift(row, n);
    } else if constexpr (L == Layout::Gray || L == Layout::Rgba) {
        // A shift rounded down (f below 0) gives each sample's share to the pixel on its right instead.
        if (f < 0 && 255 * -f >= 1) {
            unsigned char fill[LayoutOf<L>::bytes];
            fillPixels(fill, 1);
            shareRightward(row, n, -f, inputWidth_, outputSize_.width, LayoutOf<L>::bytes, fill);
            return;
        }
        if (255 * f < 1) {
            roundedShift(row, n);
            return;
        }
        constexpr int bytes = LayoutOf<L>::bytes;
        fillPixels(row + std::size_t(inputWidth_) * bytes, outputSize_.width - inputWidth_);
        table_[0] = 0;
        for (int i = 1; i < 256; ++i)
            table_[i] = static_cast<unsigned char>(std::nearbyint(i * f));
        // The shift rounded up, n is at least 1: the pixel before the row takes the first sample's share.
        unsigned char first[bytes];
        std::memcpy(first, row, std::size_t(bytes));
        shearer_->shearRow(row + std::size_t(n) * bytes, row, table_);
        fillPixels(row, n);
        unsigned char fill[bytes];
        std::memcpy(fill, row, std::size_t(bytes));
        unsigned char* before = row + std::size_t(n - 1) * bytes;
        unsigned char* last = row + std::size_t(n + inputWidth_ - 1) * bytes;
        for (int lane = 0; lane < bytes; ++lane) {
            before[lane] = static_cast<unsigned char>(fill[lane] - table_[fill[lane]] + table_[first[lane]]);
            // The shearer's carry into the last sample starts at 0; the fill after the row gives its share.
            last[lane] = static_cast<unsigned char>(last[lane] + table_[fill[lane]]);
        }
    } else {
        using T = typename LayoutOf<L>::Sample;
        int wout = outputSize_.width;
        fillPixels(row + std::size_t(n + inputWidth_) * sizeof(T), wout - inputWidth_ - n);
        if (f < 0) {
            // A shift rounded down gives each sample's share to the pixel on its right instead.
            sampleBlendRightward<T>(row, n, inputWidth_, -f, load<T>(fill_.data()));
        } else if (f == 0) {
            if (n > 0)
                std::memmove(row + std::size_t(n) * sizeof(T), row, std::size_t(inputWidth_) * sizeof(T));
        } else {
            sampleBlend<T>(row, n, inputWidth_, f, load<T>(fill_.data()));
        }
        if (n > 0)
            fillPixels(row, n);
    }
}

template class XShearOf<Layout::Gray, true>;
template class XShearOf<Layout::Gray, false>;
template class XShearOf<Layout::Rgba, true>;
template class XShearOf<Layout::Rgba, false>;
template class XShearOf<Layout::Data16u, true>;
template class XShearOf<Layout::Data16u, false>;
template class XShearOf<Layout::Data16s, true>;
template class XShearOf<Layout::Data16s, false>;
template class XShearOf<Layout::Data32u, true>;
template class XShearOf<Layout::Data32u, false>;
template class XShearOf<Layout::Data32s, true>;
template class XShearOf<Layout::Data32s, false>;
template class XShearOf<Layout::Data32f, true>;
template class XShearOf<Layout::Data32f, false>;

} // namespace Ovin
