/*
 * Tests images stored in tiles by running the same operations on an Image and on a Flat and
 * comparing the two. Rows go in through FlatRows by paste, blend or columnar paste, or as whole
 * tiles and context runs, and come out through pixelsOf. Random sequences, some under a small tile
 * memory limit, are joined by fixed cases for transparency, spans, refusals, reactors, progress
 * and row composers. Where the Image handle offers no access, tiled() reaches the TiledImage
 * behind it. Random engines have fixed seeds, so a failing step can be repeated.
 */
#include "image/ImageFixture.h"
#include "image/ImageModel.h"
#include "support/Thrown.h"

#include <ovin/color/RgbGrayModel.h>
#include <ovin/image/Image.h>
#include <ovin/image/ImageContext.h>
#include <ovin/image/ImageExceptions.h>
#include <ovin/image/RowComposer.h>
#include <ovin/image/TiledImage.h>
#include <ovin/paging/Job.h>
#include <ovin/paging/JobManager.h>
#include <ovin/session/Internal.h>
#include <ovin/session/ProgressCallbackInterface.h>

#include <memory>
#include <random>

using namespace Ovin;
using namespace Testing;

namespace {

using Bits = DataModelAttributes::BitsPerPixel;

// The type stays -1 when nothing was thrown, which matches no expected refusal.
struct Caught {
    int type = -1;
    std::string message;
};

template <class Exception, class Action> Caught thrown(Action&& action)
{
    auto exception = thrownBy<Exception>(action);
    if (!exception)
        return {};
    const char* text = reinterpret_cast<const char*>(exception->getMessage().data());
    // The text is copied into a string, so it does not depend on the exception afterwards, and a
    // null message becomes an empty one.
    return {exception->getExceptionType(), text ? text : ""};
}

DataModel plainModel(Bits bits)
{
    // Indexed by the enumerator, so the order must follow BitsPerPixel from 0.
    static constexpr int kUsed[] = {1, 8, 16, 32, 64, 128};
    return DataModel(DataModelAttributes::kDataUnsigned, bits, kUsed[bits]);
}

ImagePixel pixelOf(const DataModel& model, std::uint64_t value)
{
    // Taking the pixel type from the model keeps the two in step; a clear colour of another type
    // is refused on construction.
    return ImagePixel::plain(model.pixelType(), value);
}

TiledImage& tiled(Image& image)
{
    // The cast is to a reference, so a representation of another kind throws instead of giving a
    // null pointer.
    return dynamic_cast<TiledImage&>(*Internal::getRep(&image));
}

Flat wholeImage(const Image& image)
{
    return pixelsOf(image.read(image.size(), {0, 0}));
}

struct Case {
    Bits bits;
    DataModel::TileSize tileSize;
    Size size;
    int memoryKilobytes; ///< 0: the session's own limit
};

class RandomOperations : public ImageSession, public ::testing::WithParamInterface<Case> {};

// Pastes in every orientation at odd places, copies that share tiles and are then written, writes through contexts,
// clears and reads in every orientation, all held against flat arrays.
TEST_P(RandomOperations, MatchFlatArrays)
{
    const Case c = GetParam();
    // A limit is set ahead of the first image, so the whole sequence runs under it.
    if (c.memoryKilobytes)
        session->setTileMemoryLimit(c.memoryKilobytes);
    const DataModel model = plainModel(c.bits);
    const int bits = bitsOf(model);
    std::mt19937 random(static_cast<unsigned>(c.bits * 100 + c.tileSize * 10 + (c.memoryKilobytes > 0)));
    auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };

    // Cut to the depth, because a flat pixel holds the full number and would otherwise differ from
    // what an image can store.
    const std::uint64_t clearValue = 0x0123456789ABCDEFULL & maskOf(bits);
    // Each image travels with its own flat array. The pointer lets the vector grow without copying
    // an Image, which would add holders of the shared tiles.
    std::vector<std::pair<std::unique_ptr<Image>, Flat>> images;
    images.emplace_back(std::make_unique<Image>(c.size, &model, pixelOf(model, clearValue), c.tileSize),
                        Flat(c.size.width, c.size.height, clearValue));
    const int width = c.size.width, height = c.size.height;

    for (int step = 0; step < 60; ++step) {
        // These names refer into the vector, so they must not be used again in a step that appends
        // to it.
        auto& [image, flat] = images[static_cast<std::size_t>(pick(0, static_cast<int>(images.size()) - 1))];
        // 0 to 4 paste, 5 copies, 6 clears, 7 writes through a context and 8 or 9 read. A copy
        // when there are already four images, or a clear in a step that is no multiple of 3,
        // becomes a read instead.
        const int what = pick(0, 9);
        if (what <= 4) {
            const int orientation = pick(0, 7);
            // Rectangles may be a quarter larger than the image and begin left of it or above it,
            // yet they overlap it: the start is at least -w / 2 and at most the last column.
            const int w = pick(1, width + width / 4), h = pick(1, height + height / 4);
            const Offset at(pick(-w / 2, width - 1), pick(-h / 2, height - 1));
            // The footprint is laid out as it should appear in the image. The provider delivers it
            // in the chosen orientation, and the paste has to undo that.
            const Flat footprint = randomFlat(random, w, h, bits);
            Flat rows = footprint.oriented(orientation);
            auto* source = new FlatRows(rows, model);
            // Code 0 goes through the public paste, so both entry points are covered.
            if (orientation == 0)
                image->paste(source, at);
            else
                tiled(*image).pasteOriented(source, at, orientation);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (at.x + x >= 0 && at.x + x < width && at.y + y >= 0 && at.y + y < height)
                        flat.at(at.x + x, at.y + y) = footprint.at(x, y);
        } else if (what <= 5 && images.size() < 4) {
            // Taken before the append, which may move the elements that flat refers to.
            Flat copied = flat;
            images.emplace_back(std::make_unique<Image>(*image), std::move(copied));
        } else if (what == 6 && step % 3 == 0) {
            image->clear();
            flat = Flat(width, height, clearValue);
        } else if (what == 7) {
            // Runs written through a context over an odd region, which the context writes back when it goes.
            const int w = pick(1, width), h = pick(1, height);
            const Offset at(pick(0, width - w), pick(0, height - h));
            // The context lives in this branch alone, so its writing back is over before the next
            // step looks at the image.
            std::unique_ptr<ImageContext> context(
                image->createContext(ImageContext::kReadWrite, {w, h}, at, pick(0, 3)));
            std::vector<unsigned char> run(static_cast<std::size_t>(DataModel::bytesPerRow(w, model.bitsPerPixel())));
            for (int k = 0; k < 8; ++k) {
                // Runs are given in image coordinates and stay inside the region. Two runs may
                // overlap, and then the later one wins in the image and in the array alike.
                const int count = pick(1, w), x = at.x + pick(0, w - count), y = at.y + pick(0, h - 1);
                for (int i = 0; i < count; ++i) {
                    const std::uint64_t value = (static_cast<std::uint64_t>(random()) << 32 | random()) & maskOf(bits);
                    putPixel(run.data(), i, bits, value);
                    flat.at(x + i, y) = value;
                }
                // The row number comes before the column.
                context->putRow(y, x, count, run.data());
            }
        } else {
            const int orientation = pick(0, 7);
            const int w = pick(1, width), h = pick(1, height);
            const Offset at(pick(0, width - w), pick(0, height - h));
            ASSERT_EQ(pixelsOf(image->read({w, h}, at, static_cast<Orientation>(orientation))),
                      flat.crop(at.x, at.y, w, h).oriented(orientation))
                << "step " << step << " orientation " << orientation;
        }
    }
    // Images that the last steps did not happen to read are compared here in full, which also
    // shows whether a write to one reached another that shares its tiles.
    for (auto& [image, flat] : images)
        EXPECT_EQ(wholeImage(*image), flat);
}

// The sizes are no multiples of the tile edges, so the last tiles are partly outside: 1300 columns
// are two tiles of 512 and 276 more. Two of the cases come back with a limit of 16, where tiles
// have to be moved out far more often.
INSTANTIATE_TEST_SUITE_P(EveryDepth, RandomOperations,
                         ::testing::Values(Case{DataModelAttributes::kBits1, DataModel::kTile512, {1300, 1100}, 0},
                                           Case{DataModelAttributes::kBits8, DataModel::kTile128, {333, 290}, 0},
                                           Case{DataModelAttributes::kBits8, DataModel::kTile128, {333, 290}, 16},
                                           Case{DataModelAttributes::kBits16, DataModel::kTile128, {300, 270}, 0},
                                           Case{DataModelAttributes::kBits32, DataModel::kTile64, {250, 200}, 0},
                                           Case{DataModelAttributes::kBits32, DataModel::kTile64, {250, 200}, 16},
                                           Case{DataModelAttributes::kBits64, DataModel::kTile64, {200, 150}, 0},
                                           Case{DataModelAttributes::kBits64, DataModel::kTile256, {600, 520}, 0}));

TEST_F(ImageSession, RowsInEveryOrientationMakeTheImageTheyDescribe)
{
    const DataModel model = plainModel(DataModelAttributes::kBits16);
    std::mt19937 random(7);
    const Flat picture = randomFlat(random, 190, 140, 16);
    for (int orientation = 0; orientation < 8; ++orientation) {
        // For codes 4 to 7 the rows are 140 pixels long and there are 190 of them, yet the image
        // has to come out as 190 by 140.
        Image image(new FlatRows(picture.oriented(orientation), model), static_cast<Orientation>(orientation),
                    DataModel::kTile128);
        ASSERT_EQ(image.size(), Size(190, 140));
        EXPECT_EQ(wholeImage(image), picture) << orientation;
        // Building an image from rows counts as a modification.
        EXPECT_TRUE(image.isModified());
    }
}

// Pastes of whole lines replace the tiles they cover without clearing them first; what they leave of a tile never
// written, the rows above and below them and the columns past the image's edge, must still hold the clear colour,
// as the tiles stored show. Rows upward and mirrored, over written tiles and fresh ones, in depths that take the
// short way and one (bitonal) that does not.
TEST_F(ImageSession, WholeLinePastesLeaveTheClearColourAroundThem)
{
    for (const Bits bits : {DataModelAttributes::kBits1, DataModelAttributes::kBits8, DataModelAttributes::kBits32,
                            DataModelAttributes::kBits64}) {
        const DataModel model = plainModel(bits);
        const int depth = bitsOf(model);
        const DataModel::TileSize tileSize =
            depth == 1 ? DataModel::kTile512 : (depth == 8 ? DataModel::kTile128 : DataModel::kTile64);
        // The unit scales one layout to each tile size. With an edge of 64 it is 1 and the image
        // is 250 by 200; with 128 it is 2 and the image 500 by 400; with 512 it is 8 and the image
        // 2000 by 1600.
        const int edge = depth == 1 ? 512 : (depth == 8 ? 128 : 64), unit = edge / 64;
        const std::uint64_t clearValue = 0x8877665544332211ULL & maskOf(depth);
        const Size size(3 * edge + 58 * unit, 3 * edge + 8 * unit); // the image ends inside its last tiles
        Image image(size, &model, pixelOf(model, clearValue), tileSize);
        Flat flat(size.width, size.height, clearValue);
        std::mt19937 random(static_cast<unsigned>(depth));
        struct Paste {
            int y, height, orientation, wider;
        };
        // Inside one band; across bands, ending partway; over the last band; a second one over written tiles.
        for (const Paste paste : {Paste{70, 20, 0, 0}, Paste{100, 90, 2, 0}, Paste{150, 50, 1, 7}, Paste{0, 30, 0, 3},
                                  Paste{75, 10, 0, 0}}) {
            const int y0 = paste.y * unit, lines = paste.height * unit;
            const Flat rows = randomFlat(random, size.width + 2 * paste.wider, lines, depth);
            // The rows stick out by the same amount on both sides, so the paste covers whole lines
            // and has to clip as well. An offset of -7 puts row pixel 7 in column 0.
            tiled(image).pasteOriented(new FlatRows(rows.oriented(paste.orientation), model), Offset(-paste.wider, y0),
                                       paste.orientation);
            for (int y = 0; y < lines; ++y)
                for (int x = 0; x < size.width; ++x)
                    flat.at(x, y0 + y) = rows.at(x + paste.wider, y);
            ASSERT_EQ(wholeImage(image), flat) << depth << " bits, paste at " << y0;
        }
        // What the last tile holds past the image's edges.
        TiledImage& tiles = tiled(image);
        const int rowBytes = tiles.bytesPerTileRow();
        // Four tiles, because the image is three full tiles and a part of a fourth wide.
        std::vector<unsigned char> band(static_cast<std::size_t>(tiles.bytesPerTile()) * 4);
        TileMemoryBlock block{4, tiles.bytesPerTile(), band.data()};
        // Fetches the bottom band, from tile row 3 and column 0, as stored. An ordinary read could
        // not show the pixels past the image's edges.
        tiles.pageInTiles(3, 0, 4, false, block);
        const unsigned char* last = static_cast<unsigned char*>(block.memory) + 3 * tiles.bytesPerTile();
        std::vector<unsigned char> clearRow(static_cast<std::size_t>(rowBytes));
        // Produces one tile row of pure clear colour to compare with.
        tiles.clear(clearRow.data(), rowBytes);
        // Bytes of a tile row that belong to the image. At 32 bits the last tile holds 58 pixels,
        // so bytes 0 to 231 are image and 232 to 255 must be clear colour.
        const int inside = DataModel::bytesPerRow(size.width - 3 * edge, model.bitsPerPixel());
        for (int y = 0; y < edge; ++y) {
            const unsigned char* row = last + static_cast<std::size_t>(y) * rowBytes;
            // A bitonal row shares its last byte inside the image with the padding.
            const int from = y < size.height - 3 * edge ? (depth >= 8 ? inside : rowBytes) : 0;
            ASSERT_TRUE(std::equal(row + from, row + rowBytes, clearRow.data() + from)) << depth << " bits, row " << y;
        }
    }
}

TEST_F(ImageSession, CopiesShareTilesUntilOneWrites)
{
    const DataModel model = plainModel(DataModelAttributes::kBits32);
    std::mt19937 random(3);
    const Flat picture = randomFlat(random, 200, 130, 32);
    Image original(new FlatRows(picture, model), DataModel::kTile64);
    Image copy(original);
    EXPECT_TRUE(tiled(copy).isClonal());
    EXPECT_EQ(tiled(copy).lineage(), tiled(original).lineage());
    Image copyOfCopy(copy);
    // A copy of a copy belongs to the same lineage as the first image.
    EXPECT_EQ(tiled(copyOfCopy).lineage(), tiled(original).lineage());

    // The patch covers columns 60 to 129 and rows 60 to 69, which touches three tile columns and
    // two tile rows. Those six shared tiles have to be separated before the write, or the original
    // and the second copy would change too.
    const Flat patch(70, 10, 0xFFFFFFFF);
    copy.paste(new FlatRows(patch, model), {60, 60});
    Flat expected = picture;
    for (int y = 60; y < 70; ++y)
        for (int x = 60; x < 130; ++x)
            expected.at(x, y) = 0xFFFFFFFF;
    EXPECT_EQ(wholeImage(copy), expected);
    EXPECT_EQ(wholeImage(original), picture);
    EXPECT_EQ(wholeImage(copyOfCopy), picture);

    // The last holder of a tile may write it in place; the others keep theirs.
    original = Image();
    copyOfCopy.clear();
    EXPECT_EQ(wholeImage(copy), expected);
    // An image built from rows without a clear colour clears to 0.
    EXPECT_EQ(wholeImage(copyOfCopy), Flat(200, 130, 0));
}

TEST_F(ImageSession, TransparentPastesSkipTheKey)
{
    const DataModel rgb(DataModelAttributes::kModelRgb, DataModelAttributes::kDataUnsigned,
                        DataModelAttributes::kBits32, 32);
    Image image({100, 70}, &rgb, pixelOf(rgb, 0x04030201), DataModel::kTile64);
    // The key is the whole pixel being 0, alpha included. The three pixels below differ from the
    // key in one part or another.
    Flat rows(80, 50, 0x11223344);
    rows.at(5, 5) = 0;          // skipped
    rows.at(6, 5) = 0x11000000; // alpha 0x11, kept
    rows.at(7, 5) = 0x00FFFFFF; // alpha 0 but not the key, kept
    image.paste(new FlatRows(rows, rgb), {10, 10}, true);
    const Flat read = wholeImage(image);
    EXPECT_EQ(read.at(15, 15), 0x04030201U);
    EXPECT_EQ(read.at(16, 15), 0x11000000U);
    EXPECT_EQ(read.at(17, 15), 0x00FFFFFFU);
    EXPECT_EQ(read.at(18, 15), 0x11223344U);

    // In a bitonal image a transparent paste adds up: set bits are written and clear bits leave
    // the image alone, so the result is the OR of both patterns.
    const DataModel bitonal(DataModelAttributes::kModelBitonal, DataModelAttributes::kDataUnsigned,
                            DataModelAttributes::kBits1, 1);
    Image bits({600, 40}, &bitonal, ImagePixel::plain(DataModelAttributes::kPixel1, 0), DataModel::kTile512);
    Flat stripes(600, 40);
    for (int x = 0; x < 600; x += 2)
        for (int y = 0; y < 40; ++y)
            stripes.at(x, y) = 1;
    bits.paste(new FlatRows(stripes, bitonal), {0, 0});
    Flat others(600, 40);
    // These columns are odd and the stripes are even, so a set bit from one pattern never hides a
    // mistake in the other.
    for (int x = 1; x < 600; x += 6)
        for (int y = 0; y < 40; ++y)
            others.at(x, y) = 1;
    bits.paste(new FlatRows(others, bitonal), {0, 0}, true);
    const Flat ored = wholeImage(bits);
    for (int x = 0; x < 600; ++x)
        EXPECT_EQ(ored.at(x, 7), stripes.at(x, 7) | others.at(x, 7)) << x;
}

TEST_F(ImageSession, SpansLimitWhatIsWritten)
{
    const DataModel model = plainModel(DataModelAttributes::kBits8);
    Image image({300, 40}, &model, pixelOf(model, 9), DataModel::kTile128);
    // Spans cross tile edges and the image's left edge, where the rows are clipped.
    image.paste(new FlatRows(Flat(290, 20, 200), model, {{3, 20}, {100, 60}, {250, 40}}), {-10, 5});
    const Flat read = wholeImage(image);
    for (int x = 0; x < 300; ++x) {
        const int s = x + 10;
        const bool inside = (s >= 3 && s < 23) || (s >= 100 && s < 160) || (s >= 250 && s < 290);
        EXPECT_EQ(read.at(x, 10), inside ? 200U : 9U) << x;
        // The paste fills rows 5 to 24, so row 30 shows that nothing was written below it.
        EXPECT_EQ(read.at(x, 30), 9U) << x;
    }
}

TEST_F(ImageSession, WritesOutsideTheImageTouchNothing)
{
    const DataModel model = plainModel(DataModelAttributes::kBits8);
    Image image({200, 100}, &model, pixelOf(model, 1), DataModel::kTile128);
    // The three pastes end or begin exactly at an edge: the first starts in column 200, one past
    // the last, and the others end in column -1 and in row -1.
    image.paste(new FlatRows(Flat(50, 50, 7), model), {200, 0});
    image.paste(new FlatRows(Flat(50, 50, 7), model), {-50, 10});
    image.paste(new FlatRows(Flat(50, 50, 7), model), {10, -50});
    // A paste that is clipped away entirely must not mark the image as modified either.
    EXPECT_FALSE(image.isModified());
    EXPECT_EQ(wholeImage(image), Flat(200, 100, 1));
}

TEST_F(ImageSession, RefusesBadRegionsAndArguments)
{
    const DataModel model = plainModel(DataModelAttributes::kBits8);
    Image image({200, 100}, &model, pixelOf(model, 0), DataModel::kTile128);
    struct Region {
        Size size;
        Offset at;
    };
    // The regions are empty, negative, too wide, past the right edge (195 + 10 = 205) and left of
    // the image. In the last one 50 + 0x7FFFFFFF overflows an int, so the check must not rest on
    // that sum.
    for (Region region : {Region{{0, 10}, {0, 0}}, Region{{10, -1}, {0, 0}}, Region{{201, 1}, {0, 0}},
                          Region{{10, 10}, {195, 0}}, Region{{10, 10}, {-1, 0}}, Region{{1, 0x7FFFFFFF}, {0, 50}}})
        EXPECT_EQ(thrown<ImageException>([&] { delete image.read(region.size, region.at); }).type,
                  ImageException::kRegionOutOfBounds);

    auto constructionType = [](auto make) { return thrown<ImageConstructionException>(make).type; };
    EXPECT_EQ(constructionType([&] {
                  Image({0, 10}, &model, pixelOf(model, 0), DataModel::kTile64);
              }),
              ImageConstructionException::kBadSize);
    // Tiles of 64 are not accepted at 8 bits, while the same depth works with 128 above.
    EXPECT_EQ(constructionType([&] {
                  Image({10, 10}, &model, pixelOf(model, 0), DataModel::kTile64);
              }),
              ImageConstructionException::kIncompatibleTileSize);
    // An RGBA colour does not fit a plain 8-bit model.
    EXPECT_EQ(constructionType([&] {
                  Image({10, 10}, &model, ImagePixel::rgba(0, 0, 0), DataModel::kTile128);
              }),
              ImageConstructionException::kClearColorType);
    const DataModel wide = plainModel(DataModelAttributes::kBits128);
    // At 128 bits even the default tile size is refused, unlike an image on caller memory, which
    // can be built at that depth.
    EXPECT_EQ(constructionType([&] {
                  Image({10, 10}, &wide, pixelOf(wide, 0), DataModel::kTileDefault);
              }),
              ImageConstructionException::kIncompatibleTileSize);
    EXPECT_EQ(constructionType([&] {
                  Image({0x7FFFFFFF, 0x7FFFFFFF}, &model, pixelOf(model, 0), DataModel::kTile128);
              }),
              ImageConstructionException::kBadSize);
    // The one image is the first; the five failed constructions must not stay registered with the
    // session.
    EXPECT_EQ(session->numImages(), 1);

    const auto blend = thrown<ImageException>([&] { image.blend(new FlatRows(Flat(5, 5), model), {0, 0}, 100); });
    EXPECT_EQ(blend.type, ImageException::kBlendNeedsRgb);
    // The message names the operation in the representation, although the call went through Image.
    EXPECT_EQ(blend.message, "TiledImage:blend");
    EXPECT_EQ(thrown<ImageException>([&] { image.setClearColor(ImagePixel::gray16(3)); }).type,
              ImageException::kBadClearColor);
    EXPECT_EQ(thrown<ImageException>([&] { image.setDataModel(plainModel(DataModelAttributes::kBits16)); }).type,
              ImageException::kNoConversion);
    // The depth is unchanged and just the kind of model differs, so no pixel needs converting and
    // the change is accepted. The 16-bit model before it would need a conversion.
    const DataModel other(DataModelAttributes::kModelGray, DataModelAttributes::kDataUnsigned,
                          DataModelAttributes::kBits8, 8);
    image.setDataModel(other);
    EXPECT_EQ(image.dataModel().dataModelType(), DataModelAttributes::kModelGray);
}

TEST_F(ImageSession, EmptyImages)
{
    Image empty, other;
    EXPECT_EQ(empty.size(), Size(0, 0));
    EXPECT_FALSE(empty.isValid());
    EXPECT_TRUE(empty == other);
    const DataModel model = plainModel(DataModelAttributes::kBits8);
    FlatRows rows(Flat(4, 4), model);
    // The provider lives on the stack, so a refused paste must not delete it.
    EXPECT_EQ(thrown<ImageException>([&] { empty.paste(&rows, {0, 0}); }).type, ImageException::kNotConstructed);

    Image tiledImage({20, 20}, &model, pixelOf(model, 0));
    EXPECT_FALSE(tiledImage == empty);
    EXPECT_TRUE(tiledImage == tiledImage);
    Image copy(tiledImage);
    // Equality is about identity and not about pixels: a copy differs from its source although
    // their contents agree, while two empty images are equal.
    EXPECT_FALSE(copy == tiledImage);
    // The session counts empty images too: empty, other, tiledImage and copy.
    EXPECT_EQ(session->numImages(), 4);
    empty = new FlatRows(Flat(30, 10, 5), model);
    EXPECT_EQ(empty.size(), Size(30, 10));
    EXPECT_EQ(wholeImage(empty), Flat(30, 10, 5));
    tiledImage = other;
    // Assigning an empty image makes the target empty. It remains an image for the session, so the
    // count below does not change.
    EXPECT_FALSE(tiledImage.isValid());
    EXPECT_EQ(session->numImages(), 4);
}

TEST(TileSizes, RecommendedForNarrowAndShortImages)
{
    const DataModel every = plainModel(DataModelAttributes::kBits32);
    struct Expect {
        Size size;
        DataModel::TileSize tile;
    };
    // At 32 bits both dimensions decide: 1000 by 1000 gets 128, but one more step to 1024 columns
    // gets 64, as do the short images of 60 and 64 rows.
    for (Expect e : {Expect{{1000, 1000}, DataModel::kTile128}, Expect{{1024, 1000}, DataModel::kTile64},
                     Expect{{1000, 60}, DataModel::kTile64}, Expect{{100, 64}, DataModel::kTile64}})
        EXPECT_EQ(recommendTileSize(e.size, &every), e.tile) << e.size.width << "x" << e.size.height;
    const DataModel eight = plainModel(DataModelAttributes::kBits8);
    // At 8 bits and at 1 bit the small images keep the 128 and 512 tiles, even at 50 by 50.
    EXPECT_EQ(recommendTileSize({3000, 100}, &eight), DataModel::kTile128);
    EXPECT_EQ(recommendTileSize({50, 50}, &eight), DataModel::kTile128);
    const DataModel one = plainModel(DataModelAttributes::kBits1);
    EXPECT_EQ(recommendTileSize({50, 50}, &one), DataModel::kTile512);
}

class Counting final : public ImageReactorInterface {
public:
    // Calls are kept in order, so the test checks the sequence and not merely the number.
    void onModified(int row, int column) override { calls.emplace_back(row, column); }
    std::vector<std::pair<int, int>> calls;
};

TEST_F(ImageSession, ReactorsHearOfEveryTileWritten)
{
    const DataModel model = plainModel(DataModelAttributes::kBits32);
    Image image({300, 200}, &model, pixelOf(model, 0), DataModel::kTile64);
    Counting first, second;
    image.addReactor(&first);
    image.addReactor(&second);
    std::vector<unsigned char> tiles(static_cast<std::size_t>(3 * tiled(image).bytesPerTile()), 0x5A);
    // The image has five tile columns and four tile rows. This writes row 1 from column 2 on, and
    // its third tile is in the last column.
    tiled(image).writeTiles(1, 2, 3, tiles.data());
    const std::vector<std::pair<int, int>> expected = {{1, 2}, {1, 3}, {1, 4}};
    EXPECT_EQ(first.calls, expected);
    EXPECT_EQ(second.calls, expected);
    image.removeReactor(&first);
    // Here the column comes first: column 0, starting at row 1, two tiles. The reports are
    // therefore (1, 0) and (2, 0).
    tiled(image).writeColumnTiles(0, 1, 2, tiles.data());
    EXPECT_EQ(first.calls.size(), 3U);
    EXPECT_EQ(second.calls.back(), std::make_pair(2, 0));
    // Column 128, row 64 is the top left pixel of tile (1, 2), the first one written.
    EXPECT_EQ(wholeImage(image).at(64 * 2, 64), 0x5A5A5A5AU);
    // Two tiles from column 4 would need a sixth column.
    EXPECT_EQ(thrown<ImageException>([&] { tiled(image).writeTiles(1, 4, 2, tiles.data()); }).type,
              ImageException::kRegionOutOfBounds);
    EXPECT_EQ(thrown<ImageException>([&] {
                  // Tile row 4 is one past the last; as a column, 4 would have been valid, so the
                  // row comes first in this position.
                  tiled(image).lockToRead({4, 0});
              }).type,
              ImageException::kRegionOutOfBounds);
    // Three reports from the first write and two from the second: the refused calls must reach no
    // reactor.
    EXPECT_EQ(second.calls.size(), 5U);
}

class Stopper final : public ProgressCallbackInterface {
public:
    explicit Stopper(int stopAt) : stopAt_(stopAt) {}
    bool reportProgress(int done, int total) override
    {
        calls.emplace_back(done, total);
        // Returns false from call number stopAt_ on, so a value of 1 stops at the first report.
        return static_cast<int>(calls.size()) < stopAt_;
    }
    std::vector<std::pair<int, int>> calls;

private:
    int stopAt_;
};

TEST_F(ImageSession, ProgressIsReportedAndCanStopAWrite)
{
    const DataModel model = plainModel(DataModelAttributes::kBits8);
    Image image({200, 300}, &model, pixelOf(model, 0), DataModel::kTile128);
    Stopper all(1000);
    session->registerProgressCallback(&all);
    image.paste(new FlatRows(Flat(200, 100, 1), model), {0, 0});
    // Reports come every two rows, at 1, 3, 5 and so on to 99, which is 50 calls, and a final one
    // at 100 makes 51.
    ASSERT_EQ(all.calls.size(), 51U);
    EXPECT_EQ(all.calls[0], std::make_pair(1, 100));
    EXPECT_EQ(all.calls[1], std::make_pair(3, 100));
    EXPECT_EQ(all.calls.back(), std::make_pair(100, 100));

    Stopper early(1);
    session->registerProgressCallback(&early);
    image.paste(new FlatRows(Flat(200, 250, 2), model), {0, 0});
    session->registerProgressCallback(nullptr);
    ASSERT_EQ(early.calls.size(), 1U);
    EXPECT_EQ(early.calls[0], std::make_pair(2, 250));
    const Flat read = wholeImage(image);
    // Stopping does not undo anything: row 1 already holds the new value 2 in place of the earlier
    // 1, while row 200 was never reached and keeps its initial 0.
    EXPECT_EQ(read.at(0, 1), 2U);
    EXPECT_EQ(read.at(0, 200), 0U);
}

} // namespace

namespace {

TEST_F(ImageSession, BlendWeighsTheRowsByOpacityAndKeepsTheImagesAlpha)
{
    const DataModel rgb(DataModelAttributes::kModelRgb, DataModelAttributes::kDataUnsigned,
                        DataModelAttributes::kBits32, 32);
    Image image({150, 90}, &rgb, pixelOf(rgb, 0x80102030), DataModel::kTile64);
    Flat rows(100, 40, 0xFF605040);
    rows.at(3, 0) = 0x00FFFFFF; // alpha 0: left alone when transparent
    image.blend(new FlatRows(rows, rgb), {20, 30}, 255, true);
    // Opacity 0 has to leave the image alone even under an opaque white source.
    image.blend(new FlatRows(Flat(10, 10, 0xFFFFFFFF), rgb), {0, 0}, 0);
    const Flat read = wholeImage(image);
    // At full opacity the colour is the source's 605040, but the alpha stays the image's 80 and
    // does not become FF.
    EXPECT_EQ(read.at(25, 35), 0x80605040U);
    // Column 23, row 30 is source pixel (3, 0), whose alpha of 0 makes the transparent blend skip
    // it.
    EXPECT_EQ(read.at(23, 30), 0x80102030U);
    EXPECT_EQ(read.at(5, 5), 0x80102030U);
    EXPECT_EQ(read.at(19, 35), 0x80102030U);
}

/// The blend of one RGBA pixel over another, worked out channel by channel: each side's share rounded to nearest,
/// the destination's alpha kept.
std::uint64_t blended(std::uint64_t destination, std::uint64_t source, int opacity)
{
    std::uint64_t out = destination & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const long long s = (source >> shift) & 0xFF, d = (destination >> shift) & 0xFF;
        // Adding 255 before dividing by 510 rounds each share to nearest. For s = 200, d = 50 and
        // opacity 100 the shares are 40255 / 510 = 78 and 15755 / 510 = 30, together 108. Two
        // channels of 255 give exactly 255, so the sum cannot spill into the next channel.
        const long long value = (2 * s * opacity + 255) / 510 + (2 * d * (255 - opacity) + 255) / 510;
        out |= static_cast<std::uint64_t>(value) << shift;
    }
    return out;
}

// Blends at random places, opacities and transparency, among pastes and copies that share tiles, held against flat
// arrays, with the session's memory and with a starved heap.
TEST_F(ImageSession, RandomBlendsMatchFlatArrays)
{
    const DataModel rgb(DataModelAttributes::kModelRgb, DataModelAttributes::kDataUnsigned,
                        DataModelAttributes::kBits32, 32);
    // Both rounds use the same session. The one with its own memory must come first, as the limit
    // is not lifted again.
    for (int memory : {0, 16}) {
        if (memory)
            session->setTileMemoryLimit(memory);
        std::mt19937 random(static_cast<unsigned>(memory + 5));
        auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        const int width = 333, height = 290;
        std::vector<std::pair<std::unique_ptr<Image>, Flat>> images;
        images.emplace_back(
            std::make_unique<Image>(Size(width, height), &rgb, pixelOf(rgb, 0x7F102030), DataModel::kTile64),
            Flat(width, height, 0x7F102030));
        for (int step = 0; step < 40; ++step) {
            auto& [image, flat] = images[static_cast<std::size_t>(pick(0, static_cast<int>(images.size()) - 1))];
            const int what = pick(0, 5);
            const int w = pick(1, width), h = pick(1, height);
            const Offset at(pick(-w / 2, width - 1), pick(-h / 2, height - 1));
            Flat rows = randomFlat(random, w, h, 32);
            // About a quarter of the pixels get alpha 0, a value that random ones would hit too
            // rarely to test the skipping.
            for (auto& value : rows.pixels)
                if (random() % 4 == 0)
                    value &= 0x00FFFFFF; // alpha 0
            if (what <= 2) {
                // Full opacity is picked on purpose in a quarter of the blends, since an even
                // choice among 256 values would seldom give it.
                const int opacity = pick(0, 3) == 0 ? 255 : pick(0, 255);
                const bool transparent = what != 0;
                image->blend(new FlatRows(rows, rgb), at, opacity, transparent);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        if (at.x + x >= 0 && at.x + x < width && at.y + y >= 0 && at.y + y < height &&
                            (!transparent || rows.at(x, y) >> 24 != 0))
                            flat.at(at.x + x, at.y + y) = blended(flat.at(at.x + x, at.y + y), rows.at(x, y), opacity);
            } else if (what == 3) {
                image->paste(new FlatRows(rows, rgb), at);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        if (at.x + x >= 0 && at.x + x < width && at.y + y >= 0 && at.y + y < height)
                            flat.at(at.x + x, at.y + y) = rows.at(x, y);
            } else if (what == 4 && images.size() < 3) {
                Flat copied = flat;
                images.emplace_back(std::make_unique<Image>(*image), std::move(copied));
            } else {
                const int rw = pick(1, width), rh = pick(1, height);
                const Offset from(pick(0, width - rw), pick(0, height - rh));
                ASSERT_EQ(pixelsOf(image->read({rw, rh}, from)), flat.crop(from.x, from.y, rw, rh))
                    << "memory " << memory << " step " << step;
            }
        }
        for (auto& [image, flat] : images)
            EXPECT_EQ(wholeImage(*image), flat) << "memory " << memory;
    }
}

TEST_F(ImageSession, ColumnarPasteWritesRowsAsColumnsUpwards)
{
    const DataModel model = plainModel(DataModelAttributes::kBits8);
    Image image({200, 150}, &model, pixelOf(model, 0), DataModel::kTile128);
    std::mt19937 random(5);
    const Flat rows = randomFlat(random, 140, 60, 8); // 60 columns of 140 pixels
    image.columnarPaste(new FlatRows(rows, model), {150, 20});
    Flat expected(200, 150);
    // Code 6 turns the 60 rows of 140 pixels into a block 60 wide and 140 high whose columns run
    // upwards. At (150, 20), source pixel 0 would land in row 159 and pixel 139 in row 20. Of the
    // block, 50 columns and 130 rows fit.
    const Flat placed = rows.placed(6);
    for (int y = 0; y < 130; ++y) // the bottom ten pixels of every column fall outside
        for (int x = 0; x < 50; ++x)
            expected.at(150 + x, 20 + y) = placed.at(x, y);
    EXPECT_EQ(wholeImage(image), expected);
}

TEST_F(ImageSession, ImagesPasteFromEachOtherWithLittleMemory)
{
    session->setTileMemoryLimit(32);
    const DataModel model = plainModel(DataModelAttributes::kBits32);
    std::mt19937 random(8);
    const Flat picture = randomFlat(random, 400, 150, 32);
    Image source(new FlatRows(picture, model), DataModel::kTile64);
    Image target({400, 150}, &model, pixelOf(model, 0), DataModel::kTile64);
    // The provider from read is drained by the paste, so tiles of both images are needed in turn
    // under the small limit.
    target.paste(source.read({300, 100}, {50, 25}, kOrientationHalfTurn), {10, 5});
    Flat expected(400, 150);
    const Flat turned = picture.crop(50, 25, 300, 100).oriented(3);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 300; ++x)
            expected.at(10 + x, 5 + y) = turned.at(x, y);
    EXPECT_EQ(wholeImage(target), expected);
    // From one part of an image into another part of it.
    source.paste(source.read({100, 150}, {0, 0}), {300, 0});
    Flat moved = picture;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 100; ++x)
            moved.at(300 + x, y) = picture.at(x, y);
    EXPECT_EQ(wholeImage(source), moved);
}

TEST_F(ImageSession, TemporaryImagesKeepTheirLocksOff)
{
    const DataModel model = plainModel(DataModelAttributes::kBits16);
    TiledImage scratch;
    // The representation is used here without an Image around it, so it has to be constructed
    // explicitly before anything else is called.
    scratch.construct_temporary({300, 300}, &model, pixelOf(model, 0x1234), DataModel::kTile128);
    EXPECT_TRUE(scratch.disablePerTileLocking(false));
    // The square covers 150 to 249 in both directions and so lies within the single tile spanning
    // 128 to 255; the rest must keep the clear colour.
    scratch.paste(new FlatRows(Flat(100, 100, 7), model), {150, 150}, false);
    Flat expected(300, 300, 0x1234);
    for (int y = 150; y < 250; ++y)
        for (int x = 150; x < 250; ++x)
            expected.at(x, y) = 7;
    EXPECT_EQ(pixelsOf(scratch.read({300, 300}, {0, 0})), expected);
}

} // namespace

namespace {

TEST_F(ImageSession, ComposersByOrientationCode)
{
    const DataModel model = plainModel(DataModelAttributes::kBits8);
    std::mt19937 random(2);
    const Flat picture = randomFlat(random, 300, 200, 8);
    Image image(new FlatRows(picture, model), DataModel::kTile128);
    std::unique_ptr<RowProviderInterface> columns(
        image.read({300, 200}, {0, 0}, kOrientationQuarterTurnCounterClockwise));
    EXPECT_EQ(columns->size(), Size(200, 300));
    const Flat first =
        pixelsOf(image.read({300, 200}, {0, 0}, kOrientationQuarterTurnCounterClockwise)).crop(0, 0, 200, 1);
    // The first row delivered is the rightmost column, read from top to bottom.
    EXPECT_EQ(first, picture.crop(299, 0, 1, 200).oriented(4));
    // A code past the eight orientations yields a null pointer and not an exception.
    EXPECT_EQ(image.read({300, 200}, {0, 0}, static_cast<Orientation>(8)), nullptr);

    // Skipped rows are passed over; the rest follow.
    auto* composer = dynamic_cast<RowComposer*>(image.read({300, 200}, {0, 0}));
    ASSERT_NE(composer, nullptr);
    // Takes over the composer through its provider interface, so it is deleted even when an
    // assertion leaves the test early.
    std::unique_ptr<RowProviderInterface> rows(dynamic_cast<RowProviderInterface*>(composer));
    for (int i = 0; i < 150; ++i)
        composer->skipNextRow();
    // Skipping uses up rows just as reading does: 200 less 150 leaves 50, and the next row read is
    // number 150.
    ASSERT_EQ(rows->rowsRemaining(), 50);
    DataBuffer row(rows->bytesPerRow());
    rows->getNextRow(row);
    for (int x = 0; x < 300; ++x)
        ASSERT_EQ(row.dataPtr()[x], picture.at(x, 150)) << x;
}

} // namespace

namespace {

TEST_F(ImageSession, TransparentLevelsOfGrayAreSkipped)
{
    RgbGrayModel gray;
    gray.setTransparent(7);
    // Levels accumulate: the second call adds 8 and leaves 7 transparent.
    gray.setTransparent(8);
    Image image({150, 70}, &gray, ImagePixel::gray(9), DataModel::kTile128);
    Flat rows(100, 30, 200);
    rows.at(1, 0) = 7;
    rows.at(2, 0) = 8;
    // A level next to the transparent ones, which must still be written.
    rows.at(3, 0) = 6;
    image.paste(new FlatRows(rows, gray), {40, 20}, true);
    const Flat read = wholeImage(image);
    EXPECT_EQ(read.at(40, 20), 200U);
    EXPECT_EQ(read.at(41, 20), 9U);
    EXPECT_EQ(read.at(42, 20), 9U);
    EXPECT_EQ(read.at(43, 20), 6U);
    // Without the transparent flag the model's levels have no effect, and the same rows now write
    // the 7.
    image.paste(new FlatRows(rows, gray), {40, 20}, false);
    EXPECT_EQ(wholeImage(image).at(41, 20), 7U);
}

} // namespace
