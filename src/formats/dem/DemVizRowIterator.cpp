/*
 * Turns the profiles of an elevation data set into rows of 32-bit colour, one profile a row.
 * getRow paints the profile that current_ points at: positions without an elevation take palette
 * entry 0, and the rest go through colourAt, which picks a colour by the value from getValue or by
 * the shading. Slope, aspect and shading all rest on the same eight neighbours of a position. A
 * change of value range, palette or coloration through the setters also renews step_, the span of
 * values between two palette entries. Reading goes in order: beginReadingRows, then getRow and
 * incrementRowPointer in turn.
 */
#include "formats/dem/DemVizRowIterator.h"

#include "formats/dem/DEMDataSet.h"
#include "formats/dem/DemRowIterators.h"

#include "base/Rounding.h"

#include <ovin/pixel/DataBuffer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Three entries: clear black for places without an elevation, then dark grey and white as the two
// ends of the scale.
constexpr unsigned char kDefaultPalette[] = {0, 0, 0, 0, 50, 50, 50, 255, 255, 255, 255, 255};

unsigned char toByte(double value)
{
    return static_cast<unsigned char>(std::clamp(Ovin::roundToEven<int>(value), 0, 255));
}

} // namespace

DemVizRowIterator::DemVizRowIterator(const DEMDataSet* dataSet, int rows, int columns)
    : rows_(rows),
      columns_(columns),
      empty_(rows < 1 || columns < 1 || !dataSet),
      dataSet_(dataSet),
      palette_(std::begin(kDefaultPalette), std::end(kDefaultPalette))
{
    // getRow then fills this single pixel with zeros and leaves dataSet_ alone, since it may be
    // null.
    if (empty_)
        rows_ = columns_ = 1;
    if (dataSet_ && dataSet_->header()) {
        const DEMHeaderFields& fields = dataSet_->header()->fields();
        rangeMin_ = fields.minElevation;
        rangeMax_ = fields.maxElevation;
        resolutionX_ = fields.xResolution;
        resolutionY_ = fields.yResolution;
    }
    setIncomingLight(0);
}

// Returns true past the last row as well, so the reader has to stop by numRows().
bool DemVizRowIterator::incrementRowPointer()
{
    ++current_;
    return true;
}

void DemVizRowIterator::setDataInterp(int interp)
{
    if (interp == kSlope || interp == kAspect) {
        interp_ = interp;
        rangeMin_ = 0;
        rangeMax_ = interp == kSlope ? 90 : 360;
    } else {
        interp_ = kElevation;
        // Without a header the range is empty and step_ becomes 0, at which ramps and classes both
        // settle on entry 1.
        const DEMHeader* header = dataSet_ ? dataSet_->header() : nullptr;
        rangeMin_ = header ? header->fields().minElevation : 0;
        rangeMax_ = header ? header->fields().maxElevation : 0;
    }
    computeStep();
}

void DemVizRowIterator::setPalette(int count, const unsigned char* entries)
{
    // Entry 0 is kept for voids, and a scale needs two more: the shade ramp reads entries 1 and 2
    // without a check of its own.
    if (count < 3 || !entries)
        return;
    palette_.assign(entries, entries + std::size_t(count) * 4);
    computeStep();
}

void DemVizRowIterator::getPalette(unsigned char* out) const
{
    if (out)
        std::memcpy(out, palette_.data(), palette_.size());
}

void DemVizRowIterator::setColoration(int coloration)
{
    coloration_ = coloration;
    computeStep();
}

// Scales the neighbours alone, so slope, aspect and shading change while the elevations from
// getValue stay as stored.
void DemVizRowIterator::setExaggeration(float exaggeration)
{
    exaggeration_ = std::fabs(exaggeration);
}

// Builds the unit vector along which the light travels, with x east and y north. At 0 it is about
// (0.55, -0.55, -0.63): towards the south-east and down.
void DemVizRowIterator::setIncomingLight(double radians)
{
    light_ = radians;
    const double d = radians - std::numbers::pi / 4;
    Ovin::Point3d v(std::cos(d), std::sin(d), std::sin(-0.3 * std::numbers::pi));
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    lightVector_ = Ovin::Point3d(v.x / length, v.y / length, v.z / length);
}

// Classes share the range among count - 1 entries; a ramp has one interval fewer than it has
// colours. With three entries and slopes of 0 to 90, a class spans 45 degrees and the ramp's
// single interval 90.
void DemVizRowIterator::computeStep()
{
    const int count = getNumPaletteEntries();
    const int divisor = coloration_ == kClasses ? count - 1 : count - 2;
    step_ = divisor > 0 ? (rangeMax_ - rangeMin_) / divisor : 0;
}

float DemVizRowIterator::getRawValue(int r, int c, float fallback) const
{
    if (empty_ || r < 0 || r >= dataSet_->numProfiles())
        return fallback;
    const DEMProfile* profile = dataSet_->getProfile(r);
    if (!profile || !profile->isValid())
        return fallback;
    const int k = dataSet_->startRow(r);
    if (k < 0 || c < k || (long long)c - k >= profile->count())
        return fallback;
    return profile->getElev(c - k);
}

DemVizRowIterator::Neighbours DemVizRowIterator::neighbours(int r, int c, double z0) const
{
    // Doubles throughout: a void neighbour times the exaggeration passes the largest float.
    auto at = [&](int row, int column, double fallback) {
        const float v = getRawValue(row, column, std::numeric_limits<float>::quiet_NaN());
        return std::isnan(v) ? fallback : double(v);
    };
    Neighbours z;
    z.n = at(r, c + 1, z0);
    z.s = at(r, c - 1, z0);
    z.w = at(r - 1, c, z0);
    z.e = at(r + 1, c, z0);
    // The corners fall back on z.w and z.e, so those must be settled first. At the grid's edge a
    // missing side thus repeats the nearest known elevation.
    z.nw = at(r - 1, c + 1, z.w);
    z.sw = at(r - 1, c - 1, z.w);
    z.ne = at(r + 1, c + 1, z.e);
    z.se = at(r + 1, c - 1, z.e);
    const double f = exaggeration_;
    for (double* v : {&z.n, &z.s, &z.w, &z.e, &z.nw, &z.sw, &z.ne, &z.se})
        *v *= f;
    return z;
}

double DemVizRowIterator::getValue(int r, int c, float fallback) const
{
    const float raw = getRawValue(r, c, std::numeric_limits<float>::quiet_NaN());
    if (std::isnan(raw))
        return fallback;
    if (interp_ == kElevation)
        return raw;
    if (raw == DEMProfile::voidElevValue())
        return 0;
    const Neighbours z = neighbours(r, c, raw);
    // The near neighbours weigh double, so each side sums to four elevations, two cells apart:
    // hence 8 * resolution. Ground that rises 10 for every 10 eastwards gives (40 + 40) / 80 = 1,
    // a slope of 45 degrees.
    const double gx = ((z.ne + 2 * z.e + z.se) - (z.nw + 2 * z.w + z.sw)) / (8 * resolutionX_);
    const double gy = ((z.nw + 2 * z.n + z.ne) - (z.sw + 2 * z.s + z.se)) / (8 * resolutionY_);
    if (interp_ == kSlope)
        return std::fabs(std::atan(std::sqrt(gx * gx + gy * gy))) * 180 / std::numbers::pi;
    // The direction that faces downhill, counted anticlockwise from east: ground that rises to the
    // north faces south and gives 270.
    double aspect = std::atan2(-gy, -gx);
    if (aspect < 0)
        aspect += 2 * std::numbers::pi;
    return aspect * 180 / std::numbers::pi;
}

double DemVizRowIterator::getShading(int r, int c) const
{
    if (!shading_)
        return 1;
    const float z0 = getRawValue(r, c, DEMProfile::voidElevValue());
    if (z0 == DEMProfile::voidElevValue())
        return 0;
    const Neighbours z = neighbours(r, c, z0);
    // The neighbours already carry the exaggeration.
    Ovin::Point3d n(-(z.e - z.w) * 2 * resolutionY_, -(z.n - z.s) * 2 * resolutionX_, 4 * resolutionX_ * resolutionY_);
    const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // Catches a zero, infinite or NaN length before the division, so that no NaN reaches the
    // pixel.
    if (!(length > 0) || !std::isfinite(length))
        return 0;
    const double dot = (n.x * lightVector_.x + n.y * lightVector_.y + n.z * lightVector_.z) / length;
    // The dot product is -1 where the ground squarely faces the light. Flat ground under the
    // default light gives (1 + 0.63) / 2, about 0.81.
    return (1 - dot) / 2;
}

void DemVizRowIterator::colourAt(int r, int p, unsigned char* pixel) const
{
    const int last = getNumPaletteEntries() - 1;
    if (coloration_ == kRamp) {
        const double v = getValue(r, p, float(rangeMin_));
        double t = step_ > 0 ? (v - rangeMin_) / step_ + 1 : 1;
        if (!(t >= 1)) // below the range, or NaN: the first colour of the scale
            t = 1;
        // The limit is applied while t is still a double, as a huge quotient would not fit an int.
        // With the default palette and slopes, 36 degrees gives t = 1.4 and a red of 50 + 205 *
        // 0.4 = 132.
        const int lo = int(std::min<double>(std::floor(t), last));
        const int hi = int(std::min<double>(std::ceil(t), last));
        for (int b = 0; b < 4; ++b)
            pixel[b] = toByte(entry(lo)[b] + Ovin::roundToEven<int>((entry(hi)[b] - entry(lo)[b]) * (t - lo)));
    } else if (coloration_ == kShadeRamp && shading_) {
        // The shading is already the place on the ramp here, so this branch returns before the
        // darkening below would apply it twice.
        const double s = getShading(r, p);
        for (int b = 0; b < 3; ++b)
            pixel[b] = toByte(
                std::min<double>(entry(1)[b] + Ovin::roundToEven<int>((entry(2)[b] - entry(1)[b]) * s), entry(2)[b]));
        pixel[3] = entry(1)[3];
        return;
    } else {
        double index = 1;
        if (step_ > 0) {
            index = std::floor((getValue(r, p, float(rangeMin_)) - rangeMin_) / step_) + 1;
            // Written as a negation so that NaN also lands on entry 1. A value at the top of the
            // range comes out one past the last class and is held back by the min below.
            if (!(index >= 1))
                index = 1;
        }
        std::memcpy(pixel, entry(int(std::min<double>(index, last))), 4);
    }
    if (shading_) {
        const double s = getShading(r, p);
        for (int b = 0; b < 3; ++b)
            pixel[b] = toByte(pixel[b] * s);
    }
}

void DemVizRowIterator::getRow(Ovin::DataBuffer* row)
{
    if (!row || !row->dataPtr() || row->numBytes() <= 0)
        return;
    unsigned char* bytes = row->dataPtr();
    const int positions = row->numBytes() / 4;
    if (empty_) {
        std::memset(bytes, 0, std::size_t(row->numBytes()));
        return;
    }
    // A missing or invalid profile leaves first at positions, so the loop takes entry 0 throughout
    // and does not reach profile->isVoid.
    const DEMProfile* profile = dataSet_->getProfile(current_);
    const int start = profile && profile->isValid() ? dataSet_->startRow(current_) : -1;
    int first = positions, last = positions;
    if (start >= 0) {
        first = std::min(start, positions);
        last = int(std::min<long long>(positions, (long long)start + profile->count()));
    }
    for (int p = 0; p < positions; ++p) {
        unsigned char* pixel = bytes + std::size_t(p) * 4;
        if (p < first || p >= last || profile->isVoid(p - start))
            std::memcpy(pixel, entry(0), 4);
        else
            colourAt(current_, p, pixel);
    }
    throwIfProfilesLost(*dataSet_);
}
