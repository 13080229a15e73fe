/*
 * Checks contexts created through the public image interface, over tiled images and over memory
 * that the caller owns. A context works on its own copies of tiles, and changes reach the image on
 * eviction, on a flush, on destruction or when the image itself is read or written. The first test
 * compares random calls with a flat array; the others fix the exact rules for wide values, bounds,
 * access, clipped runs and several contexts on one image. Positions are image coordinates even
 * when the context covers just a region, and the x of a fixed-width accessor counts units of that
 * width, not pixels.
 */
#include "image/ContextTestSupport.h"
#include "image/ImageFixture.h"

#include <ovin/image/StaticImage.h>
#include <ovin/image/TiledImage.h>
#include <ovin/session/Internal.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace Ovin;
using namespace Testing;
using Bits = DataModelAttributes::BitsPerPixel;

namespace {

// One run of the random test: the depth, the kind of storage behind the image, and the limits on
// what may stay in memory.
struct Case {
    Bits bits;
    bool callerMemory;
    // Passed to createContext as its capacity; one of the cases uses 0, which must give correct
    // pixels too.
    int cachedTiles;
    int memoryKilobytes; ///< 0: the session's own limit
};

class ContextModel : public ImageSession, public ::testing::WithParamInterface<Case> {};

/// Random pixel, row and accessor writes through a context over an odd region, each checked against a flat array,
/// and visible through the image's rows once the context is gone.
TEST_P(ContextModel, EqualsFlatArray)
{
    const Case c = GetParam();
    // Set before the image exists. A 64 by 64 tile takes 16 KB at 32 bits, and 203 by 157 pixels
    // need 4 by 3 tiles, 192 KB in all, so a limit of 32 is far below what the image needs.
    if (c.memoryKilobytes)
        session->setTileMemoryLimit(c.memoryKilobytes);
    const DataModel model = plainModelOf(c.bits);
    const int bits = bitsOf(model);
    // The two tiled 32-bit cases get the same seed, so they run the same steps under different
    // capacities and memory limits.
    std::mt19937 random(static_cast<unsigned>(bits * 7 + c.callerMemory));
    const Size size = bits == 1 ? Size{1203, 757} : Size{203, 157};
    Flat flat = randomFlat(random, size.width, size.height, bits);

    // Declared before the image and the context, so the buffer is destroyed after both of them.
    std::unique_ptr<CallerMemory> memory;
    std::unique_ptr<Image> image;
    if (c.callerMemory) {
        // Three spare bytes follow the pixels of each row: 203 pixels of 16 bits take 406 bytes,
        // which makes the stride 409. The odd strides also leave many rows unaligned for wider
        // values.
        memory = std::make_unique<CallerMemory>(flat, bits, (size.width * bits + 7) / 8 + 3);
        image = std::make_unique<Image>(memory->bytes.data(), int(memory->bytes.size()), memory->stride, size, &model);
    } else {
        image = std::make_unique<Image>(new FlatRows(flat, model), bits == 1    ? DataModel::kTile512
                                                                   : bits <= 16 ? DataModel::kTile128
                                                                                : DataModel::kTile64);
    }
    // Leaves a border on every side: at 203 by 157 the region covers columns 13 to 183 and rows 9
    // to 139. The final comparison takes in the whole image, so a write that strays into the
    // border shows up. At 1 bit, column 13 also falls inside a byte.
    const Offset at{13, 9};
    const Size region{size.width - 32, size.height - 26};
    std::unique_ptr<ImageContext> context(image->createContext(ImageContext::kReadWrite, region, at, c.cachedTiles));
    ASSERT_EQ(context->getPixelType(), model.pixelType());

    // Keeps the whole run inside the region. For 150 pixels in a width of 171 the start is 13 to
    // 34, and a run from 34 ends at 183, the last column. The count must not exceed the region's
    // width.
    auto randomX = [&](int count) { return at.x + int(random() % unsigned(region.width - count + 1)); };
    auto randomY = [&] { return at.y + int(random() % unsigned(region.height)); };
    std::vector<unsigned char> row(std::size_t(DataModel::bytesPerRow(region.width, model.bitsPerPixel())) + 16);
    for (int step = 0; step < 1500; ++step) {
        const int kind = int(random() % 4);
        const int y = randomY();
        if (kind == 0) { // one pixel
            const int x = randomX(1);
            const std::uint64_t value = (std::uint64_t(random()) << 32 | random()) & maskOf(bits);
            ImagePixel pixel(model.pixelType());
            std::memcpy(pixel.data(), &value, sizeof value);
            context->putPixel(x, y, pixel);
            flat.at(x, y) = value;
        } else if (kind == 1) { // a run
            const int count = 1 + int(random() % 150);
            const int x = randomX(count);
            for (int i = 0; i < count; ++i) {
                const std::uint64_t value = (std::uint64_t(random()) << 32 | random()) & maskOf(bits);
                putPixel(row.data(), i, bits, value);
                flat.at(x + i, y) = value;
            }
            context->putRow(y, x, count, row.data());
        } else if (kind == 2) { // a run read back
            const int count = 1 + int(random() % 150);
            const int x = randomX(count);
            // No flush comes first, unlike with the direct context: this getRow must show changes
            // that the context has not stored yet.
            context->getRow(y, x, count, row.data());
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(getPixel(row.data(), i, bits), flat.at(x + i, y)) << x + i << "," << y;
        } else { // single values of every narrower accessor
            const int x = randomX(1);
            ImagePixel pixel = context->getPixel(x, y);
            std::uint64_t value = 0;
            std::memcpy(&value, pixel.data(), sizeof value);
            ASSERT_EQ(value & maskOf(bits), flat.at(x, y));
            if (bits >= 8) {
                const int byte = int(random() % unsigned(bits / 8));
                // For get8 the column counts bytes, lowest byte first: byte 2 of the 32-bit pixel
                // at x = 20 is column 82 and holds bits 16 to 23.
                ASSERT_EQ(context->get8(x * (bits / 8) + byte, y), (flat.at(x, y) >> (8 * byte)) & 0xFF);
            } else {
                ASSERT_EQ(context->get1(x, y), int(flat.at(x, y)));
            }
        }
    }
    // Destroys the context without a flush, so its last changes have to be stored on the way out.
    context.reset();
    EXPECT_EQ(pixelsOf(image->read(size, {0, 0})), flat);
    if (memory) {
        EXPECT_EQ(memory->pixels(size.width, size.height, bits), flat);
        for (int y = 0; y < size.height; ++y) // bytes past each row's pixels stay the caller's
            for (int b = (size.width * bits + 7) / 8; b < memory->stride; ++b)
                ASSERT_EQ(memory->row(y)[b], 0xEE);
    }
}

// Each depth runs over tiles and over caller memory. The tiled cases vary the capacity, and two of
// them set a memory limit as well.
INSTANTIATE_TEST_SUITE_P(
    Depths, ContextModel,
    ::testing::Values(Case{DataModelAttributes::kBits1, false, 1, 0}, Case{DataModelAttributes::kBits1, true, 1, 0},
                      Case{DataModelAttributes::kBits8, false, 2, 0}, Case{DataModelAttributes::kBits8, true, 1, 0},
                      Case{DataModelAttributes::kBits16, false, 3, 0}, Case{DataModelAttributes::kBits16, true, 1, 0},
                      Case{DataModelAttributes::kBits32, false, 1, 32}, Case{DataModelAttributes::kBits32, false, 0, 0},
                      Case{DataModelAttributes::kBits32, true, 1, 0}, Case{DataModelAttributes::kBits64, false, 4, 64},
                      Case{DataModelAttributes::kBits64, true, 1, 0}));

using ContextTest = ImageSession;

TEST_F(ContextTest, WideValuesOnEveryDepth)
{
    // 128-bit values written and read back on a 128-bit image, and a 128-bit accessor over 1-bit pixels.
    const DataModel wide = plainModelOf(DataModelAttributes::kBits128);
    const Size size{70, 66};
    // Five bytes beyond the pixels give a stride of 1125, so most rows do not start on a 16-byte
    // boundary.
    const int stride = 70 * 16 + 5;
    std::vector<unsigned char> bytes(std::size_t(stride) * size.height);
    Image image(bytes.data(), int(bytes.size()), stride, size, &wide);
    std::unique_ptr<ImageContext> context(image.createContext(ImageContext::kReadOnly, 1));
    _OVIN_DATA128 value;
    value.words[0] = 1, value.words[1] = 2, value.words[2] = 3, value.words[3] = 0xFFFFFFFF;
    context->put128(69, 65, value);
    EXPECT_EQ(context->get128(69, 65), value);
    // The lowest byte of the first word comes first in memory, at the last pixel of the last row.
    EXPECT_EQ(bytes[std::size_t(65) * stride + 69 * 16], 1);
    // Each pixel spans four 32-bit columns, so 69 * 4 + 3 is the last word of pixel 69.
    EXPECT_EQ(context->get32(69 * 4 + 3, 65), 0xFFFFFFFFu);
    EXPECT_EQ(context->getPixel(69, 65).data()[4], 2);

    // Over 1-bit memory whose stride is not a whole number of 128-bit units, missing bytes read as 0.
    const DataModel bitonal = plainModelOf(DataModelAttributes::kBits1);
    std::vector<unsigned char> bits(3 * 4, 0xFF);
    Image narrow(bits.data(), int(bits.size()), 3, {20, 4}, &bitonal);
    std::unique_ptr<ImageContext> over(narrow.createContext(ImageContext::kReadWrite, 1));
    // Row 1 has only three bytes, which fill the low 24 bits of the first word. The bytes of row 2
    // are 0xFF as well, so the zeros show that the read stops at the end of the row.
    const _OVIN_DATA128 read = over->get128(0, 1);
    EXPECT_EQ(read.words[0], 0x00FFFFFFu);
    EXPECT_EQ(read.words[1], 0u);
    // Row 2 is bytes 6 to 8; the other 13 bytes of the value have no place in the row and are
    // dropped.
    over->put128(0, 2, _OVIN_DATA128{});
    EXPECT_EQ(bits[6], 0);
    EXPECT_EQ(bits[9], 0xFF); // the next row is untouched
}

TEST_F(ContextTest, BoundsAccessAndOutOfBoundsColour)
{
    const DataModel rgba(DataModelAttributes::kModelRgb, DataModelAttributes::kDataUnsigned,
                         DataModelAttributes::kBits32, 32);
    Image image({300, 200}, &rgba, ImagePixel::plain(DataModelAttributes::kPixel32, 0x06070809), DataModel::kTile64);
    // The region covers columns 10 to 109 and rows 20 to 69, so (9, 20) is just outside it
    // although it lies within the image.
    std::unique_ptr<ImageContext> context(image.createContext(ImageContext::kReadOnly, {100, 50}, {10, 20}, 2));
    using E = ImageContextException;
    EXPECT_EQ(thrownType<E>([&] { context->get32(9, 20); }), E::kOutOfBounds);
    // Pixel 10 starts at byte column 40, and its value is stored as the bytes 9, 8, 7, 6, so
    // column 42 gives 7.
    EXPECT_EQ(context->get8(4 * 10 + 2, 20), 7); // the blue byte of a blank tile's clear colour
    context->setOutOfBoundsBehavior(ImageContext::kUseOutOfBoundsColor);
    EXPECT_EQ(context->get32(9, 20), 0u);
    context->setOutOfBoundsColor(ImagePixel(RgbColor{255, 2, 3, 4}));
    // Outside the region an accessor returns the leading bytes of the colour, whatever the column:
    // 255 for get8, and 255 then 2 as 0x02FF for get16. Even get1 returns the whole first byte.
    EXPECT_EQ(context->get8(0, 0), 255);
    EXPECT_EQ(context->get1(0, 0), 255);
    EXPECT_EQ(context->get16(1000, 0), 0x02FF);
    // Setting the behaviour again also resets the colour to zero.
    context->setOutOfBoundsBehavior(ImageContext::kUseOutOfBoundsColor);
    EXPECT_EQ(context->get32(0, 0), 0u);

    // A single-value write checks the bounds before the access, and the colour behaviour does not
    // excuse it. The row calls below also start outside the region but report the read-only access
    // instead.
    EXPECT_EQ(thrownType<E>([&] { context->put8(0, 0, 1); }), E::kOutOfBounds);
    EXPECT_EQ(thrownType<E>([&] { context->put8(40, 20, 1); }), E::kReadOnlyContext);
    unsigned rowPixels[4] = {};
    EXPECT_EQ(thrownType<E>([&] { context->putRow(0, 0, 4, rowPixels); }), E::kReadOnlyContext);
    EXPECT_EQ(thrownType<E>([&] { context->setRow(0, 0, 4, ImagePixel(RgbColor{})); }), E::kReadOnlyContext);

    // These values are cast without a check; createContext accepts each of them and gives a
    // context that refuses writes.
    for (int access : {0, 2, -1}) {
        std::unique_ptr<ImageContext> other(
            image.createContext(static_cast<ImageContext::Access>(access), {10, 10}, {0, 0}, 1));
        EXPECT_EQ(thrownType<E>([&] { other->put32(0, 0, 1); }), E::kReadOnlyContext);
    }

    // Tiles: blank ones come as the out-of-bounds colour; positions outside the grid are refused.
    unsigned char* data = nullptr;
    context->setOutOfBoundsColor(ImagePixel(RgbColor{1, 2, 3, 4}));
    ASSERT_TRUE(context->getTile(1, 2, data));
    // The third byte of the tile's very last pixel, which shows that the colour fills the tile to
    // its end.
    EXPECT_EQ(data[64 * 64 * 4 - 2], 3);
    EXPECT_EQ(thrownType<E>([&] { context->getTile(0, 0, data); }), E::kTileAlreadyAllocated);
    // The refused putTile leaves the tile taken, so it still has to be released. Releasing twice
    // is allowed, and putTile with no tile taken returns true even here.
    EXPECT_EQ(thrownType<E>([&] { context->putTile(); }), E::kReadOnlyContext);
    context->releaseTile();
    context->releaseTile();
    EXPECT_TRUE(context->putTile());
    // 200 rows make four rows of tiles of 64, numbered 0 to 3. The limit is the image's grid, not
    // the context's region.
    EXPECT_EQ(thrownType<E>([&] { context->getTile(4, 0, data); }), E::kOutOfBounds);
    EXPECT_EQ(thrownType<E>([&] { context->tileHasData(0, -1); }), E::kOutOfBounds);
    EXPECT_FALSE(context->tileHasData(0, 0));

    // The image's columns end at 299, so even a region of one pixel at 300 is refused.
    EXPECT_EQ(thrownType<ImageException>([&] {
                  image.createContext(ImageContext::kReadOnly, {1, 1}, {300, 0}, 1);
              }),
              ImageException::kRegionOutOfBounds);
    Image empty;
    EXPECT_EQ(thrownType<ImageException>([&] { empty.createContext(ImageContext::kReadOnly, 1); }),
              ImageException::kNotConstructed);
}

TEST_F(ContextTest, RunsThatLeaveTheRegion)
{
    const DataModel gray = plainModelOf(DataModelAttributes::kBits8);
    Image image({230, 170}, &gray, ImagePixel(DataModelAttributes::kPixel8), DataModel::kTile128);
    std::unique_ptr<ImageContext> context(image.createContext(ImageContext::kReadWrite, {200, 40}, {10, 10}, 1));
    context->setOutOfBoundsBehavior(ImageContext::kUseOutOfBoundsColor);
    context->setOutOfBoundsColor(ImagePixel::plain(DataModelAttributes::kPixel8, 77));
    unsigned char source[20];
    for (int i = 0; i < 20; ++i)
        source[i] = static_cast<unsigned char>(100 + i);
    // The run is clipped but keeps its alignment: the value for column x is 100 + (x - 5), so
    // column 10 gets 105 and column 24 gets 119.
    context->putRow(15, 5, 20, source); // columns 10 to 24 are inside
    unsigned char back[20] = {};
    context->getRow(15, 5, 20, back);
    for (unsigned char value : back)
        EXPECT_EQ(value, 77); // a run that pokes out reads nothing
    context->getRow(15, 10, 15, back);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(back[i], 105 + i);
    // Unlike putRow, setRow refuses a run that leaves the region instead of clipping it; column 10
    // still holds 105 afterwards.
    EXPECT_EQ(thrownType<ImageContextException>([&] { context->setRow(15, 5, 20, ImagePixel()); }),
              ImageContextException::kOutOfBounds);
    context->setRow(16, 100, 60, ImagePixel::plain(DataModelAttributes::kPixel8, 5)); // across a tile edge
    context.reset();
    const Flat pixels = pixelsOf(image.read({230, 170}, {0, 0}));
    // Each written run is checked at both ends and at the pixel just beyond each end.
    EXPECT_EQ(pixels.at(9, 15), 0u);
    EXPECT_EQ(pixels.at(10, 15), 105u);
    EXPECT_EQ(pixels.at(24, 15), 119u);
    EXPECT_EQ(pixels.at(25, 15), 0u);
    EXPECT_EQ(pixels.at(99, 16), 0u);
    EXPECT_EQ(pixels.at(100, 16), 5u);
    EXPECT_EQ(pixels.at(159, 16), 5u);
    EXPECT_EQ(pixels.at(160, 16), 0u);
}

TEST_F(ContextTest, StoresReachOtherContextsAndTiles)
{
    const DataModel gray = plainModelOf(DataModelAttributes::kBits8);
    Image image({400, 400}, &gray, ImagePixel(DataModelAttributes::kPixel8), DataModel::kTile128);
    std::unique_ptr<ImageContext> writer(image.createContext(ImageContext::kReadWrite, 1));
    std::unique_ptr<ImageContext> reader(image.createContext(ImageContext::kReadOnly, 4));
    // Brings the first tile into the reader's cache, so the 42 read later shows that an unchanged
    // copy is renewed after another context's store.
    EXPECT_EQ(reader->get8(5, 5), 0);
    writer->put8(5, 5, 42);
    EXPECT_EQ(reader->get8(5, 5), 0); // not stored yet
    writer->put8(200, 5, 43);         // capacity 1: the first tile goes back
    EXPECT_EQ(reader->get8(5, 5), 42);
    writer->flush();
    EXPECT_EQ(reader->get8(200, 5), 43);

    // A changed copy is kept and stored whole: the last writer of a tile wins.
    std::unique_ptr<ImageContext> second(image.createContext(ImageContext::kReadWrite, 2));
    second->put8(6, 6, 1);
    writer->put8(7, 7, 2);
    writer->flush();
    // The second context's copy has a change of its own, so the writer's store does not renew it.
    // Flushing it then puts its old 0 back at (7, 7).
    EXPECT_EQ(second->get8(7, 7), 0);
    second->flush();
    EXPECT_EQ(reader->get8(6, 6), 1);
    EXPECT_EQ(reader->get8(7, 7), 0);

    // A tile taken whole, changed and put back.
    unsigned char* data = nullptr;
    ASSERT_TRUE(writer->getTile(2, 1, data));
    // Tile row 2, column 1 starts at (128, 256), so row 3, column 4 within it is pixel (132, 259).
    // putTile stores it at once, without a flush.
    data[3 * 128 + 4] = 99;
    EXPECT_TRUE(writer->putTile());
    EXPECT_EQ(reader->get8(128 + 4, 256 + 3), 99);
    EXPECT_TRUE(reader->tileHasData(2, 1));
}

/// A read, write or clear of the image first stores what the contexts open for writing have changed, without the
/// caller flushing them: a read sees the stores, a write lays its rows over them, and a copy that a write replaced is
/// neither read nor stored again by its context.
TEST_F(ContextTest, ImageCallsStoreWhatWritersChanged)
{
    const DataModel rgb(DataModelAttributes::kModelRgb, DataModelAttributes::kDataUnsigned,
                        DataModelAttributes::kBits32, 32);
    constexpr std::uint64_t kClear = 0xFF000000, kBlock = 0xFF00FF00, kFirst = 0xFF112233, kSecond = 0xFF445566;
    // The 20 by 20 block covers columns 100 to 119 and rows 90 to 109, all in tile row 1, column
    // 1. Of the two pixels written below, (105, 95) is under the block and (10, 10) is in another
    // tile.
    const Offset at{100, 90};
    // A call that changes the image, with its name for the failure trace. The function takes over
    // the rows it is given.
    struct Write {
        const char* name;
        std::function<void(Image&, RowProviderInterface*)> run;
    };
    const Write writes[] = {
        {"paste", [&](Image& image, RowProviderInterface* rows) { image.paste(rows, at); }},
        {"blend", [&](Image& image, RowProviderInterface* rows) { image.blend(rows, at, 255); }},
        {"oriented paste",
         [&](Image& image, RowProviderInterface* rows) {
             // The block is square and of one colour, so any orientation gives the same expected
             // pixels.
             dynamic_cast<TiledImage&>(*Internal::getRep(&image)).pasteOriented(rows, at, 3);
         }},
        {"columnar paste", [&](Image& image, RowProviderInterface* rows) { image.columnarPaste(rows, at); }},
        {"clear",
         [&](Image& image, RowProviderInterface* rows) {
             // Clearing needs no rows, so the ones made for every call are freed here.
             delete rows;
             image.clear();
         }},
    };
    for (const Write& write : writes) {
        SCOPED_TRACE(write.name);
        const bool clears = std::string(write.name) == "clear";
        Image image({256, 200}, &rgb, ImagePixel::plain(rgb.pixelType(), kClear), DataModel::kTile64);
        // 256 by 200 pixels make 4 by 4 tiles, so a capacity of 16 holds them all. Nothing is
        // evicted, and the changes can reach the image only through its own calls.
        std::unique_ptr<ImageContext> context(image.createContext(ImageContext::kReadWrite, 16));
        context->put32(10, 10, kFirst);
        context->put32(105, 95, kFirst);
        EXPECT_EQ(pixelsOf(image.read({1, 1}, {10, 10})).at(0, 0), kFirst);
        EXPECT_EQ(pixelsOf(image.read({1, 1}, {105, 95})).at(0, 0), kFirst);

        context->put32(10, 10, kSecond); // outside the rows
        context->put32(105, 95, kSecond);
        write.run(image, new FlatRows(Flat(20, 20, kBlock), rgb));
        // After a clear, both changes are gone. After the other calls the block covers (105, 95),
        // while kSecond stays at (10, 10) because it was stored before the write.
        Flat expected(256, 200, kClear);
        if (!clears) {
            for (int y = at.y; y < at.y + 20; ++y)
                for (int x = at.x; x < at.x + 20; ++x)
                    expected.at(x, y) = kBlock;
            expected.at(10, 10) = kSecond;
        }
        EXPECT_EQ(pixelsOf(image.read({256, 200}, {0, 0})), expected);
        // The context must not answer from the copy it held before the write, which had kSecond
        // here.
        EXPECT_EQ(context->get32(105, 95), expected.at(105, 95));
        // If the replaced copy still counted as changed, destroying the context would store it
        // over the new pixels, and the second comparison would show it.
        context.reset();
        EXPECT_EQ(pixelsOf(image.read({256, 200}, {0, 0})), expected);
    }
}

} // namespace
