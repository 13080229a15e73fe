#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/filters/clip/SpanProviderInterface.h>
#include <ovin/rows/ImageFilter.h>

#include <memory>
#include <vector>

namespace OvinFilters {

/// Passes its input's rows unchanged and attaches to each the runs of the clip shapes appended to it, each placed
/// at an offset, taken inside or outside, and merged by the shape's mode. Without shapes every row is one run over
/// the whole width. Owns `input`; the filter works on its own clones of the shapes. The runs it gives belong to the
/// row just pulled, so a filter that reads rows ahead of what it delivers goes before it in a pipeline.
class OVIN_API SpanFilter : public Ovin::ImageFilter {
public:
    enum Operation : int {
        kOutside = 0, ///< the complement of the shape's runs within the row
        kInside = 1,
    };

    /// One run of the current row, first and last pixel inclusive.
    struct Span {
        int first;
        int last;
    };

    explicit SpanFilter(Ovin::RowProviderInterface* input);
    ~SpanFilter() override;

    /// Adds a clone of `provider`, whose row 0 and column 0 fall on the filter's row `offset.y` and column
    /// `offset.x`. Shapes are appended before the first row is pulled.
    void appendSpanProvider(const SpanProviderInterface& provider, Ovin::Offset offset, Operation operation);

    void getNextRow(Ovin::DataBuffer& row) override;
    int rowsRemaining() override;
    Ovin::Size size() const override;
    /// True once a shape is appended.
    bool hasSpanInfo() const override;
    int numSpans() override;
    bool getNextSpan(int& x, int& length) override;
    void restartSpans() override;

private:
    struct SpanProvider {
        std::unique_ptr<SpanProviderInterface> provider;
        SpanProviderInterface::Mode mode;
        Operation operation;
        Ovin::Offset offset;
        bool active = false;
    };

    void collateProviderSpans(int index);
    void collateProviderSpans(SpanProvider& record, std::vector<Span>& spans);
    void mergeSpan(SpanProviderInterface::Mode mode, const std::vector<Span>& spans);

    std::vector<SpanProvider> providers_;
    std::vector<Span> spans_;
    std::vector<Span> collated_;
    int count_ = 0;
    int cursor_ = 0;
    int width_ = 0;
    int height_ = 0;
    int row_ = 0;
    bool allOutside_ = true;
    bool rowHasProvider_ = false;
};

} // namespace OvinFilters
