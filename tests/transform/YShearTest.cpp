/*
 * Checks the vertical shears, the streaming ones and the paged one, against slow reference
 * versions that work out one output pixel at a time. A test gives the shear and its reference
 * separate ByteSource objects with the same position-dependent bytes, since reading uses a source
 * up, then drains both with allRows, cuts the padding with trimmed and compares with expectRows.
 * Small hand-computed cases pin down the direction and the rounding that the references assume.
 * Other tests cover skipping rows, refused input, which class a factory picks, and who owns the
 * input or image afterwards. Tests that involve an Image or the paged shear run in the
 * ImageSession fixture.
 */
#include "ShearFixtures.h"

#include "image/ImageFixture.h"

#include "support/Thrown.h"

#include <ovin/color/HighDepthModels.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/image/Image.h>
#include <ovin/image/StaticImage.h>
#include <ovin/rows/ImageFilterException.h>
#include <ovin/transform/DeadmanImageRowProvider.h>
#include <ovin/transform/ShearFactories.h>
#include <ovin/transform/TiledYShear.h>
#include <ovin/transform/YShear.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <string>

namespace {

using namespace Testing;
using Testing::ImageSession;
using Layout = ShearDetail::Layout;
using Rows = std::vector<std::vector<std::uint8_t>>;

std::string textOf(const ImageFilterException& e)
{
    // The string is built from a bare pointer, so it ends at the first zero byte of the message
    // data.
    return reinterpret_cast<const char*>(e.getMessage().data());
}

// `size` is the size of the input; the tests derive the taller output from it and the factor `s`.
struct Case {
    const char* name;
    double s;
    Size size;
};

// Extents at the edges of the arithmetic. One column never moves, whatever the factor, as x - 0 is
// 0. "halves" gives offsets 0, 0.5, 1 and so on, which land on rounding ties. "tiny" reaches only
// 0.002 * 39 = 0.078 rows, which the streaming shear rounds up to one extra row and the paged one
// down to none. "one row" grows from 1 row to 7, so most of its output is fill.
const Case kCases[] = {
    {"zero", 0.0, {7, 5}},      {"positive", 0.3, {9, 12}}, {"negative", -0.45, {11, 9}},
    {"steep", 1.7, {5, 8}},     {"halves", 0.5, {6, 7}},    {"one column", 2.5, {1, 13}},
    {"wide", -0.21, {90, 40}},  {"tiny", 0.002, {40, 30}},  {"nearly whole", 0.998, {3, 20}},
    {"one row", 0.37, {17, 1}},
};

/// A naive per-pixel streaming vertical shear of `in` (rows of `width` pixels of `bytes` bytes) by `s`: column x
/// shows input row r - (R - 1) + d(x), fill outside, and the interpolating form takes off each pixel's share
/// round(v * f) and adds the share of the pixel above. With `alpha` clear the alpha byte is never blended.
Rows naiveYShear(const Rows& in, int width, int bytes, double s, bool interpolate, bool alpha, const std::uint8_t* fill)
{
    const int height = static_cast<int>(in.size());
    // The largest offset of a column, met at the last column for a positive factor and at the
    // first for a negative one.
    const double extent = std::fabs(s) * (width - 1);
    // The height grows by the ceiling in the rounding form too. With s 0.002 over 40 columns
    // `grow` is 1 while each rounded offset is 0, so the whole top row is fill.
    const int grow = static_cast<int>(std::ceil(extent));
    Rows out(std::size_t(height + grow), std::vector<std::uint8_t>(std::size_t(width) * bytes));
    for (int x = 0; x < width; ++x) {
        // Measuring from the last column when s is negative keeps t at zero or more: -0.5 over 3
        // columns gives 1, 0.5, 0. The column with t = 0 ends up lowest, `grow` rows down.
        const double t = s >= 0 ? s * x : s * (x - (width - 1));
        // Interpolation needs the ceiling, not the nearest row: it keeps f in [0, 1), so the blend
        // only ever reaches for the pixel above. For t = 0.3, d is 1 and f is 0.7, giving 0.3 of
        // the pixel itself and 0.7 of the one above.
        const int d = interpolate ? static_cast<int>(std::ceil(t)) : static_cast<int>(std::floor(t + 0.5));
        const double f = d - t;
        // Takes an output row, not an input row, and tests the signed y before it becomes an
        // index. The blend may therefore ask for r - 1 = -1, which gives the fill because d never
        // exceeds `grow`.
        auto source = [&](int r, int b) -> int {
            int y = r - grow + d;
            return y >= 0 && y < height ? in[std::size_t(y)][std::size_t(x) * bytes + b] : fill[b];
        };
        for (int r = 0; r < height + grow; ++r)
            for (int b = 0; b < bytes; ++b) {
                int v = source(r, b);
                // Byte 3 is the alpha of a four-byte pixel. A one-byte pixel has only b = 0, so
                // `alpha` makes no difference to gray.
                if (interpolate && (alpha || b != 3)) {
                    auto share = [&](int w) { return static_cast<int>(std::nearbyint(w * f)); };
                    // Each share is rounded by itself, so what one pixel gives up is exactly what
                    // the pixel below receives. Rounding the blended sum once could differ by one
                    // from this.
                    v = v - share(v) + share(source(r - 1, b));
                }
                // The value fits a byte: with f below 1 a share grows by at most 1 when its value
                // does, so v - share(v) is largest at 255, and adding the largest share gives 255
                // again.
                out[std::size_t(r)][std::size_t(x) * bytes + b] = static_cast<std::uint8_t>(v);
            }
    }
    return out;
}

// allRows copies bytesPerRow() bytes, which can include padding after the last pixel. The
// references have no padding, so rows are cut to the pixel bytes before comparing. The argument is
// a copy, and the caller's rows keep their length.
Rows trimmed(Rows rows, std::size_t bytes)
{
    for (auto& row : rows)
        row.resize(bytes);
    return rows;
}

/// Compares row by row and names the first byte that differs.
void expectRows(const Rows& got, const Rows& expected)
{
    // A failed ASSERT leaves only this helper, and the calling test goes on. The row count and row
    // lengths are checked first because the loops index both sides by the sizes of `got`.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t y = 0; y < got.size(); ++y) {
        ASSERT_EQ(got[y].size(), expected[y].size()) << "row " << y;
        for (std::size_t i = 0; i < got[y].size(); ++i)
            ASSERT_EQ(int(got[y][i]), int(expected[y][i])) << "row " << y << " byte " << i;
    }
}

// `alpha` steers the reference and `flag` is passed on to the constructor of the shear, so for an
// interpolating RGB shear the two must agree. Gray shears take no flag and leave the pack empty.
template <class Shear, class... Flag>
void checkStreaming(std::span<const Case> cases, bool interpolate, int bytes, bool alpha, Flag... flag)
{
    std::unique_ptr<DataModel> model;
    if (bytes == 1)
        model = std::make_unique<RgbGrayModel>();
    else
        model = std::make_unique<RgbModel>(32);
    // The four RGB fill bytes all differ, so a fill with swapped channels would fail the
    // comparison.
    const ImagePixel fill = bytes == 1 ? ImagePixel::gray(77) : ImagePixel::rgba(10, 200, 30, 90);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ": s " << c.s << ", " << c.size.width << " x " << c.size.height);
        ByteSource reference(c.size, *model, noise);
        const Rows expected =
            naiveYShear(allRows(reference), c.size.width, bytes, c.s, interpolate, alpha, fill.data());
        Shear shear(new ByteSource(c.size, *model, noise), c.s, fill, flag...);
        // Must hold before the rows are compared; the expected height already includes the rows
        // that the shear adds.
        ASSERT_EQ(shear.size(), Size(c.size.width, static_cast<int>(expected.size())));
        expectRows(trimmed(allRows(shear), std::size_t(c.size.width) * bytes), expected);
    }
}

void checkEveryMember(std::span<const Case> cases)
{
    checkStreaming<GrayYShearRounded>(cases, false, 1, false);
    checkStreaming<GrayYShearInterpolated>(cases, true, 1, true);
    checkStreaming<RgbYShearRounded>(cases, false, 4, false, false);
    checkStreaming<RgbYShearInterpolated>(cases, true, 4, false, false);
    // The same class runs with alpha blending off and on, the reference being told the same
    // through the argument before the flag.
    checkStreaming<RgbYShearInterpolated>(cases, true, 4, true, true);
}

TEST(StreamingYShear, EqualsANaiveShearForEveryMember)
{
    checkEveryMember(kCases);
}

/// The shear keeps its columns in bands of 64, each a ring as deep as its least-moved column needs. The widths
/// make one band short of full, one full, and several with a ragged last one; the small factors leave the last
/// bands a few rows, the large ones leave every band many, and over 301 rows each ring wraps more than once.
/// Tiny factors give every column but the first (or last) the largest offset when interpolating, and half the
/// columns when rounding 1/259 over 260 columns, so several bands hold a ring of a single row beside ones of two.
std::vector<Case> bandCases()
{
    std::vector<Case> cases;
    // At width 200 a factor of -1.3 moves the first column by 1.3 * 199 = 258.7 rows, so 301 input
    // rows become 301 + 259 = 560 output rows.
    for (int width : {63, 64, 65, 130, 200}) {
        cases.push_back({"small", 0.05, {width, 31}});
        cases.push_back({"small", -0.05, {width, 7}});
        cases.push_back({"large", 1.3, {width, 9}});
        cases.push_back({"large", -1.3, {width, 301}});
    }
    // For 0.002 over 200 columns t ends at 0.398: the ceiling gives 1 for all columns but the
    // first, while rounding gives 0 for all of them.
    const Case oneRowRings[] = {
        {"one-row rings", 0.002, {200, 5}},
        {"one-row rings", -0.002, {200, 3}},
        {"one-row rings", 1.0 / 259, {260, 5}},
        {"one-row rings", -1.0 / 259, {260, 3}},
    };
    cases.insert(cases.end(), std::begin(oneRowRings), std::end(oneRowRings));
    return cases;
}

TEST(StreamingYShear, EqualsANaiveShearAcrossBandsOfColumns)
{
    // The vector is a temporary that the span only points into. It lives until the call returns,
    // which is long enough because the span is not kept.
    checkEveryMember(bandCases());
}

TEST(StreamingYShear, WorkedExamples)
{
    RgbGrayModel gray;
    // The input rows are 10 20 30 and 40 50 60, with zeros for any padding bytes.
    auto bytes = [](int i, int y) { return static_cast<std::uint8_t>(i < 3 ? 10 * (3 * y + i + 1) : 0); };
    // The offsets 0, 0.5, 1 round to 0, 1, 1 and one row is added, so column 0 drops by one row
    // and the other two stay at the top.
    GrayYShearRounded down(new ByteSource({3, 2}, gray, bytes), 0.5, ImagePixel::gray(0));
    EXPECT_EQ(trimmed(allRows(down), 3), (Rows{{0, 20, 30}, {10, 50, 60}, {40, 0, 0}}));
    // The offsets are now 1, 0.5, 0, rounded to 1, 1, 0, and column 2 is the one that drops.
    GrayYShearRounded up(new ByteSource({3, 2}, gray, bytes), -0.5, ImagePixel::gray(0));
    EXPECT_EQ(trimmed(allRows(up), 3), (Rows{{10, 20, 0}, {40, 50, 30}, {0, 0, 60}}));

    // Column 1 is blended half with the pixel above it: 101 splits into 51 and 50 (halves to even).
    GrayYShearInterpolated blended(new ByteSource({3, 2}, gray, [](int, int) { return std::uint8_t(101); }), 0.5,
                                   ImagePixel::gray(0));
    const Rows rows = allRows(blended);
    // The top pixel has the fill above it and keeps 101 - 50 = 51. The middle one gives 50 and
    // gets 50. The row below the input is fill and receives the last 50.
    EXPECT_EQ(rows[0][1], 51);
    EXPECT_EQ(rows[1][1], 101);
    EXPECT_EQ(rows[2][1], 50);
}

template <class Shear, class... Flag> void checkSkip(const DataModel& model, ImagePixel fill, Flag... flag)
{
    // With s 0 the output has just these 37 rows, so the largest read and skip, 16 + 20, still
    // leave one row to compare.
    const Size size(23, 37);
    // Rows skipped at the start, and after rows read, within and across the rows blended at a time.
    for (double s : {0.0, 0.4, -0.8, 1.3})
        for (int read : {0, 5, 16})
            for (int k : {1, 3, 9, 20}) {
                SCOPED_TRACE(testing::Message() << "s " << s << " read " << read << " k " << k);
                const std::size_t bytes =
                    std::size_t(size.width) * (model.bitsPerPixel() == DataModelAttributes::kBits8 ? 1 : 4);
                Shear whole(new ByteSource(size, model, noise), s, fill, flag...);
                Rows expected = trimmed(allRows(whole), bytes);
                // `expected` now holds the rows before the gap and those after it, the same
                // sequence that `got` collects below.
                expected.erase(expected.begin() + read, expected.begin() + read + k);
                Shear skipped(new ByteSource(size, model, noise), s, fill, flag...);
                Rows got;
                DataBuffer row(skipped.bytesPerRow());
                for (int i = 0; i < read; ++i) {
                    skipped.getNextRow(row);
                    // The bytes are copied out because the next getNextRow reuses the same buffer.
                    got.emplace_back(row.dataPtr(), row.dataPtr() + skipped.bytesPerRow());
                }
                skipped.skipRows(k);
                // The k skipped rows are already erased from `expected`, so only the rows read
                // need to be subtracted.
                EXPECT_EQ(skipped.rowsRemaining(), static_cast<int>(expected.size()) - read);
                for (auto& rest : allRows(skipped))
                    got.push_back(std::move(rest));
                expectRows(trimmed(got, bytes), expected);
            }
}

// No reference shear is involved here: both shears of a pair get the same flag, and only skipping
// is tested.
TEST(StreamingYShear, SkippingRowsEqualsDiscardingThem)
{
    RgbGrayModel gray;
    RgbModel rgba(32);
    checkSkip<GrayYShearRounded>(gray, ImagePixel::gray(5));
    checkSkip<GrayYShearInterpolated>(gray, ImagePixel::gray(5));
    checkSkip<RgbYShearRounded>(rgba, ImagePixel::rgba(1, 2, 3, 4), true);
    checkSkip<RgbYShearInterpolated>(rgba, ImagePixel::rgba(1, 2, 3, 4), true);
    checkSkip<RgbYShearInterpolated>(rgba, ImagePixel::rgba(1, 2, 3, 4), false);
}

TEST(StreamingYShear, RefusesWhatItCannotServe)
{
    RgbGrayModel gray;
    int deleted = 0;
    // 1e300 is finite, but over 40 columns it asks for a height that no int can hold.
    for (double s : {std::numeric_limits<double>::infinity(), std::nan(""), 1e300}) {
        deleted = 0;
        // ByteSource adds one to `deleted` in its destructor, which shows whether a failed
        // constructor freed its input.
        auto* source = new ByteSource({40, 40}, gray, noise, 0, &deleted);
        auto thrown = thrownBy<ImageFilterException>([&] { GrayYShearRounded shear(source, s, ImagePixel::gray(0)); });
        ASSERT_TRUE(thrown);
        EXPECT_EQ(thrown->getExceptionType(), ImageFilterException::kStageFailure);
        EXPECT_EQ(deleted, 0) << "the caller keeps the input";
        delete source;
    }
    // The rounding gray shear reports its sister's name.
    auto thrown = thrownBy<ImageFilterException>([&] {
        // The factor is fine here; the refusal comes from giving a four-byte fill to a gray shear.
        GrayYShearRounded shear(new ByteSource({4, 4}, gray, noise), 0.2, ImagePixel::rgba(1, 2, 3));
    });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(textOf(*thrown), "GrayYShearInterpolated");

    RgbModel16i deep;
    auto* source = new ByteSource({4, 4}, deep, noise, 0, &deleted);
    // A model without a streaming shear gives null rather than an exception, and the source stays
    // with the caller, hence the delete that follows.
    EXPECT_EQ(newPipelinedYShear(source, 0.2, ImagePixel(), Shear::Rounded, false), nullptr);
    delete source;
}

TEST(StreamingYShear, FactoryChoosesByModel)
{
    RgbGrayModel translucent;
    // One gray level with alpha 254 is enough to make the model no longer fully opaque.
    translucent.setAlpha(3, 254);
    std::unique_ptr<RowProviderInterface> gray(newPipelinedYShear(new ByteSource({5, 5}, translucent, noise), 0.1,
                                                                  ImagePixel::gray(0), Shear::Rounded, false));
    EXPECT_TRUE(dynamic_cast<GrayYShearRounded*>(gray.get()));
    // With the last argument true the same gray input is served as RGB, and a gray fill is still
    // accepted. With it false, as above, the shear stays gray.
    std::unique_ptr<RowProviderInterface> rgba(newPipelinedYShear(new ByteSource({5, 5}, translucent, noise), 0.1,
                                                                  ImagePixel::gray(0), Shear::Interpolated, true));
    EXPECT_TRUE(dynamic_cast<RgbYShearInterpolated*>(rgba.get()));
    EXPECT_EQ(rgba->dataModel()->dataModelType(), DataModelAttributes::kModelRgb);
}

/// The paged shear, worked out: output (x, y) shows input (x, y - e + n'(x)), n' being the row shift of a
/// horizontal shear by -s over W rows.
Rows naivePaged(const Rows& in, int width, int bytes, double s, const std::uint8_t* fill)
{
    const int height = static_cast<int>(in.size());
    // The growth is rounded to the nearest row, not up as in the streaming reference: an extent of
    // 0.078 adds nothing.
    const int e = static_cast<int>(std::floor(std::fabs(s) * (width - 1) + 0.5));
    Rows out(std::size_t(height + e), std::vector<std::uint8_t>(std::size_t(width) * bytes));
    // The negated factor turns the direction round. For s 0.5 over 3 columns n is 1, 1, 0, so the
    // last column drops, where the streaming shear with the same factor drops the first.
    const double k = -s;
    for (int x = 0; x < width; ++x) {
        const double t = k >= 0 ? k * x : k * (x - (width - 1));
        const int n = static_cast<int>(std::floor(t + 0.5));
        for (int y = 0; y < height + e; ++y) {
            const int from = y - e + n;
            for (int b = 0; b < bytes; ++b)
                out[std::size_t(y)][std::size_t(x) * bytes + b] =
                    from >= 0 && from < height ? in[std::size_t(from)][std::size_t(x) * bytes + b] : fill[b];
        }
    }
    return out;
}

TEST_F(ImageSession, PagedYShearEqualsANaiveShear)
{
    RgbGrayModel gray;
    RgbModel rgba(32);
    for (const Case& c : kCases)
        for (int bytes : {1, 4}) {
            SCOPED_TRACE(testing::Message() << c.name << " bytes " << bytes);
            const DataModel& model = bytes == 1 ? static_cast<const DataModel&>(gray) : rgba;
            const ImagePixel fill = bytes == 1 ? ImagePixel::gray(9) : ImagePixel::rgba(9, 8, 7, 6);
            ByteSource reference(c.size, model, noise);
            const Rows expected = naivePaged(allRows(reference), c.size.width, bytes, c.s, fill.data());
            TiledYShear shear(new ByteSource(c.size, model, noise), c.s, fill, false, false);
            RowProviderInterface* asRows = &shear;
            // The paged shear must not be found by code that asks a row provider for its
            // ShearInterface, so the question is put through the base pointer.
            EXPECT_EQ(dynamic_cast<ShearInterface*>(asRows), nullptr);
            ASSERT_EQ(shear.size(), Size(c.size.width, static_cast<int>(expected.size())));
            expectRows(trimmed(allRows(shear), std::size_t(c.size.width) * bytes), expected);

            // The buffered shear that rounds is the same shear, handing its image to the caller.
            Image* image = nullptr;
            std::unique_ptr<RowProviderInterface> reader(
                newYShear(new ByteSource(c.size, model, noise), c.s, image, fill, Shear::Rounded, false, false));
            // newYShear returns the reader and stores the image in `image`; both belong to the
            // caller, so each gets its own owner here.
            std::unique_ptr<Image> owned(image);
            ASSERT_TRUE(owned);
            expectRows(trimmed(allRows(*reader), std::size_t(c.size.width) * bytes), expected);
        }
}

TEST_F(ImageSession, PagedYShearWorkedExampleAndInterpolation)
{
    RgbGrayModel gray;
    // Same pixels as in the streaming example, so 0.5 here can be compared with -0.5 there: the
    // outputs are equal. Values past column 2 are padding and are trimmed off.
    auto bytes = [](int i, int y) { return static_cast<std::uint8_t>(10 * (3 * y + i + 1)); };
    TiledYShear shear(new ByteSource({3, 2}, gray, bytes), 0.5, ImagePixel::gray(0), false, false);
    // e = 1: column 0 stays, column 2 moves down one row, column 1 by 1 - floor(0.5 + 0.5) = 0.
    EXPECT_EQ(trimmed(allRows(shear), 3), (Rows{{10, 20, 0}, {40, 50, 30}, {0, 0, 60}}));

    // Interpolating, each column is a blended horizontal shear of the column read bottom up.
    const Size size(12, 9);
    const double s = 0.37;
    Image* image = nullptr;
    std::unique_ptr<RowProviderInterface> reader(
        newYShear(new ByteSource(size, gray, noise), s, image, ImagePixel::gray(3), Shear::Interpolated, false, false));
    std::unique_ptr<Image> owned(image);
    const Rows got = trimmed(allRows(*reader), std::size_t(size.width));
    // Row y of this source is column y of the image, read from its bottom row up. Indexes past the
    // column's height are padding bytes.
    auto columns = [&](int i, int y) { return i < size.height ? noise(y, size.height - 1 - i) : std::uint8_t(0); };
    GrayXShearInterpolated across(new ByteSource({size.height, size.width}, gray, columns), -s, ImagePixel::gray(3));
    const Rows sheared = allRows(across);
    // The width of the horizontal shear becomes the height here: 9 + floor(0.37 * 11 + 0.5) = 13.
    ASSERT_EQ(got.size(), std::size_t(across.size().width));
    // The result is turned back the same way, so output row 0 is compared with the last pixel,
    // index 12, of the sheared row.
    for (int x = 0; x < size.width; ++x)
        for (std::size_t y = 0; y < got.size(); ++y)
            ASSERT_EQ(got[y][std::size_t(x)], sheared[std::size_t(x)][got.size() - 1 - y]) << x << ", " << y;
}

TEST_F(ImageSession, PagedYShearRefusesNonFiniteFactors)
{
    RgbGrayModel gray;
    auto thrown = thrownBy<ImageFilterException>([&] {
        TiledYShear shear(new ByteSource({4, 4}, gray, noise), std::numeric_limits<double>::infinity(),
                          ImagePixel::gray(0), false, false);
    });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(textOf(*thrown), "TiledYShear");
}

TEST_F(ImageSession, ShearFactoriesChooseByModelAndFlags)
{
    DataModel plain(DataModelAttributes::kDataUnsigned, DataModelAttributes::kBits16, 16);
    RgbModel rgba(32);
    std::unique_ptr<RowProviderInterface> interpolated(
        newXShearFilter(new ByteSource({4, 4}, plain, noise), 0.2, ImagePixel(), Shear::Interpolated, false, false));
    EXPECT_TRUE(dynamic_cast<Data16uXShearInterpolated*>(interpolated.get()));
    // A quality cast from the bare number 2 picks the rounding class, so the factory must not take
    // it as a request to blend.
    std::unique_ptr<RowProviderInterface> rounded(newXShearFilter(
        new ByteSource({4, 4}, plain, noise), 0.2, ImagePixel(), static_cast<Shear::Quality>(2), false, false));
    EXPECT_TRUE(dynamic_cast<Data16uXShearRounded*>(rounded.get()));

    RgbGrayModel translucent;
    translucent.setAlpha(7, 254);
    // The next to last argument decides: true turns a gray model with a translucent level into
    // RGB, false keeps it gray in the call after this one.
    std::unique_ptr<RowProviderInterface> promoted(newXShearFilter(new ByteSource({4, 4}, translucent, noise), 0.2,
                                                                   ImagePixel::gray(0), Shear::Rounded, true, false));
    EXPECT_TRUE(dynamic_cast<RgbXShearRounded*>(promoted.get()));
    std::unique_ptr<RowProviderInterface> kept(newXShearFilter(new ByteSource({4, 4}, translucent, noise), 0.2,
                                                               ImagePixel::gray(0), Shear::Rounded, false, false));
    EXPECT_TRUE(dynamic_cast<GrayXShearRounded*>(kept.get()));

    // 16-bit data goes through a buffered image even though the last argument is the same as in
    // the RGB call below, which does stream. The height is 4 + 1, as 0.2 * 3 = 0.6 rounds to one
    // row.
    std::unique_ptr<RowProviderInterface> buffered(newYShearFilter(new ByteSource({4, 4}, plain, noise), 0.2,
                                                                   ImagePixel(DataModelAttributes::kPixel16),
                                                                   Shear::Rounded, false, true));
    EXPECT_TRUE(dynamic_cast<DeadmanImageRowProvider*>(buffered.get()));
    EXPECT_EQ(buffered->size(), Size(4, 5));
    std::unique_ptr<RowProviderInterface> streaming(newYShearFilter(
        new ByteSource({4, 4}, rgba, noise), 0.2, ImagePixel::rgba(0, 0, 0), Shear::Rounded, false, true));
    EXPECT_TRUE(dynamic_cast<RgbYShearRounded*>(streaming.get()));
}

TEST_F(ImageSession, DeadmanHoldsAnImageAndItsReader)
{
    RgbGrayModel gray;
    // Without an image the provider stays usable but inert: it is invalid, offers no span and
    // leaves the row buffer untouched, which the 42 shows.
    DeadmanImageRowProvider empty(nullptr);
    EXPECT_FALSE(empty.isValid());
    int start = -1, count = -1;
    EXPECT_FALSE(empty.getNextSpan(start, count));
    DataBuffer row(4);
    row.dataPtr()[0] = 42;
    empty.getNextRow(row);
    EXPECT_EQ(row.dataPtr()[0], 42);

    // The provider takes over this image, so the test keeps no pointer to it and does not delete
    // it.
    DeadmanImageRowProvider held(new Image({300, 2}, &gray, ImagePixel::gray(17)));
    ASSERT_TRUE(held.isValid());
    EXPECT_TRUE(held.getNextSpan(start, count));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(count, 300);
    EXPECT_EQ(held.dataModel()->dataModelType(), DataModelAttributes::kModelGray);
    EXPECT_EQ(trimmed(allRows(held), 300), Rows(2, std::vector<std::uint8_t>(300, 17)));

    // An image that yields no reader stays the caller's, who deletes it once.
    std::unique_ptr<Image> unreadable(new Image());
    {
        // The inner block ends the provider's life before the image is used again.
        DeadmanImageRowProvider refused(unreadable.get());
        EXPECT_FALSE(refused.isValid());
    }
    // Reading the size here relies on the destructor of `refused` having left the image alone; the
    // unique_ptr then deletes it.
    EXPECT_EQ(unreadable->size(), Size());
}

TEST_F(ImageSession, DeadmanBottomUpPasteOnlyOverCallerMemory)
{
    RgbGrayModel gray;
    int deleted = 0;
    auto* rows = new ByteSource(
        {4, 2}, gray, [](int i, int y) { return std::uint8_t(10 * y + i); }, 0, &deleted);
    Image tiled({4, 2}, &gray, ImagePixel::gray(0));
    // `tiled` has pixels of its own rather than memory given by the caller, so nothing is pasted
    // and `rows` is neither used up nor freed. A null image is treated alike, and the same source
    // can serve the paste below.
    bufferedImageBottomUpPaste(&tiled, rows, Offset(0, 0), false);
    bufferedImageBottomUpPaste(nullptr, rows, Offset(0, 0), false);
    EXPECT_EQ(deleted, 0) << "an unsuitable image leaves the rows with the caller";

    // 0xEE is not among the source values, so a byte left unwritten would show.
    std::vector<std::uint8_t> memory(8, 0xEE);
    Image stored(memory.data(), 8, 4, {4, 2}, &gray);
    bufferedImageBottomUpPaste(&stored, rows, Offset(0, 0), false);
    // A paste that takes place also frees the row source, so the test must not delete `rows`
    // itself.
    EXPECT_EQ(deleted, 1);
    // Source row 0, the bytes 0 to 3, lands in the last row of memory, and row 1 above it.
    EXPECT_EQ(memory, (std::vector<std::uint8_t>{10, 11, 12, 13, 0, 1, 2, 3}));
}

} // namespace
