/*
 * Checks MatrixFilter, which slides a window operator over 8-bit rows, and ConvolveMatrix, the
 * library's operator for kernels and medians. Random pictures go through the filter and are
 * compared byte by byte with references computed straight from the definitions. Most comparisons
 * run twice, with a plain ConvolveMatrix and with the same operator wrapped in Forwarding, because
 * the filter treats the two differently but must give equal pixels. Recorder shows which cells the
 * filter loads, and the last test calls the row kernel directly to check its division.
 */
#include <ovin/color/BitonalModel.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/filters/neighbourhood/ConvolveMatrix.h>
#include <ovin/filters/neighbourhood/MatrixFilter.h>
#include <ovin/rows/ImageFilterException.h>

#include "color/Rows.h"
#include "support/Thrown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

using namespace InternalFilters;
using Testing::Bytes;

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    int at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// Each pixel is the low byte of one generator output, so a seed gives the same picture on every
// platform.
Picture randomPicture(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    Picture picture{width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height))};
    for (auto& p : picture.pixels)
        p = std::uint8_t(random());
    return picture;
}

// Writes one byte a pixel whatever the model says. The RGB and bitonal sources below get away with
// that because the filter refuses them before a row is pulled. The picture is copied into the
// lambda, so temporaries may be passed.
Ovin::RowProviderInterface* rowsOf(const Picture& picture, const Ovin::DataModel& model = Ovin::RgbGrayModel())
{
    return new Testing::RowSource(model, picture.width, picture.height, [picture](int y, std::uint8_t* row) {
        std::copy_n(picture.pixels.begin() + std::ptrdiff_t(y) * picture.width, picture.width, row);
    });
}

/// Pulls every row, checking that bytes beyond the width stay as they were.
Picture pulled(Ovin::RowProviderInterface& stage)
{
    Picture out{stage.size().width, stage.size().height, {}};
    // The buffer is 8 bytes longer than a row needs, so a vector loop that writes past the width
    // changes the 0xC3 filler and is noticed.
    Ovin::DataBuffer row(stage.bytesPerRow() + 8);
    while (stage.rowsRemaining() > 0) {
        std::fill_n(row.dataPtr(), row.numBytes(), 0xC3);
        stage.getNextRow(row);
        out.pixels.insert(out.pixels.end(), row.dataPtr(), row.dataPtr() + out.width);
        for (int b = out.width; b < row.numBytes(); ++b)
            EXPECT_EQ(row.dataPtr()[b], 0xC3);
    }
    return out;
}

/// The window of (x, y) as the filter lays it out: cell (j, i) is input (x - C/2 + i, y - ar + j).
struct Window {
    int rows, cols;
    // Even windows are not centred. With 4 rows there is 4 - 1 - 2 = 1 row above the pixel and 2
    // below, while 4 columns put 2 to the left and 1 to the right.
    int above() const { return rows - 1 - rows / 2; }
};

/// Convolution straight from its definition: samples off the image add nothing.
Picture referenceConvolution(const Picture& in, Window w, const std::vector<int>& kernel, int divisor)
{
    Picture out{in.width, in.height, std::vector<std::uint8_t>(in.pixels.size())};
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            // 64 bits are needed: nine weights of up to 1 << 30 times 255 come to about 2.5e12.
            long long sum = 0;
            for (int j = 0; j < w.rows; ++j)
                for (int i = 0; i < w.cols; ++i) {
                    const int sx = x - w.cols / 2 + i, sy = y - w.above() + j;
                    if (sx >= 0 && sx < in.width && sy >= 0 && sy < in.height)
                        sum += (long long)in.at(sx, sy) * kernel[std::size_t(j * w.cols + i)];
                }
            // The division truncates toward zero before the clamp, so 17 / 9 gives 1 and -5 / 9
            // gives 0. The divisor must not be 0 here.
            out.pixels[std::size_t(y * in.width + x)] = std::uint8_t(std::clamp(sum / divisor, 0LL, 255LL));
        }
    return out;
}

/// The median with the image's edges repeated outward.
Picture referenceMedian(const Picture& in, Window w)
{
    Picture out{in.width, in.height, std::vector<std::uint8_t>(in.pixels.size())};
    std::vector<int> values;
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            values.clear();
            // Clamping both coordinates keeps the window full, so the number of values is rows *
            // cols at each pixel, and an edge pixel can count several times.
            for (int j = 0; j < w.rows; ++j)
                for (int i = 0; i < w.cols; ++i)
                    values.push_back(in.at(std::clamp(x - w.cols / 2 + i, 0, in.width - 1),
                                           std::clamp(y - w.above() + j, 0, in.height - 1)));
            std::sort(values.begin(), values.end());
            // For an even number of values this takes the lower of the two middle ones: of four,
            // entry (4 - 1) / 2 = 1.
            out.pixels[std::size_t(y * in.width + x)] = std::uint8_t(values[(values.size() - 1) / 2]);
        }
    return out;
}

/// A caller's operator: it forwards every call to a `ConvolveMatrix`, so the filter drives it cell by cell.
class Forwarding final : public MatrixInterface {
public:
    // Takes ownership of the inner operator.
    explicit Forwarding(MatrixInterface* inner) : inner_(inner) {}
    // The clone gets an inner operator of its own, so two copies never share loaded cells.
    MatrixInterface* clone() const override { return new Forwarding(inner_->clone()); }
    int rows() const override { return inner_->rows(); }
    int cols() const override { return inner_->cols(); }
    void setRow(int row, unsigned char const* src) override { inner_->setRow(row, src); }
    void setRow(int row, int first, int last, unsigned char const* src) override
    {
        inner_->setRow(row, first, last, src);
    }
    void setMember(int row, int col, unsigned char value) override { inner_->setMember(row, col, value); }
    void setToAbyss(int row) override { inner_->setToAbyss(row); }
    void setToAbyss(int row, int col) override { inner_->setToAbyss(row, col); }
    unsigned char value() override { return inner_->value(); }

private:
    std::unique_ptr<MatrixInterface> inner_;
};

struct Shape {
    int width, height;
};
// Narrower and lower than the windows, exactly as wide, and wide enough for the vector loops.
constexpr Shape kShapes[] = {{1, 1}, {2, 3}, {1, 7}, {4, 1}, {5, 5}, {37, 11}, {300, 4}};

Picture throughFilter(const Picture& in, const MatrixInterface& matrix)
{
    MatrixFilter filter(rowsOf(in), &matrix);
    EXPECT_TRUE(filter.isValid());
    // An invalid filter is not pulled. The empty picture makes expectSame stop at the size check
    // instead.
    return filter.isValid() ? pulled(filter) : Picture{};
}

// Stops at the first wrong pixel. In a picture 37 wide, entry 40 is reported as (3, 1).
void expectSame(const Picture& got, const Picture& want, const std::string& what)
{
    ASSERT_EQ(got.pixels.size(), want.pixels.size()) << what;
    // The casts to int make a failure print numbers instead of characters.
    for (std::size_t i = 0; i < want.pixels.size(); ++i)
        ASSERT_EQ(int(got.pixels[i]), int(want.pixels[i]))
            << what << " at (" << i % std::size_t(want.width) << ", " << i / std::size_t(want.width) << ")";
}

/// Both the whole-row path (a plain `ConvolveMatrix`) and the cell-by-cell path (a caller's operator).
void expectBothPaths(const Picture& in, const ConvolveMatrix& matrix, const Picture& want, const std::string& what)
{
    // matrix.clone() passes to the Forwarding temporary, which lives until throughFilter has
    // pulled its last row.
    expectSame(throughFilter(in, matrix), want, what + " by rows");
    expectSame(throughFilter(in, Forwarding(matrix.clone())), want, what + " by cells");
}

// Weights are listed row by row. The position of an entry in the table below is the number that is
// cast to StockFilter, so the order matters.
struct StockKernel {
    int rows, cols, divisor;
    std::vector<int> weights;
};

// The stock kernels written out again, so that the table in the library is checked, not restated.
const StockKernel kStockKernels[] = {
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
};

} // namespace

TEST(ConvolveMatrix, EveryStockKernelMatchesTheDefinition)
{
    // The bound is the number of table entries and has to change with it.
    for (int stock = 0; stock < 25; ++stock) {
        const StockKernel& k = kStockKernels[stock];
        ConvolveMatrix matrix{ConvolveMatrix::StockFilter(stock)};
        // The reference indexes the weights by the table's own shape, so a shape that differs in
        // the library is reported here first and not as wrong pixels.
        ASSERT_EQ(matrix.rows(), k.rows);
        ASSERT_EQ(matrix.cols(), k.cols);
        for (const Shape shape : kShapes) {
            const Picture in = randomPicture(shape.width, shape.height, unsigned(stock * 100 + shape.width));
            expectBothPaths(in, matrix, referenceConvolution(in, {k.rows, k.cols}, k.weights, k.divisor),
                            "stock " + std::to_string(stock) + " on " + std::to_string(shape.width) + "x" +
                                std::to_string(shape.height));
        }
    }
}

TEST(ConvolveMatrix, CallerKernelsOfEveryRange)
{
    // Weights are drawn from -scale to scale.
    struct Case {
        int rows, cols, divisor, scale;
    };
    // Small weights, sums past 16 bits, sums past 32 bits, negative and large divisors, even shapes.
    const Case cases[] = {{3, 3, 7, 3},         {5, 5, 25, 1},          {5, 5, 1000, 400},  {3, 3, -3, 5},
                          {4, 4, 9, 1},         {1, 1, 1, 1},           {2, 5, 3, 1 << 20}, {3, 3, 1 << 26, 1 << 24},
                          {7, 1, -70000, 9000}, {3, 3, 123457, 1 << 30}};
    int seed = 0;
    for (const Case c : cases) {
        std::mt19937 random(unsigned(++seed));
        std::vector<int> weights(std::size_t(c.rows * c.cols));
        // For scale 3 the remainder of 7 is 0 to 6, which shifts to -3 to 3. For scale 1 << 30 the
        // remainder can reach 2^31, too large for an int, so the shift is done in 64 bits before
        // narrowing.
        for (int& w : weights)
            w = int(std::int64_t(random() % (2ull * unsigned(c.scale) + 1)) - c.scale);
        ConvolveMatrix matrix(c.rows, c.cols, c.divisor, weights.data());
        for (const Shape shape : kShapes) {
            const Picture in = randomPicture(shape.width, shape.height, unsigned(seed * 7 + shape.height));
            // A negative divisor turns negative sums into visible pixels, and the largest ones
            // push nearly all quotients to 0 unless the weights are large too.
            expectBothPaths(in, matrix, referenceConvolution(in, {c.rows, c.cols}, weights, c.divisor),
                            "kernel " + std::to_string(seed));
        }
    }
}

TEST(ConvolveMatrix, MediansRepeatTheEdge)
{
    const Window windows[] = {{3, 3}, {9, 9}, {2, 2}, {4, 4}, {3, 5}, {1, 1}, {5, 2}};
    for (const Window w : windows) {
        ConvolveMatrix matrix(ConvolveMatrix::kMedian);
        // A median needs its dimensions before use; the filter refuses one without them.
        matrix.setMedianDimensions(w.rows, w.cols);
        for (const Shape shape : kShapes) {
            // Not const, because the same picture is reduced to few values further down and
            // filtered again.
            Picture in = randomPicture(shape.width, shape.height, unsigned(w.rows * 31 + w.cols + shape.width));
            expectBothPaths(in, matrix, referenceMedian(in, w),
                            "median " + std::to_string(w.rows) + "x" + std::to_string(w.cols));
            // Few distinct values make many ties.
            for (auto& p : in.pixels)
                p = std::uint8_t(p % 3 * 100);
            expectBothPaths(in, matrix, referenceMedian(in, w), "median with ties");
        }
    }
}

TEST(ConvolveMatrix, ValuesOfOneWindow)
{
    ConvolveMatrix box(ConvolveMatrix::kBoxAverage);
    EXPECT_EQ(box.value(), 0) << "every cell abyss";
    // Only the first weight is ever nonzero, and only its cell is loaded, so the result is value *
    // weight / divisor for that one cell.
    int one[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        int value, weight, divisor, want;
    };
    // In turn: -5 / 9 truncates to 0, 17 / 9 to 1, 3000 / 9 = 333 is capped at 255, -700 / -1 =
    // 700 is capped too, and a divisor of 0 acts like 1.
    for (const Case c :
         {Case{5, -1, 9, 0}, Case{17, 1, 9, 1}, Case{200, 15, 9, 255}, Case{100, -7, -1, 255}, Case{9, 1, 0, 9}}) {
        one[0] = c.weight;
        ConvolveMatrix matrix(3, 3, c.divisor, one);
        matrix.setMember(0, 0, std::uint8_t(c.value));
        EXPECT_EQ(matrix.value(), c.want) << c.value << " x " << c.weight << " / " << c.divisor;
    }
    ConvolveMatrix median(ConvolveMatrix::kMedian);
    median.setMedianDimensions(2, 2);
    EXPECT_EQ(median.value(), 0) << "nothing loaded";
    // Two rows of two, {40, 10} and {30, 20}. Sorted they are 10, 20, 30, 40, so the lower middle
    // value is 20.
    const unsigned char four[] = {40, 10, 30, 20};
    median.setRow(0, four);
    median.setRow(1, four + 2);
    EXPECT_EQ(median.value(), 20) << "the lower of the two middle values";
    EXPECT_EQ(ConvolveMatrix(ConvolveMatrix::kHorizontalGradient).rows(), 5);
    EXPECT_EQ(ConvolveMatrix(ConvolveMatrix::kVerticalGradient).cols(), 5);
}

namespace {

/// Records what the filter tells the operator; its value is the count of loaded cells.
class Recorder final : public MatrixInterface {
public:
    // All cells start as not loaded.
    Recorder(int rows, int cols) : rows_(rows), cols_(cols), loaded_(std::size_t(rows * cols)) {}
    // The clone has the same shape but starts empty; what was loaded here is not carried over.
    MatrixInterface* clone() const override { return new Recorder(rows_, cols_); }
    int rows() const override { return rows_; }
    int cols() const override { return cols_; }
    void setRow(int row, unsigned char const* src) override { setRow(row, 0, cols_ - 1, src); }
    // The last column is included, which is why the whole-row form passes cols_ - 1.
    void setRow(int row, int first, int last, unsigned char const*) override
    {
        for (int i = first; i <= last; ++i)
            loaded_[std::size_t(row * cols_ + i)] = true;
    }
    void setMember(int row, int col, unsigned char) override { loaded_[std::size_t(row * cols_ + col)] = true; }
    // Clearing matters as the window moves: a cell that was over the image and has left it must
    // drop out of the count.
    void setToAbyss(int row) override
    {
        ++abyssCalls;
        for (int i = 0; i < cols_; ++i)
            loaded_[std::size_t(row * cols_ + i)] = false;
    }
    void setToAbyss(int row, int col) override
    {
        ++abyssCalls;
        loaded_[std::size_t(row * cols_ + col)] = false;
    }
    // The count becomes the output pixel, so a pulled picture maps how many cells were loaded at
    // each position. It has to fit a byte; the largest window here has 16 cells.
    unsigned char value() override { return std::uint8_t(std::count(loaded_.begin(), loaded_.end(), true)); }
    // Shared by all instances, so calls made on clones, which the test cannot reach, are counted
    // as well.
    static inline int abyssCalls = 0;

private:
    int rows_, cols_;
    std::vector<bool> loaded_;
};

} // namespace

TEST(MatrixFilter, LoadsOnlyCellsOverTheImage)
{
    struct Case {
        int rows, cols, width, height;
    };
    // The last two images are smaller than the window in at least one direction, so cells hang
    // over opposite edges at the same time.
    for (const Case c : {Case{3, 3, 6, 5}, Case{4, 4, 6, 6}, Case{5, 3, 2, 1}, Case{3, 5, 1, 3}}) {
        const Picture in = randomPicture(c.width, c.height, 1);
        Recorder recorder(c.rows, c.cols);
        const Picture counts = throughFilter(in, recorder);
        const Window w{c.rows, c.cols};
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // Counts the window cells that lie over the image. A 3 x 3 window at (0, 0) of the
                // 6 x 5 picture has 4, and a 4 x 4 window at (0, 0) of the 6 x 6 picture has 3
                // rows by 2 columns, so 6.
                int inside = 0;
                for (int j = 0; j < c.rows; ++j)
                    for (int i = 0; i < c.cols; ++i) {
                        const int sx = x - c.cols / 2 + i, sy = y - w.above() + j;
                        inside += sx >= 0 && sx < c.width && sy >= 0 && sy < c.height;
                    }
                ASSERT_EQ(counts.at(x, y), inside) << c.rows << "x" << c.cols << " at " << x << ", " << y;
            }
    }
    // The cases above have already raised the shared counter.
    Recorder::abyssCalls = 0;
    Recorder single(1, 1);
    throughFilter(randomPicture(4, 3, 2), single);
    EXPECT_EQ(Recorder::abyssCalls, 0) << "a 1 x 1 operator never meets the abyss";
}

TEST(MatrixFilter, RefusesWhatItCannotTake)
{
    ConvolveMatrix box(ConvolveMatrix::kBoxAverage);
    // No dimensions are set, which is what makes this median unusable.
    ConvolveMatrix unsized(ConvolveMatrix::kMedian);
    ConvolveMatrix unknown(ConvolveMatrix::StockFilter(31));
    const Picture in = randomPicture(4, 4, 3);
    struct Case {
        Ovin::RowProviderInterface* input;
        const MatrixInterface* matrix;
    };
    for (Case c : {Case{rowsOf(in, Ovin::RgbModel()), &box}, Case{rowsOf(in, Ovin::BitonalModel()), &box},
                   Case{rowsOf(in), nullptr}, Case{rowsOf(in), &unsized}, Case{rowsOf(in), &unknown}}) {
        // A refused filter leaves the input with the caller, so the test owns it. It is declared
        // before the filter and therefore destroyed after it.
        std::unique_ptr<Ovin::RowProviderInterface> kept(c.input);
        MatrixFilter filter(c.input, c.matrix);
        EXPECT_FALSE(filter.isValid());
        EXPECT_EQ(filter.numInputs(), 0);
        // A refused filter can still be asked isValid and numInputs, but asking for its size
        // throws.
        auto thrown = Testing::thrownBy<Ovin::ImageFilterException>([&] { filter.size(); });
        ASSERT_TRUE(thrown);
        EXPECT_EQ(thrown->getExceptionType(), Ovin::ImageFilterException::kNotInitialized);
    }
    // Plain 8-bit data is taken like gray.
    MatrixFilter plain(
        rowsOf(in, Ovin::DataModel(Ovin::DataModelAttributes::kDataUnsigned, Ovin::DataModelAttributes::kBits8, 8)),
        &box);
    EXPECT_TRUE(plain.isValid());
    // Nine weights of 1 over a divisor of 9 restate the box average, as the filter must treat
    // these bytes like gray levels.
    expectSame(pulled(plain), referenceConvolution(in, {3, 3}, std::vector<int>(9, 1), 9), "plain data");
}

TEST(MatrixFilter, NoRowsAndRowsPastTheEnd)
{
    ConvolveMatrix box(ConvolveMatrix::kBoxAverage);
    // A picture without rows is accepted and simply has nothing left to pull; the call to
    // getNextRow below must still return normally.
    MatrixFilter empty(rowsOf(Picture{5, 0, {}}), &box);
    EXPECT_EQ(empty.rowsRemaining(), 0);
    Ovin::DataBuffer row(empty.bytesPerRow());
    empty.getNextRow(row);

    MatrixFilter filter(rowsOf(randomPicture(3, 2, 4)), &box);
    // Run only to use up both rows, so the next getNextRow comes after the end.
    pulled(filter);
    Ovin::DataBuffer after(filter.bytesPerRow());
    std::fill_n(after.dataPtr(), after.numBytes(), 7);
    filter.getNextRow(after);
    EXPECT_EQ(after.dataPtr()[0], 7) << "a call after the last row leaves the buffer alone";
}

#include "filters/neighbourhood/RowKernels.h"

TEST(ConvolveMatrix, RowDivisionIsExactForEverySum)
{
    // Two window rows of one column weighted 127 and 1 reach every sum from 0 to 32640, one pixel each.
    std::vector<std::uint8_t> high(65536), low(65536), out(65536);
    // Each pixel splits its index into a high and a low byte, so the sum is 127 * high + low. Low
    // spans 256 values while high moves in steps of 127, so no sum is skipped; x = 258 gives 127 +
    // 2 = 129.
    for (int x = 0; x < 65536; ++x) {
        high[std::size_t(x)] = std::uint8_t(x >> 8);
        low[std::size_t(x)] = std::uint8_t(x);
    }
    const std::uint8_t* rows[2] = {high.data(), low.data()};
    std::vector<std::int32_t> sums32(65536);
    std::vector<std::int16_t> sums16(65536);
    // This two-row, one-column kernel must get by with the two sum buffers, since the other
    // scratch pointers are null.
    const RowKernels::Scratch scratch{sums32.data(), sums16.data(), nullptr, nullptr, nullptr, nullptr};
    std::vector<int> divisors;
    // Small divisors are tried in both signs. The larger ones added below sit around the 16-bit
    // limits, and those beyond 32640 in size must give 0 for every sum.
    for (int d = 1; d <= 600; ++d)
        divisors.insert(divisors.end(), {d, -d});
    divisors.insert(divisors.end(), {1000, 4096, 9999, 32767, -32768, 40000, 65535, 70000});
    // The sign flips both weights, so sums run down to -32640 as well, and a negative sum with a
    // negative divisor gives a positive quotient: -1000 / -4 = 250.
    for (const int sign : {1, -1}) {
        const std::int32_t kernel[2] = {127 * sign, sign};
        for (const int d : divisors) {
            RowKernels::convolve(rows, 2, 1, kernel, d, 65536, out.data(), scratch);
            for (int x = 0; x < 65536; ++x) {
                // Rebuilt from the index in plain int arithmetic, so the expected quotient is the
                // language's own truncating division, clamped to a byte.
                const int sum = sign * (127 * (x >> 8) + (x & 255));
                ASSERT_EQ(int(out[std::size_t(x)]), std::clamp(sum / d, 0, 255)) << sum << " / " << d;
            }
        }
    }
}
