/*
 * Checks that a stencil clip turns an image into runs of the pixels that differ from a key pixel.
 * Small images are built from literal or random row bytes, and the runs are compared with worked
 * values or with a search pixel by pixel. The cases cover pixels of 1, 8, 16 and 32 bits, and
 * 64-bit pixels, which give rows but no runs. The rest deals with lifetime: the clip outlives its
 * image, can be read repeatedly and cloned, and refuses an image over the caller's own memory.
 */
#include <ovin/color/BitonalModel.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/filters/clip/SpanFilter.h>
#include <ovin/filters/clip/StencilClip.h>
#include <ovin/image/Image.h>
#include <ovin/image/ImageExceptions.h>

#include "ClipFixtures.h"
#include "image/ImageFixture.h"
#include "support/Thrown.h"

#include <gtest/gtest.h>

#include <random>

using InternalFilters::StencilClip;
using Ovin::DataModelAttributes;
using Ovin::ImagePixel;
using namespace Testing;

namespace {

using StencilClipTest = ImageSession;

Ovin::DataModel plainModel(DataModelAttributes::BitsPerPixel bits)
{
    return Ovin::DataModel(DataModelAttributes::kDataUnsigned, bits, Ovin::DataModel::bitsPerPixel(bits));
}

/// An image whose rows are the given bytes.
Ovin::Image imageOf(const Ovin::DataModel& model, int width, std::vector<Bytes> rows)
{
    // Rows are filled with zeros to the length the model asks for, so a case can list just its
    // leading bytes, such as {1, 2, 3} for two 64-bit pixels.
    for (auto& row : rows)
        row.resize(std::size_t(Ovin::DataModel::bytesPerRow(width, model.bitsPerPixel())));
    return Ovin::Image(new RowSource(model, width, std::move(rows)));
}

std::vector<Runs> runsOf(const Ovin::Image& image, ImagePixel key)
{
    Ovin::Image handle(image);
    StencilClip clip(&handle, key);
    // Qualified, because the plain name finds this two-argument function here and hides the shared
    // one.
    return Testing::runsOf(clip, clip.numRows());
}

} // namespace

TEST_F(StencilClipTest, RunsOfPixelsThatDifferFromTheKey)
{
    const Ovin::Image eight = imageOf(plainModel(DataModelAttributes::kBits8), 6,
                                      {{0, 0, 5, 5, 0, 7}, {0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6}});
    const auto key0 = ImagePixel::plain(DataModelAttributes::kPixel8, 0);
    EXPECT_EQ(runsOf(eight, key0), (std::vector<Runs>{{{2, 2}, {5, 1}}, {}, {{0, 6}}}));
    EXPECT_EQ(runsOf(eight, ImagePixel::plain(DataModelAttributes::kPixel8, 5)),
              (std::vector<Runs>{{{0, 2}, {4, 2}}, {{0, 6}}, {{0, 4}, {5, 1}}}));

    // 0x3C is 00111100 and the leftmost pixel is the highest bit, so pixels 2 to 5 are set. The
    // two keys give complementary runs.
    const Ovin::Image one = imageOf(Ovin::BitonalModel(), 8, {{0x3C}});
    EXPECT_EQ(runsOf(one, ImagePixel::bitonal(false)), (std::vector<Runs>{{{2, 4}}}));
    EXPECT_EQ(runsOf(one, ImagePixel::bitonal(true)), (std::vector<Runs>{{{0, 2}, {6, 2}}}));

    // 0x0107 has the same low byte as the key 7, so the middle pixel is found only if both bytes
    // are compared. The 32-bit image below does the same with the top byte.
    const Ovin::Image sixteen =
        imageOf(plainModel(DataModelAttributes::kBits16), 3, {bytesOf<std::uint16_t>({7, 0x0107, 7})});
    EXPECT_EQ(runsOf(sixteen, ImagePixel::plain(DataModelAttributes::kPixel16, 7)), (std::vector<Runs>{{{1, 1}}}));
    const Ovin::Image wide =
        imageOf(plainModel(DataModelAttributes::kBits32), 3, {bytesOf<std::uint32_t>({9, 0x01000009, 9})});
    EXPECT_EQ(runsOf(wide, ImagePixel::plain(DataModelAttributes::kPixel32, 9)), (std::vector<Runs>{{{1, 1}}}));

    const Ovin::Image deep = imageOf(plainModel(DataModelAttributes::kBits64), 2, {{1, 2, 3}, {4, 5, 6}});
    Ovin::Image handle(deep);
    StencilClip none(&handle, ImagePixel(DataModelAttributes::kPixel64));
    EXPECT_EQ(none.numRows(), 2);
    EXPECT_EQ(Testing::runsOf(none, 2), std::vector<Runs>(2));
}

TEST_F(StencilClipTest, RandomStencilsMatchTheirPixels)
{
    std::mt19937 random(3);
    // Widths on both sides of a byte boundary leave the last byte of a bitonal row partly used.
    for (const int width : {1, 7, 8, 9, 64, 77}) {
        std::vector<Bytes> gray(5), bits(5);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < width; ++x)
                gray[std::size_t(y)].push_back(std::uint8_t(random() % 3));
            // About a quarter of the bytes are forced to ones, the key colour, so whole bytes
            // without a run occur often. Bits past the width are random too and must not show up
            // in the runs.
            for (int b = 0; b < (width + 7) / 8; ++b)
                bits[std::size_t(y)].push_back(random() % 4 == 0 ? 0xFF : std::uint8_t(random()));
        }
        const auto grayRuns = runsOf(imageOf(Ovin::RgbGrayModel(), width, gray), ImagePixel::gray(1));
        const auto bitRuns = runsOf(imageOf(Ovin::BitonalModel(), width, bits), ImagePixel::bitonal(true));
        for (int y = 0; y < 5; ++y) {
            std::set<int> grayWant, bitWant;
            for (int x = 0; x < width; ++x) {
                if (gray[std::size_t(y)][std::size_t(x)] != 1)
                    grayWant.insert(x);
                // Pixel 9 is bit 6 of byte 1. A zero bit differs from the key and belongs to a
                // run.
                if (((bits[std::size_t(y)][std::size_t(x >> 3)] >> (7 - (x & 7))) & 1) == 0)
                    bitWant.insert(x);
            }
            EXPECT_EQ(pixelsOf(grayRuns[std::size_t(y)]), grayWant) << width;
            EXPECT_EQ(pixelsOf(bitRuns[std::size_t(y)]), bitWant) << width;
            // Equality would mean two touching runs, such as {2, 2} followed by a start at 4,
            // which should have been one.
            for (std::size_t i = 1; i < bitRuns[std::size_t(y)].size(); ++i)
                EXPECT_GT(bitRuns[std::size_t(y)][i].first,
                          bitRuns[std::size_t(y)][i - 1].first + bitRuns[std::size_t(y)][i - 1].second)
                    << "runs are maximal and apart";
        }
    }
}

TEST_F(StencilClipTest, BeginsAgainAndKeepsItsOwnSnapshot)
{
    auto* image = new Ovin::Image(imageOf(Ovin::RgbGrayModel(), 4, {{0, 9, 9, 0}, {9, 0, 0, 9}}));
    StencilClip clip(image, ImagePixel::gray(0));
    // The image goes before the first row is read, so the clip must hold what it needs itself.
    delete image;
    const std::vector<Runs> want{{{1, 2}}, {{0, 1}, {3, 1}}};
    EXPECT_EQ(Testing::runsOf(clip, 2), want);
    EXPECT_EQ(Testing::runsOf(clip, 2), want) << "after end, begin starts over";
    std::unique_ptr<OvinFilters::SpanProviderInterface> copy(clip.clone());
    EXPECT_EQ(Testing::runsOf(*copy, 2), want);
    // Bounds are inclusive: 4 by 2 pixels end at (3, 1).
    EXPECT_EQ(clip.bounds(), Ovin::BoundingBox(0, 0, 3, 1));
    EXPECT_EQ(clip.mode(), OvinFilters::SpanProviderInterface::kIntersection);

    // Through a span filter, placed one pixel right.
    OvinFilters::SpanFilter filter(blankRows(6, 3));
    // The runs move from {1, 2} to {2, 2} and from {0, 1}, {3, 1} to {1, 1}, {4, 1}. The third
    // image row lies below the stencil, and an intersecting shape leaves it empty.
    filter.appendSpanProvider(clip, {1, 0}, OvinFilters::SpanFilter::kInside);
    EXPECT_EQ(Testing::runsOf(filter), (std::vector<Runs>{{{2, 2}}, {{1, 1}, {4, 1}}, {}}));
}

TEST_F(StencilClipTest, CallerMemoryCannotBeShared)
{
    std::vector<std::uint8_t> pixels(16);
    const Ovin::RgbGrayModel model;
    // The image works on the test's own buffer of two rows of 8 bytes. Making a clip from it must
    // throw, and the exception type is pinned as well.
    Ovin::Image image(pixels.data(), 16, 8, Ovin::Size(8, 2), &model);
    auto thrown = thrownBy<Ovin::ImageConstructionException>([&] { StencilClip clip(&image, ImagePixel::gray(0)); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->getExceptionType(), 3);
}
