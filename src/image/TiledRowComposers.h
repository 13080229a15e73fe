#pragma once

#include "image/TileBands.h"
#include "image/WholeRows.h"

#include <ovin/blit/Blitters.h>
#include <ovin/image/RowComposer.h>
#include <ovin/paging/Job.h>
#include <ovin/rows/RowProviderInterface.h>

#include <memory>

namespace Ovin {

class TiledImage;

/// Reads a region of a tiled image as lines (image rows or columns), one band of tiles in memory at a time, as a
/// job of the session's job manager. With less memory than a band it builds each line in passes. The image must
/// outlive it; one thread at a time uses it.
class TiledComposer : public RowComposer, public WholeRows, public Job {
public:
    ~TiledComposer() override;

    void skipNextRow() override;
    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override { return rowsOut_ - rowsDone_; }
    Size size() const override { return {rowWidth_, rowsOut_}; }
    const DataModel* dataModel() const override;
    int bytesPerRow() const override { return rowBytes_; }
    bool isValid() const override { return image_ && stitcher_; }

    /// The same region read afresh from the image in `orientation`, while this reads it upright and has delivered
    /// no row; else null. The caller owns the result and deletes it before the image.
    RowProviderInterface* reoriented(Orientation orientation) const;

    int tileBytes() const override { return tileBytes_; }
    void jobDimensions(int& bands, int& tilesPerBand) const override
    {
        bands = walk_.bands;
        tilesPerBand = walk_.tilesPerBand;
    }
    int jobTileProgression() const override { return walk_.backward ? 1 : 0; }
    void onRow(int& row, int& rows) const override
    {
        row = walk_.line;
        rows = rowsOut_;
    }

protected:
    /// `columns`: lines are image columns; `backward`: lines run up or to the left.
    TiledComposer(const TiledImage* image, const Size& size, const Offset& offset, RowProgression progression,
                  bool columns, bool backward);

private:
    void join();
    void pageIn(int firstTile, int count);
    void stitch(int firstTile, int count);
    void finishLine();

    const TiledImage* image_;
    Size region_;
    Offset at_;
    bool upright_;
    TileBands walk_;
    std::unique_ptr<RowStitcher> stitcher_;
    /// Column stitchers that can fill the next columns in the same walk: the lines after the one asked for are kept
    /// here, `aheadSpacing_` bytes apart, lines `aheadFirst_` + 1 to + `aheadCount_` in the walk's direction.
    ColumnStitcher* pairing_ = nullptr;
    std::vector<unsigned char> ahead_;
    int aheadSpacing_ = 0;
    int linesPerWalk_ = 1; ///< the line asked for and those kept
    int aheadFirst_ = 0;
    int aheadCount_ = 0;
    BandMemory memory_;
    int tileBytes_;
    int rowWidth_;
    int rowsOut_;
    int rowsDone_ = 0;
    int rowBytes_;
    bool joined_ = false;
};

class TiledRowComposerTopDown final : public TiledComposer {
public:
    TiledRowComposerTopDown(const TiledImage* image, const Size& size, const Offset& offset, RowProgression progression)
        : TiledComposer(image, size, offset, progression, false, false)
    {}
};

class TiledRowComposerBottomUp final : public TiledComposer {
public:
    TiledRowComposerBottomUp(const TiledImage* image, const Size& size, const Offset& offset,
                             RowProgression progression)
        : TiledComposer(image, size, offset, progression, false, true)
    {}
};

class TiledRowComposerLeftRight final : public TiledComposer {
public:
    TiledRowComposerLeftRight(const TiledImage* image, const Size& size, const Offset& offset,
                              RowProgression progression)
        : TiledComposer(image, size, offset, progression, true, false)
    {}
};

class TiledRowComposerRightLeft final : public TiledComposer {
public:
    TiledRowComposerRightLeft(const TiledImage* image, const Size& size, const Offset& offset,
                              RowProgression progression)
        : TiledComposer(image, size, offset, progression, true, true)
    {}
};

} // namespace Ovin
