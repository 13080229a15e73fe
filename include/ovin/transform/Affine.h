#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/base/Point2d.h>
#include <ovin/base/Vector2d.h>

namespace Ovin {

class Image;
class RowProviderInterface;

/// `source` drawn into a new image of `size` pixels, nearest pixel by nearest pixel, and handed back as its rows
/// (the caller owns the provider, which owns the new image). The source occupies the parallelogram whose corner is
/// `origin`, whose top edge runs along `xAxis` and whose left edge along `yAxis`, all in output pixels; output pixel
/// (x, y) shows the source pixel nearest to where the point (x, y) lands, so pixel corners, not centres, are
/// mapped: a mirror by (W, 0), (−W, 0), (0, H) shows source column W − x in column x, with the clear colour in
/// column 0. Places outside the source show its clear colour.
///
/// Bitonal, gray, palette and 8-bit RGB sources and plain data keep their model; packed and high-depth RGB become
/// 32-bit RGBA (float and half-float channels clamped to [0, 1]; 5-5-5 pixels get alpha 0). Without
/// `returnRawData`, plain data that offers a colour model comes back converted to the first of bitonal, gray,
/// 256-entry palette and RGB that it converts to. Every pixel is computed inside the call.
///
/// Null for a null or empty source, a side of `size` below 1, axes that are parallel or shorter than 1e-10, or an
/// output that cannot be made. A long thin output (one side above twelve times the other) of a tiled source reads
/// through the source's default context, which must not be in use on another thread meanwhile. The image layer's
/// exceptions pass to the caller after everything made here is released.
OVIN_API RowProviderInterface* applyAffine(const Image* source, const Size& size, const Point2d& origin,
                                           const Vector2d& xAxis, const Vector2d& yAxis, bool returnRawData);

} // namespace Ovin
