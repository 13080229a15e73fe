#include "formats/jpeg2000/BandDecoder.h"

#include "formats/jpeg2000/CodeStreamSurvey.h"

#include <algorithm>

namespace Jpeg2000 {
namespace {

constexpr unsigned kLeastBandRows = 64;

std::uint8_t toByte(const opj_image_comp_t& component, std::int64_t value)
{
    const int precision = static_cast<int>(component.prec);
    if (component.sgnd)
        value += std::int64_t(1) << (precision - 1);
    if (precision > 8)
        value >>= precision - 8;
    else if (precision < 8)
        value = value * 255 / ((std::int64_t(1) << precision) - 1);
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 255));
}

/// Where sample `index` of a level lies in a decoded component of `count` samples there: the library keeps the
/// component's first sample at full resolution, `origin`, `factor` levels up. An index before the first takes
/// the first, the nearest.
unsigned sampleIndex(unsigned index, unsigned origin, unsigned factor, unsigned count)
{
    const auto first = unsigned(ceilShift(origin, factor));
    return std::min(index > first ? index - first : 0, count - 1);
}

/// The reference-grid point that output sample `i` of `out` over [`start`, `start + extent`) takes, `reduction`
/// levels down: the middle of the span it covers; but an output as long as the level's own samples there, or one
/// short of them, takes those samples one for one, so that a read at a level's size gives the level itself.
unsigned sourceOf(std::uint64_t i, unsigned start, unsigned extent, unsigned out, int reduction)
{
    const auto shift = static_cast<unsigned>(reduction);
    const std::uint64_t first = ceilShift(start, shift);
    const std::uint64_t count = ceilShift(std::uint64_t(start) + extent, shift) - first;
    if (shift > 0 && (out == count || out + std::uint64_t(1) == count))
        return static_cast<unsigned>((first + i) << shift);
    return start + static_cast<unsigned>((2 * i + 1) * extent / (2 * std::uint64_t(out)));
}

/// Whether `levels` levels down still hold an output of `out` samples over `extent` samples of the grid: the
/// level has as many samples there, and the output is smaller than the extent by more than half the level's step.
/// A single output sample fits in any level's one sample, but only a span of more than half a step is read from it.
bool levelHolds(unsigned extent, unsigned out, int levels)
{
    const std::uint64_t step = std::uint64_t(1) << levels;
    return ceilShift(extent, unsigned(levels)) >= out && 2 * std::uint64_t(extent) > out * step;
}

} // namespace

int levelFor(const StreamShape& shape, unsigned width, unsigned height, unsigned outWidth, unsigned outHeight)
{
    int reduction = 0;
    while (!shape.palette && reduction + 1 < shape.layout.resolutions && reduction < 30 &&
           levelHolds(width, outWidth, reduction + 1) && levelHolds(height, outHeight, reduction + 1))
        ++reduction;
    return reduction;
}

void BandDecoder::start(const StreamShape& shape, unsigned x, unsigned y, unsigned width, unsigned height, int outWidth,
                        int outHeight, int reduction, std::vector<unsigned> components)
{
    stop();
    shape_ = &shape;
    startX_ = x;
    startY_ = y;
    width_ = width;
    height_ = height;
    outWidth_ = outWidth;
    outHeight_ = outHeight;
    reduction_ = reduction;
    components_ = std::move(components);
    sourceX_.resize(static_cast<std::size_t>(outWidth));
    for (int i = 0; i < outWidth; ++i)
        sourceX_[static_cast<std::size_t>(i)] =
            sourceOf(std::uint64_t(i), startX_, width_, static_cast<unsigned>(outWidth), reduction_);
}

void BandDecoder::stop()
{
    decoder_.reset();
    bandY0_ = bandY1_ = 0;
}

unsigned BandDecoder::rowOf(int line) const
{
    return sourceOf(std::uint64_t(line), startY_, height_, static_cast<unsigned>(outHeight_), reduction_);
}

std::size_t BandDecoder::slotOf(int component) const
{
    return std::size_t(std::find(components_.begin(), components_.end(), unsigned(component)) - components_.begin());
}

std::pair<unsigned, unsigned> BandDecoder::bandHolding(unsigned y) const
{
    const StreamShape& shape = *shape_;
    const Decoder::Layout& layout = shape.layout;
    const unsigned regionEnd = startY_ + height_;
    const auto rowBytes = std::int64_t(std::max(width_ >> reduction_, 1u)) * std::int64_t(shape.components) * 4;
    // The packet headers of a tile are found only by reading those of every tile before it: everything from the
    // first tile to the end of the region is decoded at once, by a codec of its own.
    if (shape.packedHeaders)
        return {shape.y0, regionEnd};
    if (shape.tiled()) {
        // Each band is as many rows of tiles as the budget holds, at least one, decoded by a codec of its own:
        // every codec reads the main header again, which for many small tiles costs more than their samples.
        const std::int64_t tileRowBytes = rowBytes * std::int64_t(std::max(layout.tileHeight >> reduction_, 1u));
        const std::int64_t rows = std::clamp<std::int64_t>(budget_ / tileRowBytes, 1, 1 << 16);
        const std::uint64_t height = std::uint64_t(std::max(layout.tileHeight, 1u)) * std::uint64_t(rows);
        const std::uint64_t band = (y - layout.tileOriginY) / height;
        return {unsigned(std::max<std::uint64_t>(startY_, layout.tileOriginY + band * height)),
                unsigned(std::min<std::uint64_t>(regionEnd, layout.tileOriginY + (band + 1) * height))};
    }
    if (wholeAtOnce())
        return {startY_, regionEnd};
    const std::int64_t rows = std::max<std::int64_t>(budget_ / rowBytes, kLeastBandRows);
    const auto height = static_cast<unsigned>(std::min<std::int64_t>(rows << reduction_, std::int64_t(height_)));
    const unsigned y0 = startY_ + (y - startY_) / height * height;
    return {y0, std::min(regionEnd, y0 + height)};
}

bool BandDecoder::wholeAtOnce() const
{
    const StreamShape& shape = *shape_;
    const bool whole = !shape.tiled() && startX_ == shape.x0 && startY_ == shape.y0 && width_ == shape.x1 - shape.x0 &&
                       height_ == shape.y1 - shape.y0;
    // A view of a whole single-tile image is decoded at once wherever that fits the tile memory, as the
    // library's own programs hold it. In bands the library decodes the code blocks along each band's edges
    // again and faults in each band's buffers anew: a quarter more time, or more, for a third of the memory.
    const std::int64_t bytes = std::int64_t(ceilShift(width_, unsigned(reduction_))) *
                               std::int64_t(ceilShift(height_, unsigned(reduction_))) * std::int64_t(shape.components) *
                               4;
    return whole && double(bytes) + shape.records < shape.wholeDecode;
}

bool BandDecoder::hold(unsigned y)
{
    if (y >= bandY0_ && y < bandY1_)
        return true;
    const StreamShape& shape = *shape_;
    auto [y0, y1] = bandHolding(y);
    // The area decoded starts on a point of every component's grid at the level, so that each output pixel finds
    // its own sample in it, and holds at least a sample of each: the library decodes no area without one.
    unsigned x0 = shape.packedHeaders ? shape.x0 : startX_, x1 = shape.packedHeaders ? shape.x1 : startX_ + width_;
    auto align = [&](unsigned& low, unsigned& high, unsigned step, unsigned least, unsigned most) {
        const std::uint64_t span = std::uint64_t(step) << reduction_;
        low = unsigned(std::max<std::uint64_t>(least, low / span * span));
        if (high - low < span)
            high = unsigned(std::min<std::uint64_t>(most, low + span));
    };
    align(x0, x1, shape.stepX, shape.x0, shape.x1);
    align(y0, y1, shape.stepY, shape.y0, shape.y1);
    const std::int64_t bandBytes = std::int64_t(((x1 - x0) >> reduction_) + 1) *
                                   std::int64_t(((y1 - y0) >> reduction_) + 1) * std::int64_t(shape.components) * 4;
    const std::int64_t tileBytes = shape.tiled() ? std::int64_t(shape.layout.tileWidth >> reduction_) *
                                                       std::int64_t(shape.layout.tileHeight >> reduction_) *
                                                       std::int64_t(shape.components) * 4
                                                 : 0;
    if ((!wholeAtOnce() && double(std::max(bandBytes, tileBytes)) + shape.records >= double(kLargestDecode)) ||
        !decodeArea(x0, y0, x1, y1))
        return false;
    const opj_image_t& image = *decoder_->image();
    for (const unsigned component : components_)
        if (component >= image.numcomps || !image.comps[component].data)
            return false;
    bandY0_ = y0;
    bandY1_ = y1;
    placeColumns();
    return true;
}

bool BandDecoder::decodeArea(unsigned x0, unsigned y0, unsigned x1, unsigned y1)
{
    const StreamShape& shape = *shape_;
    // One codec serves every band of a single-tile file, unless a palette has changed its image; a file of
    // several tiles takes a codec per band.
    for (bool fresh = shape.tiled() || shape.palette || shape.packedHeaders || !decoder_;; fresh = true) {
        if (fresh) {
            std::string errors;
            decoder_ = Decoder::open(shape.path, shape.source, reduction_, errors);
        }
        if (decoder_ && (wholeAtOnce() ? decoder_->decodeWhole() : decoder_->decode(x0, y0, x1, y1)))
            return true;
        if (fresh) {
            stop();
            return false;
        }
    }
}

void BandDecoder::placeColumns()
{
    // Where each output column finds its sample, per component; one before the component's first column takes
    // that column, the nearest.
    const opj_image_t& image = *decoder_->image();
    const auto width = static_cast<std::size_t>(outWidth_);
    columns_.resize(components_.size() * width);
    plainColumns_.assign(components_.size(), true);
    for (std::size_t k = 0; k < components_.size(); ++k) {
        const opj_image_comp_t& c = image.comps[components_[k]];
        for (std::size_t i = 0; i < width; ++i) {
            const unsigned cx = (sourceX_[i] / c.dx) >> c.factor;
            unsigned& column = columns_[k * width + i];
            column = sampleIndex(cx, c.x0, c.factor, c.w);
            plainColumns_[k] = plainColumns_[k] && column == static_cast<unsigned>(i);
        }
    }
}

void BandDecoder::componentLine(std::size_t k, unsigned y, std::uint8_t* line) const
{
    const opj_image_t& image = *decoder_->image();
    const opj_image_comp_t& component = image.comps[components_[k]];
    const auto width = static_cast<std::size_t>(outWidth_);
    const unsigned* columns = columns_.data() + k * width;
    // A component sampled more coarsely than the image grid repeats each sample over the grid points that it
    // covers; grid points before its first row or column have none, and take the nearest, its first. A chroma
    // of 0 would be a strong colour, not none.
    const unsigned cy = (y / component.dy) >> component.factor;
    const OPJ_INT32* row =
        component.data + std::size_t(sampleIndex(cy, component.y0, component.factor, component.h)) * component.w;
    if (component.prec == 8 && !component.sgnd && plainColumns_[k]) {
        // The columns are the samples themselves: a plain loop that the compiler vectorises.
        for (std::size_t i = 0; i < width; ++i)
            line[i] = static_cast<std::uint8_t>(std::clamp<OPJ_INT32>(row[i], 0, 255));
    } else if (component.prec == 8 && !component.sgnd) {
        for (std::size_t i = 0; i < width; ++i)
            line[i] = static_cast<std::uint8_t>(std::clamp<OPJ_INT32>(row[columns[i]], 0, 255));
    } else {
        for (std::size_t i = 0; i < width; ++i)
            line[i] = toByte(component, row[columns[i]]);
    }
}

} // namespace Jpeg2000
