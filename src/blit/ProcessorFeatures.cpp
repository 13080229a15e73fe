/*
 * Probes the processor for the instruction sets the library can use and records each result in one
 * shared set of atomics, which starts out as not probed.
 */
#include "blit/ProcessorFeatures.h"

#include <ovin/blit/PixelRuns.h>

namespace Ovin::Blit {

int probeProcessor()
{
#if defined(__i386__) || defined(__x86_64__)
    __builtin_cpu_init();
    return (__builtin_cpu_supports("mmx") ? kMmx : 0) | (__builtin_cpu_supports("sse") ? kSse : 0) |
           (__builtin_cpu_supports("sse2") ? kSse2 : 0);
#else
    return 0;
#endif
}

ProcessorFeatures& processorFeatures()
{
    static ProcessorFeatures features;
    return features;
}

} // namespace Ovin::Blit

void pixelBlitsInitialize()
{
    using namespace Ovin::Blit;
    ProcessorFeatures& features = processorFeatures();
    const struct {
        std::atomic<int>& state;
        int bit;
    } table[] = {{features.mmx, kMmx}, {features.sse, kSse}, {features.sse2, kSse2}};
    for (auto [state, bit] : table) {
        int expected = kNotProbed;
        const int found = (probeProcessor() & bit) ? kUsable : kNotUsable;
        // Only a state still at kNotProbed is replaced, so a repeated call leaves earlier results
        // alone. `state` is a reference, so this reaches the shared object.
        state.compare_exchange_strong(expected, found);
    }
}
