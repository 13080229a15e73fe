// Whole-frame reads of a PNG through the codec against a bare libpng loop that delivers the same rows.
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/formats/png/PngFormatCodec.h>

#include "formats/ReadFrame.h"
#include "support/Files.h"
#include "support/MemoryStream.h"

#include <benchmark/benchmark.h>

#include <png.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

Testing::Bytes sample()
{
    for (const auto& path : Testing::corpusFiles("png"))
        if (path.filename() == "monkey16.png")
            return Testing::readBytes(path);
    return {};
}

// Read position for the libpng callback. It borrows the bytes, which must outlive it, and is made
// anew in each pass so that decoding starts at offset 0.
struct Cursor {
    const Testing::Bytes* bytes;
    std::size_t at = 0;
};

void bareLibpng(benchmark::State& state)
{
    const Testing::Bytes bytes = sample();
    if (bytes.empty())
        return state.SkipWithError("no corpus");
    for (auto _ : state) {
        Cursor cursor{&bytes};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // libpng takes a plain function pointer, so the lambda captures nothing and gets the
        // cursor back through the io pointer. Each call must deliver exactly length bytes and move
        // the cursor past them.
        png_set_read_fn(png, &cursor, [](png_structp p, png_bytep data, size_t length) {
            auto* c = static_cast<Cursor*>(png_get_io_ptr(p));
            std::memcpy(data, c->bytes->data() + c->at, length);
            c->at += length;
        });
        png_read_info(png, info);
        // Transformations are set after the header is read and before png_read_update_info, which
        // works them into the row size. A 16-bit RGB pixel of 6 bytes becomes 3 when stripped to 8
        // bits and 4 with the 0xFF filler after it.
        png_set_strip_16(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        png_read_update_info(png, info);
        // Asked for any earlier, the row size would still be that of the stored format, not of the
        // four-byte pixels.
        std::vector<unsigned char> row(png_get_rowbytes(png, info));
        for (png_uint_32 y = 0; y < png_get_image_height(png, info); ++y)
            png_read_row(png, row.data(), nullptr);
        benchmark::DoNotOptimize(row.data());
        png_destroy_read_struct(&png, &info, nullptr);
    }
}

void codecRead(benchmark::State& state)
{
    const Testing::Bytes bytes = sample();
    if (bytes.empty())
        return state.SkipWithError("no corpus");
    const PngFormatCodec codec;
    for (auto _ : state) {
        // Stream and file are both local to the pass, the file declared last and so destroyed
        // before the stream it was opened on.
        Testing::MemoryStream stream(bytes);
        stream.open(Ovin::DataStreamInterface::kStreamRead);
        const std::unique_ptr<Ovin::ReadImageFileInterface> file(codec.openImage(&stream));
        if (!ReadBench::readWholeFrame(file.get()))
            return state.SkipWithError("cannot read");
    }
}

} // namespace

BENCHMARK(bareLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(codecRead)->Unit(benchmark::kMillisecond);
