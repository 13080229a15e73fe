#include <ovin/filters/clip/PolygonalClip.h>

#include "base/Rounding.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace OvinFilters {

namespace {

/// floor(v + 0.5) within the range of int; NaN gives the lowest.
int roundCoordinate(double v)
{
    return std::isnan(v) ? INT_MIN : Ovin::roundHalfUp(v);
}

} // namespace

Edge::Edge(int x0, int y0, int x1, int y1)
{
    const bool firstUpper = y0 < y1 || (y0 == y1 && x0 <= x1);
    const std::int64_t upperX = firstUpper ? x0 : x1, lowerX = firstUpper ? x1 : x0;
    minY = firstUpper ? y0 : y1;
    maxY = firstUpper ? y1 : y0;
    dy = maxY - minY;
    dx = lowerX - upperX;
    if (dy == 0) {
        x = upperX;
        return;
    }
    const std::int64_t q = (std::abs(dx) + dy) / (2 * dy);
    error = dy / 2 - q * dy;
    x = dx >= 0 ? upperX + q : upperX - q;
}

void Edge::advance(std::int64_t rows)
{
    if (rows <= 0 || dy == 0)
        return;
    // The error grows by |dx| a row and gives back dy for each pixel stepped; whole steps at once. Rows times |dx|
    // may pass 64 bits, so whole multiples of dy rows step |dx| each and only the rest, below dy, is multiplied:
    // dy and |dx| both come from ints, so that product fits.
    const auto run = static_cast<std::uint64_t>(std::abs(dx));
    const auto rise = static_cast<std::uint64_t>(dy);
    const auto count = static_cast<std::uint64_t>(rows);
    const std::uint64_t rest = count % rise * run;
    auto steps = static_cast<std::int64_t>(count / rise * run + rest / rise);
    std::int64_t left = static_cast<std::int64_t>(rest % rise) + error;
    const std::int64_t carry = left >= 0 ? left / dy : -((dy - 1 - left) / dy); // floor(left / dy)
    steps += carry;
    left -= carry * dy;
    if (steps <= 0) {
        // Less than dy in all: no step.
        error = steps * dy + left;
        return;
    }
    error = left;
    x += dx >= 0 ? steps : -steps;
}

void Edge::updateX()
{
    advance(1);
}

void Edge::clipMinYToZero()
{
    if (maxY >= 0 && minY < 0) {
        advance(-minY);
        minY = 0;
    }
}

PolygonalClip::PolygonalClip(int numPoints, const Ovin::Point2d* points, Operation operation) : operation_(operation)
{
    if (numPoints < 1 || points == nullptr) {
        bounds_ = Ovin::BoundingBox();
        return;
    }
    vertices_.assign(points, points + numPoints);
    const bool open = vertices_.front() != vertices_.back();
    double lowX = vertices_[0].x, highX = lowX, lowY = vertices_[0].y, highY = lowY;
    for (const Ovin::Point2d& p : vertices_) {
        lowX = std::min(lowX, p.x);
        highX = std::max(highX, p.x);
        lowY = std::min(lowY, p.y);
        highY = std::max(highY, p.y);
    }
    const int minX = roundCoordinate(lowX), maxX = roundCoordinate(highX);
    const int minY = roundCoordinate(lowY), maxY = roundCoordinate(highY);
    numRows_ = int(std::min<std::int64_t>(std::int64_t(maxY) + 1, INT_MAX));
    valid_ = maxX != minX && maxY != minY && numRows_ >= 1;
    if (!valid_) {
        bounds_ = minX == INT_MIN || minY == INT_MIN ? Ovin::BoundingBox()
                                                     : Ovin::BoundingBox(minX, minY, minX - 1, minY - 1);
        return;
    }
    bounds_ = Ovin::BoundingBox(minX, minY, maxX, maxY);
    if (open)
        vertices_.push_back(vertices_.front());
    for (std::size_t k = 0; k + 1 < vertices_.size(); ++k) {
        const int x0 = roundCoordinate(vertices_[k].x), y0 = roundCoordinate(vertices_[k].y);
        const int x1 = roundCoordinate(vertices_[k + 1].x), y1 = roundCoordinate(vertices_[k + 1].y);
        if (y0 == y1)
            continue;
        Edge edge(x0, y0, x1, y1);
        edge.clipMinYToZero();
        if (edge.maxY < 0 || edge.minY >= numRows_)
            continue;
        edges_.push_back(edge);
    }
    std::stable_sort(edges_.begin(), edges_.end(), [](const Edge& a, const Edge& b) { return a.minY < b.minY; });
}

PolygonalClip::~PolygonalClip() = default;

SpanProviderInterface* PolygonalClip::clone() const
{
    return new PolygonalClip(int(vertices_.size()), vertices_.data(), operation_);
}

void PolygonalClip::preUpdateActiveEdgeTable(std::int64_t row)
{
    for (; nextEdge_ < edges_.size() && edges_[nextEdge_].minY <= row; ++nextEdge_) {
        const Edge& edge = edges_[nextEdge_];
        const auto at = std::lower_bound(active_.begin(), active_.end(), edge.x,
                                         [](const Edge& e, std::int64_t x) { return e.x < x; });
        active_.insert(at, edge);
    }
    // Edges ending here still give the polygon's bottom row.
    if (row != numRows_ - 1)
        std::erase_if(active_, [row](const Edge& e) { return e.maxY <= row; });
    // Pairs of crossings bound the runs; one longer than an int can count goes out in pieces.
    cursor_ = 0;
    runs_.clear();
    for (std::size_t i = 0; i + 1 < active_.size(); i += 2) {
        std::int64_t first = active_[i].x;
        const std::int64_t last = active_[i + 1].x;
        while (last - first + 1 > INT_MAX) {
            runs_.emplace_back(first, INT_MAX);
            first += INT_MAX;
        }
        runs_.emplace_back(first, int(last - first + 1));
    }
    count_ = int(runs_.size());
}

void PolygonalClip::postUpdateActiveEdgeTable()
{
    for (Edge& edge : active_)
        edge.updateX();
    // Edges that crossed keep their order otherwise: a stable insertion sort by x.
    for (std::size_t i = 1; i < active_.size(); ++i)
        for (std::size_t j = i; j > 0 && active_[j].x < active_[j - 1].x; --j)
            std::swap(active_[j], active_[j - 1]);
}

void PolygonalClip::begin()
{
    row_ = 0;
    count_ = 0;
    nextEdge_ = 0;
    active_.clear();
    runs_.clear();
    cursor_ = 0;
    if (valid_)
        preUpdateActiveEdgeTable(0);
}

bool PolygonalClip::nextRow()
{
    ++row_;
    count_ = 0;
    if (row_ >= numRows_) {
        active_.clear();
        runs_.clear();
        return false;
    }
    if (valid_) {
        postUpdateActiveEdgeTable();
        preUpdateActiveEdgeTable(row_);
    }
    return true;
}

bool PolygonalClip::getNextSpan(int& x, int& length)
{
    if (!valid_ || cursor_ >= runs_.size()) {
        x = 0;
        length = 0;
        return false;
    }
    const auto [first, count] = runs_[cursor_++];
    x = int(std::clamp<std::int64_t>(first, INT_MIN, INT_MAX));
    length = count;
    return true;
}

} // namespace OvinFilters
