#pragma once

#include "sid/gen3/Gen3ContextTables.h"
#include "sid/gen3/Gen3PipelineInfo.h"
#include "sid/gen3/MQRun.h"

#include <cstdint>
#include <vector>

// Turns the bit planes of one sub-block into signed coefficients, every component at once.

namespace Sid {

/// The geometry of one sub-block: its size and the window of coefficients that were coded.
class SubblockImageInfo {
public:
    /// `band` must lie in the band table and `index` below its sub-block count.
    SubblockImageInfo(const Gen3PipelineInfo& info, std::uint8_t band, std::uint32_t index);

    std::uint16_t components;
    std::uint8_t band;
    std::uint32_t index;
    std::uint16_t width;
    std::uint16_t height;
    /// The coded window relative to the sub-block's corner, inclusive; first 1 and last 0 when empty.
    std::int32_t firstColumn;
    std::int32_t lastColumn;
    std::int32_t firstRow;
    std::int32_t lastRow;
};

/// State shared by the plane decoders of one sub-block.
class Subblock {
public:
    /// Throws `UtilException` with status 8 when memory runs out.
    explicit Subblock(const SubblockImageInfo& info);
    virtual ~Subblock() = default;

    virtual void next_component();

protected:
    void markSignificant(std::uint32_t* state, bool negative, bool diagonals) const;

    std::uint8_t band_;
    std::uint32_t index_;
    std::uint16_t width_;
    std::uint16_t height_;
    std::uint16_t components_;
    std::int32_t stride_;
    std::int32_t firstColumn_;
    std::int32_t lastColumn_;
    std::int32_t firstRow_;
    std::int32_t lastRow_;
    std::vector<std::uint8_t> firstPlane_;
    std::vector<std::uint8_t> lastPlane_;
    int* const* buffers_ = nullptr;
    int pitch_ = 0;
    std::uint16_t component_ = 0;
    std::uint32_t mask_ = 0;
    std::vector<std::uint32_t> states_; // components x (height + 4) x (width + 4), bordered by two words
    const ContextTable* significance_;
};

class SubblockDecode : public Subblock {
public:
    using Subblock::Subblock;

    /// Decodes every component: coefficient (x, y) of component c goes to buffers[c][y * pitch + x], for
    /// the whole width x height of the sub-block (zero outside the coded window). `planes` holds
    /// components x 32 records. Only the planes from the first with data up to the first gap count.
    void decode(const SubblockPlane* planes, int* const* buffers, int pitch);
    void decode(const SubblockPlane* planes, int* const* buffers) { decode(planes, buffers, width_); }

    /// Decodes one plane of the current component into the current bit; true.
    virtual bool decode_plane_no_dpcm_plane(MQDecoder& mq, const SubblockPlane& plane);

private:
    void zero();
    void correct();
    void decodeCodedPlane(MQDecoder& mq);
    std::uint32_t* stateOf(int x, int y) { return &states_[(component_ * (height_ + 4) + y + 2) * stride_ + x + 2]; }
};

} // namespace Sid
