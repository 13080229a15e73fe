#include <mur/MurException.h>
#include <ovin/base/FileSpecifier.h>
#include <ovin/base/OVINException.h>
#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/codec/FileWriteDescriptor.h>
#include <ovin/host/MurOvinSession.h>
#include <ovin/image/Image.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/DataModelAttributes.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/rows/RowProviderInterface.h>
#include <ovin/transform/OrientedRotate.h>
#include <ovin/transform/ResampleFactory.h>
#include <ovin/transform/Resampler.h>
#include <ovin/transform/Shear.h>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "HostFiles.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

// Linked against the shared library, as a host links it, so that the session starts from the configuration beside
// the library and puts its swap file where a host's would go.

using namespace Ovin;

namespace {

using HostFiles::failureOf;
using HostFiles::pathOf;
using HostFiles::pixelsOf;
using HostFiles::wide;

void drain(RowProviderInterface* rowsIn)
{
    std::unique_ptr<RowProviderInterface> rows(rowsIn);
    ASSERT_NE(rows, nullptr);
    DataBuffer row(rows->bytesPerRow());
    while (rows->rowsRemaining() > 0)
        rows->getNextRow(row);
}

/// What the process holds: resident bytes, open descriptors and the size of the session's swap files.
struct Holdings {
    long long resident = 0;
    int descriptors = 0;
    long long swap = 0;
};

Holdings holdings()
{
    Holdings now;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        long long size = 0, resident = 0;
        if (std::fscanf(statm, "%lld %lld", &size, &resident) == 2)
            now.resident = resident * ::sysconf(_SC_PAGESIZE);
        std::fclose(statm);
    }
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++now.descriptors;
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        struct stat status {};
        if (!error && target.filename().string().rfind("MurOvinSessionSwapFile_", 0) == 0 &&
            ::stat(entry.path().c_str(), &status) == 0)
            now.swap += status.st_size;
    }
    return now;
}

/// The example image, scaled by `scale`, written by the session's codec for `extension` into `folder`.
std::string writeExample(const std::string& folder, const std::string& extension, double scale = 1.0)
{
    std::string out = folder + "/round." + extension;
    FileReadDescriptor source(pathOf(OVIN_EXAMPLE_IMAGE));
    source.setFrame(0);
    ImageFormatCodec* codec = MurOvinSession::GetFormatCodec(wide(out).c_str());
    EXPECT_NE(codec, nullptr) << extension;
    if (codec == nullptr)
        return {};
    RowProviderInterface* rows = source.scaledRead(scale, Resample::kNearest);
    FileWriteDescriptor writer(codec);
    EXPECT_TRUE(writer.setFileSpecifier(pathOf(out)));
    EXPECT_TRUE(writer.createImageFrame(*rows->dataModel(), rows->size()));
    EXPECT_TRUE(writer.writeImageFrame(rows)) << extension;
    return out;
}

/// Runs `body`; a failure of the library fails the test with its message.
template <class Body> void hosted(Body body)
{
    if (const std::optional<std::string> failure = failureOf(body))
        ADD_FAILURE() << "the library failed: " << *failure;
}

/// One round of what a host does most: take the file's image from the pool, read a window, scale it, turn it,
/// and give the image back.
void round(const std::string& file, int index)
{
    FileReadDescriptor descriptor(pathOf(file));
    ASSERT_TRUE(descriptor.setFrame(0));
    Image* image = MurOvinSession::GetImage(&descriptor);
    ASSERT_NE(image, nullptr);
    Size size;
    descriptor.getOrientedSize(size);
    const Size window(size.width / 2, size.height / 2);
    const Offset at(index % (size.width - window.width), index % (size.height - window.height));
    switch (index % 3) {
    case 0: drain(image->read(window, at, descriptor.dataOrientation())); break;
    case 1: {
        RowProviderInterface* rows = image->read(window, at, descriptor.dataOrientation());
        drain(newResampleFilter(rows, Size(window.width * 3 / 5, window.height * 3 / 5), Resample::kLanczos3, false,
                                true, false, nullptr));
        break;
    }
    default: {
        RowProviderInterface* rows = image->read(window, at, descriptor.dataOrientation());
        // Heights turn as they are, not as the colours of a picture.
        const bool heights = rows->dataModel()->dataModelType() == DataModelAttributes::kModelData;
        drain(newRotateFilter(rows, 0.3, ImagePixel(rows->dataModel()->pixelType()), Shear::Interpolated, false,
                              heights));
    }
    }
    // Every seventh round lets the image go at once, as a host that closes a document does.
    MurOvinSession::ReleaseImage(image, index % 7 == 0);
}

/// `source` whole, written by the session's codec for `out`'s extension, placed where the example image lies.
void convertFile(const std::string& source, const std::string& out)
{
    FileReadDescriptor input(pathOf(source));
    ASSERT_TRUE(input.setFrame(0)) << source;
    ImageFormatCodec* codec = MurOvinSession::GetFormatCodec(wide(out).c_str());
    ASSERT_NE(codec, nullptr) << out;
    RowProviderInterface* rows = input.read();
    ASSERT_NE(rows, nullptr) << source;
    FileWriteDescriptor writer(codec);
    EXPECT_TRUE(writer.setFileSpecifier(pathOf(out)));
    if (!writer.createImageFrame(*rows->dataModel(), rows->size())) {
        delete rows;
        FAIL() << out;
    }
    EXPECT_TRUE(HostFiles::placeLikeExample(writer, OVIN_EXAMPLE_IMAGE)) << out;
    EXPECT_TRUE(writer.writeImageFrame(rows)) << out;
}

/// A bitonal Group 4 TIFF of rings, written by libtiff, whose tiles the library's own decoder makes.
void writeGroup4(const std::string& path, int side)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(side));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(side));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(side));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    std::vector<unsigned char> row(std::size_t(side + 7) / 8);
    for (int y = 0; y < side; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < side; ++x) {
            const int dx = x - side / 2, dy = y - side / 2;
            if ((dx * dx + dy * dy) / 97 % 2 == 0)
                row[std::size_t(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
        }
        ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), 0), 1);
    }
    TIFFClose(tiff);
}

} // namespace

// The example image in every format that writes colour pictures, the generations of SID, heights in a DEM,
// Group 4 and a TIFF read straight from its tiles.
TEST(Rounds, TenThousandRoundsLeaveMemoryFilesAndSwapFlat)
{
    hosted([&] {
        MurOvinSession::InitializeOvinSession();
        const std::string folder = testing::TempDir() + "ovin-rounds-" + std::to_string(::getpid());
        std::filesystem::create_directories(folder);
        std::vector<std::string> files{OVIN_EXAMPLE_IMAGE, OVIN_EXAMPLE_DATA "/generation2.sid",
                                       OVIN_EXAMPLE_DATA "/generation3.sid"};
        for (const char* extension : {"tif", "jpg", "png", "jp2"})
            files.push_back(writeExample(folder, extension));
        HostFiles::writeNoiseTiff(folder + "/heights.tif", 200, 150, 1, 32);
        convertFile(folder + "/heights.tif", folder + "/heights.dem");
        files.push_back(folder + "/heights.dem");
        writeGroup4(folder + "/rings.tif", 700);
        files.push_back(folder + "/rings.tif");
        HostFiles::writeNoiseTiff(folder + "/tiles.tif", 64, 64, 3, 8, true);
        files.push_back(folder + "/tiles.tif");
        ASSERT_FALSE(HasFailure());

        // Files, operations (3) and unloads (7) repeat together; both counts are whole cycles of them, so that the
        // same images are pooled at both.
        const int cycle = std::lcm(static_cast<int>(files.size()), 21);
        const int rounds = (10000 + cycle - 1) / cycle * cycle;
        const int settledAt = 10 * cycle;
        Holdings settled;
        for (int index = 0; index < rounds; ++index) {
            round(files[std::size_t(index) % files.size()], index);
            ASSERT_FALSE(HasFailure()) << "round " << index;
            if (index + 1 == settledAt)
                settled = holdings();
        }
        const Holdings end = holdings();
        EXPECT_EQ(end.descriptors, settled.descriptors);
        EXPECT_LE(end.swap, settled.swap);
        // Allocators keep some slack, the address sanitizer's more (it quarantines and pads every allocation);
        // growth with the rounds would be a megabyte for every hundred bytes a round kept.
#if defined(__SANITIZE_ADDRESS__)
        constexpr long long kSlack = 8 << 20;
#else
        constexpr long long kSlack = 4 << 20;
#endif
        EXPECT_LT(end.resident - settled.resident, kSlack);

        MurOvinSession::ReleaseImage(nullptr, true);
        std::filesystem::remove_all(folder);
    });
}

// Releases with nothing to give back, as a host that gives a loan back twice makes them: one holder's extra release
// leaves the image idle under the other holder, whose reads still see the file and whose own release is then
// refused; a release of an image already closed, and of an image the host made itself, touch nothing. The pool
// goes on lending whole images.
TEST(Rounds, ReleasesWithNothingToGiveBackDoNoHarm)
{
    hosted([&] {
        MurOvinSession::InitializeOvinSession();
        FileReadDescriptor descriptor(pathOf(OVIN_EXAMPLE_IMAGE));
        ASSERT_TRUE(descriptor.setFrame(0));
        Size size;
        descriptor.getDataSize(size);
        const std::vector<std::uint8_t> decoded = pixelsOf(FileReadDescriptor(descriptor).read());
        ASSERT_FALSE(decoded.empty());

        Image* first = MurOvinSession::GetImage(&descriptor);
        Image* second = MurOvinSession::GetImage(&descriptor);
        ASSERT_EQ(first, second);
        MurOvinSession::ReleaseImage(first, false);
        MurOvinSession::ReleaseImage(first, false);
        // The shipped cache keeps an idle image open, so the other holder still reads it.
        EXPECT_EQ(pixelsOf(second->read(size, Offset(0, 0))), decoded);
        MurOvinSession::ReleaseImage(second, false);

        Image* closed = MurOvinSession::GetImage(&descriptor);
        MurOvinSession::ReleaseImage(closed, true);
        MurOvinSession::ReleaseImage(closed, true);
        MurOvinSession::ReleaseImage(closed, false);

        auto own = std::make_unique<Image>();
        MurOvinSession::ReleaseImage(own.get(), true);

        Image* again = MurOvinSession::GetImage(&descriptor);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(pixelsOf(again->read(size, Offset(0, 0))), decoded);
        MurOvinSession::ReleaseImage(again, true);
    });
}

// A file cut short after it was opened, before its image is taken or after, fails the image's loading or the reads
// that reach the lost part with the library's error, or gives every pixel it had; the session and its other images
// go on working. A JPEG cut short is read as far as it goes, as a partly received one is shown: its first rows are
// the whole file's.
TEST(Rounds, AFileTruncatedWhileOpenFailsOnlyItsOwnReads)
{
    hosted([&] {
        MurOvinSession::InitializeOvinSession();
        const std::string folder = testing::TempDir() + "ovin-cut-" + std::to_string(::getpid());
        std::filesystem::create_directories(folder + "/taken");
        std::filesystem::create_directories(folder + "/open");
        const std::string other = writeExample(folder, "png");
        ASSERT_FALSE(HasFailure());
        FileReadDescriptor next(pathOf(other));
        ASSERT_TRUE(next.setFrame(0));
        Image* still = MurOvinSession::GetImage(&next);
        ASSERT_NE(still, nullptr);
        Size otherSize;
        next.getDataSize(otherSize);
        const std::vector<std::uint8_t> otherPixels = pixelsOf(still->read(otherSize, Offset(0, 0)));

        const struct {
            const char* extension;
            bool readsAsFarAsItGoes;
        } formats[] = {{"tif", false}, {"jpg", true}, {"png", false}, {"jp2", false}};
        for (const auto& [extension, readsAsFarAsItGoes] : formats) {
            for (const bool taken : {false, true}) {
                const std::string cut = writeExample(folder + "/" + (taken ? "taken" : "open"), extension, 20.0);
                ASSERT_FALSE(cut.empty()) << extension;
                FileReadDescriptor descriptor(pathOf(cut));
                ASSERT_TRUE(descriptor.setFrame(0)) << extension;
                Size size;
                descriptor.getDataSize(size);
                const std::vector<std::uint8_t> whole = pixelsOf(FileReadDescriptor(descriptor).read());
                ASSERT_FALSE(whole.empty()) << extension;

                Image* image = nullptr;
                std::vector<std::uint8_t> pixels;
                bool failed = failureOf([&] {
                                  if (taken)
                                      image = MurOvinSession::GetImage(&descriptor);
                                  std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 3);
                                  if (!taken)
                                      image = MurOvinSession::GetImage(&descriptor);
                                  if (image != nullptr)
                                      pixels = pixelsOf(image->read(size, Offset(0, 0)));
                              }).has_value();
                failed = failed || image == nullptr;
                if (readsAsFarAsItGoes && !failed) {
                    ASSERT_EQ(pixels.size(), whole.size()) << extension;
                    const std::size_t firstRows = whole.size() / std::size_t(size.height) * 16;
                    EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + std::ptrdiff_t(firstRows), pixels.begin()))
                        << extension;
                } else if (taken) {
                    EXPECT_TRUE(failed || pixels == whole) << extension << " cut after its image was taken";
                } else {
                    EXPECT_TRUE(failed) << extension << " cut before its image was taken";
                }
                if (image != nullptr)
                    MurOvinSession::ReleaseImage(image, true);
                EXPECT_EQ(pixelsOf(still->read(otherSize, Offset(0, 0))), otherPixels) << extension;
            }
        }
        MurOvinSession::ReleaseImage(still, true);
        std::filesystem::remove_all(folder);
    });
}
