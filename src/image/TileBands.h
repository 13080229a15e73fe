#pragma once

#include <ovin/base/BoundingBox.h>
#include <ovin/paging/Job.h>

#include <vector>

namespace Ovin {

class TiledImage;

/// How a region of a tiled image falls into bands: a band is a tile row when lines are image rows, a tile column
/// when lines are image columns. Lines are walked forward (down or right) or backward.
struct TileBands {
    bool columns = false;  ///< lines are image columns
    bool backward = false; ///< lines run up or to the left
    int edge = 0;          ///< tile edge in pixels
    int line = 0;          ///< the image row or column of the next line
    int band = 0;          ///< the band that holds it
    int inTile = 0;        ///< its row or column inside the band
    int firstTile = 0;     ///< the first tile of the region along a band
    int tilesPerBand = 0;
    int bands = 0;
    int start = 0; ///< first pixel taken from the first tile of a band
    int end = 0;   ///< pixels taken from the last tile of a band

    TileBands() = default;
    TileBands(const BoundingBox& region, int edge, bool columns, bool backward)
        : columns(columns), backward(backward), edge(edge)
    {
        const int lineFirst = columns ? region.minX : region.minY;
        const int lineLast = columns ? region.maxX : region.maxY;
        const int alongFirst = columns ? region.minY : region.minX;
        const int alongLast = columns ? region.maxY : region.maxX;
        line = backward ? lineLast : lineFirst;
        band = line / edge;
        inTile = line % edge;
        bands = lineLast / edge - lineFirst / edge + 1;
        firstTile = alongFirst / edge;
        tilesPerBand = alongLast / edge - firstTile + 1;
        start = alongFirst % edge;
        end = alongLast % edge + 1;
    }

    /// Steps to the next line; true when it lies in another band.
    bool advance()
    {
        line += backward ? -1 : 1;
        const int previous = band;
        band = line / edge;
        inTile = line - band * edge;
        return band != previous;
    }
    /// The pixels that tile `index` of a band (0 = the first tile) gives a line: from `first`, `count` of them.
    void piece(int index, int& first, int& count) const
    {
        first = index == 0 ? start : 0;
        const int last = index == tilesPerBand - 1 ? end : edge;
        count = last - first;
    }
};

/// Memory for one band, granted by the session's job manager to `job`, or the job's own when there is no manager.
/// The address may change with every paging call made for the job, so users read `block().memory` anew after
/// each one.
class BandMemory {
public:
    BandMemory(Job& job, int tileBytes) : job_(job), tileBytes_(tileBytes) {}
    ~BandMemory() { release(); }
    BandMemory(const BandMemory&) = delete;
    BandMemory& operator=(const BandMemory&) = delete;

    /// Takes memory unless held; returns the tiles it holds, at least 1.
    int take(int wanted)
    {
        if (held_)
            return block_->tiles;
        if (job_.jobManager()) {
            block_ = job_.getMemory();
            held_ = true;
            if (block_->tiles > 0 && block_->memory)
                return block_->tiles;
            release();
        }
        own_.resize(static_cast<std::size_t>(wanted) * static_cast<std::size_t>(tileBytes_));
        local_ = {wanted, tileBytes_, own_.data()};
        block_ = &local_;
        held_ = true;
        ownHeld_ = true;
        return wanted;
    }
    void release()
    {
        if (!held_)
            return;
        held_ = false;
        if (ownHeld_)
            ownHeld_ = false;
        else
            job_.releaseMemory(block_);
    }
    bool held() const { return held_; }
    TileMemoryBlock& block() { return *block_; }

private:
    Job& job_;
    int tileBytes_;
    TileMemoryBlock* block_ = nullptr;
    TileMemoryBlock local_;
    std::vector<unsigned char> own_;
    bool held_ = false;
    bool ownHeld_ = false;
};

} // namespace Ovin
