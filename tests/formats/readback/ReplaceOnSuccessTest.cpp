// Writing over an existing image and its world file: a cancelled write leaves both as they were and nothing else
// behind; a complete one replaces both, keeping the old file's mode, and GDAL reads the new image. A link at the
// path is replaced, never its target written.

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/codec/WriteImageFileFrameInterface.h>
#include <ovin/codec/WriteImageFileInterface.h>
#include <ovin/formats/dem/DemFormatCodec.h>
#include <ovin/formats/jfif/JfifFormatCodec.h>
#include <ovin/formats/jpeg2000/Jpeg2000FormatCodec.h>
#include <ovin/formats/png/PngFormatCodec.h>
#include <ovin/formats/tiff/TiffFormatCodec.h>
#include <ovin/georef/FormatCodecResourceCorrelation.h>
#include <ovin/georef/FormatCodecWorldCorrelation.h>

#include "support/Files.h"
#include "support/Rows.h"

#include <fcntl.h>
#include <gdal.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Ovin;
using Testing::Bytes;
using Testing::pathSpec;

namespace {

// The frame, the row source and the GDAL checks share this size. The cancelled writes below stop
// at row 3, which must stay under the 16 rows so that a write breaks off part way.
constexpr int kWidth = 24, kHeight = 16;

// The codec is borrowed: each test keeps its codecs on the stack for longer than the cases that
// point at them, and codecs are told apart by address.
struct Case {
    const char* name;
    const ImageFormatCodec* codec;
    bool elevations; ///< 32-bit float rows, else 8-bit gray
};

// Links and leftover temporary files are listed like other entries, so one stray file makes a
// comparison fail.
std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory is iterated in no fixed order, so two listings can be compared only once sorted.
    std::ranges::sort(names);
    return names;
}

int modeOf(const std::string& path)
{
    struct stat status {};
    // The mask keeps the permission bits with set-user, set-group and sticky, and drops the file
    // type. A failed stat gives -1, which no masked mode can equal.
    return ::stat(path.c_str(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

/// Writes the rows to `path` with a world file beside it; the rows cancel at `cancelAt` unless it is -1.
bool writeImage(const Case& c, const std::string& path, int cancelAt, std::string& worldPath)
{
    std::unique_ptr<WriteImageFileInterface> file(c.codec->writeImage());
    if (!file || !file->setFileName(pathSpec(path)))
        return false;
    // Declared after the file, so the frame is destroyed before the file that made it.
    std::unique_ptr<WriteImageFileFrameInterface> frame(file->newWriteImageFileFrameInterface());
    if (!frame)
        return false;
    const int bits = c.elevations ? 32 : 8;
    frame->setDataModel(c.elevations ? DataModelAttributes::kModelData : DataModelAttributes::kModelGray);
    // Height comes first here, while the row source below takes the width first.
    frame->setDimensions(kHeight, kWidth);
    frame->setBitsPerPixel(bits);
    frame->setBitsUsedPerPixel(bits);
    // The elevation case carries a georeference as well; the gray cases have the world file alone.
    if (c.elevations) {
        FormatCodecGeoCorrelation geo;
        geo.setInsertionPoint(Point3d(549985.0, 5099985.0, 0.0));
        geo.setResolution(Vector2d(30.0, 30.0));
        geo.setResolutionUnits(FormatCodecCorrelation::Units(4));
        geo.setVerticalUnits(FormatCodecCorrelation::Units(4));
        geo.setHorizontalEPSGCode(32610);
        if (!frame->setProperty(&geo))
            return false;
    }
    // Built from the image's path, the correlation works out its side file's name itself. The
    // tests take the name from here and so need not repeat the naming rule.
    FormatCodecWorldCorrelation world(pathSpec(path));
    world.setInsertionPoint(Point3d(1000.0, 2000.0, 0.0));
    world.setResolution(Vector2d(2.0, 2.0));
    FileSpecifier side;
    world.getFileSpecifier(side);
    const auto* text = reinterpret_cast<const char*>(side.string().data());
    // The copy ends at the first zero byte or at the string's length, whichever comes first, so a
    // counted terminator does not get into the path. The path is set before the write starts, so a
    // caller has it even after a cancelled write.
    worldPath = text ? std::string(text, strnlen(text, std::size_t(side.string().numDataBytes()))) : std::string();
    if (!frame->setProperty(&world))
        return false;
    // Gray needs 24 * 16 * 1 = 384 bytes, elevations 24 * 16 * 4 = 1536.
    Bytes pixels(std::size_t(kWidth) * kHeight * (bits / 8));
    // For elevations the bytes 0, 0, 0, 0x43 read as a little-endian float make 0x43000000, which
    // is 128.0 everywhere. Gray is a ramp that wraps at 256: byte 86 would be 258 and becomes 2.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t(c.elevations ? (i % 4 == 3 ? 0x43 : 0) : 3 * i);
    Testing::VectorRows rows(kWidth, kHeight, kWidth * bits / 8, pixels, cancelAt);
    return file->writeImageFileFrame(frame.get(), &rows);
}

} // namespace

// Each format goes through three writes in one folder: cancelled with nothing there, cancelled
// over old files, and complete over the same old files. The order matters, as the first write
// supplies the world file's name and the second must leave the old files for the third to replace.
TEST(ReplaceOnSuccess, AWriteReplacesTheOldFilesOnlyWhenItIsWhole)
{
    GDALAllRegister();
    const PngFormatCodec png;
    const JfifFormatCodec jpeg;
    const Jpeg2000FormatCodec jp2;
    const DemFormatCodec dem;
    for (const Case& c : {Case{"old.png", &png, false}, Case{"old.jpg", &jpeg, false}, Case{"old.jp2", &jp2, false},
                          Case{"old.dem", &dem, true}}) {
        SCOPED_TRACE(c.name);
        Testing::TempDir dir;
        const std::string image = dir.file(c.name);
        std::string world;
        // The world file's name, from a first write that is cancelled before anything exists.
        EXPECT_FALSE(writeImage(c, image, 3, world));
        // A cancelled first write must leave neither a partial image nor a world file nor a
        // temporary one.
        EXPECT_TRUE(namesIn(dir.path()).empty());

        // The old image is plain text that GDAL could not open, so a successful open later proves
        // new content. The old world file has a step of 1, the new one a step of 2, so their texts
        // differ.
        const std::string oldImage = "an image that must survive", oldWorld = "1\n0\n0\n-1\n0\n0\n";
        Testing::writeText(image, oldImage);
        Testing::writeText(world, oldWorld);
        ::chmod(image.c_str(), 0640);
        const auto before = namesIn(dir.path());
        // Two names show that the world file's path differs from the image's and lies in the same
        // folder.
        ASSERT_EQ(before.size(), 2u);

        EXPECT_FALSE(writeImage(c, image, 3, world));
        EXPECT_EQ(Testing::readText(image), oldImage);
        EXPECT_EQ(Testing::readText(world), oldWorld);
        EXPECT_EQ(namesIn(dir.path()), before);

        ASSERT_TRUE(writeImage(c, image, -1, world));
        // The same two names as before: the replacement left no temporary file beside them.
        EXPECT_EQ(namesIn(dir.path()), before);
        EXPECT_NE(Testing::readText(world), oldWorld);
        // The mode was set on the old file. A file newly created under a umask of 022 would have
        // 0644 and fail here.
        EXPECT_EQ(modeOf(image), 0640);
        GDALDatasetH data = GDALOpen(image.c_str(), GA_ReadOnly);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(GDALGetRasterXSize(data), kWidth);
        EXPECT_EQ(GDALGetRasterYSize(data), kHeight);
        GDALClose(data);
    }
}

// Each format is run against a link to a file and a link to nothing, at the image's path and at
// the world file's. TIFF runs the same steps but is expected to refuse.
TEST(ReplaceOnSuccess, ALinkAtTheOutputIsReplacedAndItsTargetKept)
{
    GDALAllRegister();
    const PngFormatCodec png;
    const JfifFormatCodec jpeg;
    const Jpeg2000FormatCodec jp2;
    const DemFormatCodec dem;
    const TiffFormatCodec tiff(1);
    const std::string kept = "a file the link points at";
    // lstat looks at the link itself, where stat would follow it; a link to nothing is recognised
    // too.
    auto isLink = [](const std::string& path) {
        struct stat status {};
        return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
    };
    for (const Case& c :
         {Case{"linked.png", &png, false}, Case{"linked.jpg", &jpeg, false}, Case{"linked.jp2", &jp2, false},
          Case{"linked.dem", &dem, true}, Case{"linked.tif", &tiff, false}}) {
        for (const bool dangling : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (dangling ? ", a link to nothing" : ", a link to a file"));
            // The targets get a folder of their own, so a write that followed a link shows up
            // there, apart from the output folder.
            Testing::TempDir dir, elsewhere;
            const std::string image = dir.file(c.name);
            std::string world;
            EXPECT_FALSE(writeImage(c, image, 3, world)); // names the world file; cancelled
            // The path must be free, as symlink fails on an existing name. Removing a file that is
            // not there is no error.
            std::filesystem::remove(image);
            // Links at the image's path and at its world file's, to files of another folder or to none.
            const std::string imageTarget = elsewhere.file("image"), worldTarget = elsewhere.file("world");
            if (!dangling) {
                Testing::writeText(imageTarget, kept);
                Testing::writeText(worldTarget, kept);
            }
            ASSERT_EQ(::symlink(imageTarget.c_str(), image.c_str()), 0);
            ASSERT_EQ(::symlink(worldTarget.c_str(), world.c_str()), 0);

            // The result is held back and judged later, because the targets must be untouched
            // whether the format writes or refuses.
            const bool written = writeImage(c, image, -1, world);
            if (!dangling) {
                EXPECT_EQ(Testing::readText(imageTarget), kept);
                EXPECT_EQ(Testing::readText(worldTarget), kept);
            } else {
                // Writing through a link to nothing would have created its target in this folder.
                EXPECT_TRUE(namesIn(elsewhere.path()).empty());
            }
            // The refused TIFF leaves its link in place and there is no new image to open, so the
            // remaining checks are skipped.
            if (c.codec == &tiff) {
                // A TIFF file is never written over, through a link neither.
                EXPECT_FALSE(written);
                EXPECT_TRUE(isLink(image));
                continue;
            }
            ASSERT_TRUE(written);
            EXPECT_FALSE(isLink(image));
            EXPECT_FALSE(isLink(world));
            std::vector<std::string> names = {std::filesystem::path(image).filename().string(),
                                              std::filesystem::path(world).filename().string()};
            // Sorted to match the order that namesIn gives.
            std::ranges::sort(names);
            EXPECT_EQ(namesIn(dir.path()), names);
            GDALDatasetH data = GDALOpen(image.c_str(), GA_ReadOnly);
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(GDALGetRasterXSize(data), kWidth);
            GDALClose(data);
        }
    }
}

TEST(ReplaceOnSuccess, AResourceFileAtALinkIsReplacedAndItsTargetKept)
{
    Testing::TempDir dir, elsewhere;
    const std::string image = dir.file("img.tif"), target = elsewhere.file("target");
    Testing::writeText(target, "kept");
    ASSERT_EQ(::symlink(target.c_str(), dir.file("img.res").c_str()), 0);
    FormatCodecResourceCorrelation out(pathSpec(image));
    out.setImageDimensions(10, 5);
    out.setImageBitsPerPixel(8);
    out.setInsertionPoint(Point3d(1.0, 2.0, 0.0));
    out.setScale(Vector2d(3, 4));
    // The call's outcome is judged from the disk alone: first the target's text, then what lies at
    // the link's name.
    out.writeCorrelation();
    EXPECT_EQ(Testing::readText(target), "kept");
    struct stat status {};
    ASSERT_EQ(::lstat(dir.file("img.res").c_str(), &status), 0);
    // A regular file with content shows that the link was replaced, not just removed or left
    // empty.
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_GT(status.st_size, 0);
}

TEST(ReplaceOnSuccess, ALinkThatStandsForADescriptorIsWrittenThrough)
{
    // As /dev/stdout stands for the process's output: the file behind the descriptor gets the image.
    Testing::TempDir dir;
    const std::string behind = dir.file("behind.png");
    // The descriptor has to stay open until the write is over, since its entry under /proc/self/fd
    // exists only that long.
    const int descriptor = ::open(behind.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(descriptor, 0);
    const std::string image = dir.file("out.png");
    // With descriptor 5, for example, the link reads /proc/self/fd/5. The earlier tests replace
    // links to ordinary paths; this one must be followed.
    ASSERT_EQ(::symlink(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), image.c_str()), 0);
    const PngFormatCodec png;
    std::string world;
    EXPECT_TRUE(writeImage(Case{"out.png", &png, false}, image, -1, world));
    ::close(descriptor);
    struct stat status {};
    ASSERT_EQ(::lstat(image.c_str(), &status), 0);
    // The link itself must survive, as replacing it would leave the open file without the image.
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    GDALAllRegister();
    // Opened by its own name: once the descriptor is closed, the link leads nowhere.
    GDALDatasetH data = GDALOpen(behind.c_str(), GA_ReadOnly);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(GDALGetRasterXSize(data), kWidth);
    GDALClose(data);
}
