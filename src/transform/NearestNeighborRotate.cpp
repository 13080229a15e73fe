/*
 * Transforms an image by a matrix, giving each output pixel one input sample or the fill colour.
 * The constructor sizes the output around the mapped corners, derives the output-to-input matrix
 * and a 16.16 step per output column, and pastes the input into a tiled copy, since a slanted walk
 * crosses input rows. Each getNextRow maps the start of its row, has clipLine find the columns
 * whose samples lie in the copy, and lets sampleRow or oneBitRow write those. Rows come in order,
 * as row_ advances by one a call, and x_, y_ and the span describe the current row only.
 */
#include <ovin/transform/NearestNeighborRotate.h>

#include <ovin/blit/BlitterFactories.h>
#include <ovin/blit/Blitters.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/rows/ImageFilter.h>
#include <ovin/rows/ImageFilterException.h>

#include "base/Rounding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace Ovin {

namespace {

constexpr std::int64_t kOne = 65536; // one pixel in 16.16 fixed point
constexpr double kIntMax = std::numeric_limits<int>::max();

[[noreturn]] void refuse()
{
    throw new ImageFilterException(AsciiStringBuffer("NearestNeighborRotate"), ImageFilterException::kStageFailure);
}

Point2d mapped(const Matrix2d& m, double x, double y)
{
    return Point2d(m.m00 * x + m.m01 * y + m.m02, m.m10 * x + m.m11 * y + m.m12);
}

// floor(a / b) for b > 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    // Integer division truncates towards zero, so a negative a is turned round first: -3 by 2
    // becomes -((3 + 1) / 2) = -2.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The indexes i in [0, last] at which start + sign * floor(step * i / 65536) lies in [0, limit]; false when none.
bool insideRange(std::int64_t start, int sign, std::int64_t step, int limit, std::int64_t last, std::int64_t& first,
                 std::int64_t& end)
{
    // The walked distance q = floor(step * i / 65536) must lie in [lo, hi].
    const std::int64_t lo = sign > 0 ? -start : start - limit;
    // With start 10, limit 99 and sign -1, lo is -89 and hi is 10: ten pixels can be walked before
    // the sample drops below 0.
    const std::int64_t hi = sign > 0 ? limit - start : start;
    if (hi < 0 || lo > hi)
        return false;
    first = 0;
    end = last;
    // Without a step q stays 0, and hi is at least 0 here, so lo alone decides. Returning now also
    // keeps a zero divisor out of the lines below.
    if (step == 0)
        return lo <= 0;
    // Rounded up to the first index that reaches lo, while end is the last index before hi + 1. At
    // step 32768, half a pixel, lo 3 gives first 6 and hi 3 gives end 7.
    if (lo > 0)
        first = (lo * kOne + step - 1) / step;
    end = std::min(last, ((hi + 1) * kOne - 1) / step);
    return first <= end;
}

} // namespace

// Takes over input at once, so a refusal deletes it as well.
NearestNeighborRotate::NearestNeighborRotate(RowProviderInterface* input, const Matrix2d& matrix, ImagePixel fillColor)
    : fillColor_(fillColor)
{
    std::unique_ptr<RowProviderInterface> rows(input);
    if (!rows || !rows->dataModel())
        refuse();
    // The paste below deletes the rows, and with them a model that they may own.
    const std::unique_ptr<DataModel> kept(rows->dataModel()->clone());
    const DataModel& model = *kept;
    bits_ = DataModel::bitsPerPixel(model.bitsPerPixel());
    if (bits_ > 64)
        refuse();
    const Size in = rows->size();
    const double w = in.width, h = in.height;
    const Point2d corners[4] = {Point2d(0.0, 0.0), Point2d(w, 0.0), Point2d(w, h), Point2d(0.0, h)};

    double minX = std::numeric_limits<double>::max(), minY = minX;
    for (const Point2d& corner : corners) {
        const Point2d p = mapped(matrix, corner.x, corner.y);
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
    }
    const Matrix2d placed = Matrix2d::translation(Vector2d(-minX, -minY)) * matrix;
    Point2d d[4];
    std::int64_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    for (int k = 0; k < 4; ++k) {
        d[k] = mapped(placed, corners[k].x, corners[k].y);
        const std::int64_t x = roundHalfUp(d[k].x), y = roundHalfUp(d[k].y);
        xmin = k ? std::min(xmin, x) : x;
        xmax = k ? std::max(xmax, x) : x;
        ymin = k ? std::min(ymin, y) : y;
        ymax = k ? std::max(ymax, y) : y;
    }
    // Both end pixels count: corners at 0 and 100 give a width of 101. The int range is tested
    // before the casts that follow.
    const std::int64_t width = xmax - xmin + 1, height = ymax - ymin + 1;
    if (width > kIntMax || height > kIntMax || DataModel::bytesPerRowLong(width, model.bitsPerPixel()) > kIntMax)
        refuse();
    outputSize_ = Size(static_cast<int>(width), static_cast<int>(height));
    outputToInput_.setToAlignCoordSys(d[0], d[1] - d[0], d[3] - d[0], corners[0], corners[1] - corners[0],
                                      corners[3] - corners[0]);
    rowBytes_ = DataModel::bytesPerRow(outputSize_.width, model.bitsPerPixel());

    const Point2d p0 = mapped(outputToInput_, 0, 1);
    const Point2d p1 = mapped(outputToInput_, outputSize_.width - 1, 1);
    // The matrix is affine, so a step found on one row holds for the others. Magnitude and sign
    // are kept apart so that the fractions stay non-negative: -0.5 pixel a column becomes xStep_
    // 32768 with xSign_ -1.
    xStep_ = roundHalfUp((p1.x - p0.x) / outputSize_.width * kOne);
    yStep_ = roundHalfUp((p1.y - p0.y) / outputSize_.width * kOne);
    if (xStep_ < 0)
        xStep_ = -xStep_, xSign_ = -1;
    if (yStep_ < 0)
        yStep_ = -yStep_, ySign_ = -1;
    // One pixel a step at most, and a walk that moves at all (a one-pixel row need not).
    if (!std::isfinite(p0.x) || !std::isfinite(p0.y) || !std::isfinite(p1.x) || !std::isfinite(p1.y) || xStep_ > kOne ||
        yStep_ > kOne || (xStep_ == 0 && yStep_ == 0 && outputSize_.width > 1))
        refuse();

    // The fill colour has to be in the terms of the rows' model before the copy is built with it;
    // for BGRA order that includes swapping its first and third bytes.
    if (auto* filter = dynamic_cast<ImageFilter*>(rows.get()))
        filter->convertColor(fillColor_);
    if (fillColor_.type() == DataModelAttributes::kPixelRgba && model.channelOrder() == DataModelAttributes::kOrderBgra)
        std::swap(fillColor_.data()[0], fillColor_.data()[2]);
    copy_ = std::make_unique<TiledImage>();
    copy_->construct_temporary(in, &model, fillColor_, DataModel::kTileDefault);
    copy_->paste(rows.release(), Offset(0, 0), false);
    copier_.reset(newPixelCopier(model.bitsPerPixel(), false, nullptr));

    // One band of tiles across the copy in the direction that rows run, two when they slant.
    const double dx = outputToInput_.m00 * outputSize_.width, dy = outputToInput_.m10 * outputSize_.width;
    int tileRows = 0, tileColumns = 0;
    copy_->numTiles(tileRows, tileColumns);
    int cached = std::abs(dx) > std::abs(dy) ? tileColumns * (dy != 0 ? 2 : 1) : tileRows * (dx != 0 ? 2 : 1);
    context_ = std::make_unique<ImageContext>(
        copy_->createContext(ImageContext::kReadOnly, copy_->size(), Offset(0, 0), std::max(cached, 1)));
    xLimit_ = copy_->size().width - 1;
    yLimit_ = copy_->size().height - 1;
    // Read back from the copy, so the margins that getNextRow draws match the copy's own clear
    // colour.
    fillColor_ = copy_->clearColor();
}

NearestNeighborRotate::~NearestNeighborRotate()
{
    // The context was created from the copy, so it goes first.
    context_.reset();
    copy_.reset();
}

// Gives the whole row, with end one past the last column, because getNextRow writes the fill
// colour wherever there is no sample.
bool NearestNeighborRotate::getNextSpan(int& start, int& end)
{
    start = 0;
    end = outputSize_.width;
    return false;
}

void NearestNeighborRotate::rotate(Offset& point) const
{
    const Point2d p = mapped(outputToInput_.inverse(), point.x, point.y);
    point = Offset(roundHalfUp(p.x), roundHalfUp(p.y));
}

// Finds the position at index i without walking there: with x_ 10, xSign_ -1 and xStep_ 32768,
// index 3 gives 10 - 1 = 9.
std::int64_t NearestNeighborRotate::sampleX(std::int64_t i) const
{
    return x_ + xSign_ * floorDiv(xStep_ * i, kOne);
}

std::int64_t NearestNeighborRotate::sampleY(std::int64_t i) const
{
    return y_ + ySign_ * floorDiv(yStep_ * i, kOne);
}

bool NearestNeighborRotate::clipLine(Offset& start, Offset& end)
{
    // The walk is monotone along each axis, so the samples inside form one run of indexes: intersect the runs of
    // the two axes. Grazing a corner between samples leaves none.
    const std::int64_t last = outputSize_.width - 1;
    std::int64_t xFirst = 0, xEnd = 0, yFirst = 0, yEnd = 0;
    if (!insideRange(x_, xSign_, xStep_, xLimit_, last, xFirst, xEnd) ||
        !insideRange(y_, ySign_, yStep_, yLimit_, last, yFirst, yEnd))
        return false;
    const std::int64_t first = std::max(xFirst, yFirst), final = std::min(xEnd, yEnd);
    if (first > final)
        return false;
    spanStart_ = static_cast<int>(first);
    spanEnd_ = static_cast<int>(final);
    start = Offset(static_cast<int>(sampleX(first)), static_cast<int>(sampleY(first)));
    end = Offset(static_cast<int>(sampleX(final)), static_cast<int>(sampleY(final)));
    return true;
}

void NearestNeighborRotate::getNextRow(DataBuffer& buffer)
{
    unsigned char* out = buffer.dataPtr();
    const Point2d p = mapped(outputToInput_, 0, row_);
    x_ = roundHalfUp(p.x);
    y_ = roundHalfUp(p.y);
    spanStart_ = 0;
    spanEnd_ = outputSize_.width - 1;
    Offset start(static_cast<int>(x_), static_cast<int>(y_)), end = start;
    ++row_;
    // The fill goes down first across the full width: samples then replace only the span, and a
    // row that misses the copy is already complete at the return below.
    copier_->draw(out, 0, fillColor_, outputSize_.width);
    if (!clipLine(start, end))
        return;
    switch (bits_) {
    case 1: oneBitRow(out); break;
    case 8: sampleRow<std::uint8_t>(out); break;
    case 16: sampleRow<std::uint16_t>(out); break;
    case 32: sampleRow<std::uint32_t>(out); break;
    default: sampleRow<std::uint64_t>(out); break;
    }
}

// Walks the span that clipLine set, moving one pixel on when the accumulated fraction reaches
// kOne. A single subtraction is enough because the constructor refuses steps above kOne. At xStep_
// 49152 from index 0 the fractions run 0, 49152, 32768, 16384, 0 while x has moved 0, 0, 1, 2, 3
// pixels, the same places that sampleX gives.
template <class Sample> void NearestNeighborRotate::sampleRow(unsigned char* out)
{
    std::int64_t x = sampleX(spanStart_), y = sampleY(spanStart_);
    std::int64_t xFraction = xStep_ * spanStart_ % kOne, yFraction = yStep_ * spanStart_ % kOne;
    for (int i = spanStart_; i <= spanEnd_; ++i) {
        Sample value;
        const int cx = static_cast<int>(x), cy = static_cast<int>(y);
        if constexpr (sizeof(Sample) == 1)
            value = context_->get8(cx, cy);
        else if constexpr (sizeof(Sample) == 2)
            value = context_->get16(cx, cy);
        else if constexpr (sizeof(Sample) == 4)
            value = context_->get32(cx, cy);
        else
            value = context_->get64(cx, cy);
        // Copied as bytes, so out need not be aligned for Sample.
        std::memcpy(out + static_cast<std::size_t>(i) * sizeof(Sample), &value, sizeof(Sample));
        xFraction += xStep_;
        if (xFraction >= kOne)
            x += xSign_, xFraction -= kOne;
        yFraction += yStep_;
        if (yFraction >= kOne)
            y += ySign_, yFraction -= kOne;
    }
}

void NearestNeighborRotate::oneBitRow(unsigned char* out)
{
    std::int64_t x = sampleX(spanStart_), y = sampleY(spanStart_);
    std::int64_t xFraction = xStep_ * spanStart_ % kOne, yFraction = yStep_ * spanStart_ % kOne;
    for (int i = spanStart_; i <= spanEnd_; ++i) {
        // The leftmost pixel is the top bit: column 10 is bit 0x20 of byte 1. A zero sample has to
        // clear its bit, since the fill may have set it.
        const unsigned char bit = static_cast<unsigned char>(0x80 >> (i % 8));
        if (context_->get1(static_cast<int>(x), static_cast<int>(y)))
            out[i / 8] |= bit;
        else
            out[i / 8] &= static_cast<unsigned char>(~bit);
        xFraction += xStep_;
        if (xFraction >= kOne)
            x += xSign_, xFraction -= kOne;
        yFraction += yStep_;
        if (yFraction >= kOne)
            y += ySign_, yFraction -= kOne;
    }
}

} // namespace Ovin
