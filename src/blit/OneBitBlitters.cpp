#include "blit/OneBitBlitters.h"

#include "blit/OneBit.h"

namespace Ovin::Blit {

namespace {

/// Sets or clears the column bit in `count` rows from `cell` on, `stride` bytes apart.
void putColumnRun(unsigned char* cell, std::ptrdiff_t stride, unsigned char mask, int value, int count)
{
    const auto cleared = static_cast<unsigned char>(~mask);
    for (int i = 0; i < count; ++i) {
        unsigned char& byte = cell[i * stride];
        byte = value ? static_cast<unsigned char>(byte | mask) : static_cast<unsigned char>(byte & cleared);
    }
}

/// Writes `count` source bits from bit `from` on into the column cells of rows `first` to `first + count - 1`:
/// the first bit into the top row, or into the bottom row when going `up`. Runs that `writes` refuses are
/// stepped over.
template <class Writes>
void putColumn(unsigned char* tile, std::ptrdiff_t stride, int columnByte, unsigned char mask, bool up, int first,
               int count, unsigned char const* source, int from, Writes writes)
{
    int row = up ? first + count - 1 : first;
    OneBit::forEachRun(source, from, count, [&](int value, int length) {
        const int top = up ? row - length + 1 : row;
        if (writes(value))
            putColumnRun(tile + columnByte + stride * top, stride, mask, value, length);
        row += up ? -length : length;
    });
}

} // namespace

template <bool kTransparent> void OneBitRowStitcherOf<kTransparent>::setSourceIncrement(int bytesPerSourceRow, int row)
{
    offset_ = static_cast<std::ptrdiff_t>(bytesPerSourceRow) * row;
}

template <bool kTransparent>
void OneBitRowStitcherOf<kTransparent>::setDestination(unsigned char* row, int start, int count)
{
    row_ = row;
    cursor_ = reverse_ ? start + count - 1 : start;
}

template <bool kTransparent> void OneBitRowStitcherOf<kTransparent>::blit(unsigned char* tile, int first, int count)
{
    unsigned char const* source = tile + offset_;
    if (!reverse_) {
        if constexpr (kTransparent)
            OneBit::transparentCopy(row_, cursor_, source, first, count);
        else
            OneBit::copy(row_, cursor_, source, first, count);
        cursor_ += count;
        return;
    }
    if constexpr (kTransparent)
        OneBit::reverseTransparentCopy(row_, cursor_ - count + 1, source, first, count);
    else
        OneBit::reverseCopy(row_, cursor_ - count + 1, source, first, count);
    cursor_ -= count;
}

template <bool kTransparent>
void OneBitColumnStitcherOf<kTransparent>::setSourceIncrement(int bytesPerSourceRow, int column)
{
    stride_ = bytesPerSourceRow;
    columnByte_ = column / 8;
    mask_ = static_cast<unsigned char>(0x80 >> (column % 8));
}

template <bool kTransparent>
void OneBitColumnStitcherOf<kTransparent>::setDestination(unsigned char* row, int start, int count)
{
    row_ = row;
    cursor_ = up_ ? start + count - 1 : start;
}

template <bool kTransparent> void OneBitColumnStitcherOf<kTransparent>::blit(unsigned char* tile, int first, int count)
{
    unsigned char const* column = tile + columnByte_;
    auto bitAt = [&](int row) { return (column[stride_ * row] & mask_) ? 1 : 0; };
    const int end = first + count;
    for (int row = first; row < end;) {
        const int value = bitAt(row);
        int length = 1;
        while (row + length < end && bitAt(row + length) == value)
            ++length;
        row += length;
        if (up_)
            cursor_ -= length;
        if (!kTransparent || value)
            OneBit::putRun(row_, value, up_ ? cursor_ + 1 : cursor_, length);
        if (!up_)
            cursor_ += length;
    }
}

template <bool kTransparent> void OneBitRowSplitterOf<kTransparent>::setSourceRow(unsigned char* row, int width)
{
    row_ = row;
    width_ = width;
}

template <bool kTransparent>
void OneBitRowSplitterOf<kTransparent>::copy(unsigned char* destination, int first, int sourceStart, int count)
{
    if (!reverse_) {
        if constexpr (kTransparent)
            OneBit::transparentCopy(destination, first, row_, sourceStart, count);
        else
            OneBit::copy(destination, first, row_, sourceStart, count);
        return;
    }
    if constexpr (kTransparent)
        OneBit::reverseTransparentCopy(destination, first, row_, width_ - sourceStart - count, count);
    else
        OneBit::reverseCopy(destination, first, row_, width_ - sourceStart - count, count);
}

template <bool kTransparent> void OneBitColumnSplitterOf<kTransparent>::setSourceRow(unsigned char* row, int width)
{
    row_ = row;
    width_ = width;
}

template <bool kTransparent>
void OneBitColumnSplitterOf<kTransparent>::setDestinationIncrement(int pixelsPerDestinationRow, int column)
{
    stride_ = (pixelsPerDestinationRow + 7) / 8;
    columnByte_ = column / 8;
    mask_ = static_cast<unsigned char>(0x80 >> (column % 8));
}

template <bool kTransparent>
void OneBitColumnSplitterOf<kTransparent>::copy(unsigned char* tile, int first, int sourceStart, int count)
{
    const int from = up_ ? width_ - sourceStart - count : sourceStart;
    putColumn(tile, stride_, columnByte_, mask_, up_, first, count, row_, from,
              [](int value) { return !kTransparent || value; });
}

void OneBitColumnPixelCopier::setDestinationIncrement(int pixelsPerDestinationRow, int column)
{
    stride_ = (pixelsPerDestinationRow + 7) / 8;
    columnByte_ = column / 8;
    mask_ = static_cast<unsigned char>(0x80 >> (column % 8));
}

void OneBitColumnPixelCopier::copy(unsigned char* destination, int firstRow, unsigned char* source, int sourceStart,
                                   int count)
{
    putColumn(destination, stride_, columnByte_, mask_, up_, firstRow, count, source, sourceStart,
              [](int) { return true; });
}

void OneBitScanner::setRow(unsigned char const* row)
{
    byte_ = row;
    bit_ = 0;
    end_ = 0;
    runStart_ = 0;
    left_ = width_;
}

int OneBitScanner::getRun(int x, int& value)
{
    while (end_ <= x && left_ > 0) {
        const int length = OneBit::getRun(byte_, bit_, runValue_, left_);
        left_ -= length;
        runStart_ = end_;
        end_ += length;
    }
    if (x < runStart_)
        return 0;
    value = runValue_;
    return end_ - x;
}

template class OneBitRowStitcherOf<false>;
template class OneBitRowStitcherOf<true>;
template class OneBitColumnStitcherOf<false>;
template class OneBitColumnStitcherOf<true>;
template class OneBitRowSplitterOf<false>;
template class OneBitRowSplitterOf<true>;
template class OneBitColumnSplitterOf<false>;
template class OneBitColumnSplitterOf<true>;

} // namespace Ovin::Blit
