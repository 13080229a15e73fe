/*
 * Tests the image pipeline around an image whose samples are computed from their position, so that
 * any pixel read can be worked out again. Reads are checked for strips, progress, interruption and
 * validation; the other tests cover image properties and metadata, the navigator that places
 * scenes, and the pixel buffer with its views, import and export forms and no-data merging. Most
 * images come from image(), which also initializes them. Many expected values follow from its
 * default size of 1000 x 800.
 */
#include "SyntheticImage.h"

#include "sid/metadata/MetadataAcc.h"
#include "sid/stage/Navigator.h"

#include "sid/support/IOStreamUtils.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace Sid;
using Testing::SyntheticImage;

namespace {

const BandPixel kRgb(kColorSpaceRGB, 3, kSampleUint8, nullptr);

// The remainder stays below 251 and so fits 8 bits. Column 1, row 2, band 1 at level 0 gives 7 +
// 26 + 50 = 83, and level 1 gives 114. Rows 16 apart still differ, by 208 modulo 251, so a
// misplaced strip shows up.
double pattern(int col, int row, int band, int level)
{
    return (col * 7 + row * 13 + band * 50 + level * 31) % 251;
}

std::unique_ptr<SyntheticImage> image(unsigned int width = 1000, unsigned int height = 800)
{
    auto result = std::make_unique<SyntheticImage>(width, height, kRgb, pattern);
    EXPECT_EQ(result->initialize(), kSuccess);
    return result;
}

// Serves as both delegates. The counter rises from 1, so a stopAt of -1 never matches; otherwise
// the check with that number returns 7.
class Counting : public ProgressDelegate, public InterruptDelegate {
public:
    Status reportProgress(float fraction) override
    {
        fractions.push_back(fraction);
        return kSuccess;
    }
    Status checkInterrupt() override { return ++checks == stopAt ? 7 : kSuccess; }
    std::vector<float> fractions;
    int checks = 0;
    int stopAt = -1;
};

} // namespace

TEST(ImageStage, ReadsTheSameAtEveryStripHeight)
{
    auto img = image(300, 200);
    // Fractional origins and sizes and reduced magnifications are included, as rounding could
    // otherwise differ from strip to strip.
    const Scene scenes[] = {Scene(0, 0, 300, 200, 1), Scene(10.4, 3.6, 57, 101, 1), Scene(0.5, 0.5, 75, 50, 0.25),
                            Scene(3, 7, 40, 33.3, 0.5)};
    for (const Scene& scene : scenes) {
        const int level = LevelMath::magToLevel(scene.getMag());
        // The heights run from one row per strip to 1000, which is more rows than any of these
        // scenes has.
        for (unsigned int height : {1u, 3u, 16u, 64u, 1000u}) {
            ASSERT_EQ(img->setStripHeight(height), kSuccess);
            SceneBuffer buffer(kRgb, scene.getNumCols(), scene.getNumRows(), nullptr);
            ASSERT_EQ(img->read(scene, buffer), kSuccess) << height;
            int wrong = 0;
            for (unsigned short b = 0; b < 3; ++b)
                for (int r = 0; r < scene.getNumRows(); ++r)
                    for (int c = 0; c < scene.getNumCols(); ++c)
                        wrong += *static_cast<std::uint8_t*>(buffer.getWindowSample(c, r, b)) !=
                                 img->sample<std::uint8_t>(scene.getUpperLeftCol() + c, scene.getUpperLeftRow() + r, b,
                                                           level);
            EXPECT_EQ(wrong, 0) << "strip height " << height << " at " << scene.getX();
        }
    }
    // A height of 0 is refused and must leave the last valid one, 1000, in place.
    EXPECT_EQ(img->setStripHeight(0), kFailure);
    EXPECT_EQ(img->getStripHeight(), 1000u);
}

TEST(ImageStage, CutsStripsAndReportsProgress)
{
    auto img = image();
    ASSERT_EQ(img->readBegin(Scene(0, 0, 10, 100, 1)), kSuccess);
    // Strips are 16 rows high here: six of them cover 96 of the 100 rows, and the seventh has the
    // remaining 4.
    EXPECT_EQ(img->getNumStrips(), 7u);
    EXPECT_EQ(img->getStripScene(6).getHeight(), 4);
    ASSERT_EQ(img->readEnd(), kSuccess);
    ASSERT_EQ(img->readBegin(Scene(0, 0.4, 10, 20, 1)), kSuccess);
    // Strips keep the fraction of the scene's origin: 0.4 + 16 = 16.4, with 20 - 16 = 4 rows left.
    EXPECT_EQ(img->getStripScene(1).getY(), 16.4);
    EXPECT_DOUBLE_EQ(img->getStripScene(1).getHeight(), 4);
    ASSERT_EQ(img->readEnd(), kSuccess);

    Counting delegate;
    img->setProgressDelegate(&delegate);
    img->setInterruptDelegate(&delegate);
    SceneBuffer buffer(kRgb, 10, 40, nullptr);
    ASSERT_EQ(img->read(Scene(0, 0, 10, 40, 1), buffer), kSuccess);
    // The 40 rows are cut into strips of 16, 16 and 8, so progress is 16 / 40, 32 / 40 and 1. The
    // two leading zeros are part of the expected sequence.
    EXPECT_EQ(delegate.fractions, (std::vector<float>{0, 0, 0.4f, 0.8f, 1}));

    // The count restarts so that the second check of this read returns 7. read() must pass that on
    // and still end the decoding once.
    delegate.checks = 0;
    delegate.stopAt = 2;
    const int endsBefore = img->ends;
    EXPECT_EQ(img->read(Scene(0, 0, 10, 40, 1), buffer), 7u);
    EXPECT_EQ(img->ends, endsBefore + 1);
}

TEST(ImageStage, ValidatesRequests)
{
    auto img = image();
    SceneBuffer buffer(kRgb, 1000, 800, nullptr);
    const int beginsBefore = img->begins;
    // The image is 1000 columns wide. A scene ending at 1000.3 is tolerated, while one ending at
    // 1002 is beyond the image. NaN and infinity in a scene must lead to an error, not slip
    // through the comparisons.
    const struct {
        Scene scene;
        Status status;
    } cases[] = {
        {Scene(0, 0, 10, 10, 2), kBadMagnification},        {Scene(0, 0, 10, 10, std::nan("")), kBadMagnification},
        {Scene(-20, 0, 10, 10, 1), kSceneOutsideImage},     {Scene(990, 0, 10.3, 10, 1), kSuccess},
        {Scene(990, 0, 12, 10, 1), kSceneBeyondImage},      {Scene(0, std::nan(""), 10, 10, 1), kSceneOutsideImage},
        {Scene(0, 0, INFINITY, 10, 1), kSceneOutsideImage},
    };
    for (const auto& c : cases)
        EXPECT_EQ(img->validateReadRequestScene(c.scene), c.status) << c.scene.getX() << " " << c.scene.getMag();
    EXPECT_EQ(img->read(Scene(0, 0, 10, 10, 2), buffer), kBadMagnification);
    // A bad scene has to be turned down before any decoding begins.
    EXPECT_EQ(img->begins, beginsBefore);

    // One column too few is enough for a refusal, as is a different band layout.
    SceneBuffer narrow(kRgb, 9, 10, nullptr);
    EXPECT_EQ(img->read(Scene(0, 0, 10, 10, 1), narrow), kSceneLargerThanBuffer);
    SceneBuffer gray(BandPixel(kColorSpaceGrayscale, 1, kSampleUint8, nullptr), 10, 10, nullptr);
    EXPECT_EQ(img->read(Scene(0, 0, 10, 10, 1), gray), kColorMismatch);

    // Cost in KiB.
    EXPECT_EQ(img->getEncodingCost(Scene(0, 0, 100, 100, 1)), 29);
    Scene reader;
    // The scene runs to 1100 x 900 and is cut at 1000 x 800, which leaves 100 x 100.
    EXPECT_TRUE(img->getReaderScene(Scene(900, 700, 200, 200, 1), reader));
    EXPECT_EQ(reader, Scene(900, 700, 100, 100, 1));
}

TEST(ImageStage, FillsBackground)
{
    auto img = image();
    SceneBuffer buffer(kRgb, 4, 3, nullptr);
    EXPECT_EQ(img->fillBackground(Scene(0, 0, 4, 3, 1), buffer), kSuccess);
    EXPECT_EQ(*static_cast<std::uint8_t*>(buffer.getWindowSample(3, 2, 2)), 0);
    BandPixel fill(kRgb);
    const std::uint8_t v[] = {5, 6, 7};
    fill.setSampleValuesUint8(v);
    ASSERT_EQ(img->setBackgroundPixel(&fill), kSuccess);
    // The view covers columns 1 to 2 and rows 1 to 2 of the larger buffer and shares its samples.
    // Filling it must change (2, 2) but neither (3, 2) nor (0, 0).
    SceneBuffer part(buffer, 1, 1, 2, 2);
    EXPECT_EQ(img->fillBackground(Scene(0, 0, 2, 2, 1), part), kSuccess);
    EXPECT_EQ(*static_cast<std::uint8_t*>(buffer.getWindowSample(2, 2, 2)), 7);
    EXPECT_EQ(*static_cast<std::uint8_t*>(buffer.getWindowSample(3, 2, 2)), 0);
    EXPECT_EQ(*static_cast<std::uint8_t*>(buffer.getWindowSample(0, 0, 0)), 0);
    EXPECT_EQ(img->fillBackground(Scene(0, 0, 2, 2, 1), buffer, BandPixel(kColorSpaceRGB, 3, kSampleOpaque64, nullptr)),
              kUnsupportedDataType);
}

TEST(ImageBase, KeepsPropertiesAndMetadata)
{
    SyntheticImage img(100, 50, kRgb, pattern);
    EXPECT_EQ(img.getMinMagnification(), 1);
    EXPECT_TRUE(img.isSelective());
    EXPECT_FALSE(img.hasGeoCoord());
    ASSERT_EQ(img.initialize(), kSuccess);
    // The default georeference puts the upper left pixel at y = height - 1 = 49, which places the
    // last row at 0.
    EXPECT_EQ(img.getGeoCoord(), GeoCoord(0, 49, 1, -1, 0, 0, nullptr));
    EXPECT_TRUE(img.isGeoCoordImplicit());
    ASSERT_EQ(img.setDimensions(100, 80), kSuccess);
    // A later change of size does not recompute the georeference; y stays 49 instead of becoming
    // 79.
    EXPECT_EQ(img.getGeoCoord().getY(), 49);
    EXPECT_TRUE(img.isNaturalDynamicRange());
    EXPECT_EQ(img.getNominalImageSize(), 100 * 80 * 3);

    unsigned int w = 0, h = 0;
    // The qualified name calls the base class version even where the derived image overrides it.
    // Half of 100 is 50; a size too large to hold, NaN and a negative magnification must fail.
    EXPECT_EQ(img.ImageBase::getDimsAtMag(0.5, w, h), kSuccess);
    EXPECT_EQ(w, 50u);
    EXPECT_EQ(img.ImageBase::getDimsAtMag(1e300, w, h), kFailure);
    EXPECT_EQ(img.ImageBase::getDimsAtMag(std::nan(""), w, h), kFailure);
    EXPECT_EQ(img.ImageBase::getDimsAtMag(-1, w, h), kFailure);

    BandPixel fill(kRgb);
    fill.setSampleValuesUint8(9);
    ASSERT_EQ(img.setBackgroundPixel(&fill), kSuccess);
    // Null removes the pixel but not the no-data record that is checked below. Without a pixel,
    // createBackgroundPixel() falls back to a default, 0 for RGB.
    ASSERT_EQ(img.setBackgroundPixel(nullptr), kSuccess);
    EXPECT_EQ(img.getBackgroundPixel(), nullptr);
    EXPECT_TRUE(img.getMetadata().has(kTagNoDataValue));
    std::unique_ptr<BandPixel> background(img.createBackgroundPixel());
    EXPECT_EQ(background->getSampleValueUint8(0), 0);

    ASSERT_EQ(img.setGeoCoord(GeoCoord(10, 20, 2, -2, 0, 0, nullptr)), kSuccess);
    EXPECT_FALSE(img.isGeoCoordImplicit());
    img.setDimensions(3, 3);
    double x = 0, y = 0;
    // With 3 x 3 pixels of size 2, the center is one pixel from the origin, at 10 + 2 = 12 and 20
    // - 2 = 18, and the lower right is two pixels away, at 14. An unknown position gives 0.
    img.getGeoPoint(ImageBase::kCenter, x, y);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 18);
    img.getGeoPoint(ImageBase::kLowerRight, x, y);
    EXPECT_EQ(x, 14);
    img.getGeoPoint(static_cast<ImageBase::ScenePosition>(10), x, y);
    EXPECT_EQ(x, 0);

    ASSERT_EQ(img.setPixelProps(BandPixel(kColorSpaceFourBand, 4, kSampleUint8, nullptr)), kSuccess);
    ColorSpace space = kColorSpaceNone;
    EXPECT_EQ(MetadataAcc(img.getMetadataRef()).get_color_scheme(space), kSuccess);
    EXPECT_EQ(space, kColorSpaceRGB); // the earlier record stays
    ASSERT_EQ(img.setPixelProps(BandPixel(kColorSpaceCMYK, 4, kSampleUint8, nullptr)), kSuccess);
    background.reset(img.createBackgroundPixel());
    // The default background for CMYK has its fourth band, black, at full strength, as zero ink
    // would be white.
    EXPECT_EQ(background->getSampleValueUint8(3), 255);

    unsigned char precision = 0;
    // Without a record on precision, an integer type counts with its full width.
    EXPECT_EQ(img.inferPrecisionFromMetadata(kSampleUint16, precision), kSuccess);
    EXPECT_EQ(precision, 16);
    MetadataAcc acc(img.getMetadataRef());
    acc.set_dynamic_range(0, 255);
    // For floating samples the dynamic range decides: 0 to 255 is 256 values, hence 8 bits.
    EXPECT_EQ(img.inferPrecisionFromMetadata(kSampleFloat32, precision), kSuccess);
    EXPECT_EQ(precision, 8);
    acc.set_double(kTagDynamicRangeWindow, 257.0);
    // 257 is more than 2^8 = 256, so a ninth bit is needed.
    EXPECT_EQ(img.inferPrecisionFromMetadata2(kSampleFloat32), 9);
    // The same value range stored with another data type must be reported as an error, not
    // converted.
    acc.set_uint8(kTagDynamicRangeWindow, static_cast<unsigned char>(200));
    EXPECT_EQ(img.inferPrecisionFromMetadata(kSampleFloat32, precision), kPrecisionRecordNotScalar);
    // An explicit bit count overrides the 16 bits of the integer type. The floating case still
    // depends on the window record and keeps failing.
    acc.set_bits_per_sample(12);
    EXPECT_EQ(img.inferPrecisionFromMetadata(kSampleUint16, precision), kSuccess);
    EXPECT_EQ(precision, 12);
    EXPECT_EQ(img.inferPrecisionFromMetadata(kSampleFloat32, precision), kPrecisionRecordNotScalar);

    auto copy = image(5, 6);
    // The copy starts out as 5 x 6 and must take over the size, georeference and metadata of the
    // other image.
    ASSERT_EQ(copy->setAllProperties(img), kSuccess);
    EXPECT_EQ(copy->getWidth(), 3u);
    EXPECT_EQ(copy->getGeoCoord(), img.getGeoCoord());
    EXPECT_EQ(copy->getMetadata().getIndexCount(), img.getMetadata().getIndexCount());
}

TEST(Navigator, PlacesAndClipsScenes)
{
    auto img = image();
    Navigator nav(*img, Scene(900, 700, 200, 200, 1));
    EXPECT_TRUE(nav.clipToImage());
    EXPECT_EQ(nav.getScene(), Scene(900, 700, 100, 100, 1));
    nav.setSceneAsULWH(0, 700, 1000, 100, 1);
    // The scene moves to row 900, below the 800 rows. The error is reported, yet the navigator
    // keeps the moved scene.
    EXPECT_EQ(nav.moveBy(0, 200, Navigator::kStyleClip), kSceneOutsideImage);
    EXPECT_EQ(nav.getScene(), Scene(0, 900, 1000, 100, 1));
    EXPECT_EQ(nav.setScene(Scene(0, 0, 1001, 800, 1), Navigator::kStyleValid), kSceneOutsideImage);
    EXPECT_EQ(nav.setScene(Scene(0, 0, 1001, 800, 1), Navigator::kStyleAsIs), kSuccess);
    // An unknown style also returns an error after the scene has been stored.
    EXPECT_EQ(nav.setScene(Scene(1, 2, 3, 4, 1), static_cast<Navigator::Style>(4)), kBadNavigatorStyle);
    EXPECT_EQ(nav.getScene(), Scene(1, 2, 3, 4, 1));
    // The current scene ends at x = 4, where the other begins. Touching is no overlap, so nothing
    // is clipped and the scene stays.
    EXPECT_FALSE(nav.clipToScene(Scene(4, 2, 5, 4, 1)));
    EXPECT_EQ(nav.getScene(), Scene(1, 2, 3, 4, 1));
    nav.setSceneAsULLR(10, 20, 19, 29, 1);
    // Both corners belong to the scene: 19 - 10 + 1 = 10.
    EXPECT_EQ(nav.getWidth(), 10);

    Scene fit;
    // At 0.5 the image measures 500 x 400. A box of exactly that size is expected to get 0.25,
    // while one more row is enough for 0.5.
    EXPECT_EQ(nav.bestFit(500, 400, fit), kSuccess);
    EXPECT_EQ(fit, Scene(0, 0, 250, 200, 0.25));
    EXPECT_EQ(nav.bestFit(500, 401, fit), kSuccess);
    EXPECT_EQ(fit, Scene(0, 0, 500, 400, 0.5));
    // The smallest fit is still larger than 10 x 10, which is a failure and not a crop.
    EXPECT_EQ(nav.bestFit(10, 10, fit), kFailure);
    EXPECT_EQ(nav.setSceneToIcon(), kSuccess);
    EXPECT_EQ(nav.getScene(), Scene(0, 0, 125, 100, 0.125));

    ASSERT_EQ(img->setGeoCoord(GeoCoord(1000, 2000, 2, -2, 0, 0, nullptr)), kSuccess);
    // The point is the center of the scene: 100 units right and 100 down at resolution 2 is pixel
    // (50, 50). The size of 40 x 20 units is 20 x 10 pixels, so the corner lies at (40, 45).
    EXPECT_EQ(nav.setSceneAsGeoCWH(1100, 1900, 40, 20, 1), kSuccess);
    EXPECT_EQ(nav.getScene(), Scene(40, 45, 20, 10, 1));
    // Column 40 maps back to 1000 + 40 * 2 = 1080.
    EXPECT_EQ(nav.getGeoCoord().getX(), 1080);
}

TEST(SceneBuffer, ViewsAndMovesWindows)
{
    SceneBuffer parent(kRgb, 100, 20, nullptr);
    SceneBuffer sub(parent, 0, 16, 100, 4);
    *static_cast<std::uint8_t*>(sub.getWindowSample(5, 0, 1)) = 42;
    EXPECT_EQ(*static_cast<std::uint8_t*>(parent.getWindowSample(5, 16, 1)), 42);
    // Coordinates count from the whole buffer, not from the view: rows 16 to 19 are inside, row 15
    // is not.
    EXPECT_TRUE(sub.inWindow(99, 19));
    EXPECT_FALSE(sub.inWindow(100, 19));
    EXPECT_FALSE(sub.inWindow(0, 15));
    SceneBuffer beyond(parent, 90, 18, 50, 50); // cut to the total size
    EXPECT_EQ(beyond.getWindowNumCols(), 10u);
    EXPECT_EQ(beyond.getWindowNumRows(), 2u);
    // Sizes are rounded up to a multiple of the alignment; 0 means no alignment.
    EXPECT_EQ(SceneBuffer::addAlignment(10, 4), 12u);
    EXPECT_EQ(SceneBuffer::addAlignment(12, 4), 12u);
    EXPECT_EQ(SceneBuffer::addAlignment(10, 0), 10u);
    // The pixel count is 2^32 + 65536. In 32 bits it would wrap to 65536 and allocate far too
    // little, so the constructor has to throw.
    EXPECT_THROW(SceneBuffer(kRgb, 0x10000, 0x10001, nullptr), UtilException);

    // Every import and export form round-trips the window of a view.
    const auto bytes = Testing::randomBytes(7 * 5 * 3);
    // The window lies inside a parent 100 columns wide, so its rows are not adjacent in memory and
    // the copies must step over the gaps.
    SceneBuffer window(parent, 3, 2, 7, 5);
    ASSERT_EQ(window.importDataBIP(bytes.data()), kSuccess);
    // A null pointer asks the export to allocate the array; the caller releases it with delete[].
    void* bip = nullptr;
    ASSERT_EQ(window.exportDataBIP(bip), kSuccess);
    EXPECT_EQ(std::memcmp(bip, bytes.data(), bytes.size()), 0);
    void* bsq = nullptr;
    ASSERT_EQ(window.exportDataBSQ(bsq), kSuccess);
    SceneBuffer other(kRgb, 7, 5, nullptr);
    ASSERT_EQ(other.importDataBSQ(static_cast<const void*>(bsq)), kSuccess);
    std::vector<std::uint8_t> strided(3 * 5 * 7 * 4);
    // The strides are 4 bytes per sample, 28 per row and 140 per band.
    ASSERT_EQ(other.exportData(strided.data(), 4, 7 * 4, 5 * 7 * 4), kSuccess);
    // Band 1, row 2, column 3 lies at 140 + 56 + 12 = 208, and in the interleaved bytes at 17 * 3
    // + 1 = 52.
    EXPECT_EQ(strided[1 * 5 * 7 * 4 + 2 * 7 * 4 + 3 * 4], bytes[(2 * 7 + 3) * 3 + 1]);
    delete[] static_cast<std::uint8_t*>(bip);
    delete[] static_cast<std::uint8_t*>(bsq);

    std::unique_ptr<IOStreamInf> stream(IOStreamUtils::openTempStream());
    ASSERT_EQ(window.exportDataBSQ(*stream), kSuccess);
    ASSERT_EQ(window.exportDataBIP(*stream), kSuccess);
    stream->seek(0, kSeekFromStart);
    SceneBuffer fromStream(kRgb, 7, 5, nullptr);
    ASSERT_EQ(fromStream.importDataBSQ(*stream), kSuccess);
    // The first image takes 7 * 5 * 3 = 105 bytes, and the interleaved copy starts right after it.
    EXPECT_EQ(stream->tell(), 105);
    SceneBuffer fromBip(kRgb, 7, 5, nullptr);
    ASSERT_EQ(fromBip.importDataBIP(*stream), kSuccess);
    for (unsigned short b = 0; b < 3; ++b) {
        EXPECT_EQ(*static_cast<std::uint8_t*>(fromStream.getWindowSample(6, 4, b)), bytes[(4 * 7 + 6) * 3 + b]);
        EXPECT_EQ(*static_cast<std::uint8_t*>(fromBip.getWindowSample(6, 4, b)), bytes[(4 * 7 + 6) * 3 + b]);
    }
    EXPECT_EQ(fromBip.importDataBIP(*stream), kFailure); // at the end: a short read is an error

    SceneBuffer wide(BandPixel(kColorSpaceGrayscale, 1, kSampleUint16, nullptr), 1, 1, nullptr);
    *static_cast<std::uint16_t*>(wide.getWindowBandData(0)) = 0x1234;
    wide.byteSwap();
    EXPECT_EQ(*static_cast<std::uint16_t*>(wide.getWindowBandData(0)), 0x3412);
    SceneBuffer doubles(BandPixel(kColorSpaceGrayscale, 1, kSampleFloat64, nullptr), 1, 1, nullptr);
    void* none = nullptr;
    EXPECT_EQ(doubles.exportDataBIP(none), kUnsupportedDataType);
    delete[] static_cast<std::uint8_t*>(none);
}

TEST(SceneBuffer, MergesAroundNoData)
{
    const BandPixel gray(kColorSpaceGrayscale, 1, kSampleUint8, nullptr);
    // A source of 0 is no data and keeps the target. A source close to it, such as 3 at fuzz 1,
    // yields to a target of 200 but replaces a target of 2 or 0. A smaller fuzz widens that zone:
    // 5 replaces 200 at fuzz 1 but yields at 0.5. At -1, the near value 3 is copied while an exact
    // 0 is still skipped.
    const struct {
        std::uint8_t source, target;
        double fuzz;
        std::uint8_t result;
    } cases[] = {{3, 200, 1, 200}, {5, 200, 1, 5}, {3, 2, 1, 3},       {3, 0, 1, 3},   {0, 7, 1, 7},
                 {3, 200, -1, 3},  {0, 7, -1, 7},  {5, 200, 0.5, 200}, {5, 200, 4, 5}, {3, 2, std::nan(""), 3}};
    for (const auto& c : cases) {
        SceneBuffer source(gray, 1, 1, nullptr), target(gray, 1, 1, nullptr);
        *static_cast<std::uint8_t*>(source.getWindowBandData(0)) = c.source;
        *static_cast<std::uint8_t*>(target.getWindowBandData(0)) = c.target;
        ASSERT_EQ(target.importDataFuzzyNoData(source, &gray, c.fuzz), kSuccess);
        EXPECT_EQ(*static_cast<std::uint8_t*>(target.getWindowBandData(0)), c.result)
            << int(c.source) << " over " << int(c.target) << " fuzz " << c.fuzz;
    }

    SceneBuffer source(kRgb, 2, 1, nullptr), target(kRgb, 2, 1, nullptr);
    *static_cast<std::uint8_t*>(source.getWindowSample(1, 0, 2)) = 1; // pixel 1 is (0, 0, 1)
    for (unsigned short b = 0; b < 3; ++b) {
        *static_cast<std::uint8_t*>(target.getWindowSample(0, 0, b)) = 9;
        *static_cast<std::uint8_t*>(target.getWindowSample(1, 0, b)) = 9;
    }
    // Pixels are compared as a whole. Pixel 0 is zero in all bands and keeps the target's 9s;
    // pixel 1 differs in one band, so its zeros are copied too.
    ASSERT_EQ(target.importData(source, &kRgb), kSuccess);
    EXPECT_EQ(*static_cast<std::uint8_t*>(target.getWindowSample(0, 0, 0)), 9);
    EXPECT_EQ(*static_cast<std::uint8_t*>(target.getWindowSample(1, 0, 0)), 0);
    EXPECT_EQ(*static_cast<std::uint8_t*>(target.getWindowSample(1, 0, 2)), 1);

    const BandPixel doubles(kColorSpaceGrayscale, 1, kSampleFloat64, nullptr);
    SceneBuffer a(doubles, 1, 1, nullptr), d(doubles, 1, 1, nullptr);
    EXPECT_EQ(d.importData(a, &doubles), kUnsupportedDataType);
    // Without a no-data pixel there is nothing to compare, so the type refused above can be
    // copied.
    EXPECT_EQ(d.importData(a, nullptr), kSuccess);
}
