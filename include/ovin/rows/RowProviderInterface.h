#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/DataModel.h>

namespace Ovin {

/// A stream of image rows, pulled one at a time from top to bottom; there is no rewind. Readers, conversions,
/// transforms and filters all are providers. A consumer given a provider owns it and deletes it; a filter deletes
/// the inputs it connected. A pipeline is pulled by one thread at a time.
class OVIN_API RowProviderInterface {
public:
    virtual ~RowProviderInterface() = default;

    /// Writes the next row into `row.dataPtr()` and moves on by one row. The caller sizes `row` to at least
    /// `bytesPerRow()` bytes; the provider never resizes it.
    virtual void getNextRow(DataBuffer& row) = 0;
    /// The rows still to come; consumers pull while it is not zero.
    virtual int rowsRemaining() = 0;
    /// Width in pixels, height in rows.
    virtual Size size() const = 0;
    /// The layout of the rows; the provider keeps ownership.
    virtual const DataModel* dataModel() const = 0;
    /// Whether the provider names the runs of the current row that carry data.
    virtual bool hasSpanInfo() const = 0;
    /// The next run of the current row as first pixel and pixel count; false once no run remains.
    virtual bool getNextSpan(int& start, int& count) = 0;
    /// Starts the runs of the current row again.
    virtual void restartSpans() = 0;
    /// The runs in the current row.
    virtual int numSpans() = 0;
    /// Bytes of one row: `DataModel::bytesPerRow` of the width.
    virtual int bytesPerRow() const = 0;
    /// Whether the stream can deliver rows.
    virtual bool isValid() const = 0;

protected:
    RowProviderInterface() = default;
    RowProviderInterface(const RowProviderInterface&) = default;
    RowProviderInterface& operator=(const RowProviderInterface&) = default;
};

} // namespace Ovin
