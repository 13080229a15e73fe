/*
 * Opens a USGS DEM file or stream, reads its header at once and its profiles when they are asked
 * for, and derives from them the raster they form. Profiles have no index, so they are read in
 * file order, and the start of each is noted where the file can be read again; there only the last
 * few used stay in memory. The cursor of `nextProfile` is separate from the reading position, and
 * the raster scan and writing borrow it and put it back. The raster's size is worked out once by a
 * pass over all profiles, and the bounds and start rows rest on it. Writing sends the header, the
 * profiles in slot order and the trailer.
 */
#include "formats/dem/DEMDataSet.h"

#include "base/Checked.h"
#include "base/NumberText.h"
#include "base/Rounding.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <sys/stat.h>

namespace {

/// A profile takes at least its row, column and two counts, 24 bytes, so a count of profiles that the rest of
/// the file cannot hold is refused before slots are made for it.
constexpr std::int64_t kLeastProfileBytes = 24;

// Measures from the current position, which is past the header when `readHeader` asks: 1000
// profiles need 24000 more bytes. A channel whose size cannot be told passes, while a product that
// overflows is refused.
bool fileCanHoldProfiles(FILE* file, std::int64_t profiles)
{
    struct stat status {};
    const off_t position = file ? ftello(file) : -1;
    if (position < 0 || fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode))
        return true;
    const auto needed = Ovin::checkedProduct(profiles, kLeastProfileBytes);
    return needed && *needed <= status.st_size - position;
}

/// Bytes of a regular file; -1 for any other channel.
std::int64_t fileBytes(FILE* file)
{
    struct stat status {};
    if (!file || fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode))
        return -1;
    return status.st_size;
}

/// A regular file whose position can be told and set, so that a profile let go can be read again.
bool canReadAgain(FILE* file)
{
    struct stat status {};
    return file && ftello(file) >= 0 && fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

DEMDataSet::DEMDataSet() = default;

DEMDataSet::DEMDataSet(const char* path, bool)
{
    if (!path || !(file_ = std::fopen(path, "rb")))
        return;
    readHeader();
    if (valid_) {
        // The file is owned only once its header proved good; otherwise it is closed below and the
        // destructor finds nothing to close.
        ownsFile_ = true;
        rereadable_ = canReadAgain(file_);
    } else {
        std::fclose(file_);
        file_ = nullptr;
    }
}

DEMDataSet::DEMDataSet(FILE* file) : file_(file)
{
    if (!file_)
        return;
    readHeader();
    // The file belongs to the caller, so it is forgotten here but not closed.
    if (!valid_)
        file_ = nullptr;
    else
        rereadable_ = canReadAgain(file_);
}

DEMDataSet::DEMDataSet(void* stream) : stream_(stream)
{
    if (!stream_)
        return;
    readHeader();
    if (!valid_)
        stream_ = nullptr;
}

DEMDataSet::~DEMDataSet()
{
    if (ownsFile_ && file_)
        std::fclose(file_);
}

void DEMDataSet::readHeader()
{
    header_.reset(new (std::nothrow) DEMHeader(stream_, file_));
    if (header_ && header_->isValid()) {
        const DEMHeaderFields& f = header_->fields();
        // Slots are counted in an `int`, so the product of rows and columns has to fit one. A
        // stream's length is not known, so its count is not held against a size.
        const auto profiles = Ovin::checkedProduct<int>(f.rows, f.columns);
        valid_ = f.rows >= 0 && f.columns >= 0 && profiles && (stream_ || fileCanHoldProfiles(file_, *profiles));
    }
    // Dropping the header makes `header()` null and `numProfiles()` 0, which later calls rely on.
    if (!valid_)
        header_.reset();
}

int DEMDataSet::numProfiles() const
{
    if (!header_)
        return 0;
    return Ovin::checkedProduct<int>(header_->fields().rows, header_->fields().columns).value_or(0);
}

// Put off until a profile is first needed; a builder has made its slots already, and they are left
// as they are.
bool DEMDataSet::makeSlots() const
{
    if (!profiles_.empty() || numProfiles() == 0)
        return true;
    try {
        profiles_.resize(static_cast<std::size_t>(numProfiles()));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// In a single row, slot 4 has to hold row 1, column 5. With 3 rows of 10 columns, any row from 1
// to 3 and column from 1 to 10 passes.
bool DEMDataSet::fitsHeader(int slot, const DEMProfile& profile) const
{
    const DEMHeaderFields& f = header_->fields();
    // Profiles run south to north in one row of profiles, west to east; only where there are several rows is
    // their order left open.
    const bool placed = f.rows == 1 ? profile.row() == 1 && profile.column() == slot + 1
                                    : profile.row() >= 1 && profile.row() <= f.rows && profile.column() >= 1 &&
                                          profile.column() <= f.columns;
    return placed;
}

const std::string& DEMDataSet::damage() const
{
    return header_ && !header_->damage().empty() ? header_->damage() : damage_;
}

std::unique_ptr<DEMProfile> DEMDataSet::readProfile(int slot) const
{
    std::unique_ptr<DEMProfile> profile(new (std::nothrow) DEMProfile(stream_, *this, file_));
    // One that stands elsewhere than it should means records misread: it is kept as a damaged profile.
    if (profile && profile->isValid() && !fitsHeader(slot, *profile)) {
        const int rows = header_->fields().rows;
        std::string damage =
            "it is numbered row " + std::to_string(profile->row()) + ", column " + std::to_string(profile->column());
        damage += rows == 1 ? ", where row 1, column " + std::to_string(slot + 1) + " comes next"
                            : ", outside the header's " + std::to_string(rows) + " by " +
                                  std::to_string(header_->fields().columns) + " profiles";
        profile.reset(new (std::nothrow) DEMProfile(*this, std::move(damage)));
    }
    return profile;
}

bool DEMDataSet::readNext() const
{
    auto& profile = profiles_[static_cast<std::size_t>(read_)];
    if (!profile) {
        if (rereadable_) {
            const off_t start = ftello(file_);
            if (start < 0)
                return false;
            // Noted before reading, so that entry k of `fileStarts_` is where profile k begins.
            fileStarts_.push_back(start);
        }
        profile = readProfile(read_);
        if (!profile) {
            // `read_` does not move on after a failure, so the entry must go too, or a second try
            // would shift all later ones.
            if (rereadable_)
                fileStarts_.pop_back();
            return false;
        }
        if (rereadable_)
            next_ = ftello(file_);
    }
    if (rereadable_)
        hold(read_);
    ++read_;
    return true;
}

// The slots must exist and `slot` must lie among them. Where a profile starts is known only once
// the one before it has been read, so asking for slot 100 first reads slots 0 to 100 in order.
// With a file that can be read again, the pointer holds only until enough other profiles have been
// asked for.
DEMProfile* DEMDataSet::profileAt(int slot) const
{
    while (read_ <= slot)
        if (!readNext())
            return nullptr;
    auto& profile = profiles_[static_cast<std::size_t>(slot)];
    if (!profile && rereadable_) {
        // Let go earlier: read again from where it starts, and go back to where reading in order stands.
        if (fseeko(file_, fileStarts_[static_cast<std::size_t>(slot)], SEEK_SET) == 0)
            profile = readProfile(slot);
        // If the channel cannot return to `next_`, the next read in order would start in the wrong
        // place, so this counts as a failure even when the profile itself was read.
        if (fseeko(file_, next_, SEEK_SET) != 0)
            profile.reset();
        // Only whole profiles are let go, so one that comes back damaged means a change in the
        // file. The mark is never taken back.
        lost_ = lost_ || !profile || !profile->isValid();
        if (!profile)
            return nullptr;
    }
    if (profile && rereadable_)
        hold(slot);
    return profile.get();
}

void DEMDataSet::hold(int slot) const
{
    if (!held_.empty() && held_.back() == slot)
        return;
    // Moves a slot already listed to the back, so that no slot is listed twice and the front is
    // the one used longest ago.
    if (const auto at = std::find(held_.begin(), held_.end(), slot); at != held_.end())
        held_.erase(at);
    held_.push_back(slot);
    if (held_.size() > static_cast<std::size_t>(kHeldProfiles)) {
        // A damaged profile holds no elevations and stays, so that only whole profiles are read again.
        auto& oldest = profiles_[static_cast<std::size_t>(held_.front())];
        if (oldest->isValid())
            oldest.reset();
        // The entry goes even when its damaged profile stays in its slot, which keeps the list at
        // `kHeldProfiles` entries.
        held_.erase(held_.begin());
    }
}

bool DEMDataSet::reset()
{
    cursor_ = 0;
    return true;
}

bool DEMDataSet::nextProfile()
{
    return stepProfile();
}

bool DEMDataSet::stepProfile() const
{
    // The order matters: `profileAt` indexes the slots that `makeSlots` makes. The cursor moves
    // only once the profile is there.
    if (!valid_ || cursor_ >= numProfiles() || !makeSlots() || !profileAt(cursor_))
        return false;
    ++cursor_;
    return true;
}

// The cursor stands one past the current profile. The profile may have been let go since the step,
// so it is fetched through `profileAt`, which can read it again.
DEMProfile* DEMDataSet::currentProfile() const
{
    return cursor_ > 0 && cursor_ <= static_cast<int>(profiles_.size()) ? profileAt(cursor_ - 1) : nullptr;
}

bool DEMDataSet::atEnd() const
{
    // True before the first step as well, when there is no current profile yet.
    return !valid_ || cursor_ == 0 || cursor_ >= numProfiles();
}

DEMProfile* DEMDataSet::getProfile(int i) const
{
    const std::lock_guard guard(lock_);
    if (!valid_ || i < 0 || i >= numProfiles() || !makeSlots())
        return nullptr;
    return profileAt(i);
}

// Places each profile by how many y steps its first point lies from that of the first profile,
// then counts rows from the lowest start. With y resolution 30, first y values 3000, 2940 and 3060
// and 100 points each, the starts are 0, -2 and 2; the rows run from -2 to 102, so there are 104,
// and the start rows are 2, 0 and 4.
void DEMDataSet::rasterSize(int& rows, int& columns) const
{
    const std::lock_guard guard(lock_);
    rows = columns = -1;
    if (!valid_)
        return;
    // Only a success is remembered; after a failure the next call goes through the profiles again.
    if (sizeKnown_) {
        rows = rasterRows_;
        columns = rasterColumns_;
        return;
    }
    // The scan steps with the caller's cursor, so it is put back on leaving the loop, whether the
    // scan succeeded or not.
    const int saved = cursor_;
    cursor_ = 0;
    const double yResolution = header_->fields().yResolution;
    const int count = numProfiles();
    std::vector<std::int64_t> starts;
    std::int64_t lowest = 0, highest = 0;
    bool good = std::isfinite(yResolution) && yResolution > 0;
    if (!good)
        damage_ = "the header's y resolution, " + Ovin::printed("%g", yResolution) + ", is not a positive number";
    if (count == 0)
        damage_ =
            header_->fields().columns == 0 ? "the header's number of columns is 0" : "the header's number of rows is 0";
    double y0 = 0;
    try {
        starts.reserve(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        good = false;
    }
    for (int k = 0; good && k < count; ++k) {
        stepProfile();
        const DEMProfile* profile = currentProfile();
        // The result of `stepProfile` shows here: after a failed step the cursor is not at k + 1.
        if (!profile || cursor_ != k + 1 || !profile->isValid() || !std::isfinite(profile->firstY())) {
            if (profile && !profile->damage().empty())
                damage_ = "profile " + std::to_string(k + 1) + ": " + profile->damage();
            else if (profile && profile->isValid())
                damage_ = "profile " + std::to_string(k + 1) + ": its first y is not a finite number";
            good = false;
            break;
        }
        if (k == 0) {
            originX_ = profile->firstX();
            originY_ = y0 = profile->firstY();
        }
        originY_ = std::min(originY_, profile->firstY());
        const double offset = (profile->firstY() - y0) / yResolution;
        // The limit also stops an infinite quotient and keeps the sums of starts and counts far
        // inside 64 bits.
        if (!(std::fabs(offset) < 2147483647.0)) {
            damage_ = "profile " + std::to_string(k + 1) + ": its first y lies too far from the first profile's";
            good = false;
            break;
        }
        const std::int64_t start = Ovin::roundToEven<std::int64_t>(offset);
        starts.push_back(start);
        lowest = k == 0 ? start : std::min(lowest, start);
        highest = k == 0 ? start + profile->count() : std::max(highest, start + profile->count());
    }
    cursor_ = saved;
    if (!good || count == 0)
        return;
    // Each elevation of a file takes at least a digit and a separator: a raster that the file's bytes cannot
    // hold comes from profiles that lie about where they start.
    const std::int64_t bytes = fileBytes(file_);
    // The span is tested first, so that its product with `count` fits 64 bits. A file of 1000000
    // bytes can hold at most 500000 points; without a known size, only the span is tested.
    if (highest - lowest > 2147483647 || (bytes >= 0 && (highest - lowest) * count > bytes / 2)) {
        damage_ = "the profiles start so far apart that they span " + std::to_string(highest - lowest) +
                  " points, more than the file holds";
        return;
    }
    startRows_.assign(starts.size(), 0);
    for (std::size_t k = 0; k < starts.size(); ++k)
        startRows_[k] = static_cast<int>(starts[k] - lowest);
    rasterRows_ = rows = static_cast<int>(highest - lowest);
    rasterColumns_ = columns = count;
    sizeKnown_ = true;
}

int DEMDataSet::startRow(int i) const
{
    // `rasterSize` takes the same lock again, which is why it is a recursive one.
    const std::lock_guard guard(lock_);
    int rows = 0, columns = 0;
    rasterSize(rows, columns);
    return sizeKnown_ && i >= 0 && i < static_cast<int>(startRows_.size()) ? startRows_[static_cast<std::size_t>(i)]
                                                                           : -1;
}

void DEMDataSet::rasterBounds(double& minX, double& minY, double& maxX, double& maxY) const
{
    const std::lock_guard guard(lock_);
    int rows = 0, columns = 0;
    rasterSize(rows, columns);
    if (!valid_ || !sizeKnown_) {
        minX = minY = maxX = maxY = DEMProfile::voidValueDouble();
        return;
    }
    const DEMHeaderFields& f = header_->fields();
    // Points are the centres of cells, so the edges lie half a step outside them. With a first x
    // of 500000, a resolution of 30 and 100 columns, x runs from 499985 to 502985.
    minX = originX_ - f.xResolution / 2;
    minY = originY_ - f.yResolution / 2;
    maxX = minX + columns * f.xResolution;
    maxY = minY + rows * f.yResolution;
}

bool DEMDataSet::writeProfiles(void* stream, FILE* file) const
{
    if (!header_->writeToFile(stream, file))
        return false;
    const int saved = cursor_;
    cursor_ = 0;
    bool good = true;
    for (int k = 0; good && k < numProfiles(); ++k) {
        // Stepping through the slots brings in profiles not read yet, so a source read only in
        // part is still written whole. The first failure ends the loop and leaves out the trailer.
        good = stepProfile();
        const DEMProfile* profile = currentProfile();
        good = good && profile && profile->writeToFile(stream, file);
    }
    cursor_ = saved;
    return good && header_->writeToFileTrailer(stream, file);
}

bool DEMDataSet::writeToFile(FILE* file) const
{
    return valid_ && file && writeProfiles(nullptr, file);
}

bool DEMDataSet::writeToFile(void* stream) const
{
    return valid_ && stream && writeProfiles(stream, nullptr);
}

bool DEMDataSet::writeToFile(const char* path, bool) const
{
    // Tested before opening, because `wb` empties a file that exists.
    if (!valid_ || !path)
        return false;
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    const bool written = writeToFile(file);
    // A full disk may show only when the buffered tail goes out.
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}
