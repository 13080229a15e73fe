/*
 * Delivers the rows of a DEM frame, one profile per row. The base class keeps the current profile
 * index, which beginReadingRows resets and incrementRowPointer advances; getRow fetches that
 * profile, fills the positions it does not cover with the void sample and hands the covered
 * stretch to the subclass's convert. One subclass copies the floats unchanged, the other scales
 * them to gray levels by the header's elevation range.
 */
#include "formats/dem/DemRowIterators.h"

#include "formats/dem/DEMDataSet.h"

#include <ovin/codec/FormatCodecException.h>
#include <ovin/pixel/DataBuffer.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Kept apart from the levels 50 to 255, so a void cannot be mistaken for the lowest elevation.
constexpr unsigned char kVoidLevel = 0;
constexpr unsigned char kFirstLevel = 50;
constexpr unsigned char kLastLevel = 255;
// 255 - 50 = 205 steps between the lowest and highest level.
constexpr double kLevelSteps = kLastLevel - kFirstLevel;

} // namespace

void throwIfProfilesLost(const DEMDataSet& dataSet)
{
    if (dataSet.lostProfiles())
        throw new Ovin::FormatCodecException(Ovin::AsciiStringBuffer("Corrupt image file"),
                                             Ovin::FormatCodecException::kCorruptImageFile);
}

template <class Sample>
DemProfileRowIterator<Sample>::DemProfileRowIterator(const DEMDataSet* dataSet, int rows, int columns,
                                                     Sample voidSample)
    : dataSet_(dataSet), rows_(rows), columns_(columns), empty_(rows < 1 || columns < 1 || !dataSet), void_(voidSample)
{
    // Keeps rowBytes() and the row count positive; getRow then fills with zeros and does not touch
    // the data set, which may be null.
    if (empty_)
        rows_ = columns_ = 1;
}

template <class Sample> bool DemProfileRowIterator<Sample>::incrementRowPointer()
{
    // Reports success every time, so the caller has to count its rows against numRows().
    ++current_;
    return true;
}

template <class Sample> void DemProfileRowIterator<Sample>::getRow(Ovin::DataBuffer* row)
{
    if (!row || !row->dataPtr() || row->numBytes() <= 0)
        return;
    unsigned char* bytes = row->dataPtr();
    // The buffer's size, not columns_, sets how many positions are written, so a shorter buffer is
    // not overrun.
    const int positions = row->numBytes() / int(sizeof(Sample));
    if (empty_) {
        std::memset(bytes, 0, std::size_t(row->numBytes()));
        return;
    }
    // memcpy because the buffer need not be aligned for Sample.
    auto put = [&](int i, Sample value) { std::memcpy(bytes + std::size_t(i) * sizeof(Sample), &value, sizeof value); };
    const DEMProfile* profile = dataSet_->getProfile(current_);
    // Checked after getProfile, since fetching the profile may be what finds it damaged.
    throwIfProfilesLost(*dataSet_);
    const int start = profile && profile->isValid() ? dataSet_->startRow(current_) : -1;
    if (start < 0) {
        for (int i = 0; i < positions; ++i)
            put(i, void_);
        return;
    }
    // With 10 positions, start 3 and count 5, first is 3 and last is 8: voids at 0 to 2,
    // elevations at 3 to 7, voids at 8 and 9. A start of 12 gives first = last = 10, a row of
    // voids. The sum is taken in long long so that it cannot overflow.
    const int first = std::min(start, positions);
    const int last = int(std::min<long long>(positions, (long long)start + profile->count()));
    for (int i = 0; i < first; ++i)
        put(i, void_);
    if (last > first)
        convert(profile->elevations() + (first - start), last - first, profile->voidValue(),
                bytes + std::size_t(first) * sizeof(Sample));
    for (int i = std::max(first, last); i < positions; ++i)
        put(i, void_);
}

// The member definitions live in this source file, so each sample type in use has to be
// instantiated here to link.
template class DemProfileRowIterator<float>;
template class DemProfileRowIterator<unsigned char>;

DemRowIteratorData32::DemRowIteratorData32(const DEMDataSet* dataSet, int rows, int columns)
    : DemProfileRowIterator<float>(dataSet, rows, columns, DEMProfile::voidElevValue())
{}

void DemRowIteratorData32::convert(const float* elevations, int count, float, unsigned char* out) const
{
    // Voids are their elevation too.
    std::memcpy(out, elevations, std::size_t(count) * sizeof(float));
}

DemRowIteratorThumb::DemRowIteratorThumb(const DEMDataSet* dataSet, int rows, int columns)
    : DemProfileRowIterator<unsigned char>(dataSet, rows, columns, kVoidLevel)
{
    if (dataSet && dataSet->header()) {
        const DEMHeaderFields& fields = dataSet->header()->fields();
        minimum_ = fields.minElevation;
        // Minimum 100 and maximum 510 give a step of 410 / 205 = 2 per level. Without a header the
        // step stays 0.
        step_ = (double(fields.maxElevation) - fields.minElevation) / kLevelSteps;
    }
}

void DemRowIteratorThumb::convert(const float* elevations, int count, float voidValue, unsigned char* out) const
{
    for (int i = 0; i < count; ++i)
        out[i] = sampleOf(elevations[i], elevations[i] == voidValue || std::isnan(elevations[i]));
}

unsigned char DemRowIteratorThumb::sampleOf(float elevation, bool isVoid) const
{
    if (isVoid)
        return kVoidLevel;
    // Written as a negation so that NaN, zero and negative steps all take this branch.
    if (!(step_ > 0) || !std::isfinite(step_))
        return kFirstLevel;
    // With minimum 100 and step 2, elevation 305 gives floor(102.5) = 102 and so gray 152. The
    // upper bound is tested before the cast to int, so a huge level is not converted.
    const double level = std::floor((double(elevation) - minimum_) / step_);
    if (!(level > 0))
        return kFirstLevel;
    return level >= kLevelSteps ? kLastLevel : static_cast<unsigned char>(kFirstLevel + int(level));
}
