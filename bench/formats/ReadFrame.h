#pragma once

// Reading a file's first frame whole, row by row, as the read benchmarks time it.

#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/pixel/DataBuffer.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace ReadBench {

/// Reads every row of the first frame of `file` (may be null); false when there is no frame to read.
inline bool readWholeFrame(Ovin::ReadImageFileInterface* file)
{
    std::unique_ptr<Ovin::ReadImageFileFrameInterface> frame(file ? file->getFrame(0) : nullptr);
    std::unique_ptr<Ovin::RowIteratorInterface> rows(frame ? frame->getRowIterator() : nullptr);
    if (!rows)
        return false;
    Ovin::DataBuffer row(rows->rowBytes());
    rows->beginReadingRows();
    for (int y = 0; y < rows->numRows(); ++y) {
        if (y > 0)
            rows->incrementRowPointer();
        rows->getRow(&row);
    }
    benchmark::DoNotOptimize(row.dataPtr());
    rows->doneReadingRows();
    return true;
}

} // namespace ReadBench
