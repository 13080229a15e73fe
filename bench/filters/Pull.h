#pragma once

// Square images held in memory as row providers, and pulling a filter's output whole, for the filter benchmarks.

#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/rows/RowProviderInterface.h>

#include "color/Rows.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace FilterBench {

constexpr int kSide = 2048;

/// The rows of `pixels`, a square of `kSide` rows, as a provider of `model`.
inline Ovin::RowProviderInterface* imageOf(const Ovin::DataModel& model, const std::vector<std::uint8_t>& pixels)
{
    const std::size_t stride = pixels.size() / kSide;
    return new Testing::RowSource(model, kSide, kSide, [&pixels, stride](int y, std::uint8_t* row) {
        std::memcpy(row, pixels.data() + std::size_t(y) * stride, stride);
    });
}

/// Pulls the whole image and deletes `stage`, writing each row into one output image as the caller would.
inline void pullAll(Ovin::RowProviderInterface* stage, std::vector<std::uint8_t>& out)
{
    const std::unique_ptr<Ovin::RowProviderInterface> owned(stage);
    Ovin::DataBuffer row(stage->bytesPerRow());
    const std::size_t stride = out.size() / kSide;
    for (int y = 0; stage->rowsRemaining() > 0; ++y) {
        stage->getNextRow(row);
        std::memcpy(out.data() + std::size_t(y) * stride, row.dataPtr(), stride);
    }
    benchmark::DoNotOptimize(out.data());
}

} // namespace FilterBench
