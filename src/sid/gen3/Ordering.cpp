/*
 * Gives sub-blocks a sequence number and finds a sub-block again from its number. `create` first
 * fills the per-band tables, from which `order` computes a number by counting the sub-blocks that
 * come earlier. `buildInverse` then runs `order` on the first column of each sub-block row and
 * sorts the results, so that the way back is a binary search.
 */
#include "sid/gen3/Ordering.h"

#include <algorithm>
#include <new>

namespace Sid {

std::unique_ptr<OrderingPipe> OrderingPipe::create(std::uint16_t subblockSize, std::uint8_t levels,
                                                   std::uint32_t height, std::uint32_t width)
{
    if (subblockSize == 0)
        return nullptr;
    try {
        std::unique_ptr<OrderingPipe> ordering(new OrderingPipe(subblockSize, levels, height, width));
        ordering->init_tables();
        if (!ordering->buildInverse())
            return nullptr;
        return ordering;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void OrderingPipe::init_tables()
{
    const int n = levels_;
    const std::size_t bands = 4u * n + 1;
    const std::int64_t s = size_;
    H_.assign(bands, 0);
    C_.assign(bands, 0);
    F_.assign(bands, 0);
    P_.assign(bands, 0);
    T_.assign(std::size_t(n) + 1, 0);
    const auto up = [](std::int64_t a, std::int64_t b) { return (a + b - 1) / b; };
    std::int64_t h = height_, w = width_;
    // Level n is the finest. With height 5 and two levels, level 2 gets 3 low and 2 high rows, and
    // level 1 splits those 3 into 2 and 1.
    for (int l = n; l >= 1; --l) {
        H_[4 * l - 3] = H_[4 * l - 2] = up(h, 2);
        H_[4 * l - 1] = H_[4 * l] = h / 2;
        C_[4 * l - 3] = C_[4 * l - 1] = up(up(w, 2), s);
        C_[4 * l - 2] = C_[4 * l] = up(w / 2, s);
        T_[l] = 2 * C_[4 * l - 3] + 2 * C_[4 * l - 2];
        h = up(h, 2);
        w = up(w, 2);
    }
    if (n > 0) {
        // Band 0 has the size of band 1, so a row at level 1 counts five bands instead of four.
        H_[0] = H_[1];
        C_[0] = C_[1];
        T_[1] += C_[1];
    } else {
        H_[0] = h;
        C_[0] = up(w, s);
    }
    for (std::size_t b = 0; b < bands; ++b)
        F_[b] = H_[b] / s;
    Z_ = 0;
    std::int64_t partial = 0;
    for (std::size_t b = 0; b < bands; ++b) {
        Z_ += C_[b] * F_[b];
        // Partial rows are numbered after all complete ones, in band order; this is the band's
        // offset among them.
        P_[b] = partial;
        if (H_[b] % s != 0)
            partial += C_[b];
    }
    total_ = static_cast<std::uint64_t>(Z_ + partial);
}

std::int64_t OrderingPipe::order(int b, std::int64_t r, std::int64_t c) const
{
    const int n = levels_;
    const std::int64_t s = size_;
    if (n == 0)
        return r * C_[0] + c;
    if (r >= F_[b])
        return P_[b] + Z_ + c;
    const int l = b == 0 ? 1 : (b - 1) / 4 + 1;
    const int k = b - 4 * l + 4;
    std::int64_t v = r * T_[l] + c;
    if (l == 1 && k > 0)
        v += C_[0];
    if (k > 1)
        v += C_[4 * l - 3];
    if (k > 2)
        v += C_[4 * l - 2];
    if (k > 3)
        v += C_[4 * l - 1];
    std::int64_t m = s * (r + 1) - 1;
    if (k > 2 && s * (r + 1) < H_[b - 2])
        m = s * (r + 1);
    const std::int64_t m0 = m;
    // Counts the complete rows of finer levels that come first. With size 4, row 0 of band 1 has m
    // = 3, then 9 at level 2 if it is that high, so two rows there count.
    for (int j = l + 1; j <= n; ++j) {
        m = std::min(2 * m + 3, H_[4 * j - 3]);
        v += m / s * T_[j];
        // On an exact boundary the last counted row does not yet include its two vertically
        // high-pass bands.
        if (m % s == 0 && (H_[4 * j - 3] > m || H_[4 * j - 1] < H_[4 * j - 3]))
            v -= C_[4 * j - 1] + C_[4 * j];
    }
    m = m0;
    for (int j = l - 1; j >= 1; --j) {
        if (m < 3)
            break;
        // The same step backwards for coarser levels: with size 4, m = 11 gives 4, and 5 / 4
        // counts one row.
        m = (m - 3) / 2;
        v += (m + 1) / s * T_[j];
        if ((m + 1) % s == 0)
            v -= C_[4 * j - 1] + C_[4 * j];
    }
    return v;
}

std::uint32_t OrderingPipe::get_ordering(std::uint8_t band, std::uint16_t row, std::uint16_t column) const
{
    // The cast keeps the value, since `create` refuses totals above 32 bits.
    return static_cast<std::uint32_t>(order(band, row, column));
}

// Sub-blocks of one band's sub-block row have consecutive numbers, so the inverse needs only the first
// number of every row: sorted, they must tile 0 .. total - 1 without gaps or overlaps.
bool OrderingPipe::buildInverse()
{
    if (total_ > 0xFFFFFFFFu)
        return false;
    const std::size_t bands = C_.size();
    for (std::size_t b = 0; b < bands; ++b) {
        // Rows and columns must fit in 16 bits. Skipping a band that has sub-blocks makes the
        // numbering fail the checks below.
        if (C_[b] == 0 || C_[b] > 0xFFFF || F_[b] + 1 > 0x10000)
            continue;
        const std::int64_t rows = F_[b] + (H_[b] % size_ != 0 ? 1 : 0);
        for (std::int64_t r = 0; r < rows; ++r)
            rows_.push_back({order(static_cast<int>(b), r, 0), static_cast<std::uint8_t>(b),
                             static_cast<std::uint16_t>(r), static_cast<std::uint16_t>(C_[b])});
    }
    std::sort(rows_.begin(), rows_.end(), [](const RowStart& a, const RowStart& b) { return a.first < b.first; });
    std::int64_t next = 0;
    for (const RowStart& r : rows_) {
        if (r.first != next)
            return false;
        next += r.columns;
    }
    return static_cast<std::uint64_t>(next) == total_;
}

bool OrderingPipe::invert_ordering(std::uint32_t sequence, std::uint8_t& band, std::uint16_t& row,
                                   std::uint16_t& column) const
{
    if (sequence >= total_)
        return false;
    const auto after = std::upper_bound(rows_.begin(), rows_.end(), std::int64_t{sequence},
                                        [](std::int64_t v, const RowStart& r) { return v < r.first; });
    // There is a row before `after`, because the first row starts at 0.
    const RowStart& r = *(after - 1);
    band = r.band;
    row = r.row;
    column = static_cast<std::uint16_t>(sequence - r.first);
    return true;
}

} // namespace Sid
