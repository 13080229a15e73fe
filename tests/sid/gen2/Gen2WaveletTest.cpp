/*
 * Checks the wavelet parts below the reader on their own: the windowed inverse filter, the
 * rectangles a parent needs from its children, the sub-band tree and its scales, the passing of
 * rows between strips, and the decoder's strips and sample conversion. The filter is held against
 * naiveInverse97 over the whole signal; the other expected values are written in as numbers.
 * Rectangles have inclusive corners throughout. No file is read: the databases are PlainDB or a
 * small class local to its test.
 */
#include "Gen2Fixtures.h"

#include "sid/gen2/Gen2Decoder.h"
#include "sid/gen2/Gen2Subband.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Sid;
using namespace Gen2Testing;

namespace {

// Half of v rounded up, for negative v too: 3 gives 2, -3 gives -1 and -5 gives -2.
std::int64_t ceilHalf(std::int64_t v)
{
    return v >= 0 ? (v + 1) / 2 : -((-v) / 2);
}

// Uneven but repeatable values, so that a coefficient taken from the wrong place shows in the
// result.
float sampleValue(int i)
{
    return static_cast<float>(std::sin(i * 1.7) * 90.0 + (i % 5) * 3.25);
}

} // namespace

TEST(Gen2Wavelet, WindowedLiftingEqualsTheWholeSignal)
{
    // Starting at 1 takes in a signal with no high part at all, and lengths so short that both
    // ends lie within the filter's reach.
    for (int n = 1; n <= 19; ++n) {
        const int lowCount = (n + 1) / 2;
        const int highCount = n / 2;
        std::vector<float> low(static_cast<std::size_t>(lowCount)), high(static_cast<std::size_t>(highCount));
        for (int k = 0; k < lowCount; ++k)
            low[std::size_t(k)] = sampleValue(k);
        for (int k = 0; k < highCount; ++k)
            high[std::size_t(k)] = sampleValue(k + 100) * 0.25f;
        const std::vector<float> whole = naiveInverse97(low, high);
        for (int first = 0; first < n; ++first)
            for (int last = first; last < n; ++last) {
                // The first coefficients the window needs. Low k belongs to position 2k and high k
                // to 2k + 1, and the filter reaches back 3 and 4 positions from `first`. For first
                // = 10 that gives low 4, at position 8, and high 3, at position 7. Near the start
                // the clamp to 0 takes over.
                const std::int64_t lo0 = std::max<std::int64_t>(0, ceilHalf(first - 3));
                const std::int64_t hi0 = std::max<std::int64_t>(0, ceilHalf(first - 5));
                std::vector<float> out(std::size_t(last - first + 1));
                // The pointers start at those coefficients, so the call is given both the full
                // counts of the signal and the counts left from the pointers on.
                Gen2Subband::us_conv(out.data(), first, last, low.data() + lo0, high.data() + hi0, 1, lowCount,
                                     highCount, lowCount - int(lo0), highCount - int(hi0));
                // Equality is exact, so a window has to round just as the whole signal does;
                // otherwise strip borders could change samples.
                for (int p = first; p <= last; ++p)
                    ASSERT_EQ(out[std::size_t(p - first)], whole[std::size_t(p)]) << n << " " << first << " " << last;
            }
    }
}

TEST(Gen2Wavelet, ConstantLowPassHasNoFinalScaling)
{
    const std::vector<float> low(20, 100.0f);
    const std::vector<float> high(20, 0.0f);
    std::vector<float> out(40);
    Gen2Subband::us_conv(out.data(), 0, 39, low.data(), high.data(), 1, 20, 20, 20, 20);
    // A constant 100 comes out near 81.29 and not as 100, so the remaining factor has to be
    // accounted for outside the filter. Samples 10 and 11 are an even and an odd position well
    // away from both ends.
    EXPECT_NEAR(out[10], 81.28930677, 1e-4);
    EXPECT_NEAR(out[11], 81.28931990, 1e-4);
}

TEST(Gen2Wavelet, ChildSupportsAndVirtualSupports)
{
    // A child has to cover more than half the parent's rectangle, by what the filter reads: (63 +
    // 3) / 2 gives low 33, and position 63 + 4 = 67 is high 33. At the start the margin is cut off
    // at 0.
    EXPECT_EQ(Gen2DBInfo::getChildSupport(Gen2Rect(0, 0, 63, 63), 128, 128, 0, 0), Gen2Rect(0, 0, 33, 33));
    EXPECT_EQ(Gen2DBInfo::getChildSupport(Gen2Rect(0, 0, 63, 63), 128, 128, 1, 0), Gen2Rect(0, 0, 33, 33));
    // Away from the edges the margin shows on both sides: the high coefficients between positions
    // 10 - 4 = 6 and 11 + 4 = 15 are numbers 3 to 7.
    EXPECT_EQ(Gen2DBInfo::getChildSupport(Gen2Rect(10, 10, 11, 11), 128, 128, 1, 1), Gen2Rect(3, 3, 7, 7));

    PlainDB db(1001, 801, 3, 1);
    // 1001 x 801 rounds up to 501 x 401 at level 1 and doubles to 2002 x 1602 at -1; the
    // rectangles name the last column and row.
    EXPECT_EQ(db.getVirtualSupport(1), Gen2Rect(0, 0, 500, 400));
    EXPECT_EQ(db.getVirtualSupport(-1), Gen2Rect(0, 0, 2001, 1601));
    unsigned int w = 0, h = 0;
    EXPECT_EQ(db.getDimsAtScale(-22, w, h), kGen2OutsideSupport);
    Gen2Rect real;
    int realScale = 0;
    // Column 1001 is one past the last, 1000. The rectangle is filled in even on this failure.
    EXPECT_EQ(db.getRealSupport(Gen2Rect(0, 0, 1001, 10), 0, real, realScale), kGen2OutsideSupport);
    EXPECT_EQ(real, Gen2Rect(0, 0, 1001, 10));
    EXPECT_EQ(db.getRealSupport(Gen2Rect(5, 5, 10, 10), 0, real, realScale), kSuccess);

    PlainDB offset(100, 100, 3, 1);
    offset.setVirtualSupport(Gen2Rect(10, 20, 49, 69), 1);
    // The request moves by the support's corner and the scale by its level: 0 to 9 becomes 10 to
    // 19 across and 20 to 29 down, and scale 0 becomes 1.
    EXPECT_EQ(offset.getRealSupport(Gen2Rect(0, 0, 9, 9), 0, real, realScale), kSuccess);
    EXPECT_EQ(real, Gen2Rect(10, 20, 19, 29));
    EXPECT_EQ(realScale, 1);
}

TEST(Gen2Wavelet, BuildsTheTreeWithItsLeafOrderAndScales)
{
    const std::unique_ptr<Gen2Subband> coarse(
        new Gen2Subband(100, 100, 1, 2, 2, Gen2Rect(0, 0, 24, 24), nullptr, 0, 0));
    // A node whose level equals the number of levels is a leaf. Its scale is the low factor of
    // about 1.3216 applied once per level, about 1.7466 here.
    EXPECT_TRUE(coarse->isLeaf());
    EXPECT_EQ(coarse->getLeafIndex(), 0);
    EXPECT_EQ(coarse->getScale(), static_cast<float>(1.0L * 1.3215904235839844f * 1.3215904235839844f));

    const std::unique_ptr<Gen2Subband> root(
        new Gen2Subband(128, 128, 3, 2, 0, Gen2Rect(0, 0, 127, 127), nullptr, 0, 0));
    // Leaves are numbered from the coarsest split outwards, the order of subbandSizes. A 1 as the
    // first argument of getChild picks high x, as the second high y.
    const Gen2Subband* ll = root->getChild(0, 0);
    EXPECT_EQ(ll->getChild(0, 0)->getLeafIndex(), 0);
    EXPECT_EQ(ll->getChild(1, 0)->getLeafIndex(), 1);
    EXPECT_EQ(ll->getChild(0, 1)->getLeafIndex(), 2);
    EXPECT_EQ(ll->getChild(1, 1)->getLeafIndex(), 3);
    EXPECT_EQ(root->getChild(1, 0)->getLeafIndex(), 4);
    EXPECT_EQ(root->getChild(0, 1)->getLeafIndex(), 5);
    EXPECT_EQ(root->getChild(1, 1)->getLeafIndex(), 6);
    // The iterator has to meet the leaves in that same order and then give null.
    Gen2Subband::Iterator leaves(root.get());
    for (int index = 0; index < 7; ++index, leaves.next())
        ASSERT_EQ(leaves.get()->getLeafIndex(), index);
    EXPECT_EQ(leaves.get(), nullptr);
    // The both-high child takes the high factor twice, about 0.7567, and the low child the low one
    // twice. The product is rounded to float once, which the exact comparison depends on.
    EXPECT_EQ(root->getChild(1, 1)->getScale(), static_cast<float>(1.0L * 0.8698644206960049L * 0.8698644206960049L));
    EXPECT_EQ(ll->getScale(), static_cast<float>(1.0L * 1.1496044397354126L * 1.1496044397354126L));

    const struct {
        int width, height, level, bandWidth, bandHeight;
    } sizes[] = {{1000, 800, -1, 2000, 1600}, {1000, 800, 3, 125, 100}, {1001, 801, 1, 501, 401}};
    // Halving rounds up, so 1001 x 801 gives 501 x 401, while 1000 x 800 divides evenly down to
    // 125 x 100.
    for (const auto& s : sizes) {
        const std::unique_ptr<Gen2Subband> node(
            new Gen2Subband(s.width, s.height, 1, 3, s.level, Gen2Rect(0, 0, 9, 9), nullptr, 0, 0));
        EXPECT_EQ(node->getBandWidth(), s.bandWidth);
        EXPECT_EQ(node->getBandHeight(), s.bandHeight);
    }
    // The constructor reports errors by throwing, so this turns the exception into a status that
    // can be compared.
    auto status = [](auto make) {
        try {
            make();
        } catch (const UtilException& e) {
            return e.getStatus();
        }
        return kSuccess;
    };
    // Column 100 is one past the last of 100 columns, level 3 lies beyond the 2 levels, and 2^30
    // doubled 20 times is 2^50, more than a 32-bit size holds.
    EXPECT_EQ(status([] { Gen2Subband(100, 100, 1, 2, 0, Gen2Rect(0, 0, 100, 5), nullptr, 0, 0); }), kGen2BadSupport);
    EXPECT_EQ(status([] { Gen2Subband(100, 100, 1, 2, 3, Gen2Rect(0, 0, 5, 5), nullptr, 0, 0); }), kGen2BadLevel);
    EXPECT_EQ(status([] { Gen2Subband(1 << 30, 10, 1, 2, -20, Gen2Rect(0, 0, 5, 5), nullptr, 0, 0); }),
              kGen2OutsideSupport);
}

TEST(Gen2Wavelet, CarriesLeafRowsFromOneStripToTheNext)
{
    // Makes a leaf 8 columns wide over image rows y0 to y1. Values count from the leaf's own top,
    // so image row 30 in a leaf starting at 10 holds base + 20.
    auto leaf = [](int y0, int y1, float base) {
        auto node = std::make_unique<Gen2Subband>(8, 100, 1, 0, 0, Gen2Rect(0, y0, 7, y1), nullptr, 0, 0);
        float* plane = node->makePlane(0);
        for (int i = 0; i < node->getColumns() * node->getRows(); ++i) {
            const int row = i / 8;
            plane[i] = base + static_cast<float>(row);
        }
        return node;
    };
    const auto a = leaf(10, 40, 0);
    const auto b = leaf(10, 25, 0);
    // Gives the part of the first leaf below the second: rows 10 to 40 less 10 to 25 leave 26 to
    // 40. Both have to start at the same row, which is why tops of 10 and 12 throw.
    const std::unique_ptr<Gen2Subband> below(Gen2Subband::difference(a.get(), b.get(), nullptr));
    EXPECT_EQ(below->getSupport(), Gen2Rect(0, 26, 7, 40));
    const std::unique_ptr<Gen2Subband> none(Gen2Subband::difference(a.get(), a.get(), nullptr));
    EXPECT_TRUE(none->getSupport().isEmpty());
    EXPECT_THROW(Gen2Subband::difference(a.get(), leaf(12, 25, 0).get(), nullptr), UtilException);

    const auto lower = leaf(30, 60, 0);
    // The overlap takes its values from the first argument: image row 30 is 20 in `a`, where
    // `lower` would give 0.
    const std::unique_ptr<Gen2Subband> both(Gen2Subband::intersect(a.get(), lower.get(), nullptr));
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->getSupport(), Gen2Rect(0, 30, 7, 40));
    EXPECT_EQ(both->getPlane(0)[0], 20.0f); // a's row 20
    EXPECT_EQ(both->getPlane(0)[8 * 10], 30.0f);
    // With no common rows the result is null, unlike difference, which returns a leaf with an
    // empty support.
    EXPECT_EQ(Gen2Subband::intersect(b.get(), leaf(50, 60, 0).get(), nullptr), nullptr);

    const auto target = std::make_unique<Gen2Subband>(8, 100, 1, 0, 0, Gen2Rect(0, 30, 7, 70), nullptr, 0, 0);
    const auto part = leaf(30, 40, 5);
    // Copying takes the source's plane away, so `part` can't be read afterwards. Both leaves start
    // at row 30, so row 10 of the target is row 10 of the part, 5 + 10.
    target->copy(part.get());
    EXPECT_EQ(part->getPlane(0), nullptr);
    EXPECT_EQ(target->getPlane(0)[8 * 10], 15.0f);
}

TEST(Gen2Wavelet, PlacesStripsAndConvertsSamples)
{
    EXPECT_EQ(Gen2Rect(0, 0, 9, 9) & Gen2Rect(5, 5, 20, 20), Gen2Rect(5, 5, 9, 9));
    // Rectangles that don't meet give one whose last column and row come before its first.
    EXPECT_EQ(Gen2Rect(0, 0, 9, 9) & Gen2Rect(10, 0, 19, 9), Gen2Rect(0, 1, -1, 0));

    Gen2DBInfo* db = new PlainDB(1000, 700, 3, 1);
    const std::unique_ptr<Gen2DBInfo> owner(db);
    Gen2Decoder decoder(db, nullptr);
    ASSERT_EQ(decoder.initialize(), kSuccess);
    // At level 2 the image is 250 x 175, so the request is cut to 249 and 174. Strips of 64 rows
    // make three, the last with 47, and a strip past those is empty.
    ASSERT_EQ(decoder.begin(Gen2Rect(0, 0, 299, 199), 2, 64), kSuccess);
    EXPECT_EQ(decoder.getSceneRect(), Gen2Rect(0, 0, 249, 174));
    EXPECT_EQ(decoder.getNumStrips(), 3u);
    EXPECT_EQ(decoder.getStripRect(2), Gen2Rect(0, 128, 249, 174));
    EXPECT_TRUE(decoder.getStripRect(3).isEmpty());
    ASSERT_EQ(decoder.end(), kSuccess);

    // Runs one row of float planes through the decoder's conversion and returns the status with
    // the samples as doubles, band after band; on failure the list stays empty. The planes must be
    // equally long, as the first one sets the width.
    auto convert = [&](SampleType type, unsigned int bands, std::vector<std::vector<float>> planes) {
        Gen2DBInfo* pixelDb = new PlainDB(8, 8, 0, bands);
        const std::unique_ptr<Gen2DBInfo> pixelOwner(pixelDb);
        Gen2Decoder d(pixelDb, nullptr);
        const BandPixel pixel(bands == 1   ? kColorSpaceGrayscale
                              : bands == 3 ? kColorSpaceRGB
                                           : kColorSpaceCMYK,
                              static_cast<unsigned short>(bands), type, nullptr);
        const unsigned int width = static_cast<unsigned int>(planes[0].size());
        SceneBuffer buffer(pixel, width, 1, nullptr);
        std::vector<const float*> p;
        p.reserve(planes.size());
        for (auto& plane : planes)
            p.push_back(plane.data());
        const Status status = d.extractFromYIQFloats(buffer, width, 1, p.data());
        std::vector<double> out;
        for (unsigned short b = 0; b < bands && status == kSuccess; ++b)
            for (unsigned int i = 0; i < width; ++i) {
                const void* data = buffer.getWindowBandData(b);
                out.push_back(type == kSampleUint8    ? static_cast<const std::uint8_t*>(data)[i]
                              : type == kSampleUint16 ? static_cast<const std::uint16_t*>(data)[i]
                                                      : static_cast<const float*>(data)[i]);
            }
        return std::make_pair(status, out);
    };
    const float nan = std::nanf("");
    // A half is added and the fraction cut off, within 0 and the type's maximum: -0.7 becomes -0.2
    // and then 0, and NaN ends at 0 too.
    EXPECT_EQ(convert(kSampleUint8, 1, {{254.6f, 254.4f, -0.7f, nan}}).second, (std::vector<double>{255, 254, 0, 0}));
    EXPECT_EQ(convert(kSampleUint16, 1, {{70000.0f}}).second, std::vector<double>{65535});
    // Float samples get the half as well but keep their fraction, and negatives still become 0.
    EXPECT_EQ(convert(kSampleFloat32, 1, {{1.25f, -3.0f}}).second, (std::vector<double>{1.75, 0}));
    EXPECT_EQ(convert(kSampleUint8, 3, {{100}, {0}, {0}}).second, (std::vector<double>{100, 100, 100}));
    // One coloured pixel, worked by hand: Y 100, I 20, Q -10 give 112.58, 100.23, 60.88 before rounding.
    EXPECT_EQ(convert(kSampleUint8, 3, {{100}, {20}, {-10}}).second, (std::vector<double>{113, 100, 61}));
    // In four bands, full brightness leaves no ink, and black goes wholly into the fourth band.
    EXPECT_EQ(convert(kSampleUint8, 4, {{255}, {0}, {0}, {0}}).second, (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(convert(kSampleUint8, 4, {{0}, {0}, {0}, {0}}).second, (std::vector<double>{0, 0, 0, 255}));
    // Four bands as floats and two bands of bytes have no conversion, and the status says so.
    EXPECT_EQ(convert(kSampleFloat32, 4, {{0}, {0}, {0}, {0}}).first, kGen2UnsupportedPixel);
    EXPECT_EQ(convert(kSampleUint8, 2, {{0}, {0}}).first, kGen2UnsupportedPixel);
}

TEST(Gen2Wavelet, ABeginWithoutEndReleasesTheDecodeFirst)
{
    // Counts lock and unlock calls so the test can see whether they pair up. Its constructor calls
    // init itself, which gives it a 40 x 30 image with no file behind it.
    class Counting final : public Gen2DBInfo {
    public:
        Counting() : Gen2DBInfo(true, false)
        {
            const std::uint8_t version[3] = {1, 0, 1};
            init(40, 30, 1, 1, version);
        }
        Gen2DBInfo* clone() override { return nullptr; }
        Status lockX() override
        {
            ++locks;
            return kSuccess;
        }
        Status unlockX() override
        {
            ++unlocks;
            return kSuccess;
        }
        int locks = 0;
        int unlocks = 0;
    };
    Counting counting;
    Gen2DBInfo* db = &counting;
    Gen2Decoder decoder(db, nullptr);
    ASSERT_EQ(decoder.begin(Gen2Rect(0, 0, 39, 29), 0, 10), kSuccess);
    SceneBuffer buffer(BandPixel(kColorSpaceGrayscale, 1, kSampleUint8, nullptr), 40, 10, nullptr);
    ASSERT_EQ(decoder.decodeStrip(buffer), kSuccess); // no sub-bands are stored: zeros
    // The first decode has given one of its three strips and was not ended. This call has to end
    // it first, or its lock would stay unmatched: two locks and one unlock by now, and the closing
    // end brings the second unlock.
    ASSERT_EQ(decoder.begin(Gen2Rect(0, 0, 9, 9), 0, 10), kSuccess);
    EXPECT_EQ(counting.locks, 2);
    EXPECT_EQ(counting.unlocks, 1);
    EXPECT_EQ(decoder.end(), kSuccess);
    EXPECT_EQ(counting.unlocks, 2);
}
