#include <ovin/base/FileSpecifier.h>
#include <ovin/image/Image.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/rows/RowProviderInterface.h>
#include <ovin/session/OVINSession.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

// An RGBA image of 40,000 x 40,000 pixels (6.4 GB) written from rows into swap-backed tiles and read back top down
// under a tile memory limit of 64 MB: the image is far larger than the memory it may use. Every row read back is
// checked. The swap file goes to OVIN_BENCH_SWAP_DIR, or the system's temporary directory; it needs 6.4 GB free.
// Run once: `large_image_bench --benchmark_counters_tabular=true`, under `/usr/bin/time -v` for the peak.

using namespace Ovin;

namespace {

constexpr int kEdge = 40000;
constexpr int kTileLimitKilobytes = 64 * 1024;
const DataModel kRgba(DataModelAttributes::kModelRgb, DataModelAttributes::kDataUnsigned, DataModelAttributes::kBits32,
                      32);

std::uint32_t pixelAt(int x, int y)
{
    return static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u;
}

/// Rows whose pixels are a known function of their place.
class PatternRows final : public RowProviderInterface {
public:
    void getNextRow(DataBuffer& row) override
    {
        auto* out = row.dataPtr();
        for (int x = 0; x < kEdge; ++x) {
            const std::uint32_t value = pixelAt(x, next_);
            std::memcpy(out + 4 * static_cast<std::size_t>(x), &value, 4);
        }
        ++next_;
    }
    int rowsRemaining() override { return kEdge - next_; }
    Size size() const override { return {kEdge, kEdge}; }
    const DataModel* dataModel() const override { return &kRgba; }
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int&, int&) override { return false; }
    void restartSpans() override {}
    int numSpans() override { return 0; }
    int bytesPerRow() const override { return kEdge * 4; }
    bool isValid() const override { return true; }

private:
    int next_ = 0;
};

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

void BM_WriteAndReadA6GBImage(benchmark::State& state)
{
    const char* base = std::getenv("OVIN_BENCH_SWAP_DIR");
    const std::filesystem::path dir =
        std::filesystem::path(base ? base : std::filesystem::temp_directory_path().string()) /
        ("ovin-large-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    newOVINSession(FileSpecifier(AsciiStringBuffer((dir / "swap").c_str()), FileSpecifier::kPath), 0);
    OVINSession::Session()->setTileMemoryLimit(kTileLimitKilobytes);
    double writeSeconds = 0, readSeconds = 0;
    long long wrong = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto image = std::make_unique<Image>(new PatternRows, DataModel::kTileRecommended);
        const auto written = std::chrono::steady_clock::now();
        std::unique_ptr<RowProviderInterface> rows(image->read({kEdge, kEdge}, {0, 0}));
        DataBuffer row(kEdge * 4);
        for (int y = 0; rows->rowsRemaining() > 0; ++y) {
            rows->getNextRow(row);
            for (int x = 0; x < kEdge; x += 997) {
                std::uint32_t value = 0;
                std::memcpy(&value, row.dataPtr() + 4 * static_cast<std::size_t>(x), 4);
                wrong += value != pixelAt(x, y);
            }
        }
        rows.reset();
        const auto read = std::chrono::steady_clock::now();
        image.reset();
        writeSeconds += std::chrono::duration<double>(written - start).count();
        readSeconds += std::chrono::duration<double>(read - written).count();
    }
    deleteOVINSession();
    std::filesystem::remove_all(dir);
    state.counters["write_s"] = writeSeconds / static_cast<double>(state.iterations());
    state.counters["read_s"] = readSeconds / static_cast<double>(state.iterations());
    state.counters["peak_MB"] = peakMegabytes();
    state.counters["wrong_pixels"] = static_cast<double>(wrong);
    state.SetBytesProcessed(state.iterations() * 2LL * kEdge * kEdge * 4);
}

} // namespace

BENCHMARK(BM_WriteAndReadA6GBImage)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
