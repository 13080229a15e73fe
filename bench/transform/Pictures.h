#pragma once

// The 1024 x 768 gray and RGBA pictures that the transform benchmarks turn and scale.

#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>

#include "transform/Fixtures.h"

#include <cstdint>
#include <memory>

namespace Bench {

inline constexpr Ovin::Size kSource(1024, 768);

/// Made once and kept for the process: pseudo-random samples, opaque in RGBA.
inline const Testing::Raster& source(bool rgba)
{
    static const auto make = [](bool color) {
        std::unique_ptr<Ovin::DataModel> model;
        if (color)
            model = std::make_unique<Ovin::RgbModel>(32);
        else
            model = std::make_unique<Ovin::RgbGrayModel>();
        auto* r = new Testing::Raster(kSource, *model);
        for (std::size_t i = 0; i < r->bytes.size(); ++i)
            r->bytes[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
        if (color)
            for (std::size_t i = 3; i < r->bytes.size(); i += 4)
                r->bytes[i] = 255;
        return r;
    };
    static const Testing::Raster* gray = make(false);
    static const Testing::Raster* color = make(true);
    return rgba ? *color : *gray;
}

} // namespace Bench
