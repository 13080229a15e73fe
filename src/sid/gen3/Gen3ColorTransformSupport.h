#pragma once

#include "sid/support/Status.h"

#include <cstdint>
#include <memory>

// The reversible colour transforms of generation-3 images. They act on wavelet coefficients of any band,
// so every value is a signed 32-bit integer and nothing is clamped; arithmetic wraps modulo 2^32, which
// keeps every transform exactly invertible.

namespace Sid {

enum Gen3ColorTransform : int {
    kTransformNone = 1,
    kTransformYIQInverse = 4,
    kTransformYIQKInverse = 7,
    kTransformYIQ = 10,
    kTransformYIQK = 13,
    kTransformInvalid = 254,
};

/// Colour-space codes of the header that the transforms relate: YIQ, YIQK, and the three- and four-channel
/// spaces they convert from.
inline constexpr int kGen3SpaceYIQ = 8;
inline constexpr int kGen3SpaceYIQK = 9;
inline constexpr int kGen3SpaceRGB = 10;
inline constexpr int kGen3SpaceRGBK = 11;

class Gen3ColorTransformSupport {
public:
    /// Applies `t` to `count` samples; sample i of channel k is channels[k][i * step]. Returns 2009 for a
    /// code without an operation or for an active transform with fewer than 3 channels.
    static Status doTransform(Gen3ColorTransform t, int* const* channels, int components, int step, int count);
    /// The same over `rows` rows of `count` samples, the rows `pitch` elements apart.
    static Status doTransform(Gen3ColorTransform t, int* const* channels, int components, unsigned int pitch, int rows,
                              int step, int count);

    static void YIQ(int* const* channels, int components, int step, int count);
    static void YIQ_Inverse(int* const* channels, int components, int step, int count);
    static void YIQK(int* const* channels, int components, int step, int count);
    static void YIQK_Inverse(int* const* channels, int components, int step, int count);

    static Gen3ColorTransform getInverse(Gen3ColorTransform t);
    /// For colour-space codes: 254 when either is unusable (0, 17, 255), 1 when equal, 10 or 13 for
    /// the two forward pairs, else 0.
    static Gen3ColorTransform getDefaultTransform(int from, int to);
    static bool validateCombination(int from, int to, Gen3ColorTransform t);
    static float getDefaultKWeight(Gen3ColorTransform t);
};

/// The transform of one image.
class Gen3ColorTransformStuff {
public:
    /// Null when memory runs out.
    static std::unique_ptr<Gen3ColorTransformStuff> create(int transform, std::uint16_t components);

    Gen3ColorTransform transform = kTransformInvalid;
    std::uint32_t components = 0;
    bool active = false;
};

} // namespace Sid
