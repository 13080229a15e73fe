#pragma once

// The spans of a provider's current row, made safe to use.

#include <ovin/rows/RowProviderInterface.h>

#include <algorithm>
#include <cstdint>

namespace InternalFilters {

/// Calls `visit(start, end)` for each span of the current row of `source`, cut to [0, width). A span that
/// `getNextSpan` does not deliver is skipped. A provider without span information stands for its whole row,
/// whatever its `numSpans` says.
template <class Visit> void forEachSpan(Ovin::RowProviderInterface& source, int width, Visit&& visit)
{
    if (!source.hasSpanInfo()) {
        if (width > 0)
            visit(0, width);
        return;
    }
    const int spans = source.numSpans();
    for (int i = 0; i < spans; ++i) {
        int start = 0, count = 0;
        if (!source.getNextSpan(start, count))
            continue;
        const std::int64_t first = std::max<std::int64_t>(start, 0);
        const std::int64_t end = std::min<std::int64_t>(std::int64_t(start) + count, width);
        if (first < end)
            visit(int(first), int(end));
    }
}

} // namespace InternalFilters
