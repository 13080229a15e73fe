#pragma once

// A row source whose rows carry given spans, for the span-aware filters.

#include "../../color/Rows.h"

#include <utility>
#include <vector>

namespace Testing {

struct Span {
    int start, count;
    bool delivered = true; ///< what getNextSpan answers for it
};

/// Rows made as `RowSource` makes them, each with the same spans.
class SpanSource final : public Ovin::RowProviderInterface {
public:
    SpanSource(RowSource* rows, std::vector<Span> spans, bool hasInfo = true)
        : rows_(rows), spans_(std::move(spans)), hasInfo_(hasInfo)
    {}
    void getNextRow(Ovin::DataBuffer& row) override
    {
        rows_->getNextRow(row);
        next_ = 0;
    }
    int rowsRemaining() override { return rows_->rowsRemaining(); }
    Ovin::Size size() const override { return rows_->size(); }
    const Ovin::DataModel* dataModel() const override { return rows_->dataModel(); }
    bool hasSpanInfo() const override { return hasInfo_; }
    bool getNextSpan(int& start, int& count) override
    {
        if (next_ >= spans_.size())
            return false;
        const Span& span = spans_[next_++];
        start = span.start;
        count = span.count;
        return span.delivered;
    }
    void restartSpans() override { next_ = 0; }
    int numSpans() override { return hasInfo_ ? int(spans_.size()) : 0; }
    int bytesPerRow() const override { return rows_->bytesPerRow(); }
    bool isValid() const override { return true; }

    /// Whether pixel x lies in a delivered span, cut to the row.
    bool covers(int x) const
    {
        if (!hasInfo_)
            return x >= 0 && x < size().width;
        for (const Span& span : spans_)
            if (span.delivered && x >= span.start && x < span.start + span.count && x < size().width)
                return true;
        return false;
    }

private:
    std::unique_ptr<RowSource> rows_;
    std::vector<Span> spans_;
    bool hasInfo_;
    std::size_t next_ = 0;
};

} // namespace Testing
