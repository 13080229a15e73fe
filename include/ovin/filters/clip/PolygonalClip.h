#pragma once

#include <ovin/base/BoundingBox.h>
#include <ovin/base/Export.h>
#include <ovin/base/Point2d.h>
#include <ovin/filters/clip/SpanProviderInterface.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace OvinFilters {

/// One polygon edge on the pixel grid, stepped down one row at a time. The x of its first row is the x half a row
/// below its upper end, and of each later row the x at the top of that row, each rounded to the nearest pixel with
/// halves away from the upper end.
class OVIN_API Edge {
public:
    Edge(int x0, int y0, int x1, int y1);
    /// Starts the edge at row 0 when it begins above it.
    void clipMinYToZero();
    /// Steps the edge to the next row.
    void updateX();
    /// Steps the edge `rows` rows down at once.
    void advance(std::int64_t rows);

    std::int64_t dx = 0; ///< x of the lower end minus x of the upper end
    std::int64_t dy = 0; ///< rows from the upper end to the lower end
    std::int64_t error = 0;
    std::int64_t x = 0;
    std::int64_t minY = 0;
    std::int64_t maxY = 0;
};

/// A clip shape of a polygon in image pixel coordinates: row by row, the runs inside it by the even-odd rule, from
/// image row 0. Vertices round half up to the pixel grid. A polygon without area after rounding, or without
/// points, gives no runs.
class OVIN_API PolygonalClip : public SpanProviderInterface {
public:
    enum Operation : int {
        kIntersect = 0,
        kUnite = 1, ///< the span filter unites this shape's runs with the others'; any other value intersects
    };

    PolygonalClip(int numPoints, const Ovin::Point2d* points, Operation operation);
    ~PolygonalClip() override;

    SpanProviderInterface* clone() const override;
    Operation operation() const { return operation_; }
    Mode mode() override { return operation_ == kUnite ? kUnion : kIntersection; }
    void begin() override;
    void end() override {}
    bool nextRow() override;
    int numRows() override { return numRows_; }
    bool getNextSpan(int& x, int& length) override;
    int numSpans() override { return count_; }
    const Ovin::BoundingBox& bounds() const override { return bounds_; }

private:
    void preUpdateActiveEdgeTable(std::int64_t row);
    void postUpdateActiveEdgeTable();

    std::vector<Ovin::Point2d> vertices_;
    int numRows_ = 0;
    std::int64_t row_ = 0;
    int count_ = 0;
    /// Edges not yet begun, by the row where they start; `nextEdge_` is the first still to come.
    std::vector<Edge> edges_;
    std::size_t nextEdge_ = 0;
    /// Edges crossing the current row, by x.
    std::vector<Edge> active_;
    /// The runs of the current row as first pixel and length; `cursor_` is the next to give.
    std::vector<std::pair<std::int64_t, int>> runs_;
    std::size_t cursor_ = 0;
    Ovin::BoundingBox bounds_;
    Operation operation_;
    bool valid_ = false;
};

} // namespace OvinFilters
