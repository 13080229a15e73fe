#include "formats/jpeg2000/ColourChoice.h"

#include "formats/jpeg2000/Jp2Header.h"

#include "base/Rounding.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace Jpeg2000 {
namespace {

/// The chromaticity of a CIELab space's illuminant, by its code in the colour box; nothing for one not known.
std::optional<std::pair<double, double>> illuminant(std::uint32_t code)
{
    static constexpr std::pair<std::uint32_t, std::pair<double, double>> kKnown[] = {
        {0x00443530, {0.3457, 0.3585}}, // D50
        {0x00443635, {0.3127, 0.3290}}, // D65
        {0x00443735, {0.2990, 0.3149}}, // D75
        {0x00005341, {0.4476, 0.4074}}, // standard illuminant A
        {0x00005343, {0.3101, 0.3162}}, // standard illuminant C
        {0x00004632, {0.3721, 0.3751}}, // F2
        {0x00004637, {0.3129, 0.3292}}, // F7
        {0x00463131, {0.3805, 0.3769}}, // F11
    };
    for (const auto& [known, white] : kKnown)
        if (known == code)
            return white;
    return std::nullopt;
}

} // namespace

bool ColourChoice::choose(const Jp2Header& jp2, std::span<const ComponentShape> components,
                          std::span<const char> flaggedAlpha, bool palette, std::string& cause)
{
    const auto n = static_cast<unsigned>(components.size());
    // An enumerated space of 0 is written for components whose colours the writer did not know: no information.
    const ColourSpecification* colour =
        jp2.found && jp2.colour && !(jp2.colour->method == 1 && jp2.colour->enumerated == 0) ? &*jp2.colour : nullptr;
    transform_.reset();
    premultiplied_ = false;
    alpha_ = -1;
    if (!chooseSpace(colour, components, cause))
        return false;
    // A space of three colours over fewer components is read as gray, as it always was; the others need theirs.
    if (n < channelCount()) {
        if (space_ != Space::Rgb && space_ != Space::Ycc) {
            cause = "with fewer components than its colour space has colours";
            return false;
        }
        space_ = Space::Gray;
    }
    for (unsigned c = 0; c < channels_.size(); ++c)
        channels_[c] = static_cast<int>(c);
    if (!palette && !jp2.channels.empty()) {
        // The channel definitions say which component is which colour, and which is the opacity.
        for (const ChannelDefinition& d : jp2.channels) {
            if (d.component >= n)
                continue;
            if (d.type == 0 && d.association >= 1 && d.association <= channelCount())
                channels_[d.association - 1] = static_cast<int>(d.component);
            else if ((d.type == 1 || d.type == 2) && d.association == 0 && alpha_ < 0) {
                alpha_ = static_cast<int>(d.component);
                premultiplied_ = d.type == 2;
            }
        }
    } else {
        // The library marks the opacity that a palette file's definitions give; otherwise one component past the
        // colours is the opacity.
        const auto flagged = std::find(flaggedAlpha.begin(), flaggedAlpha.end(), char(1));
        if (flagged != flaggedAlpha.end() && unsigned(flagged - flaggedAlpha.begin()) >= channelCount())
            alpha_ = static_cast<int>(flagged - flaggedAlpha.begin());
        else if (n == channelCount() + 1)
            alpha_ = static_cast<int>(channelCount());
    }
    return space_ != Space::Lab || chooseLab(colour, components, cause);
}

bool ColourChoice::chooseSpace(const ColourSpecification* colour, std::span<const ComponentShape> components,
                               std::string& cause)
{
    const auto n = static_cast<unsigned>(components.size());
    if (colour && colour->method == 1) {
        switch (colour->enumerated) {
        case 16: space_ = Space::Rgb; break;
        case 17: space_ = Space::Gray; break;
        // sYCC and e-sYCC share their matrix: e-sYCC only lets colours lie outside sRGB's, which are clipped.
        case 18:
        case 24: space_ = Space::Ycc; break;
        case 12: space_ = Space::Cmyk; break;
        case 14: space_ = Space::Lab; break;
        default:
            cause = "in the colour space that its colour box numbers " + std::to_string(colour->enumerated) +
                    ", which is not read";
            return false;
        }
    } else if (colour && (colour->method == 2 || colour->method == 3)) {
        bool gray = false;
        std::string why;
        transform_ = ColourTransform::fromProfile(colour->profile, gray, why);
        if (!transform_) {
            cause = "whose colours are not read: " + why;
            return false;
        }
        space_ = Space::Profile;
        profileGray_ = gray;
    } else if (colour) {
        cause =
            "whose colour box gives its colours by method " + std::to_string(colour->method) + ", which is not read";
        return false;
    } else {
        // Without colour information, three components or more are RGB; as the code stream's own decoder takes
        // them, three whose first lies on the full grid and the other two sampled alike and more coarsely are
        // YCbCr.
        space_ = n >= 3 ? Space::Rgb : Space::Gray;
        if (n == 3 && components[0].dx == 1 && components[0].dy == 1 && components[1] == components[2] &&
            (components[1].dx > 1 || components[1].dy > 1))
            space_ = Space::Ycc;
    }
    return true;
}

bool ColourChoice::chooseLab(const ColourSpecification* colour, std::span<const ComponentShape> components,
                             std::string& cause)
{
    // The ranges and offsets of L, a and b, by default those of the colour box's defaults, which also give D50.
    const auto precision = [&](unsigned c) { return components[std::size_t(channels_[c])].precision; };
    if (precision(1) < 3 || precision(2) < 3) {
        cause = "in CIELab of fewer than 3 bits, which is not read";
        return false;
    }
    std::array<std::uint32_t, 7> lab = {
        100,       0, 170, 1u << (precision(1) - 1), 200, (1u << (precision(2) - 2)) + (1u << (precision(2) - 3)),
        0x00443530};
    if (colour && colour->lab)
        lab = *colour->lab;
    const auto white = illuminant(lab[6]);
    if (!white) {
        cause = "in CIELab under an illuminant that is not read";
        return false;
    }
    for (unsigned c = 0; c < 3; ++c) {
        const double range = lab[2 * c], offset = lab[2 * c + 1];
        const double top = std::ldexp(1.0, int(precision(c))) - 1;
        labScale_[2 * c] = -range * offset / top;
        labScale_[2 * c + 1] = range;
    }
    transform_ = ColourTransform::fromLab(white->first, white->second);
    if (!transform_) {
        cause = "in CIELab, which cannot be converted";
        return false;
    }
    return true;
}

unsigned ColourChoice::channelCount() const
{
    switch (space_) {
    case Space::Gray: return 1;
    case Space::Cmyk: return 4;
    case Space::Profile: return profileGray_ ? 1 : 3;
    default: return 3;
    }
}

void ColourChoice::convert(std::span<std::uint8_t* const> channels, std::span<std::uint8_t* const> rgb,
                           std::size_t width)
{
    switch (space_) {
    case Space::Gray:
    case Space::Rgb:
        for (std::size_t c = 0; c < rgb.size(); ++c)
            std::copy_n(channels[space_ == Space::Gray ? 0 : c], width, rgb[c]);
        break;
    case Space::Ycc:
        for (std::size_t i = 0; i < width; ++i) {
            const double luma = channels[0][i], cb = channels[1][i] - 128.0, cr = channels[2][i] - 128.0;
            rgb[0][i] = Ovin::roundToEven<std::uint8_t>(luma + 1.402 * cr);
            rgb[1][i] = Ovin::roundToEven<std::uint8_t>(luma - 0.344136 * cb - 0.714136 * cr);
            rgb[2][i] = Ovin::roundToEven<std::uint8_t>(luma + 1.772 * cb);
        }
        break;
    case Space::Cmyk:
        // Each ink takes its share of the light that black leaves.
        for (std::size_t i = 0; i < width; ++i) {
            const unsigned light = 255u - channels[3][i];
            for (std::size_t c = 0; c < 3; ++c)
                rgb[c][i] = static_cast<std::uint8_t>(((255u - channels[c][i]) * light + 127) / 255);
        }
        break;
    case Space::Lab: {
        interleaved_.resize(3 * width);
        lab_.resize(3 * width);
        for (std::size_t i = 0; i < width; ++i)
            for (std::size_t c = 0; c < 3; ++c)
                lab_[3 * i + c] = labScale_[2 * c] + labScale_[2 * c + 1] * channels[c][i] / 255.0;
        transform_->applyLab(lab_.data(), interleaved_.data(), width);
        for (std::size_t i = 0; i < width; ++i)
            for (std::size_t c = 0; c < 3; ++c)
                rgb[c][i] = interleaved_[3 * i + c];
        break;
    }
    case Space::Profile: {
        const std::size_t count = channelCount();
        interleaved_.resize(2 * count * width);
        std::uint8_t* in = interleaved_.data();
        std::uint8_t* out = in + count * width;
        for (std::size_t i = 0; i < width; ++i)
            for (std::size_t c = 0; c < count; ++c)
                in[count * i + c] = channels[c][i];
        transform_->apply(in, out, width);
        for (std::size_t i = 0; i < width; ++i)
            for (std::size_t c = 0; c < rgb.size(); ++c)
                rgb[c][i] = out[count * i + (count == 1 ? 0 : c)];
        break;
    }
    }
}

void ColourChoice::unpremultiply(std::span<std::uint8_t* const> rgba, std::size_t width) const
{
    // Colours premultiplied by their opacity are divided by it again.
    for (std::size_t i = 0; i < width; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            rgba[c][i] =
                rgba[3][i] == 0 ? 0 : std::uint8_t(std::min(255u, (rgba[c][i] * 255u + rgba[3][i] / 2) / rgba[3][i]));
}

} // namespace Jpeg2000
