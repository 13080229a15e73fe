/*
 * Exercises rotation by shears, from the plain angle up to its split into a quarter turn or
 * mirroring plus a small remainder. The tests build small rasters, wrap them in row sources, pull
 * the filters' rows and compare them with the input or with the point that the filter's transform
 * gives. Rounded rotation is held to exact accounting, each source pixel once and the rest fill,
 * while interpolated rotation is held to positions and flat areas. Filters own the source they are
 * given, so sources are made with new and not deleted here. Where pixels and geometry are both
 * needed, several tests build two equal filters, one drained and one asked for points.
 */
#include "Fixtures.h"
#include "ShearFixtures.h"

#include "image/ImageFixture.h"
#include "support/Thrown.h"

#include <ovin/color/BitonalModel.h>
#include <ovin/color/HighDepthModels.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/color/RgbPaletteModel.h>
#include <ovin/rows/ImageFilterException.h>
#include <ovin/transform/Orient.h>
#include <ovin/transform/OrientedRotate.h>
#include <ovin/transform/Rotate.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numbers>

namespace {

using namespace Testing;
using std::numbers::pi;
using Testing::ImageSession;

/// An RGBA raster in which every pixel has its own opaque colour, the index y * W + x + 1 in red, green and blue.
Raster uniqueColours(Size size)
{
    // Four bytes are stored for each pixel, and the opaque alpha is what later tells a source
    // pixel from a transparent fill.
    Raster r(size, RgbModel(32));
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            // Counting from 1 keeps pure black out of the picture, so a decoded 0 is no source
            // pixel. With W = 37, pixel (34, 6) gets 6 * 37 + 34 + 1 = 257 and so the bytes 1, 1,
            // 0. Three bytes keep the colours distinct up to 2^24 - 1 pixels.
            const std::uint32_t i = std::uint32_t(y) * size.width + x + 1;
            std::uint8_t* p = r.row(y) + std::size_t(x) * 4;
            p[0] = std::uint8_t(i), p[1] = std::uint8_t(i >> 8), p[2] = std::uint8_t(i >> 16), p[3] = 255;
        }
    return r;
}

// Builds an 8-bit gray raster by asking value for each pixel. The parameter is a plain function
// pointer, so only lambdas without captures fit.
Raster gray(Size size, std::uint8_t (*value)(int, int))
{
    Raster r(size, RgbGrayModel());
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            r.row(y)[x] = value(x, y);
    return r;
}

TEST_F(ImageSession, RotationSizesFollowTheShears)
{
    // With raw false the canvas is close to the box around the turned picture: 200 * cos 0.3 + 100
    // * sin 0.3 is about 220.6 and 200 * sin 0.3 + 100 * cos 0.3 about 154.6, against 220 x 155.
    // With raw true it agrees with three full shears: 200 + 99 * tan 0.15 is about 215, 100 + 214
    // * sin 0.3 about 163, and 215 + 162 * tan 0.15 about 239.
    struct Case {
        Size in;
        double angle;
        bool raw;
        Size out;
    } cases[] = {
        {{10, 10}, 0, false, {10, 10}},        {{200, 100}, 0.3, false, {220, 155}},
        {{200, 100}, -0.3, false, {220, 155}}, {{100, 100}, pi / 4, false, {141, 141}},
        {{1, 1}, 1.1, false, {1, 1}},          {{200, 100}, 0.3, true, {239, 163}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.width << "x" << c.in.height << " at " << c.angle);
        const Raster in = gray(c.in, [](int x, int y) { return std::uint8_t(x * 7 + y * 3); });
        Rotate rotate(new RasterSource(in), c.angle, ImagePixel::gray(0), Rotate::Rounded, false, c.raw);
        EXPECT_EQ(rotate.size(), c.out);
        EXPECT_EQ(rotate.rowsRemaining(), c.out.height);
    }
    // The corners of the worked example.
    const Raster in = gray({200, 100}, [](int, int) { return std::uint8_t(1); });
    Rotate rotate(new RasterSource(in), 0.3, ImagePixel::gray(0), Rotate::Rounded, false, false);
    const Offset corners[] = {{0, 0}, {199, 0}, {199, 99}, {0, 99}};
    // A positive angle turns clockwise with y pointing down: the top left corner moves right by
    // about 99 * sin 0.3 = 29.3, and the top right one drops by about 199 * sin 0.3 = 58.8. The
    // extremes 0, 219 and 154 are the outermost columns and rows of the 220 x 155 canvas, so no
    // corner falls outside it.
    const Offset expected[] = {{29, 0}, {219, 59}, {190, 154}, {0, 95}};
    for (int i = 0; i < 4; ++i) {
        // transform changes its argument in place, hence the copy.
        Offset o = corners[i];
        rotate.transform(o);
        EXPECT_EQ(o, expected[i]) << "corner " << i;
    }
}

TEST_F(ImageSession, NoTurnDeliversTheInput)
{
    const Raster in = gray({13, 9}, [](int x, int y) { return std::uint8_t(noise(x, y)); });
    for (auto quality : {Rotate::Interpolated, Rotate::Rounded}) {
        // Both qualities must be exact at angle 0: interpolation may not soften anything when
        // there is nothing to turn. Only the 13 pixel bytes of each row are compared.
        const Raster out = drain(new Rotate(new RasterSource(in), 0.0, ImagePixel::gray(0), quality, false, false));
        ASSERT_EQ(out.size, in.size);
        for (int y = 0; y < in.size.height; ++y)
            EXPECT_EQ(std::memcmp(out.row(y), in.row(y), 13), 0) << "row " << y;
    }
}

/// Rotates the unique colours with rounding and finds every source pixel in the output.
void expectEveryPixelOnceNearItsPoint(Size size, double angle, bool raw)
{
    // The ASSERTs below end only this call, and the caller goes on with its next angle, so the
    // trace is needed to tell which case failed.
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " at " << angle << (raw ? " paged" : ""));
    const Raster in = uniqueColours(size);
    // A fill with alpha 0 cannot be mistaken for a source pixel, since those have alpha 255.
    // Rounding moves pixels without blending them, so a colour can be traced back to its origin.
    Rotate rotate(new RasterSource(in), angle, ImagePixel::rgba(0, 0, 0, 0), Rotate::Rounded, false, raw);
    // One slot for each source pixel holds the output position where it was found; (-1, -1) means
    // not found yet and can be no real position.
    std::vector<Offset> found(std::size_t(size.width) * size.height, Offset(-1, -1));
    Size out = rotate.size();
    DataBuffer row(rotate.bytesPerRow());
    int fills = 0;
    for (int y = 0; y < out.height; ++y) {
        rotate.getNextRow(row);
        for (int x = 0; x < out.width; ++x) {
            const std::uint8_t* p = row.dataPtr() + std::size_t(x) * 4;
            if (p[3] == 0) {
                ++fills;
                continue;
            }
            // Reverses the byte split of uniqueColours: bytes 1, 1, 0 give 257 and so slot 256.
            // The range checks must come before the lookup, because i is unsigned and i - 1 would
            // wrap for 0.
            const std::uint32_t i = p[0] | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
            ASSERT_GE(i, 1u);
            ASSERT_LE(i, found.size());
            ASSERT_EQ(found[i - 1], Offset(-1, -1)) << "pixel " << i - 1 << " delivered twice";
            found[i - 1] = Offset(x, y);
        }
    }
    // Each output pixel was counted either as fill or as a source pixel met for the first time, so
    // this sum holds only if as many source pixels arrived as went in.
    EXPECT_EQ(fills, out.width * out.height - size.width * size.height);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const Offset at = found[std::size_t(y) * size.width + x];
            ASSERT_NE(at, Offset(-1, -1)) << "pixel " << x << ", " << y << " lost";
            // The Point2d overload keeps fractions, so the distances below measure how far
            // rounding moved the delivered pixel from its exact place.
            Point2d p{double(x), double(y)};
            rotate.transform(p);
            // Three roundings, on the streaming road and the paged one alike.
            EXPECT_LE(std::fabs(at.x - p.x), 1.25) << x << ", " << y;
            // In a rotation by three shears two move pixels along x and one along y, which fits
            // the tighter bound here.
            EXPECT_LE(std::fabs(at.y - p.y), 1.0) << x << ", " << y;
        }
}

TEST_F(ImageSession, RoundedRotationKeepsEverySourcePixelOnce)
{
    // The sizes run from square to very thin, the angles over both signs up to an eighth of a
    // turn. At -0.001 the shears hardly move anything: across 120 columns the drift is about 0.12
    // of a pixel.
    for (Size size : {Size(37, 23), Size(64, 64), Size(5, 90), Size(120, 3)})
        for (double angle : {0.3, -0.3, 0.7, -pi / 4, pi / 4, 0.05, -0.001})
            expectEveryPixelOnceNearItsPoint(size, angle, false);
    // The last argument asks for the paged vertical shear, which must keep the same promise as the
    // streaming one.
    for (double angle : {0.3, -0.6})
        expectEveryPixelOnceNearItsPoint({41, 29}, angle, true);
}

TEST_F(ImageSession, RawDataRotatesInItsOwnModel)
{
    // Plain 16-bit data has no alpha to mark the fill, so the pixels take the values 1 to 37 * 21
    // = 777 and 0 is left to the fill.
    const DataModel plain(DataModelAttributes::kDataUnsigned, DataModelAttributes::kBits16, 16);
    const Size size(37, 21);
    Raster in(size, plain);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            in.set<std::uint16_t>(x, y, static_cast<std::uint16_t>(y * size.width + x + 1));
    for (double angle : {0.4, -0.25}) {
        SCOPED_TRACE(angle);
        const Raster out =
            drain(new Rotate(new RasterSource(in), angle, ImagePixel::plain(DataModelAttributes::kPixel16, 0),
                             Rotate::Rounded, false, true));
        // Data must come back in the model it came in, whereas bitonal and palette pictures are
        // promoted.
        ASSERT_EQ(*out.model, plain);
        // seen[v] counts how often the value v came out. Slot 0 counts the fill, hence one slot
        // more than there are pixels.
        std::vector<int> seen(std::size_t(size.width) * size.height + 1, 0);
        for (int y = 0; y < out.size.height; ++y)
            for (int x = 0; x < out.size.width; ++x)
                ++seen[out.at<std::uint16_t>(x, y)];
        for (std::size_t i = 1; i < seen.size(); ++i)
            ASSERT_EQ(seen[i], 1) << "value " << i;
        EXPECT_EQ(seen[0], out.size.width * out.size.height - size.width * size.height);
    }
}

TEST_F(ImageSession, InterpolatedRotationPutsAMarkWhereTransformSays)
{
    const Offset marks[] = {{5, 5}, {40, 12}, {20, 30}, {57, 33}};
    for (double angle : {0.3, -0.5, 0.77})
        for (Offset mark : marks) {
            SCOPED_TRACE(testing::Message() << "angle " << angle << " mark " << mark.x << ", " << mark.y);
            Raster in({64, 40}, RgbGrayModel());
            std::fill(in.bytes.begin(), in.bytes.end(), 0);
            in.row(mark.y)[mark.x] = 255;
            // This filter is never read and only answers transform. Its arguments must stay equal
            // to those of the drained one below, or its points would belong to another canvas.
            Rotate rotate(new RasterSource(in), angle, ImagePixel::gray(0), Rotate::Interpolated, false, false);
            const Raster out =
                drain(new Rotate(new RasterSource(in), angle, ImagePixel::gray(0), Rotate::Interpolated, false, false));
            // Starting below 0 lets the first pixel win even if it is black, so a position is
            // always recorded. On a tie the earliest in row order stays.
            int best = -1;
            Offset at;
            for (int y = 0; y < out.size.height; ++y)
                for (int x = 0; x < out.size.width; ++x)
                    if (out.row(y)[x] > best)
                        best = out.row(y)[x], at = Offset(x, y);
            Point2d p(double(mark.x), double(mark.y));
            rotate.transform(p);
            // Interpolation spreads the mark over several pixels, so the peak need keep only about
            // a quarter of the 255 and may lie up to 1.5 pixels from the exact point.
            EXPECT_GE(best, 64);
            EXPECT_LE(std::hypot(at.x - p.x, at.y - p.y), 1.5);
        }
}

TEST_F(ImageSession, InterpolatedRotationPutsADotsCentroidWhereTransformSays)
{
    // A 2 x 2 dot standing 1000 above ground of 250, the fill 0 around it; what stands above the ground weighs.
    // Rows as data take the paged vertical shear, the others the streaming one unless asked for the paged one.
    const DataModel elevations(DataModelAttributes::kDataFloat, DataModelAttributes::kBits32, 32);
    struct Case {
        const char* name;
        bool floats;
        bool raw;
    };
    for (const Case c :
         {Case{"floats as data", true, true}, Case{"gray", false, false}, Case{"gray paged", false, true}})
        for (double angle : {pi / 6, 17 * pi / 180, -0.4, 0.77}) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << angle);
            const Size size(64, 48);
            // The cast gives both arms of the conditional the type const DataModel, so the gray
            // model is passed by reference. Without it the result would be a DataModel copy, cut
            // down from the derived class. The temporary lives until the raster is constructed.
            Raster in(size, c.floats ? elevations : static_cast<const DataModel&>(RgbGrayModel()));
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x) {
                    const bool dot = (x == 41 || x == 42) && (y == 19 || y == 20);
                    if (c.floats)
                        in.set<float>(x, y, dot ? 1250.0f : 250.0f);
                    else
                        in.row(y)[x] = dot ? 250 : 50;
                }
            const double ground = c.floats ? 250 : 50;
            const ImagePixel fill =
                c.floats ? ImagePixel::plain(DataModelAttributes::kPixel32, 0) : ImagePixel::gray(0);
            Rotate rotate(new RasterSource(in), angle, fill, Rotate::Interpolated, false, c.raw);
            const Raster out = drain(new Rotate(new RasterSource(in), angle, fill, Rotate::Interpolated, false, c.raw));
            double mass = 0, mx = 0, my = 0;
            for (int y = 0; y < out.size.height; ++y)
                for (int x = 0; x < out.size.width; ++x) {
                    // Taking off the ground leaves weight to the dot alone: the fill becomes -250
                    // or -50, and a blend of ground and fill along the border is negative too.
                    // Counting those would drag the centroid towards the border.
                    const double v = (c.floats ? double(out.at<float>(x, y)) : double(out.row(y)[x])) - ground;
                    if (v > 0)
                        mass += v, mx += v * x, my += v * y;
                }
            // The dot covers columns 41 and 42 and rows 19 and 20, so its centre lies between
            // pixels.
            Point2d p(41.5, 19.5);
            rotate.transform(p);
            ASSERT_GT(mass, 0);
            // A centroid averages out the spread caused by interpolation, which allows a bound ten
            // times tighter than the 1.5 used for the brightest pixel.
            EXPECT_LE(std::hypot(mx / mass - p.x, my / mass - p.y), 0.15);
        }
}

TEST_F(ImageSession, InterpolatedRotationKeepsAFlatInteriorFlat)
{
    // A constant 200 stays 200 only if the interpolation weights add up to one, and the exact
    // comparison leaves no room for a drift of even one gray level.
    const Raster in = gray({90, 70}, [](int, int) { return std::uint8_t(200); });
    Rotate rotate(new RasterSource(in), 0.4, ImagePixel::gray(0), Rotate::Interpolated, false, false);
    const Raster out =
        drain(new Rotate(new RasterSource(in), 0.4, ImagePixel::gray(0), Rotate::Interpolated, false, false));
    // Where every source point within three pixels of an output pixel lies inside the picture, it is 200.
    for (int y = 3; y + 3 < in.size.height; ++y)
        for (int x = 3; x + 3 < in.size.width; ++x) {
            // The Offset overload lands on whole pixels, so its result can index the output
            // directly.
            Offset o(x, y);
            rotate.transform(o);
            EXPECT_EQ(out.row(o.y)[o.x], 200) << x << ", " << y;
        }
}

TEST_F(ImageSession, RotationModels)
{
    // Mixing black and white needs the grays between them, so bitonal input is announced as gray.
    // Palette input becomes RGB even with rounding, where no colours are mixed. No row is read:
    // the model must be known as soon as the filter is constructed.
    Raster bitonal({20, 10}, BitonalModel());
    Rotate fromBitonal(new RasterSource(bitonal), 0.2, ImagePixel::bitonal(true), Rotate::Interpolated, false, false);
    EXPECT_EQ(fromBitonal.dataModel()->dataModelType(), DataModelAttributes::kModelGray);
    Raster palette({20, 10}, RgbPaletteModel(256));
    Rotate fromPalette(new RasterSource(palette), 0.2, ImagePixel::palette(0), Rotate::Rounded, false, false);
    EXPECT_EQ(fromPalette.dataModel()->dataModelType(), DataModelAttributes::kModelRgb);
}

TEST_F(ImageSession, RotationRefusesWhatDoesNotFit)
{
    // Case refers to its model, so both models must be named objects that outlive the loop. The
    // last case has a harmless size and angle, which leaves the deep model as the reason for the
    // refusal.
    RgbGrayModel model;
    RgbModel16i deep;
    struct Case {
        const DataModel& model;
        Size size;
        double angle;
    } cases[] = {
        {model, {10, 10}, std::numeric_limits<double>::infinity()},
        {model, {10, 10}, std::nan("")},
        {model, {10, 10}, pi},         // tan(pi / 2) is huge: the canvas cannot be made
        {model, {2000000000, 2}, 0.5}, // the canvas is too wide
        {deep, {10, 10}, 0.1},         // no shear serves the model
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle);
        // ByteSource reports its deletion through this counter. When the constructor throws, no
        // Rotate destructor runs, so a count of 1 shows that the failing path itself released the
        // input, and did so once.
        int deleted = 0;
        auto thrown = thrownBy<ImageFilterException>([&] {
            Rotate rotate(new ByteSource(c.size, c.model, noise, 0, &deleted), c.angle, ImagePixel::gray(0),
                          Rotate::Rounded, false, false);
        });
        ASSERT_TRUE(thrown);
        EXPECT_EQ(deleted, 1) << "the filter owns its input";
    }
}

TEST(OrientedRotate, SplitsAnAngle)
{
    // The orientation is the quarter turn nearest to the angle, and small is the rest, at most pi
    // / 4 either way. For 2.5 the nearest is pi, so code 3 and 2.5 - pi = -0.642. For 4.0 it is 3
    // * pi / 2, the same as a quarter turn back, so code 5 and -0.712. Whole turns drop out: 7.0
    // leaves 0.717.
    const struct {
        double angle;
        int orientation;
        double small;
    } cases[] = {
        {0, 0, 0},
        {0.2, 0, 0.2},
        {-0.2, 0, -0.2},
        {1.0, 6, 1.0 - pi / 2},
        {pi / 2, 6, 0},
        {-pi / 2, 5, 0},
        {2.0, 6, 2.0 - pi / 2},
        {2.5, 3, 2.5 - pi},
        {pi, 3, 0},
        {-pi, 3, 0},
        {4.0, 5, 4.0 - 3 * pi / 2},
        {5.0, 5, 5.0 - 3 * pi / 2},
        {2 * pi, 0, 0},
        {7.0, 0, 7.0 - 2 * pi},
    };
    for (const auto& c : cases) {
        Orientation orientation;
        // 99 is far from any expected remainder, so a result left unwritten fails the test.
        double small = 99;
        OrientedRotate::getOrientationAndSmallAngle(c.angle, orientation, small);
        EXPECT_EQ(orientation, c.orientation) << c.angle;
        EXPECT_NEAR(small, c.small, 1e-9) << c.angle;
    }
    // Here the input is where the x and y axes end up. A negative cross product means mirroring:
    // (-1, 0) and (0, 1) give -1 and code 1. Lengths do not count, since (0, 300) and (-200, 0)
    // are a plain quarter turn. With skewed axes the small angle follows x: (10, 1) gives
    // atan(0.1) although (0.5, 5) leans the other way. A tilt of exactly pi / 4 stays with code 0.
    const struct {
        Vector2d x, y;
        int orientation;
        double small;
    } axes[] = {
        {{-1, 0}, {0, 1}, 1, 0},
        {{1, 0}, {0, -1}, 2, 0},
        {{0, 1}, {1, 0}, 4, 0},
        {{0, 300}, {-200, 0}, 6, 0},
        {{10, 1}, {0.5, 5}, 0, std::atan(0.1)},
        {{10, -1}, {0.5, 5}, 0, -std::atan(0.1)},
        {{1, 1}, {-1, 1}, 0, pi / 4},
    };
    for (const auto& a : axes) {
        Orientation orientation;
        double small = 99;
        OrientedRotate::getOrientationAndSmallAngle(a.x, a.y, orientation, small);
        EXPECT_EQ(orientation, a.orientation) << a.x.x << ", " << a.x.y;
        EXPECT_NEAR(small, a.small, 1e-9) << a.x.x << ", " << a.x.y;
    }
}

// Makes the expected picture for whole turns. Orient is the reference here, so the tests using it
// show that two filters agree, not that Orient itself places pixels correctly.
Raster oriented(const Raster& in, Orientation orientation)
{
    return drain(new Orient(new RasterSource(in), orientation));
}

// Compares only the bytes that hold pixels. The sizes must match first, because the dimensions of
// got drive the access to the rows of expected.
void expectSamePixels(const Raster& got, const Raster& expected, int bytesPerPixel)
{
    ASSERT_EQ(got.size, expected.size);
    for (int y = 0; y < got.size.height; ++y)
        ASSERT_EQ(std::memcmp(got.row(y), expected.row(y), std::size_t(got.size.width) * bytesPerPixel), 0)
            << "row " << y;
}

TEST_F(ImageSession, RotateFilterTakesQuarterTurnsOut)
{
    const Raster in = gray({23, 14}, [](int x, int y) { return std::uint8_t(noise(x, y)); });
    // Interpolated quality is requested, yet the result must match byte for byte, so a whole
    // quarter turn has to reorder pixels and may not pass through a resampling shear.
    for (auto [angle, orientation] : {std::pair{pi / 2, kOrientationQuarterTurnClockwise},
                                      std::pair{-pi / 2, kOrientationQuarterTurnCounterClockwise},
                                      std::pair{pi, kOrientationHalfTurn}, std::pair{0.0, kOrientationNormal}}) {
        SCOPED_TRACE(angle);
        const Raster got =
            drain(newRotateFilter(new RasterSource(in), angle, ImagePixel::gray(0), Shear::Interpolated, false, false));
        expectSamePixels(got, oriented(in, orientation), 1);
    }
    // RGB of three bytes of colour keeps them through a quarter turn.
    Raster colour({23, 14}, RgbModel(24));
    // RgbModel(24) uses 24 bits but stores four bytes a pixel, so whole rows can be copied from
    // the RGBA raster. The comparison below covers all four, which means the unused byte must
    // travel with its pixel too.
    const Raster unique = uniqueColours(colour.size);
    for (int y = 0; y < colour.size.height; ++y)
        std::memcpy(colour.row(y), unique.row(y), std::size_t(colour.rowBytes));
    for (double angle : {pi / 2, -pi / 2}) {
        SCOPED_TRACE(angle);
        const Raster got = drain(newRotateFilter(new RasterSource(colour), angle, ImagePixel::rgba(0, 0, 0),
                                                 Shear::Interpolated, false, false));
        EXPECT_EQ(got.model->bitsUsedPerPixel(), 24);
        expectSamePixels(
            got,
            oriented(colour, angle > 0 ? kOrientationQuarterTurnClockwise : kOrientationQuarterTurnCounterClockwise),
            4);
    }
    // A small remainder is left to the shears.
    std::unique_ptr<RowProviderInterface> small(
        newRotateFilter(new RasterSource(in), 0.2, ImagePixel::gray(0), Shear::Rounded, false, false));
    // The nearest quarter turn to 0.2 is none at all, so the returned filter is itself a Rotate.
    EXPECT_TRUE(dynamic_cast<Rotate*>(small.get()));

    // An invalid input comes back as it is.
    struct Invalid : ByteSource {
        using ByteSource::ByteSource;
        bool isValid() const override { return false; }
    };
    // The raw pointer is kept only for the comparison; the unique_ptr below takes the object over,
    // since the factory hands back an input it does not wrap.
    auto* invalid = new Invalid(in.size, *in.model, noise);
    std::unique_ptr<RowProviderInterface> same(
        newRotateFilter(invalid, 1.0, ImagePixel::gray(0), Shear::Rounded, false, false));
    EXPECT_EQ(same.get(), invalid);
    EXPECT_EQ(newRotateFilter(nullptr, 1.0, ImagePixel::gray(0), Shear::Rounded, false, false), nullptr);
}

TEST_F(ImageSession, OrientedRotationOrientsThenTurns)
{
    const Raster in = gray({17, 11}, [](int x, int y) { return std::uint8_t(noise(x, y)); });
    for (int code = 0; code < 8; ++code) {
        SCOPED_TRACE(code);
        const auto orientation = static_cast<Orientation>(code);
        OrientedRotate rotate(new RasterSource(in), orientation, 0.0, ImagePixel::gray(0), Rotate::Rounded, false,
                              false);
        Offset o(3, 4);
        // transform starts from the picture already oriented, not from the stored one: with angle
        // 0 the point stays put for all eight codes, even those that swap the axes.
        rotate.transform(o);
        EXPECT_EQ(o, Offset(3, 4));
        const Raster got = drain(new OrientedRotate(new RasterSource(in), orientation, 0.0, ImagePixel::gray(0),
                                                    Rotate::Rounded, false, false));
        expectSamePixels(got, oriented(in, orientation), 1);
    }
    // The quarter turn makes 200 x 100 out of 100 x 200, and 0.3 then gives the same 220 x 155 as
    // for a 200 x 100 picture turned directly. Sizing before orienting would give a canvas taller
    // than wide.
    const Raster tall = gray({100, 200}, [](int x, int y) { return std::uint8_t(x + y); });
    OrientedRotate rotate(new RasterSource(tall), kOrientationQuarterTurnClockwise, 0.3, ImagePixel::gray(0),
                          Rotate::Interpolated, false, false);
    EXPECT_EQ(rotate.size(), Size(220, 155));
    EXPECT_EQ(rotate.rowsRemaining(), 155);
    DataBuffer row(rotate.bytesPerRow());
    while (rotate.rowsRemaining() > 0)
        rotate.getNextRow(row);
    EXPECT_EQ(rotate.rowsRemaining(), 0);
}

TEST_F(ImageSession, ModelPromotion)
{
    RgbGrayModel withHole;
    withHole.setTransparent(0);
    RgbGrayModel translucent;
    translucent.setAlpha(0, 200);
    // The temporary models live as long as the array, because braces bind them to reference
    // members. withHole appears twice: with transparency kept it becomes RGB, without it stays
    // gray. translucent stays gray even with the flag, so a partial alpha alone does not cause the
    // promotion.
    const struct {
        const DataModel& model;
        bool transparency;
        DataModelAttributes::DataModelType type;
    } cases[] = {
        {BitonalModel(), false, DataModelAttributes::kModelGray},
        {RgbPaletteModel(256), false, DataModelAttributes::kModelRgb},
        {RgbModel(24), false, DataModelAttributes::kModelRgb},
        {withHole, true, DataModelAttributes::kModelRgb},
        {withHole, false, DataModelAttributes::kModelGray},
        {translucent, true, DataModelAttributes::kModelGray},
    };
    for (const auto& c : cases) {
        ConvertModel promoted(new ByteSource({4, 4}, c.model, noise), c.transparency);
        EXPECT_EQ(promoted.dataModel()->dataModelType(), c.type);
        EXPECT_EQ(DataModel::bitsPerPixel(promoted.dataModel()->bitsPerPixel()),
                  c.type == DataModelAttributes::kModelRgb ? 32 : 8);
    }
}

} // namespace

namespace {

// RGB that uses 24 bits turns in three bytes a pixel: its colour is what the four-byte road gives, without alpha.
TEST_F(ImageSession, RgbOfThreeBytesTurnsAsRgba)
{
    // Both pictures get the same bytes. Shifting the noise by 17 columns for each channel makes
    // the channels differ, so swapped channels would show.
    Raster rgb({61, 47}, RgbModel(24));
    Raster rgba({61, 47}, RgbModel(32));
    for (int y = 0; y < rgb.size.height; ++y)
        for (int x = 0; x < rgb.size.width; ++x)
            for (int c = 0; c < 4; ++c)
                rgb.row(y)[4 * x + c] = rgba.row(y)[4 * x + c] = c == 3 ? 255 : std::uint8_t(noise(x + 17 * c, y));
    for (auto quality : {Rotate::Interpolated, Rotate::Rounded})
        for (double angle : {0.2, -0.35}) {
            SCOPED_TRACE(testing::Message() << angle << " " << quality);
            const Raster three =
                drain(new Rotate(new RasterSource(rgb), angle, ImagePixel::rgba(9, 8, 7), quality, false, false));
            const Raster four =
                drain(new Rotate(new RasterSource(rgba), angle, ImagePixel::rgba(9, 8, 7), quality, false, false));
            EXPECT_EQ(three.model->bitsUsedPerPixel(), 24);
            EXPECT_EQ(four.model->bitsUsedPerPixel(), 32);
            ASSERT_EQ(three.size, four.size);
            // Pixels lie four bytes apart in both results, but only the three colour bytes must
            // agree. The fill 9, 8, 7 is compared along with the picture.
            for (int y = 0; y < three.size.height; ++y)
                for (int x = 0; x < three.size.width; ++x)
                    ASSERT_EQ(std::memcmp(three.row(y) + 4 * x, four.row(y) + 4 * x, 3), 0) << x << ", " << y;
        }
}

} // namespace
