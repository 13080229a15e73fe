#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/transform/Resampler.h>

namespace Ovin {
class RowProviderInterface;
}

/// A chain of stages that delivers `input`'s rows at `size`, through the kernel `filter`. Returns `input` itself
/// when the size is already right, and null, leaving `input` with the caller, for a side below 1, a `noDataValue`
/// over anything but plain 32-bit float data, or a layout no pass serves (16-bit RGB, 5-5-5, 16-bit gray, signed 16-
/// or 32-bit data, plain 1- or 8-bit data that converts to no colour model). Otherwise the result owns the whole
/// chain, `input` included, and the caller owns the result. A kernel outside 0 to 6 throws `ImageFilterException*`
/// "newResampleFilter" (type 2), whose cause lists the kernels, before `input` is touched.
///
/// `approximate` lets nearest-neighbour steps replace small changes and shrink the kernels' work. `transparency`
/// keeps alpha: gray with a translucent alpha table goes through the RGB passes, and palette and RGB passes treat
/// fully transparent pixels as holes. Without `returnRawData`, plain data that offers a colour model is converted
/// first. Float data is always resampled with a no-data value: `*noDataValue`, or 0.0 when it is null, so that
/// samples of 0.0 count as missing then. Exceptions of stage construction pass to the caller.
extern "C" OVIN_API Ovin::RowProviderInterface*
newResampleFilter(Ovin::RowProviderInterface* input, const Ovin::Size& size, Ovin::Resample::FilterTypes filter,
                  bool approximate, bool transparency, bool returnRawData, const float* noDataValue);
