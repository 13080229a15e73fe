#include "paging/DelayLoadPageSystem.h"
#include "paging/DirectReadPagingSystem.h"
#include "paging/FakeFrame.h"
#include "paging/PagerFixture.h"
#include "support/Thrown.h"

#include <ovin/codec/FormatCodecException.h>
#include <ovin/paging/TemporaryFilePagingSystemException.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Testing;
using Ovin::DataModel;
using Ovin::DataModelAttributes;
using Bytes = std::vector<unsigned char>;

namespace {

constexpr int kEdge = 256;
constexpr std::size_t kTileBytes = 256 * 256; // 8-bit pixels

/// A delay-load pager over a swap pager, with one 1000 x 700 image in tiles of 256: a grid of 4 x 3.
struct DelayLoad : ::testing::Test {
    long long makeGroup(bool keep)
    {
        long long group = pager.getGroupId(std::make_unique<FakeFile>(frame, closed), DataModel::kTile256,
                                           Ovin::Size{1000, 700}, DataModelAttributes::kBits8, keep);
        EXPECT_FALSE(pager.isInvalidGroupId(group));
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_EQ(pager.newBlock(group, row, column), row * 4 + column);
        return group;
    }
    Bytes read(long long group, std::vector<long long> blocks)
    {
        Bytes out(blocks.size() * kTileBytes, 0xEE);
        pager.getBlocks(group, static_cast<int>(blocks.size()), blocks.data(), out.data());
        return out;
    }
    static Bytes tiles(const std::vector<long long>& blocks)
    {
        Bytes all;
        for (long long block : blocks) {
            Bytes tile = expectedTile(1000, 700, kEdge, static_cast<int>(block / 4), static_cast<int>(block % 4));
            all.insert(all.end(), tile.begin(), tile.end());
        }
        return all;
    }

    PagerFixture swap;
    FakeFrame frame{1000, 700};
    bool closed = false;
    Ovin::DelayLoadPageSystem pager{swap.pager};
};

TEST_F(DelayLoad, TilesPastTheImageEdgeAreZero)
{
    long long group = makeGroup(false);
    Bytes tile(kTileBytes, 0xEE);
    pager.getBlock(group, 11, tile.data());
    EXPECT_EQ(tile, tiles({11}));
    // 232 columns and 188 rows of pixels; the rest is zero.
    EXPECT_NE(tile[187 * kEdge + 231], 0);
    EXPECT_EQ(tile[187 * kEdge + 232], 0);
    EXPECT_EQ(tile[188 * kEdge], 0);
}

TEST_F(DelayLoad, NeighboursInATileRowAreDecodedInOnePass)
{
    long long group = makeGroup(false);
    EXPECT_EQ(read(group, {0, 1, 2}), tiles({0, 1, 2}));
    EXPECT_EQ(frame.passes, 1);
    EXPECT_EQ(read(group, {3, 4}), tiles({3, 4})); // 3 ends a tile row, 4 starts the next
    EXPECT_EQ(frame.passes, 3);
    EXPECT_EQ(read(group, {9, 8}), tiles({9, 8})); // not left to right
    EXPECT_EQ(frame.passes, 5);
    // Without the keep flag nothing is kept: reading again decodes again, and no swap space is used.
    EXPECT_EQ(read(group, {0}), tiles({0}));
    EXPECT_EQ(frame.passes, 6);
    EXPECT_EQ(swap.pager->volume(0)->sectionsInUse(), 0);
    EXPECT_FALSE(pager.isWriteable(group));
    EXPECT_EQ(frame.iteratorsAlive, 0);
}

TEST_F(DelayLoad, KeptTilesAreDecodedOnceAndStoredOnesWin)
{
    long long group = makeGroup(true);
    EXPECT_TRUE(pager.isWriteable(group));
    EXPECT_EQ(read(group, {1, 2}), tiles({1, 2}));
    EXPECT_EQ(frame.passes, 1);

    Bytes stored(2 * kTileBytes);
    for (std::size_t i = 0; i < stored.size(); ++i)
        stored[i] = static_cast<unsigned char>(i * 31 + 5);
    std::vector<long long> written = {5, 9};
    pager.storeBlocks(group, written.data(), 2, stored.data());

    // Loaded and not loaded tiles alternate: each gets its bytes at its place.
    Bytes got = read(group, {0, 1, 2, 5, 6, 7, 9});
    EXPECT_EQ(frame.passes, 3); // tile 0, then tiles 6 and 7
    Bytes expected = tiles({0, 1, 2});
    expected.insert(expected.end(), stored.begin(), stored.begin() + kTileBytes);
    Bytes middle = tiles({6, 7});
    expected.insert(expected.end(), middle.begin(), middle.end());
    expected.insert(expected.end(), stored.begin() + kTileBytes, stored.end());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(read(group, {0, 1, 2, 6, 7}), tiles({0, 1, 2, 6, 7}));
    EXPECT_EQ(frame.passes, 3);
}

// A job reading through a kept group hands the group its own buffer, which the group fills and stores into the swap
// pager; the band must still be in the job's buffer afterwards, for a first load and for a load of kept tiles.
TEST_F(DelayLoad, AJobReadingThroughAKeptGroupFindsEachBandInItsBuffer)
{
    long long group = makeGroup(true);
    RowJob job(swap.pager, 3, 4, static_cast<int>(kTileBytes));
    for (int pass = 0; pass < 2; ++pass)
        for (long long row = 0; row < 3; ++row) {
            std::vector<long long> band = {row * 4, row * 4 + 1, row * 4 + 2, row * 4 + 3};
            Ovin::TileMemoryBlock* memory = job.getMemory();
            ASSERT_EQ(memory->tiles, 4);
            pager.getBlocks(group, 4, band.data(), static_cast<unsigned char*>(memory->memory));
            const auto* got = static_cast<const unsigned char*>(memory->memory);
            EXPECT_EQ(Bytes(got, got + 4 * kTileBytes), tiles(band)) << "pass " << pass << " row " << row;
            job.releaseMemory(memory);
        }
    EXPECT_EQ(frame.passes, 3);
}

// A kept group that never gets a block makes nothing in the swap pager, and can be let go.
TEST_F(DelayLoad, AGroupWithoutBlocksCanBeLetGoAndLeavesNoSwapGroup)
{
    long long group = pager.getGroupId(std::make_unique<FakeFile>(frame, closed), DataModel::kTile256,
                                       Ovin::Size{1000, 700}, DataModelAttributes::kBits8, true);
    ASSERT_FALSE(pager.isInvalidGroupId(group));
    pager.releaseGroup(group);
    EXPECT_TRUE(closed);
    EXPECT_EQ(pager.groupCount(), 0);
    pager.releaseGroup(group); // no longer a group: nothing happens
    EXPECT_EQ(swap.pager->newGroup(1, 1, 16), 0);
}

TEST_F(DelayLoad, AFailedLoadMarksNothingAndIsTriedAgain)
{
    long long group = makeGroup(true);
    frame.failAtRow = 300;
    EXPECT_THROW(read(group, {4, 5}), std::runtime_error);
    EXPECT_EQ(frame.iteratorsAlive, 0);
    frame.failAtRow = -1;
    EXPECT_EQ(read(group, {4, 5}), tiles({4, 5}));
    EXPECT_EQ(frame.passes, 2);
}

TEST_F(DelayLoad, TheGroupGoesWithItsLastBlockAndGivesBackItsSwapBlocks)
{
    long long group = makeGroup(true);
    long long swapGroup = -1;
    pager.getDefaultPagerGroupId(group, swapGroup);
    read(group, {0});
    for (long long block = 0; block < 11; ++block)
        pager.deleteBlock(group, block);
    EXPECT_FALSE(closed);
    EXPECT_EQ(pager.groupCount(), 1);
    pager.deleteBlock(group, 11);
    EXPECT_TRUE(closed);
    EXPECT_EQ(pager.groupCount(), 0);
    // Every swap block it made, stored or not, went back, so the swap pager freed the group.
    EXPECT_EQ(swap.pager->newGroup(1, 1, 16), swapGroup);
    EXPECT_EQ(pager.newGroup(2, 2, 16), pager.invalidGroupId());
}

TEST_F(DelayLoad, TilesMovedToTheSwapPagerKeepTheirPixels)
{
    long long group = makeGroup(true);
    long long swapGroup = -1;
    pager.getDefaultPagerGroupId(group, swapGroup);
    Bytes stored(kTileBytes, 0x42);
    pager.storeBlock(group, 3, stored.data());
    Bytes scratch(kTileBytes);
    std::vector<long long> moved(12);
    for (long long block = 0; block < 12; ++block)
        pager.moveBlockToDefaultPager(group, block, scratch.data(), moved[block]);
    EXPECT_TRUE(closed);
    EXPECT_EQ(frame.passes, 11);
    for (long long block = 0; block < 12; ++block) {
        Bytes tile(kTileBytes);
        swap.pager->getBlock(swapGroup, moved[block], tile.data());
        EXPECT_EQ(tile, block == 3 ? stored : tiles({block})) << block;
    }
}

TEST_F(DelayLoad, UnusableRequestsGiveTheInvalidGroup)
{
    auto make = [&](DataModel::TileSize size, Ovin::Size image) {
        return pager.getGroupId(std::make_unique<FakeFile>(frame, closed), size, image, DataModelAttributes::kBits8,
                                false);
    };
    EXPECT_EQ(make(DataModel::kTileDefault, {100, 100}), -1);
    EXPECT_EQ(make(DataModel::kTile64, {0, 100}), -1);
    EXPECT_EQ(make(DataModel::kTile64, {0x7FFFFFFF, 64}), -1); // a band of tiles would not fit in memory
    EXPECT_TRUE(closed);
    EXPECT_TRUE(thrownBy<Ovin::TemporaryFilePagingSystemException>([&] { pager.newBlock(12345, 0, 0); }));
}

/// A direct-read pager over one 1000 x 700 image stored in tiles of 256: a grid of 4 x 3.
struct DirectRead : ::testing::Test {
    long long makeGroup()
    {
        long long group = pager.getGroupId(std::make_unique<FakeFile>(frame, closed), DataModel::kTile256,
                                           Ovin::Size{1000, 700}, DataModelAttributes::kBits8);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                pager.newBlock(group, row, column);
        return group;
    }

    FakeFrame frame{1000, 700, kEdge};
    bool closed = false;
    Ovin::DirectReadPagingSystem pager;
};

TEST_F(DirectRead, BlocksAreTheFilesTilesInOrder)
{
    long long group = makeGroup();
    Bytes tile(kTileBytes);
    pager.getBlock(group, 7, tile.data());
    EXPECT_EQ(frame.tilesRead, (std::vector<std::pair<unsigned, unsigned>>{{1, 3}}));
    EXPECT_EQ(tile, expectedTile(1000, 700, kEdge, 1, 3));

    std::vector<long long> blocks = {2, 0, 5};
    Bytes three(3 * kTileBytes);
    pager.getBlocks(group, 3, blocks.data(), three.data());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Bytes(three.begin() + i * kTileBytes, three.begin() + (i + 1) * kTileBytes),
                  expectedTile(1000, 700, kEdge, static_cast<int>(blocks[i] / 4), static_cast<int>(blocks[i] % 4)));

    // Nothing is kept: stores are ignored and every read goes to the file.
    Bytes other(kTileBytes, 9);
    pager.storeBlock(group, 7, other.data());
    pager.getBlock(group, 7, tile.data());
    EXPECT_EQ(tile, expectedTile(1000, 700, kEdge, 1, 3));
    EXPECT_FALSE(pager.isWriteable(group));
    EXPECT_TRUE(pager.isInvalidGroupId(-1));
    EXPECT_FALSE(pager.isInvalidGroupId(group));
    EXPECT_EQ(pager.newGroup(3, 4, 16), -1);
}

TEST_F(DirectRead, AnUnreadableTileIsACorruptFile)
{
    long long group = makeGroup();
    frame.tilesFail = true;
    Bytes tile(kTileBytes);
    auto thrown = thrownBy<Ovin::FormatCodecException>([&] { pager.getBlock(group, 4, tile.data()); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->getExceptionType(), Ovin::FormatCodecException::kCorruptImageFile);
}

TEST_F(DirectRead, TheGroupGoesWithItsLastBlock)
{
    long long group = makeGroup();
    for (long long block = 1; block < 12; ++block)
        pager.deleteBlock(group, block);
    pager.deleteBlock(group, 1); // already gone
    EXPECT_FALSE(closed);
    pager.deleteBlock(group, 0);
    EXPECT_TRUE(closed);
    EXPECT_EQ(pager.groupCount(), 0);
}

TEST_F(DirectRead, OnlyAGroupWithoutBlocksInUseCanBeLetGo)
{
    long long group = makeGroup();
    pager.releaseGroup(group);
    EXPECT_FALSE(closed);
    for (long long block = 0; block < 12; ++block)
        pager.deleteBlock(group, block);
    EXPECT_TRUE(closed);

    bool unusedClosed = false;
    group = pager.getGroupId(std::make_unique<FakeFile>(frame, unusedClosed), DataModel::kTile256,
                             Ovin::Size{1000, 700}, DataModelAttributes::kBits8);
    pager.releaseGroup(group);
    EXPECT_TRUE(unusedClosed);
    EXPECT_EQ(pager.groupCount(), 0);
}

TEST_F(DirectRead, TilesReadAgainAreKeptWithinTheBudget)
{
    // Sixteen shards of two tiles each: a tile's shard keeps at most two.
    pager.setKeptBytes(16 * 2 * static_cast<long long>(kTileBytes));
    long long group = makeGroup();
    Bytes tile(kTileBytes);
    auto readsOf = [&](unsigned row, unsigned column) {
        return std::count(frame.tilesRead.begin(), frame.tilesRead.end(), std::make_pair(row, column));
    };
    // A tile read alone is decoded once and kept; then copied.
    for (int i = 0; i < 4; ++i) {
        pager.getBlock(group, 7, tile.data());
        EXPECT_EQ(tile, expectedTile(1000, 700, kEdge, 1, 3));
    }
    EXPECT_EQ(readsOf(1, 3), 1);
    EXPECT_EQ(pager.keptTiles(), 1u);

    // Tiles read in a longer row are kept only when read for the second time.
    std::vector<long long> row = {0, 1, 2, 3, 4, 5};
    Bytes six(6 * kTileBytes);
    for (int pass = 0; pass < 3; ++pass) {
        pager.getBlocks(group, 6, row.data(), six.data());
        EXPECT_EQ(Bytes(six.begin() + 5 * kTileBytes, six.end()), expectedTile(1000, 700, kEdge, 1, 1));
        EXPECT_EQ(pager.keptTiles(), pass == 0 ? 1u : 7u);
    }
    EXPECT_EQ(readsOf(0, 2), 2);

    // Every tile read twice: no shard keeps more than its share, and what is kept is the file's.
    for (int pass = 0; pass < 3; ++pass)
        for (long long block = 0; block < 12; ++block) {
            pager.getBlock(group, block, tile.data());
            EXPECT_EQ(tile, expectedTile(1000, 700, kEdge, static_cast<int>(block / 4), static_cast<int>(block % 4)));
        }
    EXPECT_LE(pager.keptTiles(), 12u);
    EXPECT_GE(pager.keptTiles(), 8u);

    // Stores are still ignored, and the kept tiles go with their group.
    Bytes other(kTileBytes, 9);
    pager.storeBlock(group, 7, other.data());
    pager.getBlock(group, 7, tile.data());
    EXPECT_EQ(tile, expectedTile(1000, 700, kEdge, 1, 3));
    for (long long block = 0; block < 12; ++block)
        pager.deleteBlock(group, block);
    EXPECT_EQ(pager.keptTiles(), 0u);

    // A smaller budget lets go of what no longer fits; none keeps nothing.
    group = makeGroup();
    for (int pass = 0; pass < 2; ++pass)
        for (long long block = 0; block < 12; ++block)
            pager.getBlock(group, block, tile.data());
    pager.setKeptBytes(0);
    EXPECT_EQ(pager.keptTiles(), 0u);
    frame.tilesRead.clear();
    pager.getBlock(group, 7, tile.data());
    pager.getBlock(group, 7, tile.data());
    EXPECT_EQ(readsOf(1, 3), 2);
    EXPECT_EQ(tile, expectedTile(1000, 700, kEdge, 1, 3));
}

TEST_F(DirectRead, AFrameWithoutTilesGivesNoGroup)
{
    struct RowsOnly final : Ovin::PagedFile {
        Ovin::ReadImageFileFrameInterface* frame() override { return nullptr; }
    };
    EXPECT_EQ(
        pager.getGroupId(std::make_unique<RowsOnly>(), DataModel::kTile256, {1000, 700}, DataModelAttributes::kBits8),
        -1);
}

} // namespace
