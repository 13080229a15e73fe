// Writing a JPEG through the codec against a bare libjpeg loop over the same 32-bit rows, both into memory.
#include <ovin/formats/jfif/JfifFormatCodec.h>

#include "formats/WriteImage.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using WriteBench::image;
using WriteBench::kHeight;
using WriteBench::kWidth;

void bareLibjpegWrite(benchmark::State& state)
{
    unsigned long size = 0;
    for (auto _ : state) {
        jpeg_compress_struct info{};
        jpeg_error_mgr errors{};
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        // A null pointer and a zero size make jpeg_mem_dest allocate and grow a buffer of its own.
        // Both are set again in each pass, because the buffer of the pass before has been freed
        // and its size would be stale.
        unsigned char* out = nullptr;
        size = 0;
        jpeg_mem_dest(&info, &out, &size);
        info.image_width = kWidth;
        info.image_height = kHeight;
        info.input_components = 4;
        info.in_color_space = JCS_EXT_RGBX;
        // The defaults depend on in_color_space, so that is set first; they also overwrite
        // dct_method, so that is set after.
        jpeg_set_defaults(&info);
        info.dct_method = JDCT_FLOAT; // as the codec writes
        jpeg_start_compress(&info, TRUE);
        std::vector<unsigned char> row(std::size_t(kWidth) * 4);
        JSAMPROW pointer = row.data();
        for (int y = 0; y < kHeight; ++y) {
            std::memcpy(row.data(), image().data() + std::size_t(y) * kWidth * 4, row.size());
            jpeg_write_scanlines(&info, &pointer, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        benchmark::DoNotOptimize(out);
        // jpeg_destroy_compress leaves the output buffer to the caller. The pointer and size are
        // final only after jpeg_finish_compress.
        std::free(out);
    }
    // The size of the last pass, for comparing output sizes next to the times.
    state.counters["bytes"] = double(size);
}

void codecJpegWrite(benchmark::State& state)
{
    WriteBench::codecWrite(state, JfifFormatCodec());
}

} // namespace

BENCHMARK(bareLibjpegWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(codecJpegWrite)->Unit(benchmark::kMillisecond);
