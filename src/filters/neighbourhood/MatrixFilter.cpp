/*
 * Runs a cell matrix over an image of one byte per sample and yields one output row per request.
 * Input rows are pulled on demand into padded slots, one per matrix row, whose pointers rotate as
 * the output moves down. An exact ConvolveMatrix is handled a whole row at a time by RowKernels;
 * for another matrix the cells are set and the value taken pixel by pixel. When the constructor
 * refuses its arguments, matrix_ stays null and getNextRow writes nothing.
 */
#include <ovin/filters/neighbourhood/ConvolveMatrix.h>
#include <ovin/filters/neighbourhood/MatrixFilter.h>

#include "filters/neighbourhood/RowKernels.h"

#include "filters/neighbourhood/BorrowedRow.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

namespace InternalFilters {

using Ovin::DataModelAttributes;

namespace {

// Both accepted kinds hold one byte per sample, so pixel x of a row is byte x.
bool takesModel(const Ovin::DataModel* model)
{
    if (model == nullptr)
        return false;
    return model->dataModelType() == DataModelAttributes::kModelGray ||
           (model->dataModelType() == DataModelAttributes::kModelData &&
            model->pixelType() == DataModelAttributes::kPixel8);
}

} // namespace

MatrixFilter::MatrixFilter(Ovin::RowProviderInterface* input, MatrixInterface const* matrix)
{
    if (input == nullptr || matrix == nullptr || !takesModel(input->dataModel()) || matrix->rows() < 1 ||
        matrix->cols() < 1)
        return;
    const Ovin::Size size = input->size();
    const int inputBytes = input->bytesPerRow();
    if (size.width < 0 || size.height < 0 || inputBytes < size.width)
        return;
    // Everything is allocated before the input is taken, so that a failure leaves it with the caller.
    auto clone = std::unique_ptr<MatrixInterface>(matrix->clone());
    if (!clone || clone->rows() < 1 || clone->cols() < 1)
        return;
    rows_ = clone->rows();
    cols_ = clone->cols();
    // For even counts the extra row lies below and the extra column to the left: 4 rows cover y-1
    // to y+2, while 4 columns cover x-2 to x+1.
    halfRows_ = rows_ >> 1;
    above_ = rows_ - 1 - halfRows_;
    halfCols_ = cols_ >> 1;
    padLeft_ = halfCols_;
    padRight_ = cols_ - 1 - halfCols_;
    width_ = size.width;
    height_ = size.height;
    // The input's filler bytes and the right padding share space after the image, so the larger of
    // the two decides. Width 10, 16 bytes per row and 5 columns give 2 + max(16, 12) = 18.
    const std::size_t slot =
        std::size_t(padLeft_) + std::max<std::size_t>(std::size_t(inputBytes), std::size_t(width_) + padRight_);
    store_.assign(slot * std::size_t(rows_), 0);
    window_.resize(std::size_t(rows_));
    windowRows_.resize(std::size_t(rows_));
    for (int j = 0; j < rows_; ++j)
        window_[std::size_t(j)] = store_.data() + slot * std::size_t(j);
    const MatrixInterface& kind = *clone;
    // The exact type is compared, so a class derived from ConvolveMatrix takes the operatorRow
    // path. convolve_ stays valid because matrix_ takes over the same object.
    if (typeid(kind) == typeid(ConvolveMatrix)) {
        convolve_ = static_cast<const ConvolveMatrix*>(clone.get());
        const std::size_t columns = std::size_t(width_) + std::size_t(cols_);
        sums32_.assign(std::size_t(width_), 0);
        sums16_.assign(std::size_t(width_), 0);
        columns_.assign(3 * columns, 0);
        histogram_.assign(256, 0);
    }
    matrix_ = std::move(clone);
    connectInput(input);
    init(size);
}

MatrixFilter::~MatrixFilter() = default;

int MatrixFilter::rowsRemaining()
{
    return height_ - rowsDelivered_;
}

void MatrixFilter::loadWindowRow(std::uint8_t* slot)
{
    BorrowedRow row(slot + padLeft_, int(store_.size() / std::size_t(rows_)) - padLeft_);
    input(0)->getNextRow(row);
    ++rowsRead_;
    // The columns beside the image read as 0 for the convolution and repeat the edge for the median.
    std::uint8_t left = 0, right = 0;
    if (convolve_ != nullptr && convolve_->isMedian() && width_ > 0) {
        left = slot[padLeft_];
        right = slot[padLeft_ + width_ - 1];
    }
    // Padding is written after the read, because the input's row may run past width_ and over the
    // right padding.
    std::memset(slot, left, std::size_t(padLeft_));
    std::memset(slot + padLeft_ + width_, right, std::size_t(padRight_));
}

void MatrixFilter::advanceWindow()
{
    // The window turns even when the input is used up, so that window_[j] still stands for row y -
    // above_ + j. The recycled slot then holds an old row, which the callers rule out by row
    // number.
    std::rotate(window_.begin(), window_.begin() + 1, window_.end());
    if (rowsRead_ < height_)
        loadWindowRow(window_.back());
}

void MatrixFilter::getNextRow(Ovin::DataBuffer& row)
{
    if (matrix_ == nullptr || rowsDelivered_ >= height_)
        return;
    const int y = rowsDelivered_;
    // The first output row also needs the rows below it: with 3 matrix rows it reads input rows 0
    // and 1, and later calls read one more each while the input lasts.
    for (int step = 0; step < (y == 0 ? 1 + halfRows_ : 1); ++step)
        advanceWindow();
    if (convolve_ != nullptr)
        wholeRow(row.dataPtr(), y);
    else
        operatorRow(row.dataPtr(), y);
    ++rowsDelivered_;
}

void MatrixFilter::operatorRow(std::uint8_t* out, int y)
{
    MatrixInterface& matrix = *matrix_;
    for (int j = 0; j < rows_; ++j) {
        const int source = y - above_ + j;
        const bool abyss = source < 0 || source >= height_;
        windowRows_[std::size_t(j)] = abyss ? nullptr : window_[std::size_t(j)] + padLeft_;
        // Set once per output row: the pixel loop skips these rows, so the matrix has to keep them
        // across calls of value().
        if (abyss)
            matrix.setToAbyss(j);
    }
    for (int x = 0; x < width_; ++x) {
        // Matrix columns first to last lie inside the image. With 5 columns and width 10, x = 0
        // gives 2 to 4 and x = 9 gives 0 to 2; the range always contains halfCols_.
        const int first = std::max(0, halfCols_ - x);
        const int last = std::min(cols_ - 1, width_ - 1 - x + halfCols_);
        for (int j = 0; j < rows_; ++j) {
            const std::uint8_t* samples = windowRows_[std::size_t(j)];
            if (samples == nullptr)
                continue;
            const std::uint8_t* p = samples + (x - halfCols_);
            if (first == 0 && last == cols_ - 1) {
                matrix.setRow(j, p);
                continue;
            }
            for (int i = 0; i < first; ++i)
                matrix.setToAbyss(j, i);
            for (int i = last + 1; i < cols_; ++i)
                matrix.setToAbyss(j, i);
            matrix.setRow(j, first, last, p + first);
        }
        out[x] = matrix.value();
    }
}

// Slots are passed from their start, without padLeft_: as padLeft_ equals halfCols_, cell (j, i)
// of pixel x is byte x + i.
void MatrixFilter::wholeRow(std::uint8_t* out, int y)
{
    const bool median = convolve_->isMedian();
    for (int j = 0; j < rows_; ++j) {
        const int source = y - above_ + j;
        // With 3 rows and y = 0, j = 0 means image row -1: the convolution gets null and skips it,
        // the median gets row 0, found at index 0 - (0 - 1) = 1.
        if (source >= 0 && source < height_)
            windowRows_[std::size_t(j)] = window_[std::size_t(j)];
        else if (!median)
            windowRows_[std::size_t(j)] = nullptr;
        else // the nearest image row, which the window holds
            windowRows_[std::size_t(j)] = window_[std::size_t(std::clamp(source, 0, height_ - 1) - (y - above_))];
    }
    const std::size_t columns = std::size_t(width_) + std::size_t(cols_);
    const RowKernels::Scratch scratch{
        sums32_.data(),   sums16_.data(), columns_.data(), columns_.data() + columns, columns_.data() + 2 * columns,
        histogram_.data()};
    if (median)
        RowKernels::median(windowRows_.data(), rows_, cols_, width_, out, scratch);
    else
        RowKernels::convolve(windowRows_.data(), rows_, cols_, convolve_->kernel().data(), convolve_->divisor(), width_,
                             out, scratch);
}

} // namespace InternalFilters
