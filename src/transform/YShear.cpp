#include <ovin/transform/YShear.h>

#include "base/Rounding.h"
#include "rows/NoValidInputs.h"
#include "transform/PlainDataColors.h"
#include "transform/ShearSupport.h"

#include <ovin/blit/PixelRuns.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Ovin {

namespace {

using ShearDetail::Layout;
using Attributes = DataModelAttributes;
using namespace ShearSupport;

/// Columns of a band of the window.
constexpr int kBandColumns = 64;
/// Rows ahead whose pixels are asked for early: the window is far larger than the caches, and the pixels that
/// later rows need are already in it.
constexpr int kAhead = 4;

/// The share of sample value `v` that moves to the next row: v * f rounded half to even, for f in [0, 1).
unsigned char shareOf(int v, double f)
{
    const double product = v * f;
    int whole = static_cast<int>(product); // the floor: the product is not negative
    const double rest = product - whole;
    if (rest > 0.5 || (rest == 0.5 && (whole & 1)))
        ++whole;
    return static_cast<unsigned char>(whole);
}

/// Whether the RGBA shears keep the input in three bytes a pixel: RGB that uses 24 bits, when alpha is not blended.
bool colourOnly(RowProviderInterface* input, bool alpha)
{
    const DataModel* model = input ? input->dataModel() : nullptr;
    return !alpha && model && model->dataModelType() == Attributes::kModelRgb && model->bitsUsedPerPixel() <= 24;
}

} // namespace

ScrollingDataBuffer::ScrollingDataBuffer(int rows, int rowBytes)
{
    set(rows, rowBytes);
}

ScrollingDataBuffer::~ScrollingDataBuffer() = default;

void ScrollingDataBuffer::set(int rows, int rowBytes)
{
    block_.reset();
    pointers_.clear();
    rows_ = 0;
    rowBytes_ = 0;
    first_ = 0;
    if (rowBytes <= 0)
        return;
    rows = std::max(rows, 1);
    block_.reset(new unsigned char[std::size_t(rows) * std::size_t(rowBytes)]);
    pointers_.resize(std::size_t(rows) * 2);
    for (int i = 0; i < rows; ++i)
        pointers_[i] = pointers_[std::size_t(i) + rows] = block_.get() + std::size_t(i) * rowBytes;
    rows_ = rows;
    rowBytes_ = rowBytes;
}

ScrollingDataBuffer& ScrollingDataBuffer::operator=(const DataBuffer& other)
{
    if (&other != this && rows_ > 0 && other.dataPtr())
        std::memcpy(dataPtr(), other.dataPtr(), std::size_t(std::min(rowBytes_, other.numBytes())));
    return *this;
}

YShear::~YShear() = default;

void YShear::transform(Offset& o) const
{
    if (o.x >= 0 && o.x < width_)
        o.y += (windowRows_ - 1) - offsets_[std::size_t(o.x)];
}

void YShear::construct(RowProviderInterface* input, double s, const ImagePixel& fill, int width, const DataModel& model,
                       int pixelBytes, DataModelAttributes::PixelType pixelType, bool roundOffsets, const char* name)
{
    shear_ = s;
    pixelBytes_ = pixelBytes;
    // RGB of three bytes of colour is kept in three bytes a pixel, and given out with alpha 255.
    storeBytes_ = pixelBytes == 4 && model.bitsUsedPerPixel() <= 24 ? 3 : pixelBytes;
    const Size in = input ? input->size() : Size();
    width_ = width >= 0 ? std::min(width, in.width) : in.width;
    inputHeight_ = in.height;
    // Everything is sized in 64 bits before the input is connected, so that the caller keeps it on failure.
    if (!std::isfinite(s) || width_ < 0 || inputHeight_ < 0)
        fail(name);
    extent_ = std::fabs(s) * (width_ > 0 ? width_ - 1 : 0);
    const double grow = std::ceil(extent_);
    const std::int64_t rowBytes = DataModel::bytesPerRowLong(in.width, model.bitsPerPixel());
    if (grow + inputHeight_ > INT_MAX || std::int64_t(width_) * 256 > INT_MAX || rowBytes > INT_MAX)
        fail(name);
    windowRows_ = static_cast<int>(grow) + 1;
    outputSize_ = Size(width_, inputHeight_ + static_cast<int>(grow));
    if (std::int64_t(windowRows_) * std::max<std::int64_t>(rowBytes, 1) > PTRDIFF_MAX / 2)
        fail(name);
    window_.set(1, static_cast<int>(std::max<std::int64_t>(rowBytes, 1)));

    offsets_.resize(std::size_t(width_));
    std::vector<bool> copied(std::size_t(width_), true);
    for (int x = 0; x < width_; ++x) {
        double t = s >= 0 ? s * x : s * (double(x) - (width_ - 1));
        offsets_[std::size_t(x)] = roundOffsets ? roundHalfUp(t) : static_cast<int>(std::ceil(t));
        offsets_[std::size_t(x)] = std::clamp(offsets_[std::size_t(x)], 0, windowRows_ - 1);
        // A column that moves by whole rows has shares of 0 and is copied.
        if (!roundOffsets)
            copied[std::size_t(x)] = std::ceil(t) == t;
    }
    // Offsets grow or shrink steadily across the row, so a band of neighbouring columns needs about as many
    // rows as each of its columns; a band wastes at most |s| * kBandColumns rows of its narrow width.
    std::size_t storeSize = 0;
    for (int first = 0; first < width_; first += kBandColumns) {
        const int count = std::min(kBandColumns, width_ - first);
        const auto begin = offsets_.begin() + first;
        // A batch of rows is read before any of them is blended, so each band keeps its oldest rows that much longer.
        const int depth = windowRows_ - *std::min_element(begin, begin + count) + kBatchRows - 1;
        bands_.push_back({first, count, depth, storeSize, 0});
        storeSize += std::size_t(depth) * std::size_t(count) * std::size_t(storeBytes_);
    }
    for (int x = 0; x < width_;) {
        int end = x + 1;
        const int bandEnd = std::min(width_, (x / kBandColumns + 1) * kBandColumns);
        while (end < bandEnd && offsets_[std::size_t(end)] == offsets_[std::size_t(x)] &&
               copied[std::size_t(end)] == copied[std::size_t(x)])
            ++end;
        runs_.push_back({x, end - x, offsets_[std::size_t(x)], copied[std::size_t(x)], x / kBandColumns});
        x = end;
    }
    store_.reset(new unsigned char[std::max<std::size_t>(storeSize, 1)]);

    RowProviderInterface* connected = input;
    if (!connectInput(connected, model))
        throwNoValidInputs();
    init(outputSize_, *ShearSupport::outputModelOf(*connected, model));
    fill_ = fill;
    convertColor(fill_);
    ShearSupport::fillInOrderOf(*dataModel(), fill_);
    if (fill_.type() != pixelType)
        fail(name);
    firstInput_ = ImageFilter::input(0);
    if (firstInput_->bytesPerRow() > window_.numBytes())
        window_.set(1, firstInput_->bytesPerRow());

    // Rows above the picture; each output row first loads its newest row.
    fillRow(window_.dataPtr());
    const unsigned char* row = stored(window_.dataPtr());
    for (const Band& band : bands_) {
        const std::size_t bytes = std::size_t(band.count) * std::size_t(storeBytes_);
        for (int slot = 0; slot < band.depth; ++slot)
            std::memcpy(store_.get() + band.at + std::size_t(slot) * bytes,
                        row + std::size_t(band.first) * std::size_t(storeBytes_), bytes);
    }
}

const unsigned char* YShear::rowOf(const Run& run, int ahead) const
{
    const Band& band = bands_[std::size_t(run.band)];
    const int age = windowRows_ - 1 - run.offset - ahead;
    const int slot = band.newest >= age ? band.newest - age : band.newest - age + band.depth;
    const std::size_t bytes = std::size_t(band.count) * std::size_t(storeBytes_);
    return store_.get() + band.at + std::size_t(slot) * bytes +
           std::size_t(run.first - band.first) * std::size_t(storeBytes_);
}

unsigned char* YShear::stored(unsigned char* row) const
{
    if (storeBytes_ != pixelBytes_)
        for (std::size_t x = 0; x < std::size_t(width_); ++x) {
            row[3 * x] = row[4 * x];
            row[3 * x + 1] = row[4 * x + 1];
            row[3 * x + 2] = row[4 * x + 2];
        }
    return row;
}

void YShear::deliver(unsigned char* out, const Run& run, const unsigned char* from) const
{
    unsigned char* to = out + std::size_t(run.first) * std::size_t(pixelBytes_);
    if (storeBytes_ == pixelBytes_) {
        std::memcpy(to, from, std::size_t(run.count) * std::size_t(pixelBytes_));
        return;
    }
    for (std::size_t x = 0; x < std::size_t(run.count); ++x) {
        to[4 * x] = from[3 * x];
        to[4 * x + 1] = from[3 * x + 1];
        to[4 * x + 2] = from[3 * x + 2];
        to[4 * x + 3] = 255;
    }
}

void YShear::fillRow(unsigned char* row) const
{
    if (pixelBytes_ == 1)
        pixelDraw8(row, fill_.value8(), width_);
    else
        pixelDraw32(row, fill_.value32(), width_);
}

void YShear::load()
{
    if (inputRowsRead_ < inputHeight_) {
        firstInput_->getNextRow(window_);
        ++inputRowsRead_;
    } else {
        fillRow(window_.dataPtr());
    }
    const unsigned char* row = stored(window_.dataPtr());
    for (Band& band : bands_) {
        band.newest = band.newest + 1 == band.depth ? 0 : band.newest + 1;
        const std::size_t bytes = std::size_t(band.count) * std::size_t(storeBytes_);
        std::memcpy(store_.get() + band.at + std::size_t(band.newest) * bytes,
                    row + std::size_t(band.first) * std::size_t(storeBytes_), bytes);
    }
}

template <Layout L, bool Interpolate>
void YShearOf<L, Interpolate>::build(RowProviderInterface* input, double s, const ImagePixel& fill, int width,
                                     bool alpha)
{
    alpha_ = alpha;
    if constexpr (L == Layout::Gray)
        construct(input, s, fill, width, RgbGrayModel(), 1, Attributes::kPixelGray, !Interpolate,
                  "GrayYShearInterpolated");
    else
        construct(input, s, fill, width, RgbModel(colourOnly(input, alpha) ? 24 : 32), 4, Attributes::kPixelRgba,
                  !Interpolate, Interpolate ? "RgbYShearInterpolated" : "RgbYShearRounded");
    if constexpr (Interpolate) {
        // Columns that are copied have shares of 0 and need no table.
        tables_.assign(std::size_t(width_) * 256, 0);
        for (const Run& run : runs_) {
            if (run.copied)
                continue;
            for (int x = run.first; x < run.first + run.count; ++x) {
                double t = s >= 0 ? s * x : s * (double(x) - (width_ - 1));
                double f = std::ceil(t) - t;
                unsigned char* table = tables_.data() + std::size_t(x) * 256;
                for (int i = 1; i < 256; ++i)
                    table[i] = shareOf(i, f);
            }
        }
        if constexpr (L == Layout::Gray) {
            grayCarries_.resize(std::size_t(width_));
            for (int x = 0; x < width_; ++x)
                grayCarries_[std::size_t(x)] = tables_[std::size_t(x) * 256 + fill_.value8()];
        } else {
            carries_.resize(std::size_t(width_));
            const std::uint8_t* f = fill_.data();
            for (int x = 0; x < width_; ++x) {
                const unsigned char* table = tables_.data() + std::size_t(x) * 256;
                std::uint32_t a = alpha_ ? table[f[3]] : 255u;
                carries_[std::size_t(x)] = std::uint32_t(table[f[0]]) | std::uint32_t(table[f[1]]) << 8 |
                                           std::uint32_t(table[f[2]]) << 16 | a << 24;
            }
        }
    }
}

template <Layout L, bool Interpolate>
void YShearOf<L, Interpolate>::blendRun(const Run& run, const unsigned char* from, unsigned char* out)
{
    // `from` addresses column x at x - run.first.
    const int end = run.first + run.count;
    if (run.copied) {
        // Shares of 0: the carries keep their values and the pixels pass unchanged.
        if (out)
            deliver(out, run, from);
        return;
    }
    if constexpr (L == Layout::Gray) {
        unsigned char* carries = grayCarries_.data();
        for (int x = run.first; x < end; ++x) {
            const unsigned char v = from[x - run.first];
            const unsigned char part = tables_[std::size_t(x) * 256 + v];
            if (out)
                out[x] = static_cast<unsigned char>(v - part + carries[x]);
            carries[x] = part;
        }
    } else {
        // Pixels of three or four bytes, each loop with its own fixed step.
        auto blend = [&](auto step) {
            constexpr std::size_t kStep = decltype(step)::value;
            for (int x = run.first; x < end; ++x) {
                const unsigned char* p = from + std::size_t(x - run.first) * kStep;
                const unsigned char* table = tables_.data() + std::size_t(x) * 256;
                std::uint32_t a = kStep == 4 && alpha_ ? table[p[kStep - 1]] : 255u;
                std::uint32_t part = std::uint32_t(table[p[0]]) | std::uint32_t(table[p[1]]) << 8 |
                                     std::uint32_t(table[p[2]]) << 16 | a << 24;
                if (out) {
                    std::uint32_t v;
                    if constexpr (kStep == 4)
                        std::memcpy(&v, p, 4);
                    else
                        v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | 0xFF000000u;
                    v = v - part + carries_[std::size_t(x)];
                    std::memcpy(out + std::size_t(x) * 4, &v, 4);
                }
                carries_[std::size_t(x)] = part;
            }
        };
        if (storeBytes_ == 3)
            blend(std::integral_constant<std::size_t, 3>{});
        else
            blend(std::integral_constant<std::size_t, 4>{});
    }
}

template <Layout L, bool Interpolate> void YShearOf<L, Interpolate>::blendRow(unsigned char* out)
{
    for (const Run& run : runs_) {
        if (windowRows_ - 1 - run.offset >= kAhead)
            __builtin_prefetch(rowOf(run, kAhead));
        blendRun(run, rowOf(run), out);
    }
}

template <Layout L, bool Interpolate> void YShearOf<L, Interpolate>::blendBatch(int rows)
{
    const std::size_t bytes = std::size_t(bytesPerRow());
    batch_.resize(std::size_t(kBatchRows) * bytes);
    // Run after run, each through all the rows of the batch, so that its columns' tables stay in the cache; a
    // column's rows are blended in order, so its carry passes from one to the next as row after row would.
    for (std::size_t r = 0; r < runs_.size(); ++r) {
        const Run& run = runs_[r];
        if (r + kAhead < runs_.size())
            for (int j = 0; j < rows; ++j)
                __builtin_prefetch(rowOf(runs_[r + kAhead], j - (rows - 1)));
        for (int j = 0; j < rows; ++j)
            blendRun(run, rowOf(run, j - (rows - 1)), batch_.data() + std::size_t(j) * bytes);
    }
    batchNext_ = 0;
    batchRows_ = rows;
}

template <Layout L, bool Interpolate> void YShearOf<L, Interpolate>::getNextRow(DataBuffer& row)
{
    unsigned char* out = row.dataPtr();
    if (windowRows_ == 1 && window_.numBytes() == bytesPerRow()) {
        // No column moves: the rows pass straight through.
        if (inputRowsRead_ < inputHeight_) {
            firstInput_->getNextRow(row);
            ++inputRowsRead_;
        } else {
            fillRow(out);
        }
        ++outputRow_;
        return;
    }
    if constexpr (Interpolate) {
        if (batchNext_ == batchRows_) {
            // Rows asked for beyond the end come one at a time.
            const int rows = std::clamp(outputSize_.height - outputRow_, 1, kBatchRows);
            for (int i = 0; i < rows; ++i)
                load();
            blendBatch(rows);
        }
        const std::size_t bytes = std::size_t(bytesPerRow());
        std::memcpy(out, batch_.data() + std::size_t(batchNext_++) * bytes, bytes);
    } else {
        load();
        for (const Run& run : runs_) {
            deliver(out, run, rowOf(run));
            if (windowRows_ - 1 - run.offset >= kAhead)
                __builtin_prefetch(rowOf(run, kAhead));
        }
    }
    ++outputRow_;
}

template <Layout L, bool Interpolate> void YShearOf<L, Interpolate>::skipRows(int rows)
{
    // Rows already blended in the batch go first.
    const int blended = std::clamp(batchRows_ - batchNext_, 0, std::max(rows, 0));
    batchNext_ += blended;
    outputRow_ += blended;
    rows -= blended;
    for (int i = 0; i < rows; ++i) {
        load();
        if constexpr (Interpolate)
            blendRow(nullptr);
    }
    outputRow_ += rows;
}

template class YShearOf<Layout::Gray, false>;
template class YShearOf<Layout::Gray, true>;
template class YShearOf<Layout::Rgba, false>;
template class YShearOf<Layout::Rgba, true>;

RowProviderInterface* newPipelinedYShear(RowProviderInterface* input, const double& s, ImagePixel fill,
                                         Shear::Quality quality, bool transparency)
{
    if (!input || !input->dataModel())
        return nullptr;
    if (auto* filter = dynamic_cast<ImageFilter*>(input))
        filter->convertColor(fill);
    input = withPlainDataColors(input);
    const DataModel& model = *input->dataModel();
    const bool interpolate = quality == Shear::Interpolated;
    bool rgba = false;
    switch (model.dataModelType()) {
    case Attributes::kModelData:
        if (model.bitsPerPixel() != Attributes::kBits1 && model.bitsPerPixel() != Attributes::kBits8)
            return nullptr;
        fill = ImagePixel(Attributes::kPixelGray, fill.data(), 16);
        break;
    case Attributes::kModelBitonal: break;
    case Attributes::kModelGray:
        if (transparency && grayWithAlphaBelow(model, 255)) {
            rgba = true;
            transparency = true;
        }
        break;
    case Attributes::kModelRgb:
    case Attributes::kModelPalette: rgba = true; break;
    default: return nullptr;
    }
    if (rgba)
        return interpolate ? static_cast<RowProviderInterface*>(new RgbYShearInterpolated(input, s, fill, transparency))
                           : new RgbYShearRounded(input, s, fill, transparency);
    return interpolate ? static_cast<RowProviderInterface*>(new GrayYShearInterpolated(input, s, fill))
                       : new GrayYShearRounded(input, s, fill);
}

} // namespace Ovin
