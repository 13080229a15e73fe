#pragma once

#include <ovin/base/Export.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/rows/RowProviderInterface.h>
#include <ovin/transform/Shear.h>

// The shear factories. Each returns a new stage that the caller owns and that owns `input`; construction exceptions
// pass through unchanged. `transparency` keeps transparency through the stages (and sends a gray image whose alpha
// table is not all opaque through an RGBA shear); `returnRawData` keeps plain data in its own model.

extern "C" {
/// A horizontal shear of `input` by `shear`, chosen by its model and `quality`: gray shears for bitonal, gray and
/// 1- or 8-bit plain data, RGBA shears for RGB and palette images, data shears for 16- and 32-bit plain data.
/// Plain data that offers colour conversions is first converted to the first of bitonal, gray, 256-entry palette
/// and RGB that it can reach, unless `returnRawData` is set. Null, leaving the input with the caller, when no shear
/// serves the model.
OVIN_API Ovin::RowProviderInterface* newXShearFilter(Ovin::RowProviderInterface* input, const double& shear,
                                                     Ovin::ImagePixel fillColor, Ovin::Shear::Quality quality,
                                                     bool transparency, bool returnRawData);
}

namespace Ovin {

/// A vertical shear of `input`: with `returnRawData` and plain data, sheared at once into a scratch image that the
/// result owns (column x moves down by about `shear` * x); otherwise the streaming vertical shear, which moves
/// column x by about -`shear` * x. The one factor keeps each shear's own sign convention. Null, leaving the input
/// with the caller, when the streaming shear serves no such model.
OVIN_API RowProviderInterface* newYShearFilter(RowProviderInterface* input, double shear, ImagePixel fillColor,
                                               Shear::Quality quality, bool transparency, bool returnRawData);

} // namespace Ovin
