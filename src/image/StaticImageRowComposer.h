#pragma once

#include "image/WholeRows.h"

#include <ovin/base/Orientation.h>
#include <ovin/blit/Blitters.h>

#include <memory>

namespace Ovin {

class StaticImage;

/// Reads a region of an image over caller memory as rows in any orientation, one stitch a row straight out of the
/// caller's buffer. The image must outlive it. An orientation outside 0 to 7, or a pixel size without a stitcher,
/// gives a provider that is not valid and has no rows.
class StaticImageRowComposer final : public WholeRows {
public:
    StaticImageRowComposer(const StaticImage* image, const Size& size, const Offset& offset, Orientation orientation);

    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override { return rowsOut_ - rowsDone_; }
    Size size() const override { return {rowWidth_, rowsOut_}; }
    const DataModel* dataModel() const override;
    int bytesPerRow() const override { return rowBytes_; }
    bool isValid() const override { return image_ && stitcher_; }

private:
    const StaticImage* image_;
    std::unique_ptr<RowStitcher> stitcher_;
    int rowWidth_ = 0;
    int rowsOut_ = 0;
    int rowsDone_ = 0;
    int line_ = 0;
    int step_ = 1;
    int start_ = 0;
    int rowBytes_ = 0;
};

} // namespace Ovin
