#include "color/GraySum.h"

namespace Ovin::Gray {

// The float operations are exact, so both bodies give the same levels.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target_clones("avx2", "default")))
#endif
void row8(const std::uint8_t* in, std::uint8_t* out, int width, bool redFirst)
{
    if (redFirst)
        row8<true>(in, out, width);
    else
        row8<false>(in, out, width);
}

} // namespace Ovin::Gray
