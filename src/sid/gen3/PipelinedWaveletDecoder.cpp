/*
 * Turns synthesised rows into clamped, pixel-interleaved output, at most two rows at a time. The
 * order of calls is create, begin, doStripHeightPrep, which decodes the first rows, then
 * decodeStrip for adjoining strips from the top, and end. Rows go from pipe_ into lineStore_, one
 * plane per component, and from there through copyBuffer into output_. firstHeld_, lastDecoded_
 * and the pending counts tie rows of the region to places in output_.
 */
#include "sid/gen3/PipelinedWaveletDecoder.h"

#include "sid/gen3/Gen3Status.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Sid {

namespace {

int bytesPerSample(int type)
{
    switch (type) {
    case PipelinedWaveletDecoder::kUint8:
    case PipelinedWaveletDecoder::kSint8: return 1;
    case PipelinedWaveletDecoder::kUint16:
    case PipelinedWaveletDecoder::kSint16: return 2;
    default: return 0;
    }
}

} // namespace

std::unique_ptr<PipelinedWaveletDecoder> PipelinedWaveletDecoder::create(const GeomRect<int, true>& region,
                                                                         std::uint8_t levels, unsigned int height,
                                                                         unsigned int width, std::uint16_t components,
                                                                         std::int8_t levelOffset,
                                                                         const Gen3CoefficientSource& source)
{
    if (components == 0 || region.isEmpty() || region.x0 < 0 || region.y0 < 0 ||
        static_cast<unsigned>(region.x1) >= width || static_cast<unsigned>(region.y1) >= height)
        return nullptr;
    if (levels > 0 && (height < 3 || width < 3))
        return nullptr;
    std::unique_ptr<PipelinedWaveletDecoder> decoder(new (std::nothrow) PipelinedWaveletDecoder);
    if (!decoder)
        return nullptr;
    decoder->pipe_ = Pipe::create(levels, levelOffset, components, region, height, width, source);
    if (!decoder->pipe_)
        return nullptr;
    decoder->region_ = region;
    decoder->components_ = components;
    return decoder;
}

void PipelinedWaveletDecoder::setPostProcParms(int lowest, int highest, int type)
{
    lowest_ = lowest;
    highest_ = highest;
    type_ = type;
}

Status PipelinedWaveletDecoder::begin()
{
    try {
        const std::size_t width = static_cast<std::size_t>(region_.getWidth());
        // Room for two rows per component, the most that one decodeALittleStrip call asks for.
        lineStore_.assign(std::size_t{components_} * width * 2, 0);
        lines_.resize(components_);
        for (std::size_t c = 0; c < components_; ++c)
            lines_[c] = lineStore_.data() + c * width * 2;
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    }
    return kSuccess;
}

Status PipelinedWaveletDecoder::doStripHeightPrep()
{
    // lines_ is empty until begin has run, so this also refuses calls made too early.
    if (stripHeight_ == 0 || lines_.empty())
        return kGen3BadRequest;
    const int bytes = bytesPerSample(type_);
    if (bytes == 0)
        return kGen3BadOutputType;
    // Fixed here from the current type, so the sample type must be set beforehand.
    rowBytes_ = static_cast<std::size_t>(region_.getWidth()) * components_ * bytes;
    try {
        // A strip may have stripHeight_ + 2 rows, and decoding in pairs can run one row past its
        // end, hence the 3 extra rows.
        output_.assign((std::size_t{stripHeight_} + 3) * rowBytes_, 0);
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    }
    firstHeld_ = region_.y0;
    // The first step ends on an odd row where the region allows, so later pairs begin on even
    // ones: y0 = 4 decodes 4 and 5, y0 = 5 decodes 5 alone.
    lastDecoded_ = std::min(region_.y1, region_.y0 | 1);
    return decodeALittleStrip(GeomRect<int, true>(region_.x0, region_.y0, region_.x1, lastDecoded_), 0);
}

Status PipelinedWaveletDecoder::decodeStrip(const GeomRect<int, true>& strip, char*& out)
{
    if (output_.empty() || strip.y0 != firstHeld_ || strip.y1 < strip.y0 || strip.y1 > region_.y1 ||
        static_cast<unsigned>(strip.y1 - strip.y0) > stripHeight_ + 1)
        return kGen3BadRequest;
    if (pendingRows_ > 0)
        std::memmove(output_.data(), output_.data() + pendingOffset_ * rowBytes_, pendingRows_ * rowBytes_);
    // Cleared once moved, so that a repeated call after a failed decode does not shift the buffer
    // again.
    pendingRows_ = 0;
    while (lastDecoded_ < strip.y1) {
        const int first = lastDecoded_ + 1;
        const int last = std::min(lastDecoded_ + 2, region_.y1);
        if (const Status status = decodeALittleStrip(GeomRect<int, true>(region_.x0, first, region_.x1, last),
                                                     static_cast<std::size_t>(first - firstHeld_)))
            return status;
        lastDecoded_ = last;
    }
    out = reinterpret_cast<char*>(output_.data());
    // Rows decoded past this strip wait at the front of the buffer for the next one. They are moved on
    // the next call, since `out` must stay valid until then.
    pendingRows_ = static_cast<std::size_t>(lastDecoded_ - strip.y1);
    // With a region from row 0 and a strip of 0..2, rows 0 to 3 are decoded. Row 3 is then pending
    // at offset 3, and the next call moves it to the front, where firstHeld_ = 3 expects it.
    pendingOffset_ = static_cast<std::size_t>(strip.getHeight());
    firstHeld_ = strip.y1 + 1;
    return kSuccess;
}

Status PipelinedWaveletDecoder::end()
{
    // The pipe is built only in create, so the decoder cannot be started again after this. With
    // output_ empty, decodeStrip returns kGen3BadRequest.
    pipe_.reset();
    lineStore_.clear();
    lines_.clear();
    output_.clear();
    return kSuccess;
}

// Component c of column x lands at sample x * components + c of its row: with 3 components of 16
// bits, component 1 of column 2 starts at byte 14.
template <class Sample> void PipelinedWaveletDecoder::copyBuffer(unsigned char* out, int rows) const
{
    const std::size_t width = static_cast<std::size_t>(region_.getWidth());
    const std::size_t components = components_;
    // In locals: the byte stores could alias the members.
    const int lowest = lowest_;
    const int highest = highest_;
    for (int r = 0; r < rows; ++r) {
        unsigned char* to = out + r * width * components * sizeof(Sample);
        for (std::size_t c = 0; c < components; ++c) {
            const int* line = lines_[c] + r * width;
            for (std::size_t x = 0; x < width; ++x) {
                // Clamping comes before the narrowing cast, so lowest_..highest_ must fit Sample
                // for values to survive it.
                const Sample value = static_cast<Sample>(std::min(std::max(line[x], lowest), highest));
                std::memcpy(to + (x * components + c) * sizeof(Sample), &value, sizeof(Sample));
            }
        }
    }
}

Status PipelinedWaveletDecoder::decodeALittleStrip(const GeomRect<int, true>& rows, std::size_t rowOffset)
{
    if (bytesPerSample(type_) == 0)
        return kGen3BadOutputType;
    if (const Status status = pipe_->fillPipe(rows, lines_.data(), static_cast<unsigned>(region_.getWidth())))
        return status;
    unsigned char* at = output_.data() + rowOffset * rowBytes_;
    const int count = rows.getHeight();
    switch (type_) {
    case kUint8: copyBuffer<std::uint8_t>(at, count); break;
    case kSint8: copyBuffer<std::int8_t>(at, count); break;
    case kUint16: copyBuffer<std::uint16_t>(at, count); break;
    // Only kSint16 gets here, since the check at the top refused types without a size.
    default: copyBuffer<std::int16_t>(at, count); break;
    }
    return kSuccess;
}

} // namespace Sid
