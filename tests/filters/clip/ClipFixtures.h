#pragma once

// Shapes given row by row, and readers of the runs that shapes and span filters give.

#include <ovin/color/RgbGrayModel.h>
#include <ovin/filters/clip/SpanFilter.h>
#include <ovin/filters/clip/SpanProviderInterface.h>

#include "color/Rows.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace Testing {

using Span = std::pair<int, int>; ///< first pixel, length
using Runs = std::vector<Span>;

/// A shape whose rows carry the given runs, in its own rows from 0.
class ScriptedShape final : public OvinFilters::SpanProviderInterface {
public:
    ScriptedShape(std::vector<Runs> rows, Mode mode) : rows_(std::move(rows)), mode_(mode) {}
    SpanProviderInterface* clone() const override { return new ScriptedShape(rows_, mode_); }
    Mode mode() override { return mode_; }
    void begin() override
    {
        row_ = 0;
        next_ = 0;
    }
    void end() override {}
    bool nextRow() override
    {
        ++row_;
        next_ = 0;
        return row_ < int(rows_.size());
    }
    int numRows() override { return int(rows_.size()); }
    bool getNextSpan(int& x, int& length) override
    {
        if (row_ >= int(rows_.size()) || next_ >= rows_[std::size_t(row_)].size())
            return false;
        std::tie(x, length) = rows_[std::size_t(row_)][next_++];
        return true;
    }
    int numSpans() override { return row_ < int(rows_.size()) ? int(rows_[std::size_t(row_)].size()) : 0; }
    const Ovin::BoundingBox& bounds() const override { return bounds_; }

private:
    std::vector<Runs> rows_;
    Mode mode_;
    int row_ = 0;
    std::size_t next_ = 0;
    Ovin::BoundingBox bounds_;
};

/// A gray image of `width` x `height` whose pixels do not matter.
inline Ovin::RowProviderInterface* blankRows(int width, int height)
{
    return new RowSource(Ovin::RgbGrayModel(), width, height, [](int, std::uint8_t*) {});
}

/// The runs of each row of a span filter, read as a later stage reads them.
inline std::vector<Runs> runsOf(OvinFilters::SpanFilter& filter)
{
    std::vector<Runs> rows;
    Ovin::DataBuffer row(filter.bytesPerRow());
    while (filter.rowsRemaining() > 0) {
        filter.getNextRow(row);
        Runs runs;
        const int count = filter.numSpans();
        for (int i = 0; i < count; ++i) {
            int x = -1, length = -1;
            EXPECT_TRUE(filter.getNextSpan(x, length));
            runs.emplace_back(x, length);
        }
        int x = 0, length = 0;
        EXPECT_FALSE(filter.getNextSpan(x, length)) << "more runs than counted";
        rows.push_back(runs);
    }
    return rows;
}

/// Every run of a shape from `begin` on, row by row.
inline std::vector<Runs> runsOf(OvinFilters::SpanProviderInterface& shape, int rows)
{
    std::vector<Runs> all;
    shape.begin();
    for (int y = 0; y < rows; ++y) {
        if (y > 0 && !shape.nextRow())
            break;
        Runs runs;
        const int count = shape.numSpans();
        for (int i = 0; i < count; ++i) {
            int x = 0, length = 0;
            if (shape.getNextSpan(x, length))
                runs.emplace_back(x, length);
        }
        all.push_back(runs);
    }
    shape.end();
    return all;
}

/// The pixels that runs cover.
inline std::set<int> pixelsOf(const Runs& runs)
{
    std::set<int> pixels;
    for (auto [x, length] : runs)
        for (int i = 0; i < length; ++i)
            pixels.insert(x + i);
    return pixels;
}

} // namespace Testing
