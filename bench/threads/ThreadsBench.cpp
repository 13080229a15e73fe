/*
 * Measures concurrent reading through one session. The first call of world opens the session, sets
 * the limit and writes the images, and later calls return the same World. Each benchmark thread
 * picks an image by its index and drains a row provider of its own into a buffer of its own, so
 * what the threads have in common is the session's paging. At exit the images go first, then the
 * session, then the directory.
 */
#include "support/Files.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/image/Image.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/rows/RowProviderInterface.h>
#include <ovin/session/OVINSession.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>

// Eight different swap-backed RGBA images of 16 MB each under a tile memory limit of 48 MB, read as rows: each
// thread reads an image of its own, so with one thread against eight the figures show how the paging scales
// when nothing is shared but the session.

using namespace Ovin;

namespace {

constexpr int kEdge = 2048;
constexpr int kImages = 8;
const DataModel kRgba(DataModelAttributes::kModelRgb, DataModelAttributes::kDataUnsigned, DataModelAttributes::kBits32,
                      32);

class Rows final : public RowProviderInterface {
public:
    explicit Rows(int seed) : seed_(seed) {}
    void getNextRow(DataBuffer& row) override
    {
        // Fills the whole row with one byte that depends on image and row: seed 2 at row 200 gives
        // 62 + 200 = 262, kept as 6. The counter moves on with each call, so the rows can be taken
        // only once and in order.
        std::memset(row.dataPtr(), (seed_ * 31 + next_++) & 0xFF, static_cast<std::size_t>(bytesPerRow()));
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
    int seed_, next_ = 0;
};

// The session must exist before the first image is made. The images hold 128 MB together against a
// limit of 48 MB, so they cannot all stay in memory.
struct World {
    World()
    {
        newOVINSession(FileSpecifier(AsciiStringBuffer(dir.file("swap").c_str()), FileSpecifier::kPath), 0);
        OVINSession::Session()->setTileMemoryLimit(48 * 1024);
        for (int i = 0; i < kImages; ++i)
            images[i] = std::make_unique<Image>(new Rows(i), DataModel::kTile256);
    }
    ~World()
    {
        // Members are destroyed only after this body, which would be after the session has ended,
        // so the images are released here by hand.
        for (auto& image : images)
            image.reset();
        deleteOVINSession();
    }
    Testing::TempDir dir;
    std::array<std::unique_ptr<Image>, kImages> images;
};

// A local static is initialized once even when several threads arrive together: one builds it
// while the others wait.
World& world()
{
    static World made;
    return made;
}

void BM_ReadOwnImage(benchmark::State& state)
{
    // With up to 8 threads each index has its own image; a ninth would wrap round to image 0.
    // Calling world here keeps the building out of the timed loop.
    Image& image = *world().images[static_cast<std::size_t>(state.thread_index()) % kImages];
    DataBuffer row(kEdge * 4);
    for (auto _ : state) {
        // A provider is used up by one pass, so every iteration asks the image for a new one.
        std::unique_ptr<RowProviderInterface> rows(image.read({kEdge, kEdge}, {0, 0}, kOrientationNormal));
        while (rows->rowsRemaining() > 0)
            rows->getNextRow(row);
        benchmark::DoNotOptimize(row.dataPtr());
    }
    state.SetBytesProcessed(state.iterations() * kEdge * kEdge * 4LL);
}

} // namespace

// Real time is used so that waiting, on the disk or on another thread, counts as well as processor
// time.
BENCHMARK(BM_ReadOwnImage)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(8);
