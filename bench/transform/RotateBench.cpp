// A quarter turn and a 17 degree rotation of a 1024 x 768 image, against libvips on one thread.

#include "support/Files.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/session/OVINSession.h>
#include <ovin/transform/OrientedRotate.h>

#include "transform/Fixtures.h"
#include "transform/Pictures.h"

#include <benchmark/benchmark.h>
#include <vips/vips8>

#include <numbers>

using namespace Ovin;
using namespace Testing;

namespace {

using Bench::kSource;
using Bench::source;

/// The session that the scratch image of a quarter turn needs, made once.
void startSession()
{
    // Later calls find the static set and do nothing, so each benchmark may call this first. The
    // directory object is never deleted, so its destructor does not run while the session still
    // has its swap file there.
    static Testing::TempDir* dir = [] {
        auto* made = new Testing::TempDir;
        newOVINSession(FileSpecifier(AsciiStringBuffer(made->file("swap").c_str()), FileSpecifier::kPath), 0);
        return made;
    }();
    (void)dir;
}

// The session has to exist before the first filter is made, and starting it ahead of the loop
// keeps its cost out of the timing.
void ovin(benchmark::State& state, double degrees, bool rgba)
{
    startSession();
    const Raster& in = source(rgba);
    // The fill has the same kind of pixel as the source: four zero channels for RGBA, black for
    // gray.
    const ImagePixel fill = rgba ? ImagePixel::rgba(0, 0, 0, 0) : ImagePixel::gray(0);
    long pixels = 0;
    for (auto _ : state) {
        // The filter takes radians: 17 degrees becomes about 0.2967 and 90 becomes half of pi.
        std::unique_ptr<RowProviderInterface> rows(newRotateFilter(
            new RasterSource(in), degrees * std::numbers::pi / 180, fill, Shear::Interpolated, false, false));
        DataBuffer row(rows->bytesPerRow());
        while (rows->rowsRemaining() > 0) {
            rows->getNextRow(row);
            benchmark::DoNotOptimize(row.dataPtr());
        }
        // The turned size is the filter's to decide, so it is read from the provider and summed. A
        // quarter turn of 1024 x 768 adds 786,432 pixels per pass.
        pixels += static_cast<long>(rows->size().width) * rows->size().height;
    }
    state.SetItemsProcessed(pixels);
}

void peer(benchmark::State& state, double degrees, bool rgba)
{
    // Library start-up, the single thread and the disabled cache are settled once, before the
    // first image is made.
    static const bool started = [] {
        VIPS_INIT("bench");
        vips_concurrency_set(1);
        vips_cache_set_max(0);
        return true;
    }();
    (void)started;
    const Raster& in = source(rgba);
    const int bands = rgba ? 4 : 1;
    long pixels = 0;
    for (auto _ : state) {
        vips::VImage image = vips::VImage::new_from_memory(const_cast<std::uint8_t*>(in.bytes.data()), in.bytes.size(),
                                                           kSource.width, kSource.height, bands, VIPS_FORMAT_UCHAR);
        // The exact comparison holds because 90 converts to double without error. That case only
        // rearranges pixels, while rotate interpolates and enlarges the picture to the turned
        // bounding box, about 1204 x 1034 for 17 degrees.
        vips::VImage out = degrees == 90 ? image.rot(VIPS_ANGLE_D90) : image.rotate(degrees);
        std::size_t bytes = 0;
        void* memory = out.write_to_memory(&bytes);
        benchmark::DoNotOptimize(memory);
        g_free(memory);
        // Uses the size libvips produced, so each side's rate rests on its own output.
        pixels += static_cast<long>(out.width()) * out.height();
    }
    state.SetItemsProcessed(pixels);
}

} // namespace

// The angle reaches both functions in degrees; only ovin converts it.
#define BOTH(name, degrees, rgba)                                                                                      \
    BENCHMARK_CAPTURE(ovin, name, degrees, rgba)->Unit(benchmark::kMillisecond);                                       \
    BENCHMARK_CAPTURE(peer, name, degrees, rgba)->Unit(benchmark::kMillisecond);

// The integer 90 becomes a double parameter, which peer tests to pick its quarter turn.
BOTH(quarter_turn_gray, 90, false)
BOTH(quarter_turn_rgba, 90, true)
BOTH(rotate_17_gray, 17, false)
BOTH(rotate_17_rgba, 17, true)
