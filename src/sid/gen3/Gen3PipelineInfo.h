#pragma once

#include "sid/support/Geometry.h"
#include "sid/support/Status.h"

#include <cstdint>
#include <vector>

// What the pixel pipeline needs to know of one image: its band table, sub-block grid and colour transform.
// The image's header reader fills it.

namespace Sid {

/// One band of the wavelet decomposition. Band 0 is the coarsest low-pass band; band b >= 1 belongs to
/// level (b - 1) / 4 + 1 counted from the coarsest, (b - 1) mod 4 being 0 for the low-pass position,
/// 1 for HL, 2 for LH and 3 for HH.
struct Gen3BandInfo {
    std::uint32_t width = 0; // coefficients
    std::uint32_t height = 0;
    std::uint32_t subblockRows = 0;
    std::uint32_t subblockColumns = 0;
    /// The coefficients that the image's support needs, inclusive, in band coordinates. Only these are
    /// coded; the others decode as zero.
    std::int32_t firstColumn = 0;
    std::int32_t lastColumn = -1;
    std::int32_t firstRow = 0;
    std::int32_t lastRow = -1;
};

struct Gen3PipelineInfo {
    std::uint16_t components = 0;
    std::uint16_t subblockSize = 0;
    std::uint8_t levels = 0;
    /// The colour transform that the encoder applied (1 none, 10 YIQ, 13 YIQK).
    int colorTransform = 1;
    /// 4 x levels + 1 entries.
    std::vector<Gen3BandInfo> bands;
};

/// One coded bit plane of one component of a sub-block, as the plane store delivers it.
struct SubblockPlane {
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    bool raw = false; // stored uncoded
    /// A plane without bytes carries no data, whatever its flags said.
    bool hasData() const { return data != nullptr && length != 0; }
};

inline constexpr int kPlanesPerBand = 32;

/// Where the coefficient source gets its plane records from.
class SubblockPlaneSource {
public:
    virtual ~SubblockPlaneSource() = default;
    /// Fills `planes` (components x 32, the record of component c, plane p at c x 32 + p) for one
    /// sub-block; records without data stay cleared. The bytes stay valid until the next call.
    virtual Status getSubblockPlanes(std::uint8_t band, std::uint32_t index, SubblockPlane* planes) = 0;
};

} // namespace Sid
