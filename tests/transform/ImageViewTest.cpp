#include "codec/ScriptedCodec.h"
#include "image/ImageFixture.h"
#include "image/ImageModel.h"
#include "transform/Fixtures.h"

#include <ovin/base/Matrix2d.h>
#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/color/BitonalModel.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/color/RgbPaletteModel.h>
#include <ovin/image/Image.h>
#include <ovin/rows/AlignToBox.h>
#include <ovin/rows/BlankSource.h>
#include <ovin/transform/Affine.h>
#include <ovin/transform/ImageView.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>

using namespace Ovin;
using Testing::Flat;
using Testing::FlatRows;
using Testing::pixelsOf;

namespace {

constexpr double kPi = std::numbers::pi;

Point2d P(double x, double y)
{
    return Point2d(x, y);
}

Vector2d V(double x, double y)
{
    return Vector2d(x, y);
}

/// A gentle gradient, so that samples a pixel apart differ by about a level.
Flat smooth(int width, int height)
{
    Flat flat(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            flat.at(x, y) = std::uint64_t(40 + 150 * x / width + 50 * y / height);
    return flat;
}

Flat numbered(int width, int height)
{
    Flat flat(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            flat.at(x, y) = std::uint64_t((x + 7 * y) % 251);
    return flat;
}

/// Where the stored x and y axes point on the canvas for each orientation code.
constexpr int kDirections[8][4] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {1, 0, 0, -1}, {-1, 0, 0, -1},
                                   {0, 1, 1, 0}, {0, -1, 1, 0}, {0, 1, -1, 0}, {0, -1, -1, 0}};

/// Axes for orientation `code` and turn `angle`, scaled by `scale`, with the footprint's corner near `corner`.
void place(ImageView& view, Size input, int code, double scale, double angle, Point2d corner)
{
    const int* d = kDirections[code];
    Vector2d x = V(d[0], d[1]) * (scale * input.width);
    Vector2d y = V(d[2], d[3]) * (scale * input.height);
    x.rotate(angle);
    y.rotate(angle);
    const double minX = std::min({0.0, x.x, y.x, x.x + y.x}), minY = std::min({0.0, x.y, y.y, x.y + y.y});
    view.setByVectors(P(corner.x - minX, corner.y - minY), x, y);
}

struct View : Testing::ImageSession {
    RgbGrayModel gray;
};

TEST_F(View, PlacementAndItsTransformation)
{
    const DataModel plain(DataModelAttributes::kDataUnsigned, DataModelAttributes::kBits8, 8);
    Image image(new FlatRows(Flat(300, 200, 1), plain), DataModel::kTileRecommended);
    ImageView view(image, {300, 200});
    EXPECT_EQ(view.xAxis(), V(300, 0));
    EXPECT_EQ(view.yAxis(), V(0, 200));
    EXPECT_TRUE(view.getTransformation().isEqualTo(Matrix2d::kIdentity));
    EXPECT_EQ(view.transform(P(10, 20)), P(10, 20));

    view.setSize(600, 100);
    EXPECT_EQ(view.transform(P(300, 200)), P(600, 100));
    EXPECT_EQ(view.transform(P(150, 0)), P(300, 0));

    view.setSize(300, 200);
    view.setRotation(1);
    EXPECT_EQ(view.xAxis(), V(0, 300));
    EXPECT_EQ(view.yAxis(), V(-200, 0));
    EXPECT_DOUBLE_EQ(view.rotation(), kPi / 2);
    EXPECT_EQ(view.transform(P(300, 0)), P(0, 300));
    view.setRotation(5);
    EXPECT_EQ(view.xAxis(), V(0, 300));
    view.setRotation(-1);
    EXPECT_EQ(view.xAxis(), V(0, 300));
    view.rotateBy(-1);
    EXPECT_EQ(view.xAxis(), V(300, 0));
    EXPECT_EQ(view.yAxis(), V(0, 200));

    // A skewed placement becomes perpendicular again, keeping the axes' lengths.
    view.setByVectors(P(0, 0), V(30, 40), V(0, 20));
    view.setRotation(0.0);
    EXPECT_EQ(view.xAxis(), V(50, 0));
    EXPECT_EQ(view.yAxis(), V(0, 20));
}

TEST_F(View, TheRegionOfInterestOnlyShrinks)
{
    Image image(new FlatRows(numbered(300, 200), gray), DataModel::kTileRecommended);
    ImageView view(image, {300, 200});
    view.setRegionOfInterest({100, 200}, {100, 0});
    view.setRegionOfInterest({50, 50}, {500, 500}); // misses: no change
    // What lies outside the region of interest is not read: the canvas shows the fill there, and the rest in place.
    view.setFillColor(ImagePixel::gray(255));
    const Flat shown = pixelsOf(view.getViewedImageData(Resample::kTriangle, false, ImageView::Interpolated));
    const Flat picture = numbered(300, 200);
    for (int y = 0; y < 200; y += 7)
        for (int x = 0; x < 300; x += 3)
            EXPECT_EQ(shown.at(x, y), x >= 100 && x < 200 ? picture.at(x, y) : 255u) << x << ", " << y;

    ImageView sized({300, 200}, ImagePixel::gray(0), {300, 200});
    sized.setRegionOfInterest({10, 10}, {0, 0}); // the empty region meets nothing
    Offset at;
    Size size;
    Orientation orientation;
    ASSERT_TRUE(sized.getInputandOrientation(at, size, orientation));
    EXPECT_EQ(size, Size(300, 200));
}

TEST_F(View, InputRegionQueries)
{
    ImageView view({100, 50}, ImagePixel::gray(0), {50, 25});
    view.scaleBy(0.5);
    Offset at(-9, -9);
    Size size(-9, -9);
    Orientation orientation = kOrientationTransverse;
    ASSERT_TRUE(view.getInputandOrientation(at, size, orientation));
    EXPECT_EQ(at, Offset(0, 0));
    EXPECT_EQ(size, Size(99, 49));
    EXPECT_EQ(orientation, kOrientationNormal);
    ASSERT_TRUE(view.imageInView(size, at));
    EXPECT_EQ(size, Size(99, 49));

    view.setByVectors(P(50, 0), V(-50, 0), V(0, 25)); // mirrored
    ASSERT_TRUE(view.getInputandOrientation(at, size, orientation));
    EXPECT_EQ(at, Offset(1, 0));
    EXPECT_EQ(size, Size(99, 49));

    view.moveTo(P(500, 0)); // beside the canvas
    at = Offset(-9, -9);
    EXPECT_FALSE(view.getInputandOrientation(at, size, orientation));
    EXPECT_FALSE(view.imageInView(size, at));
    EXPECT_EQ(at, Offset(-9, -9));

    ImageView turned({100, 50}, ImagePixel::gray(0), {60, 110});
    turned.setByVectors(P(50, 0), V(0, 100), V(-50, 0));
    ASSERT_TRUE(turned.imageInView(size, at));
    EXPECT_EQ(size, Size(51, 101));
    EXPECT_EQ(at, Offset(0, 0));

    // A single pixel is the region whatever the placement; turned by a half turn it takes 2 x 2 canvas pixels.
    ImageView dot({1, 1}, ImagePixel::gray(0), {10, 10});
    ASSERT_TRUE(dot.imageInView(size, at));
    EXPECT_EQ(size, Size(1, 1));
    dot.setByVectors(P(5, 5), V(-1, 0), V(0, -1));
    ASSERT_TRUE(dot.imageInView(size, at));
    EXPECT_EQ(size, Size(2, 2));
    EXPECT_EQ(at, Offset(0, 0));

    ImageView strip({100, 50}, ImagePixel::gray(0), {2, 100});
    EXPECT_FALSE(strip.getInputandOrientation(at, size, orientation));
    EXPECT_FALSE(strip.imageInView(size, at));

    // One input pixel wider than an int can hold: allowed only as an extreme magnification.
    ImageView huge({10, 10}, ImagePixel::gray(0), {100, 100});
    huge.setByVectors(P(0, 0), V(3e10, 0), V(0, 3e10));
    EXPECT_TRUE(huge.getInputandOrientation(at, size, orientation));
    huge.setByVectors(P(0, 0), V(3e10, 0), V(0, 10));
    EXPECT_FALSE(huge.getInputandOrientation(at, size, orientation));
}

// The view's pipeline and the pixel-by-pixel mapping show the same picture, whatever the orientation and with a
// small turn on top, away from the picture's edges.
TEST_F(View, AgreesWithTheAffineMappingInEveryOrientation)
{
    const Size input(120, 80);
    const Flat picture = smooth(input.width, input.height);
    Image image(new FlatRows(picture, gray), DataModel::kTileRecommended);
    for (double scale : {1.5, 0.6})
        for (double angle : {0.0, 0.15, -0.1})
            for (int code = 0; code < 8; ++code) {
                ImageView view(image, {230, 230});
                place(view, input, code, scale, angle, P(12, 9));
                const Flat shown =
                    pixelsOf(view.getViewedImageData(Resample::kTriangle, false, ImageView::Interpolated));
                const Flat mapped =
                    pixelsOf(applyAffine(&image, view.output(), view.origin(), view.xAxis(), view.yAxis(), false));
                ASSERT_EQ(shown.width, 230);
                ASSERT_EQ(shown.height, 230);
                // Edges blend with the fill over a couple of canvas pixels: compare inside them.
                const Matrix2d back = view.getTransformation().inverse();
                const double margin = 3 / std::min(scale, 1.0);
                int compared = 0, worst = 0;
                for (int y = 0; y < 230; ++y)
                    for (int x = 0; x < 230; ++x) {
                        Point2d source = P(x, y);
                        source.transformBy(back);
                        if (source.x < margin || source.y < margin || source.x > input.width - margin ||
                            source.y > input.height - margin)
                            continue;
                        ++compared;
                        worst = std::max(worst, std::abs(int(shown.at(x, y)) - int(mapped.at(x, y))));
                    }
                EXPECT_GT(compared, 1000);
                // The gradient over two canvas pixels (placement rounds at each stage) and one source pixel (the
                // mapping shows pixel corners, so it takes mirrored pictures one pixel over).
                const double perPixel = 150.0 / input.width + 50.0 / input.height;
                const int tolerance = int(std::ceil(perPixel * (2 / scale + 1))) + 1;
                EXPECT_LE(worst, tolerance) << "code " << code << " scale " << scale << " angle " << angle;
            }
}

TEST_F(View, ReadsOnlyWhatTheCanvasShows)
{
    const Flat picture = numbered(300, 200);
    Image image(new FlatRows(picture, gray), DataModel::kTileRecommended);
    ImageView view(image, {300, 200});
    RowProviderInterface* whole = view.getViewedImageData(Resample::kLanczos3, true, ImageView::Rounded);
    EXPECT_EQ(dynamic_cast<ImageFilter*>(whole), nullptr); // the image's own reader
    EXPECT_EQ(pixelsOf(whole), picture);

    view.setFillColor(ImagePixel::gray(3));
    view.moveTo(P(-100, 0));
    const Flat left = pixelsOf(view.getViewedImageData(Resample::kLanczos3, true, ImageView::Rounded));
    view.moveTo(P(50, 30));
    const Flat down = pixelsOf(view.getViewedImageData(Resample::kLanczos3, true, ImageView::Rounded));
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            ASSERT_EQ(left.at(x, y), x < 200 ? picture.at(x + 100, y) : 3u);
            ASSERT_EQ(down.at(x, y), x >= 50 && y >= 30 ? picture.at(x - 50, y - 30) : 3u);
        }

    view.moveTo(P(400, 0));
    EXPECT_EQ(view.getViewedImageData(Resample::kLanczos3, true, ImageView::Rounded), nullptr);

    // A quarter turn is read turned, without resampling or placement.
    ImageView turned(image, {200, 300});
    turned.setRotation(1);
    turned.moveTo(P(200, 0));
    RowProviderInterface* quarter = turned.getViewedImageData(Resample::kTriangle, false, ImageView::Rounded);
    EXPECT_EQ(dynamic_cast<AlignToBox*>(quarter), nullptr);
    EXPECT_EQ(pixelsOf(quarter), picture.oriented(kOrientationQuarterTurnClockwise));
}

// A file that holds reduced resolutions is asked for the region at the scaled size, in its stored orientation.
TEST_F(View, AReducingFileIsReadAtTheScaledSize)
{
    Testing::ScriptedCodec scripted;
    session->registerFormatCodec(scripted);
    // Large enough to be loaded from the file as it is touched, so that the image stays unmodified.
    scripted.frames = {Testing::FrameScript{.width = 1600, .height = 800, .subSampling = true}};
    FileReadDescriptor file(FileSpecifier(AsciiStringBuffer("scripted"), FileSpecifier::kPath));
    Image image(file);
    ASSERT_NE(image.fileReadDescriptor(), nullptr);
    ASSERT_FALSE(image.isModified());

    ImageView half(image, {400, 200});
    half.scaleBy(0.25);
    RowProviderInterface* rows = half.getViewedImageData(Resample::kTriangle, false, ImageView::Rounded);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->size(), Size(400, 200));
    delete rows;
    ASSERT_FALSE(scripted.log.scaledSizes.empty());
    EXPECT_EQ(scripted.log.scaledSizes.back(), Size(400, 200));

    ImageView turned(image, {100, 200});
    turned.setRotation(1);
    turned.scaleBy(0.125);
    turned.moveTo(P(100, 0));
    rows = turned.getViewedImageData(Resample::kTriangle, false, ImageView::Rounded);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->size(), Size(100, 200));
    delete rows;
    EXPECT_EQ(scripted.log.scaledSizes.back(), Size(200, 100));
}

// The corners that a turn uncovers take the palette's nearest colour, the canvas around the picture the fill itself.
TEST_F(View, APaletteImageIsTurnedWithTheNearestEntry)
{
    RgbColor colours[4] = {{0, 0, 0, 255}, {250, 10, 10, 255}, {10, 250, 10, 255}, {10, 10, 250, 255}};
    const RgbPaletteModel palette(4, colours);
    Image image(new FlatRows(Flat(60, 40, 3), palette), DataModel::kTileRecommended);
    ImageView view(image, {120, 100});
    view.setFillColor(ImagePixel::rgba(240, 20, 20, 255));
    view.rotateBy(0.2);
    view.moveTo(P(30, 10));
    const Testing::Raster shown =
        Testing::drain(view.getViewedImageData(Resample::kTriangle, false, ImageView::Rounded));
    ASSERT_EQ(shown.model->pixelType(), DataModelAttributes::kPixelRgba);
    auto at = [&](int x, int y) {
        return RgbColor(shown.row(y)[4 * x], shown.row(y)[4 * x + 1], shown.row(y)[4 * x + 2], shown.row(y)[4 * x + 3]);
    };
    EXPECT_EQ(at(0, 0), RgbColor(240, 20, 20, 255));   // outside the turned picture's box
    EXPECT_EQ(at(24, 12), RgbColor(250, 10, 10, 255)); // a corner the turn uncovered
    EXPECT_EQ(at(50, 30), RgbColor(10, 10, 250, 255)); // the picture
}

// On a thin strip a turn that barely moves the strip's far end is not made.
TEST_F(View, AThinStripIgnoresATurnItCannotShow)
{
    const Flat picture = smooth(300, 200);
    Image image(new FlatRows(picture, gray), DataModel::kTileRecommended);
    ImageView level(image, {400, 20});
    level.setByVectors(P(-10, -50), V(450, 0), V(0, 300));
    ImageView tilted = level;
    tilted.rotateBy(0.0005);
    const Flat expected = pixelsOf(level.getViewedImageData(Resample::kTriangle, false, ImageView::Interpolated));
    EXPECT_EQ(pixelsOf(tilted.getViewedImageData(Resample::kTriangle, false, ImageView::Interpolated)), expected);
    ImageView turned = level;
    turned.rotateBy(0.02);
    EXPECT_NE(pixelsOf(turned.getViewedImageData(Resample::kTriangle, false, ImageView::Interpolated)), expected);
}

TEST_F(View, TinyRegionsAndCanvases)
{
    const Flat picture = numbered(40, 30);
    Image image(new FlatRows(picture, gray), DataModel::kTileRecommended);
    ImageView view(image, {60, 60});
    view.setByVectors(P(-20 * 50, -10 * 50), V(40 * 50, 0), V(0, 30 * 50)); // two by two pixels from (20, 10)
    RowProviderInterface* blank = view.getViewedImageData(Resample::kTriangle, false, ImageView::Rounded);
    ASSERT_NE(dynamic_cast<BlankSource*>(blank), nullptr);
    EXPECT_EQ(pixelsOf(blank), Flat(60, 60, picture.at(20, 10)));

    // A thin canvas is mapped pixel by pixel.
    ImageView strip(image, {2, 30});
    EXPECT_EQ(pixelsOf(strip.getViewedImageData(Resample::kTriangle, false, ImageView::Rounded)),
              picture.crop(0, 0, 2, 30));
    // So is a skewed placement.
    ImageView skewed(image, {60, 40});
    skewed.setByVectors(P(0, 0), V(40, 0), V(5, 30));
    EXPECT_EQ(pixelsOf(skewed.getViewedImageData(Resample::kTriangle, false, ImageView::Rounded)),
              pixelsOf(applyAffine(&image, {60, 40}, P(0, 0), V(40, 0), V(5, 30), false)));

    ImageView sized({40, 30}, ImagePixel::gray(0), {40, 30});
    EXPECT_EQ(sized.getViewedImageData(Resample::kTriangle, false, ImageView::Rounded), nullptr);
}

TEST_F(View, OfRowsFollowsTheGeometryOfTheQueries)
{
    const Flat picture = numbered(100, 50);
    ImageView view({100, 50}, ImagePixel::gray(9), {50, 25});
    view.scaleBy(0.5);
    auto* rows = new FlatRows(picture, gray);
    RowProviderInterface* half = view.getViewedImageData(rows, Resample::kTriangle, false, ImageView::Rounded);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(dynamic_cast<AlignToBox*>(half), nullptr);
    EXPECT_EQ(half->size(), Size(50, 25));
    delete half;

    // The rectangle the query names, supplied and placed.
    view.setFillColor(ImagePixel::gray(9));
    view.moveTo(P(10, 5));
    Offset at;
    Size size;
    Orientation orientation;
    ASSERT_TRUE(view.getInputandOrientation(at, size, orientation));
    EXPECT_EQ(at, Offset(0, 0));
    EXPECT_EQ(size, Size(79, 39));
    const Flat moved = pixelsOf(view.getViewedImageData(new FlatRows(picture.crop(0, 0, 79, 39), gray),
                                                        Resample::kTriangle, false, ImageView::Rounded));
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 50; ++x)
            if (x < 10 || y < 5) {
                ASSERT_EQ(moved.at(x, y), 9u);
            }

    // Thin canvases and skewed placements map the rows pixel by pixel, through an image made of them.
    const Image whole(new FlatRows(picture, gray), DataModel::kTileRecommended);
    ImageView thin({100, 50}, ImagePixel::gray(9), {2, 100});
    EXPECT_EQ(
        pixelsOf(thin.getViewedImageData(new FlatRows(picture, gray), Resample::kTriangle, false, ImageView::Rounded)),
        pixelsOf(applyAffine(&whole, {2, 100}, P(0, 0), V(100, 0), V(0, 50), false)));
    ImageView skewed({100, 50}, ImagePixel::gray(9), {120, 60});
    skewed.setByVectors(P(0, 0), V(100, 0), V(-5, 50));
    EXPECT_EQ(pixelsOf(skewed.getViewedImageData(new FlatRows(picture, gray), Resample::kTriangle, false,
                                                 ImageView::Rounded)),
              pixelsOf(applyAffine(&whole, {120, 60}, P(0, 0), V(100, 0), V(-5, 50), false)));

    // Rows that already have the scaled size come back as they are.
    ImageView same({40, 20}, ImagePixel::gray(0), {40, 20});
    auto* exact = new FlatRows(Flat(40, 20, 4), gray);
    EXPECT_EQ(same.getViewedImageData(exact, Resample::kTriangle, false, ImageView::Rounded), exact);
    delete exact;

    // Nothing to show, or a no-data value for gray: null, and the rows stay ours.
    auto* kept = new FlatRows(Flat(40, 20, 4), gray);
    same.moveTo(P(100, 0));
    EXPECT_EQ(same.getViewedImageData(kept, Resample::kTriangle, false, ImageView::Rounded), nullptr);
    same.moveTo(P(0, 0));
    same.scaleBy(0.5);
    EXPECT_EQ(same.getViewedImageData(kept, ImagePixel::gray(0), Resample::kTriangle, false, ImageView::Rounded),
              nullptr);
    EXPECT_EQ(kept->rowsRemaining(), 20);
    delete kept;
}

TEST_F(View, OfRowsAgreesWithTheViewOfTheImageWhenAllIsShown)
{
    const Size input(90, 60);
    const Flat picture = smooth(input.width, input.height);
    Image image(new FlatRows(picture, gray), DataModel::kTileRecommended);
    // Unscaled in every orientation; scaled upright only, since resampling turned rows and turning resampled ones
    // differ in the last bits.
    for (int code = 0; code < 8; ++code)
        for (double scale : {1.0, 1.3})
            for (double angle : {0.0, 0.2}) {
                if (scale != 1.0 && code != 0)
                    continue;
                ImageView ofImage(image, {200, 200});
                ImageView ofRows(input, image.clearColor(), {200, 200});
                place(ofImage, input, code, scale, angle, P(20, 25));
                place(ofRows, input, code, scale, angle, P(20, 25));
                EXPECT_EQ(pixelsOf(ofImage.getViewedImageData(Resample::kCubic, false, ImageView::Rounded)),
                          pixelsOf(ofRows.getViewedImageData(new FlatRows(picture, gray), Resample::kCubic, false,
                                                             ImageView::Rounded)))
                    << "code " << code << " scale " << scale << " angle " << angle;
            }
}

// Raw plain data is not resampled or sheared off an axis: it is mapped pixel by pixel instead.
TEST_F(View, RawPlainDataTurnedOffAnAxisIsMapped)
{
    const DataModel plain(DataModelAttributes::kDataUnsigned, DataModelAttributes::kBits16, 16);
    const Flat picture = numbered(50, 30);
    Image image(new FlatRows(picture, plain), DataModel::kTileRecommended);
    ImageView view({50, 30}, ImagePixel::plain(DataModelAttributes::kPixel16, 0), {70, 70});
    view.setReturnRawData(true);
    view.rotateBy(10 * kPi / 180);
    view.moveTo(P(10, 5));
    EXPECT_EQ(
        pixelsOf(view.getViewedImageData(new FlatRows(picture, plain), Resample::kTriangle, false, ImageView::Rounded)),
        pixelsOf(applyAffine(&image, {70, 70}, view.origin(), view.xAxis(), view.yAxis(), true)));
    // A quarter turn lies exactly along an axis: it is turned, not mapped.
    view.setRotation(1);
    view.moveTo(P(30, 0));
    RowProviderInterface* turned =
        view.getViewedImageData(new FlatRows(picture, plain), Resample::kTriangle, false, ImageView::Rounded);
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(*turned->dataModel(), plain);
    EXPECT_EQ(pixelsOf(turned).crop(0, 0, 30, 50), picture.oriented(kOrientationQuarterTurnClockwise));
}

TEST_F(View, ExtremeMagnificationResamplesToAboutTwiceTheCanvas)
{
    ImageView view({1, 1}, ImagePixel::gray(0), {100, 50});
    view.setByVectors(P(-150, -175), V(400, 0), V(0, 400));
    RowProviderInterface* magnified =
        view.getViewedImageData(new FlatRows(Flat(1, 1, 77), gray), Resample::kTriangle, false, ImageView::Rounded);
    ASSERT_NE(magnified, nullptr);
    EXPECT_EQ(pixelsOf(magnified), Flat(100, 50, 77));
    view.setByVectors(P(-150, -175), V(3e9, 0), V(0, 3e9));
    magnified =
        view.getViewedImageData(new FlatRows(Flat(1, 1, 78), gray), Resample::kTriangle, false, ImageView::Rounded);
    ASSERT_NE(magnified, nullptr);
    EXPECT_EQ(pixelsOf(magnified), Flat(100, 50, 78));
}

TEST_F(View, TheFillIsConvertedForTheTurningStagesAndKept)
{
    // Bitonal rows are turned as gray: the view keeps the fill as the stages converted it.
    const BitonalModel bitonal;
    Flat page(60, 40, 1);
    for (int x = 0; x < 60; x += 5)
        page.at(x, 20) = 0;
    ImageView view({60, 40}, ImagePixel::bitonal(false), {80, 80});
    view.setFillColor(ImagePixel::bitonal(true));
    view.rotateBy(0.1);
    delete view.getViewedImageData(new FlatRows(page, bitonal), Resample::kTriangle, false, ImageView::Interpolated);
    const ImagePixel converted = view.fillColor();
    EXPECT_EQ(converted.type(), DataModelAttributes::kPixelGray);
    delete view.getViewedImageData(new FlatRows(page, bitonal), Resample::kTriangle, false, ImageView::Interpolated);
    EXPECT_EQ(view.fillColor().type(), DataModelAttributes::kPixelGray);
    EXPECT_EQ(view.fillColor().value8(), converted.value8());
}

} // namespace
