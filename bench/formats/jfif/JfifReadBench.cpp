// Whole-frame reads of a JPEG through the codec against a bare libjpeg loop that delivers the same rows.
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/formats/jfif/JfifFormatCodec.h>

#include "formats/ReadFrame.h"
#include "support/Files.h"
#include "support/MemoryStream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <jpeglib.h>

#include <memory>
#include <vector>

namespace {

// The first of the two names met in corpus order wins. An empty result tells both benchmarks to
// skip.
Testing::Bytes sample()
{
    for (const auto& path : Testing::corpusFiles("jpeg"))
        if (path.filename() == "progressive3.jpg" || path.filename() == "testorig.jpg")
            return Testing::readBytes(path);
    return {};
}

void bareLibjpeg(benchmark::State& state)
{
    const Testing::Bytes bytes = sample();
    if (bytes.empty())
        return state.SkipWithError("no corpus");
    for (auto _ : state) {
        jpeg_decompress_struct info{};
        jpeg_error_mgr errors{};
        // The error handler has to be in place before the decompressor is created, because
        // creation can already report through it.
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&info, TRUE);
        // jpeg_read_header fills in default output settings, so these two choices must follow it,
        // and they must precede jpeg_start_decompress, which fixes them. RGBX gives four bytes a
        // pixel, hence the row size below.
        info.out_color_space = JCS_EXT_RGBX;
        info.dct_method = JDCT_ISLOW;
        jpeg_start_decompress(&info);
        // output_width holds its final value only once decompression has started.
        std::vector<unsigned char> row(std::size_t(info.output_width) * 4);
        JSAMPROW pointer = row.data();
        // jpeg_read_scanlines advances output_scanline itself. The loop must reach the last row,
        // as jpeg_finish_decompress raises an error when rows are left unread.
        while (info.output_scanline < info.output_height)
            jpeg_read_scanlines(&info, &pointer, 1);
        benchmark::DoNotOptimize(row.data());
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
    }
}

void codecRead(benchmark::State& state)
{
    const Testing::Bytes bytes = sample();
    if (bytes.empty())
        return state.SkipWithError("no corpus");
    const JfifFormatCodec codec;
    Testing::MemoryStream stream(bytes);
    stream.open(Ovin::DataStreamInterface::kStreamRead);
    for (auto _ : state) {
        // One stream serves all passes, so it is reset before each open; the file object of the
        // previous pass is already destroyed by then.
        stream.reset();
        const std::unique_ptr<Ovin::ReadImageFileInterface> file(codec.openImage(&stream));
        if (!ReadBench::readWholeFrame(file.get()))
            return state.SkipWithError("cannot read");
    }
}

} // namespace

BENCHMARK(bareLibjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(codecRead)->Unit(benchmark::kMillisecond);
