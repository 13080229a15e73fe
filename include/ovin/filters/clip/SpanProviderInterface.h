#pragma once

#include <ovin/base/BoundingBox.h>
#include <ovin/base/Export.h>

namespace OvinFilters {

/// A clip shape: row by row, the runs of pixels that lie inside it, in its own rows and columns counted from 0.
/// A consumer calls `begin`, then `nextRow` until it answers false, then `end`; after `begin` and each `nextRow`
/// that answered true, `numSpans` counts the row's runs and `getNextSpan` yields them left to right.
class OVIN_API SpanProviderInterface {
public:
    /// How a span filter merges a shape's runs with those of the shapes before it on a row.
    enum Mode : int {
        kUnion = 0,
        kIntersection = 1,
    };

    virtual ~SpanProviderInterface();
    /// A new shape like this one, not begun; the caller owns it.
    virtual SpanProviderInterface* clone() const = 0;
    virtual Mode mode() = 0;
    /// Goes to row 0 and prepares its runs.
    virtual void begin() = 0;
    /// Lets go of what `begin` took.
    virtual void end() = 0;
    /// Goes to the next row; false when there is none.
    virtual bool nextRow() = 0;
    virtual int numRows() = 0;
    /// The next run of the current row as first pixel and length (at least 1); false when none is left.
    virtual bool getNextSpan(int& x, int& length) = 0;
    virtual int numSpans() = 0;
    virtual const Ovin::BoundingBox& bounds() const = 0;

protected:
    SpanProviderInterface() = default;
    SpanProviderInterface(const SpanProviderInterface&) = default;
    SpanProviderInterface& operator=(const SpanProviderInterface&) = default;
};

} // namespace OvinFilters
