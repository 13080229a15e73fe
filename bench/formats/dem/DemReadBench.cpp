/*
 * Two benchmarks time the same work on SainteHelens.dem: one builds a DEMDataSet in each pass and
 * fetches a single elevation from it, the other opens the file by GDAL and reads band 1 as floats.
 * Both look the path up before timing starts and skip with an error when it is empty.
 */
#include "formats/dem/DEMDataSet.h"

#include "support/Files.h"

#include <benchmark/benchmark.h>
#include <gdal_priv.h>

#include <vector>

// Reading a whole DEM file into elevations, here and by GDAL.

namespace {

std::string demFile()
{
    for (const auto& path : Testing::corpusFiles("dem"))
        if (path.filename() == "SainteHelens.dem")
            return path;
    return {};
}

void ours(benchmark::State& state)
{
    const std::string path = demFile();
    if (path.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    for (auto _ : state) {
        DEMDataSet data(path.c_str(), false);
        int rows = 0, columns = 0;
        data.rasterSize(rows, columns);
        benchmark::DoNotOptimize(data.getProfile(columns - 1)->getElev(0));
    }
}

void gdal(benchmark::State& state)
{
    const std::string path = demFile();
    if (path.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    // Open finds no format until the drivers are registered; doing so before the loop keeps that
    // cost out of the timing.
    GDALAllRegister();
    for (auto _ : state) {
        std::unique_ptr<GDALDataset> data(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
        const int w = data->GetRasterXSize(), h = data->GetRasterYSize();
        // Both factors are widened first, so the product is not computed in int.
        std::vector<float> values(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        if (data->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, w, h, values.data(), w, h, GDT_Float32, 0, 0) != CE_None)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(values.data());
    }
}

} // namespace

BENCHMARK(ours)->Unit(benchmark::kMillisecond);
BENCHMARK(gdal)->Unit(benchmark::kMillisecond);
