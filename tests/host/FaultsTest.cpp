#include <mur/MurException.h>
#include <ovin/base/FileSpecifier.h>
#include <ovin/base/OVINException.h>
#include <ovin/base/Point2d.h>
#include <ovin/base/StringBuffer.h>
#include <ovin/base/Vector2d.h>
#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/codec/FileWriteDescriptor.h>
#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/codec/PropertyIdentifier.h>
#include <ovin/georef/FormatCodecWorldCorrelation.h>
#include <ovin/host/MurOvinSession.h>
#include <ovin/image/Image.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/rows/RowProviderInterface.h>
#include <ovin/session/OVINSettingsInterface.h>
#include <ovin/session/ProgressCallbackInterface.h>
#include <ovin/transform/Resampler.h>

#include "HostFiles.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

// Faults of the machine met through the shared library, as a host meets them: the swap file's disk filling up, a
// writer onto a full disk, onto a device that is always full, and a write that the host cancels. Each must fail on
// its own, leave no partial file, and leave the session and its other images as they were.
//
// Run as root, the process first gives itself a small memory file system of its own as /tmp, where the session
// puts its swap file, so that the test can fill that disk; nobody else sees it.

using namespace Ovin;

namespace {

using HostFiles::failureOf;
using HostFiles::pathOf;
using HostFiles::pixelsOf;
using HostFiles::wide;
using HostFiles::writeNoiseTiff;

/// Writes `source` whole to `out` through the codec of `named`'s extension, with the georeference the codec
/// requires; false when the codec refuses the name or the frame, or the write fails or throws.
bool writeFile(const std::string& source, const std::string& out, const std::string& named)
{
    try {
        ImageFormatCodec* codec = MurOvinSession::GetFormatCodec(wide(named).c_str());
        if (codec == nullptr)
            return false;
        FileReadDescriptor input(pathOf(source));
        if (!input.setFrame(0))
            return false;
        RowProviderInterface* rows = input.scaledRead(1.0, Resample::kNearest);
        if (rows == nullptr)
            return false;
        FileWriteDescriptor writer(codec);
        if (!writer.setFileSpecifier(pathOf(out)) || !writer.createImageFrame(*rows->dataModel(), rows->size()) ||
            !HostFiles::placeLikeExample(writer, OVIN_EXAMPLE_IMAGE)) {
            delete rows;
            return false;
        }
        return writer.writeImageFrame(rows);
    } catch (OVINException* exception) {
        delete exception;
    } catch (MurException* exception) {
        exception->Release();
    }
    return false;
}

bool writeFile(const std::string& source, const std::string& out)
{
    return writeFile(source, out, out);
}

/// The first of `sources` that the codec of `out`'s extension can write.
std::string writableSource(const std::vector<std::string>& sources, const std::string& out)
{
    ImageFormatCodec* codec = MurOvinSession::GetFormatCodec(wide(out).c_str());
    for (const std::string& source : sources) {
        FileReadDescriptor input(pathOf(source));
        input.setFrame(0);
        Size size;
        input.getDataSize(size);
        if (codec && input.dataModel() && FileWriteDescriptor::isCompatibleFormatCodec(codec, input.dataModel(), size))
            return source;
    }
    return {};
}

bool isEmptyFolder(const std::string& folder)
{
    return std::filesystem::is_empty(folder);
}

/// A cancel button pressed once half of a write's rows are done.
class CancelHalfWay final : public ProgressCallbackInterface {
public:
    bool reportProgress(int done, int total) override { return done * 2 < total; }
};

/// Whether /tmp is this process's own memory file system, set up by `main`.
bool privateTemporaryDisk = false;
/// Why it is not, for the tests that skip without it.
std::string noPrivateDisk;

/// Writes a file into `folder` until its disk has no room left; the file is removed to free the disk again.
void fillDisk(const std::string& file)
{
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const std::vector<char> block(64 << 10, 'x');
    while (std::fwrite(block.data(), 1, block.size(), out) == block.size()) {
    }
    std::fclose(out);
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
}

const char* const kWriters[] = {"tif", "png", "jpg", "jp2", "dem"};

/// What reading `file` whole through the pool gives: the pixels, or the library's message when it fails.
struct PoolRead {
    std::vector<std::uint8_t> pixels;
    std::string failure;
};

PoolRead readThroughThePool(const std::string& file)
{
    PoolRead result;
    Image* image = nullptr;
    const std::optional<std::string> failure = failureOf([&] {
        FileReadDescriptor descriptor(pathOf(file));
        if (!descriptor.setFrame(0))
            return;
        Size size;
        descriptor.getDataSize(size);
        image = MurOvinSession::GetImage(&descriptor);
        if (image != nullptr)
            result.pixels = pixelsOf(image->read(size, Offset(0, 0)));
    });
    if (image != nullptr)
        MurOvinSession::ReleaseImage(image, true);
    result.failure = failure.value_or(result.pixels.empty() ? "no pixels" : "");
    return result;
}

/// The rows of `file` straight from its codec, past the pool and its tiles.
std::vector<std::uint8_t> decodedPixels(const std::string& file)
{
    FileReadDescriptor descriptor(pathOf(file));
    EXPECT_TRUE(descriptor.setFrame(0));
    return pixelsOf(descriptor.read());
}

// With the swap directory read-only, the session still starts: describing and streaming files and images read
// straight from a file's tiles need no swap file, and only an image that needs swap fails, saying why. Once a swap
// file can be had, the same image reads. Runs first, since the session starts once a process.
TEST(UnwritableSwapDirectory, FailsOnlyTheImagesThatNeedSwapAndSaysWhy)
{
    if (!privateTemporaryDisk)
        GTEST_SKIP() << noPrivateDisk;
    if (MurOvinSession::GetOvinSession() != nullptr)
        GTEST_SKIP() << "needs a process whose session has not started";
    const std::string folder = "/tmp/ovin-unwritable";
    std::filesystem::create_directories(folder);
    const std::string noise = folder + "/noise.tif";
    writeNoiseTiff(noise, 1024, 768, 3, 8);
    // An image read straight from its file's tiles, which needs no swap.
    const std::string tiles = folder + "/tiles.tif";
    writeNoiseTiff(tiles, 64, 64, 3, 8, true);
    ASSERT_EQ(::mount(nullptr, "/tmp", nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    // Writable again however the test ends, for the tests after it.
    struct Writable {
        ~Writable() { ::mount(nullptr, "/tmp", nullptr, MS_REMOUNT, nullptr); }
    } writable;

    bool started = true;
    try {
        MurOvinSession::InitializeOvinSession();
    } catch (MurException* exception) {
        exception->Release();
        started = false;
    }
    ASSERT_TRUE(started);
    OVINSettingsInterface* settings = MurOvinSession::GetOvinSession();
    ASSERT_NE(settings, nullptr);
    const std::vector<std::uint8_t> noisePixels = decodedPixels(noise);
    const std::vector<std::uint8_t> tilePixels = decodedPixels(tiles);
    ASSERT_FALSE(noisePixels.empty());
    ASSERT_EQ(tilePixels.size(), std::size_t(64) * 64 * 4);

    FileReadDescriptor held(pathOf(tiles));
    ASSERT_TRUE(held.setFrame(0));
    Size heldSize;
    held.getDataSize(heldSize);
    EXPECT_GT(heldSize.width, 0);
    Image* heldImage = MurOvinSession::GetImage(&held);
    ASSERT_NE(heldImage, nullptr);
    EXPECT_EQ(pixelsOf(heldImage->read(heldSize, Offset(0, 0))), tilePixels);

    // The strip file is decoded once into tiles, which the swap file holds.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const PoolRead failed = readThroughThePool(noise);
        EXPECT_TRUE(failed.pixels.empty()) << attempt;
        EXPECT_EQ(failed.failure.rfind("Unable to create temporary file /tmp/MurOvinSessionSwapFile_", 0), 0u)
            << failed.failure;
        EXPECT_NE(failed.failure.find(": Read-only file system"), std::string::npos) << failed.failure;
        EXPECT_EQ(pixelsOf(heldImage->read(heldSize, Offset(0, 0))), tilePixels) << attempt;
    }

    ASSERT_EQ(::mount(nullptr, "/tmp", nullptr, MS_REMOUNT, nullptr), 0);
    EXPECT_TRUE(settings->appendPageFileLocation(pathOf(folder + "/later-swap"), 0));
    const PoolRead read = readThroughThePool(noise);
    EXPECT_EQ(read.failure, "");
    EXPECT_EQ(read.pixels, noisePixels);
    EXPECT_EQ(pixelsOf(heldImage->read(heldSize, Offset(0, 0))), tilePixels);
    MurOvinSession::ReleaseImage(heldImage, true);
    std::filesystem::remove(noise);
    std::filesystem::remove(tiles);
}

/// Writes `source` whole to `out` through the codec of its extension, georeferenced as `place`: in the writer's
/// own georeference when it requires one, in the file when the writer takes it, else in a world file beside it.
bool writePlaced(const std::string& source, const std::string& out, const FormatCodecGeoCorrelation& place)
{
    ImageFormatCodec* codec = MurOvinSession::GetFormatCodec(wide(out).c_str());
    FileReadDescriptor input(pathOf(source));
    if (codec == nullptr || !input.setFrame(0))
        return false;
    RowProviderInterface* rows = input.read();
    if (rows == nullptr)
        return false;
    FileWriteDescriptor writer(codec);
    if (!writer.setFileSpecifier(pathOf(out)) || !writer.createImageFrame(*rows->dataModel(), rows->size()) ||
        !HostFiles::placeAs(writer, place)) {
        delete rows;
        return false;
    }
    if (!writer.setProperty(&place)) {
        FormatCodecWorldCorrelation world(pathOf(out));
        Point3d origin;
        Vector2d vector;
        place.getInsertionPoint(origin);
        world.setInsertionPoint(origin);
        place.getResolution(vector);
        world.setResolution(vector);
        place.getScale(vector);
        world.setScale(vector);
        if (!writer.setProperty(&world)) {
            delete rows;
            return false;
        }
    }
    return writer.writeImageFrame(rows);
}

/// The bytes of every file in `folder`, by name.
std::map<std::string, std::string> contentsOf(const std::string& folder)
{
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        contents[entry.path().filename().string()].assign(std::istreambuf_iterator<char>(in), {});
    }
    return contents;
}

/// The insertion point and pixel size of `file`'s georeference, or nothing.
std::optional<std::array<double, 4>> placeOf(const std::string& file)
{
    FileReadDescriptor descriptor(pathOf(file));
    descriptor.setFrame(0);
    std::unique_ptr<FormatCodecPropertyInterface> property(descriptor.getProperty(kPropertyCorrelation));
    auto* correlation = dynamic_cast<FormatCodecCorrelation*>(property.get());
    if (!correlation || !correlation->isValid())
        return std::nullopt;
    Point3d origin;
    Vector2d scale, resolution;
    correlation->getInsertionPoint(origin);
    correlation->getScale(scale);
    correlation->getResolution(resolution);
    return std::array{origin.x, origin.y, scale.x * resolution.x, scale.y * resolution.y};
}

/// A started session holding one image of the pool, whose pixels are read once at the start, with sources for
/// the writers and a folder that can be written.
class Faults : public testing::Test {
protected:
    void SetUp() override
    {
        MurOvinSession::InitializeOvinSession();
        std::filesystem::create_directories(good);
        rgb = good + "/noise-rgb.tif";
        heights = good + "/noise-heights.tif";
        writeNoiseTiff(rgb, 1024, 768, 3, 8);
        writeNoiseTiff(heights, 256, 256, 1, 32);
        held = std::make_unique<FileReadDescriptor>(pathOf(OVIN_EXAMPLE_IMAGE));
        ASSERT_TRUE(held->setFrame(0));
        image = MurOvinSession::GetImage(held.get());
        ASSERT_NE(image, nullptr);
        held->getDataSize(heldSize);
        heldPixels = pixelsOf(image->read(heldSize, Offset(0, 0)));
        ASSERT_FALSE(heldPixels.empty());
    }

    void TearDown() override
    {
        if (!mounted.empty())
            ::umount2(mounted.c_str(), MNT_DETACH);
        if (image != nullptr)
            MurOvinSession::ReleaseImage(image, true);
        std::error_code ignored;
        std::filesystem::remove_all(good, ignored);
    }

    /// The writer of `extension` writes `source` to a good folder, so that its failure under a fault is the fault's.
    void expectWrites(const std::string& source, const std::string& extension)
    {
        const std::string out = good + "/control." + extension;
        EXPECT_TRUE(writeFile(source, out)) << extension;
        std::filesystem::remove(out);
    }

    /// The held image reads as before, another image can be taken and read, and a write to a good folder works.
    void expectSessionWorks(const std::string& after)
    {
        EXPECT_EQ(pixelsOf(image->read(heldSize, Offset(0, 0))), heldPixels) << after;
        FileReadDescriptor next(pathOf(rgb));
        ASSERT_TRUE(next.setFrame(0)) << after;
        Image* fresh = MurOvinSession::GetImage(&next);
        ASSERT_NE(fresh, nullptr) << after;
        Size size;
        next.getDataSize(size);
        EXPECT_GE(pixelsOf(fresh->read(size, Offset(0, 0))).size(), std::size_t(size.width) * size.height * 3) << after;
        MurOvinSession::ReleaseImage(fresh, true);
        const std::string out = good + "/after.png";
        EXPECT_TRUE(writeFile(OVIN_EXAMPLE_IMAGE, out)) << after;
        std::filesystem::remove(out);
    }

    const std::string good = testing::TempDir() + "ovin-faults-" + std::to_string(::getpid());
    std::string rgb, heights, mounted;
    std::unique_ptr<FileReadDescriptor> held;
    Image* image = nullptr;
    Size heldSize;
    std::vector<std::uint8_t> heldPixels;
};

// Tiles that do not fit the tile memory go to the swap file; once its disk is full, reading an image that needs
// more swap fails that read with the library's error, or gives the right pixels, and nothing else.
TEST_F(Faults, ReadsPastAFullSwapDiskFailOnlyThemselves)
{
    if (!privateTemporaryDisk)
        GTEST_SKIP() << noPrivateDisk;
    OVINSettingsInterface* settings = MurOvinSession::GetOvinSession();
    ASSERT_NE(settings, nullptr);
    const int memory = settings->getTileMemoryLimit();

    // The same pixels in two files: the copy is read while all its tiles fit in memory, and its image is held, so
    // that the image of the other needs swap of its own.
    const std::string copy = good + "/noise-copy.tif";
    std::filesystem::copy_file(rgb, copy);
    FileReadDescriptor reference(pathOf(copy));
    ASSERT_TRUE(reference.setFrame(0));
    Size size;
    reference.getDataSize(size);
    Image* referenceImage = MurOvinSession::GetImage(&reference);
    ASSERT_NE(referenceImage, nullptr);
    const std::vector<std::uint8_t> expected = pixelsOf(referenceImage->read(size, Offset(0, 0)));

    FileReadDescriptor noise(pathOf(rgb));
    ASSERT_TRUE(noise.setFrame(0));
    auto readNoise = [&] {
        Image* image = nullptr;
        std::vector<std::uint8_t> pixels;
        const bool failed = failureOf([&] {
                                image = MurOvinSession::GetImage(&noise);
                                EXPECT_NE(image, nullptr);
                                pixels = pixelsOf(image->read(size, Offset(0, 0)));
                            }).has_value();
        if (image != nullptr)
            MurOvinSession::ReleaseImage(image, true);
        return std::pair(failed, pixels);
    };
    settings->setTileMemoryLimit(512);
    const std::string filler = "/tmp/filler";
    fillDisk(filler);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto [failed, pixels] = readNoise();
        if (!failed) {
            EXPECT_EQ(pixels, expected) << attempt;
        }
    }
    std::filesystem::remove(filler);
    expectSessionWorks("a full swap disk");
    EXPECT_EQ(readNoise().second, expected);
    EXPECT_EQ(pixelsOf(referenceImage->read(size, Offset(0, 0))), expected);
    MurOvinSession::ReleaseImage(referenceImage, true);
    settings->setTileMemoryLimit(memory);
}

TEST_F(Faults, EveryWriterOntoAFullDiskFailsAndLeavesNothing)
{
    const std::string full = good + "/full";
    std::filesystem::create_directories(full);
    if (::geteuid() != 0 || ::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "needs root to mount a small file system";
    mounted = full;
    for (const char* extension : kWriters) {
        const std::string out = full + "/out." + extension;
        const std::string source = writableSource({rgb, heights}, out);
        ASSERT_FALSE(source.empty()) << extension;
        expectWrites(source, extension);
        EXPECT_FALSE(writeFile(source, out)) << extension;
        EXPECT_TRUE(isEmptyFolder(full)) << extension;
        for (const auto& left : std::filesystem::directory_iterator(full))
            std::filesystem::remove(left.path());
        expectSessionWorks(std::string("a full disk under ") + extension);
    }
}

// A device that takes no byte is not a file the writer made; it stays where it is whatever the writer decides.
TEST_F(Faults, EveryWriterOntoADeviceThatIsAlwaysFullFailsAndLeavesTheDevice)
{
    struct stat before {};
    if (::stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode))
        GTEST_SKIP() << "no full device here";
    for (const char* extension : kWriters) {
        // The device has no extension; the codec is chosen by a name that has one.
        const std::string named = std::string("device.") + extension;
        const std::string source = writableSource({rgb, heights}, named);
        ASSERT_FALSE(source.empty()) << extension;
        expectWrites(source, extension);
        EXPECT_FALSE(writeFile(source, "/dev/full", named)) << extension;
        struct stat after {};
        EXPECT_EQ(::stat("/dev/full", &after), 0) << extension;
        EXPECT_TRUE(S_ISCHR(after.st_mode)) << extension;
        EXPECT_EQ(after.st_rdev, before.st_rdev) << extension;
        expectSessionWorks(std::string("the full device under ") + extension);
    }
}

// A host that runs in a locale with a decimal comma gets the same files from every writer, side files included,
// and reads the same georeferences back: no number is printed or parsed in the host's locale.
TEST_F(Faults, ADecimalCommaLocaleChangesNoFileAndNoGeoreference)
{
    const char* const german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    std::setlocale(LC_ALL, "C");
    if (german == nullptr)
        GTEST_SKIP() << "no German locale here";
    std::unique_ptr<FormatCodecGeoCorrelation> place = HostFiles::georeferenceOf(OVIN_EXAMPLE_IMAGE);
    ASSERT_NE(place, nullptr);
    place->setInsertionPoint(Point3d(500000.125, 4500000.375, 0.0));
    place->setResolution(Vector2d(0.3, 0.7));
    // A small image of each kind, so that each writer's files stay small.
    const std::string small = good + "/small.tif", heightsSmall = good + "/heights-small.tif";
    writeNoiseTiff(small, 40, 30, 3, 8);
    writeNoiseTiff(heightsSmall, 40, 30, 1, 32);
    for (const char* extension : kWriters) {
        std::map<std::string, std::string> files[2];
        std::optional<std::array<double, 4>> read[2];
        for (int inGerman = 0; inGerman < 2; ++inGerman) {
            ASSERT_NE(std::setlocale(LC_ALL, inGerman ? "de_DE.UTF-8" : "C"), nullptr);
            const std::string folder = good + "/" + extension + (inGerman ? "-de" : "-c");
            std::filesystem::create_directories(folder);
            const std::string out = folder + "/placed." + extension;
            const std::string source = writableSource({small, heightsSmall}, out);
            EXPECT_TRUE(writePlaced(source, out, *place)) << extension << " " << inGerman;
            files[inGerman] = contentsOf(folder);
            read[inGerman] = placeOf(out);
            std::setlocale(LC_ALL, "C");
        }
        EXPECT_EQ(files[0], files[1]) << extension;
        ASSERT_TRUE(read[0].has_value()) << extension;
        EXPECT_EQ(read[0], read[1]) << extension;
        EXPECT_NEAR((*read[0])[0], 500000.125, 0.01) << extension;
        EXPECT_NEAR((*read[0])[2], 0.3, 0.001) << extension;
        EXPECT_NEAR((*read[0])[3], 0.7, 0.001) << extension;
    }
    expectSessionWorks("a decimal comma");
}

TEST_F(Faults, ACancelledWriteFailsAndLeavesNoFile)
{
    CancelHalfWay cancel;
    OVINSettingsInterface* settings = MurOvinSession::GetOvinSession();
    ASSERT_NE(settings, nullptr);
    ProgressCallbackInterface* previous = settings->registerProgressCallback(&cancel);
    for (const char* extension : kWriters) {
        const std::string out = good + "/cancelled." + extension;
        const std::string source = writableSource({rgb, heights}, out);
        ASSERT_FALSE(source.empty()) << extension;
        settings->registerProgressCallback(previous);
        expectWrites(source, extension);
        settings->registerProgressCallback(&cancel);
        EXPECT_FALSE(writeFile(source, out)) << extension;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(out))) << extension;
        std::filesystem::remove(out);
        settings->registerProgressCallback(previous);
        expectSessionWorks(std::string("a cancelled ") + extension);
        settings->registerProgressCallback(&cancel);
    }
    settings->registerProgressCallback(previous);
}

} // namespace

int main(int argc, char** argv)
{
    // Before any thread starts, so that every thread of the process shares the new view of the mounts. Mounts are
    // made private first, so that the new /tmp never shows outside the process.
    // A memory file system over /tmp would hide the library and the example files when the tree itself lies there.
    char self[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const auto underTmp = [](const std::string& path) { return path.rfind("/tmp/", 0) == 0; };
    const bool treeUnderTmp = length <= 0 || underTmp(self) || underTmp(OVIN_EXAMPLE_IMAGE);
    if (treeUnderTmp)
        noPrivateDisk = "the checkout or its build lies under /tmp, which a disk of the process's own there would hide";
    else if (::geteuid() != 0)
        noPrivateDisk = "needs root to give the process a disk of its own";
    else if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             ::mount("tmpfs", "/tmp", "tmpfs", 0, "size=48m") != 0)
        noPrivateDisk = std::string("the process cannot have a disk of its own: ") + std::strerror(errno);
    else
        privateTemporaryDisk = true;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
