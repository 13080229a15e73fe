#include "paging/PagerFixture.h"
#include "support/Thrown.h"

#include <ovin/base/FileIOException.h>
#include <ovin/paging/AddPagingVolumeInterface.h>
#include <ovin/paging/TemporaryFilePagingSystemException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <tuple>

using namespace Testing;
using Ovin::FileIOException;
using Ovin::TemporaryFilePagingSystemException;
using Ovin::TemporaryPagingAndJobManager;
using Bytes = std::vector<unsigned char>;

namespace {

constexpr auto id = TemporaryPagingAndJobManager::blockId;

TEST(SwapPager, GroupIdsAndWriteability)
{
    PagerFixture fixture;
    auto* pager = fixture.pager;
    EXPECT_FALSE(pager->isWriteable(-1));
    EXPECT_TRUE(pager->isWriteable(0));
    EXPECT_TRUE(pager->isWriteable(12345));
    EXPECT_EQ(pager->invalidGroupId(), -1);
    EXPECT_TRUE(pager->isInvalidGroupId(-1));
    EXPECT_FALSE(pager->isInvalidGroupId(0));
    EXPECT_EQ(pager->newGroup(0, 4, 64), -1);
    EXPECT_EQ(pager->newGroup(4, 4, -1), -1);

    long long group = pager->newGroup(2, 3, 64);
    EXPECT_EQ(group, 0);
    long long block = pager->newBlock(group, 1, 2);
    EXPECT_EQ(block, (2LL << 32) | 1);
    EXPECT_EQ(pager->newGroup(2, 3, 64), 1);
    pager->deleteBlock(group, block);
    EXPECT_EQ(pager->newGroup(5, 5, 64), 0); // the freed entry is reused

    EXPECT_TRUE(thrownBy<TemporaryFilePagingSystemException>([&] { pager->newBlock(group, 5, 0); }));
    EXPECT_TRUE(thrownBy<TemporaryFilePagingSystemException>([&] { pager->newBlock(7, 0, 0); }));
    unsigned char tile[64];
    EXPECT_TRUE(thrownBy<TemporaryFilePagingSystemException>([&] { pager->getBlock(group, id(0, 9), tile); }));
    pager->deleteBlock(-1, 0);
    pager->deleteBlock(group, id(-3, 0));
}

TEST(SwapPager, ATileRowOwnsOneSectionWithItsTilesInColumnOrder)
{
    PagerFixture fixture(1 << 20);
    auto* pager = fixture.pager;
    long long group = pager->newGroup(4, 5, 4096);
    long long block = pager->newBlock(group, 2, 3);
    Bytes tile = tileBytes(4096, group, 2, 3, 0);
    pager->storeBlock(group, block, tile.data());

    auto* volume = pager->volume(0);
    EXPECT_EQ(volume->freeRanges(), (std::map<long long, long long>{{20480, (1 << 20) - 20480}}));
    std::string file = fixture.runTime.contents(volume->file());
    ASSERT_EQ(file.size(), 12288u + 4096u);
    EXPECT_EQ(Bytes(file.begin() + 12288, file.end()), tile);

    Bytes back(4096);
    pager->getBlock(group, block, back.data());
    EXPECT_EQ(back, tile);
    pager->deleteBlock(group, block);
    EXPECT_EQ(volume->freeRanges(), (std::map<long long, long long>{{0, 1 << 20}}));
}

TEST(SwapPager, AGroupLivesWhileAnyRowCountsABlock)
{
    PagerFixture fixture;
    auto* pager = fixture.pager;
    long long group = pager->newGroup(3, 2, 256);
    long long stored = pager->newBlock(group, 0, 0);
    long long blank = pager->newBlock(group, 2, 1); // a tile not stored yet, as copies of blank tiles hold
    Bytes tile = tileBytes(256, group, 0, 0, 1);
    pager->storeBlock(group, stored, tile.data());
    pager->deleteBlock(group, stored);
    EXPECT_FALSE(pager->rowHasSection(group, 0));

    // The group is still there: no other group takes its entry, and the blank tile can be stored.
    long long other = pager->newGroup(3, 2, 256);
    EXPECT_NE(other, group);
    Bytes later = tileBytes(256, group, 2, 1, 2);
    pager->storeBlock(group, blank, later.data());
    Bytes back(256);
    pager->getBlock(group, blank, back.data());
    EXPECT_EQ(back, later);
    pager->deleteBlock(group, blank);
    EXPECT_EQ(pager->newGroup(1, 1, 16), group);
}

TEST(SwapPager, RequestsSplitIntoRunsAndUnstoredTilesReadAsZero)
{
    PagerFixture fixture;
    auto* pager = fixture.pager;
    const int bytes = 128;
    long long group = pager->newGroup(3, 6, bytes);
    std::vector<long long> ids;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 6; ++column)
            ids.push_back(pager->newBlock(group, row, column));
    // Row 0 stored whole in one request, row 1 in part, row 2 not at all.
    Bytes row0;
    for (int column = 0; column < 6; ++column) {
        Bytes tile = tileBytes(bytes, group, 0, column, 0);
        row0.insert(row0.end(), tile.begin(), tile.end());
    }
    pager->storeBlocks(group, ids.data(), 6, row0.data());
    Bytes tile13 = tileBytes(bytes, group, 1, 3, 0);
    pager->storeBlock(group, id(1, 3), tile13.data());

    // Mixed rows, a skipped column, a backward step and tiles never stored.
    const std::vector<long long> wanted = {id(0, 4), id(0, 5), id(1, 3), id(1, 4), id(0, 1), id(0, 0), id(2, 2)};
    Bytes out(wanted.size() * bytes, 0xEE);
    long long readsBefore = pager->readsIssued();
    pager->getBlocks(group, static_cast<int>(wanted.size()), wanted.data(), out.data());
    EXPECT_EQ(pager->readsIssued() - readsBefore, 4); // (0,4-5), (1,3-4), (0,1), (0,0); row 2 has no section
    Bytes zeros(bytes, 0);
    auto slot = [&](int i) { return Bytes(out.begin() + i * bytes, out.begin() + (i + 1) * bytes); };
    EXPECT_EQ(slot(0), tileBytes(bytes, group, 0, 4, 0));
    EXPECT_EQ(slot(1), tileBytes(bytes, group, 0, 5, 0));
    EXPECT_EQ(slot(2), tile13);
    EXPECT_EQ(slot(3), zeros);
    EXPECT_EQ(slot(4), tileBytes(bytes, group, 0, 1, 0));
    EXPECT_EQ(slot(5), tileBytes(bytes, group, 0, 0, 0));
    EXPECT_EQ(slot(6), zeros);
    EXPECT_EQ(fixture.runTime.ticketsOut(), 0);
}

TEST(SwapPager, VolumesTakeThreeQuartersOfTheFreeRoomAndKeepTheirSize)
{
    PagerFixture fixture;
    auto* pager = fixture.pager;
    for (auto [free, expected] : {std::pair{1000000LL, 750000LL}, std::pair{1000002LL, 750002LL}}) {
        fixture.runTime.setFreeBytes(free);
        int index = fixture.addVolume(0, "v" + std::to_string(free));
        ASSERT_GT(index, 0);
        EXPECT_EQ(pager->volume(index)->size(), expected);
        EXPECT_FALSE(pager->setVolumeLimit(index, 10));
        EXPECT_EQ(pager->volume(index)->size(), expected);
    }
    EXPECT_FALSE(pager->setVolumeLimit(99, 10));
}

// A first swap file that cannot be made leaves a pager without one: groups that are never stored need none, and
// the first store that needs room fails with the path and the system's reason. A file in the way stays as it was.
TEST(SwapPager, AFirstSwapFileThatCannotBeMadeFailsOnlyTheStoresWithTheReason)
{
    TempDir dir;
    writeText(dir.file("taken"), "mine");
    struct Case {
        std::string file;
        long long free;
        const char* reason;
    };
    for (const auto& [file, free, reason] : {Case{dir.file("taken"), 1 << 30, "File exists"},
                                             Case{dir.file("no/such/dir"), 1 << 30, "No such file or directory"},
                                             Case{dir.file("full"), 0, "No space left on device"}}) {
        TestRunTime runTime;
        runTime.setFreeBytes(free);
        Ovin::JobManager* manager = Ovin::makeJobManager(&runTime);
        auto* pager = Ovin::makeTemporaryFilePagingSystem(manager, pathSpecifier(file));
        ASSERT_NE(pager, nullptr) << file;
        EXPECT_EQ(dynamic_cast<TemporaryPagingAndJobManager*>(pager)->volumeCount(), 0) << file;
        const long long group = pager->newGroup(2, 2, 64);
        const long long block = pager->newBlock(group, 0, 0);
        Bytes tile = tileBytes(64, group, 0, 0, 0);
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto thrown =
                thrownBy<TemporaryFilePagingSystemException>([&] { pager->storeBlock(group, block, tile.data()); });
            ASSERT_TRUE(thrown) << file;
            EXPECT_EQ(thrown->getExceptionType(), TemporaryFilePagingSystemException::kFileNotCreated) << file;
            EXPECT_EQ(messageOf(*thrown), "Unable to create temporary file " + file + ": " + reason);
        }
        // A swap file added later takes the store.
        runTime.setFreeBytes(1 << 30);
        int index = -1;
        ASSERT_TRUE(
            pager->addVolume(pathSpecifier(dir.file("later-" + std::to_string(free) + reason)), 1 << 20, index));
        pager->storeBlock(group, block, tile.data());
        Bytes back(64);
        pager->getBlock(group, block, back.data());
        EXPECT_EQ(back, tile) << file;
        pager->deleteBlock(group, block);
        Ovin::destroyTemporaryFilePagingSystem(pager);
        EXPECT_EQ(runTime.openFiles(), 0) << file;
    }
    EXPECT_EQ(readText(dir.file("taken")), "mine");

    TestRunTime runTime;
    Ovin::JobManager* manager = Ovin::makeJobManager(&runTime);
    auto* pager = Ovin::makeTemporaryFilePagingSystem(manager, pathSpecifier(dir.file("good")));
    ASSERT_NE(pager, nullptr);
    EXPECT_EQ(static_cast<Ovin::JobManager*>(dynamic_cast<TemporaryPagingAndJobManager*>(pager)), manager);
    Ovin::destroyJobManager(manager); // does nothing
    Ovin::destroyTemporaryFilePagingSystem(pager);
    EXPECT_EQ(runTime.openFiles(), 0);
}

class Volumes final : public Ovin::AddPagingVolumeInterface {
public:
    Volumes(TempDir& dir, int offers) : dir_(dir), offers_(offers) {}
    bool requestVolume(int bytesNeeded, Ovin::FileSpecifier& file, long long& bytes) override
    {
        asked.push_back(bytesNeeded);
        if (offers_-- <= 0)
            return false;
        file = pathSpecifier(dir_.file("more" + std::to_string(asked.size())));
        bytes = 2LL * bytesNeeded;
        return true;
    }
    std::vector<int> asked;

private:
    TempDir& dir_;
    int offers_;
};

TEST(SwapPager, AFullSwapAsksForAnotherFileAndThenThrowsLeavingTilesIntact)
{
    const int bytes = 1000;
    PagerFixture fixture(3 * 4 * bytes); // room for three rows of four tiles
    auto* pager = fixture.pager;
    Volumes volumes(fixture.dir, 1);
    EXPECT_EQ(pager->setAddPagingVolumeInterface(&volumes), nullptr);
    long long group = pager->newGroup(8, 4, bytes);
    std::vector<std::vector<long long>> rows(8);
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 4; ++column)
            rows[row].push_back(pager->newBlock(group, row, column));
    auto store = [&](int row, int version) {
        Bytes data;
        for (int column = 0; column < 4; ++column) {
            Bytes tile = tileBytes(bytes, group, row, column, version);
            data.insert(data.end(), tile.begin(), tile.end());
        }
        pager->storeBlocks(group, rows[row].data(), 4, data.data());
        return data;
    };
    std::map<int, Bytes> stored;
    for (int row = 0; row < 5; ++row)
        stored[row] = store(row, 0);
    EXPECT_EQ(volumes.asked, (std::vector<int>{4 * bytes}));
    EXPECT_EQ(pager->volumeCount(), 2);

    auto thrown = thrownBy<TemporaryFilePagingSystemException>([&] { store(5, 0); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->getExceptionType(), TemporaryFilePagingSystemException::kSwapFull);
    EXPECT_EQ(volumes.asked.size(), 2u);
    // A request that spans a row with room and one without changes neither.
    std::vector<long long> both = {rows[0][0], rows[6][0]};
    Bytes two(2 * bytes, 0x11);
    EXPECT_TRUE(
        thrownBy<TemporaryFilePagingSystemException>([&] { pager->storeBlocks(group, both.data(), 2, two.data()); }));
    for (auto& [row, data] : stored) {
        Bytes back(data.size());
        pager->getBlocks(group, 4, rows[row].data(), back.data());
        EXPECT_EQ(back, data) << row;
    }
    // Freeing a row makes room again.
    for (long long block : rows[1])
        pager->deleteBlock(group, block);
    stored.erase(1);
    EXPECT_NO_THROW(stored[5] = store(5, 1));
    EXPECT_EQ(pager->setAddPagingVolumeInterface(nullptr), &volumes);
}

TEST(SwapPager, FailedTransfersThrowAndNeverPassStaleBytes)
{
    for (bool onIssue : {false, true}) {
        SCOPED_TRACE(onIssue ? "failing on issue" : "failing when redeemed");
        PagerFixture fixture;
        auto* pager = fixture.pager;
        fixture.runTime.setFailOnIssue(onIssue);
        const int bytes = 512;
        long long group = pager->newGroup(2, 4, bytes);
        std::vector<long long> ids;
        ids.reserve(4);
        for (int column = 0; column < 4; ++column)
            ids.push_back(pager->newBlock(group, 0, column));
        Bytes first = tileBytes(bytes, group, 0, 1, 0);
        pager->storeBlock(group, ids[1], first.data());

        bool failWrites = true, failReads = false;
        fixture.runTime.setFault([&](bool write, long long, unsigned, int) { return write ? failWrites : failReads; });
        Bytes second = tileBytes(bytes, group, 0, 1, 1);
        auto thrown = thrownBy<FileIOException>([&] { pager->storeBlock(group, ids[1], second.data()); });
        ASSERT_TRUE(thrown);
        EXPECT_EQ(thrown->getExceptionType(), FileIOException::kSwapTransfer);
        EXPECT_EQ(fixture.runTime.ticketsOut(), 0);

        // The tile may hold either version now: reading it throws rather than guess.
        failWrites = false;
        Bytes back(bytes);
        EXPECT_TRUE(thrownBy<FileIOException>([&] { pager->getBlock(group, ids[1], back.data()); }));
        Bytes row(4 * bytes);
        EXPECT_TRUE(thrownBy<FileIOException>([&] { pager->getBlocks(group, 4, ids.data(), row.data()); }));

        // Storing it again mends it.
        pager->storeBlock(group, ids[1], second.data());
        pager->getBlock(group, ids[1], back.data());
        EXPECT_EQ(back, second);

        failReads = true;
        EXPECT_TRUE(thrownBy<FileIOException>([&] { pager->getBlock(group, ids[1], back.data()); }));
        EXPECT_TRUE(thrownBy<FileIOException>([&] { pager->getBlocks(group, 4, ids.data(), row.data()); }));
        EXPECT_EQ(fixture.runTime.ticketsOut(), 0);
        failReads = false;
        pager->getBlock(group, ids[1], back.data());
        EXPECT_EQ(back, second);
    }
}

// A swap pager used at random equals a map from tiles to bytes: over several groups and volumes, with single and
// batched transfers, deletes and re-stores, and, when `faultPercent` is above 0, failing transfers.
void compareWithAMap(int faultPercent, unsigned seed)
{
    const int bytes = 96;
    const int columns = 5;
    PagerFixture fixture(3LL * columns * bytes);
    auto* pager = fixture.pager;
    fixture.addVolume(4LL * columns * bytes, "second");
    fixture.addVolume(200LL * columns * bytes, "third");
    std::mt19937 random(seed);
    std::uint64_t transfers = 0;
    bool faults = false;
    fixture.runTime.setFault([&](bool, long long, unsigned, int) {
        return faults && (++transfers * 2654435761u >> 7) % 100 < static_cast<unsigned>(faultPercent);
    });
    fixture.runTime.setFailOnIssue(seed % 2 == 1);

    enum class Kind { kBlank, kStored, kLost };
    struct Tile {
        Kind kind = Kind::kBlank;
        Bytes bytes;
    };
    using Place = std::tuple<long long, int, int>;
    std::map<Place, Tile> model;
    std::map<long long, int> groupRows;
    int version = 0;
    bool spilled = false;

    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto livePlaces = [&](long long group) {
        std::vector<Place> places;
        for (auto& [place, tile] : model)
            if (std::get<0>(place) == group)
                places.push_back(place);
        return places;
    };
    auto check = [&](long long group, const std::vector<Place>& places, const Bytes& out) {
        for (std::size_t i = 0; i < places.size(); ++i) {
            const Tile& tile = model[places[i]];
            Bytes got(out.begin() + i * bytes, out.begin() + (i + 1) * bytes);
            ASSERT_EQ(got, tile.kind == Kind::kStored ? tile.bytes : Bytes(bytes, 0))
                << "group " << group << " row " << std::get<1>(places[i]) << " column " << std::get<2>(places[i]);
        }
    };

    for (int step = 0; step < 3000; ++step) {
        if (groupRows.size() < 4) {
            int rows = 1 + pick(6);
            long long group = pager->newGroup(rows, columns, bytes);
            ASSERT_FALSE(groupRows.count(group));
            groupRows[group] = rows;
        }
        auto chosen = std::next(groupRows.begin(), pick(static_cast<int>(groupRows.size())));
        const long long group = chosen->first;
        const int rows = chosen->second;
        std::vector<Place> live = livePlaces(group);
        faults = faultPercent > 0;
        int action = pick(10);
        if (live.empty() || action < 2) {
            Place place{group, pick(rows), pick(columns)};
            if (!model.count(place)) {
                pager->newBlock(group, std::get<1>(place), std::get<2>(place));
                model[place] = Tile{};
            }
        } else if (action < 5) {
            // Store a run of one row, or a scattered set.
            std::vector<Place> places;
            if (action == 4) {
                for (int i = 0, n = 1 + pick(4); i < n; ++i)
                    places.push_back(live[pick(static_cast<int>(live.size()))]);
                std::sort(places.begin(), places.end());
                places.erase(std::unique(places.begin(), places.end()), places.end());
            } else {
                auto [g, row, column] = live[pick(static_cast<int>(live.size()))];
                for (int c = column; c < columns && model.count({g, row, c}); ++c)
                    places.push_back({g, row, c});
            }
            Bytes data;
            std::vector<long long> ids;
            std::vector<Bytes> tiles;
            for (auto& [g, row, column] : places) {
                tiles.push_back(tileBytes(bytes, g, row, column, ++version));
                data.insert(data.end(), tiles.back().begin(), tiles.back().end());
                ids.push_back(id(row, column));
            }
            try {
                if (ids.size() == 1 && pick(2))
                    pager->storeBlock(group, ids[0], data.data());
                else
                    pager->storeBlocks(group, ids.data(), static_cast<int>(ids.size()), data.data());
                for (std::size_t i = 0; i < places.size(); ++i)
                    model[places[i]] = {Kind::kStored, tiles[i]};
            } catch (FileIOException* failure) {
                delete failure;
                // Each tile now holds the new bytes or reads as lost; never the old ones.
                for (std::size_t i = 0; i < places.size(); ++i)
                    model[places[i]] = {Kind::kLost, tiles[i]};
            } catch (TemporaryFilePagingSystemException* full) {
                delete full;
            }
        } else if (action < 8) {
            std::vector<Place> places;
            for (int i = 0, n = 1 + pick(7); i < n; ++i)
                places.push_back(live[pick(static_cast<int>(live.size()))]);
            bool lost =
                std::any_of(places.begin(), places.end(), [&](auto& p) { return model[p].kind == Kind::kLost; });
            std::vector<long long> ids;
            ids.reserve(places.size());
            for (auto& [g, row, column] : places)
                ids.push_back(id(row, column));
            Bytes out(places.size() * bytes, 0x5A);
            try {
                if (ids.size() == 1 && pick(2))
                    pager->getBlock(group, ids[0], out.data());
                else
                    pager->getBlocks(group, static_cast<int>(ids.size()), ids.data(), out.data());
                for (auto& place : places)
                    if (model[place].kind == Kind::kLost)
                        model[place].kind = Kind::kStored;
                check(group, places, out);
            } catch (FileIOException* failure) {
                delete failure;
                ASSERT_TRUE(lost || faultPercent > 0) << "a read failed without cause";
            }
        } else {
            Place place = live[pick(static_cast<int>(live.size()))];
            pager->deleteBlock(group, id(std::get<1>(place), std::get<2>(place)));
            model.erase(place);
            if (livePlaces(group).empty())
                groupRows.erase(group); // the pager has freed it
        }
        ASSERT_EQ(fixture.runTime.ticketsOut(), 0);
        spilled = spilled || pager->volume(2)->sectionsInUse() > 0;
        faults = false;
    }
    EXPECT_TRUE(spilled);
    // Without faults every tile reads back as the map says.
    for (const auto& entry : groupRows) {
        const long long group = entry.first;
        for (auto& place : livePlaces(group)) {
            Bytes out(bytes);
            long long block = id(std::get<1>(place), std::get<2>(place));
            if (model[place].kind == Kind::kLost) {
                if (auto lost = thrownBy<FileIOException>([&] { pager->getBlock(group, block, out.data()); }))
                    continue;
                model[place].kind = Kind::kStored;
            } else {
                pager->getBlock(group, block, out.data());
            }
            check(group, {place}, out);
        }
    }
}

TEST(SwapPager, EqualsAMap)
{
    compareWithAMap(0, 7);
}

TEST(SwapPager, EqualsAMapUnderInjectedFailures)
{
    for (unsigned seed : {3u, 4u})
        compareWithAMap(15, seed);
}

} // namespace
