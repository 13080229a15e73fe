/*
 * Passes image rows through unchanged while working out which pixel runs of the row just read its
 * shapes leave visible. getNextRow keeps the shapes in step with the image, collates the first
 * active one into spans_, then joins or intersects the others with it in the order they were
 * added. numSpans and getNextSpan read that result until the next row is pulled. Shapes need
 * adding before rows are pulled, because a shape starts only when the row counter equals its
 * vertical offset or, for a negative offset, while it is being added.
 */
#include <ovin/filters/clip/SpanFilter.h>

#include <algorithm>
#include <cstdint>

namespace OvinFilters {

SpanProviderInterface::~SpanProviderInterface() = default;

SpanFilter::SpanFilter(Ovin::RowProviderInterface* input)
{
    if (input == nullptr)
        return;
    const Ovin::Size size = input->size();
    connectInput(input);
    init(size);
    width_ = std::max(size.width, 0);
    height_ = std::max(size.height, 0);
}

SpanFilter::~SpanFilter()
{
    for (SpanProvider& record : providers_)
        if (record.active)
            record.provider->end();
}

void SpanFilter::appendSpanProvider(const SpanProviderInterface& provider, Ovin::Offset offset, Operation operation)
{
    SpanProvider record;
    record.provider.reset(provider.clone());
    if (!record.provider)
        return;
    record.mode = record.provider->mode();
    record.operation = operation;
    record.offset = offset;
    // allOutside_ stays set only while no inside shape is added; a row without an active shape is
    // then fully visible instead of empty.
    if (operation == kInside)
        allOutside_ = false;
    if (offset.y < 0) {
        // The shape starts above the image: its rows down to row -offset.y - 1 pass now, so that the first row
        // pulled moves it onto its row -offset.y.
        record.provider->begin();
        record.active = true;
        // With offset.y = -3, begin() stands on row 0 and two steps reach row 2, so the first pull
        // lands on row 3. A shape used up on the way can't restart, as a negative offset never
        // equals row_.
        for (std::int64_t skip = -std::int64_t(offset.y) - 1; skip > 0 && record.active; --skip)
            record.active = record.provider->nextRow();
        if (!record.active)
            record.provider->end();
    }
    providers_.push_back(std::move(record));
}

int SpanFilter::rowsRemaining()
{
    return height_ - row_;
}

Ovin::Size SpanFilter::size() const
{
    return {width_, height_};
}

bool SpanFilter::hasSpanInfo() const
{
    return !providers_.empty();
}

int SpanFilter::numSpans()
{
    return count_;
}

bool SpanFilter::getNextSpan(int& x, int& length)
{
    const int at = cursor_++;
    if (at < 0 || at >= count_)
        return false;
    // Without an active shape count_ is 0 or 1, and the single run is the whole row, which has no
    // entry in spans_.
    if (!rowHasProvider_) {
        x = 0;
        length = width_;
        return true;
    }
    const Span& span = spans_[std::size_t(at)];
    x = span.first;
    length = span.last - span.first + 1;
    return true;
}

void SpanFilter::restartSpans()
{
    // Only the cursor goes back; the merged runs stay until the next row, so they can be read
    // repeatedly.
    cursor_ = 0;
}

void SpanFilter::getNextRow(Ovin::DataBuffer& row)
{
    if (numInputs() == 0 || row_ >= height_)
        return;
    input(0)->getNextRow(row);
    spans_.clear();
    count_ = 0;
    cursor_ = 0;
    rowHasProvider_ = false;
    bool anyActive = false;
    bool emptied = false;
    for (std::size_t i = 0; i < providers_.size(); ++i) {
        SpanProvider& record = providers_[i];
        if (record.active) {
            if (!record.provider->nextRow()) {
                record.provider->end();
                record.active = false;
            }
        } else if (record.offset.y == row_) {
            record.provider->begin();
            record.active = true;
        }
        // Once the row is emptied, later shapes are still stepped above but not merged; leaving
        // the loop would put them behind the image.
        if (emptied)
            continue;
        if (!record.active) {
            // An inside shape that intersects leaves nothing where it is absent.
            if (record.operation == kInside && record.mode == SpanProviderInterface::kIntersection) {
                emptied = true;
                spans_.clear();
            }
            continue;
        }
        // The first active shape is the base of the list, so its mode plays no part in merging;
        // later ones apply theirs.
        if (!anyActive) {
            anyActive = true;
            rowHasProvider_ = true;
            collateProviderSpans(int(i));
        } else {
            collateProviderSpans(record, collated_);
            mergeSpan(record.mode, collated_);
        }
    }
    if (emptied)
        count_ = 0;
    else if (!anyActive && allOutside_)
        count_ = 1; // the whole row
    else
        count_ = int(spans_.size());
    ++row_;
}

namespace {

/// Reads a shape's runs for the row, placed by the offset and cut to [0, width): inside runs as they are, outside
/// runs as the gaps between them, each gap taking the boundary pixels of the runs around it. Returns the gap
/// start left after the last run, and whether anything was written.
template <class Write>
std::pair<std::int64_t, bool> readRuns(SpanProviderInterface& shape, int count, std::int64_t offsetX,
                                       SpanFilter::Operation operation, std::int64_t width, Write&& write)
{
    std::int64_t gap = 0;
    bool wrote = false;
    for (int k = 0; k < count; ++k) {
        int start = 0, length = 0;
        if (!shape.getNextSpan(start, length) || length < 1)
            continue;
        std::int64_t x = start + offsetX;
        const std::int64_t end = x + length;
        std::int64_t run = length;
        if (end - 1 < 0 || x >= width)
            continue;
        // A run of 10 from 2 with offset -5 covers -3 to 6; end is 7, so x becomes 0 and run 7.
        if (x < 0) {
            run = end;
            x = 0;
        }
        if (end > width)
            run = width - x;
        std::int64_t last;
        if (operation == SpanFilter::kInside) {
            last = x + run - 1;
            write(x, last);
        } else if (x == 0) {
            gap = run - 1;
            continue;
        } else {
            // For outside, runs 5 to 7 and 12 to 14 on a row of 20 write 0 to 5 and 7 to 12, and
            // gap is left at 14 for the caller to close as 14 to 19.
            last = x;
            write(gap, x);
            gap = x + run - 1;
        }
        wrote = true;
        if (last >= width - 1)
            break;
    }
    return {gap, wrote};
}

} // namespace

void SpanFilter::collateProviderSpans(int index)
{
    SpanProvider& record = providers_[std::size_t(index)];
    const int count = record.provider->numSpans();
    const std::int64_t width = width_;
    if (count <= 0) {
        const SpanProvider& first = providers_.front();
        if (first.operation == kInside && first.mode == SpanProviderInterface::kUnion && width_ > 0)
            spans_.push_back({0, width_ - 1});
        return;
    }
    const auto [gap, wrote] = readRuns(*record.provider, count, record.offset.x, record.operation, width,
                                       [this](std::int64_t first, std::int64_t last) {
                                           spans_.push_back({int(first), int(last)});
                                       });
    // A gap of 0 with nothing written means no run reached past the first pixel, so the whole row
    // goes in.
    if (record.operation == kOutside && gap < width && (gap != 0 || !wrote))
        spans_.push_back({int(gap), width_ - 1});
}

void SpanFilter::collateProviderSpans(SpanProvider& record, std::vector<Span>& spans)
{
    spans.clear();
    const int count = record.provider->numSpans();
    if (count <= 0)
        return;
    const std::int64_t width = width_;
    const auto gap = readRuns(*record.provider, count, record.offset.x, record.operation, width,
                              [&spans](std::int64_t first, std::int64_t last) {
                                  spans.push_back({int(first), int(last)});
                              })
                         .first;
    if (record.operation == kOutside && gap != 0 && gap < width)
        spans.push_back({int(gap), width_ - 1});
}

void SpanFilter::mergeSpan(SpanProviderInterface::Mode mode, const std::vector<Span>& spans)
{
    std::vector<Span>& list = spans_;
    if (mode == SpanProviderInterface::kIntersection) {
        // Runs that share a single pixel count as apart.
        std::size_t cur = 0, s = 0;
        // Both lists must run left to right. Run 2 to 10 against 4 to 6 and 8 to 12 becomes 4 to 6
        // with a rest of 7 to 10, which the next turn cuts to 8 to 10.
        while (cur < list.size()) {
            if (s >= spans.size()) {
                list.erase(list.begin() + std::ptrdiff_t(cur), list.end());
                break;
            }
            Span& here = list[cur];
            const Span& shape = spans[s];
            if (here.last <= shape.first) {
                list.erase(list.begin() + std::ptrdiff_t(cur));
            } else if (here.first >= shape.last) {
                ++s;
            } else {
                here.first = std::max(here.first, shape.first);
                if (here.last > shape.last) {
                    // rest and here.last are set before the insert, which may reallocate the list
                    // and leave here dangling.
                    const Span rest{shape.last + 1, here.last};
                    here.last = shape.last;
                    list.insert(list.begin() + std::ptrdiff_t(cur) + 1, rest);
                    ++s;
                }
                ++cur;
            }
        }
        return;
    }
    for (const Span& s : spans) {
        auto cur = std::find_if(list.begin(), list.end(), [&s](const Span& span) { return span.last >= s.first; });
        if (cur == list.end()) {
            list.push_back(s);
            continue;
        }
        if (s.first < cur->first) {
            if (s.last < cur->first) {
                list.insert(cur, s);
                continue;
            }
            cur->first = s.first;
        }
        if (s.last <= cur->last)
            continue;
        // Joining can bridge several runs: with 2 to 5 and 8 to 10 listed, adding 4 to 9 stretches
        // the first to 10 and erases the second. Erasing behind cur keeps cur valid.
        while (cur + 1 != list.end() && s.last > (cur + 1)->first) {
            cur->last = (cur + 1)->last;
            list.erase(cur + 1);
        }
        cur->last = std::max(cur->last, s.last);
    }
}

} // namespace OvinFilters
