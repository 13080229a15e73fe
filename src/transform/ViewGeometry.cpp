/*
 * Works out which part of an input a canvas shows, and how large that part becomes in output
 * pixels. The first step splits the view's axes into a right-angled orientation and a small
 * remaining angle, then clips the turned canvas to the input. The second turns the clipped region
 * into a scaled size and an offset, reading the scales, corner and region the first one stored, so
 * it must run after it on the same geometry. Two further functions carry inclusive boxes between
 * the oriented frame and the stored pixels, each undoing the other.
 */
#include "transform/ViewGeometry.h"

#include <ovin/transform/OrientedRotate.h>

#include "base/Rounding.h"

#include <cmath>
#include <limits>

namespace Ovin {

namespace {

constexpr double kLargestSize = 2147483647.0;
constexpr double kMagnified = 1.5;       // output pixels per input pixel, against a canvas side
constexpr double kThinMove = 5.0;        // pixels the far end of a thin strip's top edge may move and still not turn
constexpr double kThinSlope = 0.001;     // and the slope below which it stays level
constexpr double kThinOffsetTurn = 0.01; // radians from an axis up to which thin strip offsets only shrink

bool isTransposed(Orientation code)
{
    return deliversColumns(code);
}

/// floor(v), saturated to an int.
int floorToInt(double v)
{
    return saturate<int>(std::floor(v));
}

} // namespace

bool isThinStrip(const Size& canvas)
{
    // Widened so that twelve times a side cannot overflow. A canvas of 1201 by 100 is thin, one of
    // 1200 by 100 is not.
    const long long w = canvas.width, h = canvas.height;
    return w > 12 * h || h > 12 * w;
}

bool findRegion(const ViewPlacement& view, ViewPath path, const Size& box, ViewGeometry& g)
{
    const int outW = view.output.width, outH = view.output.height;
    // The edges run from the first pixel to the last, hence one less than each size.
    Vector2d vx(outW - 1.0, 0.0), vy(0.0, outH - 1.0);
    // The canvas's top left as seen from the input's origin.
    Vector2d p(-view.origin.x, -view.origin.y);
    OrientedRotate::getOrientationAndSmallAngle(view.xAxis, view.yAxis, g.orientation, g.angle);
    if (path == ViewPath::kImage && g.angle != 0 && isThinStrip(view.output)) {
        // A turn that barely moves the far end of a thin strip is not worth the shears.
        Vector2d turned = vx;
        turned.rotate(-g.angle);
        const double move = (vx - turned).length();
        const double slope = turned.y / (outW - 1.0);
        if (move < kThinMove && slope < kThinSlope)
            g.angle = 0;
    }
    // Turning the canvas back by the small angle leaves the input parallel to the axes, so it can
    // be clipped as a plain box.
    if (g.angle != 0) {
        vx.rotate(-g.angle);
        vy.rotate(-g.angle);
        p.rotate(-g.angle);
    }

    const double inW = view.input.width, inH = view.input.height;
    const double lx = view.xAxis.length(), ly = view.yAxis.length();
    const bool transposed = isTransposed(g.orientation);
    // The box is inclusive, and its sides swap when the orientation exchanges x and y.
    BoundingBox bounds = transposed ? BoundingBox(0, 0, box.height - 1, box.width - 1)
                                    : BoundingBox(0, 0, box.width - 1, box.height - 1);
    // Input pixels per output pixel, the reciprocals of kx and ky. An input 200 wide drawn 100
    // long gives sx = 2 and kx = 0.5.
    const double sx = transposed ? inH / ly : inW / lx;
    const double sy = transposed ? inW / lx : inH / ly;
    g.kx = transposed ? ly / inH : lx / inW;
    g.ky = transposed ? lx / inW : ly / inH;
    // A mirrored axis makes the input run back from its origin; adding the drawn length puts its
    // corner at 0 again. With code 1, an origin at x = 100 and a length of 100, p.x goes from -100
    // to 0.
    switch (g.orientation) {
    case 1: p.x += lx; break;
    case 2: p.y += ly; break;
    case 3: p.x += lx, p.y += ly; break;
    case 5: p.y += lx; break;
    case 6: p.x += ly; break;
    case 7: p.x += ly, p.y += lx; break;
    default: break;
    }
    g.corner = Point2d(p.x, p.y);

    // A single pixel is taken as the region without testing whether the canvas meets it.
    if (view.input.width <= 1 && view.input.height <= 1) {
        g.region = BoundingBox(0, 0, 0, 0);
        return true;
    }
    // The corners go round the canvas in order, as the four sides of one polygon.
    const Vector2d c1 = p + vx;
    const Vector2d c2 = c1 + vy;
    const Vector2d c3 = p + vy;
    const Point2d corners[4] = {Point2d(p.x * sx, p.y * sy), Point2d(c1.x * sx, c1.y * sy),
                                Point2d(c2.x * sx, c2.y * sy), Point2d(c3.x * sx, c3.y * sy)};
    return bounds.getIntersection(4, corners, g.region);
}

bool scaleRegion(const ViewPlacement& view, ViewPath path, ViewGeometry& g)
{
    const Size r = extentOf(g.region);
    const double wide = r.width * g.kx, high = r.height * g.ky;
    // Rounded up so that a partly covered pixel still counts: 101 input pixels at 0.25 give 25.25,
    // hence 26.
    int W = saturate<int>(std::ceil(wide));
    int H = saturate<int>(std::ceil(high));
    // A positive product rounds up to at least 1, so 0 here means an empty region or a scale of 0.
    if (W == 0 || H == 0)
        return false;

    const double x0 = g.region.minX * g.kx, y0 = g.region.minY * g.ky;
    const Point2d& q = g.corner;
    // Both branches round the same difference and vary only in the order of the additions, which
    // can differ in the last bit and so tip the floor to another pixel.
    if (path == ViewPath::kRows) {
        g.offset = Offset(floorToInt(q.x - x0 + 0.5), floorToInt(q.y - y0 + 0.5));
    } else {
        g.offset = Offset(floorToInt(0.5 + q.x - x0), floorToInt(0.5 + q.y - y0));
    }
    if (path == ViewPath::kImage && isThinStrip(view.output)) {
        // A thin strip measures its offsets from the rounded scaled corner; nearly along an axis that may only
        // shrink them, and an offset of a pixel or less becomes 0.
        const Offset alternative(floorToInt(q.x - roundHalfUp<long long>(x0)),
                                 floorToInt(q.y - roundHalfUp<long long>(y0)));
        const double turn = view.xAxis.angleTo(view.xAxis.getOrthoVector());
        auto choose = [turn](int own, int other) {
            // Past this turn the alternative is taken as it is, even when it is the larger one.
            if (turn > kThinOffsetTurn)
                return other;
            // With own 3 and other 5 the result is 3; with own 5 and other 3 it is also 3; with
            // own 4 and other 1 it is 0.
            if (std::llabs(other) > std::llabs(own))
                return own;
            return std::llabs(other) <= 1 ? 0 : other;
        };
        g.offset = Offset(choose(g.offset.x, alternative.x), choose(g.offset.y, alternative.y));
    }

    const int outW = view.output.width, outH = view.output.height;
    const Vector2d snapped = view.xAxis.getOrthoVector();
    // The canvas sides swap when the input's x axis lies nearer the vertical. On a canvas 100
    // pixels square, one input pixel must cover more than 150 output pixels both ways.
    g.big = std::fabs(snapped.x) > std::fabs(snapped.y) ? g.kx > kMagnified * outW && g.ky > kMagnified * outH
                                                        : g.kx > kMagnified * outH && g.ky > kMagnified * outW;
    g.overflow = wide > kLargestSize || high > kLargestSize;
    // A size that does not fit is tolerated only where it can be replaced below; a query keeps the
    // saturated one.
    if (g.overflow && !g.big)
        return false;
    if (g.big && path != ViewPath::kQuery) {
        // About twice the canvas, in the region's shape; in double, so that neither side overflows or vanishes.
        double wideNew = 0, highNew = 0;
        // A canvas of 800 by 600 and a region scaled to 3000 by 1500 give 1600 by 800. The lower
        // bound of 1 keeps a very flat region from rounding to nothing.
        if (outW > outH) {
            wideNew = 2.0 * outW;
            highNew = std::max(1.0, std::nearbyint(wideNew * H / W));
        } else {
            highNew = 2.0 * outH;
            wideNew = std::max(1.0, std::nearbyint(highNew * W / H));
        }
        // The side that follows from the region's shape can still be far too long when the region
        // is very narrow.
        if (wideNew > kLargestSize || highNew > kLargestSize)
            return false;
        const int W2 = static_cast<int>(wideNew), H2 = static_cast<int>(highNew);
        // W and H were saturated in this case and no longer give a true ratio, so the canvas is
        // centred. Otherwise the offset shrinks with the size: 900 of 3000 becomes 480 of 1600.
        if (g.overflow)
            g.offset = Offset((W2 - outW) >> 1, (H2 - outH) >> 1);
        else
            g.offset = Offset(roundToEven(double(g.offset.x) * W2 / W), roundToEven(double(g.offset.y) * H2 / H));
        W = W2;
        H = H2;
    }
    g.scaled = Size(W, H);
    return true;
}

BoundingBox storedRegion(const BoundingBox& r, Orientation code, const Size& stored)
{
    // These are the stored sizes, before any exchange of axes: w always limits a stored x and h a
    // stored y.
    const int w = stored.width, h = stored.height;
    switch (code) {
    // In an inclusive box a mirror turns the maximum into the minimum: with w = 10, columns 2 to 4
    // become 5 to 7.
    case 1: return BoundingBox(w - 1 - r.maxX, r.minY, w - 1 - r.minX, r.maxY);
    case 2: return BoundingBox(r.minX, h - 1 - r.maxY, r.maxX, h - 1 - r.minY);
    case 3: return BoundingBox(w - 1 - r.maxX, h - 1 - r.maxY, w - 1 - r.minX, h - 1 - r.minY);
    case 4: return BoundingBox(r.minY, r.minX, r.maxY, r.maxX);
    // With w = 10, an oriented box of x 0 to 1 and y 2 to 4 is stored at x 5 to 7 and y 0 to 1.
    case 5: return BoundingBox(w - 1 - r.maxY, r.minX, w - 1 - r.minY, r.maxX);
    case 6: return BoundingBox(r.minY, h - 1 - r.maxX, r.maxY, h - 1 - r.minX);
    case 7: return BoundingBox(w - 1 - r.maxY, h - 1 - r.maxX, w - 1 - r.minY, h - 1 - r.minX);
    default: return r;
    }
}

BoundingBox orientedRegion(const BoundingBox& s, Orientation code, const Size& stored)
{
    const int w = stored.width, h = stored.height;
    // Codes 1 to 4 are their own inverses and repeat the formulas above. Codes 5 to 7 mix a mirror
    // with the exchange of axes, so the stored size is subtracted on the other coordinate.
    switch (code) {
    case 1: return BoundingBox(w - 1 - s.maxX, s.minY, w - 1 - s.minX, s.maxY);
    case 2: return BoundingBox(s.minX, h - 1 - s.maxY, s.maxX, h - 1 - s.minY);
    case 3: return BoundingBox(w - 1 - s.maxX, h - 1 - s.maxY, w - 1 - s.minX, h - 1 - s.minY);
    case 4: return BoundingBox(s.minY, s.minX, s.maxY, s.maxX);
    case 5: return BoundingBox(s.minY, w - 1 - s.maxX, s.maxY, w - 1 - s.minX);
    case 6: return BoundingBox(h - 1 - s.maxY, s.minX, h - 1 - s.minY, s.maxX);
    case 7: return BoundingBox(h - 1 - s.maxY, w - 1 - s.maxX, h - 1 - s.minY, w - 1 - s.minX);
    default: return s;
    }
}

} // namespace Ovin
