#include "placement.h"

#include <cmath>

Affine Affine::after(const Affine& first) const
{
    Affine both;
    both.a = a * first.a + b * first.d;
    both.b = a * first.b + b * first.e;
    both.c = a * first.c + b * first.f + c;
    both.d = d * first.a + e * first.d;
    both.e = d * first.b + e * first.e;
    both.f = d * first.c + e * first.f + f;
    return both;
}

AxisMap resampledAxis(int in, int out, Sampling sampling)
{
    if (in == out || in <= 0 || out <= 0)
        return {};
    const double step = static_cast<double>(in) / out;
    // Output sample i, whose centre is corner i + 1/2, is taken from input sample i × step, whose centre is
    // corner i × step + 1/2.
    const AxisMap aligned{step, 0.5 - 0.5 * step};
    // Output corner x lies on input corner x × step: each output sample is centred on the span it covers.
    const AxisMap centred{step, 0};
    switch (sampling) {
    case Sampling::kernel: return aligned;
    case Sampling::nearestColumns: return static_cast<long long>(out) >= 2LL * in ? centred : aligned;
    case Sampling::nearestRows: return centred;
    }
    return aligned;
}

void Placement::takeArea(int x, int y, double kx, double ky)
{
    Affine area;
    area.a = 1 / kx;
    area.c = x / kx;
    area.e = 1 / ky;
    area.f = y / ky;
    toSource = toSource.after(area);
}

void Placement::takeLevel(int levels, int firstX, int firstY)
{
    // Level corner u goes to 2^levels × u + first − (2^levels − 1) / 2: the centre of level sample u, corner
    // u + 1/2, lands on that of full sample 2^levels × u + first.
    const double step = std::ldexp(1.0, levels);
    Affine level;
    level.a = step;
    level.c = firstX - (step - 1) / 2;
    level.e = step;
    level.f = firstY - (step - 1) / 2;
    toSource = toSource.after(level);
}

void Placement::resample(int inWidth, int inHeight, int outWidth, int outHeight, Sampling columns, Sampling rows)
{
    const AxisMap across = resampledAxis(inWidth, outWidth, columns);
    const AxisMap down = resampledAxis(inHeight, outHeight, rows);
    Affine map;
    map.a = across.step;
    map.c = across.offset;
    map.e = down.step;
    map.f = down.offset;
    toSource = toSource.after(map);
}
