#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>

namespace Ovin {

class DataBuffer;

/// The codec-side pull over a frame's rows, in stored order, first stored row first (the frame's
/// `dataOrientation()` tells how they lie). Call `beginReadingRows()`, then `getRow` and
/// `incrementRowPointer()` for each row, then `doneReadingRows()`. Delete the iterator before its frame.
class OVIN_API RowIteratorInterface {
public:
    virtual ~RowIteratorInterface() = default;

    /// The bytes of one delivered row.
    virtual int rowBytes() const = 0;
    /// Writes the current row at the buffer's data pointer; the buffer is never resized.
    virtual void getRow(DataBuffer* row) = 0;
    /// Moves to the next row. False asks the caller to stop (for example a cancelled write).
    virtual bool incrementRowPointer() = 0;
    virtual int numRows() const = 0;
    virtual int numColumns() const = 0;
    /// Prepares reading and positions on the first row.
    virtual void beginReadingRows() = 0;
    /// Releases what reading held.
    virtual void doneReadingRows() = 0;

protected:
    RowIteratorInterface() = default;
    RowIteratorInterface(const RowIteratorInterface&) = default;
    RowIteratorInterface& operator=(const RowIteratorInterface&) = default;
};

/// Rows of a rectangle of the frame. Corners are inclusive and clamped to the frame: rows 0 to height - 1,
/// columns 0 to width - 1. `numRows()` and `numColumns()` count the region.
class OVIN_API SubRegionRowIteratorInterface : public RowIteratorInterface {
public:
    /// Makes the region the whole frame.
    virtual void setRegionToExtents() = 0;
    virtual void setStart(int row, int column) = 0;
    virtual void getStart(int& row, int& column) const = 0;
    virtual void setEnd(int row, int column) = 0;
    virtual void getEnd(int& row, int& column) const = 0;
};

/// A region delivered at a reduced size.
class OVIN_API SubSamplingRowIteratorInterface : public SubRegionRowIteratorInterface {
public:
    /// Asks that the region be delivered at `size`; false when the frame cannot.
    virtual bool setScaledSize(const Size& size) = 0;
    /// Back to full resolution.
    virtual void resetScaleFactor() = 0;
};

} // namespace Ovin
