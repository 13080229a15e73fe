// The pixel-by-pixel affine mapping and the image view of a 1024 x 768 image turned by 17 degrees, against
// libvips's affine transform with the same sampling on one thread.

#include <ovin/base/FileSpecifier.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/image/Image.h>
#include <ovin/session/OVINSession.h>
#include <ovin/transform/Affine.h>
#include <ovin/transform/ImageView.h>

#include "transform/Fixtures.h"
#include "transform/Pictures.h"

#include <benchmark/benchmark.h>
#include <vips/vips8>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

using namespace Ovin;
using namespace Testing;

namespace {

using Bench::kSource;
using Bench::source;
// About 0.2967 radians, shared by turnedView and peer so that both sides turn by the same angle.
constexpr double kAngle = 17 * std::numbers::pi / 180;

/// The source as a tiled image of a session that lives as long as the program.
const Image& imageOf(bool rgba)
{
    // Declared ahead of the images because statics are initialised in order, and the images need
    // the session to exist.
    static const bool session = [] {
        const std::string swap = (std::filesystem::temp_directory_path() / "ovin-view-bench.swap").string();
        std::filesystem::remove(swap); // a session makes its swap file afresh
        newOVINSession(FileSpecifier(AsciiStringBuffer(swap.c_str()), FileSpecifier::kPath), 0);
        return true;
    }();
    (void)session;
    // The first call builds both images, whichever is asked for. Callers fetch theirs before the
    // timing loop, so that work is not measured, and neither image is ever deleted.
    static const Image* gray = new Image(new RasterSource(source(false)));
    static const Image* color = new Image(new RasterSource(source(true)));
    return rgba ? *color : *gray;
}

/// The placement of the turned image, its centre on the canvas's.
ImageView turnedView(const Image& image)
{
    ImageView view(image, kSource);
    view.rotateBy(kAngle);
    // The rotation may carry the centre away from (512, 384), so its new place is asked for and
    // the difference moved back. Were it to land on (377, 517), the move would be (135, -133).
    // This must follow rotateBy, or the turn would undo the centring.
    const Point2d centre = view.transform(Point2d(kSource.width / 2.0, kSource.height / 2.0));
    view.moveBy(kSource.width / 2.0 - centre.x, kSource.height / 2.0 - centre.y);
    return view;
}

// Takes ownership of the provider and reads it to the last row, so that rows computed on demand
// are all paid for. The provider is deleted on return, inside the caller's timed loop.
void drain(RowProviderInterface* provider)
{
    std::unique_ptr<RowProviderInterface> rows(provider);
    DataBuffer row(rows->bytesPerRow());
    while (rows->rowsRemaining() > 0) {
        rows->getNextRow(row);
        benchmark::DoNotOptimize(row.dataPtr());
    }
}

// The view serves only to work out the placement, once; the timed call gets its origin and two
// axes.
void affine(benchmark::State& state, bool rgba)
{
    const Image& image = imageOf(rgba);
    const ImageView view = turnedView(image);
    for (auto _ : state)
        drain(applyAffine(&image, kSource, view.origin(), view.xAxis(), view.yAxis(), false));
    state.SetItemsProcessed(state.iterations() * kSource.width * kSource.height);
}

/// The mapping of a canvas that misses the source: what making and reading the output costs.
void missed(benchmark::State& state, bool rgba)
{
    // The image is placed unturned at its own size, with its left edge at x = 5000, so it spans
    // 5000 to 6024 while the canvas ends at 1024. No output pixel meets the source, yet every row
    // is still made and read.
    const Image& image = imageOf(rgba);
    for (auto _ : state)
        drain(applyAffine(&image, kSource, Point2d(5000.0, 0.0), Vector2d(1024.0, 0.0), Vector2d(0.0, 768.0), false));
    state.SetItemsProcessed(state.iterations() * kSource.width * kSource.height);
}

// The triangle filter is the same in each case, so two runs on the same picture differ only in the
// rotation method.
void viewed(benchmark::State& state, bool rgba, ImageView::RotationMethod method)
{
    const Image& image = imageOf(rgba);
    ImageView view = turnedView(image);
    for (auto _ : state)
        drain(view.getViewedImageData(Resample::kTriangle, false, method));
    state.SetItemsProcessed(state.iterations() * kSource.width * kSource.height);
}

void peer(benchmark::State& state, bool rgba, const char* interpolator)
{
    static const bool started = [] {
        VIPS_INIT("bench");
        vips_concurrency_set(1);
        vips_cache_set_max(0);
        return true;
    }();
    (void)started;
    const Raster& in = source(rgba);
    const int bands = rgba ? 4 : 1;
    // About 0.956 and 0.292, the entries of the rotation matrix below.
    const double c = std::cos(kAngle), s = std::sin(kAngle);
    for (auto _ : state) {
        vips::VImage image = vips::VImage::new_from_memory(const_cast<std::uint8_t*>(in.bytes.data()), in.bytes.size(),
                                                           kSource.width, kSource.height, bands, VIPS_FORMAT_UCHAR);
        // The matrix maps (x, y) to (cx - sy, sx + cy). The output area fixes the result at 1024 x
        // 768; without it libvips would return the whole turned bounding box, and the fixed pixel
        // count below would no longer fit.
        vips::VImage out =
            image.affine({c, -s, s, c}, vips::VImage::option()
                                            ->set("interpolate", vips::VInterpolate::new_from_name(interpolator))
                                            ->set("oarea", std::vector<int>{0, 0, kSource.width, kSource.height}));
        std::size_t bytes = 0;
        void* memory = out.write_to_memory(&bytes);
        benchmark::DoNotOptimize(memory);
        g_free(memory);
    }
    // Counts the whole canvas, 786,432 pixels per pass, including those the turned picture does
    // not cover, as the other benchmarks here do.
    state.SetItemsProcessed(state.iterations() * kSource.width * kSource.height);
}

} // namespace

// The mapping cases have their counterpart in the peer runs with the nearest interpolator.
BENCHMARK_CAPTURE(affine, rgba_17, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(affine, gray_17, false)->Unit(benchmark::kMillisecond);
// Set against the affine RGBA case, this shows how much of the time goes to output alone.
BENCHMARK_CAPTURE(missed, rgba, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(peer, nearest_rgba_17, true, "nearest")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(peer, nearest_gray_17, false, "nearest")->Unit(benchmark::kMillisecond);
// The view cases sample with the triangle filter, so their counterparts are the bilinear peer runs
// at the end.
BENCHMARK_CAPTURE(viewed, interpolated_rgba_17, true, ImageView::Interpolated)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viewed, rounded_rgba_17, true, ImageView::Rounded)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viewed, interpolated_gray_17, false, ImageView::Interpolated)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(peer, bilinear_rgba_17, true, "bilinear")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(peer, bilinear_gray_17, false, "bilinear")->Unit(benchmark::kMillisecond);
