#pragma once

// The wavelet levels of a JPEG 2000 file, from which a scaled read of its whole frame can start.

#include <ovin/base/Extents.h>

#include <optional>
#include <string>

namespace SampleHost {

/// A level of a file's own: `levels` halvings down from the full frame, `size` samples, which the library's scaled
/// read gives one for one at `scale`; its first sample lies on the full frame's sample `first`.
struct WaveletLevel {
    int levels = 0;
    Ovin::Size size;
    double scale = 1;
    Ovin::Offset first;
};

/// The deepest level of the JPEG 2000 file `path`, whose whole frame is `full`, that is still at least as fine as
/// `target` on both axes; none when its components are subsampled or mapped by a palette, when no level is, or when
/// its header cannot be read.
std::optional<WaveletLevel> levelFor(const std::string& path, Ovin::Size full, Ovin::Size target);

} // namespace SampleHost
