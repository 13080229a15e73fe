// Conversions of one row of 4096 pixels against a memcpy of the 32-bit RGB row of the same width, and against a
// plain copy loop over the same bytes: on some machines the library's memcpy of a few kilobytes is far slower than
// such a loop. Every stage pulls from a source that copies a prepared row with that loop, the least any source does.

#include <ovin/color/BitonalModel.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/color/RgbPaletteModel.h>

#include <benchmark/benchmark.h>

#include "color/Rows.h"
#include "support/Files.h"

#include <cstring>
#include <limits>
#include <memory>

namespace {

using namespace Ovin;
using A = DataModelAttributes;

constexpr int kWidth = 4096;

// Word by word; the build keeps the compiler from turning this into a call of memcpy.
void copyWords(std::uint8_t* out, const std::uint8_t* in, std::size_t bytes)
{
    for (std::size_t at = 0; at < bytes; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, in + at, 8);
        std::memcpy(out + at, &word, 8);
    }
}

// A source that copies the same row for ever.
RowProviderInterface* endless(const DataModel& model)
{
    const int bytes = DataModel::bytesPerRow(kWidth, model.bitsPerPixel());
    auto row = std::make_shared<Testing::Bytes>(Testing::randomBytes(std::size_t(bytes)));
    return new Testing::RowSource(model, kWidth, std::numeric_limits<int>::max(),
                                  [row](int, std::uint8_t* out) { copyWords(out, row->data(), row->size()); });
}

void run(benchmark::State& state, RowProviderInterface* stage)
{
    const std::unique_ptr<RowProviderInterface> owned(stage);
    DataBuffer row(stage->bytesPerRow());
    for (auto _ : state) {
        stage->getNextRow(row);
        benchmark::DoNotOptimize(row.dataPtr());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth);
}

void MemcpyRgbRow(benchmark::State& state)
{
    const auto source = Testing::randomBytes(4 * kWidth);
    Testing::Bytes target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth);
}

void CopyLoopRgbRow(benchmark::State& state)
{
    const auto source = Testing::randomBytes(4 * kWidth);
    Testing::Bytes target(source.size());
    for (auto _ : state) {
        copyWords(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth);
}

void RgbToGrayRow(benchmark::State& state)
{
    run(state, new RgbToGray(endless(RgbModel())));
}

void BgraToGrayRow(benchmark::State& state)
{
    run(state, new RgbToGray(endless(RgbModel(RgbModelAttributes::kFourChannels, A::kOrderBgra))));
}

void GrayToRgbRow(benchmark::State& state)
{
    run(state, new ConvertGrayTo(endless(RgbGrayModel()), A::kModelRgb));
}

void TransparentGrayToRgbRow(benchmark::State& state)
{
    RgbGrayModel gray;
    gray.setTransparent(0);
    run(state, new ConvertGrayTo(endless(gray), A::kModelRgb));
}

void PaletteToRgbRow(benchmark::State& state)
{
    const auto entries = Testing::randomBytes(4 * 256);
    run(state, new ConvertPaletteTo(endless(RgbPaletteModel(256, reinterpret_cast<const RgbColor*>(entries.data()))),
                                    A::kModelRgb));
}

void BitonalToRgbRow(benchmark::State& state)
{
    run(state, new ConvertBitonalTo(endless(BitonalModel()), A::kModelRgb));
}

BENCHMARK(MemcpyRgbRow);
BENCHMARK(CopyLoopRgbRow);
BENCHMARK(RgbToGrayRow);
BENCHMARK(BgraToGrayRow);
BENCHMARK(GrayToRgbRow);
BENCHMARK(TransparentGrayToRgbRow);
BENCHMARK(PaletteToRgbRow);
BENCHMARK(BitonalToRgbRow);

} // namespace
