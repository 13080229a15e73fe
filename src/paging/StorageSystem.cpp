/*
 * Keeps the space of a swap file in two tables: free_ holds the unused ranges by offset, and keys_
 * maps a key to the section handed out under it. The constructor checks the room, creates the file
 * and enters it as one free range; allocate cuts sections from the front of a range, and
 * deallocate puts them back. One lock guards both tables and the extent, while the file's id, size
 * and state are fixed once the constructor ends and are read without it.
 */
#include "paging/StorageSystem.h"

#include "base/TerminatedText.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/runtime/RunTimeInterface.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <system_error>

namespace Ovin {

namespace {

std::string failureOf(const FileSpecifier& file, int error)
{
    const char* path = terminatedText(file.string());
    std::string text = path ? path : "the swap file";
    if (error != 0)
        text += ": " + std::generic_category().message(error);
    return text;
}

} // namespace

StorageSystem::StorageSystem(RunTimeInterface* runTime, const FileSpecifier* file, long long bytes)
    : runTime_(runTime), size_(bytes)
{
    if (bytes <= 0 || runTime_->maximumFileBytesOnVolume(&file->string()) < bytes) {
        state_ = State::kTooLittleSpace;
        failure_ = failureOf(*file, ENOSPC);
        return;
    }
    // Cleared first, so that a failure that sets no errno is not reported with a stale one.
    errno = 0;
    file_ = runTime_->createTemporaryFile(file);
    if (file_ < 0) {
        const int error = errno;
        file_ = -1;
        state_ = State::kNotCreated;
        failure_ = failureOf(*file, error);
        return;
    }
    free_.emplace(0, bytes);
    state_ = State::kReady;
}

StorageSystem::~StorageSystem()
{
    for (int key = 0, left = keys_.numInList(); left > 0; ++key) {
        if (auto* section = static_cast<Section*>(keys_[key])) {
            delete section;
            --left;
        }
    }
    if (file_ >= 0)
        runTime_->closeFile(file_);
}

bool StorageSystem::allocate(long long bytes, unsigned& key, long long growth)
{
    key = kNoKey;
    if (bytes <= 0)
        return false;
    std::lock_guard guard(lock_);
    // With the extent at 100, 64 bytes at offset 60 end at 124 and need a growth of 24; a section
    // that ends at or below 100 needs none.
    for (auto range = free_.begin(); range != free_.end(); ++range) {
        auto [offset, length] = *range;
        if (length < bytes)
            continue;
        // Ranges further on reach further still.
        if (std::max(0LL, offset + bytes - extent_) > growth)
            return false;
        // The pointer owns the section until the key list has it, so that a throw from add leaks
        // nothing.
        auto section = std::make_unique<Section>(Section{offset, bytes});
        key = static_cast<unsigned>(keys_.add(section.get()));
        (void)section.release();
        free_.erase(range);
        if (length > bytes)
            free_.emplace(offset + bytes, length - bytes);
        extent_ = std::max(extent_, offset + bytes);
        return true;
    }
    return false;
}

void StorageSystem::deallocate(unsigned key)
{
    std::lock_guard guard(lock_);
    std::unique_ptr<Section> section(static_cast<Section*>(keys_.get(key)));
    if (!section)
        return;
    keys_.remove(key);
    long long offset = section->offset;
    long long length = section->length;
    // The section is in no free range, so next is the first range behind it. With free ranges 0 to
    // 10 and 30 to 40, giving back 10 to 30 first takes in the range at 30, then lengthens the one
    // at 0 to 40 bytes.
    auto next = free_.lower_bound(offset);
    if (next != free_.end() && offset + length == next->first) {
        length += next->second;
        next = free_.erase(next);
    }
    if (next != free_.begin()) {
        auto previous = std::prev(next);
        if (previous->first + previous->second == offset) {
            previous->second += length;
            return;
        }
    }
    free_.emplace_hint(next, offset, length);
}

bool StorageSystem::resetSize(long long)
{
    return false;
}

long long StorageSystem::sectionOffset(unsigned key) const
{
    std::lock_guard guard(lock_);
    auto* section = static_cast<const Section*>(keys_.get(key));
    return section ? section->offset : -1;
}

std::map<long long, long long> StorageSystem::freeRanges() const
{
    std::lock_guard guard(lock_);
    return free_;
}

long long StorageSystem::extent() const
{
    std::lock_guard guard(lock_);
    return extent_;
}

int StorageSystem::sectionsInUse() const
{
    std::lock_guard guard(lock_);
    return keys_.numInList();
}

} // namespace Ovin
