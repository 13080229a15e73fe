#include <mur/MurException.h>
#include <ovin/base/FileSpecifier.h>
#include <ovin/base/OVINException.h>
#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/host/MurOvinSession.h>
#include <ovin/image/Image.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/rows/RowProviderInterface.h>

#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gdal.h>
#include <gdal_priv.h>
#include <gdal_utils.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Eight host threads against one, as a host reads: through the pool with the session's default settings, beside
// GDAL reading the same files through a dataset a thread, 64 rows a read, and beside `memcpy` of the same bytes.
//
// - different files: each thread makes a file read descriptor of its own hard link to one file, takes its image
//   (`MurOvinSession::GetImage`), drains `image->read(image->size(), Offset(0, 0))` row by row and gives it back
//   with `ReleaseImage(image, true)`, so every read decodes the file again.
// - bands: the threads share one image, and thread i drains the i-th of eight horizontal bands; the image leaves
//   the pool after each timing, so that each timing decodes the tiles that it reads.
//
// A job's gain is eight times one thread's wall time over eight threads' wall time (one thread reads one file, or
// all eight bands in turn), each the best of three timings; the whole is repeated for `--rounds` rounds (3), and
// the lowest and highest gain of the rounds are printed, with our eight threads' time over GDAL's. On a machine
// that other work shares, read a gain beside the `memcpy` gain of the same round.
//
// Beside our threads stand eight processes of this program, each doing what one of the threads does, started
// together once each has begun its session and read its rows once: they share nothing but the machine, so their
// gain is what the machine gives the job, and what threads lose below it they lose to one another. The threads' gain
// over the processes' is printed by round, and a job whose median round is below 0.9 of it, or whose eight threads
// take longer than GDAL's, is marked short. Each round also
// times the same busy arithmetic on each processor in turn and prints the slowest time over the fastest: where that
// is well above one, eight threads or processes that split a job evenly wait for the slowest of them.
//
// The files are RGB squares of `--side` pixels (6144), made from one picture as `gdal_translate` makes them (JPEG
// at quality 85, PNG at zlib level 3, TIFF tiled and LZW or uncompressed) into `--dir` (the temporary directory),
// and kept there for later runs.
//
// Usage: host_threads_bench [--side N] [--rounds N] [--dir DIR] [--only JOB[,JOB...]] [--profile]
//        host_threads_bench --process PATH FIRST ROWS   (one of the eight processes)
//
// `--profile` runs only our eight threads, three times a job, for a profiler to watch.

namespace {

constexpr int kThreads = 8;
/// The share of the processes' gain, in the same round, that the threads are to reach.
constexpr double kReached = 0.9;

struct Kind {
    const char* name;
    const char* job;
    bool bands;
    const char* extension;
    std::vector<const char*> translate;
};

const Kind kKinds[] = {
    {"jpeg", "eight different JPEG files", false, "jpg", {"-of", "JPEG", "-co", "QUALITY=85"}},
    {"lzw",
     "eight different LZW TIFF files",
     false,
     "tif",
     {"-of", "GTiff", "-co", "TILED=YES", "-co", "COMPRESS=LZW"}},
    {"png", "eight different PNG files", false, "png", {"-of", "PNG", "-co", "ZLEVEL=3"}},
    {"lzw-bands",
     "eight bands of one LZW tiled TIFF",
     true,
     "tif",
     {"-of", "GTiff", "-co", "TILED=YES", "-co", "COMPRESS=LZW"}},
    {"tiled-bands", "eight bands of one uncompressed tiled TIFF", true, "tif", {"-of", "GTiff", "-co", "TILED=YES"}},
};

struct Options {
    int side = 6144;
    int rounds = 3;
    std::filesystem::path dir = std::filesystem::temp_directory_path();
    std::string only;
    bool profile = false; ///< only our eight threads, for a profiler to watch
};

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

void warm(const std::string& path)
{
    std::vector<char> bytes(1 << 20);
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        while (std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size()) {
        }
        std::fclose(file);
    }
}

/// The file of the kind and its hard links, one a thread, made now unless an earlier run left them.
std::vector<std::string> filesOf(const Options& options, const Kind& kind)
{
    const std::filesystem::path folder = options.dir / ("ovin-host-threads-" + std::to_string(options.side));
    std::filesystem::create_directories(folder);
    const std::string first = (folder / (std::string(kind.name) + "." + kind.extension)).string();
    if (!std::filesystem::exists(first)) {
        std::fprintf(stderr, "making %s\n", first.c_str());
        const int edge = options.side;
        std::vector<unsigned char> pixels = picture(edge);
        GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
        std::unique_ptr<GDALDataset> source(memory->Create("", edge, edge, 3, GDT_Byte, nullptr));
        if (source->RasterIO(GF_Write, 0, 0, edge, edge, pixels.data(), edge, edge, GDT_Byte, 3, nullptr, 3,
                             std::int64_t(edge) * 3, 1, nullptr) != CE_None)
            std::abort();
        std::vector<char*> args;
        for (const char* arg : kind.translate)
            args.push_back(const_cast<char*>(arg));
        args.push_back(nullptr);
        GDALTranslateOptions* translate = GDALTranslateOptionsNew(args.data(), nullptr);
        const std::string part = first + ".part";
        GDALDatasetH made = GDALTranslate(part.c_str(), source.get(), translate, nullptr);
        GDALTranslateOptionsFree(translate);
        if (!made)
            std::abort();
        GDALClose(made);
        std::filesystem::remove(part + ".aux.xml");
        std::filesystem::rename(part, first);
    }
    std::vector<std::string> paths{first};
    if (!kind.bands)
        for (int i = 1; i < kThreads; ++i) {
            const std::string link = first + ".link" + std::to_string(i) + "." + kind.extension;
            if (!std::filesystem::exists(link))
                std::filesystem::create_hard_link(first, link);
            paths.push_back(link);
        }
    warm(first);
    return paths;
}

Ovin::FileSpecifier pathOf(const std::string& path)
{
    return Ovin::FileSpecifier(Ovin::AsciiStringBuffer(path.c_str()), Ovin::FileSpecifier::kPath);
}

/// Drains rows `first` to `first + rows` of the image (all of them for `rows` 0) through the pool.
void throughPool(const std::string& path, int first, int rows, bool unload)
{
    Ovin::FileReadDescriptor descriptor(pathOf(path));
    Ovin::Image* image = MurOvinSession::GetImage(&descriptor);
    const Ovin::Size size = image->size();
    std::unique_ptr<Ovin::RowProviderInterface> provider(
        rows == 0 ? image->read(size, Ovin::Offset(0, 0))
                  : image->read(Ovin::Size(size.width, rows), Ovin::Offset(0, first)));
    Ovin::DataBuffer row(provider->bytesPerRow());
    while (provider->rowsRemaining() > 0)
        provider->getNextRow(row);
    provider.reset();
    MurOvinSession::ReleaseImage(image, unload);
}

/// The same rows through a dataset of GDAL's own, 64 rows a read.
void throughGdal(const std::string& path, int first, int rows)
{
    GDALDatasetH data = GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    if (!data)
        std::abort();
    const int width = GDALGetRasterXSize(data);
    if (rows == 0)
        rows = GDALGetRasterYSize(data);
    std::vector<unsigned char> buffer(std::size_t(width) * 64 * 3);
    int bands[] = {1, 2, 3};
    for (int y = first; y < first + rows; y += 64) {
        const int count = std::min(64, first + rows - y);
        if (GDALDatasetRasterIO(data, GF_Read, 0, y, width, count, buffer.data(), width, count, GDT_Byte, 3, bands, 3,
                                std::int64_t(width) * 3, 1) != CE_None)
            std::abort();
    }
    GDALClose(data);
}

/// Seconds that `threads` threads take together, from the first one's start to the last one's end, each running
/// `work(thread)`; `before` runs first, untimed.
double timed(int threads, const std::function<void(int)>& work, const std::function<void()>& before = {})
{
    if (before)
        before();
    std::barrier gate(threads + 1);
    std::vector<std::thread> workers;
    workers.reserve(std::size_t(threads));
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            gate.arrive_and_wait();
            work(t);
            gate.arrive_and_wait();
        });
    gate.arrive_and_wait();
    const auto started = std::chrono::steady_clock::now();
    gate.arrive_and_wait();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (auto& worker : workers)
        worker.join();
    return seconds;
}

double bestOfThree(const std::function<double()>& once)
{
    double best = once();
    for (int i = 0; i < 2; ++i)
        best = std::min(best, once());
    return best;
}

/// One of the eight processes: drains its rows once, untimed, as a thread of the parent would have read other files
/// before, says on standard output that it is ready, waits for standard input to close, drains them again and says
/// so.
int asProcess(const std::string& path, int first, int rows)
{
    MurOvinSession::InitializeOvinSession();
    throughPool(path, first, rows, true);
    char byte = 'r';
    if (write(STDOUT_FILENO, &byte, 1) != 1)
        return 1;
    while (read(STDIN_FILENO, &byte, 1) > 0) {
    }
    throughPool(path, first, rows, true);
    byte = 'd';
    const bool told = write(STDOUT_FILENO, &byte, 1) == 1;
    MurOvinSession::ReleaseImage(nullptr, true);
    return told ? 0 : 1;
}

/// Seconds that eight processes of this program take together, process t draining `rows(t)` rows (all for 0) of
/// `paths[t]` (of the only path) from row `first(t)`, from their start to the last one's end; their sessions are
/// begun untimed.
double processes(const std::vector<std::string>& paths, const std::function<int(int)>& first,
                 const std::function<int(int)>& rows)
{
    int start[2], told[2];
    if (pipe(start) != 0 || pipe(told) != 0)
        std::abort();
    std::vector<pid_t> children;
    for (int t = 0; t < kThreads; ++t) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, start[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, told[1], STDOUT_FILENO);
        for (int descriptor : {start[0], start[1], told[0], told[1]})
            posix_spawn_file_actions_addclose(&actions, descriptor);
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const std::string from = std::to_string(first(t)), count = std::to_string(rows(t));
        const char* args[] = {self.c_str(), "--process",   paths[std::size_t(t) % paths.size()].c_str(),
                              from.c_str(), count.c_str(), nullptr};
        pid_t child = 0;
        if (posix_spawn(&child, self.c_str(), &actions, nullptr, const_cast<char* const*>(args), environ) != 0)
            std::abort();
        posix_spawn_file_actions_destroy(&actions);
        children.push_back(child);
    }
    close(start[0]);
    close(told[1]);
    auto await = [&] {
        for (int t = 0; t < kThreads; ++t) {
            char byte = 0;
            if (read(told[0], &byte, 1) != 1)
                std::abort();
        }
    };
    await();
    const auto started = std::chrono::steady_clock::now();
    close(start[1]);
    await();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    close(told[0]);
    for (pid_t child : children) {
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::abort();
    }
    return seconds;
}

struct Gains {
    double ours = 0;      ///< one thread's time times eight over eight threads'
    double processes = 0; ///< the same over eight processes' time
    double gdal = 0;
    double versus = 0; ///< our eight threads' time over GDAL's
};

Gains measure(const Options& options, const Kind& kind, const std::vector<std::string>& paths)
{
    const int edge = options.side;
    const auto bandFirst = [edge](int t) { return edge * t / kThreads; };
    const auto bandRows = [edge](int t) { return edge * (t + 1) / kThreads - edge * t / kThreads; };
    // A band read starts from an image just taken into the pool, unloaded again after the timing.
    const std::string& shared = paths.front();
    auto unloadShared = [&] {
        Ovin::FileReadDescriptor descriptor(pathOf(shared));
        MurOvinSession::ReleaseImage(MurOvinSession::GetImage(&descriptor), true);
    };
    Gains gains;
    double ours1 = 0, ours8 = 0, gdal1 = 0, gdal8 = 0;
    if (options.profile) {
        for (int i = 0; i < 3; ++i) {
            if (kind.bands) {
                timed(kThreads, [&](int t) { throughPool(shared, bandFirst(t), bandRows(t), false); });
                unloadShared();
            } else {
                timed(kThreads, [&](int t) { throughPool(paths[std::size_t(t)], 0, 0, true); });
            }
        }
        return gains;
    }
    if (!kind.bands) {
        ours1 = bestOfThree([&] { return timed(1, [&](int) { throughPool(paths[0], 0, 0, true); }); });
        ours8 = bestOfThree(
            [&] { return timed(kThreads, [&](int t) { throughPool(paths[std::size_t(t)], 0, 0, true); }); });
        const double apart = bestOfThree([&] {
            return processes(
                paths, [](int) { return 0; }, [](int) { return 0; });
        });
        gains.processes = kThreads * ours1 / apart;
        gdal1 = bestOfThree([&] { return timed(1, [&](int) { throughGdal(paths[0], 0, 0); }); });
        gdal8 = bestOfThree([&] { return timed(kThreads, [&](int t) { throughGdal(paths[std::size_t(t)], 0, 0); }); });
        gains.ours = kThreads * ours1 / ours8;
        gains.gdal = kThreads * gdal1 / gdal8;
    } else {
        ours1 = bestOfThree([&] {
            const double s = timed(1, [&](int) {
                for (int b = 0; b < kThreads; ++b)
                    throughPool(shared, bandFirst(b), bandRows(b), false);
            });
            unloadShared();
            return s;
        });
        ours8 = bestOfThree([&] {
            const double s = timed(kThreads, [&](int t) { throughPool(shared, bandFirst(t), bandRows(t), false); });
            unloadShared();
            return s;
        });
        // Each process reads its band of the file on its own.
        const double apart = bestOfThree([&] { return processes(paths, bandFirst, bandRows); });
        gains.processes = ours1 / apart;
        gdal1 = bestOfThree([&] {
            return timed(1, [&](int) {
                for (int b = 0; b < kThreads; ++b)
                    throughGdal(shared, bandFirst(b), bandRows(b));
            });
        });
        gdal8 = bestOfThree(
            [&] { return timed(kThreads, [&](int t) { throughGdal(shared, bandFirst(t), bandRows(t)); }); });
        gains.ours = ours1 / ours8;
        gains.gdal = gdal1 / gdal8;
    }
    gains.versus = ours8 / gdal8;
    return gains;
}

/// `memcpy` of the bytes of one picture: one thread copying all of them against eight copying a band each. Each
/// timing copies the picture eight times over: eight threads copy it once in one to five milliseconds, too short to
/// time, and a single copy gained anything from 3× to 12× from one round to the next, where eight copies gain about
/// the same every round.
double memcpyGain(const Options& options)
{
    constexpr int kPasses = 8;
    const std::size_t bytes = std::size_t(options.side) * std::size_t(options.side) * 3;
    std::vector<unsigned char> from(bytes, 1), to(bytes, 0);
    auto band = [&](int t) {
        const std::size_t first = bytes * std::size_t(t) / kThreads;
        const std::size_t last = bytes * std::size_t(t + 1) / kThreads;
        for (int pass = 0; pass < kPasses; ++pass)
            std::memcpy(to.data() + first, from.data() + first, last - first);
    };
    const double one = bestOfThree([&] {
        return timed(1, [&](int) {
            for (int b = 0; b < kThreads; ++b)
                band(b);
        });
    });
    const double eight = bestOfThree([&] { return timed(kThreads, band); });
    return one / eight;
}

/// Eight independent chains of integer arithmetic, `count` steps each: bound by how many instructions the
/// processor issues at once, which it shares with whatever runs on the other half of its core.
std::uint64_t busyArithmetic(std::uint64_t count)
{
    std::uint64_t a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7, h = 8;
    for (std::uint64_t i = 0; i < count; ++i) {
        a = a * 3 + i;
        b ^= b >> 3;
        c += c << 1 ^ i;
        d = d * 5 + 1;
        e ^= e << 7;
        f += f >> 2;
        g = g * 7 + 3;
        h ^= h + i;
        // Kept in registers and apart, so that the compiler neither merges nor vectorises the chains.
        asm volatile("" : "+r"(a), "+r"(b), "+r"(c), "+r"(d), "+r"(e), "+r"(f), "+r"(g), "+r"(h));
    }
    return a ^ b ^ c ^ d ^ e ^ f ^ g ^ h;
}

/// How unequal the machine's processors are at the moment: the same arithmetic timed on each processor in turn,
/// the slowest time over the fastest. On a virtual machine whose processors are halves of cores that the host
/// shares with other work, a processor runs busy code more slowly while the other half of its core is busy too;
/// eight threads that split a job evenly end with the slowest of the processors that they ran on, where one
/// thread's best of three may have run on the fastest.
double processorSpread()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return 1;
    double fastest = 0, slowest = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        double seconds = 0;
        std::thread([cpu, &seconds] {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) != 0)
                return;
            const auto started = std::chrono::steady_clock::now();
            if (busyArithmetic(30'000'000) == 0)
                std::fputc('\n', stderr);
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        }).join();
        if (seconds <= 0)
            continue;
        fastest = fastest == 0 ? seconds : std::min(fastest, seconds);
        slowest = std::max(slowest, seconds);
    }
    return fastest > 0 ? slowest / fastest : 1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

std::string spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.2f-%.2f", values.front(), values.back());
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--process")
        return asProcess(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--profile") {
            options.profile = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "usage: %s [--side N] [--rounds N] [--dir DIR] [--only JOB[,JOB...]] [--profile]\n",
                         argv[0]);
            return 2;
        }
        const std::string value = argv[++i];
        if (arg == "--side")
            options.side = std::max(std::atoi(value.c_str()), 512);
        else if (arg == "--rounds")
            options.rounds = std::max(std::atoi(value.c_str()), 1);
        else if (arg == "--dir")
            options.dir = value;
        else if (arg == "--only")
            options.only = "," + value + ",";
        else {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return 2;
        }
    }
    GDALAllRegister();
    // Our codecs try libtiff on every file that they are asked about, and GDAL's handler would print its refusals.
    CPLSetErrorHandler(CPLQuietErrorHandler);
    int status = 0;
    try {
        MurOvinSession::InitializeOvinSession();
        std::vector<const Kind*> kinds;
        std::vector<std::vector<std::string>> files;
        for (const Kind& kind : kKinds)
            if (options.only.empty() || options.only.find("," + std::string(kind.name) + ",") != std::string::npos) {
                kinds.push_back(&kind);
                files.push_back(filesOf(options, kind));
            }
        std::vector<std::vector<Gains>> rounds(kinds.size());
        std::vector<double> copies, unequal;
        for (int round = 0; round < options.rounds; ++round) {
            if (!options.profile) {
                unequal.push_back(processorSpread());
                copies.push_back(memcpyGain(options));
            }
            for (std::size_t k = 0; k < kinds.size(); ++k)
                rounds[k].push_back(measure(options, *kinds[k], files[k]));
        }
        if (options.profile)
            return 0;
        std::printf("eight threads against one, best of three, %d rounds: the lowest and highest of the rounds\n",
                    options.rounds);
        std::printf("%-44s %12s %12s %12s %16s %16s\n", "job", "ours", "processes", "GDAL", "ours/GDAL time",
                    "ours/processes");
        int missed = 0;
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            std::vector<double> ours, apart, gdal, versus, share;
            for (const Gains& g : rounds[k]) {
                ours.push_back(g.ours);
                apart.push_back(g.processes);
                gdal.push_back(g.gdal);
                versus.push_back(g.versus);
                share.push_back(g.ours / g.processes);
            }
            // The threads are judged by the processes' gain of the same round, the machine's ceiling for the job.
            const bool reached = median(share) >= kReached && median(versus) < 1;
            missed += reached ? 0 : 1;
            std::printf("%-44s %12s %12s %12s %16s %16s%s\n", kinds[k]->job, spread(ours).c_str(),
                        spread(apart).c_str(), spread(gdal).c_str(), spread(versus).c_str(), spread(share).c_str(),
                        reached ? "" : "  short");
        }
        std::printf("%-44s %12s\n", "memcpy of the same bytes", spread(copies).c_str());
        // Uncompressed bands move bytes as memcpy does: their gain is read against memcpy's of the same round.
        for (std::size_t k = 0; k < kinds.size(); ++k)
            if (std::string(kinds[k]->name) == "tiled-bands") {
                std::vector<double> share;
                for (std::size_t round = 0; round < copies.size(); ++round)
                    share.push_back(rounds[k][round].ours / copies[round]);
                std::printf("%-44s %12s\n", "uncompressed bands over memcpy, by round", spread(share).c_str());
            }
        std::printf("%-44s %12s\n", "processors, slowest over fastest, by round", spread(unequal).c_str());
        std::printf("jobs short of %.1f of the processes' gain or of GDAL's time, in the median round: %d\n", kReached,
                    missed);
    } catch (MurException* exception) {
        exception->Release();
        status = 1;
    } catch (Ovin::OVINException* exception) {
        delete exception;
        status = 1;
    }
    MurOvinSession::ReleaseImage(nullptr, true);
    return status;
}
