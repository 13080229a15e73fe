// Every transform keeps what its input's model says: a blue-first image comes out blue first with red and blue in
// place, and a gray image with an alpha table keeps the table. Each is held against the same picture as RGBA.

#include "image/ImageFixture.h"
#include "image/ImageModel.h"
#include "transform/Fixtures.h"
#include "transform/ShearFixtures.h"

#include <ovin/base/Matrix2d.h>
#include <ovin/base/Orientation.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/image/Image.h>
#include <ovin/transform/Affine.h>
#include <ovin/transform/DeadmanImageRowProvider.h>
#include <ovin/transform/ImageView.h>
#include <ovin/transform/NearestNeighborRotate.h>
#include <ovin/transform/Orient.h>
#include <ovin/transform/OrientedRotate.h>
#include <ovin/transform/ResampleFactory.h>
#include <ovin/transform/Rotate.h>
#include <ovin/transform/Scale.h>
#include <ovin/transform/ShearFactories.h>
#include <ovin/transform/TiledYShear.h>
#include <ovin/transform/YShear.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Ovin;
using Testing::ImageSession;
using Testing::Raster;
using Testing::RasterSource;

namespace {

using Attributes = DataModelAttributes;

// Width and height differ, so an output with swapped sides shows in its size: a quarter turn of 13
// x 9 gives 9 x 13. The image reads below take a 9 x 6 region at (2, 1), so a smaller picture
// would no longer contain it.
const Size kSize(13, 9);

/// Rows of a raster that the rows own, so that the raster may go before them.
class OwnedRaster final : public RowProviderInterface {
public:
    // rows_ is bound to the member raster_, not to the argument, so the caller's raster can go as
    // soon as the constructor returns. A Raster holds its model in a unique_ptr and can't be
    // copied whole, so a new one is built from size and model and its bytes are assigned
    // afterwards.
    explicit OwnedRaster(const Raster& raster) : raster_(raster.size, *raster.model), rows_(raster_)
    {
        // Filling the bytes after rows_ was bound is fine: the source keeps a reference and reads
        // the bytes only in getNextRow.
        raster_.bytes = raster.bytes;
    }
    void getNextRow(DataBuffer& row) override { rows_.getNextRow(row); }
    int rowsRemaining() override { return rows_.rowsRemaining(); }
    Size size() const override { return raster_.size; }
    const DataModel* dataModel() const override { return raster_.model.get(); }
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int& start, int& count) override { return rows_.getNextSpan(start, count); }
    void restartSpans() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() const override { return raster_.rowBytes; }
    bool isValid() const override { return true; }

private:
    // Must stay declared before rows_, which takes a reference to it during construction and reads
    // its height, bytes and model later.
    Raster raster_;
    RasterSource rows_;
};

// Fills each byte with noise from its byte index and row, so the four channels of a pixel vary
// independently and a swapped or shifted channel changes the result.
Raster rgbaPicture()
{
    Raster r(kSize, RgbModel(32));
    for (int y = 0; y < kSize.height; ++y)
        for (int i = 0; i < kSize.width * 4; ++i)
            r.row(y)[i] = Testing::noise(i, y);
    // Some pixels wholly opaque and some wholly clear, as pictures have them.
    for (int y = 0; y < kSize.height; ++y) {
        // Byte 3 is the alpha of column 0 and byte 7 that of column 1, so each row starts with one
        // opaque and one clear pixel. The clear pixel keeps its noisy colour bytes.
        r.row(y)[3] = 255;
        r.row(y)[7] = 0;
    }
    return r;
}

// Gives the same picture in the other channel order: the pixel bytes 10, 20, 30, 40 become 30, 20,
// 10, 40. Green and alpha stay where they are.
Raster blueFirst(const Raster& rgba)
{
    Raster r(rgba.size, RgbModel(RgbModelAttributes::kFourChannels, Attributes::kOrderBgra));
    r.bytes = rgba.bytes;
    // Walks the whole buffer rather than row by row, which stays on pixel boundaries only while
    // the row length is a multiple of four. The pixels of one row take 13 * 4 = 52 bytes.
    for (std::size_t i = 0; i < r.bytes.size(); i += 4)
        std::swap(r.bytes[i], r.bytes[i + 2]);
    return r;
}

/// A gray picture whose alpha table holds a different alpha for most levels.
Raster grayPicture(bool withAlpha)
{
    RgbGrayModel model;
    // Since 37 is odd, the 256 levels get 256 different alphas: level 0 gets 11, level 1 gets 48,
    // and level 77 gets 2860 % 256 = 44. A lost table or a shifted level therefore can't go
    // unnoticed.
    if (withAlpha)
        for (int level = 0; level < 256; ++level)
            model.setAlpha(static_cast<unsigned char>(level), static_cast<unsigned char>((level * 37 + 11) % 256));
    // The raster clones the model here, so the alpha table has to be complete before this line.
    Raster r(kSize, model);
    // The levels don't depend on withAlpha. The gray test relies on this when it compares the
    // output of the two pictures byte for byte.
    for (int y = 0; y < kSize.height; ++y)
        for (int x = 0; x < kSize.width; ++x)
            r.row(y)[x] = Testing::noise(x, y + 100);
    return r;
}

/// The picture as red, green, blue and alpha bytes, as its model says.
std::vector<std::uint8_t> rgbaBytes(const Raster& r)
{
    // Packed without row padding, four bytes per pixel, so results of different models and row
    // lengths can be compared as plain vectors.
    std::vector<std::uint8_t> out;
    const DataModel& model = *r.model;
    for (int y = 0; y < r.size.height; ++y)
        for (int x = 0; x < r.size.width; ++x) {
            if (model.dataModelType() == Attributes::kModelGray) {
                const std::uint8_t level = r.row(y)[x];
                // The cast to a reference throws std::bad_cast if a gray model is of another
                // class, which fails the test instead of reading a wrong table.
                const std::uint8_t alpha = dynamic_cast<const RgbGrayModel&>(model).alpha(level);
                out.insert(out.end(), {level, level, level, alpha});
                continue;
            }
            // EXPECT and not ASSERT, because the fatal form needs a function that returns void.
            EXPECT_EQ(model.dataModelType(), Attributes::kModelRgb);
            const std::uint8_t* p = r.row(y) + 4 * x;
            const bool bgra = model.channelOrder() == Attributes::kOrderBgra;
            // Pixels are taken as four bytes wide even when the model uses only 24 bits; the
            // fourth byte then isn't alpha, and the pixel counts as opaque. A blue-first pixel 15,
            // 120, 230, 200 comes out as 230, 120, 15, 200.
            out.insert(out.end(), {p[bgra ? 2 : 0], p[1], p[bgra ? 0 : 2],
                                   model.bitsUsedPerPixel() == 24 ? std::uint8_t(255) : p[3]});
        }
    return out;
}

// Writes each gray level out as an RGBA pixel with the alpha from its table, which is the
// reference for transforms that turn gray into RGBA.
Raster rgbaOfGray(const Raster& gray)
{
    Raster r(gray.size, RgbModel(32));
    const std::vector<std::uint8_t> bytes = rgbaBytes(gray);
    // Length of a row in the packed vector. The raster's own rows may be longer, so the rows are
    // copied one at a time.
    const std::size_t row = std::size_t(gray.size.width) * 4;
    for (int y = 0; y < gray.size.height; ++y)
        std::memcpy(r.row(y), bytes.data() + y * row, row);
    return r;
}

/// Rows read from an image that they own, in the rows' own model.
class ImageRows final : public RowProviderInterface {
public:
    // Takes over both objects. The rows must not be null, since the other methods forward to them
    // unchecked.
    ImageRows(std::unique_ptr<Image> image, RowProviderInterface* rows) : image_(std::move(image)), rows_(rows) {}
    void getNextRow(DataBuffer& row) override { rows_->getNextRow(row); }
    int rowsRemaining() override { return rows_->rowsRemaining(); }
    Size size() const override { return rows_->size(); }
    const DataModel* dataModel() const override { return rows_->dataModel(); }
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int& start, int& count) override { return rows_->getNextSpan(start, count); }
    void restartSpans() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() const override { return rows_->bytesPerRow(); }
    bool isValid() const override { return rows_->isValid(); }

private:
    std::unique_ptr<Image> image_;
    std::unique_ptr<RowProviderInterface> rows_; // goes before the image
};

/// Rows of `input` through an image of their own, which the rows returned own.
template <class Read> RowProviderInterface* throughImage(RowProviderInterface* input, Read read)
{
    auto image = std::make_unique<Image>(input);
    // The callback runs at once, while the image is still held here, so it may capture its
    // surroundings by reference.
    RowProviderInterface* rows = read(*image);
    // Moving the unique_ptr leaves the Image at its address, so rows that refer to it stay valid.
    return new ImageRows(std::move(image), rows);
}

// Shows the input on a 19 x 17 canvas. The angle is in radians and has to stay a double: with an
// int argument setRotation counts quarter turns. The view itself is gone before the first row is
// read; only the image is kept along with the rows.
RowProviderInterface* viewed(RowProviderInterface* input, double angle, double scale, ImagePixel fill,
                             Resample::FilterTypes kernel)
{
    return throughImage(input, [&](Image& image) {
        ImageView view(image, Size(19, 17));
        view.setFillColor(fill);
        view.setTransparency(true);
        view.scaleBy(scale);
        view.setRotation(angle);
        view.moveTo(Point2d(2.5, 1.5));
        return view.getViewedImageData(kernel, false, ImageView::Interpolated);
    });
}

// One entry of the table that both tests run through. apply is called several times per entry,
// each time with fresh input rows that it takes over, and returns new rows that the caller
// deletes. Transforms that uncover no area ignore the fill.
struct Transform {
    std::string name;
    std::function<RowProviderInterface*(RowProviderInterface*, ImagePixel)> apply;
};

std::vector<Transform> everyTransform()
{
    std::vector<Transform> all;
    // Indexed by the enum value itself, so the names must follow the order of FilterTypes,
    // starting at value 0, with one name for each value up to kMitchell.
    const char* kernels[] = {"nearest", "triangle", "cubic", "bell", "bspline", "lanczos3", "mitchell"};
    for (int k = Resample::kNearest; k <= Resample::kMitchell; ++k) {
        const auto kernel = static_cast<Resample::FilterTypes>(k);
        // The lambdas capture by value, because they run long after the loop variables are gone.
        // 13 x 9 to 29 x 20 enlarges by about 2.2 both ways, so source and target pixels don't
        // line up evenly.
        all.push_back({std::string("resample up, ") + kernels[k], [kernel](RowProviderInterface* in, ImagePixel) {
                           return newResampleFilter(in, Size(29, 20), kernel, false, true, false, nullptr);
                       }});
        all.push_back({std::string("resample down, ") + kernels[k], [kernel](RowProviderInterface* in, ImagePixel) {
                           return newResampleFilter(in, Size(6, 4), kernel, false, true, false, nullptr);
                       }});
        all.push_back({std::string("view turned, ") + kernels[k],
                       [kernel](RowProviderInterface* in, ImagePixel f) { return viewed(in, 0.21, 1.3, f, kernel); }});
    }
    // Enlarges the width from 13 to 20 and reduces the height from 9 to 5 in one pass.
    all.push_back(
        {"nearest scale", [](RowProviderInterface* in, ImagePixel) { return newScaleFilter(in, Size(20, 5)); }});
    for (int o = kOrientationNormal; o <= kOrientationTransverse; ++o) {
        const auto orientation = static_cast<Orientation>(o);
        all.push_back({"orient " + std::to_string(o),
                       [orientation](RowProviderInterface* in, ImagePixel) { return new Orient(in, orientation); }});
        // Upright, this takes columns 2 to 10 and rows 1 to 6, so pixels are left out on all four
        // sides.
        all.push_back({"image read " + std::to_string(o), [orientation](RowProviderInterface* in, ImagePixel) {
                           return throughImage(
                               in, [&](Image& image) { return image.read(Size(9, 6), Offset(2, 1), orientation); });
                       }});
    }
    for (Shear::Quality q : {Shear::Interpolated, Shear::Rounded}) {
        const std::string quality = q == Shear::Interpolated ? " interpolated" : " rounded";
        // Both directions, by amounts that aren't whole pixels: with 0.37 the last of the nine
        // rows moves 8 * 0.37 = 2.96 pixels against the first.
        for (double s : {0.37, -0.61}) {
            const std::string factor = quality + (" " + std::to_string(s));
            all.push_back({"x shear" + factor, [q, s](RowProviderInterface* in, ImagePixel f) {
                               return newXShearFilter(in, s, f, q, true, false);
                           }});
            all.push_back({"y shear" + factor, [q, s](RowProviderInterface* in, ImagePixel f) {
                               return newYShearFilter(in, s, f, q, true, false);
                           }});
            // Without the alpha flag a gray image is sheared as gray, and keeps its table.
            all.push_back({"x shear, no alpha flag," + factor, [q, s](RowProviderInterface* in, ImagePixel f) {
                               return newXShearFilter(in, s, f, q, false, false);
                           }});
            all.push_back({"y shear, no alpha flag," + factor, [q, s](RowProviderInterface* in, ImagePixel f) {
                               return newYShearFilter(in, s, f, q, false, false);
                           }});
            all.push_back({"paged y shear" + factor, [q, s](RowProviderInterface* in, ImagePixel f) {
                               Image* image = nullptr;
                               // This call sets image, so it must be finished before image is
                               // passed on. Nested in the constructor call below, it could be
                               // evaluated after the still null pointer had been read.
                               RowProviderInterface* rows = newYShear(in, s, image, f, q, true, false);
                               // The rows are read from that image, so the two are handed over
                               // together and image lives as long as they do.
                               return new DeadmanImageRowProvider(image, rows);
                           }});
        }
        // Small turns of both signs and two large ones: 1.9 is 0.33 past a quarter turn and 3.0 is
        // 0.14 short of a half turn.
        for (double angle : {0.3, -0.45, 1.9, 3.0}) {
            const std::string turn = quality + (" " + std::to_string(angle));
            all.push_back({"rotate" + turn, [q, angle](RowProviderInterface* in, ImagePixel f) {
                               return newRotateFilter(in, angle, f, q, true, false);
                           }});
            // The Rotate classes have their own quality type, so the value is mapped by name; the
            // newRotateFilter factory takes the shear's.
            const auto rq = q == Shear::Interpolated ? Rotate::Interpolated : Rotate::Rounded;
            all.push_back({"rotate, no alpha flag," + turn, [q, angle](RowProviderInterface* in, ImagePixel f) {
                               return newRotateFilter(in, angle, f, q, false, false);
                           }});
            all.push_back({"rotate filter" + turn, [rq, angle](RowProviderInterface* in, ImagePixel f) {
                               return new Rotate(in, angle, f, rq, true, false);
                           }});
            all.push_back({"oriented rotate" + turn, [rq, angle](RowProviderInterface* in, ImagePixel f) {
                               return new OrientedRotate(in, kOrientationQuarterTurnClockwise, angle, f, rq, true,
                                                         false);
                           }});
        }
    }
    all.push_back({"tiled y shear",
                   [](RowProviderInterface* in, ImagePixel f) { return new TiledYShear(in, 0.37, f, true, false); }});
    for (double angle : {0.0, 0.3, M_PI / 2, M_PI}) {
        all.push_back({"nearest rotate " + std::to_string(angle), [angle](RowProviderInterface* in, ImagePixel f) {
                           return new NearestNeighborRotate(in, Matrix2d::rotation(angle, Point2d(0, 0)), f);
                       }});
    }
    // The turn is about the picture's origin, which viewed() puts at (2.5, 1.5). After a quarter
    // turn the picture covers x from -6.5 to 2.5 and y from 1.5 to 14.5, so most of the canvas
    // shows the fill.
    for (double angle : {M_PI / 2, M_PI, 0.0}) {
        all.push_back({"view quarter turns " + std::to_string(angle), [angle](RowProviderInterface* in, ImagePixel f) {
                           return viewed(in, angle, 1.0, f, Resample::kTriangle);
                       }});
    }
    all.push_back({"view of rows turned", [](RowProviderInterface* in, ImagePixel f) {
                       // The size is asked for while the rows are still ours; getViewedImageData
                       // then takes them. Here the view works without an Image.
                       ImageView view(in->size(), f, Size(19, 17));
                       view.setTransparency(true);
                       view.scaleBy(1.2);
                       view.setRotation(-0.23);
                       view.moveTo(Point2d(3.5, 0.5));
                       return view.getViewedImageData(in, Resample::kBell, false, ImageView::Interpolated);
                   }});
    all.push_back({"affine", [](RowProviderInterface* in, ImagePixel) {
                       return throughImage(in, [](Image& image) {
                           return applyAffine(&image, Size(15, 12), Point2d(1.5, 0.5), Vector2d(0.8, 0.3),
                                              Vector2d(-0.3, 0.8), false);
                       });
                   }});
    return all;
}

Raster run(const Transform& t, const Raster& picture, ImagePixel fill)
{
    // Each run gets its own copy of the picture, because the transform uses up its input and drain
    // deletes the rows it reads. The picture itself can then serve every transform.
    return Testing::drain(t.apply(new OwnedRaster(picture), fill));
}

} // namespace

// Runs each transform on the same picture in both channel orders and compares the results channel
// by channel, so no expected pixels need to be stored. The output must also still be declared blue
// first; equal colours alone would let a conversion to RGBA pass.
TEST_F(ImageSession, BlueFirstPicturesComeThroughEveryTransformWithRedAndBlueInPlace)
{
    const Raster rgba = rgbaPicture();
    const Raster bgra = blueFirst(rgba);
    // Red and blue of the fill differ, so that a fill in the wrong order shows.
    const ImagePixel fill = ImagePixel::rgba(230, 120, 15, 200);
    for (const Transform& t : everyTransform()) {
        SCOPED_TRACE(t.name);
        const Raster fromRgba = run(t, rgba, fill);
        // The fill stays the same RGBA value, so the transform has to reorder it for blue-first
        // rows: its bytes there are 15, 120, 230, 200.
        const Raster fromBgra = run(t, bgra, fill);
        EXPECT_EQ(fromBgra.model->channelOrder(), Attributes::kOrderBgra);
        ASSERT_EQ(fromBgra.size, fromRgba.size);
        EXPECT_EQ(rgbaBytes(fromBgra), rgbaBytes(fromRgba));
    }
}

// A transform may keep gray or go over to RGBA, and the model of its output decides which
// reference applies: the same levels without a table, or the picture already expanded to RGBA.
TEST_F(ImageSession, GrayPicturesKeepTheirAlphaThroughEveryTransform)
{
    const Raster gray = grayPicture(true);
    const Raster opaque = grayPicture(false);
    const Raster rgba = rgbaOfGray(gray);
    const auto& alphas = dynamic_cast<const RgbGrayModel&>(*gray.model);
    const std::uint8_t level = 77;
    const ImagePixel grayFill = ImagePixel::gray(level);
    // A gray fill gets its alpha from the table as well, so the matching RGBA fill is 77, 77, 77
    // with alpha 44.
    const ImagePixel rgbaFill = ImagePixel::rgba(level, level, level, alphas.alpha(level));
    for (const Transform& t : everyTransform()) {
        SCOPED_TRACE(t.name);
        const Raster out = run(t, gray, grayFill);
        if (out.model->dataModelType() == Attributes::kModelGray) {
            // Levels as from the same picture without alpha, and the table as it came.
            const auto& kept = dynamic_cast<const RgbGrayModel&>(*out.model);
            for (int l = 0; l < 256; ++l)
                ASSERT_EQ(kept.alpha(static_cast<unsigned char>(l)), alphas.alpha(static_cast<unsigned char>(l)))
                    << "level " << l;
            // Whole buffers can be compared, padding included, because drain zeroes the row buffer
            // before the first row.
            EXPECT_EQ(out.bytes, run(t, opaque, grayFill).bytes);
        } else {
            // Made RGBA on the way: as the RGBA picture gives.
            const Raster fromRgba = run(t, rgba, rgbaFill);
            // Fatal, so a wrong size ends the test here and the transforms after this one aren't
            // run.
            ASSERT_EQ(out.size, fromRgba.size);
            EXPECT_EQ(rgbaBytes(out), rgbaBytes(fromRgba));
        }
    }
}
