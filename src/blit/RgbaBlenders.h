#pragma once

#include <ovin/blit/Blitters.h>
#include <ovin/pixel/ImagePixel.h>

#include <array>
#include <cstdint>

// RGBA rows blended at one opacity for the whole object. Colour bytes 0 to 2 become a weighted sum of source and
// destination, looked up in two tables made once; the destination's alpha byte is never changed. The transparent
// variants leave destination pixels alone under source pixels of alpha 0.

namespace Ovin::Blit {

class BlendWeights {
public:
    /// `opacity` is clamped to 0 to 255 (the source's weight); the destination weighs 255 less it.
    explicit BlendWeights(int opacity);

    void blend(unsigned char* destination, unsigned char const* source) const
    {
        for (int channel = 0; channel < 3; ++channel)
            destination[channel] =
                static_cast<unsigned char>(source_[source[channel]] + destination_[destination[channel]]);
    }

    /// The source's share of each colour byte of `color`.
    std::array<std::uint8_t, 3> sourceShares(unsigned char const* color) const
    {
        return {source_[color[0]], source_[color[1]], source_[color[2]]};
    }

    std::uint8_t destinationShare(unsigned char value) const { return destination_[value]; }

private:
    std::array<std::uint8_t, 256> source_;
    std::array<std::uint8_t, 256> destination_;
};

/// Blends an image row into tile rows: forward for `kLeftRight`, reversed within the run otherwise.
template <bool kTransparent> class RgbaBlendRowSplitterOf final : public RowSplitter {
public:
    RgbaBlendRowSplitterOf(Progression progression, int opacity)
        : weights_(opacity), reverse_(progression != kLeftRight)
    {}
    void setSourceRow(unsigned char* row, int width) override;
    void setDestinationIncrement(int, int) override {}
    void copy(unsigned char* destination, int first, int sourceStart, int count) override;

private:
    BlendWeights weights_;
    bool reverse_;
    unsigned char* row_ = nullptr;
    int width_ = 0;
};

/// Blends runs of pixels, and fills by blending one colour.
template <bool kTransparent> class RgbaBlenderOf final : public PixelCopier {
public:
    explicit RgbaBlenderOf(int opacity) : weights_(opacity) {}
    void copy(unsigned char* destination, int destinationStart, unsigned char* source, int sourceStart,
              int count) override;
    void draw(unsigned char* destination, int destinationStart, ImagePixel value, int count) override;

private:
    BlendWeights weights_;
};

using RgbaBlendRowSplitter = RgbaBlendRowSplitterOf<false>;
using RgbaTransparentBlendRowSplitter = RgbaBlendRowSplitterOf<true>;
using RgbaBlender = RgbaBlenderOf<false>;
using RgbaTransparentBlender = RgbaBlenderOf<true>;

} // namespace Ovin::Blit
