#pragma once

#include <ovin/base/Export.h>
#include <ovin/filters/neighbourhood/MatrixFilter.h>

#include <cstdint>
#include <vector>

namespace InternalFilters {

/// The library's neighbourhood operator: an integer convolution with a kernel and a divisor, or the median of the
/// window. The convolution sums value x weight over the cells that hold samples, divides by the divisor truncating
/// toward zero and clamps to 0..255; abyss cells add nothing and leave the divisor as it is, so borders darken.
/// The median takes an abyss cell as the nearest sample of the window, so edges repeat. A new operator has every
/// cell abyss.
class OVIN_API ConvolveMatrix : public MatrixInterface {
public:
    enum StockFilter : int {
        kCrossSmooth = 0,
        kBoxAverage = 1,
        kCentreWeightedAverage = 2,
        kBinomialSmooth = 3,
        kSharpenFour = 4,
        kHighPass = 5,
        kSharpenEdgeWeighted = 6,
        kLeftDifference = 7,
        kUpperDifference = 8,
        kUpperLeftDifference = 9,
        kLaplacianFour = 10,
        kLaplacianEight = 11,
        kSharpenEight = 12,
        kLaplacianEdgeWeighted = 13,
        kCompassTop = 14,
        kCompassTopRight = 15,
        kCompassRight = 16,
        kCompassBottomRight = 17,
        kCompassBottom = 18,
        kCompassBottomLeft = 19,
        kCompassLeft = 20,
        kCompassTopLeft = 21,
        kBoxAverageToo = 22,
        kHorizontalGradient = 23,
        kVerticalGradient = 24,
        kMedian = 25,
    };

    /// A stock kernel, or for `kMedian` a median whose shape `setMedianDimensions` gives. Any other number gives
    /// an operator without cells, which `MatrixFilter` refuses.
    explicit ConvolveMatrix(StockFilter filter);
    /// A copy of the caller's `rows` x `cols` kernel, row-major. A divisor of 0 divides by 1; a null kernel weighs
    /// every cell 0; a shape without cells, or one too large to count, gives an operator without cells.
    ConvolveMatrix(int rows, int cols, int divisor, int* kernel);
    ~ConvolveMatrix() override;

    /// Makes the operator a `rows` x `cols` median (for an operator made as `kMedian`), every cell abyss.
    void setMedianDimensions(int rows, int cols);

    MatrixInterface* clone() const override;
    int rows() const override { return rows_; }
    int cols() const override { return cols_; }
    void setRow(int row, unsigned char const* src) override;
    void setRow(int row, int firstCol, int lastCol, unsigned char const* src) override;
    void setMember(int row, int col, unsigned char value) override;
    void setToAbyss(int row) override;
    void setToAbyss(int row, int col) override;
    unsigned char value() override;
    /// Sorts the median's scratch copy of the window in ascending order.
    void sortMedianArray();

    bool isMedian() const { return median_; }
    /// The divisor in use: never 0.
    int divisor() const { return divisor_; }
    /// The weights, row-major; empty for the median.
    const std::vector<std::int32_t>& kernel() const { return kernel_; }

private:
    void shape(int rows, int cols);
    bool inside(int row, int col) const { return row >= 0 && row < rows_ && col >= 0 && col < cols_; }

    int rows_ = 0;
    int cols_ = 0;
    int divisor_ = 1;
    StockFilter stock_;
    bool fromStock_ = false;
    bool median_ = false;
    std::vector<std::uint8_t> cells_;
    std::vector<std::uint8_t> abyss_;
    std::vector<std::uint8_t> scratch_;
    std::vector<std::int32_t> kernel_;
    std::vector<int> firstHeld_;
};

} // namespace InternalFilters
