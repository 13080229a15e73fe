#pragma once

#include "blit/PixelWords.h"

#include <ovin/blit/Blitters.h>
#include <ovin/pixel/ImagePixel.h>

namespace Ovin::Blit {

/// Copies and fills of 8 to 128 bits. `draw` fills with the leading value bytes and makes no transparency test.
template <int Bytes, class Test = Opaque> class PixelCopierOf final : public PixelCopier {
public:
    explicit PixelCopierOf(Test test = {}) : test_(test) {}

    void copy(unsigned char* destination, int destinationStart, unsigned char* source, int sourceStart,
              int count) override
    {
        copyForward<Bytes>(destination + at<Bytes>(destinationStart), source + at<Bytes>(sourceStart), count, test_);
    }

    void draw(unsigned char* destination, int destinationStart, ImagePixel value, int count) override
    {
        fill<Bytes>(destination + at<Bytes>(destinationStart), value.data(), count);
    }

private:
    Test test_;
};

/// 1-bit copies; the transparent copier OR-s the source into the destination. `draw` sets the bits for a
/// non-zero byte 0 of the value and clears them for zero.
template <bool kTransparent> class OneBitPixelCopierOf final : public PixelCopier {
public:
    void copy(unsigned char* destination, int destinationStart, unsigned char* source, int sourceStart,
              int count) override;
    void draw(unsigned char* destination, int destinationStart, ImagePixel value, int count) override;
};

using OneBitPixelCopier = OneBitPixelCopierOf<false>;
using OneBitTransparentPixelCopier = OneBitPixelCopierOf<true>;

} // namespace Ovin::Blit
