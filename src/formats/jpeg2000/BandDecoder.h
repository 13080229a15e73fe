#pragma once

#include "formats/jpeg2000/OpenJpeg.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Jpeg2000 {

/// What one decode may take: its 32-bit samples (of a band, or of a tile) and the records that the library makes
/// for the tiles. A decode that would reach this is refused before anything is decoded, leaving room under a
/// gigabyte for the rest of the process.
inline constexpr std::int64_t kLargestDecode = std::int64_t(768) << 20;

/// What band decoding keeps of an open file.
struct StreamShape {
    std::string path;
    Source source;
    Decoder::Layout layout;
    unsigned x0 = 0, y0 = 0, x1 = 0, y1 = 0; ///< the image on the reference grid
    unsigned stepX = 1, stepY = 1;           ///< the least steps on which every component has a sample
    std::size_t components = 0;              ///< the components that every decode makes
    double records = 0;                      ///< bytes of the records that any decode makes besides its samples
    /// Bytes that a decode of the whole image at once may take, samples and records: the session's tile
    /// memory, or the bound of any decode where that is less.
    double wholeDecode = double(kLargestDecode);
    /// The file's samples are palette indices, mapped to colours as the library decodes.
    bool palette = false;
    /// The main header holds every tile's packet headers, so no decode may start past the first tile.
    bool packedHeaders = false;

    bool tiled() const { return layout.tilesAcross * layout.tilesDown > 1; }
};

/// The level, as resolution levels dropped, from which `extent` samples of the grid are read as `out` both ways:
/// the smallest that still holds the output. A level of palette indices holds blends of indices, which stand for
/// no colour between theirs: those are read at full resolution.
int levelFor(const StreamShape& shape, unsigned width, unsigned height, unsigned outWidth, unsigned outHeight);

/// A view's region of a file decoded in bands of rows at one level, and its lines sampled by the nearest sample:
/// a single-tile image whole at once where that fits a decode, otherwise in bands of the budget's bytes; a tiled
/// one in rows of tiles.
class BandDecoder {
public:
    explicit BandDecoder(std::int64_t budget) : budget_(budget) {}

    /// Starts a view of the grid's [`x`, `x + width`) × [`y`, `y + height`) at `outWidth` × `outHeight`, from
    /// `reduction` levels down, reading `components`.
    void start(const StreamShape& shape, unsigned x, unsigned y, unsigned width, unsigned height, int outWidth,
               int outHeight, int reduction, std::vector<unsigned> components);
    /// Drops what was decoded.
    void stop();

    /// The grid row that output line `line` takes.
    unsigned rowOf(int line) const;
    /// Decodes the band that holds grid row `y` unless it is decoded; false when it cannot be.
    bool hold(unsigned y);
    /// Row `y` of the `k`-th component of the view, as 8-bit samples; the band that holds it is decoded.
    void componentLine(std::size_t k, unsigned y, std::uint8_t* line) const;
    /// Where `component` is among the view's components.
    std::size_t slotOf(int component) const;
    const std::vector<unsigned>& components() const { return components_; }

private:
    /// The band of rows that holds row `y`, [y0, y1) on the grid.
    std::pair<unsigned, unsigned> bandHolding(unsigned y) const;
    bool wholeAtOnce() const;
    bool decodeArea(unsigned x0, unsigned y0, unsigned x1, unsigned y1);
    void placeColumns();

    std::int64_t budget_;
    const StreamShape* shape_ = nullptr;
    unsigned startX_ = 0, startY_ = 0, width_ = 0, height_ = 0;
    int outWidth_ = 0, outHeight_ = 0, reduction_ = 0;
    std::vector<unsigned> components_; ///< the components that the view reads
    std::vector<unsigned> sourceX_;    ///< the grid column of each output column
    std::vector<unsigned> columns_;    ///< per component, the sample index of each output column
    std::vector<bool> plainColumns_;   ///< per component, whether those indices are 0, 1, 2...
    std::unique_ptr<Decoder> decoder_;
    unsigned bandY0_ = 0, bandY1_ = 0; ///< full-resolution rows [y0, y1) decoded, 0, 0 for none
};

} // namespace Jpeg2000
