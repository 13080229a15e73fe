/*
 * Runs NearestNeighborRotate over small pictures and compares its output with pictures worked out
 * by hand or by plain lookup. The broader tests first rotate an index picture, whose pixels hold
 * their own position plus one, so the output records where each pixel was sampled. That record
 * then predicts the output for other depths and other row sources under the same matrix. The stage
 * under test is built from a heap-allocated source, asked for its origin and spans while still
 * unread, and handed to pixelsOf last. Refused matrices and depths must throw during construction.
 */
#include "image/ImageFixture.h"
#include "image/ImageModel.h"
#include "support/Thrown.h"
#include "transform/ShearFixtures.h"

#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/image/Image.h>
#include <ovin/rows/BlankSource.h>
#include <ovin/rows/ImageFilterException.h>
#include <ovin/transform/NearestNeighborRotate.h>
#include <ovin/transform/Scale.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace Ovin;
using Testing::Flat;
using Testing::FlatRows;
using Testing::ImageSession;
using Testing::pixelsOf;

namespace {

using Bits = DataModelAttributes::BitsPerPixel;

// The table is indexed by the enumerator itself, so it relies on the depths counting up from 0 in
// this order, with kBits128 last.
DataModel plainModel(Bits bits)
{
    static constexpr int kUsed[] = {1, 8, 16, 32, 64, 128};
    return DataModel(DataModelAttributes::kDataUnsigned, bits, kUsed[bits]);
}

// Hands over one byte whatever the depth. The depth test expects 0x5A to come back as the value
// 0x5A even from 64-bit pixels, so the bytes not given must count as zero.
ImagePixel fillOf(const DataModel& model, unsigned char value)
{
    return ImagePixel(model.pixelType(), &value, 1);
}

/// The eight quarter turns and mirrors, and two turns that are not.
std::vector<Matrix2d> everyMatrix()
{
    std::vector<Matrix2d> matrices = {
        Matrix2d(1, 0, 0, 0, 1, 0),   Matrix2d(-1, 0, 0, 0, 1, 0),  Matrix2d(1, 0, 0, 0, -1, 0),
        Matrix2d(-1, 0, 0, 0, -1, 0), Matrix2d(0, 1, 0, 1, 0, 0),   Matrix2d(0, 1, 0, -1, 0, 0),
        Matrix2d(0, -1, 0, 1, 0, 0),  Matrix2d(0, -1, 0, -1, 0, 0),
    };
    // Neither angle is a multiple of 90 degrees, so output pixels fall between source pixels and
    // the corners of the output need fill. The second matrix has determinant -1, against 1 for the
    // first.
    const double a = 17 * M_PI / 180, b = -40 * M_PI / 180;
    matrices.emplace_back(std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0);
    matrices.emplace_back(std::cos(b), std::sin(b), 0, std::sin(b), -std::cos(b), 0); // mirrored
    return matrices;
}

} // namespace

// Pins the exact sampling of the identity matrix: a 4x3 picture gives 5x4, not 4x3. Row 0 holds 10
// 11 12 13 and comes out as 10 10 11 12 13, while row 3 is all fill, 99.
TEST_F(ImageSession, IdentityRepeatsTheFirstPixelAndAddsAFillRow)
{
    const DataModel model = plainModel(DataModelAttributes::kBits8);
    Flat picture(4, 3);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = 10 + i;
    auto* rotate = new NearestNeighborRotate(new FlatRows(picture, model), Matrix2d(), fillOf(model, 99));
    Offset origin(0, 0);
    rotate->rotate(origin);
    EXPECT_EQ(origin, Offset(0, 0));
    Flat expected(5, 4, 99);
    // Only the three picture rows are written. The fourth keeps the 99 that the constructor of the
    // expected picture put there.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            expected.at(x, y) = picture.at(std::max(x - 1, 0), y);
    EXPECT_EQ(pixelsOf(rotate), expected);
}

// The 4x3 picture comes out 4 wide and 5 high. Its first row is not sampled at all, and columns 0
// and 1 and the last row are fill.
TEST_F(ImageSession, AQuarterTurnOfASmallPicture)
{
    const DataModel model = plainModel(DataModelAttributes::kBits8);
    Flat picture(4, 3);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = 10 + i;
    // x' = -y, y' = x
    auto* rotate =
        new NearestNeighborRotate(new FlatRows(picture, model), Matrix2d(0, -1, 0, 1, 0, 0), fillOf(model, 99));
    // The argument is both input and output: the picture's corner (0, 0) goes in and its place in
    // the rotated picture, (3, 0), comes out.
    Offset origin(0, 0);
    rotate->rotate(origin);
    EXPECT_EQ(origin, Offset(3, 0));
    // Starting from -1 shows that the call wrote both values. It returns false and still delivers
    // a span, which covers the full width of 4.
    int start = -1, end = -1;
    EXPECT_FALSE(rotate->getNextSpan(start, end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 4);
    EXPECT_EQ(rotate->numSpans(), 1);
    Flat expected(4, 5, 99);
    // Output row r reads picture column r from the bottom up. Row 0 is 99 99 18 14: 18 is the
    // pixel at (0, 2) and 14 the one at (0, 1).
    for (int r = 0; r < 4; ++r) {
        expected.at(2, r) = picture.at(r, 2);
        expected.at(3, r) = picture.at(r, 1);
    }
    EXPECT_EQ(pixelsOf(rotate), expected);
}

// Works in two steps: the sampled positions are checked against the geometry with some tolerance,
// then every depth must sample exactly those positions. An error shared by all depths shows in the
// first step, an error of one depth in the second.
TEST_F(ImageSession, EveryDepthSamplesNearThePointItMapsAndAgreesAcrossDepths)
{
    std::mt19937 random(23);
    // Positions run up to 2100 for the 300x7 picture, too many for 8-bit pixels.
    const DataModel positions = plainModel(DataModelAttributes::kBits64);
    const Bits depths[] = {DataModelAttributes::kBits1, DataModelAttributes::kBits8, DataModelAttributes::kBits16,
                           DataModelAttributes::kBits32, DataModelAttributes::kBits64};
    for (Size size : {Size(37, 23), Size(300, 7)}) {
        // Each pixel holds its own index + 1, so the output tells where it sampled; 0 is the fill.
        Flat index(size.width, size.height);
        for (std::size_t i = 0; i < index.pixels.size(); ++i)
            index.pixels[i] = i + 1;
        for (const Matrix2d& m : everyMatrix()) {
            const Flat where =
                pixelsOf(new NearestNeighborRotate(new FlatRows(index, positions), m, fillOf(positions, 0)));
            // Where the continuous inverse puts each output pixel.
            double minX = std::numeric_limits<double>::max(), minY = minX;
            // The output starts at the top left of the box around the four mapped corners. For the
            // matrix (0, -1, 0, 1, 0, 0) and 37x23, corner (0, 23) maps to (-23, 0), so minX is
            // -23 and minY is 0.
            for (auto [cx, cy] : {std::pair{0, 0}, {size.width, 0}, {size.width, size.height}, {0, size.height}}) {
                minX = std::min(minX, m.m00 * cx + m.m01 * cy);
                minY = std::min(minY, m.m10 * cx + m.m11 * cy);
            }
            const double det = m.m00 * m.m11 - m.m01 * m.m10;
            int sampled = 0;
            for (int r = 0; r < where.height; ++r)
                for (int i = 0; i < where.width; ++i) {
                    const double u = i + minX, v = r + minY;
                    // Inverts the 2x2 part by its determinant. In the same example output pixel
                    // (0, 0) has u = -23 and v = 0, which gives qx = 0 and qy = 23, just past the
                    // last picture row, 22.
                    const double qx = (m.m11 * u - m.m01 * v) / det, qy = (-m.m10 * u + m.m00 * v) / det;
                    const std::uint64_t at = where.at(i, r);
                    if (at == 0) {
                        // Fill only near or beyond the edges.
                        EXPECT_FALSE(qx > 3 && qy > 3 && qx < size.width - 3 && qy < size.height - 3) << i << "," << r;
                        continue;
                    }
                    ++sampled;
                    // Undoes the plus one, then splits the index into column and row. With width
                    // 37, the value 40 is index 39, which is column 2 of row 1.
                    const auto source = std::int64_t(at) - 1;
                    const std::int64_t sx = source % size.width, sy = source / size.width;
                    // The tolerance is needed because the stage may sample beside the exact point:
                    // the identity alone shifts columns by one.
                    EXPECT_LE(std::abs(double(sx) - qx), 2.5) << i << "," << r;
                    EXPECT_LE(std::abs(double(sy) - qy), 2.5) << i << "," << r;
                }
            // Guards against output that is mostly fill. In the 300x7 picture the edge check above
            // applies only where qy lies strictly between 3 and 4, which whole-number positions
            // never do.
            EXPECT_GT(sampled, size.width * size.height / 2);

            for (Bits bits : depths) {
                const DataModel model = plainModel(bits);
                // A 1-bit pixel cannot hold 0x5A, so that depth uses 1.
                const int fill = bits == DataModelAttributes::kBits1 ? 1 : 0x5A;
                const Flat picture = Testing::randomFlat(random, size.width, size.height, Testing::bitsOf(model));
                Flat expected(where.width, where.height);
                for (std::size_t k = 0; k < where.pixels.size(); ++k)
                    expected.pixels[k] = where.pixels[k] ? picture.pixels[where.pixels[k] - 1] : fill;
                EXPECT_EQ(pixelsOf(new NearestNeighborRotate(new FlatRows(picture, model), m,
                                                             fillOf(model, static_cast<unsigned char>(fill)))),
                          expected)
                    << "bits " << bits;
            }
        }
    }
}

// The matrix that halves both sides is invertible and still refused. The others are singular, not
// finite, or stretch one side by 1e12.
TEST_F(ImageSession, UnsupportedRotationsAreRefused)
{
    const DataModel model = plainModel(DataModelAttributes::kBits8);
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const Matrix2d refused[] = {Matrix2d(0.5, 0, 0, 0, 0.5, 0), Matrix2d(0, 0, 0, 0, 0, 0),
                                Matrix2d(inf, 0, 0, 0, 1, 0), Matrix2d(nan, 0, 0, 0, 1, 0),
                                Matrix2d(1, 0, 0, 0, 1e12, 0)};
    for (const Matrix2d& m : refused) {
        auto thrown = Testing::thrownBy<ImageFilterException>(
            [&] { NearestNeighborRotate(new FlatRows(Flat(5, 4), model), m, fillOf(model, 0)); });
        ASSERT_TRUE(thrown);
        EXPECT_EQ(thrown->getExceptionType(), ImageFilterException::kStageFailure);
    }
    // Here the matrix is the identity, so the depth of 128 bits is the only reason left to refuse.
    const DataModel wide = plainModel(DataModelAttributes::kBits128);
    EXPECT_TRUE(Testing::thrownBy<ImageFilterException>(
        [&] { NearestNeighborRotate(new FlatRows(Flat(2, 2), wide), Matrix2d(), fillOf(wide, 0)); }));
}

// The rotation copies its input into an image of its own, so any rows do; what it samples is where a naive
// lookup of the copy, made from an image's own reader, says.
TEST_F(ImageSession, NearestRotationTakesAnyRowProvider)
{
    const Size size(11, 7);
    // Each pixel of the index picture holds its own index + 1; 0 is the fill.
    Flat index(size.width, size.height);
    for (std::size_t i = 0; i < index.pixels.size(); ++i)
        index.pixels[i] = i + 1;
    const DataModel positions(DataModelAttributes::kDataUnsigned, DataModelAttributes::kBits32, 32);
    const Image indexImage(new FlatRows(index, positions));
    const RgbGrayModel gray;
    const RgbModel rgba;
    struct Input {
        std::string name;
        const DataModel* model;
        // A function rather than a ready source, since rows can be read only once and each angle
        // needs a fresh one.
        std::function<RowProviderInterface*()> make;
        std::function<std::uint64_t(int, int)> pixel; // what the input holds at (x, y)
    };
    const auto byte = [](int i, int y) { return Testing::noise(i, y); };
    // Builds the 32-bit pixel with its first byte lowest: x = 2 takes row bytes 8 to 11, with byte
    // 8 in the low bits. Each byte is widened before the shift, so a high top byte cannot reach
    // the sign bit of an int.
    const auto word = [&](int x, int y) {
        return std::uint64_t(byte(4 * x, y)) | std::uint64_t(byte(4 * x + 1, y)) << 8 |
               std::uint64_t(byte(4 * x + 2, y)) << 16 | std::uint64_t(byte(4 * x + 3, y)) << 24;
    };
    const ImagePixel blankGray = ImagePixel::gray(140), blankRgba = ImagePixel::rgba(9, 80, 200, 255);
    const std::vector<Input> inputs = {
        {"own rows, gray", &gray, [&] { return new Testing::ByteSource(size, gray, byte); },
         [&](int x, int y) { return std::uint64_t(byte(x, y)); }},
        {"own rows, rgba", &rgba, [&] { return new Testing::ByteSource(size, rgba, byte); }, word},
        {"blank, gray", &gray, [&] { return new BlankSource(size, blankGray, gray); },
         [](int, int) { return std::uint64_t(140); }},
        {"blank, rgba", &rgba, [&] { return new BlankSource(size, blankRgba, rgba); },
         [&](int, int) { return std::uint64_t(blankRgba.value32()); }},
        // A scale to the same size hands its rows on as they are.
        {"scale of own rows, gray", &gray,
         [&] { return newScaleFilter(new Testing::ByteSource(size, gray, byte), size); },
         [&](int x, int y) { return std::uint64_t(byte(x, y)); }},
        {"scale of blank, rgba", &rgba, [&] { return newScaleFilter(new BlankSource(size, blankRgba, rgba), size); },
         [&](int, int) { return std::uint64_t(blankRgba.value32()); }},
    };
    for (double angle : {0.0, M_PI / 2, M_PI, 0.3}) {
        const Matrix2d m = Matrix2d::rotation(angle, Point2d(0, 0));
        const Flat where = pixelsOf(
            new NearestNeighborRotate(indexImage.read(size, Offset(0, 0)), m, ImagePixel(positions.pixelType())));
        for (const Input& input : inputs) {
            SCOPED_TRACE(input.name + ", angle " + std::to_string(angle));
            const std::uint64_t fill = input.model->dataModelType() == DataModelAttributes::kModelGray ? 3 : 0x04030201;
            ImagePixel fillPixel(input.model->pixelType());
            fillPixel.setValue32(static_cast<std::uint32_t>(fill));
            if (input.model->dataModelType() == DataModelAttributes::kModelGray)
                fillPixel = ImagePixel::gray(3);
            Flat expected(where.width, where.height);
            // Looks up each sampled position in the input's own formula. With width 11, the value
            // 13 is index 12, so the pixel at (1, 1) is expected.
            for (std::size_t k = 0; k < where.pixels.size(); ++k) {
                const std::uint64_t at = where.pixels[k];
                expected.pixels[k] = at ? input.pixel(int((at - 1) % size.width), int((at - 1) / size.width)) : fill;
            }
            EXPECT_EQ(pixelsOf(new NearestNeighborRotate(input.make(), m, fillPixel)), expected);
        }
    }
}
