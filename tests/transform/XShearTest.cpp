#include "ShearFixtures.h"

#include "support/Thrown.h"

#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/rows/ImageFilterException.h>
#include <ovin/transform/Shear.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace Testing;
using Layout = ShearDetail::Layout;
using Attributes = DataModelAttributes;

std::string textOf(const ImageFilterException& e)
{
    return reinterpret_cast<const char*>(e.getMessage().data());
}

/// Shift and fraction of row y, worked out independently of the shear.
void expectedShift(double s, int rows, int y, int& n, double& f)
{
    double t = s >= 0 ? s * y : s * (y - (rows - 1));
    n = static_cast<int>(std::floor(t + 0.5));
    f = n - t;
}

template <class T> T sampleAt(const std::vector<std::uint8_t>& row, int x)
{
    T v;
    std::memcpy(&v, row.data() + x * sizeof(T), sizeof(T));
    return v;
}

/// A naive per-pixel horizontal shear of `in` by `s`: table blending for 1 and 4 byte pixels (per byte, each
/// output pixel taking its shares of the two input pixels it lies between, the fill beyond the row's ends, whether
/// the shift rounded up or down), fill-sparing sample blending for data samples of type T (a shift rounded down
/// taking shares from the left neighbour there too).
template <class T>
std::vector<std::vector<std::uint8_t>> naiveShear(const std::vector<std::vector<std::uint8_t>>& in, int win,
                                                  int pixelBytes, bool table, bool interpolate, double s,
                                                  const std::uint8_t* fill)
{
    const int rows = static_cast<int>(in.size());
    const int shift = static_cast<int>(std::floor(std::fabs(s) * (rows - 1) + 0.5));
    const int wout = win + shift;
    std::vector<std::vector<std::uint8_t>> out;
    for (int y = 0; y < rows; ++y) {
        int n;
        double f;
        expectedShift(s, rows, y, n, f);
        std::vector<std::uint8_t> row(std::size_t(wout) * pixelBytes);
        for (int j = 0; j < wout; ++j) {
            std::uint8_t* px = row.data() + std::size_t(j) * pixelBytes;
            const int x = j - n;
            // A table shift rounded down moves the rest of the way by giving each byte's share to the right.
            if (interpolate && table && f < 0 && 255 * -f >= 1 && x >= 0 && x <= win) {
                for (int b = 0; b < pixelBytes; ++b) {
                    auto share = [&](int v) { return static_cast<int>(std::nearbyint(v * -f)); };
                    int v = x < win ? in[y][std::size_t(x) * pixelBytes + b] : fill[b];
                    int left = x > 0 ? in[y][std::size_t(x - 1) * pixelBytes + b] : fill[b];
                    px[b] = static_cast<std::uint8_t>(v - share(v) + share(left));
                }
                continue;
            }
            // A table shift rounded up gives the pixel before the row the first sample's share.
            if (interpolate && table && 255 * f >= 1 && x == -1) {
                for (int b = 0; b < pixelBytes; ++b) {
                    auto share = [&](int v) { return static_cast<int>(std::nearbyint(v * f)); };
                    px[b] = static_cast<std::uint8_t>(fill[b] - share(fill[b]) + share(in[y][std::size_t(b)]));
                }
                continue;
            }
            if (x < 0 || x >= win) {
                std::memcpy(px, fill, pixelBytes);
                continue;
            }
            const std::uint8_t* src = in[y].data() + std::size_t(x) * pixelBytes;
            if (!interpolate || (table && 255 * f < 1) || (!table && f == 0)) {
                std::memcpy(px, src, pixelBytes);
            } else if (table) {
                for (int b = 0; b < pixelBytes; ++b) {
                    auto share = [&](int v) { return static_cast<int>(std::nearbyint(v * f)); };
                    int v = src[b];
                    int right = share(x + 1 < win ? in[y][std::size_t(x + 1) * pixelBytes + b] : fill[b]);
                    px[b] = static_cast<std::uint8_t>(v - share(v) + right);
                }
            } else {
                T v = sampleAt<T>(in[y], x);
                T fillValue;
                std::memcpy(&fillValue, fill, sizeof(T));
                T result = v;
                // The fill is no data: an output with the fill as one of its two samples is the other one.
                const int from = f < 0 ? x - 1 : x + 1;
                const bool beside = from >= 0 && from < win && !(sampleAt<T>(in[y], from) == fillValue);
                if (!(v == fillValue) && beside) {
                    const double g = std::fabs(f);
                    const T other = sampleAt<T>(in[y], from);
                    if constexpr (std::is_floating_point_v<T>) {
                        result = static_cast<float>(double(v) * (1 - g) + double(other) * g);
                    } else {
                        using U = std::make_unsigned_t<T>;
                        auto share = [&](T w) { return static_cast<T>(static_cast<long long>(std::nearbyint(w * g))); };
                        result = static_cast<T>(static_cast<U>(U(v) - U(share(v)) + U(share(other))));
                    }
                }
                std::memcpy(px, &result, sizeof(T));
            }
        }
        out.push_back(std::move(row));
    }
    return out;
}

struct Case {
    const char* name;
    double s;
    Size size;
};

const Case kCases[] = {
    {"zero", 0.0, {7, 5}},         {"positive", 0.3, {9, 12}}, {"negative", -0.45, {11, 9}},
    {"steep", 1.7, {5, 8}},        {"halves", 0.5, {6, 7}},    {"one row", 2.5, {13, 1}},
    {"long row", -0.21, {90, 40}}, {"tiny", 0.002, {40, 30}},  {"nearly whole", 0.998, {20, 3}},
};

/// Bytes that repeat some values (so a data fill is met) and sweep the rest.
std::uint8_t sourceByte(int i, int y)
{
    return (i + y) % 5 == 0 ? 0 : noise(i, y);
}

template <Layout L, bool I, class T>
void checkAgainstNaive(const DataModel& model, int pixelBytes, bool table, const ImagePixel& fill)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ByteSource reference(c.size, model, sourceByte);
        auto in = allRows(reference);
        auto expected = naiveShear<T>(in, c.size.width, pixelBytes, table, I, c.s, fill.data());
        XShearOf<L, I> shear(new ByteSource(c.size, model, sourceByte), c.s, fill);
        ASSERT_EQ(shear.size(),
                  Size(c.size.width + int(std::floor(std::fabs(c.s) * (c.size.height - 1) + 0.5)), c.size.height));
        auto got = allRows(shear);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t y = 0; y < got.size(); ++y) {
            got[y].resize(expected[y].size()); // rows are padded
            ASSERT_EQ(got[y], expected[y]) << "row " << y;
        }
    }
}

TEST(XShear, GrayAndRgbaEqualANaiveShear)
{
    RgbGrayModel gray;
    RgbModel rgba(32);
    checkAgainstNaive<Layout::Gray, true, std::uint8_t>(gray, 1, true, ImagePixel::gray(17));
    checkAgainstNaive<Layout::Gray, false, std::uint8_t>(gray, 1, true, ImagePixel::gray(17));
    checkAgainstNaive<Layout::Rgba, true, std::uint8_t>(rgba, 4, true, ImagePixel::rgba(1, 2, 3, 4));
    checkAgainstNaive<Layout::Rgba, false, std::uint8_t>(rgba, 4, true, ImagePixel::rgba(1, 2, 3, 4));
}

TEST(XShear, DataSamplesEqualANaiveShear)
{
    DataModel u16(Attributes::kDataUnsigned, Attributes::kBits16, 16);
    DataModel s16(Attributes::kDataSigned, Attributes::kBits16, 16);
    DataModel u32(Attributes::kDataUnsigned, Attributes::kBits32, 32);
    DataModel s32(Attributes::kDataSigned, Attributes::kBits32, 32);
    DataModel f32(Attributes::kDataFloat, Attributes::kBits32, 32);
    // Fill 0 meets the zero samples of the source, which must stay unblended.
    ImagePixel zero16 = ImagePixel::plain(Attributes::kPixel16, 0);
    ImagePixel zero32 = ImagePixel::plain(Attributes::kPixel32, 0);
    checkAgainstNaive<Layout::Data16u, true, std::uint16_t>(u16, 2, false, zero16);
    checkAgainstNaive<Layout::Data16u, false, std::uint16_t>(u16, 2, false, zero16);
    checkAgainstNaive<Layout::Data16s, true, std::int16_t>(s16, 2, false, zero16);
    checkAgainstNaive<Layout::Data16s, false, std::int16_t>(s16, 2, false, zero16);
    checkAgainstNaive<Layout::Data32u, true, std::uint32_t>(u32, 4, false, zero32);
    checkAgainstNaive<Layout::Data32s, true, std::int32_t>(s32, 4, false, zero32);
    checkAgainstNaive<Layout::Data32s, false, std::int32_t>(s32, 4, false, zero32);
    // Random bytes make every kind of float, NaNs included; the reference compares bit patterns.
    checkAgainstNaive<Layout::Data32f, true, float>(f32, 4, false, ImagePixel::gray32f(-9999.0f));
    checkAgainstNaive<Layout::Data32f, false, float>(f32, 4, false, ImagePixel::gray32f(-9999.0f));
}

TEST(XShear, GrayRowsBlendAsWorkedOut)
{
    RgbGrayModel gray;
    auto bytes = [](int i, int) -> std::uint8_t { return i == 0 ? 100 : 200; };
    GrayXShearInterpolated shear(new ByteSource({2, 4}, gray, bytes), 0.3, ImagePixel::gray(9));
    auto rows = allRows(shear);
    for (auto& row : rows)
        row.resize(3);
    using Row = std::vector<std::uint8_t>;
    // Row 1 moves 0.3 pixels on: 0.7 of each sample and 0.3 of the one on its left (the fill at the start).
    // Rows 2 and 3 move 0.6 and 0.9 as 1 - 0.4 and 1 - 0.1: each pixel takes its share of the one on its right,
    // the pixel before the row 0.4 (0.1) of the first sample, and the last sample 0.4 (0.1) of the fill.
    EXPECT_EQ(rows, (std::vector<Row>{{100, 200, 9}, {73, 170, 66}, {45, 140, 124}, {18, 110, 181}}));
}

TEST(XShear, DataIsNeverBlendedWithTheFill)
{
    DataModel u16(Attributes::kDataUnsigned, Attributes::kBits16, 16);
    const std::uint16_t samples[] = {0, 1000, 1000};
    auto bytes16 = [&](int i, int) -> std::uint8_t {
        return i < 6 ? reinterpret_cast<const std::uint8_t*>(samples)[i] : 0;
    };
    // One row of a 0.5 shear over two rows: the second row has n = 1, f = 0.5. The last sample, beside the fill
    // after the row, stays whole.
    Data16uXShearInterpolated shear(new ByteSource({3, 2}, u16, bytes16), 0.5,
                                    ImagePixel::plain(Attributes::kPixel16, 0));
    auto rows = allRows(shear);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(sampleAt<std::uint16_t>(rows[1], 1), 0);
    EXPECT_EQ(sampleAt<std::uint16_t>(rows[1], 2), 1000);
    EXPECT_EQ(sampleAt<std::uint16_t>(rows[1], 3), 1000);

    // A NaN fill is every NaN: NaN samples are no data and blend with none; other samples blend in double
    // precision, so that equal ones give themselves.
    DataModel f32(Attributes::kDataFloat, Attributes::kBits32, 32);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float floats[] = {1000.0f, nan, 1000.0f, 1000.0f, 3.0f};
    auto bytes32 = [&](int i, int) -> std::uint8_t {
        return i < 20 ? reinterpret_cast<const std::uint8_t*>(floats)[i] : 0;
    };
    for (const double s : {0.3, 0.7, -0.3}) {
        Data32fXShearInterpolated shear32(new ByteSource({5, 2}, f32, bytes32), s, ImagePixel::gray32f(nan));
        auto turned = allRows(shear32);
        ASSERT_EQ(turned.size(), 2u);
        std::vector<float> row;
        for (int x = 0; x < shear32.size().width; ++x)
            row.push_back(sampleAt<float>(turned[1], x));
        int numbers = 0;
        for (float v : row) {
            EXPECT_TRUE(std::isnan(v) || v == 1000.0f || (v >= 3.0f && v < 1000.0f)) << s << " " << v;
            numbers += !std::isnan(v);
        }
        EXPECT_EQ(numbers, 4) << s; // as many as the row has
    }
}

TEST(XShear, SkippingRowsEqualsDiscardingThem)
{
    RgbModel rgba(32);
    const Size size(23, 17);
    for (double s : {0.37, -0.8}) {
        for (int k : {1, 5, 16}) {
            SCOPED_TRACE(testing::Message() << "s " << s << " k " << k);
            RgbXShearInterpolated whole(new ByteSource(size, rgba, noise), s, ImagePixel::rgba(5, 6, 7, 8), false);
            auto all = allRows(whole);
            // The skipping shear's input already starts at row k, as a skipped vertical shear's would.
            RgbXShearInterpolated skipped(new ByteSource(size, rgba, noise, k), s, ImagePixel::rgba(5, 6, 7, 8),
                                          size.height, false);
            skipped.skipRows(k);
            EXPECT_EQ(skipped.rowsRemaining(), size.height - k);
            auto rest = allRows(skipped);
            ASSERT_EQ(rest.size(), all.size() - k);
            for (std::size_t y = 0; y < rest.size(); ++y)
                EXPECT_EQ(rest[y], all[y + k]) << "row " << y;
        }
    }
}

TEST(XShear, ExhaustedShearLeavesTheBufferAlone)
{
    RgbGrayModel gray;
    GrayXShearRounded shear(new ByteSource({4, 1}, gray, noise), 0.4, ImagePixel::gray(0));
    DataBuffer row(shear.bytesPerRow());
    shear.getNextRow(row);
    std::memset(row.dataPtr(), 0x5A, 4);
    shear.getNextRow(row);
    EXPECT_EQ(row.dataPtr()[0], 0x5A);
    EXPECT_EQ(row.dataPtr()[3], 0x5A);
}

TEST(XShear, RefusesNonFiniteOrOversizedFactorsBeforeTakingTheInput)
{
    RgbGrayModel gray;
    for (double s : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 1e12}) {
        int deleted = 0;
        auto* input = new ByteSource({10, 10}, gray, noise, 0, &deleted);
        auto thrown =
            thrownBy<ImageFilterException>([&] { GrayXShearInterpolated shear(input, s, ImagePixel::gray(0)); });
        ASSERT_TRUE(thrown);
        EXPECT_EQ(thrown->getExceptionType(), ImageFilterException::kStageFailure);
        EXPECT_EQ(deleted, 0);
        delete input;
        EXPECT_EQ(deleted, 1);
    }
    // Four bytes a pixel: a width that fits an int but whose row bytes do not.
    RgbModel rgba(32);
    auto* wide = new ByteSource({1000, 1'000'001}, rgba, noise);
    EXPECT_TRUE(
        thrownBy<ImageFilterException>([&] { RgbXShearRounded shear(wide, 600.0, ImagePixel::rgba(0, 0, 0), false); }));
    delete wide;
    EXPECT_TRUE(thrownBy<ImageFilterException>([] { xShearOutput({5, 5}, std::nan("")); }));
    EXPECT_TRUE(thrownBy<ImageFilterException>([] { xShearOutput({INT32_MAX - 2, 100}, 0.5); }));
}

TEST(XShear, FillOfTheWrongLayoutIsRefused)
{
    RgbModel rgba(32);
    auto thrown = thrownBy<ImageFilterException>([&] {
        RgbXShearInterpolated shear(new ByteSource({3, 3}, rgba, noise), 0.2, ImagePixel::gray(1), false);
    });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->getExceptionType(), ImageFilterException::kStageFailure);
    EXPECT_EQ(textOf(*thrown), "RgbXShearInterpolated");
    RgbGrayModel gray;
    auto grayThrown = thrownBy<ImageFilterException>([&] {
        GrayXShearRounded shear(new ByteSource({3, 3}, gray, noise), 0.2, ImagePixel::rgba(1, 1, 1));
    });
    ASSERT_TRUE(grayThrown);
    EXPECT_EQ(textOf(*grayThrown), "GrayXShear");
}

TEST(ShearInterface, PointMapsMatchTheirWorkedValues)
{
    struct Map {
        bool vertical;
        Size size;
        double k;
        Point2d in, out;
    };
    const Map maps[] = {
        {false, {10, 5}, -0.5, {0, 0}, {2, 0}}, {false, {10, 5}, 0.5, {0, 0}, {0, 0}},
        {false, {10, 5}, 0.5, {0, 4}, {2, 4}},  {true, {5, 10}, 0.5, {4, 0}, {4, 2}},
        {true, {5, 10}, -0.5, {0, 0}, {0, 2}},
    };
    for (const Map& m : maps) {
        Point2d p = m.in;
        if (m.vertical)
            ShearInterface::yShearTransform(m.size, m.k, p);
        else
            ShearInterface::xShearTransform(m.size, m.k, p);
        EXPECT_DOUBLE_EQ(p.x, m.out.x);
        EXPECT_DOUBLE_EQ(p.y, m.out.y);
    }
    EXPECT_EQ(xShearOutput({7, 4}, 0.3), Size(8, 4));
    EXPECT_EQ(xShearOutput({7, 1}, 40.0), Size(7, 1));
    EXPECT_EQ(xShearOutput({7, 2}, -0.5), Size(8, 2));
}

} // namespace
