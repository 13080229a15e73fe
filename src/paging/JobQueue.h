#pragma once

#include <memory>
#include <thread>

namespace Ovin {

class FileIOTicket;
class Job;
class TileHeap;

namespace JobQueue {

/// A registered job's place in the queue for tile memory:
///   kWaiting -> kGranted  its first `getMemory` is granted tiles of the heap
///   kGranted -> kGranted  later grants, larger or smaller; `releaseMemory` may take its memory back meanwhile
///   kWaiting, kGranted -> kRetired  `unregisterJob`, or the pager's end: its buffers go back to the heap
/// Only a granted job with memory is found by its buffer.
enum class JobState { kRetired, kWaiting, kGranted };

/// What the transfer that a job's spare buffer runs is for:
///   kNone -> kReadAhead    the next row of tiles of a walk is read ahead into it
///   kNone -> kWriteBehind  the row just stored is written from it while the job goes on
///   kReadAhead -> kNone    the read-ahead is taken as the job's next row, or finished and dropped
///   kWriteBehind -> kNone  the write is finished: by the job's next store, by a transfer on its row, or at the end
enum class BufferUse { kNone, kReadAhead, kWriteBehind };

/// Whether a job reads ahead: undecided until its first read of a whole row of tiles, then on with the last row of
/// its walk (0 or more), or off.
constexpr int kReadAheadUndecided = -1;
constexpr int kReadAheadOff = -2;

/// Memory of the tile heap that a job holds, and the transfer that runs on it.
struct Buffer {
    void* memory = nullptr;
    long long bytes = 0; ///< that the memory holds
    std::shared_ptr<TileHeap> heap;
    long long group = -1;
    int row = -1;
    int column = 0;
    int count = 0;
    int volume = -1;
    FileIOTicket* ticket = nullptr;
    BufferUse use = BufferUse::kNone;
};

/// A registered job: its grant, the buffer it works in and the spare that reads ahead or writes behind.
struct JobRecord {
    Buffer current;
    Buffer spare;
    int granted = 0;
    int rows = 0;
    int wanted = 0;
    int lastRow = kReadAheadUndecided; ///< or `kReadAheadOff`, or the last row of the walk
    int direction = 1;
    JobState state = JobState::kWaiting;
    Job* job = nullptr;
    std::thread::id thread;
};

} // namespace JobQueue
} // namespace Ovin
