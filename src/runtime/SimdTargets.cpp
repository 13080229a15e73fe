// Which of the instruction sets that the vector bodies are built for this processor runs, as Highway's dynamic
// dispatch asks it. The answer follows the features that Highway compiles each set with, and the registers that the
// system saves for AVX and AVX-512.

#include <hwy/targets.h>

#include <atomic>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

/// Targets that a test imposes; 0 for the processor's own.
std::atomic<std::int64_t> imposed{0};

#if defined(__x86_64__) || defined(__i386__)

struct Registers {
    unsigned a = 0, b = 0, c = 0, d = 0;
};

Registers cpuid(unsigned leaf)
{
    Registers r;
    __cpuid_count(leaf, 0, r.a, r.b, r.c, r.d);
    return r;
}

bool bit(unsigned value, int index)
{
    return ((value >> index) & 1u) != 0;
}

std::int64_t detected()
{
    std::int64_t targets = HWY_EMU128 | HWY_SCALAR;
    const unsigned highest = __get_cpuid_max(0, nullptr);
    if (highest < 1)
        return targets;
    const Registers one = cpuid(1);
    const Registers seven = highest >= 7 ? cpuid(7) : Registers{};
    // Leaf 1: SSE2 in EDX 26; SSE3 0, PCLMULQDQ 1, SSSE3 9, FMA 12, SSE4.1 19, SSE4.2 20, AES 25, OSXSAVE 27, AVX 28
    // and F16C 29 in ECX. Leaf 7: BMI1 3, AVX2 5, BMI2 8, AVX-512 F 16, DQ 17, BW 30 and VL 31 in EBX.
    const bool ssse3 = bit(one.d, 26) && bit(one.c, 0) && bit(one.c, 9);
    const bool sse4 = ssse3 && bit(one.c, 19) && bit(one.c, 20) && bit(one.c, 1) && bit(one.c, 25);
    std::uint64_t saved = 0;
    if (bit(one.c, 27)) {
        unsigned low = 0, high = 0;
        __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        saved = std::uint64_t(high) << 32 | low;
    }
    // The system saves the SSE and AVX halves, and for AVX-512 also the mask and upper registers.
    const bool ymm = (saved & 0x6) == 0x6;
    const bool zmm = (saved & 0xE6) == 0xE6;
    const bool avx2 = sse4 && ymm && bit(one.c, 28) && bit(one.c, 12) && bit(one.c, 29) && bit(seven.b, 3) &&
                      bit(seven.b, 5) && bit(seven.b, 8);
    const bool avx3 = avx2 && zmm && bit(seven.b, 16) && bit(seven.b, 17) && bit(seven.b, 30) && bit(seven.b, 31);
    if (ssse3)
        targets |= HWY_SSSE3;
    if (sse4)
        targets |= HWY_SSE4;
    if (avx2)
        targets |= HWY_AVX2;
    if (avx3)
        targets |= HWY_AVX3;
    return targets;
}

#else

std::int64_t detected()
{
    return HWY_STATIC_TARGET | HWY_EMU128 | HWY_SCALAR;
}

#endif

} // namespace

namespace hwy {

int64_t SupportedTargets()
{
    if (const std::int64_t targets = imposed.load(std::memory_order_relaxed); targets != 0)
        return targets;
    static const std::int64_t targets = detected();
    return targets;
}

void SetSupportedTargetsForTest(int64_t targets)
{
    imposed.store(targets, std::memory_order_relaxed);
    GetChosenTarget().DeInit();
}

ChosenTarget& GetChosenTarget()
{
    static ChosenTarget chosen;
    return chosen;
}

} // namespace hwy
