// Writing a JPEG through the codec against a bare libjpeg loop over the same 32-bit rows, both into memory.
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/codec/WriteImageFileFrameInterface.h>
#include <ovin/codec/WriteImageFileInterface.h>
#include <ovin/formats/jfif/JfifFormatCodec.h>
#include <ovin/pixel/DataBuffer.h>

#include "formats/WriteImage.h"
#include "support/MemoryStream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using WriteBench::image;
using WriteBench::ImageRows;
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
        unsigned char* out = nullptr;
        size = 0;
        jpeg_mem_dest(&info, &out, &size);
        info.image_width = kWidth;
        info.image_height = kHeight;
        info.input_components = 4;
        info.in_color_space = JCS_EXT_RGBX;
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
        std::free(out);
    }
    state.counters["bytes"] = double(size);
}

void codecJpegWrite(benchmark::State& state)
{
    const JfifFormatCodec codec;
    std::size_t written = 0;
    for (auto _ : state) {
        Testing::MemoryStream stream;
        stream.open(Ovin::DataStreamInterface::kStreamWrite);
        std::unique_ptr<Ovin::WriteImageFileInterface> writer(codec.writeImage(&stream));
        std::unique_ptr<Ovin::WriteImageFileFrameInterface> frame(writer->newWriteImageFileFrameInterface());
        frame->setDataModel(Ovin::DataModelAttributes::kModelRgb);
        frame->setDimensions(kHeight, kWidth);
        frame->setBitsPerPixel(32);
        frame->setBitsUsedPerPixel(24);
        ImageRows rows;
        if (!writer->writeImageFileFrame(frame.get(), &rows))
            return state.SkipWithError("write failed");
        written = stream.bytes().size();
        benchmark::DoNotOptimize(stream.bytes().data());
    }
    state.counters["bytes"] = double(written);
}

} // namespace

BENCHMARK(bareLibjpegWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(codecJpegWrite)->Unit(benchmark::kMillisecond);
