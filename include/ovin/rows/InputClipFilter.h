#pragma once

#include <ovin/base/BoundingBox.h>
#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/rows/ImageFilter.h>

#include <memory>

namespace Ovin {

class PixelCopier;

/// The part of a stream that falls inside a clip box, as a paste into an image needs it. A box that misses the
/// clip gives an invalid filter that pulls nothing; the paste deletes it, and the input with it.
class OVIN_API InputClipFilter : public ImageFilter {
public:
    /// `box` is where the input's rows would land, in the coordinates of `clip`; it becomes the part inside the
    /// clip, where the delivered rows land. The filter owns `input` from the start, also when this throws. The
    /// rows above the clip are read and dropped here.
    InputClipFilter(const BoundingBox& clip, RowProviderInterface* input, BoundingBox& box);
    ~InputClipFilter() override;

    /// The next clipped row at the start of `row`. Does nothing when invalid or past the last row.
    void getNextRow(DataBuffer& row) override;
    /// The clipped rows still to come; 0 when invalid.
    int rowsRemaining() override;
    bool isValid() const override;

    /// Whether a `source`-sized block with its top-left pixel at `at` lies wholly inside an image of size `image`.
    /// Callers clip only when it does not.
    static bool contained(const Size& image, const Size& source, const Offset& at);

private:
    DataBuffer buffer_;
    std::unique_ptr<PixelCopier> copier_;
    int delivered_ = 0;
    int height_ = 0;
    int first_ = 0;
    int width_ = 0;
    int copyCount_ = 0;
    bool valid_ = true;
};

} // namespace Ovin
