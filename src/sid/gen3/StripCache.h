#pragma once

#include "sid/gen3/Gen3ColorTransformSupport.h"
#include "sid/gen3/Gen3PipelineInfo.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Sid {

class DecodeBase;

/// One strip of decoded coefficients per band, one sub-block row high, with the inverse colour
/// transform already applied.
class StripCache {
public:
    struct Buffer {
        std::int16_t components = 0;
        std::uint32_t firstColumn = 0;
        std::uint32_t lastColumn = 0;
        std::uint32_t firstRow = 0;
        std::uint32_t lastRow = 0;
        std::vector<int*> data; // one pointer per component into `block`
        std::vector<int> block; // components x columns x rows, row-major per component

        std::uint32_t width() const { return lastColumn - firstColumn + 1; }
    };

    /// 2009 when the image's transform is unknown or needs more components than it has; 2012 on memory.
    static Status create(const Gen3PipelineInfo& info, std::unique_ptr<StripCache>& out);

    /// Makes the band's strip hold row `row` over columns x0..x1, decoding it when needed.
    Status prepareBuffer(Buffer*& out, const DecodeBase* source, std::uint8_t band, std::uint32_t row, std::uint32_t x0,
                         std::uint32_t x1);
    /// Points lines[c] at the row inside the strip.
    Status fill_line(int** lines, const DecodeBase* source, std::uint8_t band, std::uint32_t row, std::uint32_t x0,
                     std::uint32_t x1);
    /// Copies the row, value k of component c to lines[c][k * step]; a step of 0 points as `fill_line` does.
    Status copy_line(int** lines, int step, const DecodeBase* source, std::uint8_t band, std::uint32_t row,
                     std::uint32_t x0, std::uint32_t x1);

private:
    StripCache(const Gen3PipelineInfo& info) : info_(info) {}
    Status decode(Buffer& buffer, const DecodeBase* source, std::uint8_t band);

    std::unique_ptr<Gen3ColorTransformStuff> transform_;
    const Gen3PipelineInfo& info_;
    std::uint16_t subblockSize_ = 0;
    std::uint16_t components_ = 0;
    std::vector<std::unique_ptr<Buffer>> strips_;
};

} // namespace Sid
