#pragma once

#include <ovin/base/Export.h>
#include <ovin/pixel/DataModelAttributes.h>

#include <cstddef>

namespace Ovin {

class ImagePixel;

// The blitters move runs of pixels between image rows and tiles. Positions, widths and counts are in pixels
// (bits for 1-bit rows); none of them is checked, and a count of 0 writes nothing. Rows are byte arrays of any
// alignment. Each object keeps per-run state and serves one thread at a time.

/// Builds one image row from the pieces of tile rows (or tile columns) that it crosses, one `blit` per tile.
class OVIN_API RowStitcher {
public:
    /// How the image row runs against the tile: along a tile row either way, or down or up a tile column.
    enum Progression : int { kLeftRight = 0, kRightLeft = 1, kTopDown = 2, kBottomUp = 3 };

    virtual ~RowStitcher();
    /// Row stitchers: `index` is the tile row that the image row crosses. Column stitchers: the tile column that
    /// becomes the image row. `bytesPerSourceRow` is the tile's row stride in bytes.
    virtual void setSourceIncrement(int bytesPerSourceRow, int index) = 0;
    /// The run of `count` pixels of `row` from `start` on that the following blits fill, from one end to the other.
    virtual void setDestination(unsigned char* row, int start, int count) = 0;
    /// Takes `count` pixels of the selected tile row from pixel `first` on (or of the tile column from tile row
    /// `first` down); `tile` is the start of the tile's pixels.
    virtual void blit(unsigned char* tile, int first, int count) = 0;
};

/// A column stitcher that can also fill a second image row from the neighbouring tile column in the same walk.
class OVIN_API ColumnStitcher : public RowStitcher {
public:
    /// `row` receives, at the same indices, the pixels of the column to the right (positive `direction`) or to
    /// the left (negative). Holds until the next `setDestination`.
    virtual void setAdjacentDestination(unsigned char* row, int direction) = 0;
    /// As `setAdjacentDestination` for `count` rows, `rowBytes` apart from `rows` on: row k receives the column
    /// k + 1 columns away in `direction`, so one walk down the tile fills them all.
    virtual void setAdjacentDestinations(unsigned char* rows, std::ptrdiff_t rowBytes, int count, int direction) = 0;
};

/// Cuts one image row into the pieces of tile rows (or tile columns) that it crosses, one `copy` per tile.
class OVIN_API RowSplitter {
public:
    /// As `RowStitcher::Progression`, the source being the image row.
    enum Progression : int { kLeftRight = 0, kRightLeft = 1, kTopDown = 2, kBottomUp = 3 };

    virtual ~RowSplitter();
    /// The image row and its width in pixels.
    virtual void setSourceRow(unsigned char* row, int width) = 0;
    /// Column splitters: the tile's row length in pixels and the tile column that the image row becomes.
    virtual void setDestinationIncrement(int pixelsPerDestinationRow, int column) = 0;
    /// Writes `count` pixels taken from the image row at `sourceStart`: into the tile row at `destination` from
    /// pixel `first` on, or into tile rows `first` on of the column of the tile at `destination`.
    virtual void copy(unsigned char* destination, int first, int sourceStart, int count) = 0;
};

/// A column splitter that can also write a second image row into the neighbouring tile column.
class OVIN_API ColumnSplitter : public RowSplitter {
public:
    /// `row`'s pixels go, at the same source indices, into the column to the right (positive `direction`) or to
    /// the left (negative). Holds until the next `setSourceRow`.
    virtual void setAdjacentRow(unsigned char* row, int direction) = 0;
};

/// Copies or fills runs of pixels within rows.
class OVIN_API PixelCopier {
public:
    /// What `newPixelCopier` makes.
    static PixelCopier* construct(DataModelAttributes::BitsPerPixel size, bool transparent, ImagePixel const* key);

    virtual ~PixelCopier();
    /// Destination pixel `destinationStart + i` receives source pixel `sourceStart + i`; transparent copiers skip
    /// transparent source pixels. The two runs do not overlap.
    virtual void copy(unsigned char* destination, int destinationStart, unsigned char* source, int sourceStart,
                      int count) = 0;
    /// Fills `count` pixels from `destinationStart` with the leading value bytes of `value`; blenders blend it.
    virtual void draw(unsigned char* destination, int destinationStart, ImagePixel value, int count) = 0;
};

/// Writes a run of pixels down one column of a destination.
class OVIN_API PixelColumnCopier {
public:
    virtual ~PixelColumnCopier();
    /// The destination's row length in pixels and the column to write.
    virtual void setDestinationIncrement(int pixelsPerDestinationRow, int column) = 0;
    /// Writes rows `firstRow` to `firstRow + count - 1` of the column: top down for `kTopDown`, else bottom up.
    virtual void copy(unsigned char* destination, int firstRow, unsigned char* source, int sourceStart, int count) = 0;
};

/// Shifts rows by a fraction of a pixel; made for one row length.
class OVIN_API RowShearer {
public:
    virtual ~RowShearer();
    /// Every pixel keeps its value less its share `table[byte]` and receives its right-hand neighbour's share;
    /// the last pixel receives nothing. `destination` may lie at `source` or whole pixels to its right in the
    /// same buffer.
    virtual void shearRow(unsigned char* destination, unsigned char const* source, unsigned char const* table) = 0;
    /// One output row of a vertical shear: column i takes pixel i of `rows[rowIndex[i]]` and the 256-entry table
    /// at `tables + 256 * i`; `carry` is the caller's row of shares, kept between output rows.
    virtual void vshearRow(unsigned char* destination, unsigned char const** rows, int const* rowIndex,
                           unsigned char const* tables, unsigned char* carry) = 0;
    /// A work row of `bytes` bytes, 16-byte aligned, for `vshearRow`'s carry; null when there is no memory.
    virtual void* allocate(int bytes) = 0;
    /// Gives back what `allocate` returned.
    virtual void deallocate(void* row) = 0;
};

/// Walks a 1-bit row run by run, forward only.
class OVIN_API BitonalScanner {
public:
    virtual ~BitonalScanner();
    /// Starts scanning `row` from pixel 0. The row stays the caller's.
    virtual void setRow(unsigned char const* row) = 0;
    /// The number of pixels from `x` to the end of the run of equal bits that holds it, with `value` set to the
    /// run's bit; 0 (and `value` untouched) for an `x` before the current run, which `setRow` makes reachable.
    virtual int getRun(int x, int& value) = 0;
};

} // namespace Ovin
