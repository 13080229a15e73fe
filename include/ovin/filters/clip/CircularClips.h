#pragma once

#include <ovin/base/BoundingBox.h>
#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/base/Point2d.h>
#include <ovin/base/Vector2d.h>
#include <ovin/filters/clip/SpanProviderInterface.h>

#include <cstdint>
#include <memory>

namespace OvinFilters {

/// A circle rasterised by the midpoint rule: each row within the radius of the centre covers the columns from
/// centre - w to centre + w. Rows are answered from the radius alone, so any radius costs the same memory.
class OVIN_API CircleImp {
public:
    /// A radius below 1 is a single pixel; one above 2^30 - 1 has no rows.
    CircleImp(const Ovin::Offset& centre, int radius);
    /// The row's run as first column and count, for rows within the radius of the centre; otherwise false with
    /// both left alone.
    bool span(int row, int& start, int& count) const;
    Ovin::BoundingBox bounds() const;
    /// The half-width w of the row `distance` rows from the centre row.
    int halfWidth(int distance) const;
    /// floor(v + 0.5) within the range of int; NaN gives the lowest int.
    static int roundAndClipToInt(const double& v);

private:
    Ovin::Offset centre_;
    int radius_;
};

/// A filled disc: the circle of the rounded radius about the rounded centre, in image rows from 0. A radius that
/// rounds below 1, or a disc whose extent does not fit an int, gives no runs and an empty box.
class OVIN_API CircularClip : public SpanProviderInterface {
public:
    CircularClip(Ovin::Point2d centre, const double& radius);
    ~CircularClip() override;

    SpanProviderInterface* clone() const override;
    Mode mode() override { return kIntersection; }
    void begin() override;
    void end() override;
    bool nextRow() override;
    int numRows() override { return rowCount_; }
    /// The row's run; it does not advance, so each call on a row gives the same run.
    bool getNextSpan(int& start, int& count) override;
    /// 1 on the provider's rows, also those that miss the disc, else 0.
    int numSpans() override;
    const Ovin::BoundingBox& bounds() const override { return bounds_; }

private:
    Ovin::Point2d centre_;
    double radius_;
    int r_ = 0;
    int rowCount_ = 0;
    int rowIndex_ = 0;
    std::int64_t circleRow_ = 0;
    std::int64_t columnOffset_ = 0;
    Ovin::BoundingBox bounds_;
    std::unique_ptr<CircleImp> circle_;
    bool valid_ = false;
};

/// A band between two concentric circles, a whole ring or an arc of it: inner radius the start vector's length,
/// thickness `width`, from the start vector's direction turning `sweep` radians counter-clockwise as seen on
/// screen; the vectors are in image coordinates, y down. The band is at least one pixel thick, and both the inner
/// circle's boundary and the edge rays belong to it. An inner radius that rounds below 1, a negative thickness, or
/// an extent that does not fit an int gives no runs and an empty box.
class OVIN_API WideArcClip : public SpanProviderInterface {
public:
    /// One straight edge of a partial arc: its unit direction with y turned up, and the side of it where the arc
    /// lies on a row (nonzero: at or right of it).
    struct sEdge {
        double x = 0;
        double y = 0;
        int side = 0;
        /// Cuts the run to the arc's side of the edge on the row `height` rows above `centre`; false when nothing
        /// of it is left.
        bool clip(const Ovin::Offset& centre, int height, int& start, int& count) const;
    };

    WideArcClip(const Ovin::Point2d& centre, const Ovin::Vector2d& startVector, const double& sweep,
                const double& width);
    ~WideArcClip() override;

    SpanProviderInterface* clone() const override;
    Mode mode() override { return kIntersection; }
    void begin() override;
    void end() override;
    bool nextRow() override;
    int numRows() override { return rowCount_; }
    bool getNextSpan(int& start, int& count) override;
    int numSpans() override { return spanCount_; }
    const Ovin::BoundingBox& bounds() const override { return bounds_; }

    /// Whether a run of the current row, in the ring's own columns, meets the arc; it may be shortened.
    bool inArc(int& start, int& count) const;

private:
    void rowSpans();

    Ovin::Point2d centre_;
    Ovin::VectorUL startVector_;
    double sweep_;
    double width_;
    std::unique_ptr<CircleImp> outer_;
    std::unique_ptr<CircleImp> inner_;
    int rowCount_ = 0;
    int rowIndex_ = 0;
    int spanCount_ = 0;
    int spans_[2][2] = {};
    int cursor_ = 0;
    int outerRadius_ = 0;
    std::int64_t circleRow_ = 0;
    sEdge startEdge_;
    sEdge endEdge_;
    Ovin::Offset localCentre_;
    Ovin::BoundingBox bounds_;
    std::int64_t columnOffset_ = 0;
    bool fullRing_ = false;
    bool valid_ = false;
};

} // namespace OvinFilters
