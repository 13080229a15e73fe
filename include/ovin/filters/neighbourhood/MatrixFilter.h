#pragma once

#include <ovin/base/Export.h>
#include <ovin/rows/ImageFilter.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace InternalFilters {

class ConvolveMatrix;

/// A neighbourhood operator over a window of `rows()` x `cols()` byte cells. Each cell holds a sample or is marked
/// abyss, standing for a position outside the image. `MatrixFilter` loads the window of each output pixel and
/// stores `value()`.
class OVIN_API MatrixInterface {
public:
    virtual ~MatrixInterface();
    /// A new operator of the same kind, shape and coefficients; the caller owns it.
    virtual MatrixInterface* clone() const = 0;
    virtual int rows() const = 0;
    virtual int cols() const = 0;
    /// Cells (row, 0 .. cols() - 1) take `src[0 .. cols() - 1]` and stop being abyss.
    virtual void setRow(int row, unsigned char const* src) = 0;
    /// Cells (row, firstCol .. lastCol) take `src[0 .. lastCol - firstCol]`; nothing when firstCol > lastCol.
    virtual void setRow(int row, int firstCol, int lastCol, unsigned char const* src) = 0;
    virtual void setMember(int row, int col, unsigned char value) = 0;
    /// Marks the cells abyss; their values stay.
    virtual void setToAbyss(int row) = 0;
    virtual void setToAbyss(int row, int col) = 0;
    /// The result for the current window.
    virtual unsigned char value() = 0;

protected:
    MatrixInterface() = default;
    MatrixInterface(const MatrixInterface&) = default;
    MatrixInterface& operator=(const MatrixInterface&) = default;
};

/// Runs a neighbourhood operator over rows of one byte per pixel (gray, or plain 8-bit data): output pixel (x, y)
/// is the operator's value over the window whose cell (j, i) holds input (x - cols()/2 + i, y - ar + j), with
/// ar = rows() - 1 - rows()/2; cells off the image are abyss. The filter works on its own clone of `matrix`, which
/// stays the caller's. Other models, a null operator or an empty window leave the filter unconnected:
/// `isValid()` false and the caller keeps `input`. Otherwise the filter owns `input`. The filter reads rows ahead, so
/// the runs it passes on from its input belong to a later row: a span filter goes after it, not before.
class OVIN_API MatrixFilter : public Ovin::ImageFilter {
public:
    MatrixFilter(Ovin::RowProviderInterface* input, MatrixInterface const* matrix);
    ~MatrixFilter() override;
    /// Writes the first width bytes of `row`; a call after the last row leaves it alone.
    void getNextRow(Ovin::DataBuffer& row) override;
    int rowsRemaining() override;

private:
    void advanceWindow();
    void loadWindowRow(std::uint8_t* slot);
    void operatorRow(std::uint8_t* out, int y);
    void wholeRow(std::uint8_t* out, int y);

    std::unique_ptr<MatrixInterface> matrix_;
    /// The operator when it is exactly a `ConvolveMatrix`: then rows are computed whole.
    const ConvolveMatrix* convolve_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int rowsRead_ = 0;
    int rowsDelivered_ = 0;
    int rows_ = 0;
    int halfRows_ = 0;
    int above_ = 0;
    int cols_ = 0;
    int halfCols_ = 0;
    /// Window rows, each padded on both sides so that a whole row can be read across the image's edges. Slot j of
    /// `window_` holds input row (rowsRead_ - rows_ + j).
    int padLeft_ = 0;
    int padRight_ = 0;
    std::vector<std::uint8_t> store_;
    std::vector<std::uint8_t*> window_;
    std::vector<const std::uint8_t*> windowRows_;
    std::vector<std::int32_t> sums32_;
    std::vector<std::int16_t> sums16_;
    std::vector<std::uint8_t> columns_;
    std::vector<std::uint32_t> histogram_;
};

} // namespace InternalFilters
