/*
 * Encodes one fixed, computed picture into memory again and again and reports the encoded size
 * beside the time. The pixels are made once and shared; a small row iterator walks over them, and
 * the codec's writer pulls its rows from that iterator. Each round has a stream, writer, frame and
 * iterator of its own, so nothing carries over from one round to the next.
 */
#pragma once

// The image that the write benchmarks store: smooth RGB with a little texture, four bytes a pixel, as rows.

#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/codec/WriteImageFileFrameInterface.h>
#include <ovin/codec/WriteImageFileInterface.h>
#include <ovin/pixel/DataBuffer.h>

#include "support/MemoryStream.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace WriteBench {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

inline const std::vector<unsigned char>& image()
{
    // Filled on the first call and kept for the life of the program; later calls return the same
    // vector.
    static const std::vector<unsigned char> pixels = [] {
        std::vector<unsigned char> p(std::size_t(kWidth) * kHeight * 4);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                unsigned char* q = p.data() + (std::size_t(y) * kWidth + x) * 4;
                // The sum may pass 255 and wraps in the cast: x = 1023 and y = 1 give 255 + 7 =
                // 262, stored as 6. The third channel cannot wrap, as its largest value is 1790 /
                // 7 = 255.
                q[0] = static_cast<unsigned char>(x / 4 + ((x * y) & 7));
                q[1] = static_cast<unsigned char>(y / 3 + (x & 3));
                q[2] = static_cast<unsigned char>((x + y) / 7);
                q[3] = 255;
            }
        return p;
    }();
    return pixels;
}

// A cursor over the shared picture that holds nothing but a row number.
class ImageRows final : public Ovin::RowIteratorInterface {
public:
    int rowBytes() const override { return kWidth * 4; }
    void getRow(Ovin::DataBuffer* row) override
    {
        std::memcpy(row->dataPtr(), image().data() + std::size_t(row_) * kWidth * 4, std::size_t(kWidth) * 4);
    }
    bool incrementRowPointer() override
    {
        ++row_;
        // True even past the last row, so a reader has to count with numRows() and call getRow
        // only below it.
        return true;
    }
    int numRows() const override { return kHeight; }
    int numColumns() const override { return kWidth; }
    // Goes back to the top, so the same object can be read more than once.
    void beginReadingRows() override { row_ = 0; }
    void doneReadingRows() override {}

private:
    int row_ = 0;
};

/// Writes the image as 24-bit RGB through a streaming codec into memory, once a round.
template <class Codec> void codecWrite(benchmark::State& state, const Codec& codec)
{
    std::size_t written = 0;
    for (auto _ : state) {
        Testing::MemoryStream stream;
        stream.open(Ovin::DataStreamInterface::kStreamWrite);
        // Declared after the stream, so the writer is destroyed before the stream it was given.
        std::unique_ptr<Ovin::WriteImageFileInterface> writer(codec.writeImage(&stream));
        std::unique_ptr<Ovin::WriteImageFileFrameInterface> frame(writer->newWriteImageFileFrameInterface());
        frame->setDataModel(Ovin::DataModelAttributes::kModelRgb);
        frame->setDimensions(kHeight, kWidth);
        // Pixels take four bytes in a row, of which three carry colour; the constant 255 in the
        // fourth is left out.
        frame->setBitsPerPixel(32);
        frame->setBitsUsedPerPixel(24);
        ImageRows rows;
        if (!writer->writeImageFileFrame(frame.get(), &rows))
            return state.SkipWithError("write failed");
        // Taken each round, but only the last size reaches the counter; a failed write returns
        // before it is set.
        written = stream.bytes().size();
        benchmark::DoNotOptimize(stream.bytes().data());
    }
    state.counters["bytes"] = double(written);
}

} // namespace WriteBench
