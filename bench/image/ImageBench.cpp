#include "support/Files.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/image/Image.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/rows/RowProviderInterface.h>
#include <ovin/session/OVINSession.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

// A swap-backed RGBA image of 64 MB read as rows, top down and by columns, against reading the same bytes from a
// file the system has cached; eight such images of 16 MB read on one to eight threads, each thread reading its own
// share of them, which shows how the paging scales when nothing is shared but the session; and the deletion of images
// of growing tile counts.

using namespace Ovin;

namespace {

constexpr int kWidth = 4096;
constexpr int kHeight = 4096;
const DataModel kRgba(DataModelAttributes::kModelRgb, DataModelAttributes::kDataUnsigned, DataModelAttributes::kBits32,
                      32);

class Rows final : public RowProviderInterface {
public:
    Rows(int width, int height) : width_(width), height_(height) {}
    void getNextRow(DataBuffer& row) override
    {
        std::memset(row.dataPtr(), next_++ & 0xFF, static_cast<std::size_t>(bytesPerRow()));
    }
    int rowsRemaining() override { return height_ - next_; }
    Size size() const override { return {width_, height_}; }
    const DataModel* dataModel() const override { return &kRgba; }
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int&, int&) override { return false; }
    void restartSpans() override {}
    int numSpans() override { return 0; }
    int bytesPerRow() const override { return width_ * 4; }
    bool isValid() const override { return true; }

private:
    int width_, height_, next_ = 0;
};

struct World {
    World()
    {
        newOVINSession(FileSpecifier(AsciiStringBuffer(dir.file("swap").c_str()), FileSpecifier::kPath), 0);
        OVINSession::Session()->setTileMemoryLimit(32 * 1024);
        image = std::make_unique<Image>(new Rows(kWidth, kHeight), DataModel::kTile256);
        std::vector<unsigned char> row(kWidth * 4, 0x3C);
        const int file = ::open(dir.file("flat").c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
        for (int y = 0; y < kHeight; ++y)
            (void)!::write(file, row.data(), row.size());
        ::close(file);
    }
    ~World()
    {
        image.reset();
        deleteOVINSession();
    }
    Testing::TempDir dir;
    std::unique_ptr<Image> image;
};

World& world()
{
    static World made;
    return made;
}

constexpr int kEdge = 2048;
constexpr int kImages = 8;

/// The images of the threads, under a tile memory limit that leaves room for every thread's band.
struct Images {
    Images()
    {
        world();
        OVINSession::Session()->setTileMemoryLimit(48 * 1024);
        for (auto& image : images)
            image = std::make_unique<Image>(new Rows(kEdge, kEdge), DataModel::kTile256);
    }
    std::array<std::unique_ptr<Image>, kImages> images;
};

Images& threadImages()
{
    static Images made;
    return made;
}

void readImage(benchmark::State& state, Orientation orientation)
{
    World& w = world();
    DataBuffer row(kWidth * 4);
    for (auto _ : state) {
        std::unique_ptr<RowProviderInterface> rows(w.image->read({kWidth, kHeight}, {0, 0}, orientation));
        while (rows->rowsRemaining() > 0)
            rows->getNextRow(row);
        benchmark::DoNotOptimize(row.dataPtr());
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4LL);
}

void BM_ImageTopDown(benchmark::State& state)
{
    readImage(state, kOrientationNormal);
}
void BM_ImageByColumns(benchmark::State& state)
{
    readImage(state, kOrientationTransposed);
}

void BM_CachedFile(benchmark::State& state)
{
    World& w = world();
    std::vector<unsigned char> row(kWidth * 4);
    for (auto _ : state) {
        const int file = ::open(w.dir.file("flat").c_str(), O_RDONLY);
        for (int y = 0; y < kHeight; ++y)
            benchmark::DoNotOptimize(::read(file, row.data(), row.size()));
        ::close(file);
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4LL);
}

void BM_ReadOwnImage(benchmark::State& state)
{
    // Every run reads all eight images, each thread its own share of them in turn, so that one thread pages as
    // much as eight do.
    Images& made = threadImages();
    const int threads = state.threads();
    const int share = std::max(1, kImages / threads);
    DataBuffer row(kEdge * 4);
    int turn = 0;
    for (auto _ : state) {
        const int index = (state.thread_index() + threads * (turn++ % share)) % kImages;
        Image& image = *made.images[static_cast<std::size_t>(index)];
        std::unique_ptr<RowProviderInterface> rows(image.read({kEdge, kEdge}, {0, 0}, kOrientationNormal));
        while (rows->rowsRemaining() > 0)
            rows->getNextRow(row);
        benchmark::DoNotOptimize(row.dataPtr());
    }
    state.SetBytesProcessed(state.iterations() * kEdge * kEdge * 4LL);
}

void BM_DeleteImage(benchmark::State& state)
{
    world();
    const int edge = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto image = std::make_unique<Image>(Size(edge, edge), &kRgba,
                                             ImagePixel::plain(DataModelAttributes::kPixel32, 0), DataModel::kTile64);
        state.ResumeTiming();
        image.reset();
    }
    state.SetComplexityN(static_cast<long long>(edge / 64) * (edge / 64));
}

} // namespace

BENCHMARK(BM_CachedFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageTopDown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageByColumns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOwnImage)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(8);
BENCHMARK(BM_DeleteImage)->RangeMultiplier(2)->Range(1024, 16384)->Complexity(benchmark::oN);
