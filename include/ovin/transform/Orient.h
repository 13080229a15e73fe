#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Orientation.h>
#include <ovin/image/ImageRep.h>
#include <ovin/rows/ImageFilter.h>

#include <memory>

namespace Ovin {

namespace Detail {
/// What an orienting stage keeps of its input: the copy and the memory behind it. A base of its own so that the
/// reader over the copy, an input of the filter, is deleted before the copy.
struct OrientedCopy {
    std::unique_ptr<unsigned char[]> pixels;
    std::unique_ptr<ImageImp> image;
};
} // namespace Detail

/// The rows of `input` turned or mirrored into `orientation` (codes 4 to 7 exchange width and height). Every input
/// row is read while the filter is built, into memory when the input is at most two default tiles each way and
/// into a swap-backed scratch image otherwise; orientation 0 passes the input through. Rows of a tiled image that
/// are read upright and not begun are read from the image again in the orientation, without a copy. The filter owns the
/// input from the call on, even when the constructor throws: `ImageFilterException*` type 2 "Orient" for an orientation
/// outside 0 to 7 or an input with a side not above 0 or a row too long for an int, and the image layer's exceptions
/// (or the input's own) when copying fails.
class OVIN_API Orient final : private Detail::OrientedCopy, public ImageFilter {
public:
    Orient(RowProviderInterface* input, Orientation orientation);
    ~Orient() override;

    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override { return rowsRemaining_; }

private:
    RowProviderInterface* reader_ = nullptr;
    int rowsRemaining_ = 0;
};

} // namespace Ovin
