/*
 * Writes rows from a source into a window of a tiled image, each row becoming one row or one
 * column of the image. Construction turns the window into a walk over bands of tiles and picks the
 * splitter that copies, mirrors or blends pixels; doJob() then drives everything. For a band it
 * pages tiles into the shared memory block, reads source rows into one row buffer, splits each
 * across the tiles and writes the tiles back. The source is consumed strictly forwards, so skipped
 * rows must be read before the first line is written.
 */
#include "image/TiledImageDecomposers.h"

#include <ovin/blit/BlitterFactories.h>
#include <ovin/image/TiledImage.h>
#include <ovin/paging/JobManager.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/rows/RowProviderInterface.h>
#include <ovin/session/OVINSession.h>
#include <ovin/session/ProgressCallbackInterface.h>

#include <algorithm>

namespace Ovin {

namespace {

RowSplitter::Progression splitDirection(RowComposer::RowProgression progression, bool columns)
{
    if (columns)
        return progression == RowComposer::kColumnsTopDown ? RowSplitter::kTopDown : RowSplitter::kBottomUp;
    return progression == RowComposer::kRowsLeftRight ? RowSplitter::kLeftRight : RowSplitter::kRightLeft;
}

} // namespace

TiledImageDecomposer::TiledImageDecomposer(TiledImage* image, RowProviderInterface* source,
                                           const DecomposerWindow& window, RowComposer::RowProgression progression,
                                           bool transparent, ImagePixel key, int opacity, bool columns, bool backward)
    : image_(image),
      source_(source),
      memory_(*this, image->bytesPerTile()),
      tileBytes_(image->bytesPerTile()),
      skipRows_(window.skipRows),
      skipPixels_(window.skipPixels),
      region_(window.region),
      totalRows_(source->size().height),
      copiesWhole_(!transparent && opacity < 0)
{
    // Bounds are inclusive, so minX 10 to maxX 19 is 10 pixels, and a minimum above its maximum
    // means empty. An empty window leaves lines_ at 0 and walk_ unset, and doJob() returns before
    // touching either the walk or the source.
    const BoundingBox& region = window.region;
    const bool empty = region.minX > region.maxX || region.minY > region.maxY;
    lines_ = empty ? 0 : (columns ? region.maxX - region.minX + 1 : region.maxY - region.minY + 1);
    lineLength_ = empty ? 0 : (columns ? region.maxY - region.minY + 1 : region.maxX - region.minX + 1);
    if (!empty)
        walk_ = TileBands(region, image->tileSize().width, columns, backward);
    const RowSplitter::Progression direction = splitDirection(progression, columns);
    reversed_ = direction == RowSplitter::kRightLeft || direction == RowSplitter::kBottomUp;
    // A negative opacity means no blending; 0 and above selects the blending splitter.
    if (opacity >= 0)
        splitter_.reset(newBlendingRowSplitter(direction, opacity, transparent, &key));
    else
        splitter_.reset(newRowSplitter(image->dataModel().bitsPerPixel(), direction, transparent, &key));
    // A mirroring splitter counts from the end of the row it is given, so it is given the row up to the window's
    // far end; a forward one is told where the window starts.
    sourceBase_ = reversed_ ? 0 : skipPixels_;
    // Ends at the window's far edge, not at the end of the source row: skipping 10 pixels for a
    // line of 100 gives 110.
    sourceWidth_ = skipPixels_ + lineLength_;
    spanned_ = source->hasSpanInfo();
    row_.resize(static_cast<std::size_t>(std::max(source->bytesPerRow(), 1)));

    if (OVINSession* session = OVINSession::Session()) {
        if (JobManager* manager = session->jobManager()) {
            setJobManager(manager);
            manager->registerJob(this);
        }
        progress_ = session->progressCallback();
    }
    // Roughly one report per hundredth of the source, with a floor of one row so that short
    // sources still get a step above zero.
    progressStep_ = totalRows_ <= 100 ? 1 : totalRows_ / 100;
}

TiledImageDecomposer::~TiledImageDecomposer()
{
    memory_.release();
}

// Called before a row is read, so currentRow_ counts the rows already consumed, skipped ones
// included. A false answer from the callback stays in keepGoing_ and stops the reading here and
// the loop in doJob().
bool TiledImageDecomposer::progressStep()
{
    if (!progress_)
        return true;
    ++progressCounter_;
    currentRow_ = totalRows_ - source_->rowsRemaining();
    if (progressCounter_ > progressStep_) {
        keepGoing_ = progress_->reportProgress(currentRow_, totalRows_);
        progressCounter_ = 0;
    }
    return keepGoing_;
}

bool TiledImageDecomposer::readLine()
{
    if (source_->rowsRemaining() <= 0 || !progressStep())
        return false;
    StaticBuffer row(row_.data(), static_cast<int>(row_.size()));
    source_->getNextRow(row);
    if (!spanned_)
        return true;
    // The source's runs, in source pixels, turned into runs of line pixels.
    spans_.clear();
    // Runs belong to the row just fetched, so they are read only after getNextRow().
    source_->restartSpans();
    int start = 0, count = 0;
    if (source_->numSpans() > 0)
        while (source_->getNextSpan(start, count)) {
            if (count <= 0)
                continue;
            int first = start - skipPixels_, end = start + count - skipPixels_;
            // Mirrored runs are measured back from sourceWidth_. With 10 skipped pixels and a
            // width of 110, source pixels 20 to 24 become line pixels 10 to 14 forwards, but 85 to
            // 89 mirrored.
            if (reversed_) {
                first = sourceWidth_ - (start + count);
                end = sourceWidth_ - start;
            }
            first = std::max(first, 0);
            end = std::min(end, lineLength_);
            if (first < end)
                spans_.emplace_back(first, end);
        }
    std::sort(spans_.begin(), spans_.end());
    return true;
}

void TiledImageDecomposer::pageIn(int band, int firstTile, int count, const BoundingBox& overwritten)
{
    try {
        image_->pageInTiles(band, walk_.firstTile + firstTile, count, walk_.columns, memory_.block(), overwritten);
    } catch (...) {
        memory_.release();
        throw;
    }
}

// Gives pageInTiles() the area whose old pixels will not be needed; the box with maxima of -1 is
// empty and promises nothing. A progress callback also rules the promise out, since a cancel could
// end the band before the promised lines are written.
BoundingBox TiledImageDecomposer::bandOverwritten(int linesLeft) const
{
    // Only a plain copy of whole lines replaces every pixel that it covers: a transparent key, a blend or the
    // source's own spans leave the tiles' pixels showing through.
    if (!copiesWhole_ || spanned_ || progress_ || walk_.columns)
        return {0, 0, -1, -1};
    // Lines left in this band, counting the current one: with an edge of 64 and inTile 5, that is
    // 59 forwards and 6 backwards. The source may run out sooner, so its remaining rows cap the
    // promise too.
    const int inBand = walk_.backward ? walk_.inTile + 1 : walk_.edge - walk_.inTile;
    const int lines = std::min({inBand, linesLeft, source_->rowsRemaining()});
    if (lines <= 0)
        return {0, 0, -1, -1};
    const int from = walk_.backward ? walk_.line - lines + 1 : walk_.line;
    return {region_.minX, from, region_.maxX, from + lines - 1};
}

// The block holds only the tiles of this pass, so memory is addressed by i while the position
// along the line comes from index.
void TiledImageDecomposer::writeLine(int firstTile, int count)
{
    splitter_->setSourceRow(row_.data(), sourceWidth_);
    if (walk_.columns)
        splitter_->setDestinationIncrement(walk_.edge, walk_.inTile);
    const TileMemoryBlock& block = memory_.block();
    const std::size_t lineOffset =
        walk_.columns ? 0 : static_cast<std::size_t>(image_->bytesPerTileRow()) * walk_.inTile;
    for (int i = 0; i < count; ++i) {
        const int index = firstTile + i;
        int first = 0, pixels = 0;
        walk_.piece(index, first, pixels);
        // Offset of this tile's piece within the line. The first tile may be entered part way:
        // with an edge of 64 and a start of 10, the pieces begin at 0, 54 and 118.
        const int at = index == 0 ? 0 : walk_.edge - walk_.start + (index - 1) * walk_.edge;
        unsigned char* tile =
            static_cast<unsigned char*>(block.memory) + static_cast<std::size_t>(i) * block.tileBytes + lineOffset;
        if (!spanned_) {
            splitter_->copy(tile, first, sourceBase_ + at, pixels);
            continue;
        }
        // Each run is clipped to this tile's piece; pixels outside the runs keep what was paged
        // in.
        for (auto [spanFirst, spanEnd] : spans_) {
            const int from = std::max(spanFirst, at), to = std::min(spanEnd, at + pixels);
            if (from < to)
                splitter_->copy(tile, first + from - at, sourceBase_ + from, to - from);
        }
    }
}

void TiledImageDecomposer::writeBack(int band, int firstTile, int count)
{
    unsigned char* memory = static_cast<unsigned char*>(memory_.block().memory);
    try {
        if (walk_.columns)
            image_->writeColumnTiles(band, walk_.firstTile + firstTile, count, memory);
        else
            image_->writeTiles(band, walk_.firstTile + firstTile, count, memory);
    } catch (...) {
        memory_.release();
        throw;
    }
}

void TiledImageDecomposer::doJob()
{
    if (!splitter_ || lines_ <= 0)
        return;
    StaticBuffer skipped(row_.data(), static_cast<int>(row_.size()));
    for (int i = 0; i < skipRows_ && source_->rowsRemaining() > 0; ++i) {
        if (!progressStep())
            return;
        source_->getNextRow(skipped);
    }
    int linesDone = 0;
    while (linesDone < lines_ && keepGoing_ && source_->rowsRemaining() > 0) {
        const int tiles = memory_.take(walk_.tilesPerBand);
        if (tiles >= walk_.tilesPerBand) {
            // Kept because advance() may move the walk to the next band before this one is written
            // back.
            const int band = walk_.band;
            pageIn(band, 0, walk_.tilesPerBand, bandOverwritten(lines_ - linesDone));
            bool wrote = false, nextBand = false;
            // readLine() fails only when rows run out or progress cancels, and the outer loop
            // tests both, so a partly filled band is still written back and the job then ends.
            while (!nextBand && linesDone < lines_ && readLine()) {
                writeLine(0, walk_.tilesPerBand);
                wrote = true;
                ++linesDone;
                nextBand = walk_.advance();
            }
            if (wrote)
                writeBack(band, 0, walk_.tilesPerBand);
            memory_.release();
            continue;
        }
        // Less than a band: each line in passes of what was granted.
        if (!readLine()) {
            memory_.release();
            break;
        }
        // With 10 tiles in the band and 4 granted, the passes cover 4, 4 and 2 tiles. The row is
        // read once and split again for each pass, and tiles are written back before the next pass
        // reuses the memory.
        for (int done = 0; done < walk_.tilesPerBand; done += tiles) {
            const int count = std::min(tiles, walk_.tilesPerBand - done);
            pageIn(walk_.band, done, count, {0, 0, -1, -1});
            writeLine(done, count);
            writeBack(walk_.band, done, count);
        }
        memory_.release();
        ++linesDone;
        walk_.advance();
    }
    if (keepGoing_ && progress_)
        progress_->reportProgress(totalRows_, totalRows_);
}

} // namespace Ovin
