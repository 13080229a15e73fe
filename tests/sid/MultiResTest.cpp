/*
 * Checks that MultiResFilter resamples its child image by nearest neighbour, and that it picks the
 * expected child magnification and read mode for a scene. The helper check asks getChildScene how
 * output pixels map onto the child, reads the scene through the filter, then recomputes each pixel
 * from the child's own samples. The remaining tests query getChildScene directly for limits,
 * clipping and mode changes. In each case the child has to be initialized before the filter built
 * on it.
 */
#include "SyntheticImage.h"

#include "sid/stage/MultiResFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Sid;
using Testing::SyntheticImage;

namespace {

const BandPixel kGray(kColorSpaceGrayscale, 1, kSampleUint8, nullptr);

// One step sideways changes the value by 11 and one step down by 29, modulo 256, so an error of a
// single column or row shows. The level term does the same for a read from the wrong level.
double pattern(int col, int row, int, int level)
{
    return (col * 11 + row * 29 + level * 7) % 256;
}

// One read to verify: the child's size and lowest magnification, the filter's own scale factor
// delta, the scene, and the mode the filter should choose. stripHeight is set on the child, not on
// the filter.
struct Case {
    const char* name;
    unsigned int width, height;
    double childMinMag;
    double delta;
    Scene scene;
    MultiResFilter::Mode mode;
    unsigned int stripHeight;
};

// Reads the scene through the filter and compares each pixel with the child sampled directly at the
// nearest-neighbour position; positions within a hair of a pixel edge may go either way.
void check(const Case& c)
{
    SCOPED_TRACE(c.name);
    auto* child = new SyntheticImage(c.width, c.height, kGray, pattern, c.childMinMag);
    ASSERT_EQ(child->initialize(), kSuccess);
    ASSERT_EQ(child->setStripHeight(c.stripHeight), kSuccess);
    // The filter gets the child with a final true and the test never deletes it; the raw pointer
    // stays usable while the filter is in scope.
    MultiResFilter filter(child, c.delta, 1.0 / 64, 512, true);
    ASSERT_EQ(filter.initialize(), kSuccess);

    MultiResFilter::Mode mode;
    double scaleX = 0, scaleY = 0;
    Scene childScene;
    // The scales are child pixels per output pixel. From a child x of 1.625 with scaleX 0.5, the
    // first four output columns sample child columns 1, 2, 2 and 3.
    ASSERT_TRUE(filter.getChildScene(c.scene, mode, scaleX, scaleY, childScene));
    const int level = LevelMath::magToLevel(childScene.getMag());
    SceneBuffer buffer(kGray, c.scene.getNumCols(), c.scene.getNumRows(), nullptr);
    ASSERT_EQ(filter.read(c.scene, buffer), kSuccess);
    EXPECT_EQ(filter.getMode(), c.mode);

    int wrong = 0, edges = 0;
    for (int j = 0; j < c.scene.getNumRows(); ++j) {
        const double y = childScene.getY() + j * scaleY;
        for (int i = 0; i < c.scene.getNumCols(); ++i) {
            const double x = childScene.getX() + i * scaleX;
            // So close to a whole number, rounding in the last digits decides which neighbour is
            // taken, so such mismatches are tallied apart.
            const bool nearEdge = std::fabs(x - std::round(x)) < 1e-3 || std::fabs(y - std::round(y)) < 1e-3;
            unsigned int w = 0, h = 0;
            child->getDimsAtMag(childScene.getMag(), w, h);
            // Positions beyond the child's last column or row repeat that column or row.
            const int col = std::min(static_cast<int>(std::floor(x)), static_cast<int>(w) - 1);
            const int row = std::min(static_cast<int>(std::floor(y)), static_cast<int>(h) - 1);
            const auto got = *static_cast<std::uint8_t*>(buffer.getWindowSample(i, j, 0));
            if (got != child->sample<std::uint8_t>(col, row, 0, level)) {
                ++(nearEdge ? edges : wrong);
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    // When the scale is 1 and the start is a whole number, each position counts as near an edge
    // and wrong can't grow. This bound is then what catches a bad copy.
    EXPECT_LE(edges, c.scene.getNumCols() * c.scene.getNumRows() / 2);
    // Every read begun on the child must also have been ended.
    EXPECT_EQ(child->begins, child->ends);
}

} // namespace

TEST(MultiResFilter, EqualsDirectSamplingInEveryMode)
{
    // The modes follow from the sizes: 10 rows at magnification 2 need only about 5 child rows,
    // which fit one 16-row strip. In the last case the child has no reduced levels, so
    // magnification 1/8 skips 8 child rows per output row and rows are fetched singly.
    const Case cases[] = {
        {"pass-through", 300, 200, 1.0 / 8, 1, Scene(10, 20, 100, 90, 1), MultiResFilter::kModePassThrough, 16},
        {"enlarged", 60, 50, 1.0 / 8, 1, Scene(3.25, 4.5, 70.5, 81.25, 2), MultiResFilter::kModeStreamed, 16},
        {"reduced", 300, 200, 1.0 / 8, 1, Scene(1.5, 2.25, 70, 40.5, 0.3), MultiResFilter::kModeStreamed, 7},
        {"widened by a factor", 80, 60, 1.0 / 8, 1.5, Scene(0, 0.75, 119, 89, 1), MultiResFilter::kModeStreamed, 5},
        {"one child strip", 300, 200, 1.0 / 8, 1, Scene(10, 10, 10, 10, 2), MultiResFilter::kModeSingleStrip, 16},
        {"row by row", 160, 120, 1, 1, Scene(0.5, 0.5, 19, 14, 1.0 / 8), MultiResFilter::kModeRowByRow, 16},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(MultiResFilter, EndsWhenTheChildRunsOutFirst)
{
    // 101 rows enlarged 1.5 times and read at 64: the last child strip serves the filter's last strips.
    check({"enlarged far", 2, 101, 1.0 / 8, 1.5, Scene(0, 0, 3 * 64, 152 * 64, 64), MultiResFilter::kModeStreamed, 16});
}

TEST(MultiResFilter, ChoosesChildMagnifications)
{
    auto* child = new SyntheticImage(1000, 1000, kGray, pattern, 1.0 / 16);
    ASSERT_EQ(child->initialize(), kSuccess);
    MultiResFilter filter(child, true);
    ASSERT_EQ(filter.initialize(), kSuccess);
    EXPECT_EQ(filter.getMinMagnification(), 1.0 / 16);
    EXPECT_EQ(filter.getMaxMagnification(), 512);
    MultiResFilter::Mode mode;
    double sx = 0, sy = 0;
    Scene childScene;
    // 0.3 is nearer to 0.25 than to 0.5. The next value, 0.375, lies exactly halfway and goes to
    // the finer level.
    ASSERT_TRUE(filter.getChildScene(Scene(0, 0, 100, 100, 0.3), mode, sx, sy, childScene));
    EXPECT_EQ(childScene.getMag(), 0.25);
    ASSERT_TRUE(filter.getChildScene(Scene(0, 0, 100, 100, 0.375), mode, sx, sy, childScene));
    EXPECT_EQ(childScene.getMag(), 0.5);
    ASSERT_TRUE(filter.getChildScene(Scene(0, 0, 100, 100, 2), mode, sx, sy, childScene));
    EXPECT_EQ(sx, 0.5);
    EXPECT_EQ(mode, MultiResFilter::kModeStreamed);
    // Past the child's edge, clipping changes the scene, so it is not passed through.
    ASSERT_TRUE(filter.getChildScene(Scene(950, 0, 100, 100, 1), mode, sx, sy, childScene));
    EXPECT_EQ(mode, MultiResFilter::kModeStreamed);
    EXPECT_EQ(childScene.getWidth(), 50);
    // 100 x 100 at 0.992 asks for 100 columns but the child would deliver 101: no pass-through.
    ASSERT_TRUE(filter.getChildScene(Scene(0.2, 0.2, 99.6, 99.6, 0.992), mode, sx, sy, childScene));
    EXPECT_EQ(mode, MultiResFilter::kModeStreamed);
    EXPECT_FALSE(filter.getChildScene(Scene(2000, 0, 10, 10, 1), mode, sx, sy, childScene));

    auto* single = new SyntheticImage(100, 100, kGray, pattern, 1);
    ASSERT_EQ(single->initialize(), kSuccess);
    // This child offers magnification 1 only, so the filter has to do the whole reduction. A step
    // of 8 child rows switches to row-by-row reading, while a step of 4 still streams.
    MultiResFilter flat(single, 1, 1.0 / 64, 512, true);
    ASSERT_EQ(flat.initialize(), kSuccess);
    ASSERT_TRUE(flat.getChildScene(Scene(0, 0, 10, 10, 0.125), mode, sx, sy, childScene));
    EXPECT_EQ(mode, MultiResFilter::kModeRowByRow);
    ASSERT_TRUE(flat.getChildScene(Scene(0, 0, 10, 10, 0.25), mode, sx, sy, childScene));
    EXPECT_EQ(mode, MultiResFilter::kModeStreamed);
    // The filter is already initialized, so the changed mode shows that the child's selectivity is
    // looked up for each scene.
    single->setIsSelective(false);
    ASSERT_TRUE(flat.getChildScene(Scene(0, 0, 10, 10, 0.125), mode, sx, sy, childScene));
    EXPECT_EQ(mode, MultiResFilter::kModeStreamed);

    auto* small = new SyntheticImage(101, 51, kGray, pattern);
    ASSERT_EQ(small->initialize(), kSuccess);
    MultiResFilter doubled(small, 2, 1.0 / 64, 512, true);
    ASSERT_EQ(doubled.initialize(), kSuccess);
    EXPECT_EQ(doubled.getWidth(), 202u);
    // Twice as many pixels cover the same ground, so the step is halved.
    EXPECT_EQ(doubled.getGeoCoord().getXRes(), 0.5);
    unsigned int w = 0, h = 0;
    MultiResFilter half(new SyntheticImage(101, 10, kGray, pattern), 1, 1.0 / 64, 512, true);
    // The child was created inside the constructor call, so it is reached through the filter and
    // initialized before the filter itself.
    ASSERT_EQ(static_cast<SyntheticImage*>(half.getPreviousStage())->initialize(), kSuccess);
    ASSERT_EQ(half.initialize(), kSuccess);
    ASSERT_EQ(half.getDimsAtMag(0.5, w, h), kSuccess);
    // Half of 101 columns is rounded up, keeping the last odd column.
    EXPECT_EQ(w, 51u);
    // The value 7 is refused as a method, and the read below then reports the same status.
    EXPECT_EQ(half.setResampleMethod(static_cast<ResampleMethod>(7)), kMosaicNoImages);
    SceneBuffer buffer(kGray, 10, 10, nullptr);
    EXPECT_EQ(half.read(Scene(0, 0, 10, 10, 2), buffer), kMosaicNoImages);
}
