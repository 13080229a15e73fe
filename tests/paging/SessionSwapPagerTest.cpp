#include "codec/ScriptedCodec.h"
#include "paging/DelayLoadPageSystem.h"
#include "paging/DirectReadPagingSystem.h"
#include "paging/PagerFixture.h"
#include "support/Thrown.h"

#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/image/Image.h>
#include <ovin/paging/TemporaryFilePagingSystemException.h>
#include <ovin/session/OVINSession.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace Testing;
using Ovin::OVINSession;

namespace {

// The session with the library's own wiring, which a program that makes images gets.
struct SessionPager : ::testing::Test {
    SessionPager() { Ovin::Image linked; }
    ~SessionPager() override { deleteOVINSession(); }
    TempDir dir;
};

TEST_F(SessionPager, TheSessionPagesIntoItsSwapFilesAndRemovesThem)
{
    newOVINSession(pathSpecifier(dir.file("swap")), 1 << 20);
    OVINSession* session = OVINSession::Session();
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(std::filesystem::exists(dir.file("swap")));
    Ovin::PagingSystemInterface* pager = session->defaultPagingSystem();
    long long group = pager->newGroup(2, 2, 4096);
    long long block = pager->newBlock(group, 1, 1);
    auto tile = tileBytes(4096, group, 1, 1, 0);
    pager->storeBlock(group, block, tile.data());
    std::vector<unsigned char> back(4096);
    pager->getBlock(group, block, back.data());
    EXPECT_EQ(back, tile);
    pager->deleteBlock(group, block);

    session->setTileMemoryLimit(1600);
    EXPECT_EQ(session->getTileMemoryLimit(), 1600);
    EXPECT_EQ(session->jobManager(), dynamic_cast<Ovin::JobManager*>(pager));
    EXPECT_TRUE(session->appendPageFileLocation(pathSpecifier(dir.file("more")), 1 << 20));
    EXPECT_FALSE(session->appendPageFileLocation(pathSpecifier(dir.file("no/such/place")), 1 << 20));
    deleteOVINSession();
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The session starts without its swap file; only a store that needs room fails, with the library's own reason.
TEST_F(SessionPager, ASwapFileThatCannotBeMadeFailsOnlyTheStoresThatNeedIt)
{
    writeText(dir.file("taken"), "mine");
    ASSERT_NE(newOVINSession(pathSpecifier(dir.file("taken")), 0), nullptr);
    OVINSession* session = OVINSession::Session();
    ASSERT_NE(session, nullptr);
    Ovin::PagingSystemInterface* pager = session->defaultPagingSystem();
    const long long group = pager->newGroup(1, 1, 4096);
    const long long block = pager->newBlock(group, 0, 0);
    auto tile = tileBytes(4096, group, 0, 0, 0);
    auto thrown =
        thrownBy<Ovin::TemporaryFilePagingSystemException>([&] { pager->storeBlock(group, block, tile.data()); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->getExceptionType(), Ovin::TemporaryFilePagingSystemException::kFileNotCreated);
    EXPECT_EQ(messageOf(*thrown), "Unable to create temporary file " + dir.file("taken") + ": File exists");
    pager->deleteBlock(group, block);
    EXPECT_EQ(readText(dir.file("taken")), "mine");
}

// Delay-load and direct-read groups over file read descriptors, paging into the session's swap pager.
struct DescriptorPagers : SessionPager {
    DescriptorPagers()
    {
        newOVINSession(pathSpecifier(dir.file("swap")), 0);
        OVINSession::Session()->registerFormatCodec(fake);
        OVINSession::Session()->registerFormatCodec(scripted);
    }
    static Ovin::FileSpecifier fakeFile(const char* name)
    {
        return Ovin::FileSpecifier(Ovin::AsciiStringBuffer(name), Ovin::FileSpecifier::kPath);
    }

    Testing::FakeCodec fake;
    Testing::ScriptedCodec scripted;
};

TEST_F(DescriptorPagers, ADelayLoadGroupReadsItsOwnCopyOfTheFile)
{
    Ovin::FileReadDescriptor file(fakeFile("picture-150x100.fake"));
    Ovin::DelayLoadPageSystem pager(OVINSession::Session()->defaultPagingSystem());
    long long group =
        pager.getGroupId(&file, Ovin::DataModel::kTile64, {150, 100}, Ovin::DataModelAttributes::kBits8, true);
    ASSERT_FALSE(pager.isInvalidGroupId(group));
    file.close(); // the group's copy stays open
    std::vector<long long> blocks;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            blocks.push_back(pager.newBlock(group, row, column));
    std::vector<unsigned char> tiles(6 * 64 * 64);
    pager.getBlocks(group, 6, blocks.data(), tiles.data());
    for (int tile = 0; tile < 6; ++tile)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const int px = (tile % 3) * 64 + x, py = (tile / 3) * 64 + y;
                const int want = px < 150 && py < 100 ? (px + 3 * py) % 256 : 0;
                ASSERT_EQ(tiles[static_cast<std::size_t>(tile) * 4096 + y * 64 + x], want)
                    << "tile " << tile << " at " << x << ", " << y;
            }
    for (long long block : blocks)
        pager.deleteBlock(group, block);
    EXPECT_EQ(pager.groupCount(), 0);
    EXPECT_EQ(pager.getGroupId(nullptr, Ovin::DataModel::kTile64, {150, 100}, Ovin::DataModelAttributes::kBits8, false),
              -1);
}

TEST_F(DescriptorPagers, ADirectReadGroupNeedsAFrameWithTiles)
{
    Ovin::DirectReadPagingSystem pager;
    Ovin::FileReadDescriptor rows(fakeFile("picture-150x100.fake"));
    EXPECT_EQ(pager.getGroupId(&rows, Ovin::DataModel::kTile64, {150, 100}, Ovin::DataModelAttributes::kBits8), -1);

    scripted.frames[0].tileEdge = 64;
    scripted.frames[0].width = 150;
    scripted.frames[0].height = 100;
    Ovin::FileReadDescriptor tiled(fakeFile("scripted"));
    long long group = pager.getGroupId(&tiled, Ovin::DataModel::kTile64, {150, 100}, Ovin::DataModelAttributes::kBits8);
    ASSERT_NE(group, -1);
    long long block = pager.newBlock(group, 1, 2);
    std::vector<unsigned char> tile(64 * 64);
    // The scripted frame cannot deliver its tiles: that is a corrupt file, not a tile of zeros.
    auto thrown = thrownBy<Ovin::FormatCodecException>([&] { pager.getBlock(group, block, tile.data()); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->getExceptionType(), Ovin::FormatCodecException::kCorruptImageFile);
    pager.deleteBlock(group, block);
    EXPECT_EQ(pager.groupCount(), 0);
}

} // namespace
