/*
 * Delivers a region of a tiled image line by line, as image rows or columns, in eight
 * orientations. Each `getNextRow` points the stitcher at the caller's buffer, makes sure that the
 * band of tiles holding the current line is in `memory_`, stitches one piece from each tile and
 * moves `walk_` on. The band is kept between calls until the walk leaves it, so neighbouring lines
 * share one paging. Column reads can also fill following lines into `ahead_`, from which later
 * calls copy. `RowComposer::construct` picks the composer for an image and orientation.
 */
#include "image/TiledRowComposers.h"

#include "image/StaticImageRowComposer.h"

#include <ovin/blit/BlitterFactories.h>
#include <ovin/image/StaticImage.h>
#include <ovin/image/TiledImage.h>
#include <ovin/paging/JobManager.h>
#include <ovin/session/OVINSession.h>

#include <algorithm>
#include <cstring>

namespace Ovin {

namespace {

// Only the direction within a line matters here; the order of the lines is the walk's affair.
RowStitcher::Progression stitchDirection(RowComposer::RowProgression progression, bool columns)
{
    if (columns)
        return progression == RowComposer::kColumnsTopDown ? RowStitcher::kTopDown : RowStitcher::kBottomUp;
    return progression == RowComposer::kRowsLeftRight ? RowStitcher::kLeftRight : RowStitcher::kRightLeft;
}

} // namespace

// The box is inclusive: offset 10 and width 100 end at x = 109. With `columns` the sides swap, so
// a region 300 wide and 200 high gives 300 lines of 200 pixels.
TiledComposer::TiledComposer(const TiledImage* image, const Size& size, const Offset& offset,
                             RowProgression progression, bool columns, bool backward)
    : image_(image),
      region_(size),
      at_(offset),
      upright_(progression == kRowsLeftRight && !columns && !backward),
      walk_(BoundingBox(offset.x, offset.y, offset.x + size.width - 1, offset.y + size.height - 1),
            image->tileSize().width, columns, backward),
      stitcher_(
          newRowStitcher(image->dataModel().bitsPerPixel(), stitchDirection(progression, columns), false, nullptr)),
      memory_(*this, image->bytesPerTile()),
      tileBytes_(image->bytesPerTile()),
      rowWidth_(columns ? size.height : size.width),
      rowsOut_(columns ? size.width : size.height),
      rowBytes_(DataModel::bytesPerRow(columns ? size.height : size.width, image->dataModel().bitsPerPixel()))
{
    // With a stitcher that is no `ColumnStitcher`, `pairing_` stays null and each column takes its
    // own walk.
    if (columns && (pairing_ = dynamic_cast<ColumnStitcher*>(stitcher_.get()))) {
        // Sixteen columns a walk, a cache line of four-byte pixels: fewer fetch the tile rows' cache lines
        // again. Long lines take fewer, down to two, so that the kept ones stay within about 4 MB.
        constexpr int kCacheLine = 64, kMostLines = 16;
        constexpr long long kKeptBytes = 4LL << 20;
        // Lines of 1 MB give 1 + 4 = 5, of which 4 are kept; lines of 8000 bytes would give 525
        // and are held to 16. The inner `max` avoids a division by zero for an empty line.
        linesPerWalk_ = static_cast<int>(std::clamp(1 + kKeptBytes / std::max(rowBytes_, 1), 2LL, 1LL * kMostLines));
        // Rows a cache line further apart than their length, so that a power-of-two length does not put the
        // pixels of one walk step into one cache set.
        aheadSpacing_ = (rowBytes_ + 2 * kCacheLine - 1) / kCacheLine * kCacheLine;
        // The line asked for goes straight to the caller's buffer, so it needs no slot here. A row
        // of 100 bytes gets a spacing of 227 / 64 * 64 = 192 bytes, one of 4096 gets 4160.
        ahead_.resize(static_cast<std::size_t>(aheadSpacing_) * static_cast<std::size_t>(linesPerWalk_ - 1));
    }
}

TiledComposer::~TiledComposer()
{
    memory_.release();
}

RowProviderInterface* TiledComposer::reoriented(Orientation orientation) const
{
    if (!upright_ || rowsDone_ != 0 || !image_)
        return nullptr;
    return image_->read(region_, at_, orientation);
}

const DataModel* TiledComposer::dataModel() const
{
    return &image_->dataModel();
}

// Runs its body on the first read or skip only. If there is no session or manager at that moment,
// the composer stays unregistered, as `joined_` is already set.
void TiledComposer::join()
{
    if (joined_)
        return;
    joined_ = true;
    if (OVINSession* session = OVINSession::Session())
        if (JobManager* manager = session->jobManager()) {
            setJobManager(manager);
            manager->registerJob(this);
        }
}

// `firstTile` counts within the band's tiles, while the memory block starts at the pass's first
// tile: in a pass that begins at tile 4, tile 5 lies in slot 1.
void TiledComposer::stitch(int firstTile, int count)
{
    const TileMemoryBlock& block = memory_.block();
    for (int i = 0; i < count; ++i) {
        int first = 0, pixels = 0;
        walk_.piece(firstTile + i, first, pixels);
        stitcher_->blit(static_cast<unsigned char*>(block.memory) + static_cast<std::size_t>(i) * block.tileBytes,
                        first, pixels);
    }
}

// Every way of using up a line ends here, also skipping and copying from `ahead_`, so that
// `rowsDone_`, the walk and the held band stay in step.
void TiledComposer::finishLine()
{
    ++rowsDone_;
    if (walk_.advance() || rowsDone_ == rowsOut_)
        memory_.release();
}

// On failure the memory must go: `getNextRow` takes held memory for a band already read and would
// stitch from it without paging.
void TiledComposer::pageIn(int firstTile, int count)
{
    try {
        image_->pageInTiles(walk_.band, walk_.firstTile + firstTile, count, walk_.columns, memory_.block());
    } catch (...) {
        memory_.release(); // what the memory holds is not the band
        throw;
    }
}

void TiledComposer::getNextRow(DataBuffer& row)
{
    join();
    if (rowsDone_ >= rowsOut_ || !stitcher_)
        return;
    const int direction = walk_.backward ? -1 : 1;
    if (pairing_) {
        const int ahead = (walk_.line - aheadFirst_) * direction;
        if (ahead >= 1 && ahead <= aheadCount_) {
            std::memcpy(row.dataPtr(), ahead_.data() + static_cast<std::size_t>(ahead - 1) * aheadSpacing_,
                        static_cast<std::size_t>(rowBytes_));
            finishLine();
            return;
        }
        // Cleared before the walk writes over `ahead_`; if paging throws, no half-filled line can
        // be served later.
        aheadCount_ = 0;
    }
    stitcher_->setDestination(row.dataPtr(), 0, rowWidth_);
    stitcher_->setSourceIncrement(image_->bytesPerTileRow(), walk_.inTile);
    int walked = 0; // kept only once the walk is done
    // The next columns that lie in the same band come along in the same walk over the tiles.
    if (pairing_) {
        // Columns still to come in this band: with a tile edge of 256 and `inTile` 250, that is 5
        // going forward and 250 going backward.
        const int inBand = walk_.backward ? walk_.inTile : walk_.edge - 1 - walk_.inTile;
        const int count = std::min({linesPerWalk_ - 1, rowsOut_ - rowsDone_ - 1, inBand});
        if (count > 0) {
            pairing_->setAdjacentDestinations(ahead_.data(), aheadSpacing_, count, direction);
            aheadFirst_ = walk_.line;
            walked = count;
        }
    }
    // Asked before `take`, so it tells whether an earlier line already paged this band in.
    const bool held = memory_.held();
    const int tiles = memory_.take(walk_.tilesPerBand);
    if (tiles >= walk_.tilesPerBand) {
        if (!held)
            pageIn(0, walk_.tilesPerBand);
        stitch(0, walk_.tilesPerBand);
        aheadCount_ = walked;
        finishLine();
        return;
    }
    // Less than a band: the line in passes, the memory given back after it.
    for (int done = 0; done < walk_.tilesPerBand; done += tiles) {
        // A band of 10 tiles with memory for 4 is read in passes of 4, 4 and 2.
        const int count = std::min(tiles, walk_.tilesPerBand - done);
        pageIn(done, count);
        stitch(done, count);
    }
    aheadCount_ = walked;
    memory_.release();
    finishLine();
}

// Pages nothing. Kept lines stay usable after a skip, since they are found by the walk's line and
// not by counting calls.
void TiledComposer::skipNextRow()
{
    join();
    if (rowsDone_ < rowsOut_)
        finishLine();
}

// The caller owns the result. A null image, or one of neither kind, fails both casts and gives
// null.
RowProviderInterface* RowComposer::construct(const ImageRep* image, const Size& size, const Offset& offset,
                                             Orientation orientation)
{
    const auto* tiled = dynamic_cast<const TiledImage*>(image);
    if (!tiled) {
        if (const auto* memory = dynamic_cast<const StaticImage*>(image))
            return new StaticImageRowComposer(memory, size, offset, orientation);
        return nullptr;
    }
    // 0 to 3 deliver image rows, with 2 and 3 starting at the bottom and odd values mirroring each
    // row. 4 to 7 deliver columns, with odd values starting at the right and 6 and 7 running each
    // column upwards.
    switch (orientation) {
    case 0: return new TiledRowComposerTopDown(tiled, size, offset, kRowsLeftRight);
    case 1: return new TiledRowComposerTopDown(tiled, size, offset, kRowsRightLeft);
    case 2: return new TiledRowComposerBottomUp(tiled, size, offset, kRowsLeftRight);
    case 3: return new TiledRowComposerBottomUp(tiled, size, offset, kRowsRightLeft);
    case 4: return new TiledRowComposerLeftRight(tiled, size, offset, kColumnsTopDown);
    case 5: return new TiledRowComposerRightLeft(tiled, size, offset, kColumnsTopDown);
    case 6: return new TiledRowComposerLeftRight(tiled, size, offset, kColumnsBottomUp);
    case 7: return new TiledRowComposerRightLeft(tiled, size, offset, kColumnsBottomUp);
    default: return nullptr;
    }
}

} // namespace Ovin
