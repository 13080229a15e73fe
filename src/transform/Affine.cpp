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
#include <memory>
#include <vector>

namespace Ovin {

namespace {

using Attributes = DataModelAttributes;

/// How a source pixel reaches the output: copied at its own width, or converted to 8-bit RGBA.
enum class Transfer { kBit, kCopy8, kCopy16, kCopy32, kCopy64, kCopy128, kRgb5, kRgb10, kRgb16i, kRgb16f, kRgb32f };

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
    default: return Transfer::kCopy128;
    }
}

bool converts(Transfer transfer)
{
    return transfer >= Transfer::kRgb5;
}

/// A channel in [0, 1] as a byte, to nearest; values outside are clamped and NaN gives 0.
std::uint8_t unitByte(double value)
{
    if (!(value > 0.0))
        return 0;
    return static_cast<std::uint8_t>(std::rint(std::min(value, 1.0) * 255.0));
}

std::uint8_t scaledByte(std::uint32_t value, double most)
{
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

/// Converts source samples of the packed and high-depth RGB models to 8-bit RGBA.
struct Converter {
    Transfer transfer;
    bool rgbaOrder;
    Attributes::BitFields fields;

    void rgb5(std::uint16_t v, std::uint8_t* out) const
    {
        if (fields == Attributes::kFields565) {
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
            put4(out, true, 0, 0, 0, 255);
        }
    }
    void rgb10(std::uint32_t v, std::uint8_t* out) const
    {
        put4(out, rgbaOrder, scaledByte(v & 1023, 1023), scaledByte((v >> 10) & 1023, 1023),
             scaledByte((v >> 20) & 1023, 1023), scaledByte(v >> 30, 3));
    }
    void rgb16i(std::uint64_t v, std::uint8_t* out) const
    {
        auto c = [v](int i) { return scaledByte(static_cast<std::uint32_t>((v >> (16 * i)) & 0xFFFF), 65535); };
        put4(out, rgbaOrder, c(0), c(1), c(2), c(3));
    }
    void rgb16f(std::uint64_t v, std::uint8_t* out) const
    {
        auto h = [v](int i) { return unitByte(Half::value(static_cast<std::uint16_t>((v >> (16 * i)) & 0xFFFF))); };
        put4(out, rgbaOrder, h(0), h(1), h(2), h(3));
    }
    void rgb32f(const _OVIN_DATA128& v, std::uint8_t* out) const
    {
        auto f = [&v](int i) {
            float value;
            std::memcpy(&value, &v.words[i], sizeof value);
            return unitByte(value);
        };
        put4(out, rgbaOrder, f(0), f(1), f(2), f(3));
    }
};

/// Deletes a context on every way out; the write context stores its tiles as it goes.
struct ContextDeleter {
    void operator()(ImageContext* context) const { delete context; }
};
using OwnedContext = std::unique_ptr<ImageContext, ContextDeleter>;

/// Maps the output, row by row, through the matrix into the source context.
class Mapper {
public:
    Mapper(ImageContext& source, ImageContext& output, const Matrix2d& m, Transfer transfer, const Converter& convert,
           Size size, int pixelBytes)
        : source_(source),
          output_(output),
          m_(m),
          transfer_(transfer),
          convert_(convert),
          size_(size),
          pixelBytes_(pixelBytes),
          row_(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(pixelBytes))
    {}

    void run()
    {
        for (int y = 0; y < size_.height; ++y) {
            for (int x = 0; x < size_.width; ++x) {
                const double u = m_.m00 * x + m_.m01 * y + m_.m02;
                const double v = m_.m10 * x + m_.m11 * y + m_.m12;
                pixel(x, y, roundHalfUp(u), roundHalfUp(v));
            }
            if (transfer_ != Transfer::kBit)
                output_.putRow(y, 0, size_.width, row_.data());
        }
    }

private:
    void pixel(int x, int y, int sx, int sy)
    {
        std::uint8_t* at = row_.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(pixelBytes_);
        switch (transfer_) {
        case Transfer::kBit: output_.put1(x, y, source_.get1(sx, sy)); break;
        case Transfer::kCopy8: *at = source_.get8(sx, sy); break;
        case Transfer::kCopy16: store(at, source_.get16(sx, sy)); break;
        case Transfer::kCopy32: store(at, source_.get32(sx, sy)); break;
        case Transfer::kCopy64: store(at, source_.get64(sx, sy)); break;
        case Transfer::kCopy128: store(at, source_.get128(sx, sy)); break;
        case Transfer::kRgb5: convert_.rgb5(source_.get16(sx, sy), at); break;
        case Transfer::kRgb10: convert_.rgb10(source_.get32(sx, sy), at); break;
        case Transfer::kRgb16i: convert_.rgb16i(source_.get64(sx, sy), at); break;
        case Transfer::kRgb16f: convert_.rgb16f(source_.get64(sx, sy), at); break;
        case Transfer::kRgb32f: convert_.rgb32f(source_.get128(sx, sy), at); break;
        }
    }
    template <class T> static void store(std::uint8_t* at, const T& value) { std::memcpy(at, &value, sizeof value); }

    ImageContext& source_;
    ImageContext& output_;
    const Matrix2d& m_;
    Transfer transfer_;
    Converter convert_;
    Size size_;
    int pixelBytes_;
    std::vector<std::uint8_t> row_;
};

bool finite(const Matrix2d& m)
{
    for (double value : {m.m00, m.m01, m.m02, m.m10, m.m11, m.m12})
        if (!std::isfinite(value))
            return false;
    return true;
}

bool elongated(const Size& size)
{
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
    if (placement.isSingular())
        return nullptr;
    const Matrix2d m = Matrix2d::alignCoordSys(origin, xAxis, yAxis, Point2d(0.0, 0.0), Vector2d(in.width, 0.0),
                                               Vector2d(0.0, in.height));
    if (!finite(m))
        return nullptr;

    const DataModel& model = source->dataModel();
    const Transfer transfer = transferOf(model);
    const RgbModel rgba(32);
    const bool converted = converts(transfer);
    const DataModel& outputModel = converted ? static_cast<const DataModel&>(rgba) : model;
    const ImagePixel clear = converted ? ImagePixel::rgba(0, 0, 0, 0) : source->clearColor();
    std::unique_ptr<Image> output;
    try {
        output = std::make_unique<Image>(size, &outputModel, clear, DataModel::kTileRecommended);
    } catch (OVINException* e) {
        delete e;
        return nullptr;
    }
    if (!output->isValid())
        return nullptr;

    {
        // The source is only read; contexts are made through the handle, which does not promise that.
        Image& readable = const_cast<Image&>(*source);
        ImageContext* borrowed = nullptr;
        if (elongated(size))
            if (auto* tiled = dynamic_cast<TiledImage*>(Internal::getRep(&readable)))
                borrowed = tiled->getDefaultCxt();
        OwnedContext own;
        if (!borrowed)
            own.reset(readable.createContext(ImageContext::kReadOnly, tileColumnsOf(readable)));
        ImageContext& from = borrowed ? *borrowed : *own;
        from.setOutOfBoundsBehavior(ImageContext::kUseOutOfBoundsColor);
        from.setOutOfBoundsColor(source->clearColor());
        OwnedContext to(output->createContext(ImageContext::kReadWrite, tileColumnsOf(*output)));
        const Converter convert{transfer, model.channelOrder() == Attributes::kOrderRgba, model.bitFields()};
        const int pixelBytes = converted ? 4 : std::max(1, DataModel::bitsPerPixel(model.bitsPerPixel()) / 8);
        Mapper(from, *to, m, transfer, convert, size, pixelBytes).run();
        // Deleting the write context stores its tiles in the output.
        to.reset();
    }

    auto rows = std::make_unique<DeadmanImageRowProvider>(output.release());
    if (!rows->isValid())
        return nullptr;
    if (returnRawData)
        return rows.release();
    return withPlainDataColors(rows.release());
}

} // namespace Ovin
