#pragma once

#include "sid/gen3/Gen3PipelineInfo.h"
#include "sid/gen3/StripCache.h"
#include "sid/gen3/SubblockDecode.h"
#include "sid/stage/ImageStage.h"
#include "sid/support/Geometry.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Sid {

/// Prints one line for every sub-block decoded while set.
extern std::atomic<bool> g_listAccessedSubblocks;

/// Rows of wavelet coefficients, as the inverse wavelet pulls them.
class Gen3CoefficientSource {
public:
    virtual ~Gen3CoefficientSource() = default;
    /// Sets lines[c] to columns x0..x1 of row `row` of `band` for every component; the rows stay valid
    /// until the next request for the same band. A band past the last returns 0 and sets nothing.
    virtual Status get_line(int** lines, int, int, std::uint8_t band, std::uint32_t row, std::uint32_t x0,
                            std::uint32_t x1) const = 0;
};

/// Decodes sub-blocks on request and keeps one sub-block row of each band. One decode, one thread.
class DecodeBase : public Gen3CoefficientSource {
public:
    /// `planes` and `interrupt` (may be null) stay the caller's and must outlive the source.
    DecodeBase(const Gen3PipelineInfo& info, SubblockPlaneSource& planes, InterruptDelegate* interrupt);
    ~DecodeBase() override;

    /// Statuses: 2009 a row or column outside the band or a bad band table or transform, 2012 memory,
    /// or those of the plane source and the interrupt delegate.
    Status get_line(int** lines, int, int, std::uint8_t band, std::uint32_t row, std::uint32_t x0,
                    std::uint32_t x1) const override;
    /// The same row copied: value k of component c goes to lines[c][k * step].
    Status copy_line(int** lines, int step, int, std::uint8_t band, std::uint32_t row, std::uint32_t x0,
                     std::uint32_t x1, int) const;
    /// Copies the rectangle x0..x1, y0..y1 of a band into out[c] at ((outY + r - y0) * pitch + outX).
    Status getSubbandScene(int** out, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
                           std::uint8_t band, std::uint32_t pitch, std::uint32_t outX, std::uint32_t outY) const;
    /// Decodes a rectangle of a band into buffers (one per component, pitch = rectangle width).
    Status input_coef(int* const* buffers, std::uint8_t band, const GeomRect<int, true>& rect) const;
    Status input_coef_subband(std::uint8_t band, int* const* buffers, int pitch, const GeomRect<int, true>* rect) const;
    Status extract_coef(std::uint8_t band, std::uint32_t index, int* const* buffers, const GeomRect<int, true>& rect,
                        int pitch) const;

    std::uint16_t get_subblock_size() const { return info_.subblockSize; }
    void invalidateStripCache() { cache_.reset(); }
    const Gen3PipelineInfo& getInfo() const { return info_; }

private:
    Status checkInfo() const;
    /// Checks the request and makes the cache on first use.
    Status prepare(std::uint8_t band, std::uint32_t row, std::uint32_t x0, std::uint32_t x1) const;

    mutable std::unique_ptr<StripCache> cache_;
    const Gen3PipelineInfo& info_;
    InterruptDelegate* interrupt_;
    SubblockPlaneSource& planes_;
    mutable std::vector<SubblockPlane> records_;
    mutable std::vector<int> scratch_;
};

} // namespace Sid
