#pragma once

#include <atomic>

namespace Ovin::Blit {

/// What the probe found of a processor feature. Only `kUsable` enables a body that needs the feature.
enum FeatureState : int { kUsable = 0, kNotUsable = 1, kNotProbed = 2 };

/// Feature bits of a probe.
enum FeatureBit : int { kMmx = 1, kSse = 2, kSse2 = 4 };

/// The processor's features that the library can use, as a mask of `FeatureBit`; 0 when it cannot tell.
int probeProcessor();

/// The state of the features, written once by `pixelBlitsInitialize` and read without locks afterwards.
struct ProcessorFeatures {
    std::atomic<int> mmx{kNotProbed};
    std::atomic<int> sse{kNotProbed};
    std::atomic<int> sse2{kNotProbed};
};

ProcessorFeatures& processorFeatures();

} // namespace Ovin::Blit
