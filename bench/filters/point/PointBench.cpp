// Lookup tables and gamma over a 2048 x 2048 image, against libvips on one thread reading and writing memory.
// Both sides read a prepared image and write every output pixel to memory. Times are wall-clock: libvips works
// in a thread of its own, whose processor time the calling thread does not see.

#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/filters/point/ColorAdjust.h>
#include <ovin/filters/point/LookupTables.h>
#include <ovin/filters/point/TonalAdjusters.h>

#include <benchmark/benchmark.h>

#include "Vips.h"
#include "filters/Pull.h"
#include "support/Files.h"

#include <cstring>
#include <memory>

namespace {

using Bench::vipsToMemory;
using FilterBench::imageOf;
using FilterBench::kSide;
using FilterBench::pullAll;

// A falling ramp: 0 maps to 255, 100 to 205 and 255 to 128, so every result fits a byte.
std::vector<unsigned char> someTable()
{
    std::vector<unsigned char> table(256);
    for (int i = 0; i < 256; ++i)
        table[std::size_t(i)] = std::uint8_t(255 - i / 2);
    return table;
}

void OvinLut8(benchmark::State& state)
{
    // The libvips benchmark asks for the same size and seed. The provider made by `imageOf` refers
    // to these pixels without copying them, so they must outlive the loop.
    const auto pixels = Testing::randomBytes(std::size_t(kSide) * kSide, 7);
    std::vector<std::uint8_t> out(pixels.size());
    auto table = someTable();
    // A provider can be pulled only once and `pullAll` deletes the filter with it, so each round
    // builds both anew, and building them is part of the time.
    for (auto _ : state)
        pullAll(new OvinFilters::LUT8(imageOf(Ovin::RgbGrayModel(), pixels), table.data(), 256), out);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void VipsMaplut(benchmark::State& state)
{
    // Has to come before any image is made, as libvips must be initialised first.
    Bench::startVips();
    const auto pixels = Testing::randomBytes(std::size_t(kSide) * kSide, 7);
    auto table = someTable();
    for (auto _ : state) {
        // Wraps the pixels without copying them, so the vector must stay alive and unchanged until
        // the result has been written out.
        const vips::VImage in = vips::VImage::new_from_memory(const_cast<std::uint8_t*>(pixels.data()), pixels.size(),
                                                              kSide, kSide, 1, VIPS_FORMAT_UCHAR);
        // libvips takes a table as an image, here 256 pixels wide and one high, with one band for
        // all input bands.
        const vips::VImage lut = vips::VImage::new_from_memory(table.data(), 256, 256, 1, 1, VIPS_FORMAT_UCHAR);
        // libvips evaluates on demand: `maplut` only describes the work, and the pixels are
        // computed while the result is written to memory.
        vipsToMemory(in.maplut(lut));
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void OvinGammaRgba(benchmark::State& state)
{
    const auto pixels = Testing::randomBytes(std::size_t(kSide) * kSide * 4, 7);
    std::vector<std::uint8_t> out(pixels.size());
    // One adjuster serves all rounds, so setting the gamma is not timed, while building the filter
    // from it is.
    InternalFilters::GammaAdjuster gamma;
    gamma.setGamma(2.2);
    for (auto _ : state)
        pullAll(new OvinFilters::ColorAdjustFilter(imageOf(Ovin::RgbModel(), pixels), gamma), out);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void VipsGammaRgba(benchmark::State& state)
{
    Bench::startVips();
    const auto pixels = Testing::randomBytes(std::size_t(kSide) * kSide * 4, 7);
    for (auto _ : state) {
        const vips::VImage in = vips::VImage::new_from_memory(const_cast<std::uint8_t*>(pixels.data()), pixels.size(),
                                                              kSide, kSide, 4, VIPS_FORMAT_UCHAR);
        // The same 2.2 as on our side, but passed as an option each round, so libvips prepares its
        // operation inside the timing.
        vipsToMemory(in.gamma(vips::VImage::option()->set("exponent", 2.2)));
    }
    // Items are pixels, 2048 * 2048 a round, so a four-byte pixel counts once, as a gray one does
    // above.
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

} // namespace

BENCHMARK(OvinLut8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VipsMaplut)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OvinGammaRgba)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VipsGammaRgba)->Unit(benchmark::kMillisecond)->UseRealTime();
