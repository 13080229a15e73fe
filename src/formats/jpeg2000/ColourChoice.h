#pragma once

#include "formats/jpeg2000/ColourTransform.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Jpeg2000 {

struct ColourSpecification;
struct Jp2Header;

/// Which of a file's components are its colours and its opacity, in which colour space, and the conversion of
/// those colours to red, green and blue.
class ColourChoice {
public:
    /// The colour spaces that are read.
    enum class Space : int { Gray, Rgb, Ycc, Cmyk, Lab, Profile };
    /// What the choice looks at in a component.
    struct ComponentShape {
        unsigned dx = 1, dy = 1, precision = 8;
        bool operator==(const ComponentShape&) const = default;
    };

    /// Chooses from the header's boxes and the components' shapes (`flaggedAlpha` says which the library marked
    /// as the opacity; `palette` that the components come through a palette); false with the cause for a file
    /// whose colours are not read.
    bool choose(const Jp2Header& jp2, std::span<const ComponentShape> components, std::span<const char> flaggedAlpha,
                bool palette, std::string& cause);

    Space space() const { return space_; }
    /// The colour channels of the space.
    unsigned channelCount() const;
    /// The bands that a frame gives: 1 for gray, 3 for RGB, 4 with the opacity.
    int bands() const
    {
        const bool gray = space_ == Space::Gray || (space_ == Space::Profile && profileGray_);
        return gray && alpha_ < 0 ? 1 : alpha_ < 0 ? 3 : 4;
    }
    /// Whether each band is a component as it stands: gray or RGB, not premultiplied.
    bool plain() const { return (space_ == Space::Gray || space_ == Space::Rgb) && !premultiplied_; }
    /// The component of colour channel `c`, in the space's order.
    int channel(unsigned c) const { return channels_[c]; }
    /// The component of band `band` of a plain choice (3 is the opacity).
    int componentOfBand(int band) const
    {
        return band == 3 ? alpha_ : channels_[space_ == Space::Gray ? 0 : std::size_t(band)];
    }
    /// The component of the opacity, -1 for none.
    int alpha() const { return alpha_; }
    bool premultiplied() const { return premultiplied_; }

    /// The colour channels' lines of `width` samples as red, green and blue.
    void convert(std::span<std::uint8_t* const> channels, std::span<std::uint8_t* const> rgb, std::size_t width);
    /// Divides colours premultiplied by their opacity (the fourth line) by it again.
    void unpremultiply(std::span<std::uint8_t* const> rgba, std::size_t width) const;

private:
    /// The space from the colour box, or without one from the components' shapes.
    bool chooseSpace(const ColourSpecification* colour, std::span<const ComponentShape> components, std::string& cause);
    /// The ranges, offsets and illuminant of CIELab colours.
    bool chooseLab(const ColourSpecification* colour, std::span<const ComponentShape> components, std::string& cause);

    Space space_ = Space::Gray;
    std::array<int, 4> channels_{}; ///< the component of each colour channel, in the space's order
    int alpha_ = -1;                ///< the component of the opacity, -1 for none
    bool premultiplied_ = false;
    bool profileGray_ = false;
    std::array<double, 6> labScale_{}; ///< per channel of CIELab, the value of sample 0 and the range
    std::unique_ptr<ColourTransform> transform_;
    std::vector<std::uint8_t> interleaved_;
    std::vector<double> lab_;
};

} // namespace Jpeg2000
