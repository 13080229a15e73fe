// The swap volumes: the swap files, the locations they were added at and the files each spread into, and where a
// row of tiles finds room.
#include "paging/TemporaryPagingAndJobManager.h"

#include "base/Rounding.h"
#include "base/ThreadLane.h"
#include "paging/StorageSystem.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/paging/AddPagingVolumeInterface.h>
#include <ovin/paging/TemporaryFilePagingSystemException.h>
#include <ovin/runtime/RunTimeInterface.h>

#include <algorithm>
#include <climits>

namespace Ovin {

// Gives the row a section before a store, and returns at once when it has one. The size is read
// under the group lock, the search runs under the volume lock, and the result is entered under the
// group lock again. The stores call this with the job lock held, which keeps another store from
// finding room for the same row in between. When no room is found, the throw leaves the row
// without a section.
void TemporaryPagingAndJobManager::findRoom(long long group, int row)
{
    long long needed = 0;
    {
        std::lock_guard guard(groupLock_);
        const Group& entry = *groups_[group];
        if (entry.rowTable[row].hasSection)
            return;
        needed = static_cast<long long>(entry.columns) * entry.bytesPerBlock;
    }
    unsigned key = StorageSystem::kNoKey;
    int volume = -1;
    auto tryLocations = [&](int first) {
        std::lock_guard guard(volumeLock_);
        for (std::size_t i = static_cast<std::size_t>(first); i < locations_.size(); ++i)
            if (placeIn(locations_[i], needed, key, volume))
                return true;
        return false;
    };
    if (!tryLocations(0)) {
        bool found = false;
        if (provider_) {
            FileSpecifier file;
            long long bytes = 0;
            int index = 0;
            int failure = 0;
            // The request takes an int, so a larger need is cut to INT_MAX. A refusal, or a volume
            // that cannot be made, ends in throwNoRoom.
            if (provider_->requestVolume(static_cast<int>(std::min<long long>(needed, INT_MAX)), file, bytes) &&
                addVolume(file, bytes, index, failure)) {
                std::unique_lock guard(volumeLock_);
                // The index counts files, so it is translated into a location; the search starts
                // there, as the locations before it have just refused.
                const int location = locationOf_[static_cast<std::size_t>(index)];
                guard.unlock();
                found = tryLocations(location);
            }
        }
        if (!found)
            throwNoRoom();
    }
    std::lock_guard guard(groupLock_);
    Group& entry = *groups_[group];
    Row& record = entry.rowTable[row];
    record.firstBlock = static_cast<long long>(entry.columns) * row;
    record.blockCount = entry.columns;
    record.sectionKey = key;
    record.volume = volume;
    record.hasSection = true;
    // No tile has been stored yet, so reads give zeros whatever the section's bytes hold.
    record.tiles.assign(static_cast<std::size_t>(entry.columns), TileState::kEmpty);
}

bool TemporaryPagingAndJobManager::addVolume(const FileSpecifier& file, long long bytes, int& index)
{
    int failure = 0;
    return addVolume(file, bytes, index, failure);
}

bool TemporaryPagingAndJobManager::addVolume(const FileSpecifier& file, long long bytes, int& index, int& failure)
{
    // A size of 0 asks for three quarters of the free space: with 1000 bytes free, 1000 - 250 =
    // 750.
    if (bytes == 0) {
        const long long free = runTime_->maximumFileBytesOnVolume(&file.string());
        bytes = free - roundToEven<long long>(static_cast<double>(free) * 0.25);
    }
    // Made before the lock is taken, so that creating the file does not hold up threads that look
    // for room.
    auto volume = std::make_unique<StorageSystem>(runTime_, &file, bytes);
    std::lock_guard guard(volumeLock_);
    if (volume->state() != StorageSystem::State::kReady) {
        failure = volume->state() == StorageSystem::State::kNotCreated
                      ? TemporaryFilePagingSystemException::kFileNotCreated
                      : TemporaryFilePagingSystemException::kTooLittleSpace;
        // The first reason is kept, for throwNoRoom to report.
        if (unmade_.empty())
            unmade_ = volume->failure();
        return false;
    }
    // volumes_ and locationOf_ grow together, so one index serves both.
    index = static_cast<int>(volumes_.size());
    locations_.push_back({{index}, volume->size(), spread_ > 1 && namer_, file});
    locationOf_.push_back(static_cast<int>(locations_.size() - 1));
    volumes_.push_back(std::move(volume));
    return true;
}

void TemporaryPagingAndJobManager::spreadVolumes(SwapFileNamer namer, int files)
{
    std::lock_guard guard(volumeLock_);
    namer_ = std::move(namer);
    // At least 1, because placeIn takes the lane modulo this number.
    spread_ = std::max(files, 1);
    for (Location& location : locations_)
        location.mayGrow = spread_ > 1 && namer_;
}

// Looks for room in one location; the caller holds the volume lock. With a spread of 4, lane 6
// belongs to file 6 % 4 = 2, so a location with one file first tries to grow to three. If it
// cannot, the lane starts at the last file there is and then goes round the others.
bool TemporaryPagingAndJobManager::placeIn(Location& location, long long needed, unsigned& key, int& volume)
{
    // Threads keep to the file of their lane, so that two of them seldom write into one file at once.
    const unsigned lane = threadLane();
    long long reached = 0;
    for (int member : location.volumes)
        reached += volumes_[static_cast<std::size_t>(member)]->extent();
    // What the files may still gain together. With 1000 bytes for the location and files that
    // reach 400 and 300, it is 300. Even at 0, freed ranges below a file's extent can be used
    // again.
    const long long room = std::max(0LL, location.bytes - reached);
    const std::size_t own = lane % static_cast<unsigned>(spread_);
    // A failed growth clears mayGrow, which ends the loop and spares later calls the attempt.
    while (location.volumes.size() <= own && location.mayGrow && room >= needed)
        location.mayGrow = growLocation(location, room);
    const std::size_t count = location.volumes.size();
    const std::size_t first = std::min(own, count - 1);
    for (std::size_t i = 0; i < count; ++i) {
        const int member = location.volumes[(first + i) % count];
        if (volumes_[static_cast<std::size_t>(member)]->allocate(needed, key, room)) {
            volume = member;
            return true;
        }
    }
    return false;
}

bool TemporaryPagingAndJobManager::growLocation(Location& location, long long bytes)
{
    FileSpecifier file;
    if (!namer_ || !namer_(location.file, file))
        return false;
    auto volume = std::make_unique<StorageSystem>(runTime_, &file, bytes);
    if (volume->state() != StorageSystem::State::kReady)
        return false;
    const int index = static_cast<int>(volumes_.size());
    volumes_.push_back(std::move(volume));
    locationOf_.push_back(locationOf_[static_cast<std::size_t>(location.volumes.front())]);
    location.volumes.push_back(index);
    return true;
}

void TemporaryPagingAndJobManager::throwNoRoom() const
{
    std::unique_lock guard(volumeLock_);
    // Without a single swap file, why the first could not be made says more than that there is no room.
    if (volumes_.empty() && !unmade_.empty()) {
        const std::string text = "Unable to create temporary file " + unmade_;
        guard.unlock();
        throw new TemporaryFilePagingSystemException(AsciiStringBuffer(text.c_str()),
                                                     TemporaryFilePagingSystemException::kFileNotCreated);
    }
    guard.unlock();
    throw new TemporaryFilePagingSystemException(AsciiStringBuffer("The temporary files are full"),
                                                 TemporaryFilePagingSystemException::kSwapFull);
}

// Answers false for an index out of range and, as a volume keeps its size, for a valid one too.
bool TemporaryPagingAndJobManager::setVolumeLimit(int volume, long long bytes)
{
    std::lock_guard guard(volumeLock_);
    if (volume < 0 || volume >= static_cast<int>(volumes_.size()))
        return false;
    return volumes_[volume]->resetSize(bytes);
}

AddPagingVolumeInterface* TemporaryPagingAndJobManager::setAddPagingVolumeInterface(AddPagingVolumeInterface* provider)
{
    // The stores read provider_ in findRoom under this same lock.
    std::lock_guard guard(jobLock_);
    std::swap(provider, provider_);
    return provider;
}

int TemporaryPagingAndJobManager::volumeCount() const
{
    std::lock_guard guard(volumeLock_);
    return static_cast<int>(volumes_.size());
}

StorageSystem* TemporaryPagingAndJobManager::volume(int index) const
{
    std::lock_guard guard(volumeLock_);
    // The pointer stays valid while volumes are added, since the table moves its owning pointers
    // and not the volumes.
    return index >= 0 && index < static_cast<int>(volumes_.size()) ? volumes_[index].get() : nullptr;
}

} // namespace Ovin
