/*
 * Finds a palette index for a colour in two ways: one class searches its palette copy on each
 * lookup, the other reads a table worked out in its constructor for 32 x 32 x 32 cells of 8 levels
 * per channel. To fill that table, Sweeps takes the palette entries one after another and spreads
 * each outward from its own cell, red over green over blue, claiming cells where it beats the
 * distance recorded so far. The distances are needed only during construction; lookups afterwards
 * read the finished map.
 */
#include <ovin/filters/quantize/ColorMaps.h>

#include "filters/quantize/Palette.h"

#include <cstdint>
#include <limits>

namespace OvinFilters {

using Ovin::RgbColor;

QuantizeColorInterface::~QuantizeColorInterface() = default;
NearestColorProviderInterface::~NearestColorProviderInterface() = default;

// copyPalette is handed colours_ while count_ is being initialised, so the class must declare
// colours_ before count_.
NearestNeighborColormap::NearestNeighborColormap(RgbColor* colours, int count)
    : count_(InternalFilters::copyPalette(colours, count, colours_))
{}

NearestNeighborColormap::~NearestNeighborColormap() = default;

unsigned char NearestNeighborColormap::nearestColor(RgbColor colour) const
{
    return InternalFilters::nearestEntry(colours_.data(), count_, colour);
}

unsigned char NearestNeighborColormap::indexClosestTo(unsigned char index) const
{
    return InternalFilters::closestOtherEntry(colours_.data(), count_, index);
}

namespace {

constexpr int kCells = 32;
constexpr int kLast = kCells - 1;
constexpr std::int64_t kWidthSquared = 64;
// Second difference of a squared distance sampled every 8 levels: (x + 16)^2 - 2(x + 8)^2 + x^2 =
// 128 whatever x is.
constexpr std::int64_t kStep = 2 * kWidthSquared;
constexpr int kHalfWidth = 4;

// Red takes the top five bits, then green, then blue: (1, 2, 3) gives 1024 + 64 + 3 = 1091.
// Lookups go through cellOf, which has to number the cells the same way.
constexpr int position(int r, int g, int b)
{
    return r * kCells * kCells + g * kCells + b;
}

/// The incremental sweeps of one palette entry over the cell cube. The distances move by additions only: a step up
/// in a channel adds that channel's increment and then raises the increment by `kStep`.
class Sweeps {
public:
    Sweeps(std::vector<std::uint8_t>& map, std::vector<std::uint32_t>& distances) : map_(map), distances_(distances) {}

    void claimFor(int entry, RgbColor colour)
    {
        entry_ = std::uint8_t(entry);
        const int red = colour.red, green = colour.green, blue = colour.blue;
        rc_ = red >> 3;
        gc_ = green >> 3;
        bc_ = blue >> 3;
        const auto offset = [](int value, int cell) { return std::int64_t(value - (8 * cell + kHalfWidth)); };
        cdist_ = offset(red, rc_) * offset(red, rc_) + offset(green, gc_) * offset(green, gc_) +
                 offset(blue, bc_) * offset(blue, bc_);
        // Growth of the squared distance on the first step up. Red 100 lies in cell 12, whose
        // centre is 100, so its distance is 0 and the increment 2 * (13 * 64 - 800) = 64 = 8^2;
        // the next step adds 192 and reaches 256 = 16^2.
        crinc_ = 2 * ((rc_ + 1) * kWidthSquared - 8 * red);
        cginc_ = 2 * ((gc_ + 1) * kWidthSquared - 8 * green);
        cbinc_ = 2 * ((bc_ + 1) * kWidthSquared - 8 * blue);
        redSweep();
    }

private:
    // Strictly greater, so on a tie the earlier entry keeps the cell. Real distances stay at or
    // below 3 * 252^2 = 190512, far under the starting maximum, so the first entry claims the
    // whole cube.
    bool claimable(int r, int g, int b, std::int64_t distance) const
    {
        return std::int64_t(distances_[std::size_t(position(r, g, b))]) > distance;
    }

    void claim(int r, int g, int b, std::int64_t distance)
    {
        distances_[std::size_t(position(r, g, b))] = std::uint32_t(distance);
        map_[std::size_t(position(r, g, b))] = entry_;
    }

    void redSweep()
    {
        bool detect = false;
        std::int64_t rinc = crinc_;
        rdist_ = cdist_;
        for (int r = rc_, first = 1; r <= kLast; ++r, first = 0) {
            if (greenSweep(r, first != 0))
                detect = true;
            else if (detect)
                break;
            rdist_ += rinc;
            rinc += kStep;
        }
        // Going down takes back the step below, so the increment drops by kStep before it is
        // subtracted: for red 100 that is 64 - 128 = -64, and the distance becomes 64.
        rinc = crinc_ - kStep;
        rdist_ = cdist_ - rinc;
        for (int r = rc_ - 1, first = 1; r >= 0; --r, first = 0) {
            if (greenSweep(r, first != 0))
                detect = true;
            else if (detect)
                break;
            rinc -= kStep;
            rdist_ -= rinc;
        }
    }

    // Starts at ghere_, where the previous plane first had a hit, not at the entry's own row.
    // ghere_, ginc_ and rdist_ move together, so the caller's next red increment applies to the
    // distance at the new row.
    bool greenSweep(int r, bool restart)
    {
        if (restart) {
            ghere_ = gc_;
            ginc_ = cginc_;
        }
        bool detect = false;
        std::int64_t gxx = ginc_;
        // gcdist follows green alone, with blue at the entry's own cell, while blueSweep may shift
        // gdist_ along blue. That is why rdist_ is updated from gcdist.
        std::int64_t gcdist = rdist_;
        gdist_ = rdist_;
        for (int g = ghere_, first = 1; g <= kLast; ++g, first = 0) {
            if (blueSweep(r, g, first != 0)) {
                if (!detect) {
                    if (g > ghere_) {
                        ghere_ = g;
                        rdist_ = gcdist;
                        ginc_ = gxx;
                    }
                    detect = true;
                }
            } else if (detect) {
                break;
            }
            gdist_ += gxx;
            gcdist += gxx;
            gxx += kStep;
        }
        gxx = ginc_ - kStep;
        gcdist = rdist_ - gxx;
        gdist_ = gcdist;
        for (int g = ghere_ - 1, first = 1; g >= 0; --g, first = 0) {
            if (blueSweep(r, g, first != 0)) {
                if (!detect) {
                    ghere_ = g;
                    rdist_ = gcdist;
                    ginc_ = gxx;
                    detect = true;
                }
            } else if (detect) {
                break;
            }
            gxx -= kStep;
            gdist_ -= gxx;
            gcdist -= gxx;
        }
        return detect;
    }

    // Searches upward from bhere_ for a claimable cell and fills on from there, then fills
    // downward; it searches downward only if nothing was found above. gdist_ and binc_ move with
    // bhere_ to stay consistent for the next green step.
    bool blueSweep(int r, int g, bool restart)
    {
        if (restart) {
            bhere_ = bc_;
            binc_ = cbinc_;
        }
        bool detect = false;
        int b = bhere_;
        std::int64_t bdist = gdist_;
        std::int64_t bxx = binc_;
        for (; b <= kLast; ++b) {
            if (claimable(r, g, b, bdist)) {
                if (b > bhere_) {
                    bhere_ = b;
                    gdist_ = bdist;
                    binc_ = bxx;
                }
                detect = true;
                break;
            }
            bdist += bxx;
            bxx += kStep;
        }
        for (; b <= kLast && claimable(r, g, b, bdist); ++b) {
            claim(r, g, b, bdist);
            bdist += bxx;
            bxx += kStep;
        }
        b = bhere_ - 1;
        bxx = binc_ - kStep;
        bdist = gdist_ - bxx;
        if (!detect)
            for (; b >= 0; --b) {
                if (claimable(r, g, b, bdist)) {
                    bhere_ = b;
                    gdist_ = bdist;
                    binc_ = bxx;
                    detect = true;
                    break;
                }
                bxx -= kStep;
                bdist -= bxx;
            }
        for (; b >= 0 && claimable(r, g, b, bdist); --b) {
            claim(r, g, b, bdist);
            bxx -= kStep;
            bdist -= bxx;
        }
        return detect;
    }

    std::vector<std::uint8_t>& map_;
    std::vector<std::uint32_t>& distances_;
    std::uint8_t entry_ = 0;
    int rc_ = 0, gc_ = 0, bc_ = 0;
    std::int64_t cdist_ = 0, crinc_ = 0, cginc_ = 0, cbinc_ = 0;
    std::int64_t rdist_ = 0, gdist_ = 0;
    int ghere_ = 0, bhere_ = 0;
    std::int64_t ginc_ = 0, binc_ = 0;
};

} // namespace

InverseColormap::InverseColormap(RgbColor* colours, int count)
    : map_(std::size_t(kCells * kCells * kCells), 0), count_(InternalFilters::copyPalette(colours, count, colours_))
{
    // With an empty palette no sweep runs and map_ stays zero, so lookups return index 0.
    std::vector<std::uint32_t> distances(map_.size(), std::numeric_limits<std::uint32_t>::max());
    Sweeps sweeps(map_, distances);
    for (int i = 0; i < count_; ++i)
        sweeps.claimFor(i, colours_[std::size_t(i)]);
}

InverseColormap::~InverseColormap() = default;

// A whole cell shares the answer found for its centre, so near a boundary the result can differ
// from an exact search.
unsigned char InverseColormap::nearestColor(RgbColor colour) const
{
    return map_[std::size_t(cellOf(colour))];
}

unsigned char InverseColormap::indexClosestTo(unsigned char index) const
{
    return InternalFilters::closestOtherEntry(colours_.data(), count_, index);
}

} // namespace OvinFilters
