#include "paging/PagerFixture.h"
#include "support/Thrown.h"

#include <ovin/base/FileIOException.h>
#include <ovin/image/Image.h>
#include <ovin/session/OVINSession.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace Testing;
using Ovin::FileIOException;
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

TEST_F(SessionPager, ASwapFileThatCannotBeMadeStopsTheSession)
{
    writeText(dir.file("taken"), "mine");
    auto thrown = thrownBy<FileIOException>([&] { newOVINSession(pathSpecifier(dir.file("taken")), 0); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->getExceptionType(), FileIOException::kPagingFailure0);
    EXPECT_EQ(OVINSession::Session(), nullptr);
    EXPECT_EQ(readText(dir.file("taken")), "mine");
}

} // namespace
