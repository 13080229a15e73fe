/*
 * Rebuilds image rows by an inverse wavelet, one row at a time, fetching coefficients only when a
 * row needs them. `Pipe` chains one `PipeSeg` per level and asks the finest for each row; a
 * segment takes its low-pass rows from the next coarser segment, or from band 0 at the coarsest,
 * and its detail rows from the source. It undoes the vertical step first and the horizontal step
 * last. Two cached even rows and two cached detail rows per segment let rows requested in
 * ascending order reuse earlier work.
 */
#include "sid/gen3/Pipe.h"

#include "sid/gen3/Gen3Status.h"

#include <algorithm>
#include <new>

namespace Sid {

namespace {

// Wrapping 32-bit arithmetic: coefficients come from files and may be anything.
inline int add(int a, int b)
{
    return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline int sub(int a, int b)
{
    return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// z / 4 and z / 2 rounded to nearest, ties to even.
inline int rhe4(int z)
{
    // 6 / 4 gives 1 + 1 = 2, while 10 / 4 stays at 2: the added bit is set above a half, or at a
    // half when the quotient is odd.
    return (z >> 2) + ((z >> 1) & (z | (z >> 2)) & 1);
}
inline int rhe2(int z)
{
    // 3 / 2 gives 2 and 5 / 2 also gives 2.
    return (z >> 1) + (z & (z >> 1) & 1);
}

} // namespace

// Works out which low and high coefficients are needed for the positions `first` to `last` of a
// line of length `n`. An odd position needs the even ones on both sides, and an even one needs the
// odd ones on both sides, so the range widens at each end. For 5..8 of 10, the lows are 2..4, the
// highs 1..4 and the positions held 3..9.
PipeAxis PipeAxis::support(int first, int last, int n)
{
    PipeAxis a;
    a.n = n;
    a.first = first;
    a.last = last;
    const int lows = (n + 1) / 2;
    const int highs = n / 2;
    const int e0 = first & ~1;
    // An odd `last` needs the even position after it, unless the line ends first.
    const int e1 = std::min((last & 1) ? last + 1 : last, n - 1);
    a.low0 = e0 / 2;
    a.low1 = std::min(e1 / 2, lows - 1);
    if (highs > 0) {
        // At the left edge there is no high before position 0; the mirrored one, high 0, serves
        // instead.
        a.high0 = std::max(e0 / 2 - 1, 0);
        a.high1 = std::min(e1 / 2, highs - 1);
    }
    a.p0 = highs > 0 ? std::min(2 * a.low0, 2 * a.high0 + 1) : 2 * a.low0;
    a.p1 = highs > 0 ? std::max(2 * a.low1, 2 * a.high1 + 1) : 2 * a.low1;
    return a;
}

PipeSeg::PipeSeg(int level, const PipeAxis& columns, int rows, std::uint16_t components, PipeSeg* coarser,
                 const Gen3CoefficientSource& source)
    : level_(level),
      columns_(columns),
      rows_(rows),
      highRows_(rows / 2),
      components_(components),
      coarser_(coarser),
      source_(source),
      lines_(components),
      coarse_(components)
{
    // A row buffer holds the components one after another, `held()` values each, and position p of
    // a component lies at p - `p0`.
    const std::size_t size = std::size_t{components} * columns.held();
    low_.assign(size, 0);
    for (Slot& slot : details_)
        slot.row.assign(size, 0);
    for (Slot& slot : evens_)
        slot.row.assign(size, 0);
    out_.assign(size, 0);
}

// Columns c0..c1 of a band row to the positions 2c + parity; a band past the last gives zeros.
Status PipeSeg::fetch(int band, int row, int c0, int c1, int parity, Row& into)
{
    if (c1 < c0)
        return kSuccess;
    const int held = columns_.held();
    // Cleared so that a component for which the source sets no line is filled with zeros below.
    std::fill(lines_.begin(), lines_.end(), nullptr);
    // The source takes an 8-bit band number: at level 64, band 255 is still fetched and band 256
    // gives zeros.
    if (band <= 255)
        if (const Status status =
                source_.get_line(lines_.data(), 0, 0, static_cast<std::uint8_t>(band), static_cast<std::uint32_t>(row),
                                 static_cast<std::uint32_t>(c0), static_cast<std::uint32_t>(c1)))
            return status;
    for (std::size_t c = 0; c < components_; ++c) {
        int* to = into.data() + c * held + (2 * c0 + parity - columns_.p0);
        const int* from = lines_[c];
        for (int k = 0; k <= c1 - c0; ++k)
            to[2 * k] = from ? from[k] : 0;
    }
    return kSuccess;
}

// The low-pass row k and the horizontally high-pass row k, interleaved.
Status PipeSeg::loadLow(int k, Row& into)
{
    const int held = columns_.held();
    if (coarser_) {
        std::vector<const int*>& rows = coarse_;
        // The coarser segment's pointers start at its first wanted column, which `Pipe::create`
        // sets to `low0` of this level. They point into its output buffer, so the values are
        // copied before it is asked for another row.
        if (const Status status = coarser_->getRow(k, rows.data()))
            return status;
        for (std::size_t c = 0; c < components_; ++c) {
            int* to = into.data() + c * held + (2 * columns_.low0 - columns_.p0);
            for (int i = 0; i <= columns_.low1 - columns_.low0; ++i)
                to[2 * i] = rows[c][i];
        }
    } else if (const Status status = fetch(0, k, columns_.low0, columns_.low1, 0, into)) {
        return status;
    }
    return fetch(4 * level_ - 2, k, columns_.high0, columns_.high1, 1, into);
}

// The slot that holds row k, else the one to reuse for it: not the one keyed `keep`.
PipeSeg::Slot* PipeSeg::find(Slot (&slots)[2], int k, int keep)
{
    if (slots[0].key == k)
        return &slots[0];
    if (slots[1].key == k)
        return &slots[1];
    // The caller may still hold a pointer to the row keyed `keep`, so that slot must not be
    // overwritten.
    return slots[0].key == keep ? &slots[1] : &slots[0];
}

// The vertically high-pass rows k (LH and HH), kept in one of two slots; the slot keyed `keep` stays.
Status PipeSeg::detail(int k, int keep, const Row*& out)
{
    Slot* held = find(details_, k, keep);
    if (held->key == k) {
        out = &held->row;
        return kSuccess;
    }
    Slot& slot = *held;
    // Unset until both bands are in, so that a failed fetch cannot leave a half-filled row that a
    // later call takes as valid.
    slot.key = -1;
    if (const Status status = fetch(4 * level_ - 1, k, columns_.low0, columns_.low1, 0, slot.row))
        return status;
    if (const Status status = fetch(4 * level_, k, columns_.high0, columns_.high1, 1, slot.row))
        return status;
    slot.key = k;
    out = &slot.row;
    return kSuccess;
}

// The vertically synthesised even row 2k, before its horizontal step.
Status PipeSeg::even(int k, int keep, const Row*& out)
{
    Slot* held = find(evens_, k, keep);
    if (held->key == k) {
        out = &held->row;
        return kSuccess;
    }
    Slot& slot = *held;
    // Invalid while it is being rebuilt, as in `detail`.
    slot.key = -1;
    if (const Status status = loadLow(k, low_))
        return status;
    // With a single row there is no vertical high-pass band, and the low row is already the
    // result.
    if (highRows_ == 0) {
        slot.row = low_;
    } else {
        const Row* before = nullptr;
        const Row* after = nullptr;
        const int kb = mirrorHigh(k - 1);
        const int ka = mirrorHigh(k);
        // Each call names the other's row as the one to keep, so that loading `after` does not
        // overwrite `before`, and a row already cached for `after` is not thrown out.
        if (const Status status = detail(kb, ka, before))
            return status;
        if (const Status status = detail(ka, kb, after))
            return status;
        // With a low value of 10 and 3 on each side, rhe4(6) = 2 and the result is 8. Columns of
        // both kinds take this step together.
        for (std::size_t i = 0; i < low_.size(); ++i)
            slot.row[i] = sub(low_[i], rhe4(add((*before)[i], (*after)[i])));
    }
    slot.key = k;
    out = &slot.row;
    return kSuccess;
}

// Undoes the horizontal step in place: first the even positions from their odd neighbours, then
// the wanted odd positions from the finished even ones. The order matters, because the second pass
// must read the results of the first.
void PipeSeg::horizontal(Row& row) const
{
    const PipeAxis& a = columns_;
    const int highs = a.n / 2;
    if (highs == 0)
        return;
    const int held = a.held();
    for (std::size_t c = 0; c < components_; ++c) {
        int* x = row.data() + c * held - a.p0; // x[p] is position p
        // The mirrored ends apart, so that the inner loops run without a test.
        const auto low = [x, highs](int k) {
            const int left = k > 0 ? 2 * k - 1 : 1;
            // For odd lengths the last even position has no right neighbour: with n = 5, position
            // 4 uses position 3 twice.
            const int right = k < highs ? 2 * k + 1 : 2 * k - 1;
            x[2 * k] = sub(x[2 * k], rhe4(add(x[left], x[right])));
        };
        int k = a.low0;
        if (k == 0 && k <= a.low1)
            low(k++);
        for (const int inner = std::min(a.low1, highs - 1); k <= inner; ++k)
            x[2 * k] = sub(x[2 * k], rhe4(add(x[2 * k - 1], x[2 * k + 1])));
        for (; k <= a.low1; ++k)
            low(k);
        // The first odd position at or after `first`; odd positions outside the wanted range are
        // held only as input and stay as they are.
        int q = a.first | 1;
        for (const int inner = std::min(a.last, a.n - 2); q <= inner; q += 2)
            x[q] = add(x[q], rhe2(add(x[q - 1], x[q + 1])));
        // Reached only at the last position of an even length, where the left neighbour stands in
        // for the missing right one.
        for (; q <= a.last; q += 2)
            x[q] = add(x[q], rhe2(add(x[q - 1], x[q - 1])));
    }
}

// Sets `out` to one pointer per component, at the first wanted column. They point into `out_`,
// which the next call overwrites.
Status PipeSeg::getRow(int y, const int** out)
{
    const Row* result = nullptr;
    if ((y & 1) == 0) {
        if (const Status status = even(y / 2, -1, result))
            return status;
        // Copied because `horizontal` works in place, while the cached row must stay in its state
        // before that step for the odd rows next to it.
        out_ = *result;
    } else {
        const int k = y / 2;
        const Row* upper = nullptr;
        const Row* lower = nullptr;
        const Row* high = nullptr;
        if (const Status status = even(k, -1, upper))
            return status;
        // Below the last even row there is nothing: with 4 rows, row 3 uses row 2 on both sides.
        if (2 * k + 2 < rows_) {
            if (const Status status = even(k + 1, k, lower))
                return status;
        } else {
            lower = upper;
        }
        // Fetched last, since `even` may replace the detail slots.
        if (const Status status = detail(mirrorHigh(k), -1, high))
            return status;
        for (std::size_t i = 0; i < out_.size(); ++i)
            out_[i] = add((*high)[i], rhe2(add((*upper)[i], (*lower)[i])));
    }
    horizontal(out_);
    const int held = columns_.held();
    for (std::size_t c = 0; c < components_; ++c)
        out[c] = out_.data() + c * held + (columns_.first - columns_.p0);
    return kSuccess;
}

// Builds the chain of segments, or returns null when memory runs out. With no levels there are no
// segments, and `fillPipe` reads band 0 directly.
std::unique_ptr<Pipe> Pipe::create(std::uint8_t levels, std::int8_t levelOffset, std::uint16_t components,
                                   const GeomRect<int, true>& region, unsigned int height, unsigned int width,
                                   const Gen3CoefficientSource& source)
{
    try {
        std::unique_ptr<Pipe> pipe(new Pipe(source));
        pipe->levels_ = levels;
        pipe->levelOffset_ = levelOffset;
        pipe->components_ = components;
        pipe->region_ = region;
        pipe->height_ = static_cast<int>(height);
        pipe->lines_.resize(components);
        pipe->rows_.resize(components);
        // Dimensions and wanted columns from the finest level to the coarsest.
        std::vector<int> widths(levels + 1), heights(levels + 1);
        std::vector<PipeAxis> axes(levels + 1);
        widths[levels] = static_cast<int>(width);
        heights[levels] = static_cast<int>(height);
        int first = region.x0, last = region.x1;
        for (int j = levels; j >= 1; --j) {
            axes[j] = PipeAxis::support(first, last, widths[j]);
            // Halves rounding up, so 7 becomes 4 and then 2. The unsigned sum avoids overflow at
            // the largest int.
            widths[j - 1] = static_cast<int>((static_cast<unsigned>(widths[j]) + 1) / 2);
            heights[j - 1] = static_cast<int>((static_cast<unsigned>(heights[j]) + 1) / 2);
            // The low columns needed here are what the next coarser level has to deliver.
            first = axes[j].low0;
            last = axes[j].low1;
        }
        PipeSeg* coarser = nullptr;
        // Coarsest first, as each segment needs a pointer to the one before it. The pointers stay
        // valid when the vector grows, because only the owning pointers move.
        for (int j = 1; j <= levels; ++j) {
            pipe->segments_.push_back(std::make_unique<PipeSeg>(j, axes[j], heights[j], components, coarser, source));
            coarser = pipe->segments_.back().get();
        }
        return pipe;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Writes the rows `y0` to `y1`, both included, to `lines`, where `width` is the distance between
// rows and column 0 is the region's left edge. Calls must move downwards and may skip rows, but a
// row already delivered is refused.
Status Pipe::fillPipe(const GeomRect<int, true>& rows, int** lines, unsigned int width)
{
    if (rows.y0 < nextRow_ || rows.y1 < rows.y0 || rows.y1 >= height_ || rows.y0 < region_.y0 || rows.y1 > region_.y1)
        return kGen3BadRequest;
    const int columns = region_.getWidth();
    for (int y = rows.y0; y <= rows.y1; ++y) {
        const std::size_t at = std::size_t{width} * (y - rows.y0);
        if (levels_ == 0) {
            std::fill(lines_.begin(), lines_.end(), nullptr);
            if (const Status status =
                    source_.get_line(lines_.data(), 0, 0, 0, static_cast<std::uint32_t>(y),
                                     static_cast<std::uint32_t>(region_.x0), static_cast<std::uint32_t>(region_.x1)))
                return status;
            for (std::size_t c = 0; c < components_; ++c)
                for (int i = 0; i < columns; ++i)
                    lines[c][at + i] = lines_[c] ? lines_[c][i] : 0;
            continue;
        }
        std::vector<const int*>& out = rows_;
        if (const Status status = segments_.back()->getRow(y, out.data()))
            return status;
        for (std::size_t c = 0; c < components_; ++c)
            std::copy_n(out[c], columns, lines[c] + at);
        // The band after the last level's details is at full resolution and is added onto the
        // synthesised row; a component without a line adds nothing.
        if (levelOffset_ > 0 && 4 * levels_ + 1 <= 255) {
            std::fill(lines_.begin(), lines_.end(), nullptr);
            if (const Status status = source_.get_line(
                    lines_.data(), 0, 0, static_cast<std::uint8_t>(4 * levels_ + 1), static_cast<std::uint32_t>(y),
                    static_cast<std::uint32_t>(region_.x0), static_cast<std::uint32_t>(region_.x1)))
                return status;
            for (std::size_t c = 0; c < components_; ++c)
                if (lines_[c])
                    for (int i = 0; i < columns; ++i)
                        lines[c][at + i] = add(lines[c][at + i], lines_[c][i]);
        }
    }
    // Advanced only after full success, so a range that failed may be requested again.
    nextRow_ = rows.y1 + 1;
    return kSuccess;
}

} // namespace Sid
