// Convolution, median, erosion and dilation over a 2048 x 2048 image, against libvips on one thread reading and
// writing memory. Both sides read a prepared image and write every output pixel to memory. Times are wall-clock:
// libvips works in a thread of its own, whose processor time the calling thread does not see. The morphology runs
// here on bitonal rows, eight pixels a byte, and in libvips on bytes of 0 and 255, each library's own layout for a
// two-level image.

#include <ovin/color/BitonalModel.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/filters/neighbourhood/ConvolveMatrix.h>
#include <ovin/filters/neighbourhood/ErodeDilate.h>
#include <ovin/filters/neighbourhood/MatrixFilter.h>

#include <benchmark/benchmark.h>

#include "Vips.h"
#include "filters/Pull.h"
#include "support/Files.h"

#include <cstring>
#include <memory>
#include <random>

namespace {

using Bench::vipsToMemory;
using FilterBench::imageOf;
using FilterBench::kSide;
using FilterBench::pullAll;

/// A photograph-like field: smooth shading with noise, so that medians and sorts meet realistic orders.
std::vector<std::uint8_t> someGray()
{
    std::mt19937 random(7);
    std::vector<std::uint8_t> bytes(std::size_t(kSide) * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            bytes[std::size_t(y) * kSide + std::size_t(x)] = std::uint8_t((x + y) / 16 + int(random() % 64));
    return bytes;
}

/// Blobs of set pixels: 0 or 255 a byte.
std::vector<std::uint8_t> someTwoLevel()
{
    std::mt19937 random(9);
    std::vector<std::uint8_t> bytes(std::size_t(kSide) * kSide);
    for (auto& byte : bytes)
        byte = random() % 100 < 60 ? 255 : 0;
    return bytes;
}

std::vector<std::uint8_t> packed(const std::vector<std::uint8_t>& twoLevel)
{
    const int stride = Ovin::DataModel::bytesPerRow(kSide, Ovin::DataModelAttributes::kBits1);
    std::vector<std::uint8_t> bits(std::size_t(stride) * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (twoLevel[std::size_t(y) * kSide + std::size_t(x)] != 0)
                bits[std::size_t(y * stride + (x >> 3))] |= std::uint8_t(0x80 >> (x & 7));
    return bits;
}

vips::VImage vipsOf(const std::vector<std::uint8_t>& pixels)
{
    return vips::VImage::new_from_memory(const_cast<std::uint8_t*>(pixels.data()), pixels.size(), kSide, kSide, 1,
                                         VIPS_FORMAT_UCHAR);
}

/// An all-ones mask of `side` x `side` with the given scale.
vips::VImage boxMask(int side, double scale, double value = 1.0)
{
    vips::VImage mask = vips::VImage::black(side, side) + value;
    mask = mask.copy();
    mask.set("scale", scale);
    mask.set("offset", 0.0);
    return mask;
}

void runOvin(benchmark::State& state, const InternalFilters::MatrixInterface& matrix)
{
    const auto pixels = someGray();
    std::vector<std::uint8_t> out(pixels.size());
    for (auto _ : state)
        pullAll(new InternalFilters::MatrixFilter(imageOf(Ovin::RgbGrayModel(), pixels), &matrix), out);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void OvinConvolve3x3(benchmark::State& state)
{
    runOvin(state, InternalFilters::ConvolveMatrix(InternalFilters::ConvolveMatrix::kBoxAverage));
}

void OvinConvolve5x5(benchmark::State& state)
{
    std::vector<int> ones(25, 1);
    runOvin(state, InternalFilters::ConvolveMatrix(5, 5, 25, ones.data()));
}

void OvinMedian(benchmark::State& state)
{
    InternalFilters::ConvolveMatrix median(InternalFilters::ConvolveMatrix::kMedian);
    median.setMedianDimensions(int(state.range(0)), int(state.range(0)));
    runOvin(state, median);
}

void VipsConvolve(benchmark::State& state)
{
    Bench::startVips();
    const auto pixels = someGray();
    const int side = int(state.range(0));
    const vips::VImage mask = boxMask(side, side * side);
    for (auto _ : state)
        vipsToMemory(vipsOf(pixels).conv(mask, vips::VImage::option()->set("precision", VIPS_PRECISION_INTEGER)));
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void VipsMedian(benchmark::State& state)
{
    Bench::startVips();
    const auto pixels = someGray();
    for (auto _ : state)
        vipsToMemory(vipsOf(pixels).median(int(state.range(0))));
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void OvinMorphology(benchmark::State& state)
{
    const auto bits = packed(someTwoLevel());
    std::vector<std::uint8_t> out(bits.size());
    const bool erode = state.range(0) == 0;
    for (auto _ : state) {
        Ovin::RowProviderInterface* rows = imageOf(Ovin::BitonalModel(), bits);
        if (erode)
            pullAll(new InternalFilters::Erode(rows, 0xFF), out);
        else
            pullAll(new InternalFilters::Dilate(rows, 0xFF), out);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void VipsMorphology(benchmark::State& state)
{
    Bench::startVips();
    const auto pixels = someTwoLevel();
    const vips::VImage mask = boxMask(3, 1.0, 255.0);
    const auto morph = state.range(0) == 0 ? VIPS_OPERATION_MORPHOLOGY_ERODE : VIPS_OPERATION_MORPHOLOGY_DILATE;
    for (auto _ : state)
        vipsToMemory(vipsOf(pixels).morph(mask, morph));
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

} // namespace

BENCHMARK(OvinConvolve3x3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VipsConvolve)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OvinConvolve5x5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VipsConvolve)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OvinMedian)->Arg(3)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VipsMedian)->Arg(3)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OvinMorphology)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VipsMorphology)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
