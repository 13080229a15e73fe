/*
 * Grows, intersects, merges and clips integer boxes whose four sides all belong to the box. The
 * point routines fold coordinates into the sides one at a time, and the box-to-box ones build
 * their result from the larger or smaller of each pair of sides. The polygon overload clips an
 * outline in floating point, edge by edge, and rounds only the extent of what is left. Both
 * intersections leave `out` untouched when they return false.
 */
#include <ovin/base/BoundingBox.h>

#include "base/Rounding.h"

#include <algorithm>
#include <cfloat>
#include <vector>

namespace Ovin {

// The first point seeds all four sides before the loop, so `n` must be at least 1.
void BoundingBox::set(int n, const Offset* points)
{
    minX = maxX = points[0].x;
    minY = maxY = points[0].y;
    for (int i = 1; i < n; ++i) {
        minX = std::min(minX, points[i].x);
        maxX = std::max(maxX, points[i].x);
        minY = std::min(minY, points[i].y);
        maxY = std::max(maxY, points[i].y);
    }
}

// The else branches rely on min <= max on each axis, where one point can lie beyond only one side.
void BoundingBox::expandToInclude(Offset p)
{
    if (p.x > maxX)
        maxX = p.x;
    else if (p.x < minX)
        minX = p.x;
    if (p.y > maxY)
        maxY = p.y;
    else if (p.y < minY)
        minY = p.y;
}

void BoundingBox::expandToInclude(int n, const Offset* points)
{
    for (int i = 0; i < n; ++i)
        expandToInclude(points[i]);
}

bool BoundingBox::intersects(const BoundingBox& b) const
{
    BoundingBox overlap;
    return getIntersection(b, overlap);
}

bool BoundingBox::getIntersection(const BoundingBox& b, BoundingBox& out) const
{
    if (b.minX > maxX || b.minY > maxY || b.maxX < minX || b.maxY < minY)
        return false;
    // Built apart from `out`, so `out` may be this box or `b`.
    const BoundingBox overlap(std::max(minX, b.minX), std::max(minY, b.minY), std::min(maxX, b.maxX),
                              std::min(maxY, b.maxY));
    if (overlap.isEmpty())
        return false;
    out = overlap;
    return true;
}

void BoundingBox::getUnion(const BoundingBox& b, BoundingBox& out) const
{
    out = BoundingBox(std::min(minX, b.minX), std::min(minY, b.minY), std::max(maxX, b.maxX), std::max(maxY, b.maxY));
}

Offset BoundingBox::clipToBounds(const Offset& p) const
{
    // Clamped by hand: on an empty box std::clamp would be undefined.
    Offset clipped = p;
    // The low side is tested first and wins on an inverted box: with minX 5 and maxX 3, x = 4
    // becomes 5.
    if (clipped.x < minX)
        clipped.x = minX;
    else if (clipped.x > maxX)
        clipped.x = maxX;
    if (clipped.y < minY)
        clipped.y = minY;
    else if (clipped.y > maxY)
        clipped.y = maxY;
    return clipped;
}

bool BoundingBox::getIntersection(int n, const Point2d* polygon, BoundingBox& out) const
{
    // Each edge is clipped against the closed rectangle, after Liang and Barsky; a vertex outside the box
    // is replaced by the corner it passes, so that the clipped outline stays closed.
    const double left = minX, right = maxX, top = minY, bottom = maxY;
    std::vector<Point2d> vertices;
    // One edge adds at most three vertices: a corner, an entry point and an exit or end point.
    if (n > 0)
        vertices.reserve(3 * static_cast<std::size_t>(n) + 3);
    // An outline that repeats its first point at the end already closes itself; starting at 1
    // skips that zero-length edge.
    const int start = n > 0 && polygon[n - 1] == polygon[0] ? 1 : 0;
    Point2d previous = n > 0 ? polygon[n - 1] : Point2d();
    for (int i = start; i < n; ++i) {
        const Point2d current = polygon[i];
        const double x0 = previous.x, y0 = previous.y;
        const double dx = current.x - x0, dy = current.y - y0;
        previous = current;

        // A vertical edge right of the box counts as entering from the left, which makes `xOut`
        // the side it runs along, as the corner choice below needs.
        const bool enterLeft = dx > 0 || (dx == 0 && x0 > right);
        const double xIn = enterLeft ? left : right;
        const double xOut = enterLeft ? right : left;
        const bool enterTop = dy > 0 || (dy == 0 && y0 > bottom);
        const double yIn = enterTop ? top : bottom;
        const double yOut = enterTop ? bottom : top;

        const double tInX = dx != 0 ? (xIn - x0) / dx : -DBL_MAX;
        const double tInY = dy != 0 ? (yIn - y0) / dy : -DBL_MAX;
        const double tIn1 = tInX < tInY ? tInX : tInY;
        const double tIn2 = tInX < tInY ? tInY : tInX;
        if (tIn1 > 1)
            continue;
        if (tIn1 > 0)
            vertices.emplace_back(xIn, yIn);
        if (tIn2 > 1)
            continue;

        // An edge parallel to an axis never leaves a slab it lies in, and has left one it lies
        // outside of from the start.
        const double tOutX = dx != 0 ? (xOut - x0) / dx : (left <= x0 && x0 <= right ? DBL_MAX : -DBL_MAX);
        const double tOutY = dy != 0 ? (yOut - y0) / dy : (top <= y0 && y0 <= bottom ? DBL_MAX : -DBL_MAX);
        const double tOut1 = tOutX < tOutY ? tOutX : tOutY;
        if (!(tIn2 > 0) && !(tOut1 > 0))
            continue;
        // Part of the edge is inside. In a box from 0 to 10, (-5,5) to (5,5) has tIn2 0.5 and
        // tOut1 1.5, giving (0,5) and the end point.
        if (tIn2 <= tOut1) {
            if (tIn2 > 0) {
                if (tInX > tInY)
                    vertices.emplace_back(xIn, y0 + tInX * dy);
                else
                    vertices.emplace_back(x0 + tInY * dx, yIn);
            }
            if (tOut1 < 1) {
                if (tOutX < tOutY)
                    vertices.emplace_back(xOut, y0 + tOutX * dy);
                else
                    vertices.emplace_back(x0 + tOutY * dx, yOut);
            } else {
                vertices.emplace_back(current);
            }
        } else if (tInX > tInY) {
            // The edge misses the box and passes a corner: (-6,4) to (4,-6) leaves in y at 0.4
            // before entering in x at 0.6, giving (0,0).
            vertices.emplace_back(xIn, yOut);
        } else {
            vertices.emplace_back(xOut, yIn);
        }
    }
    if (vertices.size() < 3)
        return false;

    double loX = vertices[0].x, hiX = loX, loY = vertices[0].y, hiY = loY;
    for (std::size_t i = 1; i < vertices.size(); ++i) {
        const Point2d& v = vertices[i];
        if (v.x > hiX)
            hiX = v.x;
        else if (v.x < loX)
            loX = v.x;
        if (v.y > hiY)
            hiY = v.y;
        else if (v.y < loY)
            loY = v.y;
    }
    out = BoundingBox(roundToEven(loX), roundToEven(loY), roundHalfUp(hiX), roundHalfUp(hiY));
    return true;
}

} // namespace Ovin
