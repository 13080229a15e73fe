#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace Jpeg2000 {

/// The one door to lcms2: a transform of pixels to sRGB (gray to gray with sRGB's tone curve), released with its
/// profiles.
class ColourTransform {
public:
    /// From an ICC profile of an RGB or a gray space, with the profile's own rendering intent; null, with the
    /// reason in `why`, for a profile that cannot be read or is of another space. `gray` tells which it is.
    static std::unique_ptr<ColourTransform> fromProfile(std::span<const std::uint8_t> profile, bool& gray,
                                                        std::string& why);
    /// From CIELab relative to the white point of chromaticity (`x`, `y`).
    static std::unique_ptr<ColourTransform> fromLab(double x, double y);
    ~ColourTransform();
    ColourTransform(const ColourTransform&) = delete;
    ColourTransform& operator=(const ColourTransform&) = delete;

    /// `count` pixels of interleaved 8-bit samples (one for gray, three for RGB), into interleaved 8-bit sRGB.
    void apply(const std::uint8_t* in, std::uint8_t* out, std::size_t count) const;
    /// `count` CIELab pixels, L from 0 to 100 then a and b, into interleaved 8-bit sRGB.
    void applyLab(const double* lab, std::uint8_t* out, std::size_t count) const;

private:
    ColourTransform() = default;

    void* transform_ = nullptr;
};

} // namespace Jpeg2000
