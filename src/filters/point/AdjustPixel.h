#pragma once

// The pixel rule every colour adjuster follows.

#include <ovin/filters/point/ColorAdjust.h>

namespace InternalFilters {

/// `out` becomes `in`; then a gray level or the colour of an RGBA pixel goes through `adjuster`'s runs.
inline void adjustPixel(const OvinFilters::ColorAdjustInterface& adjuster, Ovin::ImagePixel in, Ovin::ImagePixel& out)
{
    out = in;
    if (in.type() == Ovin::DataModelAttributes::kPixelGray) {
        adjuster.adjustColors(1, out.data());
    } else if (in.type() == Ovin::DataModelAttributes::kPixelRgba) {
        Ovin::RgbColor colour = in.rgbColor();
        adjuster.adjustColors(1, &colour);
        out.setRgba(colour);
    }
}

} // namespace InternalFilters
