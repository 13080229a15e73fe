/*
 * Resamples an image through an affine placement into a new image and returns a row provider for
 * it. `applyAffine` inverts the placement into an output-to-source matrix, picks a `Transfer` from
 * the source's data model and creates the output image. `Mapper` then walks the output in bands of
 * blocks, takes the nearest source pixel for each position and passes it through `Converter`. A
 * finished band is written with `putRow`, and the write context must be deleted before the output
 * is read. Packed and high-depth RGB sources come out as 8-bit RGBA, while other models keep their
 * own format.
 */
#include <ovin/transform/Affine.h>

#include <ovin/base/Matrix2d.h>
#include <ovin/color/RgbModel.h>
#include <ovin/image/Image.h>
#include <ovin/image/ImageContext.h>
#include <ovin/image/TiledImage.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/session/Internal.h>
#include <ovin/transform/DeadmanImageRowProvider.h>

#include "base/Rounding.h"
#include "color/Half.h"
#include "transform/PlainDataColors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace Ovin {

namespace {

using Attributes = DataModelAttributes;

/// How a source pixel reaches the output: copied at its own width, or converted to 8-bit RGBA.
enum class Transfer { kBit, kCopy8, kCopy16, kCopy32, kCopy64, kCopy128, kRgb5, kRgb10, kRgb16i, kRgb16f, kRgb32f };

// The model type is tested before the depth because the RGB models share their widths with plain
// copies: a 5-bit RGB pixel is 16 bits wide and would otherwise be copied as it stands.
Transfer transferOf(const DataModel& model)
{
    switch (model.dataModelType()) {
    case Attributes::kModelRgb5b: return Transfer::kRgb5;
    case Attributes::kModelRgb10: return Transfer::kRgb10;
    case Attributes::kModelRgb16i: return Transfer::kRgb16i;
    case Attributes::kModelRgb16f: return Transfer::kRgb16f;
    case Attributes::kModelRgb32f: return Transfer::kRgb32f;
    default: break;
    }
    switch (model.bitsPerPixel()) {
    case Attributes::kBits1: return Transfer::kBit;
    case Attributes::kBits8: return Transfer::kCopy8;
    case Attributes::kBits16: return Transfer::kCopy16;
    case Attributes::kBits32: return Transfer::kCopy32;
    case Attributes::kBits64: return Transfer::kCopy64;
    // Every depth not listed is moved as 16 bytes, which matches the default of
    // `Converter::bytesOf`.
    default: return Transfer::kCopy128;
    }
}

bool converts(Transfer transfer)
{
    // Relies on the enum's order: the converting transfers start at `kRgb5`, and a new copying one
    // must go before it. `Mapper::fill` makes the same comparison.
    return transfer >= Transfer::kRgb5;
}

/// A channel in [0, 1] as a byte, to nearest; values outside are clamped and NaN gives 0.
std::uint8_t unitByte(double value)
{
    // Written as a negated test so that NaN, for which every comparison is false, also returns 0.
    if (!(value > 0.0))
        return 0;
    return static_cast<std::uint8_t>(std::rint(std::min(value, 1.0) * 255.0));
}

std::uint8_t scaledByte(std::uint32_t value, double most)
{
    // `value` must not exceed `most`, or the result would not fit a byte. For example, 512 of 1023
    // gives 127.6 and so 128.
    return static_cast<std::uint8_t>(std::rint(value / most * 255.0));
}

/// Four output bytes, in memory order; `natural` keeps the channels as stored, otherwise the first and third swap.
void put4(std::uint8_t* at, bool natural, std::uint8_t c0, std::uint8_t c1, std::uint8_t c2, std::uint8_t c3)
{
    at[0] = natural ? c0 : c2;
    at[1] = c1;
    at[2] = natural ? c2 : c0;
    at[3] = c3;
}

/// Turns one source pixel, as its bytes, into the output's: a copy, or 8-bit RGBA for the packed and high-depth RGB
/// models.
struct Converter {
    Transfer transfer;
    // Passed to `put4` as `natural`; when false, the first and third channels trade places.
    bool rgbaOrder;
    // Read only by `rgb5`, to tell the 565 layout from 555.
    Attributes::BitFields fields;
    // The width known at run time; it has to agree with `bytesOf(transfer)`, since the copied rows
    // are laid out with one and indexed with the other.
    int sourceBytes;

    /// The conversion for a transfer fixed at compile time, so that the pixel loops need no branch.
    template <Transfer T> void apply(const std::uint8_t* in, std::uint8_t* out) const
    {
        if constexpr (T == Transfer::kRgb5)
            rgb5(load<std::uint16_t>(in), out);
        else if constexpr (T == Transfer::kRgb10)
            rgb10(load<std::uint32_t>(in), out);
        else if constexpr (T == Transfer::kRgb16i)
            rgb16i(load<std::uint64_t>(in), out);
        else if constexpr (T == Transfer::kRgb16f)
            rgb16f(load<std::uint64_t>(in), out);
        else if constexpr (T == Transfer::kRgb32f)
            rgb32f(in, out);
        else
            std::memcpy(out, in, bytesOf(T));
    }
    /// Bytes of a source pixel.
    static constexpr std::size_t bytesOf(Transfer t)
    {
        // `kBit` has no byte width of its own and would fall to the default; bits go through
        // `Mapper::fillBits`, which does not ask.
        switch (t) {
        case Transfer::kCopy8: return 1;
        case Transfer::kCopy16:
        case Transfer::kRgb5: return 2;
        case Transfer::kCopy32:
        case Transfer::kRgb10: return 4;
        case Transfer::kCopy64:
        case Transfer::kRgb16i:
        case Transfer::kRgb16f: return 8;
        default: return 16;
        }
    }

    template <class T> static T load(const std::uint8_t* in)
    {
        T value;
        // Copying the bytes avoids a misaligned read, as `in` may point anywhere in a byte buffer.
        std::memcpy(&value, in, sizeof value);
        return value;
    }
    void rgb5(std::uint16_t v, std::uint8_t* out) const
    {
        if (fields == Attributes::kFields565) {
            // Integer scaling truncates, so 31 becomes 255 and 16 becomes 131. A pixel of 0xF800
            // has only this field full, and with `rgbaOrder` is written as 0, 0, 255, 255.
            const std::uint8_t high = static_cast<std::uint8_t>(((v >> 11) & 31) * 255 / 31);
            const std::uint8_t mid = static_cast<std::uint8_t>(((v >> 5) & 63) * 255 / 63);
            const std::uint8_t low = static_cast<std::uint8_t>((v & 31) * 255 / 31);
            put4(out, rgbaOrder, low, mid, high, 255);
        } else if (fields == Attributes::kFields555) {
            const std::uint8_t high = static_cast<std::uint8_t>(((v >> 10) & 31) * 255 / 31);
            const std::uint8_t mid = static_cast<std::uint8_t>(((v >> 5) & 31) * 255 / 31);
            const std::uint8_t low = static_cast<std::uint8_t>((v & 31) * 255 / 31);
            put4(out, rgbaOrder, low, mid, high, 0);
        } else {
            // Any other bit layout yields opaque black, whatever the pixel holds.
            put4(out, true, 0, 0, 0, 255);
        }
    }
    void rgb10(std::uint32_t v, std::uint8_t* out) const
    {
        // The three colours take ten bits each from the low end up. The top two bits are the
        // fourth channel, whose values 0 to 3 become 0, 85, 170 and 255.
        put4(out, rgbaOrder, scaledByte(v & 1023, 1023), scaledByte((v >> 10) & 1023, 1023),
             scaledByte((v >> 20) & 1023, 1023), scaledByte(v >> 30, 3));
    }
    void rgb16i(std::uint64_t v, std::uint8_t* out) const
    {
        // Channel `i` sits in bits 16·i to 16·i + 15 of the loaded word; 65535 maps to 255 and 257
        // to 1.
        auto c = [v](int i) { return scaledByte(static_cast<std::uint32_t>((v >> (16 * i)) & 0xFFFF), 65535); };
        put4(out, rgbaOrder, c(0), c(1), c(2), c(3));
    }
    void rgb16f(std::uint64_t v, std::uint8_t* out) const
    {
        // Half floats can lie outside [0, 1] or be NaN, so they go through the clamping `unitByte`
        // and not `scaledByte`.
        auto h = [v](int i) { return unitByte(Half::value(static_cast<std::uint16_t>((v >> (16 * i)) & 0xFFFF))); };
        put4(out, rgbaOrder, h(0), h(1), h(2), h(3));
    }
    void rgb32f(const std::uint8_t* in, std::uint8_t* out) const
    {
        auto f = [in](int i) { return unitByte(load<float>(in + 4 * i)); };
        put4(out, rgbaOrder, f(0), f(1), f(2), f(3));
    }
};

/// Deletes a context on every way out; the write context stores its tiles as it goes.
struct ContextDeleter {
    void operator()(ImageContext* context) const { delete context; }
};
using OwnedContext = std::unique_ptr<ImageContext, ContextDeleter>;

/// Maps the output through the matrix into the source, in blocks of output pixels. Each block first copies the
/// source rectangle that it can reach into memory, a row at a time through the context, unless that rectangle is
/// much larger than the block (a strong reduction), in which case it asks the context pixel by pixel. Either way
/// every output pixel gets the source pixel at the same rounded position, or the clear colour outside the source.
class Mapper {
public:
    // Edge of a block in output pixels, and also the number of rows in a band.
    static constexpr int kBlock = 64;
    /// Source pixels a block may copy, against its own kBlock × kBlock.
    static constexpr std::int64_t kMostCopied = 16 * kBlock * kBlock;

    // The matrix and both contexts are held by reference and must outlive the mapper. The clear
    // pixel is copied, so a temporary will do.
    Mapper(ImageContext& source, Size sourceSize, const ImagePixel& clear, ImageContext& output, const Matrix2d& m,
           const Converter& convert, Size size, int outputBytes)
        : source_(source),
          sourceSize_(sourceSize),
          output_(output),
          m_(m),
          convert_(convert),
          size_(size),
          outputBytes_(outputBytes)
    {
        // Kept in the source's format, so that `fill` can convert it just like a source pixel.
        std::memcpy(clear_, clear.data(), sizeof clear_);
    }

    void run()
    {
        const std::size_t rowBytes = outputRowBytes();
        // One band of output rows, reused for the whole image. Every block of a band must be
        // filled before its rows are written.
        band_.resize(rowBytes * kBlock);
        // Sized once for the largest rectangle `block` will copy: 65536 pixels, or 1 MiB at 16
        // bytes each. Bit images count a whole byte per pixel here, which leaves room for the
        // padding of their rows.
        copied_.resize(static_cast<std::size_t>(kMostCopied) * static_cast<std::size_t>(convert_.sourceBytes));
        for (int y0 = 0; y0 < size_.height; y0 += kBlock) {
            const int rows = std::min(kBlock, size_.height - y0);
            if (bits())
                std::fill(band_.begin(), band_.end(), 0); // bits are set one by one
            // The last block of a row may be narrower: a width of 150 gives blocks of 64, 64 and
            // 22.
            for (int x0 = 0; x0 < size_.width; x0 += kBlock)
                block(x0, y0, std::min(kBlock, size_.width - x0), rows);
            for (int r = 0; r < rows; ++r)
                output_.putRow(y0 + r, 0, size_.width, band_.data() + static_cast<std::size_t>(r) * rowBytes);
        }
    }

private:
    /// A block of output and the source rectangle it reaches.
    struct Area {
        int x0, y0, width, height;
        // Inclusive edges in source pixels, already clamped to the source.
        int left, top, right, bottom;
        // Pixels in a copied row, which fixes the stride within `copied_`.
        std::int64_t across;
        // `inside` is false when the block misses the source altogether; `copied` tells whether
        // `copied_` holds the rectangle.
        bool inside, copied;
    };

    bool bits() const { return convert_.transfer == Transfer::kBit; }
    std::size_t outputRowBytes() const
    {
        const auto width = static_cast<std::size_t>(size_.width);
        // Bit rows are padded to whole bytes, so 10 pixels take 2 bytes.
        return bits() ? (width + 7) / 8 : width * static_cast<std::size_t>(outputBytes_);
    }
    /// Bytes of `count` source pixels in a row.
    std::size_t sourceRowBytes(std::int64_t count) const
    {
        const auto n = static_cast<std::size_t>(count);
        return bits() ? (n + 7) / 8 : n * static_cast<std::size_t>(convert_.sourceBytes);
    }

    // `block` calls this for the corners and the fill loops for every pixel; both must round
    // alike, or pixels could fall outside the rectangle that was copied.
    void position(int x, int y, int& sx, int& sy) const
    {
        const double u = m_.m00 * x + m_.m01 * y + m_.m02;
        const double v = m_.m10 * x + m_.m11 * y + m_.m12;
        sx = halfUp(u);
        sy = halfUp(v);
    }
    /// floor(v + 0.5) saturated to an int, without a call into the maths library for the usual values.
    static int halfUp(double v)
    {
        const double w = v + 0.5;
        constexpr double kSmall = 1e9;
        // Casting a double beyond the int range is undefined, so large values, infinities and NaN
        // take the slower route. The limit of 1e9 lies well within an int.
        if (!(w > -kSmall && w < kSmall))
            return roundHalfUp(v);
        int t = static_cast<int>(w);
        // The cast truncates toward zero, so negative fractions need one less: for v = -1.2, w is
        // -0.7, t is 0 and the result is -1.
        return t - (static_cast<double>(t) > w);
    }

    void block(int x0, int y0, int width, int height)
    {
        // The rounded positions of an affine map lie within those of the block's corners.
        int left = std::numeric_limits<int>::max(), top = left, right = std::numeric_limits<int>::min(), bottom = right;
        for (int corner = 0; corner < 4; ++corner) {
            int sx = 0, sy = 0;
            // Bit 0 of `corner` picks the left or right column and bit 1 the top or bottom row.
            // The `- 1` keeps to the block's last pixel and not the one after it.
            position(x0 + (corner & 1) * (width - 1), y0 + (corner >> 1) * (height - 1), sx, sy);
            left = std::min(left, sx), right = std::max(right, sx);
            top = std::min(top, sy), bottom = std::max(bottom, sy);
        }
        // Clamping a block that misses the source leaves the edges crossed: with a source 100 wide
        // and a reach of 120 to 180, left is 120 and right 99, so `across` is -20 and `inside`
        // false.
        left = std::max(left, 0), top = std::max(top, 0);
        right = std::min(right, sourceSize_.width - 1), bottom = std::min(bottom, sourceSize_.height - 1);
        // Computed in 64 bits so that the product below cannot overflow for large sources.
        const std::int64_t across = std::int64_t(right) - left + 1, down = std::int64_t(bottom) - top + 1;
        const bool inside = across > 0 && down > 0;
        // At a reduction of 4 a full block reaches 253 × 253 = 64009 pixels and is copied; at 5 it
        // reaches 316 × 316 = 99856 and is read pixel by pixel.
        const bool copy = inside && across * down <= kMostCopied;
        if (copy)
            for (int r = 0; r < down; ++r)
                source_.getRow(top + r, left, static_cast<int>(across),
                               copied_.data() + static_cast<std::size_t>(r) * sourceRowBytes(across));
        Area area{x0, y0, width, height, left, top, right, bottom, across, inside, copy};
        // Choosing the transfer once per block lets each instantiation of `fill` run its pixel
        // loop without testing it again.
        switch (convert_.transfer) {
        case Transfer::kCopy8: fill<Transfer::kCopy8>(area); break;
        case Transfer::kCopy16: fill<Transfer::kCopy16>(area); break;
        case Transfer::kCopy32: fill<Transfer::kCopy32>(area); break;
        case Transfer::kCopy64: fill<Transfer::kCopy64>(area); break;
        case Transfer::kCopy128: fill<Transfer::kCopy128>(area); break;
        case Transfer::kRgb5: fill<Transfer::kRgb5>(area); break;
        case Transfer::kRgb10: fill<Transfer::kRgb10>(area); break;
        case Transfer::kRgb16i: fill<Transfer::kRgb16i>(area); break;
        case Transfer::kRgb16f: fill<Transfer::kRgb16f>(area); break;
        case Transfer::kRgb32f: fill<Transfer::kRgb32f>(area); break;
        case Transfer::kBit: fillBits(area); break;
        }
    }

    /// The same for packed bits, the first pixel in the high bit of a byte.
    void fillBits(const Area& a)
    {
        const std::size_t rowBytes = outputRowBytes();
        const std::size_t copiedRow = sourceRowBytes(a.across);
        const bool clear = clear_[0] != 0;
        for (int r = 0; r < a.height; ++r) {
            std::uint8_t* row = band_.data() + static_cast<std::size_t>(r) * rowBytes;
            const int y = a.y0 + r;
            for (int c = 0; c < a.width; ++c) {
                int sx = 0, sy = 0;
                const int x = a.x0 + c;
                position(x, y, sx, sy);
                const bool within = a.inside && sx >= a.left && sx <= a.right && sy >= a.top && sy <= a.bottom;
                bool set = clear;
                if (within && a.copied) {
                    // Bits are counted from the rectangle's left edge, not the source's: column 10
                    // is in byte 1, shifted down by 5.
                    const int column = sx - a.left;
                    const std::uint8_t byte = copied_[static_cast<std::size_t>(sy - a.top) * copiedRow +
                                                      static_cast<std::size_t>(column >> 3)];
                    set = (byte >> (7 - (column & 7))) & 1;
                } else if (within) {
                    set = source_.get1(sx, sy) != 0;
                }
                // Bits are only ever set here, which is why `run` zeroes the band beforehand.
                if (set)
                    row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | (0x80u >> (x & 7)));
            }
        }
    }

    template <Transfer T> void fill(const Area& a)
    {
        // Output bytes per pixel, which must equal the `outputBytes_` that `run` uses for its row
        // length.
        constexpr std::size_t out = T >= Transfer::kRgb5 ? 4 : Converter::bytesOf(T);
        constexpr std::size_t pixel = Converter::bytesOf(T);
        const std::size_t rowBytes = static_cast<std::size_t>(size_.width) * out;
        std::uint8_t sample[16];
        for (int r = 0; r < a.height; ++r) {
            std::uint8_t* at =
                band_.data() + static_cast<std::size_t>(r) * rowBytes + static_cast<std::size_t>(a.x0) * out;
            const int y = a.y0 + r;
            for (int c = 0; c < a.width; ++c, at += out) {
                int sx = 0, sy = 0;
                position(a.x0 + c, y, sx, sy);
                const bool within = a.inside && sx >= a.left && sx <= a.right && sy >= a.top && sy <= a.bottom;
                if (!within) {
                    // The clear colour is in the source's format and needs the same conversion as
                    // a real pixel.
                    convert_.template apply<T>(clear_, at);
                } else if (a.copied) {
                    // Counted in pixels; the copied rows follow one another without padding, each
                    // `across` pixels long.
                    const std::size_t index =
                        static_cast<std::size_t>(sy - a.top) * static_cast<std::size_t>(a.across) +
                        static_cast<std::size_t>(sx - a.left);
                    convert_.template apply<T>(copied_.data() + index * pixel, at);
                } else {
                    fetch(sx, sy, sample);
                    convert_.template apply<T>(sample, at);
                }
            }
        }
    }

    // Reads one pixel through the context for blocks too large to copy, leaving the same bytes in
    // `sample` that a copied row would hold.
    void fetch(int sx, int sy, std::uint8_t* sample)
    {
        switch (convert_.sourceBytes) {
        case 1: sample[0] = source_.get8(sx, sy); break;
        case 2: store(sample, source_.get16(sx, sy)); break;
        case 4: store(sample, source_.get32(sx, sy)); break;
        case 8: store(sample, source_.get64(sx, sy)); break;
        default: store(sample, source_.get128(sx, sy)); break;
        }
    }
    template <class T> static void store(std::uint8_t* at, const T& value) { std::memcpy(at, &value, sizeof value); }

    ImageContext& source_;
    Size sourceSize_;
    std::uint8_t clear_[16] = {};
    ImageContext& output_;
    const Matrix2d& m_;
    Converter convert_;
    Size size_;
    int outputBytes_;
    // Output rows of the current band, in the output's format.
    std::vector<std::uint8_t> band_;
    // Source rectangle of the current block, overwritten by the next block that copies.
    std::vector<std::uint8_t> copied_;
};

bool finite(const Matrix2d& m)
{
    // An infinite or NaN coefficient would make the mapped positions meaningless, so `applyAffine`
    // gives up on such a matrix.
    for (double value : {m.m00, m.m01, m.m02, m.m10, m.m11, m.m12})
        if (!std::isfinite(value))
            return false;
    return true;
}

bool elongated(const Size& size)
{
    // Widened so that twelve times a side cannot overflow. 1300 × 100 counts as elongated, 1200 ×
    // 100 does not.
    const std::int64_t w = size.width, h = size.height;
    return w > 12 * h || h > 12 * w;
}

int tileColumnsOf(const Image& image)
{
    int rows = 0, columns = 0;
    image.numTiles(rows, columns);
    return std::max(columns, 1);
}

} // namespace

// Returns null when the arguments, the source or the placement are unusable, or when the output
// cannot be created. Otherwise the caller receives a provider that reads the new image.
RowProviderInterface* applyAffine(const Image* source, const Size& size, const Point2d& origin, const Vector2d& xAxis,
                                  const Vector2d& yAxis, bool returnRawData)
{
    if (!source || size.width <= 0 || size.height <= 0 || !source->isValid())
        return nullptr;
    const Size in = source->size();
    if (in.width <= 0 || in.height <= 0)
        return nullptr;
    Matrix2d placement;
    placement.setCoordSystem(origin, xAxis, yAxis);
    // A placement with no area cannot be inverted, so no output pixel would have a definite source
    // position.
    if (placement.isSingular())
        return nullptr;
    // Runs from output to source: `origin` goes to (0, 0) and the tips of the axes to the source's
    // far edges. With a source 100 wide and an x axis of (200, 0) from the zero point, output x =
    // 50 reads source x = 25.
    const Matrix2d m = Matrix2d::alignCoordSys(origin, xAxis, yAxis, Point2d(0.0, 0.0), Vector2d(in.width, 0.0),
                                               Vector2d(0.0, in.height));
    if (!finite(m))
        return nullptr;

    const DataModel& model = source->dataModel();
    const Transfer transfer = transferOf(model);
    // `outputModel` may refer to this local, so it has to stay in scope while that reference is
    // used.
    const RgbModel rgba(32);
    const bool converted = converts(transfer);
    const DataModel& outputModel = converted ? static_cast<const DataModel&>(rgba) : model;
    const ImagePixel clear = converted ? ImagePixel::rgba(0, 0, 0, 0) : source->clearColor();
    std::unique_ptr<Image> output;
    try {
        output = std::make_unique<Image>(size, &outputModel, clear, DataModel::kTileRecommended);
    } catch (OVINException* e) {
        // The exception arrives as a pointer, so the handler has to delete it.
        delete e;
        return nullptr;
    }
    if (!output->isValid())
        return nullptr;

    {
        // The source is only read; contexts are made through the handle, which does not promise that.
        Image& readable = const_cast<Image&>(*source);
        ImageContext* borrowed = nullptr;
        // The test looks at the output's shape, not the source's. Only a tiled source has a
        // default context to lend; otherwise one is created below.
        if (elongated(size))
            if (auto* tiled = dynamic_cast<TiledImage*>(Internal::getRep(&readable)))
                borrowed = tiled->getDefaultCxt();
        // Holds only a context created here; a borrowed one stays with its image and must not be
        // deleted.
        OwnedContext own;
        if (!borrowed)
            own.reset(readable.createContext(ImageContext::kReadOnly, tileColumnsOf(readable)));
        ImageContext& from = borrowed ? *borrowed : *own;
        from.setOutOfBoundsBehavior(ImageContext::kUseOutOfBoundsColor);
        from.setOutOfBoundsColor(source->clearColor());
        OwnedContext to(output->createContext(ImageContext::kReadWrite, tileColumnsOf(*output)));
        // One bit per pixel divides to 0 bytes, so the minimum of 1 keeps the copy buffer from
        // being empty.
        const int sourceBytes = std::max(1, DataModel::bitsPerPixel(model.bitsPerPixel()) / 8);
        const Converter convert{transfer, model.channelOrder() == Attributes::kOrderRgba, model.bitFields(),
                                sourceBytes};
        // The clear colour passed here is the source's own, because the mapper converts it;
        // `clear` above is already in the output's format.
        Mapper(from, in, source->clearColor(), *to, m, convert, size, converted ? 4 : sourceBytes).run();
        // Deleting the write context stores its tiles in the output.
        to.reset();
    }

    // The provider is given a raw pointer while `output` still owns the image. Ownership is let go
    // only once the provider proves valid, so the early return frees the image.
    auto rows = std::make_unique<DeadmanImageRowProvider>(output.get());
    // A wrapper without a reader leaves the image with us.
    if (!rows->isValid())
        return nullptr;
    (void)output.release();
    if (returnRawData)
        return rows.release();
    // Unless raw data was asked for, the provider is handed on to be wrapped, and the caller gets
    // the wrapper.
    return withPlainDataColors(rows.release());
}

} // namespace Ovin
