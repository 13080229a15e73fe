#pragma once

#include "support/sid/Raster.h"

#include <array>
#include <cstdint>

// The binary adaptive arithmetic encoder of the still-image coding standard (its Annex C), with the
// 19 contexts of the bit-plane coder. Each segment is started, coded and flushed on its own; the contexts
// carry over from one segment to the next.

namespace SidEncoding {

class MqEncoder {
public:
    MqEncoder() { resetContexts(); }
    /// Context 0 in state 4, 17 in state 3, 18 in state 46, the rest in state 0; every MPS 0.
    void resetContexts();
    void setContext(int context, int state, int mps)
    {
        state_[context] = static_cast<std::uint8_t>(state);
        mps_[context] = static_cast<std::uint8_t>(mps);
    }
    void begin();
    void encode(int context, int decision);
    /// Ends the segment and returns its bytes: at least one.
    Bytes flush();

private:
    void renormalise();
    void byteOut();

    std::array<std::uint8_t, 19> state_{};
    std::array<std::uint8_t, 19> mps_{};
    std::uint32_t a_ = 0, c_ = 0;
    int ct_ = 0;
    Bytes out_; // out_[0] stands for the byte before the segment
};

} // namespace SidEncoding
