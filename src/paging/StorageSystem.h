#pragma once

#include "paging/KeyList.h"

#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Ovin {

class FileSpecifier;
class RunTimeInterface;

/// One swap file of a fixed size, cut into sections that hold one stored tile row each. Sections are handed out
/// first-fit from the lowest free offset and given back with their free neighbours merged. Any thread may call.
class StorageSystem {
public:
    static constexpr unsigned kNoKey = 0xFFFFFFFFu;

    /// Fixed when the volume is made: the file either takes sections from then on or never does.
    enum class State : int {
        kReady,          ///< the file exists and takes sections
        kNotCreated,     ///< the file could not be created
        kTooLittleSpace, ///< its file system has less room than the size asked
    };

    /// Creates the swap file, for the calling user only and removed again when the volume ends. A volume whose file
    /// cannot be made, or whose disk has less free room than `bytes`, refuses every section.
    StorageSystem(RunTimeInterface* runTime, const FileSpecifier* file, long long bytes);
    /// Closes the swap file, which removes it.
    ~StorageSystem();
    StorageSystem(const StorageSystem&) = delete;
    StorageSystem& operator=(const StorageSystem&) = delete;

    State state() const { return state_; }
    /// Why a volume that refuses every section has no file: its path and the system's reason. Empty when ready.
    const std::string& failure() const { return failure_; }
    /// The run time's id of the swap file, or -1.
    int file() const { return file_; }
    long long size() const { return size_; }

    /// A section of `bytes`; `key` receives its key, `kNoKey` when no free range is large enough, or when the
    /// lowest that is would carry the file's extent more than `growth` bytes past where it reaches now.
    bool allocate(long long bytes, unsigned& key, long long growth = LLONG_MAX);
    /// Gives a section back; a key that names none is ignored.
    void deallocate(unsigned key);
    /// The size never changes: answers false.
    bool resetSize(long long bytes);

    /// Where the section of `key` starts in the file, or -1 for a key that names none.
    long long sectionOffset(unsigned key) const;
    /// The free ranges in ascending order, as offset and length.
    std::map<long long, long long> freeRanges() const;
    int sectionsInUse() const;
    /// How far into the file sections have ever reached: what the file takes on its disk at most.
    long long extent() const;

private:
    struct Section {
        long long offset;
        long long length;
    };

    RunTimeInterface* runTime_;
    mutable std::mutex lock_;
    std::map<long long, long long> free_; // offset -> length; never two adjacent
    KeyList keys_{0x7FFFFFFF};            // key -> owned Section
    int file_ = -1;
    long long size_ = 0;
    long long extent_ = 0;
    State state_ = State::kNotCreated;
    std::string failure_;
};

} // namespace Ovin
