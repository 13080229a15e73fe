// Lossless generation-3 decoding of one picture, whole, by a window and at a reduced level, through the reader
// front and through the codec's rows, against OpenJPEG decoding the same picture, written losslessly by the
// library's JPEG 2000 writer, on the calling thread. Pin the program to one processor (taskset -c N).

#include <ovin/base/FileSpecifier.h>
#include <ovin/base/StringBuffer.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/formats/sid/SidFormatCodec.h>

#include "formats/ReadFrame.h"
#include "formats/jpeg2000/Jpeg2000Writer.h"
#include "sid/reader/SidImageReader.h"
#include "sid/stage/SceneBuffer.h"
#include "support/Files.h"
#include "support/sid/Gen3Encoder.h"

#include <benchmark/benchmark.h>
#include <openjpeg.h>

#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace {

constexpr int kSize = 1024;
constexpr int kLargeSize = 4096;
constexpr int kLevels = 5;

const SidEncoding::Raster& picture()
{
    static const SidEncoding::Raster raster = SidEncoding::testPicture(kSize, kSize, 3);
    return raster;
}

Testing::TempDir& folder()
{
    static Testing::TempDir dir;
    return dir;
}

std::string writeSid(const SidEncoding::Raster& raster, const char* name)
{
    SidEncoding::Gen3Options options;
    options.levels = kLevels;
    options.blockSize = 64;
    options.layout = SidEncoding::Gen3Layout::kDataFirst;
    options.order = 1;
    std::string file = folder().file(name);
    Testing::writeBytes(file, SidEncoding::encodeGen3(raster, options));
    return file;
}

const std::string& sidFile()
{
    static const std::string path = writeSid(picture(), "picture.sid");
    return path;
}

// Sixteen times the pixels, coded the same way: a window should cost the same in it as in the small picture.
const std::string& largeSidFile()
{
    static const std::string path = writeSid(SidEncoding::testPicture(kLargeSize, kLargeSize, 3), "large.sid");
    return path;
}

// The same pixels through the library's own JPEG 2000 writer, losslessly.
const std::string& jp2File()
{
    static const std::string path = [] {
        const std::string file = folder().file("picture.jp2");
        Jpeg2000::WriteRequest request;
        request.width = request.height = kSize;
        request.bands = 3;
        request.rate = 1;
        int row = 0;
        std::string error;
        const bool written = Jpeg2000::writeJpeg2000(
            file, request,
            [&row](std::span<std::uint8_t* const> lines) {
                for (int c = 0; c < 3; ++c)
                    for (int x = 0; x < kSize; ++x)
                        lines[c][x] = static_cast<std::uint8_t>(picture().at(c, x, row));
                ++row;
                return true;
            },
            error);
        return written ? file : std::string();
    }();
    return path;
}

std::unique_ptr<Sid::SidImageReader> openFront(const std::string& path = sidFile())
{
    Sid::FileSpec file;
    file.setUTF8(path.c_str(), nullptr, nullptr);
    auto reader = std::make_unique<Sid::SidImageReader>(file, false, Sid::kSidMemoryDefault, Sid::kSidStreamOpenPerUse);
    return reader->initialize() == Sid::kSuccess ? std::move(reader) : nullptr;
}

bool readScene(Sid::SidImageReader& reader, int x, int y, int size, int level)
{
    Sid::SceneBuffer buffer(reader.getPixelProps(), static_cast<unsigned>(size), static_cast<unsigned>(size), nullptr);
    const bool read = reader.read(Sid::Scene(x, y, size, size, 1.0 / (1 << level)), buffer) == Sid::kSuccess;
    benchmark::DoNotOptimize(buffer.getWindowBandData(0));
    return read;
}

// The whole picture through a fresh reader front each time, as a decoder that opens the file.
void sidWhole(benchmark::State& state)
{
    sidFile();
    for (auto _ : state) {
        std::unique_ptr<Sid::SidImageReader> reader = openFront();
        if (!reader || !readScene(*reader, 0, 0, kSize, 0))
            state.SkipWithError("read failed");
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

// Scenes of a reader front opened once: the cost of a scene alone, which should follow its pixels.
void sidScene(benchmark::State& state, int x, int y, int size, int level, const std::string& path = sidFile())
{
    std::unique_ptr<Sid::SidImageReader> reader = openFront(path);
    if (!reader || !readScene(*reader, 0, 0, 64, 0)) {
        state.SkipWithError("cannot open");
        return;
    }
    for (auto _ : state)
        if (!readScene(*reader, x, y, size, level))
            state.SkipWithError("read failed");
    state.SetItemsProcessed(state.iterations() * size * size);
}

void sidOpened(benchmark::State& state)
{
    sidScene(state, 0, 0, kSize, 0);
}

// Square windows of the given side about one point off the sub-block grid.
void sidWindow(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    sidScene(state, 520 - size / 2, 600 - size / 2, size, 0);
}

// The same windows at the same place in the large picture. A window decodes whole the 64 x 64 sub-blocks that its
// coefficients and the filter's margin touch at every level, so its cost follows those sub-blocks, whatever the
// picture's size.
void sidLargeWindow(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    sidScene(state, 520 - size / 2, 600 - size / 2, size, 0, largeSidFile());
}

// The whole picture at the given reduced level.
void sidLevel(benchmark::State& state)
{
    const int level = static_cast<int>(state.range(0));
    sidScene(state, 0, 0, kSize >> level, level);
}

// Every row of the whole picture through the codec's frame, as a host reads it.
void sidRows(benchmark::State& state)
{
    const SidFormatCodec codec;
    sidFile();
    const Ovin::FileSpecifier spec(Ovin::AsciiStringBuffer(sidFile().c_str()), Ovin::FileSpecifier::kPath);
    for (auto _ : state) {
        const std::unique_ptr<Ovin::ReadImageFileInterface> file(codec.openImage(&spec));
        if (!ReadBench::readWholeFrame(file.get()))
            return state.SkipWithError("cannot open");
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

void openJpeg(benchmark::State& state)
{
    const std::string& path = jp2File();
    for (auto _ : state) {
        opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE);
        opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_JP2);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        opj_image_t* image = nullptr;
        // No threads of its own: OpenJPEG decodes on the calling thread.
        if (!opj_setup_decoder(codec, &parameters) || !opj_codec_set_threads(codec, 0) ||
            !opj_read_header(stream, codec, &image) || !opj_decode(codec, stream, image))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image);
        opj_image_destroy(image);
        opj_destroy_codec(codec);
        opj_stream_destroy(stream);
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

} // namespace

BENCHMARK(sidWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(sidOpened)->Unit(benchmark::kMillisecond);
BENCHMARK(sidRows)->Unit(benchmark::kMillisecond);
BENCHMARK(sidWindow)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(sidLargeWindow)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(sidLevel)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(openJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
