/*
 * Times the draining of a freshly made chain of row providers, with the making of the chain kept
 * off the clock. Source, Clip and Align each hand pull a factory; the last two wrap what source
 * returns, so their time beyond Source's is the stage's own. Memcpy moves the same bytes with no
 * provider at all.
 */
#include <ovin/rows/AlignToBox.h>
#include <ovin/rows/BlankSource.h>
#include <ovin/rows/InputClipFilter.h>

#include <benchmark/benchmark.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

// Pulling rows of 4096 32-bit pixels through the clip and align stages, against the bare source and a memcpy of
// the same bytes. A stage's cost over its source should be one copy of the row.

using namespace Ovin;

namespace {

constexpr int kWidth = 4096;
constexpr int kRows = 256;

const DataModel& model()
{
    static const DataModel plain(DataModelAttributes::kDataUnsigned, DataModelAttributes::kBits32, 32);
    return plain;
}

// Gives a new provider on each call, because a drained one has no rows left for the next
// iteration.
RowProviderInterface* source()
{
    return new BlankSource(Size(kWidth, kRows), ImagePixel::plain(DataModelAttributes::kPixel32, 0x01020304), model());
}

void pull(benchmark::State& state, RowProviderInterface* (*make)())
{
    DataBuffer row(DataModel::bytesPerRow(kWidth, DataModelAttributes::kBits32));
    for (auto _ : state) {
        // Only the construction is off the clock: the provider is destroyed at the end of the
        // iteration, after timing has resumed.
        state.PauseTiming();
        std::unique_ptr<RowProviderInterface> rows(make());
        state.ResumeTiming();
        while (rows->rowsRemaining() > 0)
            rows->getNextRow(row);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kRows) * kWidth * 4);
}

void Memcpy(benchmark::State& state)
{
    // The target has 64 spare bytes, so a copy of 16,384 bytes starting at offset 32 ends at
    // 16,416, inside its 16,448.
    std::vector<unsigned char> from(kWidth * 4, 1), to(kWidth * 4 + 64);
    for (auto _ : state) {
        for (int y = 0; y < kRows; ++y)
            std::memcpy(to.data() + 32, from.data(), kWidth * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kRows) * kWidth * 4);
}

void Source(benchmark::State& state)
{
    pull(state, source);
}

void Clip(benchmark::State& state)
{
    pull(state, [] {
        // Counting both edges, x from -1 to 4094 is 4096 columns, the source's width. Column -1
        // lies outside the other box, which starts at 0, so the two differ at the left edge.
        BoundingBox box(-1, 0, kWidth - 2, kRows - 1);
        return static_cast<RowProviderInterface*>(
            new InputClipFilter(BoundingBox(0, 0, INT_MAX, INT_MAX), source(), box));
    });
}

void Align(benchmark::State& state)
{
    pull(state, [] {
        // The size stays that of the source while the offset is 16, so the output row is not
        // simply the source row.
        return static_cast<RowProviderInterface*>(new AlignToBox(source(), Offset(16, 0), Size(kWidth, kRows),
                                                                 ImagePixel::plain(DataModelAttributes::kPixel32, 0)));
    });
}

} // namespace

BENCHMARK(Memcpy);
BENCHMARK(Source);
BENCHMARK(Clip);
BENCHMARK(Align);
