// Writing a PNG through the codec against a bare libpng loop over the same 32-bit rows, both into memory.
#include <ovin/formats/png/PngFormatCodec.h>

#include "formats/WriteImage.h"

#include <benchmark/benchmark.h>

#include <png.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using WriteBench::image;
using WriteBench::kHeight;
using WriteBench::kWidth;

void bareLibpngWrite(benchmark::State& state)
{
    // Kept outside the loop so that clear() retains the capacity: later passes append without
    // growing the vector again, and the last size is still there for the counter.
    std::vector<unsigned char> out;
    for (auto _ : state) {
        out.clear();
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // libpng hands over the output in pieces, which are appended in order. The empty flush
        // function is needed: given null, libpng would install its default, which treats the io
        // pointer as a FILE.
        png_set_write_fn(
            png, &out,
            [](png_structp p, png_bytep data, size_t length) {
                auto* o = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(p));
                o->insert(o->end(), data, data + length);
            },
            [](png_structp) {});
        png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // On writing, the filler call makes libpng drop the fourth byte of each pixel, so
        // four-byte rows fit the three-channel RGB declared in the header; the value 0 is not
        // used. Without it, the rows would be read as packed three-byte pixels.
        png_set_filler(png, 0, PNG_FILLER_AFTER);
        std::vector<unsigned char> row(std::size_t(kWidth) * 4);
        for (int y = 0; y < kHeight; ++y) {
            std::memcpy(row.data(), image().data() + std::size_t(y) * kWidth * 4, row.size());
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        benchmark::DoNotOptimize(out.data());
    }
    // The encoded size of the last pass.
    state.counters["bytes"] = double(out.size());
}

void codecPngWrite(benchmark::State& state)
{
    WriteBench::codecWrite(state, PngFormatCodec());
}

} // namespace

BENCHMARK(bareLibpngWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(codecPngWrite)->Unit(benchmark::kMillisecond);
