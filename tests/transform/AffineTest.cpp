/*
 * Checks applyAffine, which draws a source image onto a canvas through an origin and two axes, by
 * comparing its rows with expected pixels. The geometry tests compute these with naiveAffine, one
 * pixel at a time, over the placements of placementsOf and random pictures from fixed seeds. The
 * colour tests build one-row images with imageOf, map them in place with copied and read the
 * result as RGBA bytes with rgbaOf. The remaining tests cover which image context a mapping reads
 * through and which arguments yield no rows at all.
 */
#include "image/ImageFixture.h"
#include "image/ImageModel.h"
#include "transform/Fixtures.h"

#include <ovin/base/Matrix2d.h>
#include <ovin/color/BitonalModel.h>
#include <ovin/color/HighDepthModels.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/image/Image.h>
#include <ovin/image/ImageContext.h>
#include <ovin/image/TiledImage.h>
#include <ovin/session/Internal.h>
#include <ovin/transform/Affine.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

using namespace Ovin;
using Testing::Flat;
using Testing::FlatRows;
using Testing::pixelsOf;

namespace {

using Attributes = DataModelAttributes;

// Where the source lies on the canvas: origin is the place of its corner (0, 0), and the axes are
// its whole width and whole height as canvas vectors. The name only labels failures.
struct Placement {
    const char* name;
    Point2d origin;
    Vector2d xAxis, yAxis;
};

Point2d P(double x, double y)
{
    return Point2d(x, y);
}

Vector2d V(double x, double y)
{
    return Vector2d(x, y);
}

/// Placements of a w × h source on the canvas: scaled, turned, sheared, mirrored and moved partly off.
std::vector<Placement> placementsOf(double w, double h)
{
    const double a = 17 * std::numbers::pi / 180;
    // Axes carry the full size of the source, so V(0.7 * w, 0) means a scale of 0.7. Where a
    // placement mirrors or turns the source, its origin moves so that part of the picture stays on
    // the canvas: the mirrored one starts at x = w and runs left.
    return {
        {"identity", P(0, 0), V(w, 0), V(0, h)},
        {"reduced", P(3, 2), V(0.7 * w, 0), V(0, 0.7 * h)},
        {"enlarged", P(-20, -11), V(2.5 * w, 0), V(0, 2.5 * h)},
        {"turned", P(40, -10), V(w * std::cos(a), w * std::sin(a)), V(-h * std::sin(a), h * std::cos(a))},
        {"sheared", P(5, 5), V(w, 0), V(0.4 * h, h)},
        {"mirrored", P(w, 0), V(-w, 0), V(0, h)},
        {"quarter turn", P(h, 0), V(0, w), V(-h, 0)},
        {"flipped and squeezed", P(10, h), V(w, 3), V(0, -0.6 * h)},
    };
}

/// Output pixel (x, y) shows the source pixel nearest to where (x, y) lands, or the clear colour.
Flat naiveAffine(const Flat& source, Size size, const Placement& p, std::uint64_t clear)
{
    // Maps the canvas back to the source: the placement's frame goes to the source's own corner
    // and edges. In the "reduced" placement, canvas column 10 gives (10 - 3) / 0.7 = source column
    // 10.
    const Matrix2d m = Matrix2d::alignCoordSys(p.origin, p.xAxis, p.yAxis, Point2d(0.0, 0.0),
                                               Vector2d(source.width, 0.0), Vector2d(0.0, source.height));
    Flat out(size.width, size.height);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const double u = m.m00 * x + m.m01 * y + m.m02, v = m.m10 * x + m.m11 * y + m.m12;
            // Halves round up, also below zero. u = -0.5 gives floor(0) = 0, which is inside,
            // whereas llround on u itself would round away from zero to -1 and show the clear
            // colour.
            const long long sx = std::llround(std::floor(u + 0.5)), sy = std::llround(std::floor(v + 0.5));
            const bool inside = sx >= 0 && sy >= 0 && sx < source.width && sy < source.height;
            out.at(x, y) = inside ? source.at(int(sx), int(sy)) : clear;
        }
    return out;
}

DataModel plainModel(Attributes::BitsPerPixel bits)
{
    // Indexed by the enumerator, so this relies on kBits1 to kBits64 counting from 0 to 4 in this
    // order.
    static constexpr int kUsed[] = {1, 8, 16, 32, 64};
    return DataModel(Attributes::kDataUnsigned, bits, kUsed[bits]);
}

/// The smallest tiles that the model takes, so that small pictures span several.
DataModel::TileSize smallTiles(const DataModel& model)
{
    // Tried in ascending order, so the first fit is the smallest; a model that takes none of the
    // four gets 1024.
    for (auto size : {DataModel::kTile64, DataModel::kTile128, DataModel::kTile256, DataModel::kTile512})
        if (model.isCompatibleTileSize(size))
            return size;
    return DataModel::kTile1024;
}

unsigned idOfDefault(Image& image)
{
    // Works only for an image whose body is a TiledImage, since the result of the cast is used
    // unchecked. Ids count the contexts of one image from 0, so the id tells how many were made
    // before the default one.
    auto* tiled = dynamic_cast<TiledImage*>(Internal::getRep(&image));
    return static_cast<ImageContextImp*>(Internal::getRep(tiled->getDefaultCxt()))->id();
}

struct Affine : Testing::ImageSession {};

TEST_F(Affine, EqualsANaiveMappingForEveryDepthAndPlacement)
{
    // The fixed seed gives the same pictures on each run, so a failure can be repeated.
    std::mt19937 random(21);
    // Held by pointer so that the derived colour models keep their own type. Eight models, two
    // canvases and eight placements make 128 mappings.
    std::vector<std::unique_ptr<DataModel>> models;
    for (auto bits :
         {Attributes::kBits1, Attributes::kBits8, Attributes::kBits16, Attributes::kBits32, Attributes::kBits64})
        models.push_back(std::make_unique<DataModel>(plainModel(bits)));
    models.push_back(std::make_unique<RgbGrayModel>());
    models.push_back(std::make_unique<RgbModel>(32));
    models.push_back(std::make_unique<BitonalModel>());
    const Size canvases[] = {{170, 130}, {400, 30}}; // the second, long and thin, reads through the default context
    for (const auto& model : models) {
        const int bits = Testing::bitsOf(*model);
        const Flat picture = Testing::randomFlat(random, 150, 90, bits);
        Image source(new FlatRows(picture, *model), smallTiles(*model));
        ImagePixel clear(model->pixelType());
        // A clear colour other than zero tells pixels outside the source from output that was
        // never written. The pattern is cut to the model's depth: 0x5A at 8 bits, 0x5A5A at 16.
        clear.setValue64(bits == 1 ? 1 : 0x5A5A5A5A5A5A5A5Aull & Testing::maskOf(bits));
        source.setClearColor(clear);
        for (Size canvas : canvases)
            for (const Placement& p : placementsOf(150, 90)) {
                // With the last argument true the rows keep the model of the source, which the
                // second assertion checks; with false, the colour tests below expect 8-bit RGBA.
                RowProviderInterface* rows = applyAffine(&source, canvas, p.origin, p.xAxis, p.yAxis, true);
                ASSERT_NE(rows, nullptr);
                ASSERT_EQ(*rows->dataModel(), *model);
                EXPECT_EQ(pixelsOf(rows), naiveAffine(picture, canvas, p, clear.value64() & Testing::maskOf(bits)))
                    << p.name << ", " << bits << " bits, canvas " << canvas.width << " x " << canvas.height;
            }
    }
}

// A strong reduction samples the source sparsely, pixel by pixel, instead of copying what a block reaches.
TEST_F(Affine, AStrongReductionEqualsTheNaiveMappingToo)
{
    std::mt19937 random(4);
    for (auto bits : {Attributes::kBits16, Attributes::kBits1}) {
        const DataModel model = plainModel(bits);
        const Flat picture = Testing::randomFlat(random, 1500, 1100, Testing::bitsOf(model));
        Image source(new FlatRows(picture, model), smallTiles(model));
        // 0.96 and 0.28 are the cosine and sine of one angle (0.9216 + 0.0784 = 1), so the axes
        // are 75 and 55 long and at right angles. 1500 / 75 = 1100 / 55 = 20, so neighbouring
        // canvas pixels lie 20 source pixels apart.
        const Placement shrunk{"shrunk and turned", P(30, 2), V(75 * 0.96, 75 * 0.28), V(-55 * 0.28, 55 * 0.96)};
        // The source was given no clear colour, so 0 is expected around the picture.
        EXPECT_EQ(pixelsOf(applyAffine(&source, {120, 90}, shrunk.origin, shrunk.xAxis, shrunk.yAxis, true)),
                  naiveAffine(picture, {120, 90}, shrunk, 0));
    }
}

TEST_F(Affine, PixelCornersAreMapped)
{
    const DataModel model = plainModel(Attributes::kBits8);
    Flat picture(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            picture.at(x, y) = std::uint64_t(10 * y + x + 1);
    Image source(new FlatRows(picture, model), DataModel::kTileRecommended);
    EXPECT_EQ(pixelsOf(applyAffine(&source, {5, 3}, {0, 0}, {5, 0}, {0, 3}, true)), picture);
    // A mirror shows column 5 - x in column x: column 0 falls outside, and source column 0 is never shown.
    const Flat mirrored = pixelsOf(applyAffine(&source, {5, 3}, {5, 0}, {-5, 0}, {0, 3}, true));
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(mirrored.at(0, y), 0u);
        for (int x = 1; x < 5; ++x)
            EXPECT_EQ(mirrored.at(x, y), picture.at(5 - x, y));
    }
}

/// A 1 × n raster of one model's pixels, as bytes.
template <class Model> Image imageOf(const Model& model, const std::vector<std::vector<std::uint8_t>>& pixels)
{
    // The pixels lie end to end in a single row; their byte counts must add up to the size of that
    // row in the model.
    Testing::Raster raster({int(pixels.size()), 1}, model);
    std::size_t at = 0;
    for (const auto& pixel : pixels) {
        std::memcpy(raster.bytes.data() + at, pixel.data(), pixel.size());
        at += pixel.size();
    }
    return Image(new Testing::RasterSource(raster), DataModel::kTileRecommended);
}

template <class T, std::size_t N> std::vector<std::uint8_t> bytesOf(std::array<T, N> values)
{
    // Copies the values in the machine's own byte order, as packed pixels such as 0xF800 are read
    // as whole 16-bit words.
    std::vector<std::uint8_t> bytes(sizeof(T) * N);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

std::vector<std::array<int, 4>> rgbaOf(RowProviderInterface* rows)
{
    // Reads row 0 only and takes four bytes per pixel, so the rows must come from a mapping that
    // converts to RGBA.
    const Testing::Raster out = Testing::drain(rows);
    std::vector<std::array<int, 4>> pixels;
    pixels.reserve(out.size.width);
    for (int x = 0; x < out.size.width; ++x)
        pixels.push_back({out.row(0)[4 * x], out.row(0)[4 * x + 1], out.row(0)[4 * x + 2], out.row(0)[4 * x + 3]});
    return pixels;
}

RowProviderInterface* copied(const Image& source)
{
    // Maps the source onto a canvas of its own size without moving it, so only the colour
    // conversion shows. The y axis has length 1, which fits the one-row images used here.
    const double w = source.size().width;
    return applyAffine(&source, source.size(), P(0, 0), V(w, 0), V(0, 1), false);
}

TEST_F(Affine, DeepAndPackedRgbBecomeEightBitRgba)
{
    using Pixels = std::vector<std::array<int, 4>>;
    const RgbModel16i deep16;
    // 32768 * 255 / 65535 is just over 127.5 and rounds to 128.
    Image sixteen = imageOf(deep16, {bytesOf(std::array<std::uint16_t, 4>{65535, 32768, 0, 65535})});
    EXPECT_EQ(rgbaOf(copied(sixteen)), (Pixels{{255, 128, 0, 255}}));

    const RgbModel10 deep10;
    // Ten bits per channel with two bits of alpha on top: the second pixel has alpha 1 of 3, which
    // is 85 of 255, and full green in bits 10 to 19.
    Image ten = imageOf(deep10, {bytesOf(std::array<std::uint32_t, 1>{0xFFFFFFFFu}),
                                 bytesOf(std::array<std::uint32_t, 1>{0x40000000u | 1023u << 10})});
    EXPECT_EQ(rgbaOf(copied(ten)), (Pixels{{255, 255, 255, 255}, {0, 255, 0, 85}}));

    // Half floats keep the order of the other models; float channels outside [0, 1] are clamped.
    const RgbModel16f half;
    // The first pixel is 1, 0.5, 0, 1. The second holds a value just above 1, then -1, a NaN and
    // 2: those above 1 end at 255, the negative one and the NaN at 0.
    Image halves = imageOf(half, {bytesOf(std::array<std::uint16_t, 4>{0x3C00, 0x3800, 0x0000, 0x3C00}),
                                  bytesOf(std::array<std::uint16_t, 4>{0x3C0A, 0xBC00, 0x7E00, 0x4000})});
    EXPECT_EQ(rgbaOf(copied(halves)), (Pixels{{255, 128, 0, 255}, {255, 0, 0, 255}}));
    // Tiles do not hold 128-bit pixels: these lie in memory of ours.
    const RgbModel32f floats;
    // 1.01 is clamped to 255 and -0.2 to 0, while 0.25 * 255 = 63.75 rounds to 64.
    std::array<float, 4> four{1.01f, -0.2f, 0.25f, 1.0f};
    Image singles(four.data(), int(sizeof four), int(sizeof four), {1, 1}, &floats);
    EXPECT_EQ(rgbaOf(copied(singles)), (Pixels{{255, 0, 64, 255}}));

    const RgbModel5b r565(RgbModelAttributes::kThreeChannels, Attributes::kOrderBgra, Attributes::kFields565);
    Image packed565 =
        imageOf(r565, {bytesOf(std::array<std::uint16_t, 1>{0xF800}), bytesOf(std::array<std::uint16_t, 1>{0x07E0})});
    EXPECT_EQ(rgbaOf(copied(packed565)), (Pixels{{255, 0, 0, 255}, {0, 255, 0, 255}}));
    const RgbModel5b r555(RgbModelAttributes::kThreeChannels, Attributes::kOrderBgra, Attributes::kFields555);
    // 0x7C00 fills the five red bits and leaves bit 15 clear, and alpha is expected as 0. The 565
    // pixels have no spare bit and come out opaque.
    Image packed555 = imageOf(r555, {bytesOf(std::array<std::uint16_t, 1>{0x7C00})});
    EXPECT_EQ(rgbaOf(copied(packed555)), (Pixels{{255, 0, 0, 0}}));
    const RgbModel5b rgba565(RgbModelAttributes::kThreeChannels, Attributes::kOrderRgba, Attributes::kFields565);
    // The same word as the first 565 pixel, but the other channel order puts blue in the top five
    // bits.
    Image ordered = imageOf(rgba565, {bytesOf(std::array<std::uint16_t, 1>{0xF800})});
    EXPECT_EQ(rgbaOf(copied(ordered)), (Pixels{{0, 0, 255, 255}}));

    // Outside the source: the converted clear colour.
    const Testing::Raster outside = Testing::drain(applyAffine(&sixteen, {3, 1}, {1, 0}, {1, 0}, {0, 1}, false));
    EXPECT_EQ(outside.row(0)[0] | outside.row(0)[1] | outside.row(0)[2] | outside.row(0)[3], 0);
    EXPECT_EQ(outside.row(0)[4], 255);
}

TEST_F(Affine, LongThinCanvasesReadThroughTheDefaultContext)
{
    const DataModel model = plainModel(Attributes::kBits8);
    Image thin(new FlatRows(Flat(40, 40, 3), model), DataModel::kTileRecommended);
    // The provider belongs to the caller. It is deleted before a row is read, so the context is
    // settled without any drawing. A width of 13 times the height takes the default context; the
    // square image below, at 12 times, does not.
    delete applyAffine(&thin, {1300, 100}, {0, 0}, {1300, 0}, {0, 100}, true);
    EXPECT_EQ(idOfDefault(thin), 0u); // made by the mapping: the first context of the image
    Image square(new FlatRows(Flat(40, 40, 3), model), DataModel::kTileRecommended);
    delete applyAffine(&square, {1200, 100}, {0, 0}, {1200, 0}, {0, 100}, true);
    EXPECT_EQ(idOfDefault(square), 1u); // the mapping made and deleted a context of its own first
}

TEST_F(Affine, RefusesWhatCannotBeMapped)
{
    const DataModel model = plainModel(Attributes::kBits16);
    Image source(new FlatRows(Flat(4, 4, 9), model), DataModel::kTileRecommended);
    EXPECT_EQ(applyAffine(nullptr, {4, 4}, {0, 0}, {4, 0}, {0, 4}, true), nullptr);
    EXPECT_EQ(applyAffine(&source, {0, 4}, {0, 0}, {4, 0}, {0, 4}, true), nullptr);
    // Parallel axes span no area, so no inverse mapping exists; the zero axis in the next call
    // fails for the same reason.
    EXPECT_EQ(applyAffine(&source, {4, 4}, {0, 0}, {4, 0}, {8, 0}, true), nullptr);
    EXPECT_EQ(applyAffine(&source, {4, 4}, {0, 0}, {0, 0}, {0, 4}, true), nullptr);
    const Image empty;
    EXPECT_EQ(applyAffine(&empty, {4, 4}, {0, 0}, {4, 0}, {0, 4}, true), nullptr);
    // Far-off placements only show the clear colour; huge source positions do not wrap into the image.
    EXPECT_EQ(pixelsOf(applyAffine(&source, {4, 4}, P(-1e300, 0), V(4, 0), V(0, 4), false)), Flat(4, 4, 0));
    // Canvas column 1 lands at 4 / 1e-9 = 4e9 in the source, beyond a 32-bit int. The source is 9
    // throughout, so reading 0 proves that the position counted as outside.
    EXPECT_EQ(pixelsOf(applyAffine(&source, {4, 4}, P(0, 0), V(1e-9, 0), V(0, 4), false)).at(1, 1), 0u);
}

} // namespace
