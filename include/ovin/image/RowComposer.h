#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/base/Orientation.h>
#include <ovin/runtime/HeapOperators.h>

namespace Ovin {

class ImageRep;
class RowProviderInterface;

/// Reads a region of an image as rows, in any orientation.
class OVIN_API RowComposer : public HeapOperators {
public:
    /// How the pixels of one delivered row run through the image.
    enum RowProgression : int {
        kRowsLeftRight = 0,
        kRowsRightLeft = 1,
        kColumnsTopDown = 2,
        kColumnsBottomUp = 3,
    };

    virtual ~RowComposer() = default;
    /// Moves past the next row without reading it.
    virtual void skipNextRow() = 0;

    /// Rows of the region of `image` in `orientation`, or null for a code outside 0 to 7 or an image of no kind
    /// that rows can be read from. The region must lie inside the image. The caller owns the result and deletes it
    /// before the image.
    static RowProviderInterface* construct(const ImageRep* image, const Size& size, const Offset& offset,
                                           Orientation orientation);
};

} // namespace Ovin
