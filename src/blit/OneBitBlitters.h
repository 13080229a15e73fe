#pragma once

#include <ovin/blit/Blitters.h>

#include <cstddef>

// The 1-bit blitters. A transparent 1-bit blitter treats 0 bits as transparent and writes only runs of 1 bits,
// which OR-s the source into the destination; it takes no key. No 1-bit column class has an adjacent output.

namespace Ovin::Blit {

/// Tile rows into an image row, forward (`kLeftRight`) or mirrored.
template <bool kTransparent> class OneBitRowStitcherOf final : public RowStitcher {
public:
    explicit OneBitRowStitcherOf(Progression progression) : reverse_(progression != kLeftRight) {}
    void setSourceIncrement(int bytesPerSourceRow, int row) override;
    void setDestination(unsigned char* row, int start, int count) override;
    void blit(unsigned char* tile, int first, int count) override;

private:
    bool reverse_;
    unsigned char* row_ = nullptr;
    int cursor_ = 0;
    std::ptrdiff_t offset_ = 0;
};

/// A tile column into an image row, top down or bottom up.
template <bool kTransparent> class OneBitColumnStitcherOf final : public RowStitcher {
public:
    explicit OneBitColumnStitcherOf(Progression progression) : up_(progression != kTopDown) {}
    void setSourceIncrement(int bytesPerSourceRow, int column) override;
    void setDestination(unsigned char* row, int start, int count) override;
    void blit(unsigned char* tile, int first, int count) override;

private:
    bool up_;
    unsigned char* row_ = nullptr;
    std::ptrdiff_t stride_ = 0;
    int columnByte_ = 0;
    unsigned char mask_ = 0x80;
    int cursor_ = 0;
};

/// An image row into tile rows; reversed, it mirrors about the source width.
template <bool kTransparent> class OneBitRowSplitterOf final : public RowSplitter {
public:
    explicit OneBitRowSplitterOf(Progression progression) : reverse_(progression != kLeftRight) {}
    void setSourceRow(unsigned char* row, int width) override;
    void setDestinationIncrement(int, int) override {}
    void copy(unsigned char* destination, int first, int sourceStart, int count) override;

private:
    bool reverse_;
    unsigned char* row_ = nullptr;
    int width_ = 0;
};

/// An image row into a tile column; going up, it mirrors about the source width.
template <bool kTransparent> class OneBitColumnSplitterOf final : public RowSplitter {
public:
    explicit OneBitColumnSplitterOf(Progression progression) : up_(progression != kTopDown) {}
    void setSourceRow(unsigned char* row, int width) override;
    void setDestinationIncrement(int pixelsPerDestinationRow, int column) override;
    void copy(unsigned char* tile, int first, int sourceStart, int count) override;

private:
    bool up_;
    unsigned char* row_ = nullptr;
    int width_ = 0;
    int columnByte_ = 0;
    unsigned char mask_ = 0x80;
    std::ptrdiff_t stride_ = 0;
};

/// A run into one column of a destination.
class OneBitColumnPixelCopier final : public PixelColumnCopier {
public:
    explicit OneBitColumnPixelCopier(RowStitcher::Progression progression) : up_(progression != RowStitcher::kTopDown)
    {}
    void setDestinationIncrement(int pixelsPerDestinationRow, int column) override;
    void copy(unsigned char* destination, int firstRow, unsigned char* source, int sourceStart, int count) override;

private:
    bool up_;
    int columnByte_ = 0;
    unsigned char mask_ = 0x80;
    std::ptrdiff_t stride_ = 0;
};

class OneBitScanner final : public BitonalScanner {
public:
    explicit OneBitScanner(int width) : width_(width) {}
    void setRow(unsigned char const* row) override;
    int getRun(int x, int& value) override;

private:
    int width_;
    unsigned char const* byte_ = nullptr;
    int end_ = 0;
    int bit_ = 0;
    int left_ = 0;
    int runStart_ = 0;
    int runValue_ = 0;
};

using OneBitLeftRightRowStitcher = OneBitRowStitcherOf<false>;
using OneBitTransparentRowRowStitcher = OneBitRowStitcherOf<true>;
using OneBitColumnRowStitcher = OneBitColumnStitcherOf<false>;
using OneBitTransparentColumnRowStitcher = OneBitColumnStitcherOf<true>;
using OneBitRowSplitter = OneBitRowSplitterOf<false>;
using OneBitTransparentRowSplitter = OneBitRowSplitterOf<true>;
using OneBitColumnRowSplitter = OneBitColumnSplitterOf<false>;
using OneBitTransparentColumnRowSplitter = OneBitColumnSplitterOf<true>;

} // namespace Ovin::Blit
