/*
 * Assembles a USGS DEM data set in memory from values set one at a time, then checks and completes
 * it for writing. The data set builder makes a header for a single row of profiles and one empty
 * slot per profile; callers fill the header through its setters and put a profile builder into
 * each slot. Refused values are dropped silently, and flags raised by accepted ones tell what is
 * still lacking. Finalizing checks the header's required fields first, then lets each profile work
 * out its extremes and local datum, and last puts the totals over the profiles into the header and
 * finalizes that.
 */
#include "formats/dem/DEMBuilder.h"

#include "base/Rounding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr std::int64_t kLeastStored = -9998; // -9999 and -32767 mark voids
constexpr std::int64_t kMostStored = 999999; // six columns
// The widest spread that one local datum can bring into range: 999999 + 9998 = 1009997 steps of z.
constexpr std::int64_t kWidestSpan = kMostStored - kLeastStored;

// The count of z steps nearest to `value`, a tie going to the even count, so that range checks
// judge whole stored numbers. With z 0.5, 100.5 gives 201; with z 2, 5 gives 2.
std::int64_t stored(double value, double z)
{
    return Ovin::roundToEven<std::int64_t>(value / z);
}

std::string upTo(const char* text, std::size_t count)
{
    // `strnlen` looks at no more than `count` characters, so a text that fills its field needs no
    // terminator within it.
    return std::string(text, strnlen(text, count));
}

/// Stores an optional field and marks it present when the value is accepted.
template <class Field, class Value> void setWhen(bool accepted, Field& field, bool& present, Value value)
{
    // A refused value leaves what an earlier call stored, the flag included.
    if (!accepted)
        return;
    field = static_cast<Field>(value);
    present = true;
}

} // namespace

// Header builder

DEMHeaderBuilder::DEMHeaderBuilder(int numProfiles)
{
    // With one row, `numProfiles()` equals the column count, and slot i holds column i + 1.
    f_.rows = 1;
    f_.columns = numProfiles;
}

void DEMHeaderBuilder::setDescription(const char* text)
{
    if (!text)
        return;
    // The text is split over two fields: 50 characters give 40 to the file name and 10 to the free
    // text, and what lies past 109 is cut. A short text also empties the free text of an earlier
    // call.
    f_.fileName = upTo(text, 40);
    f_.freeText = std::strlen(text) > 40 ? upTo(text + 40, 69) : std::string();
    f_.name = f_.fileName + f_.freeText;
    description_ = true;
}

void DEMHeaderBuilder::setSECornerLatLon(const DEMGeoCoord& lat, const DEMGeoCoord& lon)
{
    f_.seLatitude = lat;
    f_.seLongitude = lon;
    f_.hasSECorner = true;
}

void DEMHeaderBuilder::setProcessCode(char c)
{
    setWhen(true, f_.processCode, f_.hasProcessCode, c);
}

void DEMHeaderBuilder::setSectionIndicator(const char* s)
{
    if (!s)
        return;
    f_.sectionIndicator = upTo(s, 3);
    f_.hasSectionIndicator = true;
}

void DEMHeaderBuilder::setOriginCode(const char* s)
{
    if (!s)
        return;
    f_.originCode = upTo(s, 4);
    f_.hasOriginCode = true;
}

void DEMHeaderBuilder::setLevelIndicator(DEMHeader::Level l)
{
    setWhen(l >= DEM1 && l <= DEM4, f_.level, f_.hasLevel, l);
}

void DEMHeaderBuilder::setRefSystem(DEMHeader::RefSystem r, int zone)
{
    // Geographic coordinates go with zone 0 only; for the other two systems the zone is stored as
    // given.
    if (!((r == Geographic && zone == 0) || r == UTM || r == StatePlane))
        return;
    f_.refSystem = r;
    f_.zone = zone;
    refSystem_ = true;
}

void DEMHeaderBuilder::setMapProjParam(int i, double v)
{
    if (i >= 0 && i <= 14)
        f_.mapProjParams[static_cast<std::size_t>(i)] = v;
}

void DEMHeaderBuilder::setGroundUnits(DEMHeader::Units u)
{
    // This tests the enum's order: a unit placed outside `Radians` to `ArcSeconds` would be
    // refused.
    if (u < Radians || u > ArcSeconds)
        return;
    f_.groundUnits = u;
    groundUnits_ = true;
}

void DEMHeaderBuilder::setElevUnits(DEMHeader::Units u)
{
    if (u != Feet && u != Meters)
        return;
    f_.elevUnits = u;
    elevUnits_ = true;
}

void DEMHeaderBuilder::setCornerPoint(int i, double x, double y)
{
    if (i < 0 || i > 3)
        return;
    f_.corners[static_cast<std::size_t>(i)] = {x, y};
    corners_[i] = true;
}

void DEMHeaderBuilder::setCornerPoint(int i, const DEMXYCoord& p)
{
    setCornerPoint(i, p.x, p.y);
}

void DEMHeaderBuilder::setAngle(double a)
{
    f_.angle = a;
    // Run here and in `setXYResolution`, so that the two setters may come in either order.
    updateProfileStep();
}

void DEMHeaderBuilder::setXYResolution(double x, double y)
{
    if (x < 0 || y < 0)
        return;
    f_.xResolution = x;
    f_.yResolution = y;
    xyResolution_ = true;
    updateProfileStep();
}

void DEMHeaderBuilder::setZResolution(float z)
{
    // Zero passes here, but finalizing a profile or the data set asks for more than zero.
    if (z < 0)
        return;
    f_.zResolution = z;
    zResolution_ = true;
}

void DEMHeaderBuilder::setLargestContour(int v, DEMHeader::Units u)
{
    if (v < 0 || (u != Feet && u != Meters))
        return;
    f_.largestContour = v;
    f_.largestContourUnits = u;
    f_.hasLargestContour = true;
}

void DEMHeaderBuilder::setSmallestContour(int v, DEMHeader::Units u)
{
    if (v < 0 || (u != Feet && u != Meters))
        return;
    f_.smallestContour = v;
    f_.smallestContourUnits = u;
    f_.hasSmallestContour = true;
}

void DEMHeaderBuilder::setSourceDate(int d)
{
    setWhen(d >= 0, f_.sourceDate, f_.hasSourceDate, d);
}

void DEMHeaderBuilder::setRevisionDate(int d)
{
    setWhen(d >= 0, f_.revisionDate, f_.hasRevisionDate, d);
}

void DEMHeaderBuilder::setInspectionFlag(char c)
{
    setWhen(true, f_.inspectionFlag, f_.hasInspectionFlag, c);
}

void DEMHeaderBuilder::setValidationFlag(int v)
{
    setWhen(v >= 0 && v <= 9, f_.validationFlag, f_.hasValidationFlag, v);
}

void DEMHeaderBuilder::setSuspectVoidFlag(int v)
{
    setWhen(v >= 0 && v <= 3, f_.suspectVoid, f_.hasSuspectVoid, v);
}

void DEMHeaderBuilder::setVerticalDatum(int v)
{
    setWhen(v >= 1 && v <= 3, f_.verticalDatum, f_.hasVerticalDatum, v);
}

void DEMHeaderBuilder::setHorizontalDatum(int v)
{
    setWhen(v >= 1 && v <= 6, f_.horizontalDatum, f_.hasHorizontalDatum, v);
}

void DEMHeaderBuilder::setDataEdition(int v)
{
    setWhen(true, f_.dataEdition, f_.hasDataEdition, v);
}

void DEMHeaderBuilder::setEdgeMatchFlags(int a, int b, int c, int d)
{
    f_.edgeMatch = {a, b, c, d};
    f_.hasEdgeMatch = true;
}

void DEMHeaderBuilder::setVerticalDatumShift(float v)
{
    setWhen(true, f_.verticalDatumShift, f_.hasVerticalDatumShift, v);
}

void DEMHeaderBuilder::setAbsoluteRMSE(int x, int y, int z, int n)
{
    if (n < 0)
        return;
    f_.absoluteAccuracy = {x, y, z, n};
    f_.hasAbsoluteAccuracy = true;
}

void DEMHeaderBuilder::setLocalRMSE(int x, int y, int z, int n)
{
    if (n < 0)
        return;
    f_.relativeAccuracy = {x, y, z, n};
    f_.hasRelativeAccuracy = true;
}

void DEMHeaderBuilder::setMinAndMaxElevation(float min, float max)
{
    f_.minElevation = min;
    f_.maxElevation = max;
    minMax_ = true;
}

void DEMHeaderBuilder::setPercentVoid(int p)
{
    if (p < 0 || p > 100)
        return;
    f_.hasSuspectVoid = true;
    // Keeps bit 0 of the flag and clears bit 1, so 3 becomes 1 and 2 becomes 0.
    // `DEMBuilder::finalize` comes through here whenever there are points, so this also applies to
    // a flag set by `setSuspectVoidFlag`.
    f_.suspectVoid &= 1;
    f_.percentVoid = p;
    f_.hasPercentVoid = true;
}

bool DEMHeaderBuilder::hasCornerPoints() const
{
    return corners_[0] && corners_[1] && corners_[2] && corners_[3];
}

// Kept apart from `finalize` so that the data set builder can give up before it goes through the
// profiles; the elevation range is known only after them.
bool DEMHeaderBuilder::hasRequiredLayout() const
{
    return description_ && refSystem_ && groundUnits_ && elevUnits_ && hasCornerPoints() && xyResolution_ &&
           zResolution_;
}

bool DEMHeaderBuilder::finalize()
{
    if (!hasRequiredLayout() || !minMax_)
        return false;
    if (f_.hasAbsoluteAccuracy || f_.hasRelativeAccuracy)
        f_.hasAccuracy = true;
    f_.valid = true;
    return true;
}

// Profile builder

DEMProfileBuilder::DEMProfileBuilder(const DEMBuilder& owner, int column, int count) : DEMProfile(owner)
{
    // After a bad argument or a failed allocation, `elevationsReady_` stays false: `setElev` then
    // does nothing and `finalize` fails, which is how the caller learns of it.
    if (column < 1 || count < 1)
        return;
    row_ = 1;
    column_ = column;
    rows_ = count;
    columns_ = 1;
    elevations_.reset(new (std::nothrow) float[static_cast<std::size_t>(count)]);
    if (!elevations_)
        return;
    std::fill_n(elevations_.get(), count, voidElevValue());
    count_ = count;
    elevationsReady_ = true;
}

void DEMProfileBuilder::setFirstCoord(double x, double y)
{
    if (x == voidValueDouble() || y == voidValueDouble())
        return;
    firstX_ = x;
    firstY_ = y;
    firstCoordSet_ = true;
}

void DEMProfileBuilder::setLocalDatum(float d)
{
    // The void value counts as no datum given; unless an earlier call set one, `finalize` derives
    // it.
    if (d == voidElevValue())
        return;
    localDatum_ = d;
    localDatumSet_ = true;
}

void DEMProfileBuilder::setElev(int i, float e)
{
    if (elevationsReady_ && i >= 0 && i < count_)
        elevations_[static_cast<std::size_t>(i)] = e;
}

bool DEMProfileBuilder::nextPointBuilder()
{
    if (!elevations_ || pointIndex_ >= count_)
        return false;
    moveTo(pointIndex_++);
    return true;
}

bool DEMProfileBuilder::finalize()
{
    // Cleared first, so that a repeated call that fails does not leave an earlier success
    // standing.
    valid_ = false;
    const DEMHeader* head = header();
    if (!elevationsReady_ || !firstCoordSet_ || !head)
        return false;
    const double z = head->fields().zResolution;
    // The negated test refuses NaN as well; `stored` divides by z.
    if (!(z > 0) || !std::isfinite(z))
        return false;

    // The true extremes of the points that hold an elevation; voids and NaN take no part.
    const float v = voidValue();
    float least = std::numeric_limits<float>::infinity();
    float most = -least;
    voidCount_ = 0;
    for (int i = 0; i < count_; ++i) {
        const float e = elevations_[static_cast<std::size_t>(i)];
        // NaN equals nothing, itself included, so it needs a test of its own to be counted with
        // the voids.
        if (e == v || std::isnan(e)) {
            ++voidCount_;
            continue;
        }
        least = std::min(least, e);
        most = std::max(most, e);
    }
    // Without this case the infinities that the search started from would become the extremes.
    if (!hasElevations()) {
        least = most = v;
        if (!localDatumSet_)
            localDatum_ = 0;
    } else if (localDatumSet_) {
        // A datum set by the caller is kept as it is; when it leaves an extreme outside the
        // columns, the profile is refused.
        if (stored(double(least) - localDatum_, z) < kLeastStored ||
            stored(double(most) - localDatum_, z) > kMostStored)
            return false;
    } else {
        // No datum helps when the extremes themselves lie too many steps apart.
        if (stored(double(most) - least, z) > kWidestSpan)
            return false;
        // Values that fit as they are get datum 0; otherwise the extreme that sticks out is put on
        // its limit. With z 1, extremes 0 and 1000500 give datum 501 and are stored as -501 and
        // 999999; extremes -12000 and -11000 give datum -2002 and are stored as -9998 and -8998.
        if (stored(least, z) >= kLeastStored && stored(most, z) <= kMostStored)
            localDatum_ = 0;
        else if (stored(most, z) > kMostStored)
            localDatum_ = static_cast<float>(double(most) - double(kMostStored) * z);
        else
            localDatum_ = static_cast<float>(double(least) - double(kLeastStored) * z);
    }
    minElevation_ = least;
    maxElevation_ = most;
    valid_ = true;
    return true;
}

// Data set builder

DEMBuilder::DEMBuilder(int numProfiles) : void_(DEMProfile::voidElevValue())
{
    if (numProfiles < 0)
        return;
    headerBuilder_ = new (std::nothrow) DEMHeaderBuilder(numProfiles);
    // The base class's pointer owns the header; `headerBuilder_` is the same object under its own
    // type and must not be deleted.
    header_.reset(headerBuilder_);
    if (!headerBuilder_)
        return;
    try {
        // All slots are made now, empty, so that `slot` can index them and the base class's
        // `makeSlots` has nothing left to do.
        profiles_.resize(static_cast<std::size_t>(numProfiles));
    } catch (const std::bad_alloc&) {
        return;
    }
    initialized_ = true;
}

void DEMBuilder::setVoid(float v)
{
    void_ = v;
    hasVoid_ = true;
}

// The cast holds because this class puts nothing but profile builders into the slots. The index is
// not checked here; callers keep it in range.
DEMProfileBuilder* DEMBuilder::slot(int i) const
{
    return static_cast<DEMProfileBuilder*>(profiles_[static_cast<std::size_t>(i)].get());
}

bool DEMBuilder::hasProfileBuilder(int i) const
{
    return initialized_ && i >= 0 && i < numProfiles() && slot(i);
}

// Moves the same `cursor_` as the base class's `nextProfile`, so `reset` rewinds both. On failure
// the cursor stays where it was.
bool DEMBuilder::nextProfileBuilder(int count)
{
    if (!initialized_ || cursor_ >= numProfiles())
        return false;
    if (count == -1 && !slot(cursor_))
        return false;
    if (count != -1) {
        auto* builder = new (std::nothrow) DEMProfileBuilder(*this, cursor_ + 1, count);
        if (!builder)
            return false;
        // This destroys the builder that stood in the slot, so pointers to it must not be used
        // afterwards.
        profiles_[static_cast<std::size_t>(cursor_)].reset(builder);
    }
    ++cursor_;
    return true;
}

DEMProfileBuilder* DEMBuilder::currentProfileBuilder() const
{
    return cursor_ > 0 ? slot(cursor_ - 1) : nullptr;
}

// Leaves the cursor alone, so slots can be filled in any order.
DEMProfileBuilder* DEMBuilder::getProfileBuilder(int i, int count)
{
    if (!initialized_ || i < 0 || i >= numProfiles())
        return nullptr;
    if (count == -1)
        return slot(i);
    auto* builder = new (std::nothrow) DEMProfileBuilder(*this, i + 1, count);
    if (!builder)
        return nullptr;
    profiles_[static_cast<std::size_t>(i)].reset(builder);
    return builder;
}

bool DEMBuilder::finalize()
{
    valid_ = false;
    // The header comes first because each profile reads the z resolution from it when it is
    // finalized.
    if (!initialized_ || !headerBuilder_->hasRequiredLayout() || !(headerBuilder_->fields().zResolution > 0))
        return false;
    const float v = hasVoid_ ? void_ : DEMProfile::voidElevValue();
    float least = std::numeric_limits<float>::infinity();
    float most = -least;
    std::int64_t voids = 0, points = 0;
    bool any = false;
    for (int i = 0; i < numProfiles(); ++i) {
        DEMProfileBuilder* profile = slot(i);
        // One empty or refused slot fails the whole data set.
        if (!profile || !profile->finalize())
            return false;
        voids += profile->voidCount();
        points += profile->count();
        // A profile of voids has the void value as both extremes, which would distort the range.
        if (profile->hasElevations()) {
            least = std::min(least, profile->minElevation());
            most = std::max(most, profile->maxElevation());
            any = true;
        }
    }
    if (!any)
        least = most = v;
    headerBuilder_->setMinAndMaxElevation(least, most);
    // One void among 8 points is 12.5 percent, stored as 13. Without profiles there are no points
    // to divide by.
    if (points > 0)
        headerBuilder_->setPercentVoid(Ovin::roundHalfUp(100.0 * double(voids) / double(points)));
    if (!headerBuilder_->finalize())
        return false;
    valid_ = true;
    return true;
}
