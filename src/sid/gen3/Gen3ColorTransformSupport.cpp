/*
 * Converts three channels of wavelet coefficients to the YIQ form and back in place, using integer
 * lifting steps: each step adds to one value a rounded function of others that the inverse can
 * rebuild first and subtract again. Both directions share the same rounding and wrapping helpers,
 * and exact recovery rests on that. The row form of doTransform picks the operation and the
 * rectangle form repeats it row by row, while the other functions look up inverses, colour-space
 * pairs and weights for a transform code.
 */
#include "sid/gen3/Gen3ColorTransformSupport.h"

#include "sid/gen3/Gen3Status.h"

#include <new>
#include <vector>

namespace Sid {

namespace {

// Wraps to 32 bits, two's complement.
constexpr std::int32_t wrap(std::int64_t v)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

// z / 2^14 rounded to nearest, halves up, of a combination formed in 64 bits.
constexpr std::int32_t R(std::int64_t z)
{
    return wrap((z + 8192) >> 14); // an arithmetic shift, which rounds towards minus infinity
}

// Formed in 64 bits because signed 32-bit overflow is undefined; since both wrap modulo 2^32,
// sub() undoes add() even after a wrap.
constexpr std::int32_t add(std::int32_t a, std::int32_t b)
{
    return wrap(std::int64_t{a} + b);
}
constexpr std::int32_t sub(std::int32_t a, std::int32_t b)
{
    return wrap(std::int64_t{a} - b);
}

} // namespace

// The sample (100, 50, 20) gives a = 50, b = -30, u = 50 + 41 = 91, w = -30 + 107 = 77 and t = 50
// - 79 = -29, stored as 62, 77 and 92 - 91 = 1. A constant or rounding changed here must change in
// YIQ_Inverse too.
void Gen3ColorTransformSupport::YIQ(int* const* ch, int, int step, int count)
{
    for (std::ptrdiff_t i = 0, at = 0; i < count; ++i, at += step) {
        const std::int32_t c0 = ch[0][at], c1 = ch[1][at], c2 = ch[2][at];
        const std::int32_t a = sub(c0, c1);
        const std::int32_t b = sub(c2, c1);
        const std::int32_t u = add(a, R(-22640 * std::int64_t{b}));
        const std::int32_t w = add(b, R(19309 * std::int64_t{u}));
        const std::int32_t t = add(c1, R(24279 * std::int64_t{b} - 11469 * std::int64_t{a}));
        ch[0][at] = add(u, t);
        ch[1][at] = w;
        ch[2][at] = sub(R(19637 * std::int64_t{w}), u);
    }
}

void Gen3ColorTransformSupport::YIQ_Inverse(int* const* ch, int, int step, int count)
{
    for (std::ptrdiff_t i = 0, at = 0; i < count; ++i, at += step) {
        const std::int32_t y0 = ch[0][at], y1 = ch[1][at], y2 = ch[2][at];
        // Zeros map to zeros because R(0) is 0, so the skip saves work without altering a result.
        if (y0 == 0 && y1 == 0 && y2 == 0)
            continue;
        // Takes the steps of YIQ last to first; s is its t, since u cancels out. From 62, 77, 1: s
        // = 1 - (92 - 62) = -29, u = 91, b = 77 - 107 = -30, a = 91 - 41 = 50, g = -29 + 79 = 50,
        // giving 100, 50, 20. The order matters: a needs b, and g needs both.
        const std::int32_t s = sub(y2, sub(R(19637 * std::int64_t{y1}), y0));
        const std::int32_t u = sub(y0, s);
        const std::int32_t b = sub(y1, R(19309 * std::int64_t{u}));
        const std::int32_t a = sub(u, R(-22640 * std::int64_t{b}));
        const std::int32_t g = sub(s, R(24279 * std::int64_t{b} - 11469 * std::int64_t{a}));
        ch[0][at] = add(a, g);
        ch[1][at] = g;
        ch[2][at] = add(b, g);
    }
}

// A fourth channel is neither read nor changed, which is why three channels suffice for the YIQK
// codes as well.
void Gen3ColorTransformSupport::YIQK(int* const* ch, int components, int step, int count)
{
    YIQ(ch, components, step, count);
}

void Gen3ColorTransformSupport::YIQK_Inverse(int* const* ch, int components, int step, int count)
{
    YIQ_Inverse(ch, components, step, count);
}

Status Gen3ColorTransformSupport::doTransform(Gen3ColorTransform t, int* const* ch, int components, int step, int count)
{
    if (t == kTransformNone)
        return kSuccess;
    void (*op)(int* const*, int, int, int) = nullptr;
    switch (t) {
    case kTransformYIQInverse: op = YIQ_Inverse; break;
    case kTransformYIQKInverse: op = YIQK_Inverse; break;
    case kTransformYIQ: op = YIQ; break;
    case kTransformYIQK: op = YIQK; break;
    default: return kGen3BadRequest;
    }
    if (components < 3)
        return kGen3BadRequest;
    op(ch, components, step, count);
    return kSuccess;
}

Status Gen3ColorTransformSupport::doTransform(Gen3ColorTransform t, int* const* channels, int components,
                                              unsigned int pitch, int rows, int step, int count)
{
    // The loop advances a copy of the pointers, so the caller's array still points at the first
    // row afterwards.
    std::vector<int*> row;
    try {
        row.assign(channels, channels + components);
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    }
    // The status depends on the code and the channel count alone, so a failure comes at the first
    // row, before a sample changes. With no rows nothing is checked and the result is success.
    for (int r = 0; r < rows; ++r) {
        if (const Status status = doTransform(t, row.data(), components, step, count))
            return status;
        for (int*& p : row)
            p += pitch;
    }
    return kSuccess;
}

Gen3ColorTransform Gen3ColorTransformSupport::getInverse(Gen3ColorTransform t)
{
    switch (t) {
    case kTransformNone: return kTransformNone;
    case kTransformYIQInverse: return kTransformYIQ;
    case kTransformYIQKInverse: return kTransformYIQK;
    case kTransformYIQ: return kTransformYIQInverse;
    case kTransformYIQK: return kTransformYIQKInverse;
    default: return kTransformInvalid;
    }
}

Gen3ColorTransform Gen3ColorTransformSupport::getDefaultTransform(int from, int to)
{
    const auto unusable = [](int s) { return s == 0 || s == 17 || s == 255; };
    // Tested before equality, so 255 with 255 is invalid rather than none.
    if (unusable(from) || unusable(to))
        return kTransformInvalid;
    if (from == to)
        return kTransformNone;
    if (from == kGen3SpaceRGB && to == kGen3SpaceYIQ)
        return kTransformYIQ;
    if (from == kGen3SpaceRGBK && to == kGen3SpaceYIQK)
        return kTransformYIQK;
    // No enumerator has the value 0, and doTransform() refuses it. Reverse pairs end here too: 10
    // to 8 gives kTransformYIQ, but 8 to 10 gives 0.
    return static_cast<Gen3ColorTransform>(0);
}

bool Gen3ColorTransformSupport::validateCombination(int a, int b, Gen3ColorTransform t)
{
    switch (t) {
    // Without a transform only a 1 paired with another code is refused; unequal pairs such as 10
    // and 8 pass.
    case kTransformNone: return !(a == 1 && b != 1);
    case kTransformYIQInverse: return a == kGen3SpaceYIQ && b == kGen3SpaceRGB;
    case kTransformYIQKInverse: return a == kGen3SpaceYIQK && b == kGen3SpaceRGBK;
    case kTransformYIQ: return a == kGen3SpaceRGB && b == kGen3SpaceYIQ;
    case kTransformYIQK: return a == kGen3SpaceRGBK && b == kGen3SpaceYIQK;
    default: return false;
    }
}

float Gen3ColorTransformSupport::getDefaultKWeight(Gen3ColorTransform t)
{
    return t == kTransformYIQK ? 2.0f : 0.25f;
}

std::unique_ptr<Gen3ColorTransformStuff> Gen3ColorTransformStuff::create(int transform, std::uint16_t components)
{
    std::unique_ptr<Gen3ColorTransformStuff> stuff(new (std::nothrow) Gen3ColorTransformStuff);
    if (!stuff)
        return nullptr;
    stuff->transform = static_cast<Gen3ColorTransform>(transform);
    // Every code but none counts as active; for none, components stays 0.
    stuff->active = transform != kTransformNone;
    if (stuff->active)
        stuff->components = components;
    return stuff;
}

} // namespace Sid
