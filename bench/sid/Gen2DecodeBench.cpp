// Generation-2 decoding through the reader: a whole image, a window of it and a reduced level, each of
// the same number of output pixels as the last two, so their costs can be set side by side.

#include "sid/gen2/Gen2Model.h"

#include "sid/gen2/Gen2ImageReader.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace Sid;
using namespace Gen2Testing;

constexpr int kSize = 2048;

// Builds the file for a band count on first use and keeps it for later runs. The count is the
// index into four slots, so it must be 0 to 3.
const Bytes& file(int bands)
{
    static Bytes stored[4];
    Bytes& bytes = stored[bands];
    if (bytes.empty()) {
        Gen2Spec spec;
        spec.width = spec.height = kSize;
        spec.levels = 5;
        spec.bands = bands;
        spec.blockSize = 256;
        spec.recordWidth = spec.recordHeight = 64;
        // For k of 0, band 0 gets values from 60 to 149 (x = 10, y = 5 gives 60 + 85 = 145) and
        // other bands -5 to 5. For other k, 5 residues out of 17 give a value from -6 to 6 and the
        // rest zero, so those bins are mostly empty.
        fillBins(spec, [](int k, int band, int x, int y) {
            if (k == 0)
                return band == 0 ? 60 + (x * 7 + y * 3) % 90 : (x + y) % 11 - 5;
            return (x * 13 + y * 7 + k) % 17 < 5 ? (x * 3 + y) % 13 - 6 : 0;
        });
        bytes = buildFile(spec);
    }
    return bytes;
}

// Opening the file is outside the timed loop; each iteration reads the same scene again through
// the same reader. The stream is declared before the reader, which holds a bare pointer to it, and
// so outlives it.
void decode(benchmark::State& state, int bands, const Scene& scene)
{
    auto stream = streamOf(file(bands));
    Gen2ImageReader reader(stream.get(), nullptr, kSidMemoryDefault, kSidStreamOpenPerUse);
    if (reader.initialize() != kSuccess) {
        state.SkipWithError("the file does not open");
        return;
    }
    SceneBuffer buffer(reader.getPixelProps(), unsigned(scene.getNumCols()), unsigned(scene.getNumRows()), nullptr);
    for (auto _ : state)
        if (reader.read(scene, buffer) != kSuccess)
            state.SkipWithError("the decode fails");
    // An item is an output pixel, whatever the number of bands: 262,144 for a side of 512.
    state.SetItemsProcessed(state.iterations() * std::int64_t(scene.getNumCols()) * scene.getNumRows());
}

void BM_Gen2Whole(benchmark::State& state)
{
    decode(state, int(state.range(0)), Scene(0, 0, kSize, kSize, 1.0));
}

void BM_Gen2Window(benchmark::State& state)
{
    // Left 682, top 409 and side 512: neither corner coordinate is a multiple of the block size of
    // 256, so the window cuts through blocks.
    constexpr int kLeft = kSize / 3, kTop = kSize / 5, kSide = kSize / 4;
    decode(state, int(state.range(0)), Scene(kLeft, kTop, kSide, kSide, 1.0));
}

void BM_Gen2Quarter(benchmark::State& state)
{
    // At a scale of 0.25 the whole image is 512 pixels wide, so this scene covers all of it.
    constexpr int kSide = kSize / 4;
    decode(state, int(state.range(0)), Scene(0, 0, kSide, kSide, 0.25));
}

BENCHMARK(BM_Gen2Whole)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gen2Window)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gen2Quarter)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace
