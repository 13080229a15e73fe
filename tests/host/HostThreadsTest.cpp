#include "host/MurOvinApplication.h"
#include "host/MurOvinImagePool.h"

#include <mur/MurException.h>
#include <ovin/base/FileSpecifier.h>
#include <ovin/base/OVINException.h>
#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/codec/FileWriteDescriptor.h>
#include <ovin/host/MurOvinSession.h>
#include <ovin/image/Image.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/rows/RowProviderInterface.h>
#include <ovin/transform/ResampleFactory.h>
#include <ovin/transform/Resampler.h>

#include "support/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Eight host threads through the pool, as a host serves requests, against one: each read of eight threads at once
// must give what the same read gives alone. The idle thread runs meanwhile, with images expiring as soon as they
// are idle, so images are made, shared, given back and unloaded under the readers' feet.

using namespace Ovin;

namespace {

constexpr int kThreads = 8;

FileSpecifier pathOf(const std::string& path)
{
    return FileSpecifier(AsciiStringBuffer(path.c_str()), FileSpecifier::kPath);
}

std::wstring wide(const std::string& narrow)
{
    return std::wstring(narrow.begin(), narrow.end());
}

/// What one read gave: a digest of its rows, or the failure that stopped it.
struct Outcome {
    std::uint64_t digest = 0xcbf29ce484222325ULL;
    long long bytes = 0;
    std::string failure;

    bool operator==(const Outcome&) const = default;
    void add(const unsigned char* data, int count)
    {
        for (int i = 0; i < count; ++i)
            digest = (digest ^ data[i]) * 0x100000001b3ULL;
        bytes += count;
    }
};

std::string textOf(const StringBuffer& text)
{
    const auto* bytes = reinterpret_cast<const char*>(text.data());
    return bytes ? std::string(bytes, strnlen(bytes, std::size_t(std::max(text.numDataBytes(), 0)))) : std::string();
}

/// Runs `body` into `outcome`, turning the library's and the host's exceptions into its failure.
template <class Body> void caught(Outcome& outcome, Body&& body)
{
    try {
        body();
    } catch (OVINException* exception) {
        outcome.failure = "failed: " + textOf(exception->getMessage());
        delete exception;
    } catch (MurException* exception) {
        outcome.failure = "failed";
        for (const wchar_t* c = exception->GetMessage(); c && *c; ++c)
            outcome.failure += char(*c);
        exception->Release();
    }
}

/// One read as a host makes it: a region of the file's image, scaled by a kernel unless the scale is 1.
struct Read {
    std::string file;
    Size region;
    Offset at;
    double scale = 1.0;
    Resample::FilterTypes kernel = Resample::kTriangle;
    bool unload = false;

    std::string describe() const
    {
        std::ostringstream text;
        text << file << " region " << region.width << "x" << region.height << " at " << at.x << "," << at.y << " scale "
             << scale << " kernel " << int(kernel);
        return text.str();
    }
};

Outcome perform(const Read& read)
{
    Outcome outcome;
    caught(outcome, [&] {
        FileReadDescriptor descriptor(pathOf(read.file));
        if (!descriptor.setFrame(0)) {
            outcome.failure = "no frame";
            return;
        }
        Image* image = MurOvinSession::GetImage(&descriptor);
        if (!image) {
            outcome.failure = "no image";
            return;
        }
        try {
            std::unique_ptr<RowProviderInterface> rows(image->read(read.region, read.at));
            if (rows && read.scale != 1.0) {
                const Size scaled(std::max(1, int(read.region.width * read.scale)),
                                  std::max(1, int(read.region.height * read.scale)));
                // A layout that no pass serves is left with the caller.
                RowProviderInterface* resampled =
                    newResampleFilter(rows.get(), scaled, read.kernel, false, true, false, nullptr);
                if (resampled) {
                    (void)rows.release();
                    rows.reset(resampled);
                } else {
                    outcome.failure = "not resampled";
                    rows.reset();
                }
            }
            if (!rows) {
                if (outcome.failure.empty())
                    outcome.failure = "no rows";
            } else {
                // The pixels alone: what pads a row out, and the bits after the last pixel of a byte, are no
                // one's.
                const long long bits = static_cast<long long>(rows->size().width) *
                                       DataModel::bitsPerPixel(rows->dataModel()->bitsPerPixel());
                const int whole = int(bits / 8), partial = int(bits % 8);
                DataBuffer row(rows->bytesPerRow());
                while (rows->rowsRemaining() > 0) {
                    rows->getNextRow(row);
                    outcome.add(row.dataPtr(), whole);
                    if (partial) {
                        const auto last = static_cast<unsigned char>(row.dataPtr()[whole] & (0xFF00 >> partial));
                        outcome.add(&last, 1);
                    }
                }
            }
        } catch (...) {
            MurOvinSession::ReleaseImage(image, read.unload);
            throw;
        }
        MurOvinSession::ReleaseImage(image, read.unload);
    });
    return outcome;
}

/// Starts the session as a host does, with the idle thread sweeping often and images expiring once idle.
void startSession()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Outcome started;
        caught(started, [] { MurOvinSession::InitializeOvinSession(); });
        ASSERT_EQ(started.failure, "");
        MurOvinImagePool* pool = MurOvinApplication::m_imagePool;
        ASSERT_NE(pool, nullptr);
        pool->Stop();
        pool->SetTimeout(0);
        pool->SetSweepInterval(std::chrono::milliseconds(20));
        pool->Start();
    });
}

/// RGB samples that change from pixel to pixel, so that a misplaced tile or row shows.
std::vector<unsigned char> samples(int width, int height)
{
    std::vector<unsigned char> bytes(std::size_t(width) * std::size_t(height) * 3);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &bytes[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
            p[0] = static_cast<unsigned char>(x * 7 + y);
            p[1] = static_cast<unsigned char>(y * 5 + (x >> 3));
            p[2] = static_cast<unsigned char>(random() & 0x3F) + static_cast<unsigned char>((x + y) >> 4);
        }
    return bytes;
}

/// An RGB TIFF written by libtiff: strips of `rowsPerStrip` rows, or square tiles of `tile` pixels.
void writeTiff(const std::string& path, int width, int height, std::uint16_t compression, int tile)
{
    const std::vector<unsigned char> bytes = samples(width, height);
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    const std::size_t rowBytes = std::size_t(width) * 3;
    if (tile > 0) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, std::uint32_t(tile));
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, std::uint32_t(tile));
        std::vector<unsigned char> buffer(std::size_t(tile) * std::size_t(tile) * 3);
        for (int ty = 0; ty < height; ty += tile)
            for (int tx = 0; tx < width; tx += tile) {
                std::fill(buffer.begin(), buffer.end(), 0);
                for (int y = ty; y < std::min(height, ty + tile); ++y)
                    std::copy_n(&bytes[std::size_t(y) * rowBytes + std::size_t(tx) * 3],
                                std::size_t(std::min(tile, width - tx)) * 3,
                                &buffer[std::size_t(y - ty) * std::size_t(tile) * 3]);
                ASSERT_GE(TIFFWriteTile(tiff, buffer.data(), std::uint32_t(tx), std::uint32_t(ty), 0, 0), 0);
            }
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(16));
        for (int y = 0; y < height; ++y)
            ASSERT_EQ(TIFFWriteScanline(tiff, const_cast<unsigned char*>(&bytes[std::size_t(y) * rowBytes]),
                                        std::uint32_t(y), 0),
                      1);
    }
    TIFFClose(tiff);
}

/// `source` whole, written by the session's codec for `out`'s extension.
void convert(const std::string& source, const std::string& out)
{
    FileReadDescriptor input(pathOf(source));
    ASSERT_TRUE(input.setFrame(0));
    ImageFormatCodec* codec = MurOvinSession::GetFormatCodec(wide(out).c_str());
    ASSERT_NE(codec, nullptr) << out;
    RowProviderInterface* rows = input.read();
    ASSERT_NE(rows, nullptr);
    FileWriteDescriptor writer(codec);
    ASSERT_TRUE(writer.setFileSpecifier(pathOf(out)));
    if (!writer.createImageFrame(*rows->dataModel(), rows->size())) {
        delete rows;
        FAIL() << out;
    }
    ASSERT_TRUE(writer.writeImageFrame(rows)) << out;
}

/// Files of each road the pool takes: LZW strips decoded into tiles, tiles read from the file, uncompressed strips
/// loaded as they are touched, and JPEG and PNG decoded whole. Made once for the process.
const std::vector<std::string>& generatedFiles()
{
    static Testing::TempDir folder;
    static std::vector<std::string> files;
    static std::once_flag once;
    std::call_once(once, [] {
        startSession();
        const int width = 1100, height = 1000;
        const std::string lzw = folder.file("lzw-strips.tif");
        writeTiff(lzw, width, height, COMPRESSION_LZW, 0);
        writeTiff(folder.file("lzw-tiles.tif"), width, height, COMPRESSION_LZW, 256);
        writeTiff(folder.file("plain-tiles.tif"), width, height, COMPRESSION_NONE, 256);
        writeTiff(folder.file("plain-strips.tif"), width, height, COMPRESSION_NONE, 0);
        convert(lzw, folder.file("photo.jpg"));
        convert(lzw, folder.file("photo.png"));
        for (const char* name :
             {"lzw-strips.tif", "lzw-tiles.tif", "plain-tiles.tif", "plain-strips.tif", "photo.jpg", "photo.png"})
            files.push_back(folder.file(name));
    });
    return files;
}

Size sizeOf(const std::string& file)
{
    Size size;
    Outcome ignored;
    caught(ignored, [&] {
        FileReadDescriptor descriptor(pathOf(file));
        if (descriptor.setFrame(0))
            descriptor.getDataSize(size);
    });
    return size;
}

/// The swap files this process holds open, told apart by their inodes.
std::size_t swapFilesHeld()
{
    std::set<ino_t> held;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        struct stat status {};
        if (!error && target.filename().string().rfind("MurOvinSessionSwapFile_", 0) == 0 &&
            ::stat(entry.path().c_str(), &status) == 0)
            held.insert(status.st_ino);
    }
    return held.size();
}

/// Runs `reads` on eight threads at once, each thread starting at its own place in the list, and compares every
/// outcome with `expected`. Returns the descriptions of those that differ.
std::vector<std::string> acrossThreads(const std::vector<Read>& reads, const std::vector<Outcome>& expected, int rounds)
{
    std::mutex lock;
    std::vector<std::string> wrong;
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < rounds; ++round)
                for (std::size_t i = 0; i < reads.size(); ++i) {
                    const std::size_t k = (i + std::size_t(t) * reads.size() / kThreads) % reads.size();
                    const Outcome got = perform(reads[k]);
                    if (!(got == expected[k])) {
                        std::lock_guard guard(lock);
                        wrong.push_back(reads[k].describe() + ": " + std::to_string(got.bytes) + " bytes, " +
                                        (got.failure.empty() ? "read" : got.failure) + "; alone " +
                                        std::to_string(expected[k].bytes) + " bytes, " +
                                        (expected[k].failure.empty() ? "read" : expected[k].failure));
                    }
                }
        });
    for (auto& thread : threads)
        thread.join();
    return wrong;
}

// Distinct files whole, and bands of each image, on eight threads give what one thread reads.
TEST(HostThreads, EightThreadsReadWhatOneReads)
{
    const std::vector<std::string>& files = generatedFiles();
    ASSERT_FALSE(files.empty());
    std::vector<Read> reads;
    for (const auto& file : files) {
        const Size size = sizeOf(file);
        ASSERT_GT(size.width, 0) << file;
        reads.push_back({file, size, Offset(), 1.0, Resample::kTriangle, true});
        for (int band = 0; band < kThreads; ++band) {
            const int first = size.height * band / kThreads, last = size.height * (band + 1) / kThreads;
            reads.push_back({file, Size(size.width, last - first), Offset(0, first), 1.0, Resample::kTriangle, false});
        }
    }
    std::vector<Outcome> expected;
    for (const Read& read : reads) {
        expected.push_back(perform(read));
        EXPECT_EQ(expected.back().failure, "") << read.describe();
        EXPECT_EQ(expected.back().bytes, std::int64_t(read.region.width) * read.region.height * 4) << read.describe();
    }
    for (const auto& failure : acrossThreads(reads, expected, 1))
        ADD_FAILURE() << failure;
    // Threads that decode side by side write swap files of their own, which would otherwise wait for one another.
    EXPECT_GT(swapFilesHeld(), 1u);
}

// Eight threads that read one image at once, whole and in bands crossing one another, while it is made and its
// tiles are first loaded: each thread waits for the tiles another is loading and gives what one thread reads.
TEST(HostThreads, EightThreadsLoadingOneImageReadWhatOneReads)
{
    const std::vector<std::string>& files = generatedFiles();
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        const Size size = sizeOf(file);
        ASSERT_GT(size.width, 0) << file;
        std::vector<Read> reads;
        // The whole image and bands that overlap, the threads starting two by two at each; the last read unloads.
        reads.push_back({file, size, Offset(), 1.0, Resample::kTriangle, false});
        for (int band = 0; band < 3; ++band) {
            const int first = size.height * band / 4, rows = size.height / 2;
            reads.push_back({file, Size(size.width, rows), Offset(0, first), 1.0, Resample::kTriangle, false});
        }
        reads.back().unload = true;
        std::vector<Outcome> expected;
        expected.reserve(reads.size());
        for (const Read& read : reads)
            expected.push_back(perform(read));
        for (const auto& failure : acrossThreads(reads, expected, 3))
            ADD_FAILURE() << failure;
    }
}

/// The corpus files that a host could open, small enough for the thread checker, and the generated ones.
std::vector<std::string> harnessFiles()
{
    std::vector<std::string> files = generatedFiles();
    for (const char* folder : {"png", "tiff", "geotiff", "jpeg", "jp2", "dem"})
        for (const auto& path : Testing::corpusFiles(folder)) {
            std::error_code error;
            if (std::filesystem::file_size(path, error) > (8u << 20) || error)
                continue;
            const Size size = sizeOf(path);
            if (size.width > 0 && size.height > 0 && std::int64_t(size.width) * size.height <= (2 << 20))
                files.push_back(path);
        }
    return files;
}

int harnessSeconds()
{
    const char* set = std::getenv("OVIN_HOST_THREADS_SECONDS");
    return set ? std::max(1, std::atoi(set)) : 5;
}

// Random regions, scales and kernels over the files, eight threads at once, for OVIN_HOST_THREADS_SECONDS (5 unless
// set): every read gives what it gave alone. Without the corpus, the generated files alone are read.
TEST(HostThreads, RandomReadsOnEightThreadsMatchOneThread)
{
    const std::vector<std::string> files = harnessFiles();
    if (files.size() == generatedFiles().size())
        std::fprintf(stderr, "No corpus: reading the generated files only.\n");
    std::vector<Size> sizes;
    sizes.reserve(files.size());
    for (const auto& file : files)
        sizes.push_back(sizeOf(file));
    static constexpr Resample::FilterTypes kKernels[] = {Resample::kTriangle, Resample::kCubic,    Resample::kBell,
                                                         Resample::kBSpline,  Resample::kLanczos3, Resample::kMitchell};
    const char* seedText = std::getenv("OVIN_HOST_THREADS_SEED");
    const unsigned seed = seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : unsigned(std::random_device()());
    std::mt19937 random(seed);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(harnessSeconds());
    int batches = 0;
    do {
        std::vector<Read> reads;
        for (int i = 0; i < 24; ++i) {
            const std::size_t f = random() % files.size();
            const Size size = sizes[f];
            if (size.width <= 0 || size.height <= 0)
                continue;
            Read read;
            read.file = files[f];
            read.region = Size(1 + int(random() % unsigned(std::min(size.width, 700))),
                               1 + int(random() % unsigned(std::min(size.height, 700))));
            read.at = Offset(int(random() % unsigned(size.width - read.region.width + 1)),
                             int(random() % unsigned(size.height - read.region.height + 1)));
            const double scales[] = {1.0, 0.5, 0.3, 0.77, 1.6};
            read.scale = scales[random() % std::size(scales)];
            read.kernel = kKernels[random() % std::size(kKernels)];
            read.unload = random() % 5 == 0;
            reads.push_back(read);
        }
        std::vector<Outcome> expected;
        expected.reserve(reads.size());
        for (const Read& read : reads)
            expected.push_back(perform(read));
        for (const auto& failure : acrossThreads(reads, expected, 1))
            ADD_FAILURE() << failure << " (seed " << seed << ")";
        ++batches;
    } while (std::chrono::steady_clock::now() < end && !HasFailure());
    std::fprintf(stderr, "%d batches of reads, seed %u\n", batches, seed);
}

} // namespace
