// Resampling and nearest scaling of a 1024 x 768 image, against libvips on one thread.

#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/transform/ResampleFactory.h>
#include <ovin/transform/Scale.h>

#include "transform/Fixtures.h"
#include "transform/Pictures.h"

#include <benchmark/benchmark.h>
#include <vips/vips8>

using namespace Ovin;
using namespace Testing;

namespace {

using Bench::kSource;
using Bench::source;

// Times building the filter as well as draining it: a provider hands out its rows once, so each
// iteration needs a new one.
void ovin(benchmark::State& state, Resample::FilterTypes filter, bool rgba, double scale)
{
    const Raster& in = source(rgba);
    // The cast drops the fraction: a scale of 0.6 gives 614 x 460 from 614.4 x 460.8, and 2.0
    // gives 2048 x 1536.
    const Size target(static_cast<int>(kSource.width * scale), static_cast<int>(kSource.height * scale));
    for (auto _ : state) {
        // Nearest sampling takes the plain scale filter; the other kernels go through the
        // resampler.
        std::unique_ptr<RowProviderInterface> rows(
            filter == Resample::kNearest
                ? newScaleFilter(new RasterSource(in), target)
                : newResampleFilter(new RasterSource(in), target, filter, false, false, false, nullptr));
        // One buffer serves all rows of a pass, so its size comes from the provider, not from the
        // source.
        DataBuffer row(rows->bytesPerRow());
        while (rows->rowsRemaining() > 0) {
            rows->getNextRow(row);
            benchmark::DoNotOptimize(row.dataPtr());
        }
    }
    // Counts output pixels, 614 x 460 = 282,440 per iteration at 0.6, so the reported rate is
    // comparable between scales.
    state.SetItemsProcessed(state.iterations() * target.width * target.height);
}

void peer(benchmark::State& state, VipsKernel kernel, bool rgba, double scale)
{
    // A static initialiser runs once however often the benchmark is called. With the operation
    // cache at 0, libvips cannot answer a repeated resize from an earlier result.
    static const bool started = [] {
        VIPS_INIT("bench");
        vips_concurrency_set(1);
        vips_cache_set_max(0);
        return true;
    }();
    (void)started;
    const Raster& in = source(rgba);
    const int bands = rgba ? 4 : 1;
    for (auto _ : state) {
        // Wraps the samples without copying them, so they must outlive the image; source() keeps
        // them for the process.
        vips::VImage image = vips::VImage::new_from_memory(const_cast<std::uint8_t*>(in.bytes.data()), in.bytes.size(),
                                                           kSource.width, kSource.height, bands, VIPS_FORMAT_UCHAR);
        // Only sets up the pipeline; the pixels are computed when write_to_memory pulls them.
        vips::VImage out = image.resize(scale, vips::VImage::option()->set("kernel", kernel));
        std::size_t bytes = 0;
        void* memory = out.write_to_memory(&bytes);
        benchmark::DoNotOptimize(memory);
        // The caller owns the block, which comes from GLib's allocator; without this, each
        // iteration would leak a whole picture.
        g_free(memory);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(kSource.width * scale) *
                            static_cast<long>(kSource.height * scale));
}

} // namespace

// Registers both sides under one case name, as ovin/name and peer/name, so a filter can select a
// pair. The expansion ends in its own semicolon, so the uses carry none.
#define BOTH(name, filter, kernel, rgba, scale)                                                                        \
    BENCHMARK_CAPTURE(ovin, name, filter, rgba, scale)->Unit(benchmark::kMillisecond);                                 \
    BENCHMARK_CAPTURE(peer, name, kernel, rgba, scale)->Unit(benchmark::kMillisecond);

BOTH(lanczos_gray_0_6, Resample::kLanczos3, VIPS_KERNEL_LANCZOS3, false, 0.6)
BOTH(lanczos_gray_2, Resample::kLanczos3, VIPS_KERNEL_LANCZOS3, false, 2.0)
BOTH(lanczos_rgba_0_6, Resample::kLanczos3, VIPS_KERNEL_LANCZOS3, true, 0.6)
BOTH(lanczos_rgba_2, Resample::kLanczos3, VIPS_KERNEL_LANCZOS3, true, 2.0)
BOTH(triangle_gray_0_6, Resample::kTriangle, VIPS_KERNEL_LINEAR, false, 0.6)
BOTH(triangle_gray_2, Resample::kTriangle, VIPS_KERNEL_LINEAR, false, 2.0)
BOTH(triangle_rgba_0_6, Resample::kTriangle, VIPS_KERNEL_LINEAR, true, 0.6)
BOTH(triangle_rgba_2, Resample::kTriangle, VIPS_KERNEL_LINEAR, true, 2.0)
BOTH(nearest_rgba_0_6, Resample::kNearest, VIPS_KERNEL_NEAREST, true, 0.6)
BOTH(nearest_rgba_2, Resample::kNearest, VIPS_KERNEL_NEAREST, true, 2.0)
