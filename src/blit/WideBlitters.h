#pragma once

#include "blit/PixelWords.h"
#include "blit/TurnFours.h"

#include <ovin/blit/Blitters.h>

// The stitchers, splitters and column copiers of 8 bits and more: one template a kind, over the pixel size and its
// transparency test. Row offsets and strides that callers give in bytes stay bytes, so rows may have any stride.

namespace Ovin::Blit {

/// Tile rows into an image row, left to right or mirrored.
template <int Bytes, class Test = Opaque> class RowStitcherOf final : public RowStitcher {
public:
    explicit RowStitcherOf(Progression progression, Test test = {}) : reverse_(progression != kLeftRight), test_(test)
    {}

    void setSourceIncrement(int bytesPerSourceRow, int row) override
    {
        offset_ = static_cast<std::ptrdiff_t>(bytesPerSourceRow) * row;
    }

    void setDestination(unsigned char* row, int start, int count) override
    {
        row_ = row;
        cursor_ = reverse_ ? start + count - 1 : start;
    }

    void blit(unsigned char* tile, int first, int count) override
    {
        if (count <= 0)
            return;
        unsigned char const* source = tile + offset_ + at<Bytes>(first);
        if (!reverse_) {
            unsigned char* destination = row_ + at<Bytes>(cursor_);
            cursor_ += count; // first, so that the copy is the last call
            copyForward<Bytes>(destination, source, count, test_);
        } else {
            if constexpr (Test::kOpaque)
                copyReversed<Bytes>(row_ + at<Bytes>(cursor_ - count + 1), source, count);
            else
                copyStepping<Bytes>(row_ + at<Bytes>(cursor_), -Bytes, source, Bytes, count, test_);
            cursor_ -= count;
        }
    }

private:
    bool reverse_;
    Test test_;
    unsigned char* row_ = nullptr;
    int cursor_ = 0;
    std::ptrdiff_t offset_ = 0;
};

/// A tile column into an image row, top down or bottom up. `Base` is `ColumnStitcher` for the plain class, which
/// also fills an adjacent row, and `RowStitcher` for the transparent ones.
template <int Bytes, class Test, class Base> class ColumnStitcherBody : public Base {
public:
    using Progression = RowStitcher::Progression;

    explicit ColumnStitcherBody(Progression progression, Test test = {})
        : up_(progression != RowStitcher::kTopDown), test_(test)
    {}

    void setSourceIncrement(int bytesPerSourceRow, int column) override
    {
        stride_ = bytesPerSourceRow;
        column_ = column;
    }

    void setDestination(unsigned char* row, int start, int count) override
    {
        row_ = row;
        adjacent_ = nullptr;
        cursor_ = up_ ? start + count - 1 : start;
    }

    void blit(unsigned char* tile, int first, int count) override
    {
        if (count <= 0)
            return;
        unsigned char const* source = tile + stride_ * first + at<Bytes>(column_);
        const std::ptrdiff_t step = up_ ? -Bytes : Bytes;
        if (!adjacent_) {
            copyStepping<Bytes>(row_ + at<Bytes>(cursor_), step, source, stride_, count, test_);
        } else {
            unsigned char* first = row_ + at<Bytes>(cursor_);
            unsigned char* more = adjacent_ + at<Bytes>(cursor_);
            auto destination = [&](int k) { return k == 0 ? first : more + (k - 1) * spacing_; };
            int k = 0;
            // Four-byte pixels four columns at a time, turned four rows by four columns in registers.
            if constexpr (Bytes == 4 && Test::kOpaque)
                for (; k + 4 <= 1 + extra_; k += 4) {
                    unsigned char* rows[4] = {destination(k), destination(k + 1), destination(k + 2),
                                              destination(k + 3)};
                    turnFours(source + k * neighbour_, stride_, neighbour_ < 0, rows, step < 0, count);
                }
            // The rest one column after another: the piece's cache lines, read for the first, stay at hand for
            // the others, and each row is written in order.
            if (k == 0) {
                copyStepping<Bytes>(first, step, source, stride_, count, test_);
                k = 1;
            }
            for (; k <= extra_; ++k)
                copyStepping<Bytes>(destination(k), step, source + k * neighbour_, stride_, count, Opaque{});
        }
        cursor_ += up_ ? -count : count;
    }

protected:
    bool up_;
    Test test_;
    unsigned char* row_ = nullptr;
    unsigned char* adjacent_ = nullptr;
    std::ptrdiff_t neighbour_ = 0;
    std::ptrdiff_t spacing_ = 0; ///< between the adjacent rows
    int extra_ = 0;              ///< adjacent rows
    std::ptrdiff_t stride_ = 0;
    int column_ = 0;
    int cursor_ = 0;
};

template <int Bytes> class ColumnStitcherOf final : public ColumnStitcherBody<Bytes, Opaque, ColumnStitcher> {
public:
    using ColumnStitcherBody<Bytes, Opaque, ColumnStitcher>::ColumnStitcherBody;

    void setAdjacentDestination(unsigned char* row, int direction) override
    {
        setAdjacentDestinations(row, 0, 1, direction);
    }
    void setAdjacentDestinations(unsigned char* rows, std::ptrdiff_t rowBytes, int count, int direction) override
    {
        this->adjacent_ = count > 0 ? rows : nullptr;
        this->extra_ = count > 0 ? count : 0;
        this->spacing_ = rowBytes;
        this->neighbour_ = direction > 0 ? Bytes : -Bytes;
    }
};

template <int Bytes, class Test>
class TransparentColumnStitcherOf final : public ColumnStitcherBody<Bytes, Test, RowStitcher> {
public:
    using ColumnStitcherBody<Bytes, Test, RowStitcher>::ColumnStitcherBody;
};

/// An image row into tile rows. Reversed, the plain splitter mirrors about the source width, so that a whole row
/// written tile by tile comes out mirrored; the transparent ones reverse within each run.
template <int Bytes, class Test = Opaque> class RowSplitterOf final : public RowSplitter {
public:
    explicit RowSplitterOf(Progression progression, Test test = {}) : reverse_(progression != kLeftRight), test_(test)
    {}

    void setSourceRow(unsigned char* row, int width) override
    {
        row_ = row;
        width_ = width;
    }

    void setDestinationIncrement(int, int) override {}

    void copy(unsigned char* destination, int first, int sourceStart, int count) override
    {
        if (count <= 0)
            return;
        if (!reverse_)
            copyForward<Bytes>(destination + at<Bytes>(first), row_ + at<Bytes>(sourceStart), count, test_);
        else if constexpr (Test::kOpaque)
            copyReversed<Bytes>(destination + at<Bytes>(first), row_ + at<Bytes>(width_ - sourceStart - count), count);
        else
            copyStepping<Bytes>(destination + at<Bytes>(first + count - 1), -Bytes, row_ + at<Bytes>(sourceStart),
                                Bytes, count, test_);
    }

private:
    bool reverse_;
    Test test_;
    unsigned char* row_ = nullptr;
    int width_ = 0;
};

/// An image row into a tile column. As with the row splitters, the plain one mirrors about the width when going
/// up and the transparent ones reverse within the run.
template <int Bytes, class Test, class Base> class ColumnSplitterBody : public Base {
public:
    using Progression = RowSplitter::Progression;

    explicit ColumnSplitterBody(Progression progression, Test test = {})
        : up_(progression != RowSplitter::kTopDown), test_(test)
    {}

    void setSourceRow(unsigned char* row, int width) override
    {
        row_ = row;
        width_ = width;
        adjacent_ = nullptr;
    }

    void setDestinationIncrement(int pixelsPerDestinationRow, int column) override
    {
        stride_ = at<Bytes>(pixelsPerDestinationRow);
        column_ = column;
    }

    void copy(unsigned char* tile, int first, int sourceStart, int count) override
    {
        if (count <= 0)
            return;
        unsigned char* destination = tile + stride_ * first + at<Bytes>(column_);
        int start = sourceStart;
        if (up_)
            start = Test::kOpaque ? width_ - 1 - sourceStart : sourceStart + count - 1;
        const std::ptrdiff_t step = up_ ? -Bytes : Bytes;
        copyStepping<Bytes>(destination, stride_, row_ + at<Bytes>(start), step, count, test_);
        if (adjacent_)
            copyStepping<Bytes>(destination + neighbour_, stride_, adjacent_ + at<Bytes>(start), step, count, Opaque{});
    }

protected:
    bool up_;
    Test test_;
    unsigned char* row_ = nullptr;
    unsigned char* adjacent_ = nullptr;
    std::ptrdiff_t neighbour_ = 0;
    std::ptrdiff_t stride_ = 0;
    int width_ = 0;
    int column_ = 0;
};

template <int Bytes> class ColumnSplitterOf final : public ColumnSplitterBody<Bytes, Opaque, ColumnSplitter> {
public:
    using ColumnSplitterBody<Bytes, Opaque, ColumnSplitter>::ColumnSplitterBody;

    void setAdjacentRow(unsigned char* row, int direction) override
    {
        this->adjacent_ = row;
        this->neighbour_ = direction > 0 ? Bytes : -Bytes;
    }
};

template <int Bytes, class Test>
class TransparentColumnSplitterOf final : public ColumnSplitterBody<Bytes, Test, RowSplitter> {
public:
    using ColumnSplitterBody<Bytes, Test, RowSplitter>::ColumnSplitterBody;
};

/// A run into one column of a destination, top down for `kTopDown` and bottom up otherwise.
template <int Bytes> class ColumnPixelCopierOf final : public PixelColumnCopier {
public:
    explicit ColumnPixelCopierOf(RowStitcher::Progression progression) : up_(progression != RowStitcher::kTopDown) {}

    void setDestinationIncrement(int pixelsPerDestinationRow, int column) override
    {
        stride_ = at<Bytes>(pixelsPerDestinationRow);
        column_ = column;
    }

    void copy(unsigned char* destination, int firstRow, unsigned char* source, int sourceStart, int count) override
    {
        if (count <= 0)
            return;
        unsigned char const* from = source + at<Bytes>(up_ ? sourceStart + count - 1 : sourceStart);
        copyStepping<Bytes>(destination + stride_ * firstRow + at<Bytes>(column_), stride_, from, up_ ? -Bytes : Bytes,
                            count, Opaque{});
    }

private:
    bool up_;
    std::ptrdiff_t stride_ = 0;
    int column_ = 0;
};

} // namespace Ovin::Blit
