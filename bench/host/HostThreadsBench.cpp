#include <mur/MurException.h>
#include <ovin/base/FileSpecifier.h>
#include <ovin/base/OVINException.h>
#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/host/MurOvinSession.h>
#include <ovin/image/Image.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/rows/RowProviderInterface.h>

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_priv.h>
#include <tiffio.h>

#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Eight host threads against one, as a host serves requests: each thread takes an image from the pool
// (`MurOvinSession::GetImage`), reads rows of it (`Image::read`) and gives it back (`ReleaseImage`), beside GDAL
// reading the same files through a dataset of each thread's own, and beside `memcpy` of the same bytes. A tiled
// file's bands are also decoded by libtiff alone, each thread through a handle of its own: the gain that the machine
// gives a decoder that shares nothing, without the pool, the paging or the pixel conversion. On a machine that
// other work shares, its load moves every gain: read the gains of a run against that case's gain in the same run,
// and interleave the repetitions (`--benchmark_enable_random_interleaving=true`) so that a change of load falls on
// all cases alike.
//
// - distinct: every thread reads a file of its own whole, and unloads it, so each round decodes it again.
// - bands: the threads read one image, each a band of 1/threads of its rows; the image stays in the pool. A strip
//   file's tiles are decoded before the clock starts and read back from where the pool keeps them; a tiled one is
//   read from its own tiles.
// - fresh bands: as bands, but the image leaves the pool after each round, so that each round loads the tiles
//   that its image delays until they are touched, the threads side by side.
//
// The files are RGB squares of OVIN_BENCH_SIDE pixels (6144 unless set), written by GDAL once into
// OVIN_BENCH_DIR (the system's temporary directory unless set) and kept there for later runs. Each case reports
// `GBps`: the bytes (three a pixel) that all its threads read a second, from the first thread's start to the last
// one's end, and `gain`: that throughput over the mean throughput of the same case on one thread. Run
// `host_threads_bench --benchmark_repetitions=5 --benchmark_counters_tabular=true` for the spread. The bands cases
// read once on every thread before the clock starts, and run long enough that waking the threads does not count.

namespace {

constexpr int kThreads = 8;

int side()
{
    const char* set = std::getenv("OVIN_BENCH_SIDE");
    const int value = set ? std::atoi(set) : 6144;
    return std::max(value, 64);
}

std::filesystem::path folder()
{
    const char* set = std::getenv("OVIN_BENCH_DIR");
    std::filesystem::path base = set ? std::filesystem::path(set) : std::filesystem::temp_directory_path();
    return base / ("ovin-host-threads-" + std::to_string(side()));
}

/// Smooth colours with a little grain, as a photograph compresses.
std::vector<unsigned char> picture(int edge)
{
    std::vector<unsigned char> pixels(std::size_t(edge) * std::size_t(edge) * 3);
    std::uint32_t grain = 12345;
    for (int y = 0; y < edge; ++y)
        for (int x = 0; x < edge; ++x) {
            grain = grain * 1664525u + 1013904223u;
            unsigned char* p = &pixels[(std::size_t(y) * std::size_t(edge) + std::size_t(x)) * 3];
            const int noise = int(grain >> 28);
            p[0] = static_cast<unsigned char>((x * 255 / edge + noise) & 255);
            p[1] = static_cast<unsigned char>((y * 255 / edge + noise) & 255);
            p[2] = static_cast<unsigned char>(((x + y) * 127 / edge + (x * y >> 12) + noise) & 255);
        }
    return pixels;
}

struct Kind {
    const char* name;
    const char* driver;
    const char* extension;
    std::vector<const char*> options;
};

const Kind kJpeg{"jpeg", "JPEG", "jpg", {"QUALITY=90"}};
const Kind kPng{"png", "PNG", "png", {"ZLEVEL=6"}};
const Kind kLzw{"lzw", "GTiff", "tif", {"COMPRESS=LZW"}};
const Kind kLzwTiled{"lzw-tiled", "GTiff", "tif", {"COMPRESS=LZW", "TILED=YES", "BLOCKXSIZE=256", "BLOCKYSIZE=256"}};
const Kind kTiled{"tiled", "GTiff", "tif", {"TILED=YES", "BLOCKXSIZE=256", "BLOCKYSIZE=256"}};

/// Reads the file once, so that every thread's file is in the page cache before the clock starts.
void warm(const std::string& path)
{
    std::vector<char> bytes(1 << 20);
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        while (std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size()) {
        }
        std::fclose(file);
    }
}

/// The `count` files of the kind, written now unless an earlier run left them.
std::vector<std::string> files(const Kind& kind, int count)
{
    static std::mutex lock;
    static std::map<std::string, std::vector<std::string>> made;
    std::lock_guard guard(lock);
    const std::string key = std::string(kind.name) + "/" + std::to_string(count);
    if (auto found = made.find(key); found != made.end())
        return found->second;
    GDALAllRegister();
    std::filesystem::create_directories(folder());
    std::vector<std::string>& paths = made[key];
    for (int i = 0; i < count; ++i)
        paths.push_back((folder() / (std::string(kind.name) + std::to_string(i) + "." + kind.extension)).string());
    if (std::filesystem::exists(paths.back())) {
        for (const auto& path : paths)
            warm(path);
        return paths;
    }
    const int edge = side();
    std::vector<unsigned char> pixels = picture(edge);
    GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
    std::unique_ptr<GDALDataset> source(memory->Create("", edge, edge, 3, GDT_Byte, nullptr));
    if (source->RasterIO(GF_Write, 0, 0, edge, edge, pixels.data(), edge, edge, GDT_Byte, 3, nullptr, 3,
                         std::int64_t(edge) * 3, 1) != CE_None)
        std::abort();
    std::vector<const char*> options = kind.options;
    options.push_back(nullptr);
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(kind.driver);
    const std::string first = paths.front() + ".part";
    GDALClose(
        driver->CreateCopy(first.c_str(), source.get(), false, const_cast<char**>(options.data()), nullptr, nullptr));
    // Copies of one file: each thread's file has a page cache of its own, and all cost the same to decode.
    for (int i = count - 1; i >= 0; --i)
        std::filesystem::copy_file(first, paths[std::size_t(i)], std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(first);
    std::filesystem::remove(first + ".aux.xml");
    for (const auto& path : paths)
        warm(path);
    return paths;
}

Ovin::FileSpecifier pathOf(const std::string& path)
{
    return Ovin::FileSpecifier(Ovin::AsciiStringBuffer(path.c_str()), Ovin::FileSpecifier::kPath);
}

void startSession()
{
    static std::once_flag once;
    std::call_once(once, [] { MurOvinSession::InitializeOvinSession(); });
}

/// Rows `first` to `first + rows` of the file through the pool; with `unload`, the image leaves the pool after.
long long readThroughPool(const std::string& path, int first, int rows, bool unload)
{
    Ovin::FileReadDescriptor descriptor(pathOf(path));
    descriptor.setFrame(0);
    Ovin::Image* image = MurOvinSession::GetImage(&descriptor);
    const int width = image->size().width;
    std::unique_ptr<Ovin::RowProviderInterface> provider(image->read(Ovin::Size(width, rows), Ovin::Offset(0, first)));
    Ovin::DataBuffer row(provider->bytesPerRow());
    long long bytes = 0;
    while (provider->rowsRemaining() > 0) {
        provider->getNextRow(row);
        bytes += width * 3;
    }
    benchmark::DoNotOptimize(row.dataPtr());
    provider.reset();
    MurOvinSession::ReleaseImage(image, unload);
    return bytes;
}

long long readThroughGdal(const Kind& kind, const std::string& path, int first, int rows,
                          std::vector<unsigned char>& buffer)
{
    const char* drivers[] = {kind.driver, nullptr};
    GDALDatasetH data = GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr);
    if (!data)
        std::abort();
    const int width = GDALGetRasterXSize(data);
    buffer.resize(std::size_t(width) * std::size_t(rows) * 3);
    int bands[] = {1, 2, 3};
    if (GDALDatasetRasterIO(data, GF_Read, 0, first, width, rows, buffer.data(), width, rows, GDT_Byte, 3, bands, 3,
                            std::int64_t(width) * 3, 1) != CE_None)
        std::abort();
    GDALClose(data);
    return std::int64_t(width) * rows * 3;
}

/// Rows `first` to `first + rows` of a tiled file, decoded tile by tile into one tile's bytes and no further. Tiles
/// that a band shares with the next are decoded by both.
long long decodeThroughLibtiff(const std::string& path, int first, int rows, std::vector<unsigned char>& buffer)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "rm");
    std::uint32_t width = 0, tileWidth = 0, tileLength = 0;
    if (!tiff || !TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth) || !TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength) ||
        tileWidth == 0 || tileLength == 0)
        std::abort();
    buffer.resize(std::size_t(TIFFTileSize(tiff)));
    const auto last = std::uint32_t(first + rows - 1);
    for (std::uint32_t y = std::uint32_t(first) / tileLength * tileLength; y <= last; y += tileLength)
        for (std::uint32_t x = 0; x < width; x += tileWidth)
            if (TIFFReadEncodedTile(tiff, TIFFComputeTile(tiff, x, y, 0, 0), buffer.data(), tmsize_t(buffer.size())) <
                0)
                std::abort();
    benchmark::DoNotOptimize(buffer.data());
    TIFFClose(tiff);
    return std::int64_t(width) * rows * 3;
}

/// What the threads of one run share: a barrier, so that the run is timed from the first thread's start to the
/// last one's end, and the one-thread throughput of each case.
std::unique_ptr<std::barrier<>> gate;
std::chrono::steady_clock::time_point started;
std::map<std::string, std::vector<double>> oneThread;

void setUp(const benchmark::State& state)
{
    gate = std::make_unique<std::barrier<>>(state.threads());
}

void report(benchmark::State& state, const std::string& name, long long bytes)
{
    state.SetBytesProcessed(bytes);
    gate->arrive_and_wait();
    if (state.thread_index() != 0)
        return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double rate = double(bytes) * state.threads() / seconds;
    state.counters["GBps"] = rate / 1e9;
    auto& single = oneThread[name];
    if (state.threads() == 1) {
        single.push_back(rate);
        return;
    }
    if (single.empty())
        return;
    double mean = 0;
    for (double r : single)
        mean += r;
    mean /= double(single.size());
    state.counters["gain"] = rate / mean;
}

void begin(benchmark::State& state)
{
    gate->arrive_and_wait();
    if (state.thread_index() == 0)
        started = std::chrono::steady_clock::now();
}

template <class Read> void distinct(benchmark::State& state, const Kind& kind, const char* who, Read read)
{
    const std::vector<std::string> paths = files(kind, kThreads);
    startSession();
    long long bytes = 0;
    begin(state);
    for (auto _ : state)
        bytes += read(paths[std::size_t(state.thread_index())], side());
    report(state, std::string(who) + "/distinct/" + kind.name, bytes);
}

template <class Read> void bands(benchmark::State& state, const Kind& kind, const char* who, Read read)
{
    const std::vector<std::string> paths = files(kind, 1);
    startSession();
    const int edge = side();
    const int first = edge * state.thread_index() / state.threads();
    const int rows = edge * (state.thread_index() + 1) / state.threads() - first;
    // The image is made, and read once whole, before the clock starts: the bands measure reading it, and not the
    // first loading of tiles that a strip file's image delays until they are touched. Then each thread reads its
    // band once, as a host's threads have read before: what a thread sets up at its first read is not timed.
    if (state.thread_index() == 0)
        read(paths.front(), 0, edge);
    gate->arrive_and_wait();
    read(paths.front(), first, rows);
    long long bytes = 0;
    begin(state);
    for (auto _ : state)
        bytes += read(paths.front(), first, rows);
    report(state, std::string(who) + "/bands/" + kind.name, bytes);
}

/// Bands of an image that each round makes anew: the first reads of a file, as GDAL's bands always are.
void oursFreshBands(benchmark::State& state, const Kind* kind)
{
    const std::vector<std::string> paths = files(*kind, 1);
    startSession();
    const int edge = side();
    const int first = edge * state.thread_index() / state.threads();
    const int rows = edge * (state.thread_index() + 1) / state.threads() - first;
    auto round = [&] {
        const long long read = readThroughPool(paths.front(), first, rows, false);
        gate->arrive_and_wait();
        if (state.thread_index() == 0) {
            Ovin::FileReadDescriptor descriptor(pathOf(paths.front()));
            descriptor.setFrame(0);
            MurOvinSession::ReleaseImage(MurOvinSession::GetImage(&descriptor), true);
        }
        gate->arrive_and_wait();
        return read;
    };
    // One round before the clock starts, also for an image that an earlier case left in the pool: each thread's
    // first read sets up what the thread keeps, such as its own handle of the file.
    round();
    long long bytes = 0;
    begin(state);
    for (auto _ : state)
        bytes += round();
    report(state, std::string("ours/fresh-bands/") + kind->name, bytes);
}

void oursDistinct(benchmark::State& state, const Kind* kind)
{
    distinct(state, *kind, "ours",
             [](const std::string& path, int edge) { return readThroughPool(path, 0, edge, true); });
}

void gdalDistinct(benchmark::State& state, const Kind* kind)
{
    std::vector<unsigned char> buffer;
    distinct(state, *kind, "gdal",
             [&](const std::string& path, int edge) { return readThroughGdal(*kind, path, 0, edge, buffer); });
}

void oursBands(benchmark::State& state, const Kind* kind)
{
    bands(state, *kind, "ours",
          [](const std::string& path, int first, int rows) { return readThroughPool(path, first, rows, false); });
}

void gdalBands(benchmark::State& state, const Kind* kind)
{
    std::vector<unsigned char> buffer;
    bands(state, *kind, "gdal", [&](const std::string& path, int first, int rows) {
        return readThroughGdal(*kind, path, first, rows, buffer);
    });
}

void libtiffBands(benchmark::State& state, const Kind* kind)
{
    std::vector<unsigned char> buffer;
    bands(state, *kind, "libtiff", [&](const std::string& path, int first, int rows) {
        return decodeThroughLibtiff(path, first, rows, buffer);
    });
}

/// The bytes of an image of the side, each thread copying its band: what memory bandwidth allows.
void memcpyBands(benchmark::State& state)
{
    static std::vector<unsigned char> from, to;
    const std::size_t bytes = std::size_t(side()) * std::size_t(side()) * 3;
    if (state.thread_index() == 0 && from.size() != bytes) {
        from.assign(bytes, 1);
        to.assign(bytes, 0);
    }
    gate->arrive_and_wait();
    const std::size_t first = bytes * std::size_t(state.thread_index()) / std::size_t(state.threads());
    const std::size_t last = bytes * std::size_t(state.thread_index() + 1) / std::size_t(state.threads());
    std::memcpy(to.data() + first, from.data() + first, last - first);
    long long copied = 0;
    begin(state);
    for (auto _ : state) {
        std::memcpy(to.data() + first, from.data() + first, last - first);
        benchmark::ClobberMemory();
        copied += static_cast<long long>(last - first);
    }
    report(state, "memcpy/bands", copied);
}

void configure(benchmark::internal::Benchmark* b)
{
    b->Setup(setUp)->Threads(1)->Threads(kThreads)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
}

/// For bands, where an iteration reads the image once on any number of threads: `kRounds` of them, so that even
/// the eight threads' run of an image in memory lasts a tenth of a second or more, well above the jitter of
/// waking threads.
template <int kRounds> void configureBands(benchmark::internal::Benchmark* b)
{
    configure(b);
    b->Iterations(kRounds);
}

} // namespace

BENCHMARK_CAPTURE(oursDistinct, jpeg, &kJpeg)->Apply(configure);
BENCHMARK_CAPTURE(gdalDistinct, jpeg, &kJpeg)->Apply(configure);
BENCHMARK_CAPTURE(oursDistinct, lzw, &kLzw)->Apply(configure);
BENCHMARK_CAPTURE(gdalDistinct, lzw, &kLzw)->Apply(configure);
BENCHMARK_CAPTURE(oursDistinct, png, &kPng)->Apply(configure);
BENCHMARK_CAPTURE(gdalDistinct, png, &kPng)->Apply(configure);
BENCHMARK_CAPTURE(oursBands, lzw, &kLzw)->Apply(configureBands<40>);
BENCHMARK_CAPTURE(gdalBands, lzw, &kLzw)->Apply(configureBands<3>);
BENCHMARK_CAPTURE(oursFreshBands, lzw, &kLzw)->Apply(configureBands<4>);
BENCHMARK_CAPTURE(oursBands, lzw_tiled, &kLzwTiled)->Apply(configureBands<4>);
BENCHMARK_CAPTURE(gdalBands, lzw_tiled, &kLzwTiled)->Apply(configureBands<3>);
BENCHMARK_CAPTURE(libtiffBands, lzw_tiled, &kLzwTiled)->Apply(configureBands<4>);
BENCHMARK_CAPTURE(oursBands, tiled, &kTiled)->Apply(configureBands<40>);
BENCHMARK_CAPTURE(gdalBands, tiled, &kTiled)->Apply(configureBands<8>);
BENCHMARK(memcpyBands)->Apply(configureBands<40>);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    int status = 0;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (MurException* exception) {
        exception->Release();
        status = 1;
    } catch (Ovin::OVINException* exception) {
        delete exception;
        status = 1;
    }
    benchmark::Shutdown();
    MurOvinSession::ReleaseImage(nullptr, true);
    return status;
}
