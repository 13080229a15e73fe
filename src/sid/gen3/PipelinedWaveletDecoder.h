#pragma once

#include "sid/gen3/Pipe.h"
#include "sid/support/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Sid {

/// Rebuilds the pixels of a region from wavelet coefficients, strip by strip from the top, clamped to
/// a range and written pixel-interleaved. Memory grows with the region's width, not the image's height.
class PipelinedWaveletDecoder {
public:
    /// Output sample types.
    enum OutputType : int { kUint8 = 5, kSint8 = 6, kUint16 = 7, kSint16 = 8 };

    /// Null when the region is empty or leaves the image of height x width, there are no components,
    /// an image with levels has fewer than three rows or columns, or memory runs out. `source` is the
    /// caller's and must outlive the decoder.
    static std::unique_ptr<PipelinedWaveletDecoder> create(const GeomRect<int, true>& region, std::uint8_t levels,
                                                           unsigned int height, unsigned int width,
                                                           std::uint16_t components, std::int8_t levelOffset,
                                                           const Gen3CoefficientSource& source);
    virtual ~PipelinedWaveletDecoder() = default;

    void setPostProcParms(int lowest, int highest, int type);
    void setStripHeight(unsigned int rows) { stripHeight_ = rows; }
    /// 2012 without memory.
    Status begin();
    /// Sizes the output for the strip height and decodes the first rows: 2009 for a zero strip height,
    /// 2014 for an output type without a conversion, 2012 without memory.
    Status doStripHeightPrep();
    /// Rows strip.y0..strip.y1 of the region (strips follow one another from the region's top, each at
    /// most the strip height plus two rows), component fastest, then column, then row. `out` points into
    /// the decoder's buffer until the next call. 2009 for a strip out of order, else the pipeline's status.
    Status decodeStrip(const GeomRect<int, true>& strip, char*& out);
    Status end();

private:
    PipelinedWaveletDecoder() = default;
    Status decodeALittleStrip(const GeomRect<int, true>& rows, std::size_t rowOffset);
    template <class Sample> void copyBuffer(unsigned char* out, int rows) const;

    std::unique_ptr<Pipe> pipe_;
    GeomRect<int, true> region_;
    std::uint16_t components_ = 0;
    int lowest_ = 0;
    int highest_ = 255;
    int type_ = kUint8;
    unsigned int stripHeight_ = 0;
    std::vector<int> lineStore_;
    std::vector<int*> lines_;
    std::vector<unsigned char> output_;
    std::size_t rowBytes_ = 0;
    int firstHeld_ = 0; // region row at the start of the output buffer
    int lastDecoded_ = 0;
    std::size_t pendingRows_ = 0;   // rows decoded past the last strip
    std::size_t pendingOffset_ = 0; // where they lie in the buffer, in rows
};

} // namespace Sid
