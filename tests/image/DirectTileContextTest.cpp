/*
 * Checks a direct tile context against pixels kept in plain memory, and checks when its entries
 * are written back. Single-value calls work on a limited number of cached entries, while getRow
 * and putRow go straight to the image's tiles, so a flush has to come between the two kinds of
 * access. One test mixes random calls over several depths and capacities; the other follows a few
 * tiles step by step and counts the stores with a reactor.
 */
#include "image/ContextTestSupport.h"
#include "image/DirectTileContextImp.h"
#include "image/ImageFixture.h"

#include <ovin/session/Internal.h>

#include <gtest/gtest.h>

#include <random>

using namespace Ovin;
using namespace Testing;
using Bits = DataModelAttributes::BitsPerPixel;

namespace {

/// Counts the tiles that writers store.
class StoreCounter final : public ImageReactorInterface {
public:
    void onModified(int, int) override { ++stores; }
    int stores = 0;
};

DataModel::TileSize tileFor(int bits)
{
    // Keeps the images of the random test several tiles wide and high: 1100 by 1030 at 1 bit makes
    // 3 by 3 tiles of 512, and 301 by 277 makes 3 by 3 of 128 or 5 by 5 of 64. That is more than
    // either capacity, so entries get evicted.
    return bits == 1 ? DataModel::kTile512 : bits <= 16 ? DataModel::kTile128 : DataModel::kTile64;
}

class DirectModel : public ImageSession, public ::testing::WithParamInterface<std::tuple<Bits, int>> {};

/// Random single values and runs through a direct context against a flat array; runs are checked after a flush,
/// since they bypass the entries.
TEST_P(DirectModel, EqualsFlatArray)
{
    const auto [bitsCode, capacity] = GetParam();
    const DataModel model = plainModelOf(bitsCode);
    const int bits = bitsOf(model);
    std::mt19937 random(static_cast<unsigned>(bits + capacity));
    const Size size = bits == 1 ? Size{1100, 1030} : Size{301, 277};
    Flat flat = randomFlat(random, size.width, size.height, bits);
    Image image(new FlatRows(flat, model), tileFor(bits));
    DirectTileContextImp context(Internal::getRep(&image), capacity);
    EXPECT_EQ(context.getPixelType(), model.pixelType());
    std::vector<unsigned char> row(std::size_t(DataModel::bytesPerRow(size.width, model.bitsPerPixel())) + 16);
    for (int step = 0; step < 3000; ++step) {
        const int y = int(random() % unsigned(size.height));
        const int x = int(random() % unsigned(size.width));
        const std::uint64_t value = (std::uint64_t(random()) << 32 | random()) & maskOf(bits);
        switch (random() % 4) {
        case 0: {
            ImagePixel pixel(model.pixelType());
            // Copies eight bytes at every depth, so the pixel must have room for that many; the
            // mask has already cleared the bits above the depth.
            std::memcpy(pixel.data(), &value, sizeof value);
            context.putPixel(x, y, pixel);
            flat.at(x, y) = value;
            break;
        }
        case 1: {
            ImagePixel pixel = context.getPixel(x, y);
            std::uint64_t read = 0;
            std::memcpy(&read, pixel.data(), sizeof read);
            ASSERT_EQ(read & maskOf(bits), flat.at(x, y));
            break;
        }
        case 2: { // a run, after the entries are flushed
            const int count = 1 + int(random() % unsigned(size.width - x));
            // A changed entry left unflushed could later be stored over the run. After the run,
            // getPixel in later steps must return the new values too.
            context.flush();
            // The values count up and wrap at the depth: at 8 bits a start of 254 gives 254, 255,
            // 0.
            for (int i = 0; i < count; ++i)
                putPixel(row.data(), i, bits, flat.at(x + i, y) = (value + i) & maskOf(bits));
            context.putRow(y, x, count, row.data());
            break;
        }
        default: {
            const int count = 1 + int(random() % unsigned(size.width - x));
            context.flush();
            context.getRow(y, x, count, row.data());
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(getPixel(row.data(), i, bits), flat.at(x + i, y));
        }
        }
    }
    context.flush();
    EXPECT_EQ(pixelsOf(image.read(size, {0, 0})), flat);
}

INSTANTIATE_TEST_SUITE_P(Depths, DirectModel,
                         ::testing::Combine(::testing::Values(DataModelAttributes::kBits1, DataModelAttributes::kBits8,
                                                              DataModelAttributes::kBits16,
                                                              DataModelAttributes::kBits32,
                                                              DataModelAttributes::kBits64),
                                            ::testing::Values(1, 3)));

using DirectTileContextTest = ImageSession;

TEST_F(DirectTileContextTest, EntriesAndTheirWriteBacks)
{
    const DataModel gray = plainModelOf(DataModelAttributes::kBits8);
    Image image({300, 300}, &gray, ImagePixel::plain(DataModelAttributes::kPixel8, 4), DataModel::kTile128);
    StoreCounter counter;
    image.addReactor(&counter);
    {
        // With a capacity of 1, touching a second tile evicts the first. The inner scope destroys
        // the context before the last store is counted.
        DirectTileContextImp context(Internal::getRep(&image), 1);
        EXPECT_EQ(context.get8(5, 5), 4); // a blank tile holds the clear colour
        context.put8(5, 5, 42);
        unsigned char run[1] = {};
        context.getRow(5, 5, 1, run);
        EXPECT_EQ(run[0], 4);               // not stored until flush or eviction
        EXPECT_EQ(context.get8(200, 5), 4); // the changed tile goes back once
        EXPECT_EQ(counter.stores, 1);
        // Eviction stores changed entries only: this read and the next each push out an unchanged
        // tile, so the count stays at 1.
        EXPECT_EQ(context.get8(5, 5), 42); // taken again, only read
        EXPECT_EQ(context.get8(200, 5), 4);
        EXPECT_EQ(counter.stores, 1);
        context.getRow(5, 5, 1, run);
        EXPECT_EQ(run[0], 42);

        using E = ImageContextException;
        unsigned char* data = nullptr;
        context.releaseTile();
        EXPECT_TRUE(context.putTile());
        ASSERT_TRUE(context.getTile(0, 2, data));
        EXPECT_EQ(data[0], 4);
        EXPECT_EQ(thrownType<E>([&] { context.getTile(0, 0, data); }), E::kTileAlreadyAllocated);
        EXPECT_EQ(thrownType<E>([&] { context.getRow(0, 0, 1, run); }), E::kTileAlreadyAllocated);
        // Tile row 0, column 2 starts at x = 256, so byte 1 is pixel (257, 0).
        data[1] = 77;
        EXPECT_TRUE(context.putTile());
        EXPECT_EQ(counter.stores, 2);
        EXPECT_TRUE(context.tileHasData(0, 2));
        EXPECT_FALSE(context.tileHasData(2, 2));
        EXPECT_EQ(thrownType<E>([&] { context.tileHasData(3, 0); }), E::kOutOfBounds);
        context.setOutOfBoundsBehavior(0);
        context.setOutOfBoundsColor(ImagePixel::plain(DataModelAttributes::kPixel8, 9));
        EXPECT_EQ(context.get8(257, 0), 77);
        // The tile is taken again with the 42 stored earlier, so storing it whole keeps both (5,
        // 5) and (6, 6).
        context.put8(6, 6, 43);
    }
    EXPECT_EQ(counter.stores, 3); // the last change goes back with the context
    // The counter is declared after the image and dies before it, so it must be removed while the
    // image can still call it.
    image.removeReactor(&counter);
    const Flat pixels = pixelsOf(image.read({300, 300}, {0, 0}));
    EXPECT_EQ(pixels.at(5, 5), 42u);
    EXPECT_EQ(pixels.at(6, 6), 43u);
    EXPECT_EQ(pixels.at(257, 0), 77u);
}

} // namespace
