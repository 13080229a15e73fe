/*
 * Holds a window of 8-bit samples and computes one output pixel from it, either as a weighted sum
 * or as a median. The caller loads samples with setRow or setMember, marks positions that have
 * none with setToAbyss, and then calls value. Samples sit in cells_ row by row, with a parallel
 * flag in abyss_ that is 1 where no sample is held. Weighted windows get their size on
 * construction, while a median window is sized by setMedianDimensions.
 */
#include <ovin/filters/neighbourhood/ConvolveMatrix.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>

namespace InternalFilters {

namespace {

// One ready-made kernel. The weights have room for the largest shape, 15 cells; a 3 by 3 kernel
// uses the first nine.
struct Stock {
    int rows;
    int cols;
    int divisor;
    std::array<std::int8_t, 15> weights;
};

// Row by row, top first; cell (0, 0) meets the sample above and to the left of the output pixel.
constexpr std::array<Stock, 25> kStock{{
    {3, 3, 6, {0, 1, 0, 1, 2, 1, 0, 1, 0}},
    {3, 3, 9, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {3, 3, 10, {1, 1, 1, 1, 2, 1, 1, 1, 1}},
    {3, 3, 16, {1, 2, 1, 2, 4, 2, 1, 2, 1}},
    {3, 3, 1, {0, -1, 0, -1, 5, -1, 0, -1, 0}},
    {3, 3, 9, {-1, -1, -1, -1, 8, -1, -1, -1, -1}},
    {3, 3, 1, {1, -2, 1, -2, 5, -2, 1, -2, 1}},
    {3, 3, 1, {0, 0, 0, -1, 1, 0, 0, 0, 0}},
    {3, 3, 1, {0, -1, 0, 0, 1, 0, 0, 0, 0}},
    {3, 3, 1, {-1, 0, 0, 0, 1, 0, 0, 0, 0}},
    {3, 3, 1, {0, 1, 0, 1, -4, 1, 0, 1, 0}},
    {3, 3, 1, {-1, -1, -1, -1, 8, -1, -1, -1, -1}},
    {3, 3, 1, {-1, -1, -1, -1, 9, -1, -1, -1, -1}},
    {3, 3, 1, {1, -2, 1, -2, 4, -2, 1, -2, 1}},
    // The compass gradients: one mask whose three -1 cells step clockwise around the ring.
    {3, 3, 1, {1, 1, 1, 1, -2, 1, -1, -1, -1}},
    {3, 3, 1, {1, 1, 1, -1, -2, 1, -1, -1, 1}},
    {3, 3, 1, {-1, 1, 1, -1, -2, 1, -1, 1, 1}},
    {3, 3, 1, {-1, -1, 1, -1, -2, 1, 1, 1, 1}},
    {3, 3, 1, {-1, -1, -1, 1, -2, 1, 1, 1, 1}},
    {3, 3, 1, {1, -1, -1, 1, -2, -1, 1, 1, 1}},
    {3, 3, 1, {1, 1, -1, 1, -2, -1, 1, 1, -1}},
    {3, 3, 1, {1, 1, 1, 1, -2, -1, 1, -1, -1}},
    {3, 3, 9, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {5, 3, 1, {-1, 0, 1, -1, 0, 1, -1, 0, 1, -1, 0, 1, -1, 0, 1}},
    {3, 5, 1, {-1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1}},
}};

/// Cells beyond this many are not counted; the window of an image filter is far smaller.
constexpr long long kMostCells = 1 << 24;

} // namespace

MatrixInterface::~MatrixInterface() = default;

ConvolveMatrix::ConvolveMatrix(StockFilter filter) : stock_(filter), fromStock_(true)
{
    // The median has no weights, and its size comes later from setMedianDimensions.
    if (filter == kMedian) {
        median_ = true;
        return;
    }
    if (filter < 0 || filter >= int(kStock.size()))
        return;
    // The filter's number is the index into the table, so the order of kStock must follow the
    // StockFilter values.
    const Stock& stock = kStock[std::size_t(filter)];
    shape(stock.rows, stock.cols);
    divisor_ = stock.divisor;
    kernel_.assign(stock.weights.begin(), stock.weights.begin() + stock.rows * stock.cols);
}

// The kernel must hold rows * cols weights in row order, and they are copied. A null kernel leaves
// the weights at zero, and a divisor of 0 is taken as 1.
ConvolveMatrix::ConvolveMatrix(int rows, int cols, int divisor, int* kernel) : stock_(StockFilter(-1))
{
    shape(rows, cols);
    divisor_ = divisor == 0 ? 1 : divisor;
    // Sized from cells_ rather than from the arguments: if shape turned the dimensions down,
    // nothing is read from the kernel.
    kernel_.assign(cells_.size(), 0);
    if (kernel != nullptr)
        std::copy(kernel, kernel + kernel_.size(), kernel_.begin());
}

ConvolveMatrix::~ConvolveMatrix() = default;

// Sets the size and marks each cell as abyss, dropping earlier samples. Dimensions below 1 or
// beyond the limit give an empty window, for which value returns 0. The product is 64-bit, so it
// cannot overflow before the test.
void ConvolveMatrix::shape(int rows, int cols)
{
    const long long count = (long long)rows * cols;
    if (rows < 1 || cols < 1 || count > kMostCells) {
        rows = cols = 0;
    }
    rows_ = rows;
    cols_ = cols;
    cells_.assign(std::size_t(rows_) * std::size_t(cols_), 0);
    abyss_.assign(cells_.size(), 1);
}

// Has an effect on a median matrix alone. The working arrays are sized here, once the shape is
// known, so that value need not allocate for each pixel.
void ConvolveMatrix::setMedianDimensions(int rows, int cols)
{
    if (!median_)
        return;
    shape(rows, cols);
    divisor_ = 1;
    scratch_.assign(cells_.size(), 0);
    firstHeld_.assign(std::size_t(rows_), -1);
}

// Copies the configuration but not the loaded samples: the new matrix starts with its cells marked
// as abyss. The caller owns the result.
MatrixInterface* ConvolveMatrix::clone() const
{
    if (!fromStock_)
        return new ConvolveMatrix(rows_, cols_, divisor_, const_cast<int*>(kernel_.data()));
    // A stock matrix is rebuilt from its filter number, and a median one then needs its size
    // again.
    auto* copy = new ConvolveMatrix(stock_);
    if (median_)
        copy->setMedianDimensions(rows_, cols_);
    return copy;
}

void ConvolveMatrix::setRow(int row, unsigned char const* src)
{
    setRow(row, 0, cols_ - 1, src);
}

// src[0] belongs to firstCol even when that lies outside the window. With firstCol = -1 and
// lastCol = 1, columns 0 and 1 take src[1] and src[2].
void ConvolveMatrix::setRow(int row, int firstCol, int lastCol, unsigned char const* src)
{
    if (row < 0 || row >= rows_ || src == nullptr)
        return;
    // Only the part inside the window is taken, still read from the caller's offsets.
    const int first = std::max(firstCol, 0);
    const int last = std::min(lastCol, cols_ - 1);
    if (first > last)
        return;
    const std::size_t at = std::size_t(row) * std::size_t(cols_);
    std::copy(src + (first - firstCol), src + (last - firstCol) + 1, cells_.begin() + std::ptrdiff_t(at) + first);
    std::fill(abyss_.begin() + std::ptrdiff_t(at) + first, abyss_.begin() + std::ptrdiff_t(at) + last + 1, 0);
}

void ConvolveMatrix::setMember(int row, int col, unsigned char value)
{
    if (!inside(row, col))
        return;
    const std::size_t at = std::size_t(row) * std::size_t(cols_) + std::size_t(col);
    cells_[at] = value;
    abyss_[at] = 0;
}

// Just the flags change; the old samples stay in cells_ but are ignored until new ones are set.
void ConvolveMatrix::setToAbyss(int row)
{
    if (row < 0 || row >= rows_)
        return;
    const auto at = std::ptrdiff_t(row) * cols_;
    std::fill(abyss_.begin() + at, abyss_.begin() + at + cols_, 1);
}

void ConvolveMatrix::setToAbyss(int row, int col)
{
    if (inside(row, col))
        abyss_[std::size_t(row) * std::size_t(cols_) + std::size_t(col)] = 1;
}

unsigned char ConvolveMatrix::value()
{
    if (cells_.empty())
        return 0;
    if (!median_) {
        // Abyss cells add nothing, and the divisor stays the same. With the first stock kernel and
        // samples of 100, a full window gives 600 / 6 = 100, while a top row in the abyss gives
        // 500 / 6 = 83.
        long long sum = 0;
        for (std::size_t i = 0; i < cells_.size(); ++i)
            if (abyss_[i] == 0)
                sum += (long long)cells_[i] * kernel_[i];
        // The division drops the fraction, and the clamp turns negative sums into 0 and large ones
        // into 255.
        const long long q = sum / divisor_;
        return std::uint8_t(std::clamp(q, 0LL, 255LL));
    }
    // Each abyss cell takes the nearest sample: from the nearest row holding any, the nearest column there
    // (ties to the row above and the column to the left).
    std::vector<int>& firstHeld = firstHeld_;
    // Holds, for each row, the first column with a sample, or -1 if there is none; the search
    // below uses it to pass over empty rows.
    std::fill(firstHeld.begin(), firstHeld.end(), -1);
    for (int j = 0; j < rows_; ++j)
        for (int i = 0; i < cols_; ++i)
            if (abyss_[std::size_t(j * cols_ + i)] == 0) {
                firstHeld[std::size_t(j)] = i;
                break;
            }
    for (int j = 0; j < rows_; ++j) {
        int source = -1;
        for (int d = 0; d < rows_ && source < 0; ++d) {
            if (j - d >= 0 && firstHeld[std::size_t(j - d)] >= 0)
                source = j - d;
            else if (j + d < rows_ && firstHeld[std::size_t(j + d)] >= 0)
                source = j + d;
        }
        for (int i = 0; i < cols_; ++i) {
            const std::size_t at = std::size_t(j * cols_ + i);
            if (source < 0) {
                scratch_[at] = 0; // nothing was ever loaded
                continue;
            }
            int col = -1;
            // The source row holds at least one sample, so this search ends with a valid column.
            for (int d = 0; d < cols_ && col < 0; ++d) {
                if (i - d >= 0 && abyss_[std::size_t(source * cols_ + i - d)] == 0)
                    col = i - d;
                else if (i + d < cols_ && abyss_[std::size_t(source * cols_ + i + d)] == 0)
                    col = i + d;
            }
            // The values go to scratch_ because sorting would destroy the cell positions that the
            // next call relies on.
            scratch_[at] = cells_[std::size_t(source * cols_ + col)];
        }
    }
    sortMedianArray();
    // The middle of the sorted values: index 4 of 9, or the lower of the two middle ones for an
    // even count, such as index 1 of 4.
    return scratch_[(scratch_.size() - 1) / 2];
}

void ConvolveMatrix::sortMedianArray()
{
    std::sort(scratch_.begin(), scratch_.end());
}

} // namespace InternalFilters
