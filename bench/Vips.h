#pragma once

// The peer library that the benchmarks measure against, started once, on one thread and without its cache, so
// that both sides do the same work.

#include <benchmark/benchmark.h>
#include <vips/vips8>

namespace Bench {

inline void startVips()
{
    static const bool started = [] {
        if (VIPS_INIT("ovin-bench"))
            vips_error_exit(nullptr);
        vips_concurrency_set(1);
        vips_cache_set_max(0);
        return true;
    }();
    (void)started;
}

/// Makes the whole of `image` in memory, where the benchmarks write every output pixel.
inline void vipsToMemory(const vips::VImage& image)
{
    std::size_t bytes = 0;
    void* memory = image.write_to_memory(&bytes);
    benchmark::DoNotOptimize(memory);
    g_free(memory);
}

} // namespace Bench
