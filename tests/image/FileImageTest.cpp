#include "image/ImageFixture.h"
#include "image/ImageModel.h"
#include "image/TileGrid.h"
#include "paging/DelayLoadPageSystem.h"
#include "paging/DirectReadPagingSystem.h"
#include "paging/FakeFrame.h"
#include "support/FakeCodec.h"
#include "support/Thrown.h"

#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/image/Image.h>
#include <ovin/image/ImageExceptions.h>
#include <ovin/paging/PagingSystemInterface.h>
#include <ovin/session/ProgressCallbackInterface.h>

using namespace Ovin;
using namespace Testing;

namespace {

FileSpecifier fakeFile(const char* name)
{
    return FileSpecifier(AsciiStringBuffer(name), FileSpecifier::kPath);
}

class FileImage : public ImageSession {
protected:
    FileImage() { session->registerFormatCodec(fake); }
    FakeCodec fake;
};

TEST_F(FileImage, DecodesTheFrameIntoTiles)
{
    FileReadDescriptor file(fakeFile("picture-300x200.fake"));
    Image image(file);
    ASSERT_EQ(image.size(), Size(300, 200));
    Flat expected(300, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            expected.at(x, y) = fakePixel(x, y, 0);
    EXPECT_EQ(pixelsOf(image.read({300, 200}, {0, 0})), expected);
    EXPECT_EQ(image.dataModel().dataModelType(), DataModelAttributes::kModelGray);
    EXPECT_NE(image.fileReadDescriptor(), nullptr);

    // The second frame, through a copy that keeps a descriptor of its own.
    ASSERT_TRUE(file.setFrame(1));
    Image second(file, DataModel::kTile128);
    EXPECT_EQ(pixelsOf(second.read({1, 1}, {149, 99})).at(0, 0), fakePixel(149, 99, 1));
    Image copy(image);
    ASSERT_NE(copy.fileReadDescriptor(), nullptr);
    EXPECT_NE(copy.fileReadDescriptor(), image.fileReadDescriptor());
    session->closeImageFile(image);
    EXPECT_EQ(pixelsOf(copy.read({300, 200}, {0, 0})), expected);
}

TEST_F(FileImage, KeepsTheFileAsTheSessionSays)
{
    session->keepImageFilesOpen(OVINSettingsInterfaceEx::kKeepFilesNever);
    FileReadDescriptor file(fakeFile("picture-40x30.fake"));
    Image never(file);
    EXPECT_EQ(never.fileReadDescriptor(), nullptr);
    session->keepImageFilesOpen(OVINSettingsInterfaceEx::kKeepFilesForReducedResolution);
    Image rowsOnly(file);
    EXPECT_EQ(rowsOnly.fileReadDescriptor(), nullptr);
    session->keepImageFilesOpen(OVINSettingsInterfaceEx::kKeepFilesAlways);
    Image always(file);
    EXPECT_NE(always.fileReadDescriptor(), nullptr);
}

Flat fakeFrame(int width, int height)
{
    Flat flat(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            flat.at(x, y) = fakePixel(x, y, 0);
    return flat;
}

// Images above a million pixels load their tiles when first touched; writes then go to tiles of their own, whether
// or not the loaded tiles are kept.
TEST_F(FileImage, LargeFramesLoadTilesOnFirstTouch)
{
    FileReadDescriptor exact(fakeFile("picture-1024x1024.fake"));
    EXPECT_TRUE(Image(exact).isModified()); // decoded in full
    for (auto behaviour :
         {OVINSettingsInterfaceEx::kDelayLoadAllowed, OVINSettingsInterfaceEx::kDelayLoadWithoutStore}) {
        session->setDelayLoadBehavior(behaviour);
        FileReadDescriptor file(fakeFile("picture-1025x1024.fake"));
        Image image(file);
        EXPECT_FALSE(image.isModified());
        Flat expected = fakeFrame(1025, 1024);
        EXPECT_EQ(pixelsOf(image.read({300, 200}, {700, 800}, kOrientationTransverse)),
                  expected.crop(700, 800, 300, 200).oriented(7));
        Image copy(image);
        const Flat patch(200, 300, 5);
        image.paste(new FlatRows(patch, image.dataModel()), {900, 100});
        for (int y = 100; y < 400; ++y)
            for (int x = 900; x < 1025; ++x)
                expected.at(x, y) = 5;
        const Flat read = pixelsOf(image.read({1025, 1024}, {0, 0}));
        for (std::size_t i = 0; i < read.pixels.size(); ++i)
            if (read.pixels[i] != expected.pixels[i]) {
                ADD_FAILURE() << behaviour << " first wrong pixel " << i % 1025 << "," << i / 1025 << " is "
                              << read.pixels[i] << " not " << expected.pixels[i];
                break;
            }
        EXPECT_EQ(pixelsOf(copy.read({1025, 1024}, {0, 0})), fakeFrame(1025, 1024));
    }
}

TEST_F(FileImage, RefusesFramesTooLarge)
{
    FileReadDescriptor wide(fakeFile("picture-8388481x1.fake"));
    auto failure = thrownBy<ImageConstructionException>([&] { Image image(wide); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->getExceptionType(), ImageConstructionException::kBadSize);
    EXPECT_EQ(session->numImages(), 0);

    // Wide enough to be loaded tile by tile, but a row of its tiles is too large to address: the file pager's
    // group goes with the failed image.
    FileReadDescriptor unaddressable(fakeFile("picture-8388480x1025.fake"));
    failure = thrownBy<ImageConstructionException>([&] { Image image(unaddressable); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->getExceptionType(), ImageConstructionException::kBadSize);
    EXPECT_EQ(dynamic_cast<DelayLoadPageSystem*>(session->delayLoadPagingSystem())->groupCount(), 0);

    // Addressable, but of more tiles than are tracked: refused before a record is made for each.
    FileReadDescriptor vast(fakeFile("picture-4000000x4000000.fake"));
    failure = thrownBy<ImageConstructionException>([&] { Image image(vast); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->getExceptionType(), ImageConstructionException::kBadSize);
    EXPECT_EQ(session->numImages(), 0);
}

int delayLoadGroups(OVINSession& session)
{
    return dynamic_cast<DelayLoadPageSystem*>(session.delayLoadPagingSystem())->groupCount();
}

// Closing the file of one image moves the tiles that the file still serves, for every image of its lineage, into
// the swap pager: afterwards the file can go away and every image reads what it read before.
TEST_F(FileImage, ClosingTheFileMovesTheTilesOfTheWholeLineage)
{
    for (auto behaviour :
         {OVINSettingsInterfaceEx::kDelayLoadAllowed, OVINSettingsInterfaceEx::kDelayLoadWithoutStore}) {
        session->setDelayLoadBehavior(behaviour);
        const char* path =
            behaviour == OVINSettingsInterfaceEx::kDelayLoadAllowed ? "kept-1100x1000.fake" : "unkept-1100x1000.fake";
        FileReadDescriptor file(fakeFile(path));
        Image image(file);
        ASSERT_FALSE(image.isModified());
        Flat expected = fakeFrame(1100, 1000);
        EXPECT_EQ(pixelsOf(image.read({200, 100}, {300, 400})), expected.crop(300, 400, 200, 100));
        Image copy(image);
        Image other(file); // another lineage over the same file
        const Flat patch(150, 120, 9);
        copy.paste(new FlatRows(patch, copy.dataModel()), {1000, 900});
        Flat copied = expected;
        for (int y = 900; y < 1000; ++y)
            for (int x = 1000; x < 1100; ++x)
                copied.at(x, y) = 9;

        session->closeImageFile(copy);
        EXPECT_EQ(delayLoadGroups(*session), 1) << behaviour; // the other lineage's
        fake.log.removed.insert(path);
        const int rowsBefore = fake.log.rowsRead;
        EXPECT_EQ(pixelsOf(image.read({1100, 1000}, {0, 0})), expected) << behaviour;
        EXPECT_EQ(pixelsOf(copy.read({1100, 1000}, {0, 0}, kOrientationTransverse)), copied.oriented(7)) << behaviour;
        EXPECT_EQ(pixelsOf(Image(image).read({1100, 1000}, {0, 0})), expected) << behaviour;
        EXPECT_EQ(fake.log.rowsRead, rowsBefore);
        // Writes after the move go to tiles of the writer's own.
        image.paste(new FlatRows(patch, image.dataModel()), {0, 0});
        EXPECT_EQ(pixelsOf(copy.read({150, 120}, {0, 0})), expected.crop(0, 0, 150, 120));
        EXPECT_EQ(pixelsOf(image.read({150, 120}, {0, 0})), patch);
        // The other lineage still needed the file.
        EXPECT_TRUE(thrownBy<OVINException>([&] { pixelsOf(other.read({10, 10}, {0, 0})); })) << behaviour;
    }
}

/// Notes every report and lets the work go on.
struct Reports final : ProgressCallbackInterface {
    bool reportProgress(int done, int total) override
    {
        calls.emplace_back(done, total);
        return true;
    }
    std::vector<std::pair<int, int>> calls;
};

// A move that loads tiles from the file tells the session's progress callback of each tile in turn.
TEST_F(FileImage, TheMoveReportsEachTile)
{
    FileReadDescriptor file(fakeFile("reported-1100x1000.fake"));
    Image image(file);
    int rows = 0, columns = 0;
    const int count = image.numTiles(rows, columns);
    Reports reports;
    session->registerProgressCallback(&reports);
    session->closeImageFile(image);
    session->registerProgressCallback(nullptr);
    ASSERT_EQ(static_cast<int>(reports.calls.size()), count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(reports.calls[static_cast<std::size_t>(i)], std::make_pair(i, count));
    EXPECT_EQ(pixelsOf(image.read({1100, 1000}, {0, 0})), fakeFrame(1100, 1000));
}

// The file's own tiles move too: once moved, the file has let go of them and is closed.
TEST_F(FileImage, TilesReadStraightFromTheFileMoveToTheSwapPager)
{
    FakeFrame frame{1000, 700, 256};
    bool closed = false;
    auto* reader = dynamic_cast<DirectReadPagingSystem*>(session->directReadPagingSystem());
    const long long group = reader->getGroupId(std::make_unique<FakeFile>(frame, closed), DataModel::kTile256,
                                               {1000, 700}, DataModelAttributes::kBits8);
    TileGrid grid;
    grid.construct({1000, 700}, DataModel::kTile256, DataModelAttributes::kBits8, reader, group);
    TileGrid sharing;
    sharing.construct(grid);
    std::vector<unsigned char> scratch(256 * 256);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            grid.moveToDefaultPager({r, c}, scratch.data());
            sharing.moveToDefaultPager({r, c}, scratch.data()); // already moved with the first grid
        }
    EXPECT_TRUE(closed);
    EXPECT_EQ(frame.tilesRead.size(), 12u);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            Tile* tile = sharing.tileAt({r, c});
            ASSERT_EQ(tile, grid.tileAt({r, c}));
            ASSERT_EQ(tile->pager(), session->defaultPagingSystem());
            std::vector<unsigned char> got(scratch.size());
            tile->pager()->getBlock(tile->group(), tile->block(), got.data());
            EXPECT_EQ(got, expectedTile(1000, 700, 256, r, c)) << r << "," << c;
        }
}

// An image not yet written whose file reads reduced resolutions reads its regions straight from the file; once
// written, or once its file is closed, it reads them from its tiles.
TEST_F(FileImage, UnmodifiedImagesOfReducingFilesReadRegionsFromTheFile)
{
    const char* path = "reduced-1100x1000.fake";
    FileReadDescriptor file(fakeFile(path));
    Image image(file);
    Image copy(image);
    const Flat expected = fakeFrame(1100, 1000);
    auto rowsFor = [&](Image& from, Size size, Offset at, int orientation) {
        const int before = fake.log.rowsRead;
        EXPECT_EQ(pixelsOf(from.read(size, at, static_cast<Orientation>(orientation))),
                  expected.crop(at.x, at.y, size.width, size.height).oriented(orientation));
        return fake.log.rowsRead - before;
    };
    EXPECT_EQ(rowsFor(image, {10, 7}, {5, 600}, 0), 7);
    EXPECT_EQ(rowsFor(copy, {10, 7}, {1090, 993}, 0), 7);
    // Other orientations come from the tiles: one tile of 512 rows, of which the image has 488.
    EXPECT_EQ(rowsFor(image, {10, 7}, {5, 600}, 1), 488);
    image.paste(new FlatRows(Flat(1, 1, fakePixel(0, 0, 0)), image.dataModel()), {0, 0});
    EXPECT_EQ(rowsFor(image, {10, 7}, {0, 0}, 0), 0); // the written tile
    EXPECT_EQ(rowsFor(copy, {10, 7}, {0, 0}, 0), 7);  // the copy is still the file's
    session->closeImageFile(copy);
    fake.log.removed.insert(path);
    EXPECT_EQ(rowsFor(copy, {1100, 1000}, {0, 0}, 0), 0);
    EXPECT_EQ(rowsFor(image, {1100, 1000}, {0, 0}, 0), 0);
}

} // namespace
