#include <mur/MurException.h>
#include <ovin/base/FileSpecifier.h>
#include <ovin/base/OVINException.h>
#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/host/MurOvinSession.h>
#include <ovin/image/Image.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/rows/RowProviderInterface.h>

#include <gdal.h>
#include <gdal_priv.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

// A tile server, as a map server asks for tiles: threads, each with a file descriptor of its own for each level,
// ask for random 256 by 256 tiles of a large RGB GeoTIFF (tiled, LZW, overviews at 2 and 4). Through the pool, each
// tile is `GetImage`, `read` of the tile and `ReleaseImage(image, false)`; GDAL reads the same tiles through a
// dataset a thread for each level (`OVERVIEW_LEVEL`), its block cache at its default. Each run is a process of its
// own, so that its peak memory is its own; the runs alternate between the two, level by level, so that a change of
// the machine's load falls on both alike.
//
// Usage: tile_server_bench [--side N] [--tiles N] [--threads N] [--rounds N] [--dir DIR]
//
// Prints, for each level, the tiles a second of each side on the threads and on one thread, the lowest and highest
// over the rounds, the ratio of ours to GDAL's within each round, and the largest peak resident memory of each.

namespace {

constexpr int kTile = 256;

struct Options {
    int side = 16384;
    int tiles = 1500;
    int threads = 8;
    int rounds = 3;
    std::filesystem::path dir = std::filesystem::temp_directory_path();
};

std::filesystem::path fileOf(const Options& options)
{
    return options.dir / ("ovin-tile-server-" + std::to_string(options.side) + ".tif");
}

/// Writes the picture band by band: smooth colours with a little grain, as a photograph compresses.
void makeFile(const Options& options)
{
    const std::filesystem::path path = fileOf(options);
    if (std::filesystem::exists(path))
        return;
    std::fprintf(stderr, "making %s\n", path.c_str());
    GDALAllRegister();
    const std::string part = path.string() + ".part";
    const char* create[] = {"TILED=YES", "BLOCKXSIZE=256", "BLOCKYSIZE=256", "COMPRESS=LZW", "BIGTIFF=NO", nullptr};
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    const int edge = options.side;
    GDALDataset* data = driver->Create(part.c_str(), edge, edge, 3, GDT_Byte, const_cast<char**>(create));
    if (!data)
        std::abort();
    std::vector<unsigned char> rows(std::size_t(edge) * kTile * 3);
    std::uint32_t grain = 12345;
    for (int top = 0; top < edge; top += kTile) {
        for (int y = top; y < top + kTile; ++y)
            for (int x = 0; x < edge; ++x) {
                grain = grain * 1664525u + 1013904223u;
                unsigned char* p = &rows[(std::size_t(y - top) * std::size_t(edge) + std::size_t(x)) * 3];
                const int noise = int(grain >> 28);
                p[0] = static_cast<unsigned char>((x * 255 / edge + noise) & 255);
                p[1] = static_cast<unsigned char>((y * 255 / edge + noise) & 255);
                p[2] = static_cast<unsigned char>(((x + y) * 127 / edge + ((x * y) >> 16) + noise) & 255);
            }
        if (data->RasterIO(GF_Write, 0, top, edge, kTile, rows.data(), edge, kTile, GDT_Byte, 3, nullptr, 3,
                           std::int64_t(edge) * 3, 1, nullptr) != CE_None)
            std::abort();
    }
    int factors[] = {2, 4};
    if (data->BuildOverviews("AVERAGE", 2, factors, 0, nullptr, nullptr, nullptr) != CE_None)
        std::abort();
    GDALClose(data);
    std::filesystem::rename(part, path);
}

/// The tiles that thread `thread` asks for at `level`: the same on both sides.
std::vector<std::pair<int, int>> tilesOf(const Options& options, int level, int thread)
{
    const int across = (options.side >> level) / kTile;
    std::mt19937 random(std::uint32_t(1000 * level + thread + 1));
    std::uniform_int_distribution<int> pick(0, across - 1);
    std::vector<std::pair<int, int>> tiles;
    for (int i = 0; i < options.tiles; ++i) {
        const int x = pick(random);
        tiles.emplace_back(x * kTile, pick(random) * kTile);
    }
    return tiles;
}

Ovin::FileSpecifier pathOf(const std::string& path)
{
    return Ovin::FileSpecifier(Ovin::AsciiStringBuffer(path.c_str()), Ovin::FileSpecifier::kPath);
}

/// Serves every thread's tiles at `level` and gives the tiles a second, from the first thread's start to the
/// last one's end; `check` sums a few bytes of each tile's rows.
template <class Serve> double serve(const Options& options, int level, int threads, Serve&& make, std::uint64_t& check)
{
    std::barrier gate(threads + 1);
    std::vector<std::uint64_t> sums(std::size_t(threads), 0);
    std::vector<std::thread> workers;
    workers.reserve(std::size_t(threads));
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            const auto tiles = tilesOf(options, level, t);
            auto server = make(level);
            gate.arrive_and_wait();
            std::uint64_t sum = 0;
            for (const auto& [x, y] : tiles)
                sum += server(x, y);
            sums[std::size_t(t)] = sum;
            gate.arrive_and_wait();
        });
    gate.arrive_and_wait();
    const auto started = std::chrono::steady_clock::now();
    gate.arrive_and_wait();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (auto& worker : workers)
        worker.join();
    check = 0;
    for (auto sum : sums)
        check += sum;
    return double(options.tiles) * threads / seconds;
}

/// Red of the row's first pixel, green of its middle one and blue of its last, of `size` bytes a pixel.
std::uint64_t sampleOf(const unsigned char* row, int size = 3)
{
    return std::uint64_t(row[0]) + row[kTile / 2 * size + 1] + row[(kTile - 1) * size + 2];
}

/// A thread's tiles through the pool: a descriptor of its own for the level.
double oursAt(const Options& options, int level, int threads, std::uint64_t& check)
{
    MurOvinSession::InitializeOvinSession();
    const std::string path = fileOf(options).string();
    const double rate = serve(
        options, level, threads,
        [&](int at) {
            auto descriptor = std::make_shared<Ovin::FileReadDescriptor>(pathOf(path));
            if (descriptor->numFrames() <= at || !descriptor->setFrame(at))
                std::abort();
            auto row = std::make_shared<Ovin::DataBuffer>(kTile * 4);
            return [descriptor, row](int x, int y) {
                Ovin::Image* image = MurOvinSession::GetImage(descriptor.get());
                std::unique_ptr<Ovin::RowProviderInterface> rows(
                    image->read(Ovin::Size(kTile, kTile), Ovin::Offset(x, y)));
                // RGB rows of three bytes a pixel, or of four with an opaque alpha last.
                const int size = rows->bytesPerRow() / kTile;
                std::uint64_t sum = 0;
                while (rows->rowsRemaining() > 0) {
                    rows->getNextRow(*row);
                    sum += sampleOf(row->dataPtr(), size);
                }
                rows.reset();
                MurOvinSession::ReleaseImage(image, false);
                return sum;
            };
        },
        check);
    MurOvinSession::ReleaseImage(nullptr, true);
    return rate;
}

/// A thread's tiles through GDAL: a dataset of its own for the level.
double gdalAt(const Options& options, int level, int threads, std::uint64_t& check)
{
    GDALAllRegister();
    const std::string path = fileOf(options).string();
    return serve(
        options, level, threads,
        [&](int at) {
            const std::string overview = "OVERVIEW_LEVEL=" + std::to_string(at - 1);
            const char* open[] = {overview.c_str(), nullptr};
            std::shared_ptr<void> data(
                GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, at > 0 ? open : nullptr, nullptr),
                [](void* d) { GDALClose(d); });
            if (!data)
                std::abort();
            auto pixels = std::make_shared<std::vector<unsigned char>>(std::size_t(kTile) * kTile * 3);
            return [data, pixels](int x, int y) {
                int bands[] = {1, 2, 3};
                if (GDALDatasetRasterIO(data.get(), GF_Read, x, y, kTile, kTile, pixels->data(), kTile, kTile, GDT_Byte,
                                        3, bands, 3, kTile * 3, 1) != CE_None)
                    std::abort();
                std::uint64_t sum = 0;
                for (int r = 0; r < kTile; ++r)
                    sum += sampleOf(pixels->data() + std::size_t(r) * kTile * 3);
                return sum;
            };
        },
        check);
}

struct Run {
    double rate = 0;
    double peakMb = 0;
    std::uint64_t check = 0;
};

/// Runs this program again with `extra` after the options; gives its exit status, what it printed (a line or so)
/// and its peak resident MB.
int again(const char* self, const Options& options, const std::vector<std::string>& extra, std::string& printed,
          double& peakMb)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        std::abort();
    std::vector<std::string> args = {"--side", std::to_string(options.side), "--tiles", std::to_string(options.tiles),
                                     "--dir",  options.dir.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv{const_cast<char*>(self)};
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Spawned, not forked: a forked child would count the pages of this process in its peak.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    pid_t pid = 0;
    const int failure = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (failure != 0) {
        std::fprintf(stderr, "cannot start a run: %s\n", std::strerror(failure));
        std::exit(1);
    }
    char text[256] = {};
    std::size_t got = 0;
    for (ssize_t n; got < sizeof text - 1 && (n = ::read(pipe[0], text + got, sizeof text - 1 - got)) > 0;)
        got += std::size_t(n);
    ::close(pipe[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    printed = text;
    peakMb = double(usage.ru_maxrss) / 1024.0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

/// One run in a process of its own. The program that starts them never reads a picture itself, so that the peak of
/// each run is the run's own and not in part what it inherited.
Run child(const char* self, const Options& options, const char* who, int level, int threads)
{
    std::string text;
    Run run;
    unsigned long long check = 0;
    if (again(self, options, {"--child", who, std::to_string(level), std::to_string(threads)}, text, run.peakMb) != 0 ||
        std::sscanf(text.c_str(), "%lf %llu", &run.rate, &check) != 2) {
        std::fprintf(stderr, "the %s run at level %d failed\n", who, level);
        std::exit(1);
    }
    run.check = check;
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&] {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return std::string(argv[++i]);
        };
        if (arg == "--side")
            options.side = std::max(std::atoi(next().c_str()), 4 * kTile);
        else if (arg == "--tiles")
            options.tiles = std::max(std::atoi(next().c_str()), 1);
        else if (arg == "--threads")
            options.threads = std::max(std::atoi(next().c_str()), 1);
        else if (arg == "--rounds")
            options.rounds = std::max(std::atoi(next().c_str()), 1);
        else if (arg == "--dir")
            options.dir = next();
        else if (arg == "--make") {
            makeFile(options);
            return 0;
        } else if (arg == "--child" && i + 3 < argc) {
            const std::string who = argv[++i];
            const int level = std::atoi(argv[++i]);
            const int threads = std::atoi(argv[++i]);
            std::uint64_t check = 0;
            try {
                const double rate =
                    who == "ours" ? oursAt(options, level, threads, check) : gdalAt(options, level, threads, check);
                std::printf("%.1f %llu\n", rate, static_cast<unsigned long long>(check));
            } catch (MurException* exception) {
                exception->Release();
                return 1;
            } catch (Ovin::OVINException* exception) {
                delete exception;
                return 1;
            }
            return 0;
        } else {
            std::fprintf(stderr, "usage: %s [--side N] [--tiles N] [--threads N] [--rounds N] [--dir DIR]\n", argv[0]);
            return 2;
        }
    }
    std::string printed;
    double peak = 0;
    if (again(argv[0], options, {"--make"}, printed, peak) != 0) {
        std::fprintf(stderr, "the picture could not be made\n");
        return 1;
    }
    const char* names[] = {"full", "half", "quarter"};
    struct Figures {
        std::vector<double> ours, gdal, ratio, ours1, gdal1;
        double oursPeak = 0, gdalPeak = 0;
        bool same = true;
    } figures[3];
    for (int round = 0; round < options.rounds; ++round)
        for (int level = 0; level < 3; ++level) {
            Figures& f = figures[level];
            const Run ours = child(argv[0], options, "ours", level, options.threads);
            const Run gdal = child(argv[0], options, "gdal", level, options.threads);
            const Run ours1 = child(argv[0], options, "ours", level, 1);
            const Run gdal1 = child(argv[0], options, "gdal", level, 1);
            f.ours.push_back(ours.rate);
            f.gdal.push_back(gdal.rate);
            f.ratio.push_back(ours.rate / gdal.rate);
            f.ours1.push_back(ours1.rate);
            f.gdal1.push_back(gdal1.rate);
            f.oursPeak = std::max(f.oursPeak, ours.peakMb);
            f.gdalPeak = std::max(f.gdalPeak, gdal.peakMb);
            f.same = f.same && ours.check == gdal.check && ours1.check == gdal1.check;
        }
    auto span = [](std::vector<double> v, const char* format) {
        std::sort(v.begin(), v.end());
        char text[64];
        std::snprintf(text, sizeof text, format, v.front(), v.back());
        return std::string(text);
    };
    std::printf("%d threads, %d tiles a thread, %d rounds; tiles a second, lowest to highest\n", options.threads,
                options.tiles, options.rounds);
    std::printf("%-8s %17s %17s %13s %15s %15s %10s %10s\n", "level", "ours", "gdal", "ours/gdal", "ours, 1 thread",
                "gdal, 1 thread", "ours MB", "gdal MB");
    for (int level = 0; level < 3; ++level) {
        const Figures& f = figures[level];
        std::printf("%-8s %17s %17s %13s %15s %15s %10.0f %10.0f%s\n", names[level], span(f.ours, "%.0f-%.0f").c_str(),
                    span(f.gdal, "%.0f-%.0f").c_str(), span(f.ratio, "%.2f-%.2f").c_str(),
                    span(f.ours1, "%.0f-%.0f").c_str(), span(f.gdal1, "%.0f-%.0f").c_str(), f.oursPeak, f.gdalPeak,
                    f.same ? "" : "  (the pixels differ)");
    }
    return 0;
}
