/*
 * Maps colour bytes through a 256-entry table that each adjuster builds from its two levels and a
 * curve of its own. TonalTableAdjuster does the lookups; the derived classes fill the table in
 * setupTable, and the setters call it after storing new values, so lookups always find a current
 * table. Gamma uses a power curve, Linear straight lines between points, and UserTable the
 * caller's bytes between the levels.
 */
#include <ovin/filters/point/TonalAdjusters.h>

#include "base/Rounding.h"
#include "filters/point/AdjustPixel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace InternalFilters {

namespace {

/// The table entry a point stands on; NaN stands on none.
int entryOf(double x)
{
    // Table positions start at 0, so -1 never matches one and a NaN point is never reached.
    return std::isnan(x) ? -1 : Ovin::roundToEven(x);
}

constexpr std::array<std::uint8_t, 256> identityTable()
{
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[std::size_t(i)] = std::uint8_t(i);
    return table;
}

constexpr auto kIdentity = identityTable();

/// A level as a table position: the runs of a table build stay within its 256 entries.
int tableBound(int level)
{
    return std::clamp(level, 0, 256);
}

} // namespace

TonalTableAdjuster::TonalTableAdjuster() : table_(kIdentity) {}

void TonalTableAdjuster::adjustColor(Ovin::ImagePixel in, Ovin::ImagePixel& out) const
{
    InternalFilters::adjustPixel(*this, in, out);
}

void TonalTableAdjuster::adjustColors(int count, Ovin::RgbColor* colours) const
{
    // The channel is decided once, ahead of the loop. Alpha is never written, and the overload for
    // plain bytes does not consult the channel at all.
    const bool red = channel_ == kRed || channel_ == kAll;
    const bool green = channel_ == kGreen || channel_ == kAll;
    const bool blue = channel_ == kBlue || channel_ == kAll;
    for (int i = 0; i < count; ++i) {
        if (red)
            colours[i].red = table_[colours[i].red];
        if (green)
            colours[i].green = table_[colours[i].green];
        if (blue)
            colours[i].blue = table_[colours[i].blue];
    }
}

void TonalTableAdjuster::adjustColors(int count, unsigned char* values) const
{
    for (int i = 0; i < count; ++i)
        values[i] = table_[values[i]];
}

void TonalTableAdjuster::setLevels(int low, int high)
{
    low_ = low;
    high_ = high;
    setupTable();
}

void TonalTableAdjuster::getLevels(int& low, int& high)
{
    low = low_;
    high = high_;
}

GammaAdjuster::GammaAdjuster()
{
    setupTable();
}

bool GammaAdjuster::hasAdjustment() const
{
    return low_ != 0 || high_ != 255 || gamma_ != 1.0;
}

void GammaAdjuster::setGamma(const double& gamma)
{
    gamma_ = gamma;
    // The table is built with the reciprocal: gamma 2 gives exponent 0.5. With levels 0 and 255,
    // value 64 becomes 0.251, its root 0.501, and saturate receives about 128.25.
    exponent_ = 1.0 / gamma;
    setupTable();
}

void GammaAdjuster::setupTable()
{
    // Equal levels, a gamma of 0 or below and NaN give infinities and NaN here; the byte conversion takes
    // them to 0 or 255.
    const double range = double(high_) - double(low_);
    for (int i = 0; i < 256; ++i) {
        double x = (i - double(low_)) / range;
        // A value below low_ gives a negative base, for which pow with a fractional exponent
        // returns NaN, so it is raised to 0 first.
        if (x < 0.0)
            x = 0.0;
        else if (x > 255.0)
            x = 255.0;
        const double y = std::pow(x, exponent_);
        table_[std::size_t(i)] = Ovin::saturate<std::uint8_t>(y * 255.0 + 0.5);
    }
}

LinearAdjuster::LinearAdjuster()
{
    setupTable();
}

bool LinearAdjuster::hasAdjustment() const
{
    return low_ != 0 || high_ != 255 || count_ != 0;
}

void LinearAdjuster::setPoints(int n, const Ovin::Point2d* points)
{
    // The limit keeps the copy inside points_. A null array or an n of 0 or less clears the
    // points, and setupTable then returns to the identity.
    count_ = points != nullptr ? std::clamp(n, 0, kMaxPoints) : 0;
    std::copy_n(points, count_, points_.begin());
    setupTable();
}

void LinearAdjuster::setupTable()
{
    if (count_ < 1) {
        table_ = kIdentity;
        return;
    }
    const int low = tableBound(low_), high = tableBound(high_);
    std::fill(table_.begin(), table_.begin() + low, std::uint8_t(0));
    Ovin::Point2d start = points_[0];
    // Entries ahead of the first point lie on a line through it with this slope: for a point (100,
    // 80), entry 60 becomes 80 + (60 - 100) * 0.5 = 60.
    double slope = 0.5;
    int next = 0;
    for (int i = low; i < high; ++i) {
        // Only the next point is compared while i rises, so points must come in ascending x on
        // separate entries. One that is missed, for instance below low, blocks all points after
        // it.
        if (next < count_ && i == entryOf(points_[std::size_t(next)].x)) {
            start = points_[std::size_t(next)];
            ++next;
            // Past the last point there is nothing to aim at: the last line goes on.
            if (next < count_) {
                const Ovin::Point2d& aim = points_[std::size_t(next)];
                // Two points with equal x would divide by zero, so the line runs flat. From (50,
                // 100) to (150, 200) the slope is 1, and entry 75 becomes 125.
                slope = aim.x == start.x ? 0.0 : (aim.y - start.y) / (aim.x - start.x);
            }
        }
        table_[std::size_t(i)] = Ovin::roundToEven<std::uint8_t>(start.y + (i - start.x) * slope);
    }
    // This fill runs last, so with crossed levels it wins: low 200 and high 100 give 0 up to entry
    // 99 and 255 from 100 on.
    std::fill(table_.begin() + high, table_.end(), std::uint8_t(255));
}

UserTableAdjuster::UserTableAdjuster() : user_(kIdentity)
{
    setupTable();
}

bool UserTableAdjuster::hasAdjustment() const
{
    return user_ != kIdentity || low_ != 0 || high_ != 255;
}

void UserTableAdjuster::setTable(unsigned char* table)
{
    // The caller's array must hold 256 bytes; null keeps the earlier table. The copy stays apart
    // from table_, so later level changes can cut it anew without losing entries.
    if (table != nullptr)
        std::memcpy(user_.data(), table, user_.size());
    setupTable();
}

void UserTableAdjuster::setupTable()
{
    const int low = tableBound(low_);
    // Raising high to low settles crossed levels: low 200 and high 100 give 0 up to entry 199 and
    // 255 from 200 on.
    const int high = std::max(low, tableBound(high_));
    for (int i = 0; i < 256; ++i)
        table_[std::size_t(i)] = i < low ? 0 : i < high ? user_[std::size_t(i)] : 255;
}

} // namespace InternalFilters
