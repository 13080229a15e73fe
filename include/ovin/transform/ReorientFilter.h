#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Orientation.h>
#include <ovin/transform/Orient.h>

namespace Ovin {

/// Rows delivered in `orientation` laid back into the picture they describe: the inverse of `Orient`. A decoder
/// whose frame is stored in another orientation hands its rows through this filter. Codes 4 to 7 exchange width and
/// height; orientation 0 passes the input through. Every input row is read while the filter is built, into a
/// scratch tiled image. The filter owns the input from the call on, even when the constructor throws:
/// `ImageFilterException*` type 2 "ReorientFilter" for an orientation outside 0 to 7
/// or an input with a side not above 0 or a row too long for an int, and the image layer's
/// exceptions (or the input's own) when copying fails.
class OVIN_API ReorientFilter final : private Detail::OrientedCopy, public ImageFilter {
public:
    ReorientFilter(RowProviderInterface* input, Orientation orientation);
    ~ReorientFilter() override;

    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override;

private:
    RowProviderInterface* reader_ = nullptr;
};

} // namespace Ovin
