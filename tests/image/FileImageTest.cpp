#include "image/ImageFixture.h"
#include "image/ImageModel.h"
#include "paging/DelayLoadPageSystem.h"
#include "support/FakeCodec.h"
#include "support/Thrown.h"

#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/image/Image.h>
#include <ovin/image/ImageExceptions.h>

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
}

} // namespace
