/*
 * Drives EmbeddedImage, which shows a smaller child image inside a larger frame, with synthetic
 * children whose samples come from a function and so can be predicted. The first test rebuilds
 * each frame sample by hand through expected() and compares it with what read() put in the buffer,
 * over several magnifications and strip heights. The others cover no-data pixels, scenes that miss
 * the child, and children or backgrounds that initialize() must refuse. A child is initialized
 * before the frame that wraps it.
 */
#include "SyntheticImage.h"

#include "sid/stage/EmbeddedImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Sid;
using Testing::SyntheticImage;

namespace {

const BandPixel kRgb(kColorSpaceRGB, 3, kSampleUint8, nullptr);

// Yields 1 to 200, so a child sample can't be mistaken for the 0 or 250 expected outside the
// child. Column 10, row 4, band 2, level 1 gives 1 + (30 + 20 + 80 + 17) % 200 = 148.
double pattern(int col, int row, int band, int level)
{
    return 1 + (col * 3 + row * 5 + band * 40 + level * 17) % 200;
}

// What the frame should show at (col, row): the child's sample, else `outside`.
int expected(const SyntheticImage& child, double xPos, double yPos, double mag, int col, int row, int band, int outside)
{
    const int level = LevelMath::magToLevel(mag);
    unsigned int w = 0, h = 0;
    child.getDimsAtMag(mag, w, h);
    // The child's corner is scaled first and then rounded half up. With xPos 10.5 it lands on
    // column 11 at mag 1, 5 at mag 0.5 (5.25) and 3 at mag 0.25 (2.625).
    const int c = col - static_cast<int>(std::floor(xPos * mag + 0.5));
    const int r = row - static_cast<int>(std::floor(yPos * mag + 0.5));
    if (c < 0 || r < 0 || c >= static_cast<int>(w) || r >= static_cast<int>(h))
        return outside;
    return child.sample<std::uint8_t>(c, r, band, level);
}

} // namespace

TEST(EmbeddedImage, EqualsANaivePaste)
{
    for (const double mag : {1.0, 0.5, 0.25}) {
        // The child has 23 rows, so heights 5 and 16 end in a short strip, 1 gives one row at a
        // time and 100 exceeds the whole image.
        for (const unsigned int stripHeight : {1u, 5u, 16u, 100u}) {
            for (const bool withBackground : {false, true}) {
                auto* child = new SyntheticImage(37, 23, kRgb, pattern);
                ASSERT_EQ(child->initialize(), kSuccess);
                child->setStripHeight(stripHeight);
                BandPixel background(kRgb);
                background.setSampleValuesUint8(250);
                EmbeddedImage frame(child, 100, 80, 10.5, 7.3, withBackground ? &background : nullptr, nullptr, true);
                ASSERT_EQ(frame.initialize(), kSuccess);
                EXPECT_EQ(frame.getWidth(), 100u);
                // The first scene is the whole frame. The second is a small window that at mag 1
                // starts at column 3, left of the child's column 11, and at mag 0.25 runs past the
                // child's right and bottom edges.
                for (const Scene& scene : {Scene(0, 0, 100 * mag, 80 * mag, mag), Scene(3, 4.4, 20, 9, mag)}) {
                    SceneBuffer buffer(kRgb, scene.getNumCols(), scene.getNumRows(), nullptr);
                    ASSERT_EQ(frame.read(scene, buffer), kSuccess)
                        << "mag " << mag << " strips " << stripHeight << " at " << scene.getX();
                    // Mismatches are counted, so a broken paste gives one message per scene
                    // instead of up to 24000.
                    int wrong = 0;
                    for (unsigned short b = 0; b < 3; ++b)
                        for (int r = 0; r < scene.getNumRows(); ++r)
                            for (int c = 0; c < scene.getNumCols(); ++c)
                                wrong += *static_cast<std::uint8_t*>(buffer.getWindowSample(c, r, b)) !=
                                         expected(*child, 10.5, 7.3, mag, scene.getUpperLeftCol() + c,
                                                  scene.getUpperLeftRow() + r, b, withBackground ? 250 : 0);
                    EXPECT_EQ(wrong, 0) << "mag " << mag << " strips " << stripHeight << " background "
                                        << withBackground << " at " << scene.getX();
                    // Strip reading begun on the child must also be ended, whichever part of it
                    // the scene touched.
                    EXPECT_EQ(child->begins, child->ends);
                }
            }
        }
    }
}

TEST(EmbeddedImage, LeavesNoDataUntouched)
{
    // Every even column of the child is the no-data pixel (9, 9, 9).
    const auto value = [](int col, int, int band, int) { return col % 2 == 0 ? 9.0 : 1.0 + band; };
    // Odd columns hold 1, 2, 3 in the three bands, which differs from the no-data pixel in every
    // band.
    auto* child = new SyntheticImage(10, 10, kRgb, value);
    ASSERT_EQ(child->initialize(), kSuccess);
    BandPixel noData(kRgb);
    noData.setSampleValuesUint8(9);
    BandPixel background(kRgb);
    background.setSampleValuesUint8(77);
    EmbeddedImage frame(child, 20, 20, 5, 5, &background, &noData, true);
    ASSERT_EQ(frame.initialize(), kSuccess);
    SceneBuffer buffer(kRgb, 20, 20, nullptr);
    ASSERT_EQ(frame.read(Scene(0, 0, 20, 20, 1), buffer), kSuccess);
    for (int c = 0; c < 20; ++c) {
        const bool inside = c >= 5 && c < 15;
        // Row 8 crosses the child, which covers 5 to 14 both ways. Column 5 is child column 0, no
        // data, so the background 77 stays; column 6 is child column 1 and shows 1.
        const int want = inside && (c - 5) % 2 == 1 ? 1 : 77;
        EXPECT_EQ(*static_cast<std::uint8_t*>(buffer.getWindowSample(c, 8, 0)), want) << c;
    }

    Scene childScene;
    // The child ends at column 14, so a scene starting at column 16 has nothing to read from it,
    // and its encoding cost is 0.
    EXPECT_FALSE(frame.getChildScene(Scene(16, 0, 4, 4, 1), childScene));
    EXPECT_EQ(frame.getEncodingCost(Scene(16, 0, 4, 4, 1)), 0);
    Scene reader;
    EXPECT_FALSE(frame.getReaderScene(Scene(16, 0, 4, 4, 1), reader));
    // A null child is accepted by the constructor and the position can still be computed;
    // initialize() is what reports it.
    EmbeddedImage at(nullptr, 20, 20, 10.5, 0, nullptr, nullptr, false);
    EXPECT_EQ(at.getChildXPosAtMag(1), 11);
    EXPECT_EQ(at.getChildXPosAtMag(0.5), 5);
    EXPECT_EQ(at.initialize(), kNotSupported);
}

TEST(EmbeddedImage, RefusesUnsupportedChildren)
{
    auto* wide = new SyntheticImage(4, 4, BandPixel(kColorSpaceGrayscale, 1, kSampleUint32, nullptr),
                                    [](int, int, int, int) { return 0.0; });
    ASSERT_EQ(wide->initialize(), kSuccess);
    EXPECT_EQ(EmbeddedImage(wide, 8, 8, 0, 0, nullptr, nullptr, true).initialize(), kEmbeddedDataType);
    // Eight-bit samples pass the type check that stopped the previous child, so the four bands
    // under an RGB color space are what gets refused here.
    auto* odd = new SyntheticImage(4, 4, BandPixel(kColorSpaceRGB, 4, kSampleUint8, nullptr),
                                   [](int, int, int, int) { return 0.0; });
    ASSERT_EQ(odd->initialize(), kSuccess);
    EXPECT_EQ(EmbeddedImage(odd, 8, 8, 0, 0, nullptr, nullptr, true).initialize(), kEmbeddedColorSpace);
    auto* rgb = new SyntheticImage(4, 4, kRgb, [](int, int, int, int) { return 0.0; });
    ASSERT_EQ(rgb->initialize(), kSuccess);
    // The child itself is fine this time; the one-band background doesn't match its three bands.
    const BandPixel gray(kColorSpaceGrayscale, 1, kSampleUint8, nullptr);
    EXPECT_EQ(EmbeddedImage(rgb, 8, 8, 0, 0, &gray, nullptr, true).initialize(), kColorMismatch);
}
