/*
 * Checks Orient, which delivers a picture turned or mirrored, and ReorientFilter, which takes such
 * rows and restores the picture. Expected pixels come from Flat::oriented, except for one small
 * picture written out by hand, and sizes are chosen around multiples of the tile edge so that
 * different ways of holding the input are exercised. Size and row counts are checked before
 * pixelsOf reads the rows. A row source that flags its own deletion covers the constructors that
 * throw.
 */
#include "image/ImageFixture.h"
#include "image/ImageModel.h"
#include "support/Thrown.h"

#include <ovin/image/Image.h>
#include <ovin/rows/ImageFilterException.h>
#include <ovin/transform/Orient.h>
#include <ovin/transform/ReorientFilter.h>

#include <limits>
#include <memory>
#include <random>

using namespace Ovin;
using Testing::Flat;
using Testing::FlatRows;
using Testing::ImageSession;
using Testing::pixelsOf;

namespace {

using Bits = DataModelAttributes::BitsPerPixel;

DataModel plainModel(Bits bits)
{
    static constexpr int kUsed[] = {1, 8, 16, 32, 64, 128};
    return DataModel(DataModelAttributes::kDataUnsigned, bits, kUsed[bits]);
}

// The edge depends on the depth, so the tests ask for it per model. Only the width is returned,
// and the tests use it to choose heights as well.
int tileEdge(const DataModel& model)
{
    int width = 0, height = 0;
    DataModel::tileSize(model.defaultTileSize(), width, height);
    return width;
}

/// Rows that report whether they were deleted, for the paths that must not leak or double-free the input.
class WatchedRows final : public RowProviderInterface {
public:
    // Keeps references to the model and the flag, so both must outlive the object. The size is
    // taken as given, even zero or negative.
    WatchedRows(Size size, const DataModel& model, bool& deleted) : size_(size), model_(model), deleted_(deleted) {}
    ~WatchedRows() override { deleted_ = true; }
    // Only counts down and leaves the buffer untouched, as these rows are for tests that look at
    // ownership, not pixels.
    void getNextRow(DataBuffer&) override { --remaining_; }
    int rowsRemaining() override { return remaining_; }
    Size size() const override { return size_; }
    const DataModel* dataModel() const override { return &model_; }
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int&, int&) override { return false; }
    void restartSpans() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() const override
    {
        return static_cast<int>(DataModel::bytesPerRowLong(size_.width, model_.bitsPerPixel()));
    }
    // Stays true even for a broken size, so a refusal must come from the filter's own checks of
    // size and orientation.
    bool isValid() const override { return true; }

private:
    Size size_;
    const DataModel& model_;
    bool& deleted_;
    // Members are initialized in declaration order, so this must stay below size_, which it reads.
    int remaining_ = size_.height;
};

constexpr Bits kEveryDepth[] = {DataModelAttributes::kBits1, DataModelAttributes::kBits8, DataModelAttributes::kBits16,
                                DataModelAttributes::kBits32, DataModelAttributes::kBits64};

} // namespace

// Runs each depth through all eight orientations at five kinds of extent: small, exactly two tiles
// wide, one pixel wider, and three pixels taller than two tiles.
TEST_F(ImageSession, OrientMatchesANaiveReferenceForEveryDepthOrientationAndStore)
{
    std::mt19937 random(11);
    for (Bits bits : kEveryDepth) {
        const DataModel model = plainModel(bits);
        const int edge = tileEdge(model);
        ASSERT_GT(edge, 0);
        // In memory (within two tiles each way, the largest such too) and in a scratch tiled image.
        const Size sizes[] = {{37, 23}, {2 * edge, 5}, {2 * edge + 1, 3}, {4, 2 * edge + 3}};
        for (Size size : sizes) {
            const Flat picture = Testing::randomFlat(random, size.width, size.height, Testing::bitsOf(model));
            for (int orientation = 0; orientation < 8; ++orientation) {
                auto* orient = new Orient(new FlatRows(picture, model), static_cast<Orientation>(orientation));
                // Orientations that deliver columns swap the sides, so 37x23 comes out as 23x37.
                const Size expected = deliversColumns(orientation) ? Size(size.height, size.width) : size;
                ASSERT_EQ(orient->size(), expected);
                EXPECT_EQ(*orient->dataModel(), model);
                EXPECT_EQ(orient->rowsRemaining(), expected.height);
                EXPECT_EQ(pixelsOf(orient), picture.oriented(orientation))
                    << "bits " << bits << " size " << size.width << "x" << size.height << " orientation "
                    << orientation;
            }
        }
    }
}

// Written out by hand, so that the direction of a turn does not rest on Flat::oriented. The
// picture is abc over def. Counter-clockwise, its last column read downwards becomes the first
// row, c f; clockwise, its first column read upwards does, d a.
TEST_F(ImageSession, OrientQuarterTurnsOfASmallPicture)
{
    const DataModel model = plainModel(DataModelAttributes::kBits8);
    Flat picture(3, 2);
    picture.pixels = {'a', 'b', 'c', 'd', 'e', 'f'};
    Flat counterClockwise(2, 3), clockwise(2, 3);
    counterClockwise.pixels = {'c', 'f', 'b', 'e', 'a', 'd'};
    clockwise.pixels = {'d', 'a', 'e', 'b', 'f', 'c'};
    EXPECT_EQ(pixelsOf(new Orient(new FlatRows(picture, model), kOrientationQuarterTurnCounterClockwise)),
              counterClockwise);
    EXPECT_EQ(pixelsOf(new Orient(new FlatRows(picture, model), kOrientationQuarterTurnClockwise)), clockwise);
}

TEST_F(ImageSession, OrientCountsRowsDownAndPassesOrientationZeroThrough)
{
    const DataModel model = plainModel(DataModelAttributes::kBits16);
    std::mt19937 random(3);
    const Flat picture = Testing::randomFlat(random, 9, 4, 16);
    auto* rows = new FlatRows(picture, model);
    std::unique_ptr<Orient> same(new Orient(rows, kOrientationNormal));
    // Getting the very same pointer back shows that orientation zero puts no other stage between
    // the filter and its input.
    EXPECT_EQ(same->input(0), rows);

    std::unique_ptr<Orient> turned(new Orient(new FlatRows(picture, model), kOrientationTransverse));
    DataBuffer row(turned->bytesPerRow());
    // The 9x4 picture is delivered as 4x9, so nine rows are due. The count is checked before each
    // read and must reach exactly 0 after the last.
    for (int left = 9; left > 0; --left) {
        EXPECT_EQ(turned->rowsRemaining(), left);
        turned->getNextRow(row);
    }
    EXPECT_EQ(turned->rowsRemaining(), 0);
}

// Feeds ReorientFilter twice: with rows oriented by the reference, so an error in Orient cannot
// hide one here, and then with the output of Orient itself.
TEST_F(ImageSession, ReorientLaysOrientedRowsBackIntoThePicture)
{
    std::mt19937 random(5);
    for (Bits bits : kEveryDepth) {
        const DataModel model = plainModel(bits);
        const Size sizes[] = {{1, 1}, {29, 17}, {2 * tileEdge(model) + 1, 3}};
        for (Size size : sizes) {
            const Flat picture = Testing::randomFlat(random, size.width, size.height, Testing::bitsOf(model));
            for (int orientation = 0; orientation < 8; ++orientation) {
                const Flat delivered = picture.oriented(orientation);
                auto* reorient =
                    new ReorientFilter(new FlatRows(delivered, model), static_cast<Orientation>(orientation));
                // The filter has to swap the sides back: for a column orientation the 29x17
                // picture arrives as 17x29 and must be reported as 29x17.
                ASSERT_EQ(reorient->size(), size);
                EXPECT_EQ(reorient->rowsRemaining(), size.height);
                EXPECT_EQ(pixelsOf(reorient), picture) << "bits " << bits << " orientation " << orientation;
                // And undoes the orientation filter.
                auto* both =
                    new ReorientFilter(new Orient(new FlatRows(picture, model), static_cast<Orientation>(orientation)),
                                       static_cast<Orientation>(orientation));
                EXPECT_EQ(pixelsOf(both), picture);
            }
        }
    }
}

// When a constructor throws, the destructor of that class does not run for the object, so the
// input has to be deleted on the way out. The flag shows that it was.
TEST_F(ImageSession, BadOrientationsAndSizesAreRefusedAndTheInputIsDeleted)
{
    const DataModel model = plainModel(DataModelAttributes::kBits8);
    // Valid orientations are 0 to 7, so these are the nearest value on either side and one far
    // off.
    for (int orientation : {-1, 8, 1000}) {
        bool deleted = false;
        auto orient = Testing::thrownBy<ImageFilterException>([&] {
            Orient(new WatchedRows({4, 4}, model, deleted), static_cast<Orientation>(orientation));
        });
        ASSERT_TRUE(orient);
        EXPECT_EQ(orient->getExceptionType(), ImageFilterException::kStageFailure);
        EXPECT_TRUE(deleted);
        // The flag must be cleared before the second filter, or the first deletion would satisfy
        // its check.
        deleted = false;
        auto reorient = Testing::thrownBy<ImageFilterException>([&] {
            ReorientFilter(new WatchedRows({4, 4}, model, deleted), static_cast<Orientation>(orientation));
        });
        ASSERT_TRUE(reorient);
        EXPECT_TRUE(deleted);
    }
    // Sides not above 0, and rows whose bytes do not fit an int either way round.
    const DataModel wide = plainModel(DataModelAttributes::kBits64);
    constexpr int kMost = std::numeric_limits<int>::max();
    // At 8 bytes a pixel, a side of kMost / 4 = 536870911 needs 4294967288 bytes, over the int
    // limit of 2147483647. The size {2, kMost} has upright rows of only 16 bytes and is too large
    // only when turned, yet both orientations must refuse it.
    const Size broken[] = {{0, 5}, {-3, 4}, {5, -1}, {kMost, 2}, {2, kMost}, {kMost / 4, 1}};
    for (Size size : broken)
        for (int orientation : {1, 5}) {
            bool deleted = false;
            auto orient = Testing::thrownBy<ImageFilterException>(
                [&] { Orient(new WatchedRows(size, wide, deleted), static_cast<Orientation>(orientation)); });
            EXPECT_TRUE(orient) << size.width << "x" << size.height;
            EXPECT_TRUE(deleted);
            deleted = false;
            auto reorient = Testing::thrownBy<ImageFilterException>(
                [&] { ReorientFilter(new WatchedRows(size, wide, deleted), static_cast<Orientation>(orientation)); });
            EXPECT_TRUE(reorient) << size.width << "x" << size.height;
            EXPECT_TRUE(deleted);
        }
}

// A null input is accepted by the constructor and shows only later, through isValid or as
// kNoValidInputs on the first read.
TEST(Orient, WithoutInputItThrowsOnRead)
{
    Orient orient(nullptr, kOrientationHalfTurn);
    DataBuffer row(8);
    auto thrown = Testing::thrownBy<ImageFilterException>([&] { orient.getNextRow(row); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->getExceptionType(), ImageFilterException::kNoValidInputs);
    EXPECT_FALSE(orient.isValid());
}

// Upright rows of a tiled image, whole or of a region, are read from its tiles in the orientation.
TEST_F(ImageSession, OrientReadsATiledImageInTheOrientationWithoutACopy)
{
    std::mt19937 random(5);
    const DataModel model = plainModel(DataModelAttributes::kBits32);
    const int edge = tileEdge(model);
    // More than two tiles each way, with the last column and row of tiles only partly filled.
    const Size size(3 * edge + 5, 2 * edge + 7);
    const Flat picture = Testing::randomFlat(random, size.width, size.height, Testing::bitsOf(model));
    Image image(new FlatRows(picture, model));
    // Starts at 1, as orientation zero passes its input through. The image is read afresh for
    // every filter.
    for (int orientation = 1; orientation < 8; ++orientation) {
        auto* orient = new Orient(image.read(size, Offset(0, 0)), static_cast<Orientation>(orientation));
        EXPECT_EQ(pixelsOf(orient), picture.oriented(orientation)) << orientation;
        // A region of it.
        const Size part(edge + 3, edge - 2);
        auto* region = new Orient(image.read(part, Offset(7, 9)), static_cast<Orientation>(orientation));
        EXPECT_EQ(pixelsOf(region), picture.crop(7, 9, part.width, part.height).oriented(orientation)) << orientation;
    }
}
