#include "formats/jpeg2000/Jpeg2000Reader.h"
#include "formats/jpeg2000/Jpeg2000Writer.h"

#include "support/Files.h"

#include <benchmark/benchmark.h>
#include <openjpeg.h>

#include <algorithm>
#include <vector>

// Our banded read of a whole image against one bare decode by OpenJPEG. The images are 2048 pixels wide and
// written once, lossy: one in 1024-pixel tiles, as the writer makes them, and single-tile ones of two heights,
// the taller past the size that the reader decodes at once. A bare decode in bands of rows on one codec
// shows what the library's area decoding costs by itself.

namespace {

constexpr int kSize = 2048;

std::string imageFile(int tileSize, int height)
{
    static Testing::TempDir dir;
    std::string path = dir.file("bench" + std::to_string(tileSize) + "x" + std::to_string(height) + ".jp2");
    if (std::filesystem::exists(path))
        return path;
    if (tileSize == 1024) {
        int row = 0;
        std::string error;
        Jpeg2000::writeJpeg2000(
            path, {kSize, height, 3, 10, {}},
            [&](std::span<std::uint8_t* const> lines) {
                for (int b = 0; b < 3; ++b)
                    for (int x = 0; x < kSize; ++x)
                        lines[static_cast<std::size_t>(b)][x] = static_cast<std::uint8_t>((x ^ row) + b * 50);
                ++row;
                return true;
            },
            error);
        return path;
    }
    opj_image_cmptparm_t parameters[3] = {};
    for (auto& p : parameters) {
        p.dx = p.dy = 1;
        p.w = kSize;
        p.h = static_cast<OPJ_UINT32>(height);
        p.prec = 8;
    }
    opj_image_t* image = opj_image_create(3, parameters, OPJ_CLRSPC_SRGB);
    image->x1 = kSize;
    image->y1 = static_cast<OPJ_UINT32>(height);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < kSize * height; ++i)
            image->comps[c].data[i] = ((i % kSize) ^ (i / kSize)) & 255;
    opj_cparameters_t setup;
    opj_set_default_encoder_parameters(&setup);
    setup.tcp_numlayers = 1;
    setup.cp_disto_alloc = 1;
    setup.tcp_rates[0] = 10;
    setup.irreversible = 1;
    setup.tcp_mct = 1;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
    opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
    opj_setup_encoder(codec, &setup, image);
    opj_start_compress(codec, image, stream);
    opj_encode(codec, stream);
    opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return path;
}

void ours(benchmark::State& state)
{
    const int height = static_cast<int>(state.range(1));
    const std::string path = imageFile(static_cast<int>(state.range(0)), height);
    std::vector<std::uint8_t> band(3 * kSize);
    std::uint8_t* lines[] = {band.data(), band.data() + kSize, band.data() + 2 * kSize};
    const int list[] = {0, 1, 2};
    for (auto _ : state) {
        Jpeg2000::Jpeg2000Reader reader;
        if (!reader.open(path) || !reader.setView(list, 0, 0, kSize - 1, height - 1, kSize, height)) {
            state.SkipWithError("cannot open");
            return;
        }
        for (int y = 0; y < height; ++y)
            if (!reader.readLine(lines))
                state.SkipWithError("read failed");
        benchmark::DoNotOptimize(band.data());
    }
}

// A band height of 0 decodes the whole image at once.
void bare(benchmark::State& state)
{
    const int height = static_cast<int>(state.range(1));
    const auto bandRows = static_cast<int>(state.range(2));
    const std::string path = imageFile(static_cast<int>(state.range(0)), height);
    for (auto _ : state) {
        opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE);
        opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_JP2);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        opj_image_t* image = nullptr;
        bool decoded = opj_setup_decoder(codec, &parameters) && opj_read_header(stream, codec, &image);
        if (decoded && bandRows == 0)
            decoded = opj_decode(codec, stream, image);
        for (int y = 0; decoded && bandRows > 0 && y < height; y += bandRows)
            decoded = opj_set_decode_area(codec, image, 0, y, kSize, std::min(y + bandRows, height)) &&
                      opj_decode(codec, stream, image);
        if (!decoded)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image);
        opj_image_destroy(image);
        opj_destroy_codec(codec);
        opj_stream_destroy(stream);
    }
}

} // namespace

// Arguments: tile size (0 for one tile), image height and, for the bare decode, rows a band.
BENCHMARK(ours)->Args({1024, kSize})->Args({0, kSize})->Args({0, 16 * kSize})->Unit(benchmark::kMillisecond);
BENCHMARK(bare)
    ->Args({1024, kSize, 0})
    ->Args({0, kSize, 0})
    ->Args({0, 16 * kSize, 0})
    ->Args({0, 16 * kSize, 2730})
    ->Args({0, 16 * kSize, 16})
    ->Unit(benchmark::kMillisecond);
