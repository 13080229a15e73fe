#pragma once

#include "sid/support/Pixel.h"
#include "sid/support/UtilSync.h"

#include <memory>
#include <vector>

namespace Sid {

/// Band-sequential scratch memory for decoded strips: one growing block per band.
class ReusableBSQBuffer {
public:
    /// Throws `UtilException` 8 without memory.
    explicit ReusableBSQBuffer(const BandPixel& pixel);
    ~ReusableBSQBuffer();
    ReusableBSQBuffer(const ReusableBSQBuffer&) = delete;
    ReusableBSQBuffer& operator=(const ReusableBSQBuffer&) = delete;

    /// Room for `pixels` samples in every band; false when any band cannot grow or the size does not fit.
    bool safeResize(unsigned int pixels);
    bool didRealloc() const { return reallocated_; }
    /// One pointer per band, as scene buffers take them.
    void** getData() const { return const_cast<void**>(bandData_.data()); }
    void* getBandData(int band) const { return bandData_[band]; }
    void memset(std::uint8_t value);
    const BandPixel& getPixelProps() const { return pixel_; }

private:
    std::vector<std::unique_ptr<ReusableBuffer>> bands_;
    BandPixel pixel_;
    std::vector<void*> bandData_;
    bool reallocated_ = false;
};

} // namespace Sid
