#include "color/GraySum.h"

namespace Ovin::Gray {

namespace {

using RowBody = void (*)(const std::uint8_t*, std::uint8_t*, int, bool);

void plainRow(const std::uint8_t* in, std::uint8_t* out, int width, bool redFirst)
{
    if (redFirst)
        row8<true>(in, out, width);
    else
        row8<false>(in, out, width);
}

#if defined(__x86_64__) || defined(__i386__)
// The same loop compiled for wider vectors. The float operations are exact, so both bodies give the same levels.
// The body is chosen once through a pointer rather than an indirect function, which thread checkers cannot load.
__attribute__((target("avx2"))) void wideRow(const std::uint8_t* in, std::uint8_t* out, int width, bool redFirst)
{
    if (redFirst)
        row8<true>(in, out, width);
    else
        row8<false>(in, out, width);
}

RowBody chooseBody()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? wideRow : plainRow;
}
#else
RowBody chooseBody()
{
    return plainRow;
}
#endif

} // namespace

void row8(const std::uint8_t* in, std::uint8_t* out, int width, bool redFirst)
{
    static const RowBody body = chooseBody();
    body(in, out, width, redFirst);
}

} // namespace Ovin::Gray
